/*
 * Connects the main window to the work-order write-back. DoLoggingHostFor fills a DoLoggingHost
 * with the window, its status progress bar and two status callbacks. DoLogging uses that host to
 * ask the user, build a request from the settings and call WriteWorkOrderLog, with its progress
 * shown in the bar and in status panel 0. A failure is logged and shown through the host's
 * showError or a warning box; either way the bar is reset afterwards.
 */
#include "export/ui/dologging.h"

#include "widgets/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "export/exportjob.h"
#include "export/writeback.h"
#include "base/records/takeoffrec.h"

#include <QDir>
#include <QMessageBox>
#include <QProgressBar>

DoLoggingHost DoLoggingHostFor(TOutbridgeMainFrm &mainFrm)
{
    DoLoggingHost host;
    host.window = &mainFrm;
    host.progressBar = mainFrm.pbStatus;
    // The callbacks capture the window by reference, so the host must not outlive mainFrm.
    host.showStatus = [&mainFrm](int panel, const QString &text) { mainFrm.ShowStatus(panel, text); };
    host.showRowStatus = [&mainFrm](int panel, const QString &text, qint64 row, qint64 rowCount) {
        mainFrm.ShowRowStatus(panel, text, row, rowCount);
    };
    return host;
}

QString DoLoggingQuestion()
{
    return QStringLiteral("Write logging to Quantra Milestone/Refernce for current Phase?");
}

void DoLogging(const DoLoggingHost &host, const TAppRec &appRec, const TTakeoffRec &takeoffEnv, int linkPhs)
{
    // With neither flag set there is nothing to write, so the user is not even asked.
    if (!appRec.INCMILELOG && !appRec.INCREFLOG)
        return;
    // A host's ask answers without a modal box; otherwise the box defaults to No.
    const bool yes = host.ask ? host.ask(DoLoggingQuestion())
                              : QMessageBox::question(host.window, QStringLiteral("Confirm"), DoLoggingQuestion(),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    if (!yes)
        return;

    const WorkOrderRequest request = WorkOrderRequestFor(appRec, appRec, takeoffEnv.ProjectPath, linkPhs);

    QProgressBar *bar = host.progressBar;
    const auto progress = [&](int row, int rowCount) {
        // Row 0 arrives once, before any record, with the total; later calls carry finished rows
        // numbered from 1.
        if (row == 0) {
            if (bar) {
                bar->setRange(0, qMax(rowCount, 1));   // 0 to 0 would turn the bar into a busy indicator
                bar->setValue(0);
            }
            return;
        }
        if (bar)
            bar->setValue(row);
        if (host.showRowStatus)
            host.showRowStatus(0, QStringLiteral("Logging item %1\\%2").arg(row).arg(rowCount), row - 1, rowCount);
    };

    try {
        const WorkOrderResult result = WriteWorkOrderLog(request, progress);
        // No rows means no backup folder was made, so there is nothing to log.
        if (result.rows > 0)
            DebugLog(QStringLiteral("Work-order logging: %1 lines of phase %2 written; backup in %3")
                         .arg(result.rows)
                         .arg(linkPhs)
                         .arg(QDir::toNativeSeparators(result.backupFolder)));
    } catch (const std::exception &error) {
        // A Failure has its own message; any other exception falls back to what(), read as local
        // 8-bit text.
        const auto *failure = dynamic_cast<const Failure *>(&error);
        const QString text = QStringLiteral("Error opening table ") + QStringLiteral("\r\n")
            + (failure ? failure->message() : QString::fromLocal8Bit(error.what()));
        DebugLog(text);
        if (host.showError)
            host.showError(text);
        else
            QMessageBox::warning(host.window, QStringLiteral("Outbridge"), text);
    }

    if (bar)
        bar->setValue(0);
    if (host.showStatus)
        host.showStatus(0, QDir::toNativeSeparators(takeoffEnv.ProjectPath));
}
