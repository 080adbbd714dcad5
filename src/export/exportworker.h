#pragma once

#include "base/settings/apprec.h"
#include "base/toolbox/jobthread.h"
#include "export/exportrun.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

// The export job's XML step (ExportJob::writeXml) on a thread of its own, with a database
// session of its own over the working folder, for a window that stays alive meanwhile. What the
// run reports is gathered and handed to the window's view by deliver(), on the window's thread,
// as often as the window asks (a timer); a message box of the run is shown at once, the run
// waiting for it, as before.
class ExportWorker : public QObject
{
    Q_OBJECT

public:
    // appRec is copied; view lives on the thread that makes the worker and outlives it.
    ExportWorker(const TAppRec &appRec, const ExportRunSettings &settings, const QString &workingFolder,
                 const QString &privateDir, ExportRunView &view, QObject *parent = nullptr);
    // Cancels a run still going and waits for it.
    ~ExportWorker() override;

    void start();
    // Stops the run at its next product or total: nothing is saved. A run already past them
    // ends as it would have.
    void cancel();
    bool isRunning() const;
    bool wasCancelled() const { return m_cancelled; }

    // Hands what was reported since the last call to the view, on the view's thread. With a
    // budget, stops once that many milliseconds have gone and leaves the rest for the next
    // call, so a run that reports faster than the view can show keeps the window alive.
    void deliver(int budgetMs = -1);
    // The budget the window gives each hand-over: it leaves the window most of its time.
    static constexpr int SliceMs = 30;
    // The view is going: reports are dropped from now on.
    void detachView() { m_view = nullptr; }

    // Valid once finished() came: the run has ended and everything it reported was delivered.
    const ExportRunResult &result() const { return m_result; }
    int exportCount() const { return m_exportCount; }

signals:
    void finished();

private:
    class Relay;
    void run();
    // After the run: what is still to deliver, a slice at a time, then finished().
    void drain();
    void post(std::function<void(ExportRunView &)> report);
    void showNow(std::function<void(ExportRunView &)> report);

    TAppRec m_appRec;
    ExportRunSettings m_settings;
    QString m_workingFolder;
    QString m_privateDir;
    ExportRunView *m_view;
    std::atomic<bool> m_cancel{false};
    mutable QMutex m_mutex;
    using Report = std::function<void(ExportRunView &)>;
    QList<Report> m_pending;
    // The latest progress, not yet shown.
    struct Progress
    {
        int maximum = 0;
        int position = 0;
        QString text;
        bool hasMaximum = false;
        bool hasPosition = false;
        bool hasText = false;
    };
    Progress m_progress;
    ExportRunResult m_result;
    int m_exportCount = 0;
    bool m_cancelled = false;
    JobThread m_runner;
};
