/*
 * Entry point of the command-line tool. It takes the first argument as the command name and passes
 * the rest, with stream wrappers over stdout and stderr, to the matching cli function. That
 * function's status becomes the exit code. With no command or an unknown one, it prints usage to
 * standard error and exits with 2.
 */
#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void usage(QTextStream &err)
{
    err << "usage: outbridge-cli COMMAND [ARGS]\n"
           "  make-demo DIR [--projects N] [--lines N] [--seed N]\n"
           "      write a sample Quantra installation into DIR\n"
           "  query --db FOLDER \"SQL\"\n"
           "      run one statement over the Paradox tables of FOLDER, print CSV\n"
           "  bench [--lines N] [--stop-after load|build]\n"
           "      time the table reader and the working-table queries\n"
           "  export --data-path DIR --project \"TITLE\" (--phase \"NAME\" | --phase-link N)\n"
           "         [--settings INI] [--inbox DIR] [--user NAME] [--write-back]\n"
           "      export one phase into the inbox; prints the file's path last\n"
           "      (exit 0 written, 3 written with warnings, 2 nothing exported, 1 error)\n"
           "  list-projects [--data-path DIR]\n"
           "      LongName, ShortName and Modified of each project, tab-separated\n"
           "  list-phases --project \"TITLE\" [--data-path DIR]\n"
           "      Link_Phs, Name, Desct and takeoff lines of each phase, tab-separated\n";
}

} // namespace

int main(int argc, char *argv[])
{
    // Created before arguments() is read, because QCoreApplication is what collects the process
    // arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("outbridge-cli"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // mid(1) drops the program's own path, which leaves the command name first.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        usage(err);
        return 2;
    }
    const QString command = args.takeFirst();
    // Stays 2 when no branch matches the command, after usage has been printed.
    int status = 2;
    if (command == QLatin1String("make-demo"))
        status = cli::makeDemo(args, out, err);
    else if (command == QLatin1String("query"))
        status = cli::query(args, out, err);
    else if (command == QLatin1String("bench"))
        status = cli::bench(args, out, err);
    else if (command == QLatin1String("export"))
        status = cli::exportPhase(args, out, err);
    else if (command == QLatin1String("list-projects"))
        status = cli::listProjects(args, out, err);
    else if (command == QLatin1String("list-phases"))
        status = cli::listPhases(args, out, err);
    else
        usage(err);
    // Both QTextStreams buffer their output, so they are flushed before the status is returned.
    out.flush();
    err.flush();
    return status;
}
