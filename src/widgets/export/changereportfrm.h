#pragma once

#include "export/changereport.h"

#include <QDialog>

class QPushButton;
class QTextBrowser;
class QTextDocument;

// Shows a change report (what changed in a phase since its last export) as a page the user
// can read and print.
class TChangeReportFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangeReportFrm(QWidget *parent = nullptr);

    void setReport(const ChangeReport &report);
    const ChangeReport &report() const { return m_report; }
    // "Change Report " and the project title: the print job's name.
    QString printJobName() const;
    void btnPrintClick();

    QTextBrowser *txtReport = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

private:
    ChangeReport m_report;
};

// Prints document on the default printer (the first one when none is the default) as jobName,
// without a printer dialog; tells the user when no printer is installed or the job fails,
// naming what ("the export log", "the change report").
void PrintOnDefaultPrinter(QWidget *parent, QTextDocument &document, const QString &jobName, const QString &what);
