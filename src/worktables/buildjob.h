#pragma once

#include "base/settings/apprec.h"
#include "base/records/takeoffrec.h"
#include "base/records/projrec.h"
#include "base/toolbox/jobthread.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The working-table build of one project, run on a thread of its own with a database
// session of its own, into a folder of its own below the working folder ("building"). The
// tables the window shows stay as they are until the build has ended well and install()
// puts the new ones in their place; a build that is cancelled or fails leaves nothing behind.
//
// The window starts it and reads progress() as often as it likes; finished() comes on the
// thread that made the job once the build has ended. The command line runs it and waits.
class BuildJob : public QObject
{
    Q_OBJECT

public:
    struct Progress
    {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        QString status;     // the build's last status text (panel 0)
    };

    struct Result
    {
        bool cancelled = false;
        bool aborted = false;   // a step failed and said so (messages)
        QString failure;        // the build could not go on: the reason
        QStringList messages;   // what the steps asked to show, in order
        // What the steps said, in order: the messages and what they only logged (a project
        // header without a record, a contact missing from Client.db).
        struct Report
        {
            QString text;
            bool isWarning = false;
        };
        QList<Report> reports;
        TProjRec projRec;       // the project's header and contacts as read
    };

    // folders, settings and takeoffEnv are copied: the build reads its working folder (MyTemp),
    // its settings and the project folder (ProjectPath) from the copies only. privateDir is the
    // engine's scratch folder.
    BuildJob(const ProgramFolders &folders, const ExportSettings &settings, const TTakeoffRec &takeoffEnv,
             const QString &privateDir, QObject *parent = nullptr);
    // Cancels a build still running and waits for it.
    ~BuildJob() override;

    // The folder the new tables are built in.
    QString stagingFolder() const { return m_stagingFolder; }

    void start();
    // The build from start to end on its thread, while the caller waits; tick gets the
    // progress every fraction of a second meanwhile, on the caller's thread.
    void runAndWait(const std::function<void(const Progress &)> &tick = {});
    // Asks the build to stop; it does at its next progress report, within a fraction of
    // a second on every step that reports by row. A cancel before finished() came (or
    // runAndWait() returned) always counts: the result says cancelled and nothing is left.
    void cancel();
    bool isCancelling() const { return m_cancel.load(); }
    bool isRunning() const;

    Progress progress() const;
    // Valid once finished() came.
    const Result &result() const { return m_result; }

    // Moves the built tables from the staging folder into workingFolder (whose old tables
    // the caller has deleted) and removes the staging folder. Throws Failure naming the
    // file that could not be moved.
    void install(const QString &workingFolder) const;
    // Removes the staging folder with whatever is in it.
    void discard() const;

signals:
    void finished();

private:
    class Ui;
    void run();
    void settle();

    ProgramFolders m_folders;
    ExportSettings m_settings;
    TTakeoffRec m_takeoffEnv;
    QString m_privateDir;
    QString m_stagingFolder;
    std::atomic<bool> m_cancel{false};
    mutable QMutex m_mutex;
    Progress m_progress;
    Result m_result;
    JobThread m_runner;
};
