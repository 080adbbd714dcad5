/*
 * Builds the SQL texts behind the phase selector and the three review grids, binds the selected
 * phase into a grid query, and fills a TExportRec from the checklist query. read() walks the
 * checklist query into TPhaseRec values. fill() stores them, picks the selected phase through
 * select() and then marks remembered phases through applyMarks(), so the selection and the marks
 * are worked out again each time Phases is replaced. select() and entryText() check every index
 * against the list's bounds, and select() leaves PhaseIndex and LinkPhs at -1 when the index is
 * outside it.
 */
#include "worktables/phaselist.h"

#include "base/settings/apprec.h"
#include "base/failure.h"
#include "db/query.h"

namespace PhaseList {

// Each entry is one line of the statement. The join drops a phase with no takeoff line; ItemCount
// sums the line quantities and LineCount counts the lines whose Qty is not null.
QStringList checklistSql()
{
    return {
        QStringLiteral("SELECT"),
        QStringLiteral("PH.Name, PH.Desct, PH.Link_Phs, SUM(T.Qty) As ItemCount, COUNT(T.Qty) As LineCount"),
        QStringLiteral("FROM"),
        QStringLiteral("\"phase.db\" AS PH, \"Toff_prd.db\" AS T"),
        QStringLiteral("WHERE"),
        QStringLiteral("PH.Link_Phs=T.Link_Phs"),
        QStringLiteral("GROUP BY"),
        QStringLiteral("PH.Name, PH.Desct, PH.Link_Phs"),
        QStringLiteral("ORDER BY"),
        QStringLiteral("PH.Name"),
    };
}

// Rows come back already in phase, specification and location order; :LinkPhs must be bound
// through bindPhase() before the query is opened.
QStringList takeoffSql()
{
    return {
        QStringLiteral("SELECT T.SPECIFICATION as SpecGroup, T.Phase, T.LineID, L.Location,"),
        QStringLiteral("T.Qty, T.Item, T.Width, T.Height, T.Depth, T.Link_Phs"),
        QStringLiteral("FROM \"xTkItems.db\" as T, \"xLocation.db\" as L"),
        QStringLiteral("WHERE (T.Link_Loc = L.Link_loc) AND (T.Link_Phs = :LinkPhs)"),
        QStringLiteral("ORDER BY T.PHASE, T.SPECIFICATION, L.LOCATION"),
    };
}

// Cost quantities of one phase's lines are summed per specification, library, category,
// description and unit, so a material listed in two units gives two rows.
QStringList materialsSql()
{
    return {
        QStringLiteral("SELECT T.Specification as SpecGroup, M.Library, M.Category, SUM(M.Qty) as Qty, M.Uom, "
                       "M.Desct as Material, T.Link_Phs"),
        // The phase's lines first, then their costs by the takeoff line's index: the work grows
        // with the phase, not with the project.
        QStringLiteral("FROM xTkItems AS T CROSS JOIN xTkCosts as M ON T.LineId=M.Link_TakeoffPrd"),
        QStringLiteral("WHERE xTkCosts.GrpType=\"C\" AND T.Link_Phs = :LinkPhs"),
        QStringLiteral("GROUP BY T.Link_Phs, T.Specification, M.Library, M.Category, M.Desct, M.Uom"),
    };
}

// The same shape as materialsSql(), but for the cost rows of the other group type, grouped by
// export category instead of specification.
QStringList laborSql()
{
    return {
        QStringLiteral("SELECT L.CatExport as CostCode, L.Library, L.Category, SUM(L.Qty) as Qty, L.Uom, "
                       "L.Desct as Labor, T.Link_Phs"),
        QStringLiteral("FROM xTkItems AS T CROSS JOIN xTkCosts as L ON T.LineId=L.Link_TakeoffPrd"),
        QStringLiteral("WHERE xTkCosts.GrpType=\"L\" AND T.Link_Phs = :LinkPhs"),
        QStringLiteral("GROUP BY T.Link_Phs, L.CatExport, L.Library, L.Category, L.Desct, L.Uom"),
    };
}

void bindPhase(db::Query &query, int linkPhs)
{
    // Closing first drops any open result; the new phase only takes effect when the caller next
    // calls Open().
    query.Close();
    query.Parameters().ParamByName(QStringLiteral("LinkPhs")).setAsInteger(linkPhs);
}

void reset(TExportRec &exportRec)
{
    // LinkPhs -1 is the same "no phase" value that select() sets for an index outside the list.
    exportRec.LinkPhs = -1;
    exportRec.ItemLines = 0;
    exportRec.PhaseCount = 0;
    exportRec.ExportCount = 0;
    exportRec.ExportName.clear();
    exportRec.Phases.clear();
}

QList<TPhaseRec> read(db::Query &qryChecklist)
{
    QList<TPhaseRec> phases;
    try {
        // Closed before Open so that a query left open by an earlier call runs again rather than
        // being read from where it stopped.
        qryChecklist.Close();
        qryChecklist.Open();
        for (qryChecklist.First(); !qryChecklist.Eof(); qryChecklist.Next()) {
            TPhaseRec phase;
            phase.Name = qryChecklist.FieldByName(QStringLiteral("Name")).AsString();
            phase.Desct = qryChecklist.FieldByName(QStringLiteral("Desct")).AsString();
            phase.Link_Phs = qryChecklist.FieldByName(QStringLiteral("Link_Phs")).AsInteger();
            phases.append(phase);
        }
        qryChecklist.Close();
    } catch (const Failure &) {
        // On a Failure the query is closed before the error goes on, so it is not left open.
        qryChecklist.Close();
        throw;
    }
    return phases;
}

void fill(TExportRec &exportRec, db::Query &qryChecklist)
{
    try {
        fill(exportRec, read(qryChecklist));
    } catch (const Failure &) {
        // Phases is emptied and PhaseCount set to 0 on failure, so the record never keeps an
        // earlier list beside the error.
        exportRec.Phases.clear();
        exportRec.PhaseCount = 0;
        throw;
    }
}

void fill(TExportRec &exportRec, const QList<TPhaseRec> &phases)
{
    exportRec.Phases = phases;
    exportRec.PhaseCount = int(phases.size());
    const int count = int(exportRec.Phases.size());
    // A remembered PhaseIndex that is still inside the new list is kept; otherwise the first phase
    // is selected. Example: PhaseIndex 5 with 3 phases selects entry 0; with an empty list the
    // selection is left as it was.
    if (exportRec.PhaseIndex >= 0 && exportRec.PhaseIndex < count)
        exportRec.LinkPhs = exportRec.Phases.at(exportRec.PhaseIndex).Link_Phs;
    else if (count > 0)
        select(exportRec, 0);
    applyMarks(exportRec);
}

void applyMarks(TExportRec &exportRec)
{
    // Hand-edited settings may carry blanks around the numbers.
    QStringList marked;
    // Marks are compared as text, so an entry " 12 " trims to "12" and matches Link_Phs 12.
    for (const QString &entry : exportRec.RecentPhases)
        marked.append(entry.trimmed());
    for (TPhaseRec &phase : exportRec.Phases) {
        // Marks are only ever set here, never cleared, so a phase marked earlier keeps its mark
        // even when its number is no longer in RecentPhases.
        if (marked.contains(QString::number(phase.Link_Phs)))
            phase.Exported = true;
    }
}

bool select(TExportRec &exportRec, int index)
{
    if (index < 0 || index >= exportRec.Phases.size()) {
        exportRec.PhaseIndex = -1;
        exportRec.LinkPhs = -1;
        return false;
    }
    exportRec.PhaseIndex = index;
    exportRec.LinkPhs = exportRec.Phases.at(index).Link_Phs;
    return true;
}

QString entryText(const TExportRec &exportRec, int index)
{
    if (index < 0 || index >= exportRec.Phases.size())
        return QString();
    const TPhaseRec &phase = exportRec.Phases.at(index);
    // Example: Name "01" and Desct "Framing" give "01 - Framing"; an index outside the list gives
    // an empty string.
    return phase.Name + QStringLiteral(" - ") + phase.Desct;
}

} // namespace PhaseList
