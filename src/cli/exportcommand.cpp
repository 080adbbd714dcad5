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
#include "base/writefully.h"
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
    explicit ConsoleReporter(QTextStream &err) : m_err(err) {}

    void step(const QString &) override {}
    void message(const QString &text) override { write(text); }
    void warning(const QString &text) override { write(QStringLiteral("warning: ") + text); }
    void progress(qint64, qint64) override {}

private:
    void write(const QString &text)
    {
        m_err << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        m_err.flush();
    }

    QTextStream &m_err;
};

// Why a settings file given by name cannot be read as one; empty for a regular file (or a link
// to one). A pipe or a device would block the read or never end, so only plain files are read.
QString settingsPathProblem(const QString &iniFile)
{
    const QString shown = QDir::toNativeSeparators(iniFile);
    std::error_code error;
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
    case std::filesystem::file_type::none:
        return QStringLiteral("The settings file cannot be examined: %1: %2")
            .arg(shown, QString::fromLocal8Bit(error.message()));
    default:
        return QStringLiteral("The settings file is not a regular file: ") + shown;
    }
}

// Reads the settings from iniFile, or from the program's settings file when that is empty,
// with LoadSettings itself: it reads "Outbridge.INI" of the settings folder, so a file
// given by name is read from a copy of that name in a folder of its own.
void loadSettings(TAppRec &appRec, const QString &iniFile, const FindDataPathFn &findDataPath)
{
    if (iniFile.isEmpty()) {
        LoadSettings(appRec, TakeoffEnv(), findDataPath);
        // Exporting with the defaults would put the file into another inbox than the user's.
        if (!appRec.SettingsProblem.isEmpty())
            throw Failure(appRec.SettingsProblem);
        return;
    }
    if (const QString problem = settingsPathProblem(iniFile); !problem.isEmpty())
        throw Failure(problem);
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(QStringLiteral("Unable to create a temporary folder: ") + folder.errorString());
    const QString settingsFolder = appRec.Paths.settingsFolder;
    appRec.Paths.settingsFolder = WithoutTrailingSeparator(folder.path());
    const QByteArray contents = readRegularFile(iniFile, MaxSettingsFileBytes);
    QFile copy(SettingsFileName(appRec));
    QString failure;
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failure = copy.errorString();
    else
        failure = writeFully(copy, contents);
    if (!failure.isEmpty())
        throw Failure(QStringLiteral("Unable to copy the settings file into the temporary folder: ") + failure);
    copy.close();
    LoadSettings(appRec, TakeoffEnv(), findDataPath);
    if (!appRec.SettingsProblem.isEmpty())
        throw Failure(appRec.SettingsProblem);
    appRec.Paths.settingsFolder = settingsFolder;
    // Without an inbox of its own the file means the program's default one.
    if (IniFile(iniFile, contents).readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")).isEmpty())
        appRec.Inbox = DefaultInbox(appRec);
}

} // namespace

