/*
 * Carries one export through its steps: set the open project on the takeoff record, build the
 * working tables with a BuildJob, load and choose a phase, write the XML through ExportRun,
 * compare with the last export and write the work-order note. BuildRelay passes build status to
 * the window's BuildUi when one is set, else to the reporter of run(), and its processEvents is
 * where a cancel is noticed. ReporterRunView turns an export's log and errors into reporter calls
 * and entries of the ExportJobResult. The cancel flag is atomic, and m_build, guarded by
 * m_buildMutex, lets cancel() from another thread reach a build under way.
 */
#include "export/exportjob.h"

#include "base/failure.h"
#include "base/records/takeoffrec.h"
#include "base/settings/apprec.h"
#include "export/exportchanges.h"
#include "export/exportphase.h"
#include "export/exportrunview.h"
#include "export/phasechoice.h"
#include "worktables/buildjob.h"
#include "worktables/datamodule.h"
#include "db/session.h"
#include "worktables/phaselist.h"

#include <QLocale>
#include <QMutexLocker>
#include <QScopeGuard>

#include <future>

namespace {

// Shared by every cancel path below, so a cancelled run gives the same text whichever step noticed
// the cancel.
QString cancelledText()
{
    return QStringLiteral("The export was cancelled");
}

// The export window's log and its failures, for a caller without a window.
class ReporterRunView : public ExportRunView
{
public:
    // Holds references only: the reporter and the result must outlive the view, as they do in
    // run(), where the view is local to one branch.
    ReporterRunView(ExportJobReporter &reporter, ExportJobResult &result)
        : m_reporter(reporter)
        , m_result(result)
    {
    }

    void clearLog() override { m_result.log.clear(); }
    void logLine(const QString &line) override
    {
        m_result.log.append(line);
        m_reporter.message(line);
    }
    // Caption and progress label are dropped, because run() announces each step itself through
    // reporter.step().
    void setCaption(const QString &) override {}
    void setProgressText(const QString &) override {}
    // The maximum is kept so that each later position can be reported as a share of it. Before any
    // maximum is set, the total is 0, which the reporter reads as not known.
    void setProgressMaximum(int maximum) override { m_maximum = maximum; }
    void setProgressPosition(int position) override { m_reporter.progress(position, m_maximum); }
    // An error the export shows becomes a warning, not a failure. A run that still saves its file
    // therefore ends WrittenWithWarnings.
    void showError(const QString &message) override
    {
        m_result.warnings.append(message);
        m_reporter.warning(message);
    }

private:
    ExportJobReporter &m_reporter;
    ExportJobResult &m_result;
    int m_maximum = 0;
};

} // namespace

// Copies the switches and the milestone index from settings, and takes the backup root from
// folders. The locale is the default one at the time of the call. The exported lines are left
// unset; writeBack() fills them in.
WorkOrderRequest WorkOrderRequestFor(const ExportSettings &settings, const ProgramFolders &folders,
                                     const QString &projectFolder, int linkPhs)
{
    WorkOrderRequest request;
    request.projectFolder = projectFolder;
    request.linkPhs = linkPhs;
    request.writeMilestone = settings.INCMILELOG;
    request.writeReference = settings.INCREFLOG;
    request.mileIndex = settings.MILEINDEX;
    request.backupRoot = WriteBackFolder(folders);
    request.locale = QLocale();
    return request;
}

// The build reports through the window's BuildUi when one is set, else into the reporter of
// the run under way. Each row's processEvents is where a cancel is noticed.
class ExportJob::BuildRelay : public BuildUi
{
public:
    explicit BuildRelay(ExportJob &job) : m_job(job) {}

