#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QThread;

// Runs one piece of long work on a thread of its own, once. The window starts it and goes on
// (finished() comes on the thread that made the runner); a caller without an event loop, the
// command line, runs it and waits. How the work is cancelled and what it hands back are the
// work's own business: the builds and exports keep a flag and a result of their own.
class JobThread : public QObject
{
    Q_OBJECT

public:
    // name is the thread's, as a debugger shows it.
    JobThread(const QString &name, std::function<void()> work);
    // Waits for work still running: its owner cancels it first.
    ~JobThread() override;

    void start();
    // Starts the work and returns when it has ended; tick runs on the calling thread every
    // intervalMs meanwhile (progress, a cancel from the caller's side).
    void runAndWait(const std::function<void()> &tick = {}, int intervalMs = 50);
    // Waits for the end at most ms milliseconds (all the way below 0); true once it has ended
    // or never started.
    bool wait(int ms = -1);
    bool isRunning() const;

signals:
    void finished();

private:
    QString m_name;
    std::function<void()> m_work;
    QThread *m_thread = nullptr;
};
