#pragma once

#include "export/exportrun.h"
#include "export/exportrunview.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <memory>

class QFrame;
class QLineEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTimer;
class ExportWorker;
struct TAppRec;
namespace db { class Session; }

namespace Ui { class TExportProjFrm; }

// The export window: shown modally for each export, it runs the export of the selected phase
// as soon as it opens, shows the progress and the export log, and lets the user print the log
// and leave with Ok (the export counts) or Cancel (Close once the file is saved: the export
// stands, without the work-order note). Created once and reused for every export.
class TExportProjFrm : public QDialog, private ExportRunView
{
    Q_OBJECT

public:
    TExportProjFrm(TAppRec &appRec, db::Session &session, QWidget *parent = nullptr);
    ~TExportProjFrm() override;

    // The project, phase and contact of the next opening's header.
    void setHeader(const ExportHeader &header) { m_settings.header = header; }
    // How a file is shown (ShowXml, Open report); the desktop's default program unless set.
    void setOpener(ExportOpener opener) { m_settings.opener = std::move(opener); }
    // The file the next run writes into the inbox.
    QString exportFileName() const;
    const ExportRunResult &lastResult() const { return m_result; }
    bool isAborted() const { return m_aborted; }
    // The last run saved its file into the inbox (Cancel then reads Close).
    bool savedFile() const;
    // Whether an export is being built right now (the window's buttons wait for it).
    bool isRunning() const { return m_worker != nullptr; }

    // Runs once per opening, when the window first shows: build, save, report.
    void FormActivate();
    void btnOkClick();
    void btnCancelClick();
    // Prints the tab that shows on the default printer, without a printer dialog: the log as
    // "Export Log <project>", the change report as "Change Report <project>"; tells the user
    // when no printer is installed or the job fails.
    void btnPrintClick();
    // Opens the saved change report in the desktop's program for web pages.
    void btnOpenReportClick();

    // "Export Log " and the project title: the print job's name.
    QString printJobName() const;

    QFrame *pnlProgress = nullptr;
    QLabel *imgTK = nullptr;
    QLabel *imgMV = nullptr;
    QLabel *lblLocation = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // The log: plain lines, laid out only where they show, so that a hundred thousand of them
    // come in without holding up the window.
    QPlainTextEdit *RichEdit1 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnCancel = nullptr;
    // The log and, once a saved export was compared with the last one, what changed.
    QTabWidget *tabsResult = nullptr;
    QTextBrowser *txtChanges = nullptr;
    QPushButton *btnOpenReport = nullptr;
    // Finds text in the log (Enter, F3: the next place; Shift+F3 the one before).
    QLineEdit *edtFindLog = nullptr;
    // Saves the log as a text file the user names.
    QPushButton *btnSaveLog = nullptr;

    // Moves to the next (or previous) place in the log that holds text, from the cursor on and
    // round the end; false, with nothing selected, when the log does not hold it.
    bool findInLog(const QString &text, bool backwards = false);
    // Writes the log into file (UTF-8); the reason when it could not, else empty.
    QString saveLog(const QString &file) const;
    void btnSaveLogClick();

public slots:
    // Esc and the close box while the export is built cancel it first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();

    void clearLog() override;
    void logLine(const QString &line) override;
    void setCaption(const QString &caption) override;
    void setProgressText(const QString &text) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void showError(const QString &message) override;
    void beginBatch() override;
    void endBatch() override;
    void appendLogText(const QString &text);
    void repaintProgress(bool force);
    void runFinished();
    void showChanges();

    std::unique_ptr<Ui::TExportProjFrm> m_ui;
    TAppRec &m_app;
    db::Session &m_session;
    ExportRunSettings m_settings;
    std::unique_ptr<ExportWorker> m_worker;
    QTimer *m_ticker = nullptr;
    bool m_aborted = false;
    bool m_closeWhenDone = false;
    ExportRunResult m_result;
    bool m_runPending = false;
    bool m_logEmpty = true;
    // Log lines of a batch, shown together at its end.
    bool m_inBatch = false;
    QStringList m_batchLines;
    QElapsedTimer m_sincePaint;
};
