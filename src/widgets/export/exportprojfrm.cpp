#include "widgets/export/exportprojfrm.h"

#include "base/failure.h"
#include "base/toolbox/diagnosticlog.h"
#include "export/exportjob.h"
#include "export/exportphase.h"
#include "export/exportworker.h"
#include "widgets/controls/dialogmanners.h"
#include "widgets/export/changereportfrm.h"
#include "base/toolbox/rundocument.h"
#include "base/toolbox/safename.h"
#include "base/writefully.h"
#include "ui_exportprojfrm.h"
#include "db/session.h"

#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QPainter>
#include <QScreen>
#include <QDir>
#include <QShowEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

namespace {

constexpr int DesignWidth = 392;
constexpr int DesignHeight = 566;

// The marks at both ends of the progress bar: where the data comes from, where it goes.
QPixmap mark(const QString &text, const QColor &colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(text.size() > 1 ? 12 : 18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
    return pixmap;
}

} // namespace

TExportProjFrm::TExportProjFrm(TAppRec &appRec, db::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TExportProjFrm>())
    , m_app(appRec)
    , m_session(session)
{
    m_ui->setupUi(this);
    pnlProgress = m_ui->pnlProgress;
    imgTK = m_ui->imgTK;
    imgMV = m_ui->imgMV;
    lblLocation = m_ui->lblLocation;
    ProgressBar1 = m_ui->ProgressBar1;
    RichEdit1 = m_ui->RichEdit1;
    btnOk = m_ui->btnOk;
    btnPrint = m_ui->btnPrint;
    btnCancel = m_ui->btnCancel;
    tabsResult = m_ui->tabsResult;
    txtChanges = m_ui->txtChanges;
    btnOpenReport = m_ui->btnOpenReport;

    m_ticker = new QTimer(this);
    m_ticker->setInterval(50);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        if (m_worker)
            m_worker->deliver(ExportWorker::SliceMs);
    });

    connect(btnOk, &QPushButton::clicked, this, &TExportProjFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TExportProjFrm::btnCancelClick);
    connect(btnPrint, &QPushButton::clicked, this, &TExportProjFrm::btnPrintClick);
    connect(btnOpenReport, &QPushButton::clicked, this, &TExportProjFrm::btnOpenReportClick);

    // A find box under the log, and Save beside Print.
    edtFindLog = new QLineEdit(m_ui->tabLog);
    edtFindLog->setObjectName(QStringLiteral("edtFindLog"));
    edtFindLog->setPlaceholderText(QStringLiteral("Find in the log (Ctrl+F, Enter for the next)"));
    edtFindLog->setClearButtonEnabled(true);
    m_ui->layoutLog->addWidget(edtFindLog);
    connect(edtFindLog, &QLineEdit::returnPressed, this, [this] { findInLog(edtFindLog->text()); });
    connect(edtFindLog, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Found from the start as the text grows, so the first place that holds it shows.
        RichEdit1->moveCursor(QTextCursor::Start);
        findInLog(text);
    });
    auto *focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        tabsResult->setCurrentWidget(m_ui->tabLog);
        edtFindLog->setFocus(Qt::ShortcutFocusReason);
        edtFindLog->selectAll();
    });
    auto *findNext = new QShortcut(QKeySequence::FindNext, this);
    connect(findNext, &QShortcut::activated, this, [this] { findInLog(edtFindLog->text()); });
    auto *findPrevious = new QShortcut(QKeySequence::FindPrevious, this);
    connect(findPrevious, &QShortcut::activated, this, [this] { findInLog(edtFindLog->text(), true); });

    btnSaveLog = new QPushButton(QStringLiteral("&Save log..."), this);
    btnSaveLog->setObjectName(QStringLiteral("btnSaveLog"));
    btnSaveLog->setAutoDefault(false);
    btnSaveLog->setEnabled(false);
    m_ui->layoutButtons->insertWidget(m_ui->layoutButtons->indexOf(btnOpenReport), btnSaveLog);
    connect(btnSaveLog, &QPushButton::clicked, this, &TExportProjFrm::btnSaveLogClick);
    FormCreate();
}

