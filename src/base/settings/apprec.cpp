#include "base/settings/apprec.h"

#include "base/settings/inifile.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/toolbox/privateworkfolder.h"
#include "base/records/takeoffrec.h"
#include "base/folderpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

const QString SystemSection = QStringLiteral("SYSTEM");
const QString MicrovellumSection = QStringLiteral("MICROVELLUM");
const QString OptionsSection = QStringLiteral("OPTIONS");
const QString MruPhaseKey = QStringLiteral("MRU_PHASE");
const QString PhaseIndexKey = QStringLiteral("PHASE_INDEX");

const QString DefaultFeLeft = QStringLiteral("Left Fin End");
const QString DefaultFeRight = QStringLiteral("Right Fin End");

// The window's working folder lives as long as the program; InitAppRec makes a new one.
PrivateWorkFolder &runWorkFolder()
{
    static PrivateWorkFolder folder;
    return folder;
}

// The paths decided for the folders, or for folders that only name the application folder
// (as tests make them), those of a portable copy there.
AppPaths pathsOf(const ProgramFolders &folders)
{
    return folders.Paths.isValid() ? folders.Paths : AppPaths::decide(folders.AppPath, true);
}

} // namespace

QString DefaultInbox(const ProgramFolders &folders)
{
    return pathsOf(folders).defaultInbox;
}

QString RunLogFileName(const ProgramFolders &folders)
{
    return pathsOf(folders).runLogFile();
}

QList<QPair<QString, QString>> ProgramFileLocations(const ProgramFolders &folders)
{
    const AppPaths paths = pathsOf(folders);
    return {
        {QStringLiteral("Mode"), paths.installed() ? QStringLiteral("installed (files in the user's folders)")
                                                   : QStringLiteral("portable (files beside the program)")},
        {QStringLiteral("Settings"), paths.settingsFile()},
        {QStringLiteral("Run log"), paths.runLogFile()},
        {QStringLiteral("Debug log"), paths.debugLogFile()},
        {QStringLiteral("Private"), folders.PrivPath.isEmpty() ? paths.privRoot : folders.PrivPath},
        {QStringLiteral("Documents"), paths.documentsFolder},
    };
}

AppFolders AppFolders::fromEnvironment()
{
    AppFolders folders;
    folders.appPath = QCoreApplication::applicationDirPath();
    folders.baseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    folders.paths = AppPaths::forProgram(folders.appPath);
    folders.tempPath = qEnvironmentVariable("Temp");
    // Windows always sets Temp. Elsewhere it is rarely set; the system's temporary folder
    // (TMPDIR, else /tmp) takes its place rather than the root of the drive.
    if (folders.tempPath.isEmpty())
        folders.tempPath = QDir::tempPath();
    folders.workRoot = PrivateWorkFolder::defaultRoot();
    return folders;
}

ProgramFolders ProgramFolders::from(const AppFolders &folders)
{
    ProgramFolders result;
    result.AppPath = WithoutTrailingSeparator(folders.appPath);
    result.TempPath = WithoutTrailingSeparator(folders.tempPath.isEmpty() ? QDir::tempPath() : folders.tempPath);
    result.MyTemp = FileInFolder(result.TempPath, folders.baseName);
    result.Paths = folders.paths.isValid() ? folders.paths : AppPaths::forProgram(result.AppPath);
    result.PrivRoot = result.Paths.privRoot;
    result.PrivPath = FileInFolder(result.PrivRoot, folders.baseName);
    return result;
}

QString WriteBackFolder(const ProgramFolders &folders)
{
    // The window's executable name, whichever program asks: one place for both. Without a
    // private folder there is none (never a folder below the root of the drive).
    if (folders.PrivRoot.isEmpty())
        return QString();
    return FileInFolder(folders.PrivRoot, QStringLiteral("outbridge"));
}

QString ExportHistoryFolder(const ProgramFolders &folders)
{
    // Beside the write-back's backups, one place for the window and the command line, so
    // that either compares with the other's last export. Folders set up without a private
    // root (a test's) keep the history in their own private folder.
    const QString shared = WriteBackFolder(folders);
    return shared.isEmpty() ? folders.PrivPath : shared;
}

QString SettingsFileName(const ProgramFolders &folders)
{
    return pathsOf(folders).settingsFile();
}

