/*
 * Wraps one QThread that runs the stored work once. start() creates the thread, and its end is
 * passed on as finished() through a queued connection, so the signal arrives in the event loop of
 * the runner's own thread.
 */
#include "base/toolbox/jobthread.h"

#include <QDeadlineTimer>
#include <QThread>

JobThread::JobThread(const QString &name, std::function<void()> work)
    : m_name(name)
    , m_work(std::move(work))
{
}

JobThread::~JobThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
}

void JobThread::start()
{
    Q_ASSERT(!m_thread);
    m_thread = QThread::create(m_work);
    m_thread->setObjectName(m_name);
    connect(m_thread, &QThread::finished, this, &JobThread::finished, Qt::QueuedConnection);
    m_thread->start();
}

void JobThread::runAndWait(const std::function<void()> &tick, int intervalMs)
{
    start();
    // With a tick, this waits in intervalMs slices and calls tick between them; without one, it
    // waits once until the end.
    while (!m_thread->wait(tick ? QDeadlineTimer(intervalMs) : QDeadlineTimer(QDeadlineTimer::Forever))) {
        if (tick)
            tick();
    }
}

bool JobThread::wait(int ms)
{
    return !m_thread || m_thread->wait(ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms));
}

bool JobThread::isRunning() const
{
    return m_thread && m_thread->isRunning();
}
