/*
 * Binds two database connections, one to the open project's folder and one to the working folder,
 * and builds the working tables from the project. The steps run in this order: GetProjectRecord,
 * BuildLocationTable, then the cost, item and option steps. The constructor ties every query and
 * table to one of two alias names, so bindDatabases must run before any of them opens. With
 * parallel steps on, a second TDataModule1 builds the cost table on a worker thread with its own
 * session. Meanwhile Reports holds this thread's messages so that the cost step's messages come
 * out first. ClearWorkingTables undoes the binding and deletes the working tables' files.
 */
#include "worktables/datamodule.h"

#include "base/settings/apprec.h"
#include "base/toolbox/filedeletion.h"
#include "base/failure.h"
#include "base/records/takeoffrec.h"
#include "worktables/buildui.h"
#include "db/field.h"
#include "worktables/locationoutline.h"
#include "base/records/projrec.h"
#include "worktables/restructure/restructure.h"

#include <QDir>
#include <QMutex>
#include <QScopeGuard>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace {

// Datasets find their database by these names only. The item and option steps also write
// "TempAlias" out literally, so the two must change together.
const QString projectAlias = QStringLiteral("ProjectAlias");
const QString tempAlias = QStringLiteral("TempAlias");

// Closing and clearing first leaves Path as the only parameter, so a second bind replaces the
// folder instead of adding a second Path.
void bind(db::Database &database, const QString &folder)
{
    database.Close();
    database.Params().clear();
    database.Params().append(QStringLiteral("Path=") + folder);
    database.Open();
}

// Keeps nothing of the old folder for a later bind.
void unbind(db::Database &database)
{
    database.Close();
    database.Params().clear();
}

} // namespace

TDataModule1::TDataModule1(const ProgramFolders &folders, const ExportSettings &settings, TTakeoffRec &takeoffEnv,
                           TProjRec &projRec, BuildUi &ui, db::Session &session)
    : ProjectDatabase(projectAlias, session)
    , TempDatabase(tempAlias, session)
    , qryToffPrd(session)
    , qryItemOptions(session)
    , qryTakeoff(session)
    , qryMaterials(session)
    , qryLabor(session)
    , qryClient(session)
    , tblProject(session)
    , m_folders(folders)
    , m_settings(settings)
    , m_takeoffEnv(takeoffEnv)
    , m_projRec(projRec)
    , m_ui(ui)
    , m_session(session)
    , m_restruct(std::make_unique<TRestructure>(session))
{
    ProjectDatabase.setDriverName(QStringLiteral("STANDARD"));
    TempDatabase.setDriverName(QStringLiteral("STANDARD"));
    BatchMove.setMode(db::BatchMove::Mode::Append);
    // Defaults for every later restructure: packing on and no primary index fields, with the field
    // type, validity check and referential integrity options starting from these values.
    m_restruct->setPackTable(true);
    m_restruct->setPrimaryIndexFieldCount(0);
    m_restruct->Field().FieldType = pxUnknown;
    m_restruct->ValCheck().LookupType = ltCurrentField;
    m_restruct->ValCheck().LookupAccess = laHelpAndFill;
    m_restruct->RefInt().ModifyOperation = urCascade;
    m_restruct->RefInt().DeleteOperation = urRestrict;

    // The build's two project queries read the project folder; qryTakeoff, qryMaterials and
    // qryLabor read the working tables under tempAlias.
    qryToffPrd.setDatabaseName(projectAlias);
    qryToffPrd.setSQL(qryToffPrdSql());
    qryItemOptions.setDatabaseName(projectAlias);
    qryItemOptions.setSQL(qryItemOptionsSql());
    qryTakeoff.setDatabaseName(tempAlias);
    qryMaterials.setDatabaseName(tempAlias);
    qryLabor.setDatabaseName(tempAlias);
    qryClient.setDatabaseName(projectAlias);
    tblProject.setDatabaseName(projectAlias);
    tblProject.setTableName(QStringLiteral("Project.db"));
}