int exportPhase(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("export"));
    commandLine.setSynopsis(QStringLiteral("[options] --project \"TITLE\" (--phase \"NAME\" | --phase-link N)"));
    commandLine.setDescription(QStringLiteral(
        "Exports one phase of a project into the MicroManager inbox as the window's Export does:\n"
        "builds the working tables, writes the XML file and, with --write-back, the work-order note.\n"
        "Every message of the build and the export's log go to standard error as they come; standard\n"
        "output holds the result: the work-order line after a write-back and the file's path last."));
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
    commandLine.addValueOption(QStringLiteral("inbox"), QStringLiteral("DIR"),
                               QStringLiteral("The folder the file goes into, instead of the settings' inbox."));
    commandLine.addValueOption(QStringLiteral("user"), QStringLiteral("NAME"),
                               QStringLiteral("The Quantra user the export names, instead of the registry's last one."));
    commandLine.addSwitch(QStringLiteral("write-back"),
                          QStringLiteral("After a saved export, writes the work-order note into the phase's "
                                         "takeoff lines, as the settings' INCMILELOG and INCREFLOG ask."));
    commandLine.addExitStatus(ExitWritten, QStringLiteral("the file was written and the run was clean; its path is the "
                                                          "last line of standard output"));
    commandLine.addExitStatus(ExitFailed, QStringLiteral("an error, or the arguments are wrong: no file was written"));
    commandLine.addExitStatus(ExitNothingExported,
                              QStringLiteral("nothing was exported (the phase has nothing to export)"));
    commandLine.addExitStatus(ExitWrittenWithWarnings,
                              QStringLiteral("the file was written, with warnings on standard error (an empty "
                                             "Project.db, a job contact missing from Client.db, a write-back not "
                                             "done, ...)"));
    const int usageStatus = 1;
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    QString error;
    std::optional<int> link;
    if (commandLine.value(QStringLiteral("project")).isEmpty())
        error = QStringLiteral("--project is required");
    else if (commandLine.isSet(QStringLiteral("phase")) == commandLine.isSet(QStringLiteral("phase-link")))
        error = QStringLiteral("give either --phase or --phase-link");
    else if (commandLine.isSet(QStringLiteral("phase-link")))
        link = commandLine.number(QStringLiteral("phase-link"), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max(), error);
    if (error.isEmpty() && commandLine.isSet(QStringLiteral("inbox"))
        && commandLine.value(QStringLiteral("inbox")).trimmed().isEmpty())
        error = QStringLiteral("--inbox needs a folder: an empty one would mean the current folder");
    if (!error.isEmpty())
        return commandLine.usageError(error, err, usageStatus);
    const auto option = [&commandLine](const char *name) { return commandLine.value(QLatin1String(name)); };
    const auto given = [&commandLine](const char *name) { return commandLine.isSet(QLatin1String(name)); };

    // A private folder of this run's own, as the window makes; stale ones of killed runs go first.
    PrivateWorkFolder work;
    const QString workRoot = PrivateWorkFolder::defaultRoot();
    if (!work.create(workRoot, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName())) {
        err << "export: unable to create a working folder in " << QDir::toNativeSeparators(workRoot) << ": "
            << work.errorString() << "\n";
        return 1;
    }

    TAppRec appRec;
    TTakeoffRec &takeoffEnv = TakeoffEnv();
    InitTakeoffRec(takeoffEnv);
    TProjRec projRec;
    ConsoleReporter reporter(err);
    ExportJobResult result;
    try {
        // The program's folders as the window computes them, except the working folder, which is
        // a fresh one of this run's own: a running window keeps its working tables where it likes.
        static_cast<ProgramFolders &>(appRec) = ProgramFolders::from(AppFolders::fromEnvironment());
        appRec.MyTemp = WithoutTrailingSeparator(work.path());
        const QString dataPath = option("data-path");
        loadSettings(appRec, option("settings"),
                     [&dataPath, &err](TTakeoffRec &) { ResolveDataPath(dataPath, err); });
        if (given("inbox"))
            appRec.Inbox = WithoutTrailingSeparator(QFileInfo(option("inbox")).absoluteFilePath());
        if (given("user"))
            takeoffEnv.UserName = option("user");

        ExportJobRequest request;
        request.project = FindProjectByTitle(takeoffEnv.DataPath, option("project"));
        request.phaseLink = link;
        request.phaseName = option("phase");
        request.writeBack = given("write-back");
        ExportJob job(appRec, takeoffEnv, projRec);
        result = job.run(request, reporter);
    } catch (const Failure &f) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = f.message();
    } catch (const std::exception &e) {
        result.outcome = ExportJobResult::Outcome::Failed;
        result.error = QString::fromLocal8Bit(e.what());
    }
    takeoffEnv.ProjectOpen = false;

    if (result.outcome == ExportJobResult::Outcome::Failed) {
        err << "export: " << QString(result.error).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return ExitFailed;
    }
    if (result.outcome == ExportJobResult::Outcome::NothingExported)
        return ExitNothingExported;
    if (result.wroteBack) {
        out << "work-order note written to " << result.workOrder.rows << " lines; backup in "
            << QDir::toNativeSeparators(result.workOrder.backupFolder) << "\n";
    }
    // Scripts take the file from the last line.
    out << result.savedFile << "\n";
    if (result.outcome == ExportJobResult::Outcome::WrittenWithWarnings) {
        err << "export: the file is written, with " << result.warnings.size()
            << (result.warnings.size() == 1 ? " warning" : " warnings") << " (above)\n";
        return ExitWrittenWithWarnings;
    }
    return ExitWritten;
}

} // namespace cli
