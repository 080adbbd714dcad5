/*
 * Connects the work-order write-back to the main window through DoLoggingHost, whose hooks are
 * each optional and fall back to plain message boxes. DoLogging returns at once unless a logging
 * flag is set; otherwise it offers recovery of unfinished write-backs, counts the lines, asks the
 * question, builds the request and runs the write either through runBeside or on the caller's
 * thread. The write reports progress into two atomics that the window's ticks read, so the bar and
 * status update on the window's thread only. Afterwards one of three outcomes (written, busy,
 * failed) is shown, and the bar and status panel are reset.
 */
#include "widgets/export/dologging.h"

#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "export/exportjob.h"
#include "writeback/writeback.h"
#include "base/records/takeoffrec.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <optional>

DoLoggingHost DoLoggingHostFor(TOutbridgeMainFrm &mainFrm)
{
    // ask, showError, showInfo and askRecovery stay empty here, so the message-box fallbacks are
    // used; the lambdas capture the window by reference, so the host must not outlive it.
    DoLoggingHost host;
    host.window = &mainFrm;
    host.progressBar = mainFrm.pbStatus;
    host.showStatus = [&mainFrm](int panel, const QString &text) { mainFrm.ShowStatus(panel, text); };
    host.showRowStatus = [&mainFrm](int panel, const QString &text, qint64 row, qint64 rowCount) {
        mainFrm.ShowRowStatus(panel, text, row, rowCount);
    };
    host.appendRunLog = [&mainFrm](const QString &line) {
        if (mainFrm.MemoLog)
            mainFrm.MemoLog->appendPlainText(line);
    };
    // Not cancellable: once it writes, the write-back ends (or is undone) by itself.
    host.runBeside = [&mainFrm](const QString &status, const std::function<void()> &work,
                                const std::function<void()> &tick) { mainFrm.runBeside(status, work, {}, tick); };
    return host;
}

QString DoLoggingQuestion()
{
    return QStringLiteral("Write logging to Quantra Milestone/Refernce for current Phase?");
}

QString DoLoggingQuestion(const TAppRec &appRec, int lineCount, const QString &phaseName, const QDateTime &now)
{
    const QLocale locale;
    QString text = DoLoggingQuestion() + QStringLiteral("\n\n");
    const QString phase = phaseName.isEmpty() ? QStringLiteral("the phase") : QStringLiteral("phase \"%1\"").arg(phaseName);
    // Example: lineCount 1 gives "This changes 1 takeoff line of phase", the quoted name, then "in
    // the project:"; a negative count gives the "every takeoff line" wording instead.
    if (lineCount >= 0)
        text += QStringLiteral("This changes %1 takeoff %2 of %3 in the project:")
                    .arg(locale.toString(lineCount), lineCount == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                         phase);
    else
        text += QStringLiteral("This changes every takeoff line of %1 in the project:").arg(phase);
    if (appRec.INCMILELOG)
        text += QStringLiteral("\n- milestone %1 is set").arg(MilestoneFieldName(appRec.MILEINDEX));
    if (appRec.INCREFLOG)
        text += QStringLiteral("\n- their Reference text is replaced by \"%1\"").arg(WorkOrderText(now, locale));
    text += QStringLiteral("\n\nA backup of the table is kept first.");
    return text;
}