// Close can throw Failure, and a throw leaving a destructor ends the program, so it is caught
// here; a Failure from one Close skips the Closes after it.
TDataModule1::~TDataModule1()
{
    // Datasets go before the databases and the session they are registered with.
    try {
        tblProject.Close();
        qryClient.Close();
        qryLabor.Close();
        qryMaterials.Close();
        qryTakeoff.Close();
        qryItemOptions.Close();
        qryToffPrd.Close();
    } catch (const Failure &) {
        // A commit that fails while closing at exit has nowhere to be reported.
    }
}

void TDataModule1::bindDatabases()
{
    // The session drops what it has open on the previous folders before both aliases move to the
    // new ones.
    m_session.Close();
    bind(ProjectDatabase, m_takeoffEnv.ProjectPath);
    bind(TempDatabase, m_folders.MyTemp);
}

void TDataModule1::BuildWorkingTables()
{
    bindDatabases();

    GetProjectRecord();
    BuildLocationTable();
    // A location or project step that already aborted the build sends it down the
    // one-after-the-other route, whose steps handle an aborted build themselves.
    if (m_parallelSteps && !m_buildAborted) {
        buildCostsBesideItems();
    } else {
        BuildCostTable();
        BuildItemTable();
        BuildOptionTable();
    }
    reportTableNotes();
    // Progress returns to zero only after every step and every note has been passed on.
    m_ui.setProgressPosition(0);
}

void TDataModule1::reportTableNotes()
{
    // Each note becomes a warning through m_ui, so while reports are held it waits behind the cost
    // step's reports.
    for (const QString &note : m_session.takeTableNotes())
        m_ui.warning(note);
}

void TDataModule1::Reports::message(const QString &text)
{
    // Messages and warnings share one list, flagged false and true, so they keep the order in
    // which they were issued.
    if (m_holding)
        m_held.append({false, text});
    else
        m_target.message(text);
}

void TDataModule1::Reports::warning(const QString &text)
{
    if (m_holding)
        m_held.append({true, text});
    else
        m_target.warning(text);
}

void TDataModule1::Reports::release(bool drop)
{
    m_holding = false;
    // The held list is emptied even when dropped, so a later hold starts clean. Example: hold,
    // message "a", warning "b", release(false) gives target.message("a"), then
    // target.warning("b").
    const QList<std::pair<bool, QString>> held = std::exchange(m_held, {});
    if (drop)
        return;
    for (const auto &[isWarning, text] : held) {
        if (isWarning)
            m_target.warning(text);
        else
            m_target.message(text);
    }
}

namespace {

// The cost step's reports on its thread: kept for the build's thread to pass on. Once asked
// to stop, the step's next report throws and unwinds it.
class CostStepReports : public BuildUi
{
public:
    // Not a Failure, so the worker's catches can tell a requested stop apart from a failed step.
    struct Stopped
    {
    };

    void ShowStatus(int panel, const QString &text) override
    {
        // Status, progress and processEvents check for a stop; message and warning do not, so a
        // step unwinding after a stop can still record what it reports.
        check();
        if (panel != 0)
            return;
        QMutexLocker lock(&m_mutex);
        m_status = text;
        // Tells showOn that there is something new to show.
        m_changed = true;
    }
    void setProgressRange(int minimum, int maximum) override
    {
        check();
        QMutexLocker lock(&m_mutex);
        m_minimum = minimum;
        m_maximum = maximum;
        m_changed = true;
    }
    void setProgressPosition(int position) override
    {
        check();
        QMutexLocker lock(&m_mutex);
        m_position = position;
        m_changed = true;
    }
    void message(const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_reports.append({false, text});
    }
    void warning(const QString &text) override
    {
        QMutexLocker lock(&m_mutex);
        m_reports.append({true, text});
    }
    void processEvents() override { check(); }

    // Atomic, so the worker sees the request without taking the mutex.
    void stop() { m_stop.store(true); }