    void ShowStatus(int panel, const QString &text) override
    {
        // m_buildTarget is read on every call, so setBuildUi() and the swap done by run() take
        // effect at once.
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->ShowStatus(panel, text);
    }
    void setProgressRange(int minimum, int maximum) override
    {
        // The range is kept so that headless progress starts at zero. For example, range 10..60
        // and position 35 reach the reporter as 25 of 50.
        m_minimum = minimum;
        m_maximum = maximum;
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->setProgressRange(minimum, maximum);
    }
    void setProgressPosition(int position) override
    {
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->setProgressPosition(position);
        else if (reporter)
            reporter->progress(position - m_minimum, m_maximum - m_minimum);
    }
    void message(const QString &text) override
    {
        // Collected whatever the target, so that run() can copy this build's messages into
        // result.warnings and into the text of a failed build.
        messages.append(text);
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->message(text);
        else if (reporter)
            reporter->warning(text);
    }
    void warning(const QString &text) override
    {
        messages.append(text);
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->warning(text);
        else if (reporter)
            reporter->warning(text);
    }
    void processEvents() override
    {
        if (BuildUi *ui = m_job.m_buildTarget)
            ui->processEvents();
        // checkCancel() throws Failure from here, which unwinds whatever loop called
        // processEvents.
        m_job.checkCancel();
    }

    // Set only while run() is under way; null otherwise, and then output without a BuildUi is
    // dropped.
    ExportJobReporter *reporter = nullptr;
    QStringList messages;

private:
    ExportJob &m_job;
    int m_minimum = 0;
    int m_maximum = 0;
};

// m_relay is declared before m_dataModule, so it exists when the data module is given *m_relay.
// appRec serves as both of the data module's first two arguments.
ExportJob::ExportJob(TAppRec &appRec, TTakeoffRec &takeoff, TProjRec &projRec, db::Session &session)
    : m_app(appRec)
    , m_takeoff(takeoff)
    , m_projRec(projRec)
    , m_session(session)
    , m_relay(std::make_unique<BuildRelay>(*this))
    , m_dataModule(std::make_unique<TDataModule1>(appRec, appRec, takeoff, projRec, *m_relay, session))
{
}

// Defaulted here, where BuildRelay and TDataModule1 are complete types, which the unique_ptr
// members need to be destroyed.
ExportJob::~ExportJob() = default;

void ExportJob::checkCancel() const
{
    if (isCancelled())
        throw Failure(cancelledText());
}

// Only fills in the takeoff record; no file or database is opened here.
void ExportJob::openProject(const TOpenRec &project)
{
    m_takeoff.ProjectName = project.LongName;
    m_takeoff.ProjectPath = project.ProjPath;
    m_takeoff.ProjectShortName = project.ShortName;
    m_takeoff.ProjectPassword = project.PassWord;
    m_takeoff.ProjectOpen = true;
}

void ExportJob::cancel()
{
    // The flag is set before the mutex is taken. buildWorkingTables() publishes m_build before it
    // checks the flag, so a cancel either finds the build here or is seen by that check.
    m_cancel.store(true);
    QMutexLocker lock(&m_buildMutex);
    if (m_build)
        m_build->cancel();
}

std::unique_ptr<BuildJob> ExportJob::makeBuild(const TOpenRec &project) const
{
    // Works on a copy, so the job's own takeoff record is untouched until the build is installed.
    TTakeoffRec takeoff = m_takeoff;
    takeoff.ProjectName = project.LongName;
    takeoff.ProjectPath = project.ProjPath;
    takeoff.ProjectShortName = project.ShortName;
    takeoff.ProjectPassword = project.PassWord;
    takeoff.ProjectOpen = true;
    return std::make_unique<BuildJob>(m_app, m_app, takeoff, m_session.PrivateDir());
}

bool ExportJob::installBuild(const BuildJob &build)
{
    const BuildJob::Result &result = build.result();
    // install() moves the built tables into MyTemp. Only then are the project record replaced and
    // the databases rebound to the new tables. The aborted flag is passed to the data module even
    // though the tables are installed.
    build.install(m_app.MyTemp);
    m_projRec = result.projRec;
    m_dataModule->bindDatabases();
    m_dataModule->setBuildAborted(result.aborted);
    return !result.aborted;
}