QString WorkOrderDoneText(const WorkOrderResult &result, const QString &phaseName)
{
    const QLocale locale;
    // The count is formatted with the locale, and "line" is singular only for exactly one row.
    QString text = QStringLiteral("Work-order note written into %1 takeoff %2")
                       .arg(locale.toString(result.rows), result.rows == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    if (!phaseName.isEmpty())
        text += QStringLiteral(" of phase \"%1\"").arg(phaseName);
    text += QStringLiteral(". Backup of the table as it was before: ") + QDir::toNativeSeparators(result.backupFolder);
    return text;
}

namespace {

// The name of the phase with this link, as the phase list shows it; empty when not listed.
QString phaseNameOf(const TAppRec &appRec, int linkPhs)
{
    // The first phase with a matching link wins.
    for (const TPhaseRec &phase : appRec.Export.Phases) {
        if (phase.Link_Phs == linkPhs)
            return phase.Name;
    }
    return QString();
}

// A failure (a warning box) or a note (an information box), or the host's own way of showing it.
void show(const DoLoggingHost &host, const QString &text, bool failure)
{
    // Every message goes to the debug log before it is shown, whichever way it is shown.
    DebugLog(text);
    const auto &hook = failure ? host.showError : host.showInfo;
    if (hook)
        hook(text);
    else if (failure)
        QMessageBox::warning(host.window, QStringLiteral("Outbridge"), text);
    else
        QMessageBox::information(host.window, QStringLiteral("Outbridge"), text);
}

void showError(const DoLoggingHost &host, const QString &text)
{
    show(host, text, true);
}

void showInfo(const DoLoggingHost &host, const QString &text)
{
    show(host, text, false);
}

WriteBackChoice askRecovery(const DoLoggingHost &host, const QString &question)
{
    if (host.askRecovery)
        return host.askRecovery(question);
    // Custom buttons replace the standard ones; Later is the default, and any close that clicks
    // neither of the other two buttons falls through to Later.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unfinished write-back"), question, QMessageBox::NoButton,
                    host.window);
    QPushButton *restore = box.addButton(QStringLiteral("&Restore the backup"), QMessageBox::AcceptRole);
    QPushButton *complete = box.addButton(QStringLiteral("&Complete it"), QMessageBox::AcceptRole);
    QPushButton *later = box.addButton(QStringLiteral("&Later"), QMessageBox::RejectRole);
    box.setDefaultButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return WriteBackChoice::RestoreBackup;
    if (box.clickedButton() == complete)
        return WriteBackChoice::Complete;
    return WriteBackChoice::Later;
}

} // namespace

QString WriteBackRecoveryQuestion(const QString &description)
{
    return description
        + QStringLiteral("\n\nRestore the backup to put back the values from before the write-back, or complete "
                         "it to write the rest of the work-order note. Later leaves the project as it is; no new "
                         "write-back into it is possible until then.");
}

int OfferWriteBackRecovery(const DoLoggingHost &host, const TAppRec &appRec, const QString &projectFolder)
{
    int left = 0;
    for (const UnfinishedWriteBack &unfinished : FindUnfinishedWriteBacks(WriteBackFolder(appRec), projectFolder)) {
        // A distrusted record is only reported: it is not asked about and not counted in the
        // returned number.
        if (!unfinished.untrusted.isEmpty()) {
            // Planted by someone else, perhaps: said, never acted on, and it blocks nothing.
            showError(host, QStringLiteral("A record of an unfinished write-back was found but is not to be trusted: "
                                           "%1. It is left alone.")
                                .arg(unfinished.untrusted));
            continue;
        }
        const WriteBackChoice choice = askRecovery(host, WriteBackRecoveryQuestion(unfinished.description()));
        if (choice == WriteBackChoice::Later) {
            ++left;
            continue;
        }
        try {
            // The text RecoverWriteBack returns is shown as a note.
            showInfo(host, RecoverWriteBack(unfinished, choice == WriteBackChoice::RestoreBackup
                                                            ? WriteBackRecovery::RestoreBackup
                                                            : WriteBackRecovery::Complete));
        } catch (const Failure &failure) {
            ++left;
            showError(host, QStringLiteral("The unfinished write-back was left as it is.\r\n") + failure.message());
        }
    }
    return left;
}