    // Shows the step's latest status and progress on ui, when they changed.
    void showOn(BuildUi &ui)
    {
        QString status;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        {
            QMutexLocker lock(&m_mutex);
            // Polled every 50 ms, this call does no interface work when nothing changed since the
            // last one.
            if (!m_changed)
                return;
            m_changed = false;
            status = m_status;
            minimum = m_minimum;
            maximum = m_maximum;
            position = m_position;
        }
        // The values are copied under the lock and shown outside it, so the worker never waits on
        // interface calls.
        ui.setProgressRange(minimum, maximum);
        ui.setProgressPosition(position);
        // m_status is empty only until the step first shows a status on panel 0.
        if (!status.isEmpty())
            ui.ShowStatus(0, status);
    }
    // Passes the step's messages and warnings on, in their order.
    void reportOn(BuildUi &ui)
    {
        QList<std::pair<bool, QString>> reports;
        {
            QMutexLocker lock(&m_mutex);
            // Swapping the list out passes each report on exactly once.
            reports = std::exchange(m_reports, {});
        }
        for (const auto &[isWarning, text] : reports) {
            if (isWarning)
                ui.warning(text);
            else
                ui.message(text);
        }
    }

private:
    void check() const
    {
        // Runs on the worker thread, so a stop takes effect at the cost step's next progress call.
        if (m_stop.load())
            throw Stopped();
    }

    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QString m_status;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
    bool m_changed = false;
    QList<std::pair<bool, QString>> m_reports;
};

} // namespace

void TDataModule1::deleteWorkingTable(const QString &tableName)
{
    // A fresh table on tempAlias; the Exists check means a table that was never made is not an
    // error.
    db::Table table(m_session);
    table.setDatabaseName(tempAlias);
    table.setTableName(tableName);
    if (table.Exists())
        table.DeleteTable();
}

