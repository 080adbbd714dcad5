#include "cli/commands.h"

#include "app/review/phaselist.h"
#include "app/settings/apprec.h"
#include "app/settings/inifile.h"
#include "app/toolbox/privateworkfolder.h"
#include "cli/projectlookup.h"
#include "common/commandline.h"
#include "common/failure.h"
#include "export/exportphase.h"
#include "export/exportrun.h"
#include "export/exportrunview.h"
#include "export/writeback.h"
#include "takeoff/takeoffenv.h"
#include "worktables/buildui.h"
#include "worktables/datamodule.h"
#include "worktables/projrec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

namespace cli {

namespace {

// The export window's log, kept for the end of the run: on standard output after a saved
// export, on standard error otherwise. Failures the window shows in a box go out at once.
class ConsoleRunView : public ExportRunView
{
public:
    explicit ConsoleRunView(QTextStream &err) : m_err(err) {}

    void clearLog() override { lines.clear(); }
    void logLine(const QString &line) override { lines.append(line); }
    void setCaption(const QString &) override {}
    void setProgressText(const QString &) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void showError(const QString &message) override
    {
        m_err << "export: " << QString(message).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        m_err.flush();
    }

    QStringList lines;

private:
    QTextStream &m_err;
};

// The build's messages are those the window shows in a box: errors here.
class ConsoleBuildUi : public SilentBuildUi
{
public:
    void message(const QString &text) override { messages.append(text); }
    QStringList messages;
};

void writeLines(QTextStream &stream, const QStringList &lines)
{
    for (const QString &line : lines)
        stream << QString(line).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
}

QString withoutTrailingSeparator(QString folder)
{
    folder = QDir::toNativeSeparators(folder);
    while (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder;
}

// The program's folders as the window computes them, except the working folder, which is a
// fresh one of this run's own: a running window keeps its working tables where it likes.
void initFolders(TAppRec &appRec, const QString &workFolder)
{
    appRec = TAppRec();
    appRec.AppPath = withoutTrailingSeparator(QCoreApplication::applicationDirPath());
    appRec.TempPath = withoutTrailingSeparator(QDir::tempPath());
    appRec.MyTemp = withoutTrailingSeparator(workFolder);
    appRec.PrivRoot = appRec.AppPath + QDir::separator() + QStringLiteral("Priv");
    appRec.PrivPath = appRec.PrivRoot + QDir::separator()
        + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Reads the settings from iniFile, or from the program's settings file when that is empty,
// with LoadSettings itself: it reads "Outbridge.INI" of the application folder, so a file
// given by name is read from a copy of that name in a folder of its own.
void loadSettings(TAppRec &appRec, const QString &iniFile, const FindDataPathFn &findDataPath)
{
    if (iniFile.isEmpty()) {
        LoadSettings(appRec, TakeoffEnv(), findDataPath);
        return;
    }
    if (!QFileInfo(iniFile).isFile())
        throw Failure(QStringLiteral("The settings file does not exist: ") + QDir::toNativeSeparators(iniFile));
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure(QStringLiteral("Unable to create a temporary folder: ") + folder.errorString());
    const QString appPath = appRec.AppPath;
    appRec.AppPath = withoutTrailingSeparator(folder.path());
    if (!QFile::copy(iniFile, SettingsFileName(appRec)))
        throw Failure(QStringLiteral("Unable to read the settings file ") + QDir::toNativeSeparators(iniFile));
    LoadSettings(appRec, TakeoffEnv(), findDataPath);
    appRec.AppPath = appPath;
    // Without an inbox of its own the file means the program's default one.
    if (IniFile(iniFile).readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")).isEmpty())
        appRec.Inbox = appRec.AppPath + QDir::separator() + QStringLiteral("MVInbox");
}

// The phase list's index of the phase asked for. A phase of the project without takeoff
// lines is not listed by the selector; it is added here, so that the run reports it as a phase
// with nothing to export. Throws Failure for a phase that is not there or a name that is
// ambiguous.
int selectPhase(TExportRec &exportRec, const QString &projectFolder, const std::optional<int> &link,
                const QString &name)
{
    QList<PhaseEntry> listed;
    for (const TPhaseRec &phase : std::as_const(exportRec.Phases))
        listed.append({phase.Link_Phs, phase.Name, phase.Desct, 0});

    const auto indexOf = [&exportRec](int linkPhs) {
        for (int i = 0; i < exportRec.Phases.size(); ++i) {
            if (exportRec.Phases.at(i).Link_Phs == linkPhs)
                return i;
        }
        return -1;
    };
    const auto addUnlisted = [&exportRec](const PhaseEntry &phase) {
        TPhaseRec rec;
        rec.Name = phase.name;
        rec.Desct = phase.desct;
        rec.Link_Phs = phase.linkPhs;
        exportRec.Phases.append(rec);
        return int(exportRec.Phases.size()) - 1;
    };

    if (link) {
        const int index = indexOf(*link);
        if (index >= 0)
            return index;
        for (const PhaseEntry &phase : AllPhases(projectFolder)) {
            if (phase.linkPhs == *link)
                return addUnlisted(phase);
        }
        throw Failure(QStringLiteral("The project has no phase with link %1").arg(*link));
    }

    QList<PhaseEntry> matches = PhasesNamed(listed, name);
    if (matches.isEmpty()) {
        matches = PhasesNamed(AllPhases(projectFolder), name);
        if (matches.size() == 1)
            return addUnlisted(matches.first());
    }
    if (matches.isEmpty())
        throw Failure(QStringLiteral("The project has no phase named \"%1\"").arg(name));
    if (matches.size() > 1)
        throw Failure(QStringLiteral("Several phases are named \"%1\": links %2; choose one with --phase-link")
                          .arg(name, LinkList(matches)));
    return indexOf(matches.first().linkPhs);
}

} // namespace

int exportPhase(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("export"));
    commandLine.setSynopsis(QStringLiteral("[options] --project \"TITLE\" (--phase \"NAME\" | --phase-link N)"));
    commandLine.setDescription(QStringLiteral(
        "Exports one phase of a project into the MicroManager inbox as the window's Export does:\n"
        "builds the working tables, writes the XML file and, with --write-back, the work-order note.\n"
        "After a saved export its log goes to standard output, the file's path last of all; errors,\n"
        "warnings and the log of an export that saved nothing go to standard error."));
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
    commandLine.addExitStatus(0, QStringLiteral("the file was saved; its path is the last line of standard output"));
    commandLine.addExitStatus(1, QStringLiteral("an error, or the arguments are wrong"));
    commandLine.addExitStatus(2, QStringLiteral("nothing was exported (the phase has nothing to export)"));
    commandLine.addExitStatus(3, QStringLiteral("the file was saved, with warnings on standard error"));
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
    ConsoleBuildUi ui;
    ConsoleRunView view(err);
    int status = 1;
    try {
        initFolders(appRec, work.path());
        const QString dataPath = option("data-path");
        loadSettings(appRec, option("settings"),
                     [&dataPath, &err](TTakeoffRec &) { ResolveDataPath(dataPath, err); });
        if (given("inbox"))
            appRec.Inbox = withoutTrailingSeparator(QFileInfo(option("inbox")).absoluteFilePath());
        if (given("user"))
            takeoffEnv.UserName = option("user");

        const TOpenRec project = FindProjectByTitle(takeoffEnv.DataPath, option("project"));
        takeoffEnv.ProjectName = project.LongName;
        takeoffEnv.ProjectPath = project.ProjPath;
        takeoffEnv.ProjectShortName = project.ShortName;
        takeoffEnv.ProjectPassword = project.PassWord;
        takeoffEnv.ProjectOpen = true;

        TDataModule1 dataModule(appRec, takeoffEnv, projRec, ui);
        struct ClearOnExit
        {
            TDataModule1 &dataModule;
            ~ClearOnExit()
            {
                try {
                    dataModule.ClearWorkingTables();
                } catch (...) {
                    // The working folder goes with the run's temporary folder anyway.
                }
            }
        } clear{dataModule};

        dataModule.setBuildAborted(false);
        dataModule.BuildWorkingTables();
        if (dataModule.BuildAborted()) {
            QStringList lines = ui.messages;
            lines.prepend(QStringLiteral("Building the working tables of \"%1\" failed").arg(project.LongName));
            throw Failure(lines.join(QLatin1Char('\n')));
        }

        db::Query qryChecklist;
        qryChecklist.setDatabaseName(QStringLiteral("ProjectAlias"));
        qryChecklist.setSQL(PhaseList::checklistSql());
        PhaseList::reset(appRec.Export);
        appRec.Export.PhaseIndex = -1;
        appRec.Export.RecentPhases.clear();
        PhaseList::fill(appRec.Export, qryChecklist);

        const int index = selectPhase(appRec.Export, project.ProjPath, link, option("phase"));
        PhaseList::select(appRec.Export, index);
        if (!PrepareExport(appRec, index, takeoffEnv.ProjectName))
            throw Failure(QStringLiteral("No phase to export"));

        ExportRun run(appRec, view);
        run.setHeader(MakeExportHeader(appRec, takeoffEnv, projRec));
        // ShowXml is for someone sitting at the window; a script opens nothing.
        run.setOpener([](const QString &) { return true; });
        const ExportRunResult result = run.run();

        if (result.aborted) {
            writeLines(err, view.lines);
            status = 1;
        } else if (result.savedFile.isEmpty()) {
            writeLines(err, view.lines);
            status = 2;
        } else {
            // The log ends with the file's name, which goes last of all, after the write-back.
            QStringList lines = view.lines;
            if (!lines.isEmpty() && lines.last() == result.savedFile)
                lines.removeLast();
            writeLines(out, lines);
            status = 0;
            if (given("write-back")) {
                if (!appRec.INCMILELOG && !appRec.INCREFLOG) {
                    err << "export: INCMILELOG and INCREFLOG are off in the settings: nothing written back\n";
                } else {
                    WorkOrderRequest request;
                    request.projectFolder = takeoffEnv.ProjectPath;
                    request.linkPhs = appRec.Export.LinkPhs;
                    request.writeMilestone = appRec.INCMILELOG;
                    request.writeReference = appRec.INCREFLOG;
                    request.mileIndex = appRec.MILEINDEX;
                    request.backupRoot = appRec.PrivPath;
                    request.locale = QLocale();
                    request.exportedLines = result.exportedLines;
                    request.phaseLinesAtExport = result.phaseLines;
                    try {
                        const WorkOrderResult written = WriteWorkOrderLog(request);
                        out << "work-order note written to " << written.rows << " lines; backup in "
                            << QDir::toNativeSeparators(written.backupFolder) << "\n";
                        if (!written.differenceText().isEmpty())
                            err << "export: " << written.differenceText() << "\n";
                    } catch (const WorkOrderBusy &busy) {
                        // Another write-back held the table for the whole wait: the file stands,
                        // only the note is missing.
                        err << "export: " << QDir::toNativeSeparators(result.savedFile)
                            << " is saved; the work-order note was not written: " << busy.message() << "\n";
                        status = 1;
                    } catch (const Failure &f) {
                        err << "export: the work-order note was not written: " << f.message() << "\n";
                        status = 1;
                    }
                }
            }
            // Scripts take the file from the last line.
            out << result.savedFile << "\n";
        }
    } catch (const Failure &f) {
        out.flush();
        writeLines(err, view.lines);
        err << "export: " << QString(f.message()).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        status = 1;
    } catch (const std::exception &e) {
        out.flush();
        writeLines(err, view.lines);
        err << "export: " << QString::fromLocal8Bit(e.what()) << "\n";
        status = 1;
    }
    takeoffEnv.ProjectOpen = false;
    return status;
}

} // namespace cli