TExportProjFrm::~TExportProjFrm()
{
    // A run still going stops first; what it still reports goes nowhere.
    if (m_worker) {
        m_ticker->stop();
        disconnect(m_worker.get(), nullptr, this, nullptr);
        m_worker->cancel();
        m_worker->detachView();
        m_worker.reset();
    }
}

void TExportProjFrm::FormCreate()
{
    SetDialogManners(this);
    imgTK->setPixmap(mark(QStringLiteral("Q"), QColor(0x1f, 0x4e, 0x8c)));
    imgMV->setPixmap(mark(QStringLiteral("MV"), QColor(0x2e, 0x7d, 0x32)));

    QPalette logPalette = RichEdit1->palette();
    logPalette.setColor(QPalette::Base, logPalette.color(QPalette::ToolTipBase));
    logPalette.setColor(QPalette::Text, logPalette.color(QPalette::ToolTipText));
    RichEdit1->setPalette(logPalette);

    // The window opens at its designed size and can be resized (or maximized) to read a long
    // log; where the user left it is kept between runs (restoreGeometry).
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    if (QLayout *layout = this->layout())
        layout->activate();
    setMinimumSize(minimumSizeHint());
    resize(QSize(DesignWidth, DesignHeight).expandedTo(minimumSizeHint()));
}

QString TExportProjFrm::printJobName() const
{
    return QStringLiteral("Export Log ") + m_settings.header.projectTitle;
}

QString TExportProjFrm::exportFileName() const
{
    return ExportTarget(m_app) + QStringLiteral(".xml");
}

void TExportProjFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Each opening starts one run, once the window is on screen; message boxes of the run
    // that hand the focus back start none.
    m_runPending = true;
    btnOk->setEnabled(false);
    btnPrint->setEnabled(false);
    QTimer::singleShot(0, this, [this] {
        if (m_runPending && isVisible())
            FormActivate();
    });
}

void TExportProjFrm::FormActivate()
{
    m_runPending = false;
    m_aborted = false;
    m_result = ExportRunResult();
    m_closeWhenDone = false;
    btnOk->setEnabled(false);
    btnPrint->setEnabled(false);
    btnSaveLog->setEnabled(false);
    btnCancel->setEnabled(true);
    btnCancel->setText(QStringLiteral("&Cancel"));
    btnCancel->setToolTip(QStringLiteral("Stop the export; no file is saved"));
    btnOk->setToolTip(QString());
    btnOpenReport->setEnabled(false);
    txtChanges->clear();
    tabsResult->setTabText(tabsResult->indexOf(m_ui->tabChanges), QStringLiteral("Changes"));
    tabsResult->setCurrentWidget(m_ui->tabLog);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    m_sincePaint.start();

    // The export job's XML step runs beside the window, on a connection of its own to the
    // working tables, so the window repaints, shows its progress and takes Cancel meanwhile.
    QString workingFolder;
    try {
        workingFolder = m_session.folderOf(QStringLiteral("TempAlias"));
    } catch (const Failure &) {
        // No working folder to hand over: the run reports that itself, here.
    }
    if (workingFolder.isEmpty()) {
        m_result = ExportJob::writeXml(m_app, m_session, *this, m_settings, {});
        m_aborted = m_result.aborted;
        runFinished();
        return;
    }
    m_worker = std::make_unique<ExportWorker>(m_app, m_settings, workingFolder, m_session.PrivateDir(),
                                              static_cast<ExportRunView &>(*this));
    connect(m_worker.get(), &ExportWorker::finished, this, &TExportProjFrm::runFinished);
    m_ticker->start();
    m_worker->start();
}

