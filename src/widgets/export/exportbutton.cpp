/*
 * Wires the Export and Compare commands to the main window and runs them. ExportButtonHostFor
 * fills an ExportButtonHost with lambdas that capture the main window by reference, so the host
 * must not outlive that window. ExportPhase prepares the selected phase and runs the export window
 * modally. It then keeps or undoes the phase's Exported marks according to whether a file was
 * saved, and reports the outcome through the host. CompareWithLastExport prepares a copy of the
 * settings and compares quietly, so nothing is marked or written. Each host callback is checked
 * before use, so an unset callback is simply skipped.
 */
#include "widgets/export/exportbutton.h"

#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "db/session.h"
#include "export/exportjob.h"
#include "export/exportphase.h"
#include "export/quietrunview.h"
#include "widgets/export/exportprojfrm.h"
#include "base/records/takeoffrec.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

ExportButtonHost ExportButtonHostFor(TOutbridgeMainFrm &mainFrm)
{
    ExportButtonHost host;
    host.window = &mainFrm;
    // Returns -1 when the window has no phase selector; that index goes straight to PrepareExport.
    host.selectedPhase = [&mainFrm] { return mainFrm.ComboBoxPhases ? mainFrm.ComboBoxPhases->currentIndex() : -1; };
    host.showStatus = [&mainFrm](int panel, const QString &text) { mainFrm.ShowStatus(panel, text); };
    host.appendRunLog = [&mainFrm](const QString &line) {
        if (mainFrm.MemoLog)
            mainFrm.MemoLog->appendPlainText(line);
    };
    host.marksChanged = [&mainFrm] {
        // Painted now, not when the mouse next passes over the selector.
        if (mainFrm.ComboBoxPhases)
            mainFrm.ComboBoxPhases->update();
    };
    return host;
}

bool ExportPhase(TExportProjFrm &exportFrm, TAppRec &appRec, const TTakeoffRec &takeoffEnv,
                 const TProjRec &projRec, const ExportButtonHost &host)
{
    // Without a selectedPhase callback, the index kept in appRec.Export.PhaseIndex is used.
    const int selected = host.selectedPhase ? host.selectedPhase() : appRec.Export.PhaseIndex;
    // Taken before PrepareExport changes anything, so a run that saves no file can put the marks
    // back exactly.
    const ExportMarks marksBefore = TakeExportMarks(appRec);
    if (!PrepareExport(appRec, selected, takeoffEnv.ProjectName)) {
        QMessageBox::information(host.window, QStringLiteral("Export"), NoPhaseToExportText());
        return false;
    }

    exportFrm.setHeader(MakeExportHeader(appRec, takeoffEnv, projRec));
    // Blocks until the window closes; the export itself starts when the window opens, so by now
    // the run has ended.
    const int result = exportFrm.exec();

    const auto status = [&host](const QString &text) {
        if (host.showStatus)
            host.showStatus(0, text);
    };
    const auto runLog = [&host](const QString &line) {
        if (host.appendRunLog)
            host.appendRunLog(line);
    };
    const auto marksChanged = [&host] {
        if (host.marksChanged)
            host.marksChanged();
    };
    // Shared by the Ok path and the Close-after-save path, so both log the same lines and the
    // change summary when there is one.
    const auto logExport = [&] {
        for (const QString &line : ExportRunLogLines(appRec, takeoffEnv.ProjectName))
            runLog(line);
        if (const std::optional<ChangeReport> &changes = exportFrm.lastResult().changes)
            runLog(changes->summary());
    };
    // A phase is struck out only when a file of it went to MicroManager.
    const bool saved = appRec.Export.ExportCount > 0 && !exportFrm.lastResult().savedFile.isEmpty()
        && !exportFrm.lastResult().aborted;
    // Undoes the marks PrepareExport or the run set, for example after Cancel or a run with
    // ExportCount 0.
    if (!saved)
        RestoreExportMarks(appRec, marksBefore);
    // Called on every path after exec, so the selector repaints whether or not the marks were
    // restored.
    marksChanged();

    if (result != QDialog::Accepted) {
        if (saved) {
            // Closed after the file was written: it is in the inbox all the same, only the
            // work-order note is not written back.
            logExport();
            runLog(ExportedNotLoggedBackText(appRec));
            status(ExportedNotLoggedBackText(appRec));
            return false;
        }
        status(ExportCancelledText());
        runLog(ExportCancelledText());
        return false;
    }

    // Ok after a run that exported nothing: no file went to MicroManager, so no takeoff line
    // gets a work-order mark and the run log records no export.
    if (!saved) {
        status(NothingExportedText());
        runLog(NothingExportedText());
        return true;
    }

    // Only reached with Ok and a saved file; the Close path above skips the work-order write-back.
    if (host.doLogging)
        host.doLogging(appRec.Export.LinkPhs);
    logExport();
    status(ExportedStatusText(appRec));
    return true;
}

std::optional<ChangeReport> CompareWithLastExport(TAppRec &appRec, db::Session &session,
                                                  const TTakeoffRec &takeoffEnv, const TProjRec &projRec,
                                                  const ExportButtonHost &host)
{
    const int selected = host.selectedPhase ? host.selectedPhase() : appRec.Export.PhaseIndex;
    // On a copy: comparing marks no phase exported and names no file.
    TAppRec app = appRec;
    // Preparing the copy leaves appRec untouched even when preparation succeeds.
    if (!PrepareExport(app, selected, takeoffEnv.ProjectName)) {
        QMessageBox::information(host.window, QStringLiteral("Compare with the last export"), NoPhaseToExportText());
        return std::nullopt;
    }
    if (host.showStatus)
        host.showStatus(0, QStringLiteral("Comparing %1 with its last export").arg(app.Export.Phases.at(selected).Name));
    QuietRunView view;
    ChangeReport report;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        report = ExportJob::compareWithLastExport(app, session, view,
                                                  MakeExportHeader(app, takeoffEnv, projRec));
        QGuiApplication::restoreOverrideCursor();
    }
    // Errors the quiet view collected downgrade a Compared report. Two errors "a" and "b" become
    // NotCompared with the problem "a; b".
    if (!view.errors.isEmpty() && report.state == ChangeReport::State::Compared) {
        report.state = ChangeReport::State::NotCompared;
        report.problem = view.errors.join(QStringLiteral("; "));
    }
    if (host.showStatus)
        host.showStatus(0, report.summary());
    return report;
}
