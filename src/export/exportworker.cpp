/*
 * Runs the export's XML step on the worker thread and carries what it reports over to the view on
 * this object's thread. The Relay turns log, caption and error calls into closures queued under
 * the mutex, while progress calls only overwrite the latest values. deliver() takes both out under
 * the lock and replays them outside it, so the run can keep posting meanwhile. An error message
 * and the file opener block the run until everything reported before them has been delivered. When
 * the thread ends, drain() hands over what is left in timed slices and only then emits finished().
 */
#include "export/exportworker.h"

#include "export/exportjob.h"

#include "base/toolbox/rundocument.h"
#include "base/failure.h"
#include "export/exportrunview.h"
#include "db/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace {

// What one budgeted hand-over may take at most: the log lines it shows are laid out at once.
constexpr qsizetype MaxReportsPerSlice = 1000;

} // namespace

// What the run on the worker thread reports to: kept for deliver(), messages shown at once.
class ExportWorker::Relay : public ExportRunView
{
public:
    explicit Relay(ExportWorker &worker)
        : m_worker(worker)
    {
    }

    void clearLog() override
    {
        m_worker.post([](ExportRunView &view) { view.clearLog(); });
    }
    void logLine(const QString &line) override
    {
        m_worker.post([line](ExportRunView &view) { view.logLine(line); });
    }
    void setCaption(const QString &caption) override
    {
        m_worker.post([caption](ExportRunView &view) { view.setCaption(caption); });
    }
    // The progress is shown as it stands when the window looks, ahead of a log still catching up.
    void setProgressText(const QString &text) override
    {
        QMutexLocker lock(&m_worker.m_mutex);
        m_worker.m_progress.text = text;
        m_worker.m_progress.hasText = true;
    }
    void setProgressMaximum(int maximum) override
    {
        QMutexLocker lock(&m_worker.m_mutex);
        m_worker.m_progress.maximum = maximum;
        m_worker.m_progress.hasMaximum = true;
        // A new maximum drops a position not yet shown, so a position from the old range is never
        // shown against the new one.
        m_worker.m_progress.hasPosition = false;
    }
    void setProgressPosition(int position) override
    {
        QMutexLocker lock(&m_worker.m_mutex);
        m_worker.m_progress.position = position;
        m_worker.m_progress.hasPosition = true;
    }
    void showError(const QString &message) override
    {
        m_worker.showNow([message](ExportRunView &view) { view.showError(message); });
    }

private:
    ExportWorker &m_worker;
};

ExportWorker::ExportWorker(const TAppRec &appRec, const ExportRunSettings &settings, const QString &workingFolder,
                           const QString &privateDir, ExportRunView &view, QObject *parent)
    : QObject(parent)
    , m_appRec(appRec)
    , m_settings(settings)
    , m_workingFolder(workingFolder)
    , m_privateDir(privateDir)
    , m_view(&view)
    , m_runner(QStringLiteral("Export"), [this] { run(); })
{
    // finished() of the worker is emitted by drain(), so a caller sees it only after the last
    // queued report has reached the view.
    connect(&m_runner, &JobThread::finished, this, &ExportWorker::drain);
}

ExportWorker::~ExportWorker()
{
    cancel();
    // The run may be waiting for a message box of this thread: keep the events going.
    while (!m_runner.wait(10))
        QCoreApplication::processEvents();
}

void ExportWorker::start()
{
    m_runner.start();
}

void ExportWorker::cancel()
{
    m_cancel.store(true);
}

bool ExportWorker::isRunning() const
{
    return m_runner.isRunning();
}

void ExportWorker::post(std::function<void(ExportRunView &)> report)
{
    QMutexLocker lock(&m_mutex);
    m_pending.append(std::move(report));
}

void ExportWorker::showNow(std::function<void(ExportRunView &)> report)
{
    post(std::move(report));
    // Everything reported so far, the message last, in order; the run waits for the box.
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::BlockingQueuedConnection);
}

void ExportWorker::deliver(int budgetMs)
{
    QList<Report> reports;
    Progress progress;
    {
        QMutexLocker lock(&m_mutex);
        reports.swap(m_pending);
        std::swap(progress, m_progress);
    }
    // With the view detached, the reports just taken are dropped.
    if (!m_view)
        return;
    QElapsedTimer clock;
    clock.start();
    qsizetype delivered = 0;
    m_view->beginBatch();
    while (delivered < reports.size()) {
        reports.at(delivered++)(*m_view);
        // The clock is read only every 64 reports, and a slice never exceeds 1000. With a 30 ms
        // budget, 2500 fast reports go out as 1000, 1000 and 500 over three calls. A budget of -1
        // delivers them all.
        if (budgetMs >= 0
            && (delivered >= MaxReportsPerSlice || (delivered % 64 == 0 && clock.elapsed() >= budgetMs)))
            break;
    }
    m_view->endBatch();
    if (delivered < reports.size()) {
        // The rest goes first next time, before anything reported meanwhile.
        QMutexLocker lock(&m_mutex);
        // Prepending keeps the order: the leftovers come before anything posted while this slice
        // ran.
        m_pending = reports.mid(delivered) + m_pending;
    }
    // Progress is applied after the log lines of this slice, in the order maximum, position, text,
    // so a position lands in its new range.
    if (progress.hasMaximum)
        m_view->setProgressMaximum(progress.maximum);
    if (progress.hasPosition)
        m_view->setProgressPosition(progress.position);
    if (progress.hasText)
        m_view->setProgressText(progress.text);
}

void ExportWorker::drain()
{
    deliver(SliceMs);
    bool pending = false;
    {
        QMutexLocker lock(&m_mutex);
        // A detached view counts as nothing pending, so drain ends at once with finished().
        pending = !m_pending.isEmpty() && m_view;
    }
    if (pending)
        QTimer::singleShot(10, this, &ExportWorker::drain);
    else
        emit finished();
}

void ExportWorker::run()
{
    // The run has its own session on this thread. The private folder is used only if it exists,
    // and a failure setting it is ignored.
    db::Session session;
    if (!m_privateDir.isEmpty() && QFileInfo(m_privateDir).isDir()) {
        try {
            session.setPrivateDir(m_privateDir);
        } catch (const Failure &) {
        }
    }
    ExportRunResult result;
    {
        // Closing this database inside the inner scope, before the session below, keeps that order
        // of teardown.
        db::Database working(QStringLiteral("TempAlias"), session);
        working.Params() << QStringLiteral("Path=") + m_workingFolder;
        Relay relay(*this);
        ExportRunSettings settings = m_settings;
        // Opening the file is the desktop's business, asked for on the window's thread.
        settings.opener = [this](const QString &path) {
            bool opened = false;
            QMetaObject::invokeMethod(this, [this, path, &opened] {
                deliver();
                if (!m_view)
                    return;
                opened = m_settings.opener ? m_settings.opener(path) : RunDocument(path);
            }, Qt::BlockingQueuedConnection);
            return opened;
        };
        // The run polls m_cancel through this predicate, which cancel() sets from any thread.
        result = ExportJob::writeXml(m_appRec, session, relay, settings, [this] { return m_cancel.load(); });
        try {
            working.Close();
        } catch (const Failure &) {
        }
    }
    session.Close();
    // The result is published under the lock. A cancelled run reports an export count of 0.
    // wasCancelled() is also true when cancel() came in after the run had passed its last check.
    QMutexLocker lock(&m_mutex);
    m_result = result;
    m_exportCount = result.cancelled ? 0 : m_appRec.Export.ExportCount;
    m_cancelled = result.cancelled || m_cancel.load();
}
