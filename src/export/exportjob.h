#pragma once

#include "base/records/projrec.h"
#include "export/exportrun.h"
#include "writeback/writeback.h"
#include "takeoff/projectlist.h"
#include "worktables/buildui.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct ExportSettings;
struct ProgramFolders;
struct TAppRec;
struct TTakeoffRec;
class BuildJob;
class TDataModule1;

// How an export job reports while it runs. The window shows it in its status bar, message boxes
// and export window; the command line writes it to standard error; a test records it. Calls
// come from the thread that runs the job.
class ExportJobReporter
{
public:
    virtual ~ExportJobReporter() = default;

    // A step begins ("Building the working tables of ...", "Writing the export file", ...).
    virtual void step(const QString &text) = 0;
    // One line the build or the export logged.
    virtual void message(const QString &text) = 0;
    // Something went wrong and the run goes on: the result will not be clean.
    virtual void warning(const QString &text) = 0;
    // How far the current step is: position of total (total 0: not known).
    virtual void progress(qint64 position, qint64 total) = 0;
};

// What a headless run is asked to do.
struct ExportJobRequest
{
    TOpenRec project;              // the project to open (found by the caller)
    std::optional<int> phaseLink;  // the phase by its Link_Phs, or else
    QString phaseName;             // by its name
    bool writeBack = false;        // write the work-order note into the exported lines
    // Export nothing: compare the phase as it stands with its last export (result.changes).
    bool compareOnly = false;
};

// What one run gave, as a value.
struct ExportJobResult
{
    enum class Outcome {
        Written,               // the file is written and nothing went wrong
        WrittenWithWarnings,   // the file is written; see warnings
        NothingExported,       // the phase had nothing to export: no file
        Failed,                // see error; no file unless savedFile says otherwise
        Compared,              // a compareOnly run: nothing written, see changes
    };

    Outcome outcome = Outcome::Failed;
    int exportCount = 0;           // products written
    int productRows = 0;           // product rows of the phase
    QString savedFile;             // the file written into the inbox; empty when none
    QStringList log;               // the export log, in order
    QStringList warnings;          // build messages, problems of the write-back, ...
    QString error;                 // why a failed run failed
    bool wroteBack = false;
    WorkOrderResult workOrder;     // when wroteBack
    bool cancelled = false;
    // What changed since the phase's last export: after a saved export, and for a compareOnly run.
    std::optional<ChangeReport> changes;
    // What went wrong with the history of exports; the export itself is not touched by it.
    QStringList historyWarnings;
};

// The work-order request for one exported phase under these settings: the milestone and
// reference switches, the milestone index and the private folder for the backup.
WorkOrderRequest WorkOrderRequestFor(const ExportSettings &settings, const ProgramFolders &folders,
                                     const QString &projectFolder, int linkPhs);

// One export, start to end: open the project, build the working tables, choose the phase,
// write the XML file, write the work-order note back. The window runs the steps one by one
// as the user goes (its project choice, its phase selector, its export window, its question
// before the write-back); the headless command runs them all with run().
//
// The job touches no widget and no global record: it works on the records and the database
// session it is given, so it can run on a thread of its own. cancel() may be called from any
// thread; the job stops at the next step or row it checks.
class ExportJob
{
public:
    ExportJob(TAppRec &appRec, TTakeoffRec &takeoff, TProjRec &projRec, db::Session &session);
    ~ExportJob();
    ExportJob(const ExportJob &) = delete;
    ExportJob &operator=(const ExportJob &) = delete;

    // Where the build's status, progress and messages go (the main window's status bar); the
    // job's own reporter when unset.
    void setBuildUi(BuildUi *ui) { m_buildTarget = ui; }
    TDataModule1 &dataModule() { return *m_dataModule; }

    // The project becomes the open one (takeoff record: title, folder, short name).
    void openProject(const TOpenRec &project);
    // The working-table build of project, on the records as they are now, not yet started: it
    // builds beside the tables in use (see BuildJob), which stay until installBuild().
    std::unique_ptr<BuildJob> makeBuild(const TOpenRec &project) const;
    // Puts the tables of a build that ended without failure and without a cancel in place of
    // the old ones (which the caller has cleared), with the project's header and contacts it
    // read. Returns false when a step failed and the build was aborted. Throws Failure when a
    // table cannot be moved into the working folder.
    bool installBuild(const BuildJob &build);
    // Rebuilds the working tables of the open project with a build on its own thread and waits
    // for it. The steps' messages and warnings go to the build's UI. Returns false when a step
    // failed and the build was aborted; throws Failure when the build could not run at all or
    // was cancelled.
    bool buildWorkingTables();
    // The project's phase list into the phase state, forgetting the remembered marks.
    void loadPhases();
    // Selects the phase at index and composes the export's file name. False for no phase.
    bool choosePhase(int index);
    // The header of the export from the records (project, user, phase, contact).
    ExportHeader header() const;
    // Writes the XML file of the chosen phase, reporting into view. A cancel stops it at the
    // next product and leaves no file.
    ExportRunResult writeXml(ExportRunView &view, const ExportRun::Opener &opener = {});
    // The same step for a caller with records and a database session of its own: the export
    // window runs it on a thread beside it, on a copy of the records. settings gives the
    // header, clock, language and opener; cancelled is asked before each product and total.
    static ExportRunResult writeXml(TAppRec &appRec, db::Session &session, ExportRunView &view,
                                    const ExportRunSettings &settings, std::function<bool()> cancelled);
    // The phase as it stands now compared with its last export: the export's writing, into
    // nothing. Never throws; a run that could not be written gives a report that did not compare.
    ChangeReport compareWithLastExport(ExportRunView &view);
    static ChangeReport compareWithLastExport(TAppRec &appRec, db::Session &session, ExportRunView &view,
                                              const ExportHeader &header, std::function<bool()> cancelled = {});
    // Writes the work-order note into the lines the last writeXml exported (every line of the
    // chosen phase when there was none). Throws Failure; WorkOrderBusy when another write held
    // the table past a short wait.
    WorkOrderResult writeBack(const WorkOrderProgress &progress = {});

    // The whole run for a caller without a window. Never throws: failures come back in the result.
    ExportJobResult run(const ExportJobRequest &request, ExportJobReporter &reporter);

    // Also stops a build under way, at its next progress report.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }

private:
    class BuildRelay;
    void checkCancel() const;

    TAppRec &m_app;
    TTakeoffRec &m_takeoff;
    TProjRec &m_projRec;
    db::Session &m_session;
    BuildUi *m_buildTarget = nullptr;
    std::unique_ptr<BuildRelay> m_relay;
    std::unique_ptr<TDataModule1> m_dataModule;
    std::atomic<bool> m_cancel{false};
    QMutex m_buildMutex;
    BuildJob *m_build = nullptr;   // the build under way in buildWorkingTables()
    std::optional<QList<int>> m_exportedLines;   // of the last writeXml
    std::optional<QList<int>> m_phaseLines;
};