bool ExportJob::buildWorkingTables()
{
    // Cleared so that the messages run() copies belong to this build only.
    m_relay->messages.clear();
    m_dataModule->setBuildAborted(false);
    // The project is taken from the takeoff record, so makeBuild() writes back the same values on
    // its copy.
    TOpenRec project;
    project.LongName = m_takeoff.ProjectName;
    project.ProjPath = m_takeoff.ProjectPath;
    project.ShortName = m_takeoff.ProjectShortName;
    project.PassWord = m_takeoff.ProjectPassword;
    const std::unique_ptr<BuildJob> build = makeBuild(project);
    {
        QMutexLocker lock(&m_buildMutex);
        m_build = build.get();
    }
    // Declared after build, so it is destroyed first: m_build is cleared before the BuildJob is
    // deleted, on a throw as well, and cancel() never reaches a deleted build.
    const auto forget = qScopeGuard([this] {
        QMutexLocker lock(&m_buildMutex);
        m_build = nullptr;
    });
    // A cancel that came before the build was known to cancel() is passed on here.
    if (isCancelled())
        build->cancel();
    build->runAndWait([this](const BuildJob::Progress &progress) {
        m_relay->setProgressRange(progress.minimum, progress.maximum);
        m_relay->setProgressPosition(progress.position);
    });

    const BuildJob::Result &result = build->result();
    // Reports are replayed in their order once the build is over, before the cancel and failure
    // checks, so even a cancelled or failed build's messages reach the relay.
    for (const BuildJob::Result::Report &report : result.reports) {
        if (report.isWarning)
            m_relay->warning(report.text);
        else
            m_relay->message(report.text);
    }
    if (result.cancelled)
        throw Failure(cancelledText());
    if (!result.failure.isEmpty()) {
        // A failed build is discarded; the tables in use are left as they were.
        build->discard();
        throw Failure(result.failure);
    }
    // The old working tables are cleared only after a build that neither failed nor was cancelled.
    m_dataModule->ClearWorkingTables();
    return installBuild(*build);
}

void ExportJob::loadPhases()
{
    db::Query qryChecklist(m_session);
    qryChecklist.setDatabaseName(QStringLiteral("ProjectAlias"));
    qryChecklist.setSQL(PhaseList::checklistSql());
    // The phase state is reset, and PhaseIndex and RecentPhases are emptied, before the checklist
    // fills it. This forgets which phase was chosen and the remembered marks.
    PhaseList::reset(m_app.Export);
    m_app.Export.PhaseIndex = -1;
    m_app.Export.RecentPhases.clear();
    PhaseList::fill(m_app.Export, qryChecklist);
}

bool ExportJob::choosePhase(int index)
{
    // PrepareExport() checks the index bounds again and composes ExportName.
    if (!PhaseList::select(m_app.Export, index))
        return false;
    return PrepareExport(m_app, index, m_takeoff.ProjectName);
}

ExportHeader ExportJob::header() const
{
    return MakeExportHeader(m_app, m_takeoff, m_projRec);
}

ExportRunResult ExportJob::writeXml(ExportRunView &view, const ExportRun::Opener &opener)
{
    ExportRunSettings settings;
    settings.header = header();
    settings.opener = opener;
    const ExportRunResult result = writeXml(m_app, m_session, view, settings, [this] { return isCancelled(); });
    // Kept for writeBack(), which writes the note into these lines. They are replaced by every
    // writeXml() through this overload.
    m_exportedLines = result.exportedLines;
    m_phaseLines = result.phaseLines;
    return result;
}

ExportRunResult ExportJob::writeXml(TAppRec &appRec, db::Session &session, ExportRunView &view,
                                    const ExportRunSettings &settings, std::function<bool()> cancelled)
{
    ExportRun run(appRec, view, session);
    run.setSettings(settings);
    run.setCancelled(std::move(cancelled));
    return run.run();
}

