/*
 * Runs the export and changes commands, which share one command line, one settings load and one
 * ExportJob run and differ only in compareOnly. runJob declares the options and exit statuses,
 * checks the project and phase arguments, makes a private work folder, loads the settings (a named
 * file through a temporary copy), finds the project and passes an ExportJobRequest to
 * ExportJob::run with a ConsoleReporter that streams messages to err. A Failure or std::exception
 * becomes an ExportJobResult marked Failed, so the status mapping at the end handles one result
 * shape. Standard output then gets the change report, the write-back line and the saved file's
 * path, in that order.
 */
#include "cli/commands.h"

#include "base/failure.h"
#include "base/records/projrec.h"
#include "base/settings/apprec.h"
#include "base/settings/inifile.h"
#include "base/commandline.h"
#include "base/folderpath.h"
#include "base/regularfile.h"
#include "base/toolbox/privateworkfolder.h"
#include "cli/projectlookup.h"
#include "db/session.h"
#include "base/writefully.h"
#include "export/changereport.h"
#include "export/exportjob.h"
#include "takeoff/takeoffenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <limits>

namespace cli {

namespace {

// Every step, message and warning of the run goes to standard error as it comes; standard
// output carries the result alone, the file's path last.
class ConsoleReporter : public ExportJobReporter
{
public:
    // The reporter keeps a reference to err, so that stream must outlive it, as runJob's err does.
    explicit ConsoleReporter(QTextStream &err) : m_err(err) {}

    // Steps and progress are dropped; only messages and warnings reach err.
    void step(const QString &) override {}
    void message(const QString &text) override { write(text); }
    void warning(const QString &text) override { write(QStringLiteral("warning: ") + text); }
    void progress(qint64, qint64) override {}

private:
    void write(const QString &text)
    {
        // CRLF pairs become LF so a multi-line message prints with plain line breaks, and the
        // added newline ends each message on its own line.
        m_err << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        // Flushing after every message makes it appear while the job runs instead of when the
        // buffer fills.
        m_err.flush();
    }

