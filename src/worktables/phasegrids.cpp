#include "worktables/phasegrids.h"

#include "db/query.h"
#include "worktables/phaselist.h"

namespace PhaseGrids {

QList<TPhaseRec> readPhases(db::Session &session, const QString &database)
{
    db::Query checklist(session);
    checklist.setDatabaseName(database);
    checklist.setSQL(PhaseList::checklistSql());
    return PhaseList::read(checklist);
}

std::optional<Rows> read(db::Session &session, const QString &database, int linkPhs,
                         const std::function<bool()> &cancelled)
{
    Rows rows;
    const auto readOne = [&](const QStringList &sql, const PhaseGridLayout &layout, PhaseGridModel::Rows &into) {
        if (cancelled && cancelled())
            return false;
        db::Query query(session);
        query.setDatabaseName(database);
        query.setSQL(sql);
        PhaseList::bindPhase(query, linkPhs);
        query.Open();
        bool stopped = false;
        into = PhaseGridModel::read(layout, query, [&] { return stopped = cancelled && cancelled(); });
        query.Close();
        return !stopped;
    };
    if (!readOne(PhaseList::takeoffSql(), PhaseGridLayout::takeoff(), rows.items)
        || !readOne(PhaseList::materialsSql(), PhaseGridLayout::materials(), rows.materials)
        || !readOne(PhaseList::laborSql(), PhaseGridLayout::labor(), rows.labor))
        return std::nullopt;
    return rows;
}

} // namespace PhaseGrids