// The cost table on a thread of its own, with a session of its own (its own SQLite
// connection and its own copy of the project tables it reads), while this thread builds the
// item and option tables: the two share no table. What the user sees is what the steps
// one after the other would show: the cost step's messages first; after a cost step that
// failed, no item or option table.
void TDataModule1::buildCostsBesideItems()
{
    // The worker captures these locals by reference, so every path out of this method joins the
    // worker first; a std::thread destroyed while still joinable would end the program.
    CostStepReports costReports;
    // Only costsDone is read while the worker runs; the other results are read after join, which
    // orders the worker's writes before them.
    std::atomic<bool> costsDone{false};
    bool costsAborted = false;
    bool costsStopped = false;
    std::exception_ptr costsFailure;
    // Taken on this thread before the worker starts. The folders come from the session's aliases,
    // so the worker opens the same folders this thread bound.
    const QString privateDir = m_session.PrivateDir();
    ProgramFolders folders = m_folders;
    const ExportSettings settings = m_settings;
    TTakeoffRec takeoffEnv = m_takeoffEnv;
    folders.MyTemp = m_session.folderOf(tempAlias);
    takeoffEnv.ProjectPath = m_session.folderOf(projectAlias);
    std::thread worker([&] {
        try {
            // A session of its own, with this session's private directory when one is set.
            db::Session session;
            if (!privateDir.isEmpty())
                session.setPrivateDir(privateDir);
            {
                TProjRec projRec;
                // Its own TProjRec and costReports as its interface, so it shares no record and no
                // window with this module.
                TDataModule1 costs(folders, settings, takeoffEnv, projRec, costReports, session);
                costs.setBulkCopies(m_bulkCopies);
                try {
                    costs.bindDatabases();
                    costs.BuildCostTable();
                    costs.reportTableNotes();
                } catch (...) {
                    // The aborted flag is read, and both databases closed, before the module goes
                    // out of scope, on failure as well as on success.
                    costsAborted = costs.BuildAborted();
                    costs.ProjectDatabase.Close();
                    costs.TempDatabase.Close();
                    throw;
                }
                costsAborted = costs.BuildAborted();
                costs.ProjectDatabase.Close();
                costs.TempDatabase.Close();
            }
            // Closed after the module's scope ends, so its datasets are gone before the session.
            session.Close();
        } catch (const CostStepReports::Stopped &) {
            costsStopped = true;
        } catch (...) {
            costsFailure = std::current_exception();
        }
        // Set last on every path, because both catches swallow, so the flags above are final once
        // it reads true.
        costsDone.store(true);
    });
    // The cost step's progress, while it still runs.
    const auto waitForCosts = [&] {
        // The lambda returns whether it polled at least once, that is, whether the cost step was
        // still running when the item and option steps ended.
        bool shown = false;
        while (!costsDone.load()) {
            costReports.showOn(m_ui);
            shown = true;
            m_ui.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        worker.join();
        return shown;
    };

    // Item and option reports wait, so the cost step's reports come out ahead of them.
    m_ui.hold();
    try {
        BuildItemTable();
        BuildOptionTable();
    } catch (const Failure &) {
        // The build ends here, as it would after the cost step had run to its end.
        try {
            // On this path the item or option Failure is what leaves; the cost step's reports are
            // still passed on, but its own exception is not rethrown.
            waitForCosts();
        } catch (...) {
            costReports.stop();
            worker.join();
            throw;
        }
        costReports.reportOn(m_ui.target());
        m_ui.release(false);
        throw;
    } catch (...) {
        // Cancelled: the cost step stops too.
        costReports.stop();
        worker.join();
        throw;
    }
    // Captured before waiting, because showOn goes through m_ui and overwrites its last status
    // with the cost step's.
    const QString lastStatus = m_ui.lastStatus();
    bool shownCosts = false;
    try {
        shownCosts = waitForCosts();
    } catch (...) {
        costReports.stop();
        worker.join();
        throw;
    }
    // The last step's text stays, as when the steps run one after the other.
    if (shownCosts && !lastStatus.isEmpty())
        m_ui.ShowStatus(0, lastStatus);

    // Goes straight to the target, past the hold, so these come out before the held ones that
    // release passes on.
    costReports.reportOn(m_ui.target());
    const bool costsFailed = costsFailure || costsStopped || costsAborted;
    // After a failed or stopped cost step, the held item and option reports are dropped.
    m_ui.release(costsFailed);
    if (costsFailed) {
        // Run after a failed cost step, the item and option steps would have made no table.
        deleteWorkingTable(QStringLiteral("XTKITEMS.DB"));
        deleteWorkingTable(QStringLiteral("XTKOPTIONS.DB"));
    }
    // Raised only after the tables are deleted, so a caller that checks BuildAborted finds no item
    // or option table.
    if (costsAborted)
        m_buildAborted = true;
    if (costsFailure)
        std::rethrow_exception(costsFailure);
    if (costsStopped)
        throw Failure(QStringLiteral("The cost table's build was stopped"));
}

void TDataModule1::ClearWorkingTables()
{
    // Names are passed without an extension. Example: "xTkItems" matches "XTKITEMS.DB" and
    // "xtkitems.px", but not "xTkItemsOld.db".
    unbind(ProjectDatabase);
    unbind(TempDatabase);
    // The session lets go of the working tables' files before they are deleted, so that
    // no open handle keeps a file alive or in the way.
    m_session.Close();
    for (const QString &name : {QStringLiteral("xLocation"), QStringLiteral("xTkCosts"),
                                QStringLiteral("xTkItems"), QStringLiteral("xTkOptions")})
        DeleteTableFiles(name);
    m_session.Close();
}

void TDataModule1::DeleteTableFiles(const QString &tableName)
{
    // The folder comes from the settings, not from the bound database's path.
    const QString folder = m_folders.MyTemp;
    // Without a working folder there is nothing of ours to delete; an empty path would
    // otherwise stand for the current folder.
    if (folder.isEmpty() || tableName.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // The Windows reading of "name.*": the name itself, or the name, a dot and anything.
    const QRegularExpression pattern(QStringLiteral("^%1(\\..*)?$").arg(QRegularExpression::escape(tableName)),
                                     QRegularExpression::CaseInsensitiveOption);
    // Only files are listed, so a subfolder named like a table stays; sorting by name makes the
    // deletion order fixed.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList names;
    for (const QString &entry : entries) {
        if (pattern.match(entry).hasMatch())
            names.append(entry);
    }
    if (names.isEmpty())
        return;
    // Each message from the deletion goes out as a build message.
    DeleteListedFiles(folder, names, [this](const QString &text) { m_ui.message(text); });
}

void TDataModule1::CopyTableStructure(db::Table &source, db::Table &destination)
{
    // The structure is read without opening the source: an open lists every record.
    source.UpdateFieldDefs();
    // Only name, type, size and required are copied; any other field attribute keeps its default.
    const QList<db::FieldDef> fields = source.FieldDefs();
    destination.FieldDefs().clear();
    for (const db::FieldDef &def : fields) {
        db::FieldDef copy;
        copy.name = def.name;
        copy.type = def.type == db::FieldType::AutoInc ? db::FieldType::Integer : def.type;
        copy.size = def.size;
        copy.required = def.required;
        destination.FieldDefs().append(copy);
    }
    source.UpdateIndexDefs();
    destination.IndexDefs() = source.IndexDefs();
    destination.setIndexName(source.IndexName());
    try {
        destination.CreateTable();
        destination.Open();
        destination.Close();
    } catch (const Failure &f) {
        m_ui.message(QStringLiteral("Failed creating ") + destination.TableName() + QStringLiteral("\r\n") + f.message());
    }
}

QString TDataModule1::BuildLocationPath(qint32 link, int maxNamePart, bool cutNames, const LocationOutline &outline) const
{
    // The explicit global scope is needed: unqualified, the name would find this member and call
    // it again.
    return ::BuildLocationPath(link, maxNamePart, cutNames, outline);
}

QStringList TDataModule1::qryToffPrdSql()
{
    // The three group joins are outer, so a missing group gives a NULL G1, G2 or G3. Product,
    // category, library, phase and revision are inner matches in WHERE, so a takeoff line lacking
    // any of them is left out. The column aliases are the names the item step copies from.
    return {
        QStringLiteral("SELECT"),
        QStringLiteral(" T.Link_TakeoffPrd as LineID, T.Qty, P.Desct as Item, P.Export as Export, P.SectionName as SectionName, C.Name as Category, L.Name as Library,"),
        QStringLiteral(" T.Width AS Width, T.Height AS Height, T.Depth AS Depth,"),
        QStringLiteral(" GRP1.Name As G1, GRP2.Name AS G2, GRP3.Name AS G3, T.Comments, T.Reference,"),
        QStringLiteral(" PH.Name as Phase, PH.Desct as PhaseTitle, RV.Name as Revision, RV.Desct as RevisionTitle,"),
        QStringLiteral(" T.Link_Loc as Link_loc, T.Link_Prod as Link_Prod, PH.Link_phs, RV.Link_rev,"),
        QStringLiteral(" T.MatCost1, T.MatCost2, T.LabCost1, T.LabCost2, T.LabQty1, T.LabQty2"),
        QStringLiteral("FROM"),
        QStringLiteral(" \"toff_prd.db\" as T"),
        QStringLiteral(" LEFT OUTER JOIN \"groups.db\" as GRP1 on T.Link_Con = GRp1.Link_Group"),
        QStringLiteral(" LEFT OUTER JOIN \"groups.db\" as GRP2 on T.Link_Fin = GRp2.Link_Group"),
        QStringLiteral(" LEFT OUTER JOIN \"groups.db\" as GRP3 on T.Link_Hdw = GRp3.Link_Group,"),
        QStringLiteral(" \"product.db\" as P,  \"prod_lib.db\" as L, \"prod_cat.db\" as C,"),
        QStringLiteral(" \"phase.db\" as PH, \"revision.db\" as RV"),
        QStringLiteral("WHERE"),
        QStringLiteral(" (T.Link_Prod = P.Link_Prod)"),
        QStringLiteral("  AND P.Link_cat=C.Link_cat"),
        QStringLiteral("  AND C.Link_lib=L.Link_lib"),
        QStringLiteral("  AND (T.Link_phs=PH.Link_phs)"),
        QStringLiteral("  AND (T.Link_rev=RV.Link_rev)"),
        QStringLiteral("ORDER BY LineId"),
    };
}

QStringList TDataModule1::qryItemOptionsSql()
{
    // Keeps only symbols with a non-empty Export. The order is by Export, not by the option
    // table's LINEID;OPTID key.
    return {
        QStringLiteral("SELECT DISTINCT O.Link_TakeoffPrd as LineId, S.Link_Symbol as OptId, S.Name as Name, O.OptValue as OptValue, O.Str_Val as OptStrValue,S.Export as Export"),
        QStringLiteral("FROM \"toff_opt.db\" O, \"symbol.db\" S"),
        QStringLiteral("WHERE (S.Link_Symbol = O.Link_Symbol)"),
        QStringLiteral(" AND (S.Export <> \"\")"),
        QStringLiteral("ORDER BY S.Export"),
    };
}

QStringList TDataModule1::materialCostSql()
{
    // Only cost rows of group type "C", joined to their material. Every join is inner, so a row
    // lacking a unit, a second unit or a takeoff line is left out. Phase and revision come from
    // the takeoff line.
    return {
        QStringLiteral("SELECT T.*,  M.Desct, M.WASTE, L.Name as Library, C.Name as Category, C.Export as CatExport, U.Name as Uom, U2.Name as Uom2,"),
        QStringLiteral("Toff.Link_phs as Phase, Toff.Link_rev as Revision "),
        QStringLiteral("FROM \"TOFF_CST.db\" as T JOIN  \"material.db\" as M ON (M.Link_mat=T.Link_cost)"),
        QStringLiteral("JOIN  \"prod_cat.db\" as C ON (M.Link_cat=C.Link_cat)"),
        QStringLiteral("JOIN \"prod_lib.db\"  as L ON (C.Link_lib=L.Link_lib)"),
        QStringLiteral("JOIN \"Uom.db\"  as U on (M.Link_uom=U.Link_uom)"),
        QStringLiteral("JOIN \"Uom.db\"  as U2 on (M.Link_uom2=U2.Link_uom)"),
        QStringLiteral("JOIN \"Toff_prd.db\"  as Toff on (T.Link_Takeoffprd=Toff.Link_Takeoffprd)"),
        QStringLiteral("WHERE (T.GrpType=\"C\")"),
    };
}

QStringList TDataModule1::laborCostSql(bool includeAllLabor)
{
    // Example: includeAllLabor true keeps every row of group type "L"; false keeps only rows of
    // cost type "L0".
    return {
        QStringLiteral("SELECT T.*,  P.Desct, P.Type, L.Name as Library, C.Name as Category, C.Export as CatExport, U.Name as Uom, U2.Name as Uom2,"),
        QStringLiteral("Toff.Link_phs as Phase, Toff.Link_rev as Revision "),
        QStringLiteral("FROM \"TOFF_CST.db\" as T JOIN  \"product.db\" as P ON (P.Link_prod=T.Link_cost)"),
        QStringLiteral("JOIN  \"prod_cat.db\" as C ON (P.Link_cat=C.Link_cat)"),
        QStringLiteral("JOIN \"prod_lib.db\"  as L ON (C.Link_lib=L.Link_lib)"),
        QStringLiteral("JOIN \"Uom.db\"  as U on (P.Link_uom=U.Link_uom)"),
        QStringLiteral("JOIN \"Uom.db\"  as U2 on (P.Link_uom2=U2.Link_uom)"),
        QStringLiteral("JOIN \"Toff_prd.db\"  as Toff on (T.Link_Takeoffprd=Toff.Link_Takeoffprd)"),
        includeAllLabor ? QStringLiteral("WHERE (T.GrpType=\"L\")") : QStringLiteral("WHERE (T.CostType=\"L0\")"),
    };
}