    QTextStream &m_err;
};

// Why a settings file given by name cannot be read as one; empty for a regular file (or a link
// to one). A pipe or a device would block the read or never end, so only plain files are read.
QString settingsPathProblem(const QString &iniFile)
{
    // The native form is for messages only; the check itself uses the path as given.
    const QString shown = QDir::toNativeSeparators(iniFile);
    std::error_code error;
    // The error_code overload does not throw, and status follows links, so a link to a regular
    // file counts as regular.
    const std::filesystem::file_status status = std::filesystem::status(iniFile.toStdU16String(), error);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        return QString();
    case std::filesystem::file_type::not_found:
        return QStringLiteral("The settings file does not exist: ") + shown;
    case std::filesystem::file_type::directory:
        return QStringLiteral("The settings file is a folder, not a file: ") + shown;
    case std::filesystem::file_type::fifo:
        return QStringLiteral("The settings file is a pipe (FIFO), not a file: ") + shown;
    case std::filesystem::file_type::socket:
        return QStringLiteral("The settings file is a socket, not a file: ") + shown;
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return QStringLiteral("The settings file is a device, not a file: ") + shown;
    // none means the type could not be determined; error's message gives the reason.
    case std::filesystem::file_type::none:
        return QStringLiteral("The settings file cannot be examined: %1: %2")
            .arg(shown, QString::fromLocal8Bit(error.message()));
    // Covers unknown and any other file types the library reports.
    default:
        return QStringLiteral("The settings file is not a regular file: ") + shown;
    }
}

// Reads the settings from iniFile, or from the program's settings file when that is empty,
// with LoadSettings itself: it reads "Outbridge.INI" of the settings folder, so a file
// given by name is read from a copy of that name in a folder of its own.
void loadSettings(TAppRec &appRec, TTakeoffRec &takeoffEnv, const QString &iniFile,
                  const FindDataPathFn &findDataPath)
{
    // No --settings: LoadSettings reads the program's own file from the real settings folder.
    if (iniFile.isEmpty()) {
        LoadSettings(appRec, takeoffEnv, findDataPath);
        // Exporting with the defaults would put the file into another inbox than the user's.
        if (!appRec.SettingsProblem.isEmpty())
            throw Failure(appRec.SettingsProblem);
        return;
    }
    // Checked before reading, so readRegularFile is never pointed at a pipe or a device.
    if (const QString problem = settingsPathProblem(iniFile); !problem.isEmpty())
        throw Failure(problem);
    // QTemporaryDir removes its folder on return, after LoadSettings has read the copy.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(QStringLiteral("Unable to create a temporary folder: ") + folder.errorString());
    // The real settings folder is put back after loading, so later code sees it and not the
    // temporary one.
    const QString settingsFolder = appRec.Paths.settingsFolder;
    appRec.Paths.settingsFolder = WithoutTrailingSeparator(folder.path());
    // The contents are read once and reused below for the Inbox check, so the copy and that check
    // see the same text.
    const QByteArray contents = readRegularFile(iniFile, MaxSettingsFileBytes);
    // SettingsFileName is asked after the settings folder was switched, so the copy gets the name
    // LoadSettings reads, inside the temporary folder.
    QFile copy(SettingsFileName(appRec));
    QString failure;
    // One failure string collects either the open error or the write error, so a single message
    // covers both.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failure = copy.errorString();
    else
        failure = writeFully(copy, contents);
    if (!failure.isEmpty())
        throw Failure(QStringLiteral("Unable to copy the settings file into the temporary folder: ") + failure);
    // Closed before LoadSettings so every byte is on disk when it reads the copy.
    copy.close();
    LoadSettings(appRec, takeoffEnv, findDataPath);
    if (!appRec.SettingsProblem.isEmpty())
        throw Failure(appRec.SettingsProblem);
    appRec.Paths.settingsFolder = settingsFolder;
    // Without an inbox of its own the file means the program's default one.
    if (IniFile(iniFile, contents).readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")).isEmpty())
        appRec.Inbox = DefaultInbox(appRec);
}

// The status for a report: found changes, none, or no comparison.
int changesStatus(const ChangeReport &report)
{
    // Only a Compared report can report changes; with no earlier export the status is 5 even
    // though the file may be written. Status 0 doubles as "nothing changed".
    if (report.state != ChangeReport::State::Compared)
        return ExitNotCompared;
    return report.hasChanges() ? ExitChangesFound : ExitWritten;
}

// Writes each of the report's change lines to out, one per line.
void printChanges(const ChangeReport &report, QTextStream &out)
{
    for (const QString &line : report.changeLines())
        out << line << "\n";
}

// Both commands' descriptions end with this text.
const char ChangeLinesHelp[] =
    "The report is one line per change, its fields separated by tabs (a tab, line break or\n"
    "backslash inside a value is written as \\t, \\n, \\r or \\\\):\n"
    "  compared  TIME  added=N  removed=N  changed=N  totals=N   (TIME: the last export, UTC)\n"
    "  note      TEXT\n"
    "  added     LINE  PRODUCT  LOCATION  QUANTITY\n"
    "  removed   LINE  PRODUCT  LOCATION  QUANTITY\n"
    "  changed   LINE  VALUE  OLD  NEW                            (one line per changed value)\n"
    "  total     VALUE  OLD  NEW\n"
    "or a single line when there was nothing to compare with: \"no-earlier-export\", or\n"
    "\"not-compared  TIME  REASON\" (a damaged history, one of a later version, renumbered lines).";

// export and changes: the same project, phase and settings; changes writes nothing.
int runJob(const QStringList &args, QTextStream &out, QTextStream &err, bool compareOnly)
{
    // name heads the help and every error message of the run.
    const QString name = compareOnly ? QStringLiteral("changes") : QStringLiteral("export");
    CommandLine commandLine(QString::fromLatin1(ProgramName), name);
    commandLine.setSynopsis(QStringLiteral("[options] --project \"TITLE\" (--phase \"NAME\" | --phase-link N)"));
    if (compareOnly) {
        commandLine.setDescription(QStringLiteral(
            "Compares one phase of a project, as it stands now, with its last export and prints what an\n"
            "export would change: builds the working tables and writes the phase's document into nothing.\n"
            "Nothing is written into the inbox or the history. The build's and the writing's messages go\n"
            "to standard error; standard output holds the report.\n\n")
            + QLatin1StringView(ChangeLinesHelp));
    } else {
        commandLine.setDescription(QStringLiteral(
            "Exports one phase of a project into the MicroManager inbox as the window's Export does:\n"
            "builds the working tables, writes the XML file and, with --write-back, the work-order note.\n"
            "Every message of the build and the export's log go to standard error as they come; standard\n"
            "output holds the result: the change report with --changes, the work-order line after a\n"
            "write-back and the file's path last.\n\n")
            + QLatin1StringView(ChangeLinesHelp));
    }
    commandLine.addValueOption(QStringLiteral("project"), QStringLiteral("TITLE"),
                               QStringLiteral("The project's title (LongName), in any case."));
    commandLine.addValueOption(QStringLiteral("phase"), QStringLiteral("NAME"),
                               QStringLiteral("The phase's name; an exact spelling wins over another case."));
    commandLine.addValueOption(QStringLiteral("phase-link"), QStringLiteral("N"),
                               QStringLiteral("The phase's Link_Phs, for phases of the same name."));
    commandLine.addValueOption(QStringLiteral("data-path"), QStringLiteral("DIR"),
                               QStringLiteral("Quantra's data folder (with System and Projects); without it, the "
                                              "folder the window finds in the registry or beside the program."));
    commandLine.addValueOption(QStringLiteral("settings"), QStringLiteral("INI"),
                               QStringLiteral("The settings file to export with; without it, the program's own "
                                              "Outbridge.INI."));
    // --inbox, --write-back and --changes, and statuses 2 and 3, exist only for export.
    if (!compareOnly)
        commandLine.addValueOption(QStringLiteral("inbox"), QStringLiteral("DIR"),
                                   QStringLiteral("The folder the file goes into, instead of the settings' inbox."));
    commandLine.addValueOption(QStringLiteral("user"), QStringLiteral("NAME"),
                               QStringLiteral("The Quantra user the export names, instead of the registry's last one."));
    if (!compareOnly) {
        commandLine.addSwitch(QStringLiteral("write-back"),
                              QStringLiteral("After a saved export, writes the work-order note into the phase's "
                                             "takeoff lines, as the settings' INCMILELOG and INCREFLOG ask."));
        commandLine.addSwitch(QStringLiteral("changes"),
                              QStringLiteral("After a saved export, prints what changed since the phase's last "
                                             "export (see above) and ends with status 4 or 5 as below."));
        commandLine.addExitStatus(ExitWritten, QStringLiteral("the file was written and the run was clean (with "
                                                              "--changes: and nothing changed); its path is the "
                                                              "last line of standard output"));
        commandLine.addExitStatus(ExitFailed, QStringLiteral("an error, or the arguments are wrong: no file was written"));
        commandLine.addExitStatus(ExitNothingExported,
                                  QStringLiteral("nothing was exported (the phase has nothing to export)"));
        commandLine.addExitStatus(ExitWrittenWithWarnings,
                                  QStringLiteral("the file was written, with warnings on standard error (an empty "
                                                 "Project.db, a job contact missing from Client.db, a write-back not "
                                                 "done, ...)"));
        commandLine.addExitStatus(ExitChangesFound,
                                  QStringLiteral("with --changes: the file was written cleanly and the phase changed "
                                                 "since its last export"));
        commandLine.addExitStatus(ExitNotCompared,
                                  QStringLiteral("with --changes: the file was written cleanly, and there was no "
                                                 "earlier export to compare with or the history could not be read"));
    } else {
        commandLine.addExitStatus(ExitWritten, QStringLiteral("nothing changed since the last export"));
        commandLine.addExitStatus(ExitFailed, QStringLiteral("an error, or the arguments are wrong"));
        commandLine.addExitStatus(ExitChangesFound, QStringLiteral("the phase changed since its last export"));
        commandLine.addExitStatus(ExitNotCompared,
                                  QStringLiteral("no earlier export to compare with, or the history could not be read "
                                                 "(the report's line says why)"));
    }
    // Usage errors end with 1, the same value as ExitFailed, as the help's "or the arguments are
    // wrong" says.
    const int usageStatus = 1;
    // A status from handle ends the command there, as for --help; no status means the arguments
    // are to be acted on.
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    QString error;
    std::optional<int> link;
    // The equality test rejects both giving --phase and --phase-link and giving neither; number
    // accepts any int and fills error on bad text.
    if (commandLine.value(QStringLiteral("project")).isEmpty())
        error = QStringLiteral("--project is required");
    else if (commandLine.isSet(QStringLiteral("phase")) == commandLine.isSet(QStringLiteral("phase-link")))
        error = QStringLiteral("give either --phase or --phase-link");
    else if (commandLine.isSet(QStringLiteral("phase-link")))
        link = commandLine.number(QStringLiteral("phase-link"), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max(), error);
    // A blank --inbox is rejected too, since QFileInfo would resolve an empty path against the
    // current folder.
    if (error.isEmpty() && !compareOnly && commandLine.isSet(QStringLiteral("inbox"))
        && commandLine.value(QStringLiteral("inbox")).trimmed().isEmpty())
        error = QStringLiteral("--inbox needs a folder: an empty one would mean the current folder");
    if (!error.isEmpty())
        return commandLine.usageError(error, err, usageStatus);
    const auto option = [&commandLine](const char *name) { return commandLine.value(QLatin1String(name)); };
    // given never asks the command line about the export-only names under changes, where they are
    // not declared, and reports them as not given.
    const auto given = [&commandLine, compareOnly](const char *name) {
        return (!compareOnly || (qstrcmp(name, "inbox") != 0 && qstrcmp(name, "write-back") != 0
                                 && qstrcmp(name, "changes") != 0))
            && commandLine.isSet(QLatin1String(name));
    };

    // A private folder of this run's own, as the window makes; stale ones of killed runs go first.
    PrivateWorkFolder work;
    // The work folder goes under the default root, named after the executable's base name.
    const QString workRoot = PrivateWorkFolder::defaultRoot();
    if (!work.create(workRoot, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName())) {
        err << name << ": unable to create a working folder in " << QDir::toNativeSeparators(workRoot) << ": "
            << work.errorString() << "\n";
        // Fails with status 1 before any settings or data are read.
        return 1;
    }

    // Declared outside the try so result and takeoffEnv are still usable after a failure.
    TAppRec appRec;
    TakeoffState takeoff;
    TTakeoffRec &takeoffEnv = takeoff.env;
    InitTakeoffRec(takeoffEnv);
    TProjRec projRec;
    db::Session session;
    ConsoleReporter reporter(err);
    ExportJobResult result;
    try {
        // The program's folders as the window computes them, except the working folder, which is
        // a fresh one of this run's own: a running window keeps its working tables where it likes.
        static_cast<ProgramFolders &>(appRec) = ProgramFolders::from(AppFolders::fromEnvironment());
        appRec.MyTemp = WithoutTrailingSeparator(work.path());
        const QString dataPath = option("data-path");
        // The lambda is LoadSettings' findDataPath: it resolves the data folder from --data-path
        // or as the program does at start, capturing takeoff, dataPath and err by reference for
        // the call.
        loadSettings(appRec, takeoffEnv, option("settings"),
                     [&takeoff, &dataPath, &err](TTakeoffRec &) { ResolveDataPath(takeoff, dataPath, err); });
        // Applied after loadSettings, so --inbox wins over the settings file and over the
        // default-inbox rule; a relative folder is made absolute against the current folder.
        if (given("inbox"))
            appRec.Inbox = WithoutTrailingSeparator(QFileInfo(option("inbox")).absoluteFilePath());
        if (given("user"))
            takeoffEnv.UserName = option("user");

        ExportJobRequest request;
        // A missing project or folder throws Failure here, caught below.
        request.project = FindProjectByTitle(session, takeoffEnv.DataPath, option("project"));
        // link is empty when --phase was given, and phaseName is empty when --phase-link was.
        request.phaseLink = link;
        request.phaseName = option("phase");
        request.writeBack = given("write-back");
        request.compareOnly = compareOnly;
        ExportJob job(appRec, takeoffEnv, projRec, session);
        result = job.run(request, reporter);
    } catch (const Failure &f) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = f.message();
    } catch (const std::exception &e) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = QString::fromLocal8Bit(e.what());
    }
    // ProjectOpen is cleared whatever the outcome.
    takeoffEnv.ProjectOpen = false;

