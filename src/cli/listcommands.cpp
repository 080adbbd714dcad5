/*
 * Implements list-projects and list-phases, which print one tab-separated line per project or per
 * phase for scripts to read. Both resolve the data folder with ResolveDataPath, read through a
 * db::Session, and turn a Failure into a message on err and status 1, after flushing whatever was
 * already printed. cell keeps each text value on its line, and timestampText formats the Modified
 * column.
 */
#include "cli/commands.h"

#include "cli/projectlookup.h"
#include "db/session.h"
#include "base/commandline.h"
#include "base/failure.h"
#include "takeoff/projectlist.h"
#include "takeoff/takeoffenv.h"

#include <QDateTime>

namespace cli {

namespace {

// Tabs and line breaks inside a value would split the line a script reads.
QString cell(QString text)
{
    // Each tab or line break becomes a space, so the length is kept: "a\tb" prints as "a b".
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString timestampText(const QVariant &value)
{
    // A missing or null value gives an empty field, and the line keeps its tabs.
    if (!value.isValid() || value.isNull())
        return QString();
    const QDateTime stamp = value.toDateTime();
    // A value that is not a valid date and time is printed as its own text rather than dropped.
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString();
}

// The --data-path option both list commands take.
void addDataPathOption(CommandLine &commandLine)
{
    commandLine.addValueOption(QStringLiteral("data-path"), QStringLiteral("DIR"),
                               QStringLiteral("Quantra's data folder (with System and Projects); without it, the "
                                              "folder the window finds in the registry or beside the program."));
}

void addListExitStatuses(CommandLine &commandLine)
{
    // Usage errors also end with 1, the same as a failed read.
    commandLine.addExitStatus(0, QStringLiteral("the list was printed"));
    commandLine.addExitStatus(1, QStringLiteral("an error, or the arguments are wrong"));
}

} // namespace

int listProjects(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("list-projects"));
    commandLine.setSynopsis(QStringLiteral("[options]"));
    commandLine.setDescription(QStringLiteral(
        "Prints LongName, ShortName and Modified of each project of the data folder, tab-separated,\n"
        "in the order of the project dialog."));
    addDataPathOption(commandLine);
    addListExitStatuses(commandLine);
    const int usageStatus = 1;
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    try {
        TakeoffState takeoff;
        // The data folder is resolved before the session opens anything, so --data-path decides
        // which project list is read.
        ResolveDataPath(takeoff, commandLine.value(QStringLiteral("data-path")), err);
        db::Session session;
        ProjectList projects(session);
        projects.open(takeoff.env.DataPath);
        db::Query &query = projects.qryProjects();
        // The project dialog's order: the list as the table gives it.
        for (query.First(); !query.Eof(); query.Next()) {
            out << cell(query.FieldByName(QStringLiteral("LongName")).AsString()) << '\t'
                << cell(query.FieldByName(QStringLiteral("ShortName")).AsString()) << '\t'
                << timestampText(query.FieldByName(QStringLiteral("Modified")).Value()) << '\n';
        }
        projects.close();
    } catch (const Failure &f) {
        // Flushing out first puts the lines already listed ahead of the error when both streams
        // share a terminal.
        out.flush();
        err << "list-projects: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

int listPhases(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("list-phases"));
    commandLine.setSynopsis(QStringLiteral("[options] --project \"TITLE\""));
    commandLine.setDescription(QStringLiteral(
        "Prints Link_Phs, Name, Desct and the count of takeoff lines of each phase of the project,\n"
        "tab-separated, in the order of the window's phase selector."));
    commandLine.addValueOption(QStringLiteral("project"), QStringLiteral("TITLE"),
                               QStringLiteral("The project's title (LongName), in any case."));
    addDataPathOption(commandLine);
    addListExitStatuses(commandLine);
    const int usageStatus = 1;
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;
    // handle lets a missing --project through, so it is checked here with the usage status.
    if (commandLine.value(QStringLiteral("project")).isEmpty())
        return commandLine.usageError(QStringLiteral("--project is required"), err, usageStatus);

    try {
        TakeoffState takeoff;
        ResolveDataPath(takeoff, commandLine.value(QStringLiteral("data-path")), err);
        db::Session session;
        const TOpenRec project =
            FindProjectByTitle(session, takeoff.env.DataPath, commandLine.value(QStringLiteral("project")));
        for (const PhaseEntry &phase : ListPhases(project.ProjPath, session)) {
            // linkPhs and lineCount are numbers and go out as they are; only the texts pass
            // through cell.
            out << phase.linkPhs << '\t' << cell(phase.name) << '\t' << cell(phase.desct) << '\t' << phase.lineCount
                << '\n';
        }
    } catch (const Failure &f) {
        // As in list-projects, out is flushed before the error is written.
        out.flush();
        err << "list-phases: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