void InitAppRec(TAppRec &appRec, TTakeoffRec &takeoffEnv, const AppFolders &folders,
                const FindDataPathFn &findDataPath)
{
    appRec = TAppRec();
    static_cast<ProgramFolders &>(appRec) = ProgramFolders::from(folders);
    // An installed program's log folder is made on its first start.
    QDir().mkpath(appRec.Paths.logFolder);
    DiagnosticLog::global().setFileName(appRec.Paths.debugLogFile());

    // A folder of this run's own: a fixed shared one let other users read the working tables,
    // plant links in it, or lock each other out.
    const QString workRoot = WithoutTrailingSeparator(folders.workRoot.isEmpty() ? appRec.TempPath : folders.workRoot);
    PrivateWorkFolder &work = runWorkFolder();
    appRec.MyTemp.clear();
    if (work.create(workRoot, folders.baseName))
        appRec.MyTemp = WithoutTrailingSeparator(work.path());
    else
        DebugLog(QStringLiteral("Unable to create a working folder in %1: %2").arg(workRoot, work.errorString()));

    // The settings file's own default for NodeTrunc is 12; 10 marks "never loaded".
    appRec.NodeTrunc = 10;
    InitTakeoffRec(takeoffEnv);
    appRec.FE_Left = DefaultFeLeft;
    appRec.FE_Right = DefaultFeRight;

    LoadSettings(appRec, takeoffEnv, findDataPath);
}

void LoadSettings(TAppRec &appRec, TTakeoffRec &takeoffEnv, const FindDataPathFn &findDataPath)
{
    const IniFile ini(SettingsFileName(appRec));
    appRec.SettingsProblem = ini.errorString();
    if (!appRec.SettingsProblem.isEmpty())
        DebugLog(QStringLiteral("Settings: ") + appRec.SettingsProblem);
    if (findDataPath)
        findDataPath(takeoffEnv);

    appRec.SaveLog = ini.readBool(SystemSection, QStringLiteral("SaveLog"), false);
    appRec.ShowXml = ini.readBool(SystemSection, QStringLiteral("ShowXml"), false);
    appRec.FlatLocation = ini.readBool(SystemSection, QStringLiteral("FlatLocation"), false);
    appRec.MustHaveExport = ini.readBool(SystemSection, QStringLiteral("MustHaveExport"), false);
    appRec.IncLabor = ini.readBool(SystemSection, QStringLiteral("IncLabor"), false);
    appRec.IncLaborL1 = ini.readBool(SystemSection, QStringLiteral("IncLaborL1"), false);
    appRec.IncMaterial = ini.readBool(SystemSection, QStringLiteral("IncMaterial"), false);
    appRec.AutoFE = ini.readBool(SystemSection, QStringLiteral("AutoFe"), false);
    appRec.ContactType = ini.readInteger(SystemSection, QStringLiteral("ContactType"), 1);
    if (appRec.ContactType < 1 || appRec.ContactType > 4)
        appRec.ContactType = 1;
    appRec.NodeTrunc = ini.readInteger(SystemSection, QStringLiteral("NodeTrunc"), 12);
    if (appRec.NodeTrunc < 8 || appRec.NodeTrunc > 24)
        appRec.NodeTrunc = 10;

    appRec.Inbox = ini.readString(MicrovellumSection, QStringLiteral("Inbox"), DefaultInbox(appRec));
    if (appRec.Inbox.isEmpty())
        appRec.Inbox = DefaultInbox(appRec);
    appRec.FE_Left = ini.readString(MicrovellumSection, QStringLiteral("FE_Left"), DefaultFeLeft);
    appRec.FE_Right = ini.readString(MicrovellumSection, QStringLiteral("FE_Right"), DefaultFeRight);

    appRec.INCMILELOG = ini.readBool(OptionsSection, QStringLiteral("INCMILELOG"), false);
    appRec.INCREFLOG = ini.readBool(OptionsSection, QStringLiteral("INCREFLOG"), false);
    appRec.MILEINDEX = ini.readInteger(OptionsSection, QStringLiteral("MILEINDEX"), 0);
}