ChangeReport ExportJob::compareWithLastExport(ExportRunView &view)
{
    return compareWithLastExport(m_app, m_session, view, header(), [this] { return isCancelled(); });
}

ChangeReport ExportJob::compareWithLastExport(TAppRec &appRec, db::Session &session, ExportRunView &view,
                                              const ExportHeader &header, std::function<bool()> cancelled)
{
    // This report is prefilled with the header's titles and the current UTC time. It is returned
    // on a cancel or on any exception, so the call never throws.
    ChangeReport failed;
    failed.isPreview = true;
    failed.projectTitle = header.projectTitle;
    failed.phaseName = header.phaseName;
    failed.laterExport = QDateTime::currentDateTimeUtc();
    try {
        // The last export is read while the phase is written.
        std::future<LastExport> last = std::async(std::launch::async, ReadLastExport, ExportHistoryFolder(appRec),
                                                  header.projectPath, appRec.Export.LinkPhs);
        // The history is read on another thread. If the record throws, leaving the scope destroys
        // the std::async future, which waits for that read to end. An exception thrown by the read
        // comes back through last.get() and lands in the catches below.
        ExportRun run(appRec, view, session);
        run.setHeader(header);
        run.setCancelled(std::move(cancelled));
        const std::optional<ExportRecord> current = run.record();
        // An empty record is taken as a cancel.
        if (!current) {
            failed.problem = cancelledText();
            return failed;
        }
        QStringList warnings;
        ChangeReport report = CompareWithLastExport(last.get(), *current, warnings);
        for (const QString &warning : std::as_const(warnings))
            view.logLine(warning);
        return report;
    } catch (const Failure &failure) {
        failed.problem = failure.message();
    } catch (const std::exception &error) {
        failed.problem = QString::fromLocal8Bit(error.what());
    }
    return failed;
}

WorkOrderResult ExportJob::writeBack(const WorkOrderProgress &progress)
{
    WorkOrderRequest request = WorkOrderRequestFor(m_app, m_app, m_takeoff.ProjectPath, m_app.Export.LinkPhs);
    request.exportedLines = m_exportedLines;
    request.phaseLinesAtExport = m_phaseLines;
    return WriteWorkOrderLog(request, progress);
}

