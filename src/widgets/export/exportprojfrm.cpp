#include "widgets/export/exportprojfrm.h"

#include "base/failure.h"
#include "base/toolbox/diagnosticlog.h"
#include "export/exportjob.h"
#include "export/exportphase.h"
#include "export/exportworker.h"
#include "widgets/controls/dialogmanners.h"
#include "widgets/export/changereportfrm.h"
#include "base/toolbox/rundocument.h"
#include "ui_exportprojfrm.h"
#include "db/session.h"

#include <QMessageBox>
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

    // The window keeps its designed pixel size on screens that are not at 96 dots per inch.
    double scale = 1.0;
    if (const QScreen *screen = this->screen()) {
        const double dpi = screen->logicalDotsPerInch();
        if (dpi > 0 && qRound(dpi) != 96)
            scale = 96.0 / dpi;
    }
    SetFixedDialogSize(this, QSize(qRound(DesignWidth * scale), qRound(DesignHeight * scale)));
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
    m_closeWhenDone = false;
    btnOk->setEnabled(false);
    btnPrint->setEnabled(false);
    btnCancel->setEnabled(true);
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
    btnCancel->setEnabled(true);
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
    logLine(QStringLiteral("** ABORTED **"));
    m_aborted = true;
    QDialog::reject();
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
