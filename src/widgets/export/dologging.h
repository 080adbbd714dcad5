#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QDateTime;
class QProgressBar;
struct WorkOrderResult;
class QWidget;
class TOutbridgeMainFrm;
struct TAppRec;
struct TTakeoffRec;

// The answer to an unfinished write-back found in the private folder.
enum class WriteBackChoice { RestoreBackup, Complete, Later };

// The lines an export wrote and saw, for the write-back to mark exactly those (from the export
// window's last result). Unset: every line of the phase.
struct ExportedTakeoffLines
{
    std::optional<QList<int>> exported;
    std::optional<QList<int>> phase;
};

// What the work-order logging needs of the main window.
struct DoLoggingHost
{
    QWidget *window = nullptr;                                      // parent of the boxes
    QProgressBar *progressBar = nullptr;                            // pbStatus
    std::function<void(int panel, const QString &text)> showStatus;
    std::function<void(int panel, const QString &text, qint64 row, qint64 rowCount)> showRowStatus;
    // The question; returns true for Yes. Empty: a Yes/No box over window.
    std::function<bool(const QString &question)> ask;
    // A failure; empty: a warning box over window.
    std::function<void(const QString &text)> showError;
    // A note after a write that went through; empty: an information box over window.
    std::function<void(const QString &text)> showInfo;
    // One line of the run log (what was written and where the backup is); empty: none.
    std::function<void(const QString &line)> appendRunLog;
    // An unfinished earlier write-back: what to do with it. Empty: a box with the three choices.
    std::function<WriteBackChoice(const QString &text)> askRecovery;
    // Runs the write (work) beside the window, calling tick on the window's thread now and then,
    // and returns once it has ended. Empty: the work runs on the caller's thread.
    std::function<void(const QString &status, const std::function<void()> &work, const std::function<void()> &tick)>
        runBeside;
};

DoLoggingHost DoLoggingHostFor(TOutbridgeMainFrm &mainFrm);

QString DoLoggingQuestion();
// The whole question: the one above, then how many lines of which phase change and how (the
// milestone set, the Reference text replaced). A negative count: every line of the phase.
QString DoLoggingQuestion(const TAppRec &appRec, int lineCount, const QString &phaseName, const QDateTime &now);
// After the write: how many lines of which phase, and the backup folder.
QString WorkOrderDoneText(const WorkOrderResult &result, const QString &phaseName);

// After a confirmed export: asks, then writes the milestone flag and the work-order note into
// the phase's lines of the open project (INCMILELOG, INCREFLOG, MILEINDEX), with progress in the
// status bar. The question names how many lines change; the count written and the backup folder
// are shown in a box and the run log afterwards. A refused or failed write is reported in a box; the project folder ends up in
// status panel 0 in every case once the question was answered Yes.
// Before the question, an unfinished earlier write-back of the project is offered for recovery.
// The lines the export wrote are marked, not the phase's lines of the moment; when the phase
// changed meanwhile, the user is told how many lines differ. A table locked by another write
// past a short wait is reported as such: the export file stays saved.
void DoLogging(const DoLoggingHost &host, const TAppRec &appRec, const TTakeoffRec &takeoffEnv, int linkPhs,
               const ExportedTakeoffLines &lines = {});

// Asks about each unfinished write-back in the private folder (of projectFolder only, when
// given), and restores or completes it as the user chooses. Returns the number left unfinished.
int OfferWriteBackRecovery(const DoLoggingHost &host, const TAppRec &appRec, const QString &projectFolder = QString());

// The question about one unfinished write-back.
QString WriteBackRecoveryQuestion(const QString &description);
