#include "widgets/mainwindow/mainfrmbuildui.h"

#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/toolbox/diagnosticlog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

MainFrmBuildUi::MainFrmBuildUi(TOutbridgeMainFrm &mainFrm)
    : m_mainFrm(mainFrm)
{
}

void MainFrmBuildUi::ShowStatus(int panel, const QString &text)
{
    m_mainFrm.ShowStatus(panel, text);
}

void MainFrmBuildUi::setProgressRange(int minimum, int maximum)
{
    // A step with nothing to count shows an empty bar, not a busy animation.
    if (maximum > minimum)
        m_mainFrm.pbStatus->setRange(minimum, maximum);
    else
        m_mainFrm.pbStatus->setRange(0, 1);
}

void MainFrmBuildUi::setProgressPosition(int position)
{
    m_mainFrm.pbStatus->setValue(position);
}

void MainFrmBuildUi::message(const QString &text)
{
    DebugLog(text);
    QMessageBox::warning(&m_mainFrm, QCoreApplication::applicationName(), text);
}

void MainFrmBuildUi::warning(const QString &text)
{
    // The build goes on; the line stays in the diagnostic log for whoever wonders about an
    // empty header in the export file.
    DebugLog(text);
}

void MainFrmBuildUi::processEvents()
{
    // Repaint only: a click during the build must not start a second operation on
    // half-built tables.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
