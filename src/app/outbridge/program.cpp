/*
 * Builds and owns the window program's parts and serves the main window as its session, project,
 * command and place services. The constructor sets the takeoff hooks, creates the main window
 * first, then the dialogs, export job and phase views, then restores the saved window places.
 * Opening a project takes two calls: prepare runs a BuildJob inside a local event loop while a
 * timer feeds its progress to the main window, and install then takes that job and either throws
 * its failure as one Failure or hands its tables to the export job. A title sent by a later start
 * waits in m_pendingTitle until the window is idle.
 */
#include "app/outbridge/program.h"

#include "widgets/dialogs/aboutfrm.h"
#include "widgets/preferences/preferencesfrm.h"
#include "widgets/mainwindow/mainfrmbuildui.h"
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "widgets/review/phaseviews.h"
#include "base/toolbox/diagnosticlog.h"
#include "widgets/export/dologging.h"
#include "widgets/export/exportbutton.h"
#include "widgets/export/exportprojfrm.h"
#include "widgets/export/changereportfrm.h"
#include "widgets/takeoff/loginfrm.h"
#include "widgets/takeoff/openprojectfrm.h"
#include "base/failure.h"
#include "base/settings/windowplaces.h"
#include "widgets/takeoff/mysortgrid.h"
#include "worktables/buildjob.h"
#include "takeoff/registrystore.h"
#include "takeoff/sessionsetup.h"
#include "widgets/takeoff/startupchoice.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "export/exportjob.h"
#include "worktables/datamodule.h"
#include "db/session.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMessageBox>

#include <utility>

OutbridgeProgram::OutbridgeProgram(const AppFolders &folders, const QStringList &arguments, Seams seams)
    : m_takeoff(std::move(seams.registry))
    , m_exeFolder(folders.appPath)
    , m_arguments(arguments)
    , m_askDoLogging(std::move(seams.askDoLogging))
    , m_chooseDataFolder(std::move(seams.chooseDataFolder))
{
    // The hooks are in place before the first window reads the settings.
    m_takeoff.hooks.log = [](const QString &line) { DebugLog(line); };
    // A notify passed in the seams replaces the default, a warning box shown over whichever window
    // is active.
    if (seams.notify) {
        m_takeoff.hooks.notify = std::move(seams.notify);
    } else {
        m_takeoff.hooks.notify = [](const QString &message) {
            QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Outbridge"), message);
        };
    }

    // The program implements all four service interfaces itself, so the main window calls back
    // into the methods below.
    TMainFrmServices services;
    services.session = this;
    services.projects = this;
    services.commands = this;
    services.places = this;

    // The windows in their order of creation: the main window's creation runs before any other
    // window exists, its first activation after all of them.
    m_mainFrm = std::make_unique<TOutbridgeMainFrm>(m_appRec, m_takeoff.env, folders, services);
    TOutbridgeMainFrm &mainFrm = *m_mainFrm;
    // Each window from here on takes the main window, so the main window must exist first; the
    // destructor resets them all before it.
    m_loginFrm = std::make_unique<TLoginFrm>(&mainFrm);
    m_openProjectFrm = std::make_unique<TOpenProjectFrm>(m_session, m_takeoff, &mainFrm);
    // The mile labels are read from the registry once, here, when the preferences window is made.
    m_preferencesFrm = std::make_unique<TPreferencesFrm>(m_appRec, m_takeoff.env, m_projRec, ReadMileLabels(m_takeoff),
                                                        &mainFrm);
    m_aboutFrm = std::make_unique<TAboutFrm>(m_appRec, m_takeoff.env, &mainFrm);
    m_exportProjFrm = std::make_unique<TExportProjFrm>(m_appRec, m_session, &mainFrm);
    m_buildUi = std::make_unique<MainFrmBuildUi>(mainFrm);
    // The export job's steps as the window runs them: the build at each project open, the phase
    // choice in the phase views, the file in the export window, the write-back after its Ok.
    m_exportJob = std::make_unique<ExportJob>(m_appRec, m_takeoff.env, m_projRec, m_session);
    m_exportJob->setBuildUi(m_buildUi.get());

    TDataModule1 &dataModule = m_exportJob->dataModule();
    // clear, isAborted, setAborted, prepare and install below are what the main window reaches
    // through this pointer, which the destructor clears again.
    mainFrm.setProjectTables(this);

    // The phase selector and the review grids on the main window's tabs, fed by the
    // data module's grid queries.
    m_phaseViews = std::make_unique<TPhaseViews>(mainFrm, m_appRec, m_takeoff.env, dataModule.qryTakeoff,
                                                 dataModule.qryMaterials, dataModule.qryLabor,
                                                 m_session);
    m_phaseViews->install();

    // Runs only after the phase views and the open-project window exist, because it sets their
    // grids' columns and sort order.
    restorePlaces();
    mainFrm.setAboutFrm(m_aboutFrm.get());
    // Contacts are numbered 1 to TContactList::Count; any other number, for example 0, gives an
    // empty name instead of an index into the list.
    m_aboutFrm->contactName = [this](int n) {
        return n >= 1 && n <= TContactList::Count ? m_projRec.Contacts[n].Name : QString();
    };
}

