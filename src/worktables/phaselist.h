#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TExportRec;
struct TPhaseRec;

namespace db {
class Dataset;
class Query;
}

// The open project's phase list and the selected phase: the statements behind the phase
// selector and the three review grids, and the rules that fill TExportRec from them.
namespace PhaseList {

// qryChecklist, on the project's own tables: the phases that have at least one takeoff line,
// by name.
QStringList checklistSql();
// The grid sources on the working tables; each lists the phase given to bindPhase().
QStringList takeoffSql();
QStringList materialsSql();
QStringList laborSql();

// Gives a grid source (closed here) the phase it lists.
void bindPhase(db::Query &query, int linkPhs);

// Forgets the last list: no phase, no item lines, no export. PhaseIndex and RecentPhases
// stay, as they come from the project's remembered marks.
void reset(TExportRec &exportRec);

// Fills Phases from the checklist query (opened here, closed afterwards), selects the
// remembered PhaseIndex or else the first phase, and marks the phases listed in
// RecentPhases. Throws Failure when the query cannot run; Phases is then left empty.
void fill(TExportRec &exportRec, db::Query &qryChecklist);
// The same from a list the checklist query gave.
void fill(TExportRec &exportRec, const QList<TPhaseRec> &phases);
// The checklist query's phases (opened here, closed afterwards). Throws Failure when the query
// cannot run.
QList<TPhaseRec> read(db::Query &qryChecklist);

// Marks each phase whose Link_Phs is in RecentPhases; the others keep their mark.
void applyMarks(TExportRec &exportRec);

// Makes entry `index` the selected phase. An index outside the list selects nothing
// (PhaseIndex and LinkPhs -1), so that nothing indexes an empty list. Returns whether a
// phase is selected.
bool select(TExportRec &exportRec, int index);

// The selector's text of entry i: Name, " - ", Desct.
QString entryText(const TExportRec &exportRec, int index);

} // namespace PhaseList