void TExportProjFrm::runFinished()
{
    m_ticker->stop();
    if (m_worker) {
        m_result = m_worker->result();
        m_app.Export.ExportCount = m_worker->exportCount();
        m_aborted = m_worker->wasCancelled() || m_result.aborted;
        // This runs from the worker's own signal: it goes once that has returned.
        m_worker.release()->deleteLater();
    }
    RichEdit1->setFocus();
    RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->maximum());
    showChanges();
    btnOk->setEnabled(!m_aborted);
    btnPrint->setEnabled(true);
    btnSaveLog->setEnabled(true);
    btnCancel->setEnabled(true);
    // Once the file is in the inbox nothing is cancelled any more: the button closes the window
    // without the work-order note, and says so.
    if (savedFile()) {
        btnCancel->setText(QStringLiteral("&Close"));
        btnCancel->setToolTip(QStringLiteral("Close: the file stays in the MicroManager inbox, nothing is written "
                                             "back into the project"));
        btnOk->setToolTip(QStringLiteral("Ok: record the export and write the work-order note into the project "
                                         "when Preferences ask for it"));
    } else {
        btnCancel->setToolTip(QStringLiteral("Close: no file was saved"));
    }
    if (m_closeWhenDone)
        QDialog::reject();
}

void TExportProjFrm::btnOkClick()
{
    accept();
}

void TExportProjFrm::btnCancelClick()
{
    if (m_worker) {
        // The run stops at its next product and the window closes then; nothing is saved.
        if (!m_closeWhenDone) {
            m_closeWhenDone = true;
            m_worker->cancel();
            logLine(QStringLiteral("** ABORTED **"));
            btnCancel->setEnabled(false);
        }
        return;
    }
    if (savedFile()) {
        QDialog::reject();
        return;
    }
    logLine(QStringLiteral("** ABORTED **"));
    m_aborted = true;
    QDialog::reject();
}

bool TExportProjFrm::savedFile() const
{
    return !m_aborted && !m_result.aborted && !m_result.savedFile.isEmpty();
}

void TExportProjFrm::reject()
{
    btnCancelClick();
}

void TExportProjFrm::btnPrintClick()
{
    if (tabsResult->currentWidget() == m_ui->tabChanges) {
        PrintOnDefaultPrinter(this, *txtChanges->document(),
                              QStringLiteral("Change Report ") + m_settings.header.projectTitle,
                              QStringLiteral("the change report"));
        return;
    }
    PrintOnDefaultPrinter(this, *RichEdit1->document(), printJobName(), QStringLiteral("the export log"));
}

// What changed since the phase's last export, on its own tab; its count in the tab's title.
void TExportProjFrm::showChanges()
{
    const int index = tabsResult->indexOf(m_ui->tabChanges);
    if (!m_result.changes) {
        txtChanges->setPlainText(QStringLiteral("Nothing to compare: no file was saved."));
        return;
    }
    const ChangeReport &report = *m_result.changes;
    txtChanges->setHtml(report.toHtml());
    QString title = QStringLiteral("Changes");
    switch (report.state) {
    case ChangeReport::State::Compared:
        title += QStringLiteral(" (%1)").arg(report.added.size() + report.removed.size() + report.changed.size());
        break;
    case ChangeReport::State::NoEarlierExport:
        title += QStringLiteral(" (first export)");
        break;
    case ChangeReport::State::NotCompared:
        title += QStringLiteral(" (not compared)");
        break;
    }
    tabsResult->setTabText(index, title);
    tabsResult->setTabToolTip(index, report.summary());
    btnOpenReport->setEnabled(!report.reportFile.isEmpty());
}

bool TExportProjFrm::findInLog(const QString &text, bool backwards)
{
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (RichEdit1->find(text, flags))
        return true;
    // Round the end (or the start) once.
    const QTextCursor kept = RichEdit1->textCursor();
    RichEdit1->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
    if (RichEdit1->find(text, flags))
        return true;
    QTextCursor none = kept;
    none.clearSelection();
    RichEdit1->setTextCursor(none);
    return false;
}

QString TExportProjFrm::saveLog(const QString &file) const
{
    QString text = RichEdit1->toPlainText();
    if (!text.isEmpty())
        text.append(QLatin1Char('\n'));
#ifdef Q_OS_WIN
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (const QString reason = writeFully(out, text.toUtf8()); !reason.isEmpty()) {
        out.cancelWriting();
        return reason;
    }
    return out.commit() ? QString() : out.errorString();
}