void DoLogging(const DoLoggingHost &host, const TAppRec &appRec, const TTakeoffRec &takeoffEnv, int linkPhs,
               const ExportedTakeoffLines &lines)
{
    // With neither flag set, nothing happens at all: no recovery offer, no question, no status
    // change.
    if (!appRec.INCMILELOG && !appRec.INCREFLOG)
        return;
    // The number left unfinished is not used here; the question is asked either way.
    OfferWriteBackRecovery(host, appRec, takeoffEnv.ProjectPath);
    // How many lines the question names: those the export wrote, else the phase's as they are.
    int lineCount = -1;
    if (lines.exported) {
        lineCount = int(lines.exported->size());
    } else {
        try {
            // If the phase's lines cannot be read, lineCount stays -1 and the question uses the
            // "every takeoff line" wording.
            lineCount = int(TakeoffLinesOfPhase(takeoffEnv.ProjectPath, linkPhs).size());
        } catch (const Failure &) {
            // Not readable now: the write itself says why.
        }
    }
    const QString phaseName = phaseNameOf(appRec, linkPhs);
    const QString question = DoLoggingQuestion(appRec, lineCount, phaseName, QDateTime::currentDateTime());
    // The fallback box has No as its default button, so Enter refuses.
    const bool yes = host.ask ? host.ask(question)
                              : QMessageBox::question(host.window, QStringLiteral("Confirm"), question,
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    if (!yes)
        return;

    WorkOrderRequest request = WorkOrderRequestFor(appRec, appRec, takeoffEnv.ProjectPath, linkPhs);
    request.exportedLines = lines.exported;
    request.phaseLinesAtExport = lines.phase;

    QProgressBar *bar = host.progressBar;
    // The write reports each row on its own thread; the window shows the last one it heard of.
    std::atomic<int> rowsWritten{-1};
    std::atomic<int> rowsToWrite{0};
    int shownRow = -1;
    const auto showProgress = [&] {
        const int row = rowsWritten.load();
        const int rowCount = rowsToWrite.load();
        // Skips ticks that bring nothing new, so frequent ticks cost little.
        if (row < 0 || row == shownRow)
            return;
        if (shownRow < 0 && bar) {
            // The range is set once, on the first report; example: a count of 0 gives the range 0
            // to 1.
            bar->setRange(0, qMax(rowCount, 1));   // 0 to 0 would turn the bar into a busy indicator
            bar->setValue(0);
        }
        shownRow = row;
        // Row 0 only prepares the bar; no status text is shown for it.
        if (row == 0)
            return;
        if (bar)
            bar->setValue(row);
        if (host.showRowStatus)
            host.showRowStatus(0, QStringLiteral("Logging item %1\\%2").arg(row).arg(rowCount), row - 1, rowCount);
    };
    const auto progress = [&](int row, int rowCount) {
        // The count is stored before the row, and showProgress loads the row first, so a tick that
        // sees a new row also sees the count stored with it.
        rowsToWrite.store(rowCount);
        rowsWritten.store(row);
        // Without runBeside the write runs on this thread, so each report updates the window at
        // once.
        if (!host.runBeside)
            showProgress();
    };

    std::optional<WorkOrderResult> result;
    QString busyText;
    QString errorText;
    // Captures locals by reference; this holds because runBeside returns only once the work has
    // ended.
    const auto write = [&] {
        try {
            result = WriteWorkOrderLog(request, progress);
        } catch (const WorkOrderBusy &busy) {
            // The busy case is caught first so it gets its own report; any other std::exception
            // gives a Failure's message or else its what() text.
            busyText = busy.message();
        } catch (const std::exception &error) {
            const auto *failure = dynamic_cast<const Failure *>(&error);
            errorText = failure ? failure->message() : QString::fromLocal8Bit(error.what());
        }
    };
    if (host.runBeside)
        host.runBeside(QStringLiteral("Writing the work-order note into the project"), write, showProgress);
    else
        write();
    // One last tick picks up a row reported after runBeside's final tick.
    showProgress();

    if (result) {
        // What was written and where the backup is, in a box and in the run log.
        QString done = result->rows > 0 ? WorkOrderDoneText(*result, phaseName)
                                        : QStringLiteral("No takeoff line was there to write the work-order note into.");
        if (host.appendRunLog)
            host.appendRunLog(done);
        // The difference text goes both to the run log and under the note in the box.
        if (!result->differenceText().isEmpty()) {
            if (host.appendRunLog)
                host.appendRunLog(result->differenceText());
            done += QStringLiteral("\r\n\r\n") + result->differenceText();
        }
        showInfo(host, done);
    } else if (!busyText.isEmpty()) {
        showError(host, QStringLiteral("The export file is saved; the work-order note was not written into the "
                                       "project.\r\n")
                            + busyText);
    } else {
        showError(host, QStringLiteral("Error opening table ") + QStringLiteral("\r\n") + errorText);
    }

    // Reached only after a Yes, since a refusal or unset flags returned earlier; resets the bar
    // and puts the project folder back in status panel 0.
    if (bar)
        bar->setValue(0);
    if (host.showStatus)
        host.showStatus(0, QDir::toNativeSeparators(takeoffEnv.ProjectPath));
}
