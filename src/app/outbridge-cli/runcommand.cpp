/*
 * Sends the program's first positional argument to one of the commands in a fixed table. run first
 * describes the program to CommandLine and lists each entry's name and summary under Commands. It
 * then lets handle deal with the arguments, such as help or version. Only when handle returns no
 * status does it take the first positional argument as the command name. The remaining arguments,
 * with both streams, go to the function of the entry whose name matches. A missing or unmatched
 * name ends in a usage error with status 2.
 */
#include "cli/commands.h"

#include "base/commandline.h"

namespace cli {

namespace {

// One row of the dispatch table: run compares name exactly, with case, and summary appears only in
// the help.
struct Command
{
    const char *name;
    int (*run)(const QStringList &, QTextStream &, QTextStream &);
    const char *summary;
};

// The rows' order is the order of the help's Commands section; the search stops at the first
// match, so a second row with an existing name would never run.
const Command commands[] = {
    {"export", exportPhase, "export one phase of a project into the MicroManager inbox"},
    {"changes", changes, "list what changed in a phase since its last export, without exporting"},
    {"list-projects", listProjects, "list the projects of Quantra's data folder"},
    {"list-phases", listPhases, "list the phases of one project"},
    {"list-write-backs", listWriteBacks, "list the write-backs into takeoff tables that did not finish"},
    {"restore-write-back", restoreWriteBack, "undo an unfinished write-back from its record"},
    {"complete-write-back", completeWriteBack, "finish an unfinished write-back from its record"},
    {"query", query, "run one SQL statement over a folder of Paradox tables, print CSV"},
    {"make-demo", makeDemo, "write a sample Quantra installation into a folder"},
    {"bench", bench, "time the table reader, the working-table build and the export"},
};

} // namespace

int run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName));
    commandLine.setSynopsis(QStringLiteral("[options] COMMAND [ARGS]"));
    commandLine.setDescription(
        QStringLiteral("Reads Quantra estimating projects and exports one phase as a MicroManager XML file,\n"
                       "without the window."));
    commandLine.addPositional(QStringLiteral("COMMAND"),
                              QStringLiteral("The command to run; \"%1 COMMAND --help\" shows its options.")
                                  .arg(QString::fromLatin1(ProgramName)));
    // COMMAND's own help is reached as "COMMAND --help", so everything after the command has to be
    // kept for the command rather than read as options here.
    commandLine.setRestToCommand();
    QList<std::pair<QString, QString>> summaries;
    for (const Command &command : commands)
        summaries.append({QString::fromLatin1(command.name), QString::fromLatin1(command.summary)});
    commandLine.addSection(QStringLiteral("Commands"), summaries);
    // The commands' own statuses are listed in their help.
    commandLine.addExitStatus(0, QStringLiteral("the help or the version was shown"));
    commandLine.addExitStatus(2, QStringLiteral("no command or an unknown command; a command ends with the\n"
                                                "statuses its own help lists"));
    const int usageStatus = 2;
    // A set optional means handle has already answered and the program ends with that status; an
    // empty one means a command is to run.
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    QStringList rest = commandLine.positionalArguments();
    if (rest.isEmpty())
        return commandLine.usageError(QStringLiteral("no command given"), err, usageStatus);
    // takeFirst removes the name, so the command sees only its own arguments: "list-phases
    // Kitchen" hands listPhases the list ["Kitchen"].
    const QString name = rest.takeFirst();
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name))
            return command.run(rest, out, err);
    }
    return commandLine.usageError(QStringLiteral("unknown command \"%1\"").arg(name), err, usageStatus);
}

} // namespace cli