// The record passed in is not used; the search works on the program's own m_takeoff.
void OutbridgeProgram::FindDataPath(TTakeoffRec &)
{
    ::FindDataPath(m_takeoff, m_exeFolder);
}

void OutbridgeProgram::SetNetFileDir()
{
    ::SetNetFileDir(m_session, m_takeoff);
}

void OutbridgeProgram::SetPrivateDir(const QString &privateDir)
{
    ::SetPrivateDir(m_session, m_takeoff, privateDir);
}

void OutbridgeProgram::CloseSession()
{
    m_session.Close();
}

// m_arguments carries the project title given at start, which lets the user and project dialogs be
// skipped.
void OutbridgeProgram::SelectUserAndProject()
{
    ::SelectUserAndProject(m_session, m_takeoff, *m_loginFrm, *m_openProjectFrm, m_arguments, m_chooseDataFolder);
}

bool OutbridgeProgram::ShowOpenProjectDialog()
{
    return m_openProjectFrm->exec() == QDialog::Accepted;
}

TOpenRec OutbridgeProgram::OpenRec()
{
    return m_openProjectFrm->OpenRec;
}

void OutbridgeProgram::GetProject(const QString &title)
{
    m_openProjectFrm->GetProject(title);
}

bool OutbridgeProgram::IsProjectHere(const QString &title)
{
    return m_openProjectFrm->IsProjectHere(title);
}

void OutbridgeProgram::EditPreferences()
{
    RunPreferences(*m_mainFrm, *m_preferencesFrm, m_appRec);
}

// The main window's host is used as it is, except that its doLogging hook runs this program's
// doLogging, which adds the ask seam and the export window's last result.
void OutbridgeProgram::ExportPhase()
{
    ExportButtonHost host = ExportButtonHostFor(*m_mainFrm);
    host.doLogging = [this](int linkPhs) { doLogging(linkPhs); };
    ::ExportPhase(*m_exportProjFrm, m_appRec, m_takeoff.env, m_projRec, host);
}

void OutbridgeProgram::CompareWithLastExport()
{
    const std::optional<ChangeReport> report =
        ::CompareWithLastExport(m_appRec, m_session, m_takeoff.env, m_projRec, ExportButtonHostFor(*m_mainFrm));
    // An empty optional means there is nothing to show, so no window opens.
    if (!report)
        return;
    // The change-report window is modal and lives only for this call.
    TChangeReportFrm window(m_mainFrm.get());
    window.setReport(*report);
    window.exec();
}

void OutbridgeProgram::CheckUnfinishedWriteBacks()
{
    OfferWriteBackRecovery(DoLoggingHostFor(*m_mainFrm), m_appRec);
}

void OutbridgeProgram::SavePlaces()
{
    savePlaces();
}

void OutbridgeProgram::openRequested(const QString &projectTitle)
{
    DebugLog(QStringLiteral("Asked by a later start to open ") + projectTitle);
    // The title is stored before any attempt, so a busy window keeps it for a later try; a newer
    // request in the meantime replaces the older title.
    m_pendingTitle = projectTitle;
    m_mainFrm->BringToFront();
    openPendingTitle();
}

