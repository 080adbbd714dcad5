#pragma once

#include "worktables/buildui.h"

#include "db/batchmove.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include <QString>

#include <memory>

class LocationOutline;
class TRestructure;
struct ExportSettings;
struct ProgramFolders;
struct TProjRec;
struct TTakeoffRec;

// The data module: the two database connections (the open project as "ProjectAlias",
// the working folder as "TempAlias"), the queries of the build and of the phase grids,
// and the build of the four working tables xLocation, xTkCosts, xTkItems and xTkOptions
// from the open project. The project's own tables are only read.
//
// One instance lives for the whole run. It reports through BuildUi and never shows a
// window itself.
class TDataModule1
{
public:
    //   folders   where the working tables go (MyTemp)
    //   settings  what shapes them (labor levels, location paths, the contact shown)
    TDataModule1(const ProgramFolders &folders, const ExportSettings &settings, TTakeoffRec &takeoffEnv,
                 TProjRec &projRec, BuildUi &ui, db::Session &session);
    ~TDataModule1();
    TDataModule1(const TDataModule1 &) = delete;
    TDataModule1 &operator=(const TDataModule1 &) = delete;

    // Binds the databases to ProjectPath and MyTemp and rebuilds the working tables.
    // A step that fails in a known way reports it and sets BuildAborted; anything else
    // (a database that cannot open, a working table that cannot be created, a location
    // copy that fails) leaves as Failure with the remaining steps not run.
    void BuildWorkingTables();
    // Binds the databases to ProjectPath and MyTemp, as a build does first: for working
    // tables that were built elsewhere and moved into the working folder.
    void bindDatabases();
    // Closes both databases, deletes the working tables' files and closes the session.
    void ClearWorkingTables();
    // Deletes every file of the working folder named after the table: "name" and
    // "name.<anything>", in any letter case. Folders and other files stay.
    void DeleteTableFiles(const QString &tableName);
    // Creates destination (database and table name set) with the fields and indexes of
    // source; an autoincrement field becomes a 32-bit integer. A failure to create is
    // reported as "Failed creating ..." and not thrown.
    void CopyTableStructure(db::Table &source, db::Table &destination);

    // The build's steps, in the order BuildWorkingTables runs them.
    void GetProjectRecord();
    void GetContacts();
    void BuildLocationTable();
    void BuildCostTable();
    void BuildItemTable();
    void BuildOptionTable();

    // The path of a location in the open outline, from the top down, names joined by "\".
    QString BuildLocationPath(qint32 link, int maxNamePart, bool cutNames, const LocationOutline &outline) const;

    // Whether the cost step runs on a thread and a database connection of its own while this
    // one builds the item and option tables (off by default). The tables, the messages and
    // their order are those of the steps run one after the other; the cost step's progress
    // shows once the other two are done.
    void setParallelSteps(bool parallel) { m_parallelSteps = parallel; }

    // Whether the copies run as single statements inside the engine (the default) or row by
    // row; both give the same tables. For tests that compare the two.
    void setBulkCopies(bool bulk) { m_bulkCopies = bulk; }

    // Set by a failing step; reset by the caller before each build.
    bool BuildAborted() const { return m_buildAborted; }
    void setBuildAborted(bool aborted) { m_buildAborted = aborted; }

    db::Database ProjectDatabase;
    db::Database TempDatabase;
    db::BatchMove BatchMove;
    db::Query qryToffPrd;
    db::Query qryItemOptions;
    // The phase grids' sources; their statements are set by the phase views.
    db::Query qryTakeoff;
    db::Query qryMaterials;
    db::Query qryLabor;
    TRestructure &Restruct() { return *m_restruct; }
    db::Query qryClient;
    db::Table tblProject;

    static QStringList qryToffPrdSql();
    static QStringList qryItemOptionsSql();
    static QStringList materialCostSql();
    static QStringList laborCostSql(bool includeAllLabor);

private:
    // Runs a statement on the working tables; returns the rows changed.
    int execute(const QStringList &sql);
    void splitCosts(db::Table &costs);
    bool copyCostsInBulk(const QStringList &mappings);
    void buildCostsBesideItems();
    void deleteWorkingTable(const QString &tableName);
    // Passes the reader's notes on the project tables read so far (damage that left every
    // record readable) on as warnings.
    void reportTableNotes();

    // The window's reports, passed on as they come; while held, messages and warnings wait
    // to be passed on in their turn (after those of a step that runs beside).
    class Reports : public BuildUi
    {
    public:
        explicit Reports(BuildUi &target) : m_target(target) {}
        void ShowStatus(int panel, const QString &text) override
        {
            if (panel == 0)
                m_lastStatus = text;
            m_target.ShowStatus(panel, text);
        }
        void setProgressRange(int minimum, int maximum) override { m_target.setProgressRange(minimum, maximum); }
        void setProgressPosition(int position) override { m_target.setProgressPosition(position); }
        void message(const QString &text) override;
        void warning(const QString &text) override;
        void processEvents() override { m_target.processEvents(); }

        void hold() { m_holding = true; }
        // Ends holding; passes on what was held unless dropped.
        void release(bool drop);
        BuildUi &target() { return m_target; }
        QString lastStatus() const { return m_lastStatus; }

    private:
        BuildUi &m_target;
        bool m_holding = false;
        QString m_lastStatus;
        QList<std::pair<bool, QString>> m_held;   // (a warning, text)
    };

    const ProgramFolders &m_folders;
    const ExportSettings &m_settings;
    TTakeoffRec &m_takeoffEnv;
    TProjRec &m_projRec;
    Reports m_ui;
    db::Session &m_session;
    std::unique_ptr<TRestructure> m_restruct;
    bool m_buildAborted = false;
    bool m_bulkCopies = true;
    bool m_parallelSteps = false;
};
