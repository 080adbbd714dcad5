#include "worktables/buildjob.h"

#include "base/failure.h"
#include "worktables/buildui.h"
#include "worktables/datamodule.h"
#include "db/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Thrown from a progress report once the user cancelled: it unwinds the build's steps, whose
// objects close their tables on the way out.
struct BuildCancelled
{
};

} // namespace

// The build's reports, kept for the window to read; each one is also where a cancel is
// noticed.
class BuildJob::Ui : public BuildUi
{
public:
    explicit Ui(BuildJob &job)
        : m_job(job)
    {
    }

    void ShowStatus(int panel, const QString &text) override
    {
        checkCancel();
        if (panel == 0) {
            QMutexLocker lock(&m_job.m_mutex);
            m_job.m_progress.status = text;
        }
    }
    void setProgressRange(int minimum, int maximum) override
    {
        checkCancel();
        QMutexLocker lock(&m_job.m_mutex);
        m_job.m_progress.minimum = minimum;
        m_job.m_progress.maximum = maximum;
        // A new step's bar starts empty: one who reads between the two calls sees no position
        // of the last step beyond this step's end.
        m_job.m_progress.position = minimum;
    }
    void setProgressPosition(int position) override
    {
        checkCancel();
        QMutexLocker lock(&m_job.m_mutex);
        m_job.m_progress.position = position;
    }
    void message(const QString &text) override
    {
        QMutexLocker lock(&m_job.m_mutex);
        m_job.m_result.messages.append(text);
        m_job.m_result.reports.append({text, false});
    }
    void warning(const QString &text) override
    {
        QMutexLocker lock(&m_job.m_mutex);
        m_job.m_result.reports.append({text, true});
    }
    void processEvents() override { checkCancel(); }

private:
    void checkCancel() const
    {
        if (m_job.m_cancel.load())
            throw BuildCancelled();
    }

    BuildJob &m_job;
};

BuildJob::BuildJob(const ProgramFolders &folders, const ExportSettings &settings, const TTakeoffRec &takeoffEnv,
                   const QString &privateDir, QObject *parent)
    : QObject(parent)
    , m_folders(folders)
    , m_settings(settings)
    , m_takeoffEnv(takeoffEnv)
    , m_privateDir(privateDir)
    // Without a working folder there is no staging folder either: an empty path would stand for
    // the current folder.
    , m_stagingFolder(folders.MyTemp.isEmpty() ? QString() : QDir(folders.MyTemp).filePath(QStringLiteral("building")))
    , m_runner(QStringLiteral("WorkingTableBuild"), [this] { run(); })
{
    m_folders.MyTemp = m_stagingFolder;
    connect(&m_runner, &JobThread::finished, this, [this] {
        settle();
        emit finished();
    });
}

BuildJob::~BuildJob()
{
    cancel();
    m_runner.wait();
}

bool BuildJob::isRunning() const
{
    return m_runner.isRunning();
}

void BuildJob::start()
{
    discard();
    m_runner.start();
}

void BuildJob::runAndWait(const std::function<void(const Progress &)> &tick)
{
    discard();
    if (tick)
        m_runner.runAndWait([this, &tick] { tick(progress()); });
    else
        m_runner.runAndWait();
    settle();
}

void BuildJob::settle()
{
    // A cancel that came before the caller heard of the end counts as well: the user pressed
    // Cancel while the build was shown running, and asked for the old state.
    QMutexLocker lock(&m_mutex);
    if (m_cancel.load() && !m_result.cancelled) {
        m_result.cancelled = true;
        discard();
    }
}

void BuildJob::cancel()
{
    m_cancel.store(true);
}

BuildJob::Progress BuildJob::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

void BuildJob::run()
{
    Result result;
    if (m_stagingFolder.isEmpty()) {
        result.failure = QStringLiteral("There is no working folder for the working tables; the diagnostic log says why");
    } else if (!QDir().mkpath(m_stagingFolder)) {
        result.failure = QStringLiteral("Unable to create the folder %1 for the working tables")
                             .arg(QDir::toNativeSeparators(m_stagingFolder));
    } else {
        // A session of its own: the window's session goes on serving its grids meanwhile.
        db::Session session;
        if (!m_privateDir.isEmpty() && QFileInfo(m_privateDir).isDir()) {
            try {
                session.setPrivateDir(m_privateDir);
            } catch (const Failure &) {
                // The engine then keeps its scratch files in the system's temporary folder.
            }
        }
        Ui ui(*this);
        TProjRec projRec;
        {
            TDataModule1 dataModule(m_folders, m_settings, m_takeoffEnv, projRec, ui, session);
            dataModule.setParallelSteps(true);
            try {
                dataModule.BuildWorkingTables();
            } catch (const BuildCancelled &) {
                result.cancelled = true;
            } catch (const Failure &failure) {
                result.failure = failure.message();
            } catch (const std::exception &error) {
                result.failure = QString::fromLocal8Bit(error.what());
            }
            result.aborted = dataModule.BuildAborted();
            try {
                dataModule.ProjectDatabase.Close();
                dataModule.TempDatabase.Close();
            } catch (const Failure &) {
            }
        }
        session.Close();
        result.projRec = projRec;
    }
    // A cancel that came after the last report still counts: the user asked for the old state.
    if (m_cancel.load())
        result.cancelled = true;
    if (result.cancelled)
        discard();
    QMutexLocker lock(&m_mutex);
    result.messages = m_result.messages + result.messages;
    result.reports = m_result.reports + result.reports;
    m_result = result;
}

void BuildJob::install(const QString &workingFolder) const
{
    if (m_stagingFolder.isEmpty() || workingFolder.isEmpty())
        throw Failure(QStringLiteral("There is no working folder for the working tables"));
    const QDir staging(m_stagingFolder);
    const QDir target(workingFolder);
    for (const QString &name : staging.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString to = target.filePath(name);
        if (QFileInfo::exists(to))
            QFile::remove(to);
        QFile file(staging.filePath(name));
        if (!file.rename(to))
            throw Failure(QStringLiteral("Unable to move the working table %1 into %2: %3")
                              .arg(name, QDir::toNativeSeparators(workingFolder), file.errorString()));
    }
    discard();
}

void BuildJob::discard() const
{
    if (m_stagingFolder.isEmpty())
        return;
    QDir staging(m_stagingFolder);
    if (staging.exists())
        staging.removeRecursively();
}