void OutbridgeProgram::openPendingTitle()
{
    // An empty title means no request is waiting, which also ends a timer's retry after the title
    // was opened.
    if (m_pendingTitle.isEmpty())
        return;
    TOutbridgeMainFrm &window = *m_mainFrm;
    // The open waits while the window has not started, is busy, or a modal dialog is up.
    if (!window.isStarted() || window.isBusy() || QApplication::activeModalWidget()) {
        // Whatever the user is doing goes first; the project opens once it is done.
        if (!m_pendingScheduled) {
            m_pendingScheduled = true;
            // With the window as the timer's context, Qt drops the retry if the window is
            // destroyed first.
            QTimer::singleShot(250, &window, [this] {
                m_pendingScheduled = false;
                openPendingTitle();
            });
        }
        return;
    }
    // The pending title is emptied before the open, so the same title is not opened twice and a
    // request that arrives during the open is kept.
    const QString title = std::exchange(m_pendingTitle, QString());
    window.OpenProjectTitled(title);
}

void OutbridgeProgram::doLogging(int linkPhs)
{
    // The lines come from the export window's last result, so they are those of the most recent
    // export run there.
    DoLoggingHost host = DoLoggingHostFor(*m_mainFrm);
    host.ask = m_askDoLogging;
    ExportedTakeoffLines lines;
    lines.exported = m_exportProjFrm->lastResult().exportedLines;
    lines.phase = m_exportProjFrm->lastResult().phaseLines;
    DoLogging(host, m_appRec, m_takeoff.env, linkPhs, lines);
}

bool OutbridgeProgram::prepare(const TOpenRec &choice)
{
    // The job stays in m_buildJob for install; a cancelled build drops it, so a later install does
    // nothing.
    m_buildJob = m_exportJob->makeBuild(choice);
    BuildJob &job = *m_buildJob;
    TOutbridgeMainFrm &mainFrm = *m_mainFrm;

    DebugLog(QStringLiteral("Building the working tables of ") + choice.LongName);
    // The cancel action holds a reference to the job, which stays alive until the endLongWork call
    // below.
    mainFrm.beginLongWork([&job] { job.cancel(); });
    mainFrm.showWorkProgress(0, 0, 0, QStringLiteral("Opening ") + choice.LongName);
    QEventLoop loop;
    QTimer ticker;
    // Every 50 ms, about twenty updates a second, the job's progress is copied into the main
    // window.
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, &mainFrm, [&job, &mainFrm] {
        const BuildJob::Progress progress = job.progress();
        mainFrm.showWorkProgress(progress.minimum, progress.maximum, progress.position, progress.status);
    });
    // Connected before start, so a job that finishes at once still ends the loop.
    QObject::connect(&job, &BuildJob::finished, &loop, &QEventLoop::quit);
    job.start();
    ticker.start();
    // Returns when the job's finished signal quits the loop; window events keep running while it
    // waits.
    loop.exec();
    ticker.stop();
    mainFrm.endLongWork();

    if (job.result().cancelled) {
        DebugLog(QStringLiteral("Building the working tables cancelled"));
        m_buildJob.reset();
        return false;
    }
    return true;
}

void OutbridgeProgram::clear()
{
    m_exportJob->dataModule().ClearWorkingTables();
}

bool OutbridgeProgram::isAborted() const
{
    return m_exportJob->dataModule().BuildAborted();
}

void OutbridgeProgram::setAborted(bool aborted)
{
    m_exportJob->dataModule().setBuildAborted(aborted);
}

