#include "app/appresources.h"
#include "app/outbridgemainfrm.h"
#include "app/program.h"
#include "app/settings/apprec.h"
#include "app/singleinstance.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outbridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Outbridge"));
    // Ties the window to the installed desktop entry (icon and name in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.outbridge.Outbridge"));
    InitAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/outbridge-icon.svg")));

    // A second start brings the running copy to the front and ends before it opens anything.
    SingleInstance instance;
    if (!instance.tryToRun())
        return 0;

    OutbridgeProgram program(AppFolders::fromEnvironment(), QApplication::arguments().mid(1));
    QObject::connect(&instance, &SingleInstance::activationRequested, &program.mainFrm(),
                     &TOutbridgeMainFrm::BringToFront);

    program.mainFrm().show();
    return app.exec();
}