void TExportProjFrm::btnSaveLogClick()
{
    const QString suggested = QDir(QDir::homePath())
                                  .filePath(SafeName(QStringLiteral("Export Log ") + m_settings.header.projectTitle)
                                            + QStringLiteral(".txt"));
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save the export log"), suggested,
                                                      QStringLiteral("Text files (*.txt);;All files (*)"));
    if (file.isEmpty())
        return;
    const QString reason = saveLog(file);
    if (!reason.isEmpty()) {
        const QString text = QStringLiteral("The log was not saved to %1\r\n%2").arg(QDir::toNativeSeparators(file), reason);
        DebugLog(text);
        QMessageBox::warning(this, windowTitle(), text);
    }
}

void TExportProjFrm::btnOpenReportClick()
{
    if (!m_result.changes || m_result.changes->reportFile.isEmpty())
        return;
    const QString file = m_result.changes->reportFile;
    QString error;
    const bool opened = m_settings.opener ? m_settings.opener(file)
                                          : RunDocument(file, QString(), QString(), ShowMode::Show, &error);
    if (!opened) {
        const QString text = QStringLiteral("Unable to open %1\r\n%2")
                                 .arg(QDir::toNativeSeparators(file),
                                      error.isEmpty() ? QStringLiteral("No program on this computer is set up to open it.")
                                                      : error);
        DebugLog(text);
        QMessageBox::warning(this, windowTitle(), text);
    }
}

void TExportProjFrm::clearLog()
{
    m_batchLines.clear();
    RichEdit1->clear();
    m_logEmpty = true;
}

void TExportProjFrm::logLine(const QString &line)
{
    if (m_inBatch) {
        m_batchLines.append(line);
        return;
    }
    appendLogText(line);
}

// Lines go in as plain text: project and product names may hold "<" or "&". Several lines go
// in as one text, a block each, which lays the log out once for all of them.
void TExportProjFrm::appendLogText(const QString &text)
{
    QTextCursor cursor(RichEdit1->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_logEmpty)
        cursor.insertBlock();
    cursor.insertText(text);
    m_logEmpty = false;
}

void TExportProjFrm::beginBatch()
{
    m_inBatch = true;
}

void TExportProjFrm::endBatch()
{
    m_inBatch = false;
    if (m_batchLines.isEmpty())
        return;
    const QString text = m_batchLines.join(QLatin1Char('\n'));
    m_batchLines.clear();
    appendLogText(text);
}

void TExportProjFrm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

// A long product name ends in "..." rather than being cut at both ends; the tooltip has it whole.
void TExportProjFrm::setProgressText(const QString &text)
{
    const int room = lblLocation->contentsRect().width();
    const QString shown = room > 0 ? lblLocation->fontMetrics().elidedText(text, Qt::ElideRight, room) : text;
    lblLocation->setText(shown);
    lblLocation->setToolTip(shown == text ? QString() : text);
}

void TExportProjFrm::setProgressMaximum(int maximum)
{
    // No rows: an empty bar, not the busy animation of a range without a total.
    ProgressBar1->setRange(0, std::max(1, maximum));
    ProgressBar1->setValue(0);
    repaintProgress(true);
}

void TExportProjFrm::setProgressPosition(int position)
{
    ProgressBar1->setValue(position);
    repaintProgress(position >= ProgressBar1->maximum());
}

// The build does not hand control back to the event loop, so the progress panel is painted
// here; a few times a second is enough to show it moving.
void TExportProjFrm::repaintProgress(bool force)
{
    if (!isVisible())
        return;
    if (!force && m_sincePaint.isValid() && m_sincePaint.elapsed() < 50)
        return;
    pnlProgress->repaint();
    m_sincePaint.restart();
}

void TExportProjFrm::showError(const QString &message)
{
    // The lines before the message are shown before it.
    if (m_inBatch) {
        endBatch();
        m_inBatch = true;
    }
    QMessageBox::warning(this, windowTitle(), message);
}