void OutbridgeProgram::install()
{
    if (!m_buildJob)
        return;
    // Moving the job into a local empties m_buildJob and destroys the job when this call ends, on
    // the throwing path as well.
    const std::unique_ptr<BuildJob> job = std::move(m_buildJob);
    const BuildJob::Result &result = job->result();
    // Warnings only go to the diagnostic log; other reports do not stop the build here.
    for (const BuildJob::Result::Report &report : result.reports) {
        // The build goes on past these; the line stays in the diagnostic log for whoever
        // wonders about an empty header in the export file.
        if (report.isWarning)
            DebugLog(report.text);
    }
    // A failure discards the job's work and throws one message: messages ["A"] with failure "B"
    // give "A\r\n\r\nB".
    if (!result.failure.isEmpty()) {
        job->discard();
        // One message: what the steps had to say, then why the build stopped.
        throw Failure((result.messages + QStringList{result.failure}).join(QStringLiteral("\r\n\r\n")));
    }
    m_exportJob->installBuild(*job);
    // Without a failure, the steps' messages are shown only after the build is installed.
    if (!result.messages.isEmpty())
        m_buildUi->message(result.messages.join(QStringLiteral("\r\n\r\n")));
}

void OutbridgeProgram::restorePlaces()
{
    // Values missing from the file stay at what the windows already have: an empty export geometry
    // leaves that window as it is, and only grids with saved columns are changed.
    const WindowPlaces places = ReadWindowPlaces(SettingsFileName(m_appRec));
    m_lastProject = places.lastProject;
    m_mainFrm->restorePlace(places.mainGeometry);
    if (!places.exportGeometry.isEmpty())
        m_exportProjFrm->restoreGeometry(places.exportGeometry);
    // These three grids are saved under the same object names in savePlaces, so a grid renamed
    // later would lose its saved columns.
    for (TPhaseGrid *grid : {m_phaseViews->wwGridTakeoff, m_phaseViews->wwGridMaterials, m_phaseViews->wwDBGrid1}) {
        if (places.columns.contains(grid->objectName()))
            grid->setColumnShares(places.columns.value(grid->objectName()));
    }
    TOpenProjectFrm &projects = *m_openProjectFrm;
    projects.setSortOrder(places.projectListOrder);
    // value() gives an empty list when no widths were saved.
    projects.setColumnWidths(places.columns.value(projects.dbGridProjects->objectName()));
    projects.preferredTitle = places.lastProject;
}

void OutbridgeProgram::savePlaces()
{
    WindowPlaces places;
    places.mainGeometry = m_mainFrm->saveGeometry();
    places.exportGeometry = m_exportProjFrm->saveGeometry();
    const TTakeoffRec &env = m_takeoff.env;
    // With no project open, the last project read at start is kept rather than lost.
    places.lastProject = env.ProjectOpen ? env.ProjectName : m_lastProject;
    places.projectListOrder = m_openProjectFrm->sortOrder();
    for (TPhaseGrid *grid : {m_phaseViews->wwGridTakeoff, m_phaseViews->wwGridMaterials, m_phaseViews->wwDBGrid1}) {
        const QList<int> shares = grid->columnShares();
        // A grid with no shares is left out of the file; the project list's widths are always
        // written.
        if (!shares.isEmpty())
            places.columns.insert(grid->objectName(), shares);
    }
    places.columns.insert(m_openProjectFrm->dbGridProjects->objectName(), m_openProjectFrm->columnWidths());
    // Only a Failure is caught and logged; any other exception leaves this method.
    try {
        WriteWindowPlaces(SettingsFileName(m_appRec), places);
    } catch (const Failure &failure) {
        // The settings themselves were saved (or reported) just before; the places are a
        // convenience and only logged.
        DebugLog(QStringLiteral("Window places not saved: ") + failure.message());
    }
}

TDataModule1 &OutbridgeProgram::dataModule()
{
    return m_exportJob->dataModule();
}

OutbridgeProgram::~OutbridgeProgram()
{
    // Everything that refers to the main window goes before it; the main window's destruction
    // closes the session and empties the working folder.
    m_buildJob.reset();
    // The main window's pointers to this program and to the phase selector are cleared first,
    // because the objects behind them are destroyed before it.
    m_mainFrm->setProjectTables(nullptr);
    m_mainFrm->setPhaseSelector(nullptr);
    m_phaseViews.reset();
    m_exportJob.reset();
    m_buildUi.reset();
    m_exportProjFrm.reset();
    m_aboutFrm.reset();
    m_preferencesFrm.reset();
    m_openProjectFrm.reset();
    m_loginFrm.reset();
    m_mainFrm.reset();
}