    if (result.outcome == ExportJobResult::Outcome::Failed) {
        // Line breaks are normalized as the reporter does.
        err << name << ": " << QString(result.error).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return ExitFailed;
    }
    if (compareOnly) {
        // For changes a missing report is an error, whereas export with --changes answers it with
        // status 5.
        if (!result.changes) {
            err << name << ": nothing was compared\n";
            return ExitFailed;
        }
        printChanges(*result.changes, out);
        return changesStatus(*result.changes);
    }
    // Nothing exported: no path is printed, status 2.
    if (result.outcome == ExportJobResult::Outcome::NothingExported)
        return ExitNothingExported;
    // History warnings and the summary go to err so that out holds only the result.
    for (const QString &warning : std::as_const(result.historyWarnings))
        err << "history: " << warning << "\n";
    if (result.changes)
        err << result.changes->summary() << "\n";
    const bool listChanges = given("changes");
    if (listChanges) {
        if (result.changes) {
            printChanges(*result.changes, out);
        } else {
            // With no report, one holding only problem is printed, so --changes still gives
            // output; its lines are whatever changeLines makes of it.
            ChangeReport none;
            none.problem = QStringLiteral("the program keeps no export history here (no private folder)");
            printChanges(none, out);
        }
    }
    if (result.wroteBack) {
        out << "work-order note written to " << result.workOrder.rows << " lines; backup in "
            << QDir::toNativeSeparators(result.workOrder.backupFolder) << "\n";
    }
    // Scripts take the file from the last line.
    out << result.savedFile << "\n";
    // Warnings outrank the change statuses: a file written with warnings ends with 3 even under
    // --changes.
    if (result.outcome == ExportJobResult::Outcome::WrittenWithWarnings) {
        err << name << ": the file is written, with " << result.warnings.size()
            << (result.warnings.size() == 1 ? " warning" : " warnings") << " (above)\n";
        return ExitWrittenWithWarnings;
    }
    if (listChanges)
        return result.changes ? changesStatus(*result.changes) : int(ExitNotCompared);
    return ExitWritten;
}

} // namespace

int exportPhase(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return runJob(args, out, err, false);
}

int changes(const QStringList &args, QTextStream &out, QTextStream &err)
{
    return runJob(args, out, err, true);
}

} // namespace cli
