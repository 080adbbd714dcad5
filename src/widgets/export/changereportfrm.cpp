/*
 * Shows a change report as HTML in a read-only browser with Print and Close buttons. setReport
 * keeps a copy of the report so printJobName can use its project title; printing goes through
 * PrintOnDefaultPrinter, which picks a printer by itself, prints without a dialog, and reports any
 * failure in the debug log and a warning box titled like the parent window.
 */
#include "widgets/export/changereportfrm.h"

#include "base/toolbox/diagnosticlog.h"
#include "widgets/controls/dialogmanners.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TChangeReportFrm::TChangeReportFrm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TChangeReportFrm"));
    setWindowTitle(QStringLiteral("Compare with the last export"));
    auto *layout = new QVBoxLayout(this);
    txtReport = new QTextBrowser(this);
    txtReport->setObjectName(QStringLiteral("txtReport"));
    // With links not opened, clicking a link in the report leaves the shown page in place.
    txtReport->setOpenLinks(false);
    layout->addWidget(txtReport);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnPrint = new QPushButton(QStringLiteral("&Print"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnPrint, &QPushButton::clicked, this, &TChangeReportFrm::btnPrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    SetDialogManners(this);
    resize(720, 520);
}

void TChangeReportFrm::setReport(const ChangeReport &report)
{
    m_report = report;
    // Until this runs, the browser is empty and the job name ends with an empty title.
    txtReport->setHtml(report.toHtml());
}

QString TChangeReportFrm::printJobName() const
{
    return QStringLiteral("Change Report ") + m_report.projectTitle;
}

void TChangeReportFrm::btnPrintClick()
{
    // Prints the browser's own document, so the printout matches what is shown.
    PrintOnDefaultPrinter(this, *txtReport->document(), printJobName(), QStringLiteral("the change report"));
}

void PrintOnDefaultPrinter(QWidget *parent, QTextDocument &document, const QString &jobName, const QString &what)
{
    QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull()) {
        // With no default printer, the first installed one is used; with none at all the warning
        // below is shown.
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (!printers.isEmpty())
            printerInfo = printers.first();
    }
    // Message boxes borrow the parent's window title, or have none without a parent.
    const QString title = parent ? parent->windowTitle() : QString();
    if (printerInfo.isNull()) {
        const QString message = QStringLiteral("No printer is installed: %1 cannot be printed.").arg(what);
        DebugLog(message);
        QMessageBox::warning(parent, title, message);
        return;
    }
    QPrinter printer(printerInfo, QPrinter::ScreenResolution);
    printer.setDocName(jobName);
    document.print(&printer);
    // Only the printer's error state after printing is checked; a job that started but failed
    // later is not seen here.
    if (printer.printerState() == QPrinter::Error) {
        QString text = what;
        // Capitalises the first letter of what, e.g. "the change report" gives "The change report
        // could not be printed on" followed by the printer name.
        text[0] = text[0].toUpper();
        const QString message = QStringLiteral("%1 could not be printed on %2.").arg(text, printerInfo.printerName());
        DebugLog(message);
        QMessageBox::warning(parent, title, message);
    }
}
