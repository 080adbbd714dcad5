#include "worktables/phasegrids.h"

#include "db/query.h"
#include "base/failure.h"
#include "db/session.h"
#include "worktables/phaselist.h"

#include <QFileInfo>

#include <exception>
#include <thread>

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
    // Each grid read to its end; false when it was cancelled.
    const auto readOne = [&](db::Session &over, const QString &folder, const QStringList &sql,
                             const PhaseGridLayout &layout, PhaseGridModel::Rows &into) {
        if (cancelled && cancelled())
            return false;
        db::Query query(over);
        query.setDatabaseName(folder);
        query.setSQL(sql);
        PhaseList::bindPhase(query, linkPhs);
        query.Open();
        bool stopped = false;
        into = PhaseGridModel::read(layout, query, [&] { return stopped = cancelled && cancelled(); });
        query.Close();
        return !stopped;
    };

    // The two totals grids group the costs of the phase's lines, which takes the longest: they
    // are read beside the item grid, each over a session of its own.
    const QString folder = session.folderOf(database);
    const QString privateDir = session.PrivateDir();
    Rows rows;
    bool materialsRead = false;
    bool laborRead = false;
    std::exception_ptr besideFailure;
    std::thread beside([&] {
        try {
            db::Session own;
            if (!privateDir.isEmpty() && QFileInfo(privateDir).isDir()) {
                try {
                    own.setPrivateDir(privateDir);
                } catch (const Failure &) {
                    // The engine then keeps its scratch files in the system's temporary folder.
                }
            }
            materialsRead = readOne(own, folder, PhaseList::materialsSql(), PhaseGridLayout::materials(), rows.materials);
            own.Close();
        } catch (...) {
            besideFailure = std::current_exception();
        }
    });
    bool itemsRead = false;
    try {
        itemsRead = readOne(session, folder, PhaseList::takeoffSql(), PhaseGridLayout::takeoff(), rows.items)
            && readOne(session, folder, PhaseList::laborSql(), PhaseGridLayout::labor(), rows.labor);
        laborRead = itemsRead;
    } catch (...) {
        beside.join();
        throw;
    }
    beside.join();
    if (besideFailure)
        std::rethrow_exception(besideFailure);
    if (!itemsRead || !laborRead || !materialsRead)
        return std::nullopt;
    return rows;
}

} // namespace PhaseGrids
