#include "widgets/mainwindow/appresources.h"
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "app/outbridge/program.h"
#include "base/settings/apprec.h"
#include "widgets/mainwindow/singleinstance.h"
#include "base/commandline.h"

#include <QApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// The window program takes one argument, the title of a project to open, as Quantra starts it.
void describe(CommandLine &commandLine)
{
    commandLine.setSynopsis(QStringLiteral("[options] [\"PROJECT TITLE\"]"));
    commandLine.setDescription(QStringLiteral(
        "Shows one phase of a Quantra takeoff and exports it into the MicroManager inbox.\n"
        "Qt's own options (-platform, -style, ...) are taken as well."));
    commandLine.addPositional(QStringLiteral("PROJECT TITLE"),
                              QStringLiteral("The project to open, by its title in any case; the user and project "
                                             "dialogs are then skipped. A title that begins with \"-\" goes after "
                                             "\"--\"."),
                              QStringLiteral("[\"PROJECT TITLE\"]"));
    commandLine.addExitStatus(0, QStringLiteral("the window was closed, or a running copy was brought to the front"));
    commandLine.addExitStatus(2, QStringLiteral("the arguments are wrong"));
}

// Help and version are answered before the window system is reached, so that they work
// without a display.
bool asksForHelpOrVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;
        for (const char *name : {"-h", "--help", "-help", "-v", "--version", "-version"}) {
            if (std::strcmp(arg, name) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const int usageStatus = 2;
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        CommandLine commandLine(QStringLiteral("outbridge"));
        describe(commandLine);
        return commandLine.handle(QCoreApplication::arguments().mid(1), out, err, usageStatus).value_or(0);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outbridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Outbridge"));
    // Ties the window to the installed desktop entry (icon and name in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.outbridge.Outbridge"));

    // QApplication has taken its own options out of the arguments by now.
    CommandLine commandLine(QStringLiteral("outbridge"));
    describe(commandLine);
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> status = commandLine.handle(QApplication::arguments().mid(1), out, err,
                                                                 usageStatus))
            return *status;
    }

    InitAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/outbridge-icon.png")));

    // A second start brings the running copy to the front, hands it its project title and
    // ends before it opens anything.
    const QStringList arguments = commandLine.positionalArguments();
    SingleInstance instance;
    if (!instance.tryToRun(arguments.value(0)))
        return 0;

    OutbridgeProgram program(AppFolders::fromEnvironment(), arguments);
    QObject::connect(&instance, &SingleInstance::activationRequested, &program.mainFrm(),
                     &TOutbridgeMainFrm::BringToFront);
    QObject::connect(&instance, &SingleInstance::openRequested, &program.mainFrm(),
                     [&program](const QString &title) { program.openRequested(title); });

    program.mainFrm().show();
    return app.exec();
}