ExportJobResult ExportJob::run(const ExportJobRequest &request, ExportJobReporter &reporter)
{
    ExportJobResult result;
    // Build reports go to this run's reporter: the window's target is set aside here and put back
    // by Restore.
    m_relay->reporter = &reporter;
    BuildUi *const buildTarget = m_buildTarget;
    m_buildTarget = nullptr;
    // Marks the result Failed with the error and returns a copy, so each failing branch ends in a
    // single return.
    const auto fail = [&result](const QString &error) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = error;
        return result;
    };

    try {
        // Declared inside the try, so its destructor runs on every exit, including a throw, before
        // a catch handler runs. It detaches the reporter, puts back the build target, clears the
        // working tables and marks the project closed. Errors from clearing are swallowed, because
        // a throw from a destructor during unwinding would end the program.
        struct Restore
        {
            ExportJob &job;
            BuildUi *target;
            ~Restore()
            {
                job.m_relay->reporter = nullptr;
                job.m_buildTarget = target;
                try {
                    job.m_dataModule->ClearWorkingTables();
                } catch (...) {
                    // Clearing is tidying up: the working folder is the run's own anyway.
                }
                job.m_takeoff.ProjectOpen = false;
            }
        } restore{*this, buildTarget};

        checkCancel();
        openProject(request.project);
        reporter.step(QStringLiteral("Building the working tables of \"%1\"").arg(request.project.LongName));
        const bool built = buildWorkingTables();
        // Build messages become warnings even when the build succeeded. A build that logged
        // anything therefore turns a saved export into WrittenWithWarnings.
        result.warnings += m_relay->messages;
        if (!built) {
            QStringList lines = m_relay->messages;
            lines.prepend(QStringLiteral("Building the working tables of \"%1\" failed").arg(request.project.LongName));
            return fail(lines.join(QLatin1Char('\n')));
        }

        checkCancel();
        loadPhases();
        // Finds the phase by its link, or else by its name. An index that matches no phase makes
        // choosePhase() return false.
        const int index = ChoosePhase(m_app.Export, request.project.ProjPath, request.phaseLink, request.phaseName,
                                      m_session);
        if (!choosePhase(index))
            return fail(QStringLiteral("No phase to export"));

        checkCancel();
        if (request.compareOnly) {
            reporter.step(QStringLiteral("Comparing phase \"%1\" with its last export").arg(m_app.Export.Phases.at(index).Name));
            ReporterRunView view(reporter, result);
            // compareWithLastExport() never throws, so a cancel during the compare shows only in
            // the flag checked next.
            result.changes = compareWithLastExport(view);
            if (isCancelled()) {
                result.cancelled = true;
                return fail(cancelledText());
            }
            result.outcome = ExportJobResult::Outcome::Compared;
            return result;
        }
        reporter.step(QStringLiteral("Writing the export file of phase \"%1\"").arg(m_app.Export.Phases.at(index).Name));
        ReporterRunView view(reporter, result);
        // ShowXml is for someone sitting at the window; a run without one opens nothing.
        const ExportRunResult written = writeXml(view, [](const QString &) { return true; });
        result.exportCount = written.exportCount;
        result.productRows = written.productRows;
        result.savedFile = written.savedFile;
        result.changes = written.changes;
        result.historyWarnings = written.historyWarnings;
        // An aborted write counts as cancelled only when the flag is set; otherwise it is a plain
        // failure.
        if (written.aborted) {
            result.cancelled = isCancelled();
            return fail(result.cancelled ? cancelledText()
                                         : QStringLiteral("The export was aborted: no file was saved"));
        }
        // No file means nothing to write back, so the write-back step is skipped.
        if (written.savedFile.isEmpty()) {
            result.outcome = ExportJobResult::Outcome::NothingExported;
            return result;
        }

        if (request.writeBack) {
            // With both switches off the note would have nothing to write, so the run says so as a
            // warning instead.
            if (!m_app.INCMILELOG && !m_app.INCREFLOG) {
                const QString text = QStringLiteral("INCMILELOG and INCREFLOG are off in the settings: nothing written back");
                result.warnings.append(text);
                reporter.warning(text);
            } else if (isCancelled()) {
                const QString text = cancelledText() + QStringLiteral(" before the work-order note was written");
                result.cancelled = true;
                result.warnings.append(text);
                reporter.warning(text);
            } else {
                reporter.step(QStringLiteral("Writing the work-order note"));
                try {
                    result.workOrder = writeBack([&reporter](int row, int rowCount) { reporter.progress(row, rowCount); });
                    result.wroteBack = true;
                    // The phase changed in Quantra since the export: said, as a warning.
                    if (!result.workOrder.differenceText().isEmpty()) {
                        result.warnings.append(result.workOrder.differenceText());
                        reporter.warning(result.workOrder.differenceText());
                    }
                } catch (const Failure &f) {
                    const QString text = QStringLiteral("The file is saved; the work-order note was not written: ")
                        + f.message();
                    result.warnings.append(text);
                    reporter.warning(text);
                }
            }
        }
        // historyWarnings do not count here; only result.warnings decide between the two written
        // outcomes.
        result.outcome = result.warnings.isEmpty() ? ExportJobResult::Outcome::Written
                                                   : ExportJobResult::Outcome::WrittenWithWarnings;
        return result;
    } catch (const Failure &f) {
        // This also catches the Failure thrown by checkCancel(); the flag tells a cancel apart
        // from a real failure.
        result.cancelled = isCancelled();
        return fail(f.message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