void SaveSettings(const TAppRec &appRec, const TTakeoffRec &takeoffEnv)
{
    IniFile ini(SettingsFileName(appRec));

    ini.writeBool(SystemSection, QStringLiteral("SaveLog"), appRec.SaveLog);
    ini.writeBool(SystemSection, QStringLiteral("ShowXml"), appRec.ShowXml);
    ini.writeBool(SystemSection, QStringLiteral("FlatLocation"), appRec.FlatLocation);
    ini.writeBool(SystemSection, QStringLiteral("MustHaveExport"), appRec.MustHaveExport);
    ini.writeBool(SystemSection, QStringLiteral("IncLabor"), appRec.IncLabor);
    ini.writeBool(SystemSection, QStringLiteral("IncLaborL1"), appRec.IncLaborL1);
    ini.writeBool(SystemSection, QStringLiteral("IncMaterial"), appRec.IncMaterial);
    ini.writeBool(SystemSection, QStringLiteral("AutoFE"), appRec.AutoFE);
    ini.writeInteger(SystemSection, QStringLiteral("ContactType"), appRec.ContactType);
    ini.writeInteger(SystemSection, QStringLiteral("NodeTrunc"), appRec.NodeTrunc);

    ini.writeString(MicrovellumSection, QStringLiteral("Inbox"), appRec.Inbox);
    ini.writeString(MicrovellumSection, QStringLiteral("FE_Left"), appRec.FE_Left);
    ini.writeString(MicrovellumSection, QStringLiteral("FE_Right"), appRec.FE_Right);

    ini.writeBool(OptionsSection, QStringLiteral("INCMILELOG"), appRec.INCMILELOG);
    ini.writeBool(OptionsSection, QStringLiteral("INCREFLOG"), appRec.INCREFLOG);
    ini.writeInteger(OptionsSection, QStringLiteral("MILEINDEX"), appRec.MILEINDEX);

    // A project without a folder name has no section of its own to remember it by.
    if (takeoffEnv.ProjectOpen && appRec.SaveLog && !takeoffEnv.ProjectShortName.trimmed().isEmpty()) {
        ini.writeString(takeoffEnv.ProjectShortName, MruPhaseKey, appRec.Export.RecentPhases.join(QLatin1Char(',')));
        ini.writeInteger(takeoffEnv.ProjectShortName, PhaseIndexKey, appRec.Export.PhaseIndex);
    }

    if (ini.isModified() || !QFileInfo::exists(ini.fileName())) {
        // An installed program's settings folder is made when the settings are first saved.
        QDir().mkpath(QFileInfo(ini.fileName()).absolutePath());
        ini.save();
    }
}

void LoadProjectPhaseMarks(TAppRec &appRec, const QString &projectShortName)
{
    const IniFile ini(SettingsFileName(appRec));
    const QString stored = ini.readString(projectShortName, MruPhaseKey);
    appRec.Export.RecentPhases.clear();
    for (const QString &part : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString value = part.trimmed();
        if (!value.isEmpty())
            appRec.Export.RecentPhases.append(value);
    }
    appRec.Export.PhaseIndex = ini.readInteger(projectShortName, PhaseIndexKey, -1);
}

void RewriteSettingsFile(const TAppRec &appRec, const TTakeoffRec &takeoffEnv)
{
    const QString fileName = SettingsFileName(appRec);
    if (!QFileInfo::exists(fileName))
        return;
    // Should the old file refuse to go, it is updated in place instead.
    QFile::remove(fileName);
    SaveSettings(appRec, takeoffEnv);
}

bool RemoveWorkingFolder(TAppRec &appRec)
{
    PrivateWorkFolder &work = runWorkFolder();
    const bool ours = !appRec.MyTemp.isEmpty() && WithoutTrailingSeparator(work.path()) == appRec.MyTemp;
    if (ours)
        work.remove();
    appRec.MyTemp.clear();
    return ours;
}

void DoneAppRec(TAppRec &appRec, const TTakeoffRec &takeoffEnv, const std::function<void()> &clearWorkingTables)
{
    struct ReleasePhaseList
    {
        TExportRec &exportRec;
        ~ReleasePhaseList()
        {
            exportRec.Phases.clear();
            exportRec.RecentPhases.clear();
        }
    } release{appRec.Export};

    // The settings are saved even when clearing the working tables fails; that failure
    // is passed on afterwards.
    std::exception_ptr clearFailure;
    if (clearWorkingTables) {
        try {
            clearWorkingTables();
        } catch (...) {
            clearFailure = std::current_exception();
        }
    }
    SaveSettings(appRec, takeoffEnv);
    if (clearFailure)
        std::rethrow_exception(clearFailure);
}
