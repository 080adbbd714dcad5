#include "base/apppaths.h"

#include "base/folderpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// The program's own folder below each per-user place.
const QString UserFolderName = QStringLiteral("Outbridge");
// The package's data folder below share/ (help documents, schema).
const QString PackageDataFolderName = QStringLiteral("outbridge");
const QString PortableMarkName = QStringLiteral("portable");
const QString SettingsFileName = QStringLiteral("Outbridge.INI");
const QString RunLogFileName = QStringLiteral("Outbridge.log");
const QString DebugLogFileName = QStringLiteral("DEBUG.LOG");
const QString RegistryFileName = QStringLiteral("Outbridge.reg");
const QString PrivFolderName = QStringLiteral("Priv");
const QString LogsFolderName = QStringLiteral("Logs");
const QString InboxFolderName = QStringLiteral("MVInbox");

// An absolute path from an XDG variable; relative ones are to be ignored.
QString absoluteFromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

QString packageDocumentsFolder(const QString &programFolder)
{
    // The package puts the executables in <prefix>/bin and its data in <prefix>/share/outbridge.
    const QString besideBin = AppPaths::packageDataFolder(programFolder);
    if (QFileInfo(besideBin).isDir())
        return besideBin;
    const QString located = QStandardPaths::locate(QStandardPaths::GenericDataLocation, PackageDataFolderName,
                                                   QStandardPaths::LocateDirectory);
    return located.isEmpty() ? besideBin : located;
}

bool isSystemFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    // Program Files (both of them) and Windows' own folder: an administrator can write there,
    // yet an installed program keeps each user's files in that user's folders.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (const char *name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        const QString system = QDir::fromNativeSeparators(qEnvironmentVariable(name));
        if (system.isEmpty())
            continue;
        if (path.compare(system, Qt::CaseInsensitive) == 0
            || path.startsWith(QDir::cleanPath(system) + QLatin1Char('/'), Qt::CaseInsensitive))
            return true;
    }
    return false;
#else
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(folder);
    for (const QString &system : {QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin")}) {
        if (path == system || path.startsWith(system + QLatin1Char('/')))
            return true;
    }
    return false;
#endif
}

} // namespace

QString AppPaths::settingsFile() const
{
    return FileInFolder(settingsFolder, SettingsFileName);
}

QString AppPaths::runLogFile() const
{
    return FileInFolder(logFolder, RunLogFileName);
}

QString AppPaths::debugLogFile() const
{
    return FileInFolder(logFolder, DebugLogFileName);
}

QString AppPaths::userRegistryFile() const
{
    return installed() ? FileInFolder(settingsFolder, RegistryFileName) : QString();
}

AppPaths AppPaths::decide(const QString &programFolder, bool programFolderWritable)
{
    AppPaths paths;
    paths.programFolder = WithoutTrailingSeparator(programFolder);
    const bool portable = programFolderWritable || QFileInfo::exists(FileInFolder(programFolder, PortableMarkName));
    if (portable) {
        paths.mode = Mode::Portable;
        paths.settingsFolder = paths.programFolder;
        paths.logFolder = paths.programFolder;
        paths.privRoot = FileInFolder(paths.programFolder, PrivFolderName);
        paths.defaultInbox = FileInFolder(paths.programFolder, InboxFolderName);
        paths.documentsFolder = paths.programFolder;
        return paths;
    }

    paths.mode = Mode::Installed;
    paths.settingsFolder = FileInFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), UserFolderName);
#ifdef Q_OS_WIN
    // The user's local AppData folder holds settings, logs and the private folder; the
    // installer puts the help documents beside the executables.
    paths.logFolder = FileInFolder(paths.settingsFolder, LogsFolderName);
    paths.documentsFolder = paths.programFolder;
#else
    paths.logFolder = FileInFolder(userStateLocation(), UserFolderName);
    paths.documentsFolder = WithoutTrailingSeparator(packageDocumentsFolder(paths.programFolder));
#endif
    paths.privRoot = FileInFolder(FileInFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), UserFolderName),
                          PrivFolderName);
    paths.defaultInbox = FileInFolder(QStandardPaths::writableLocation(QStandardPaths::HomeLocation), InboxFolderName);
    return paths;
}

AppPaths AppPaths::forProgram(const QString &programFolder)
{
    return decide(programFolder, programFolderWritable(programFolder));
}

AppPaths AppPaths::forRunningProgram()
{
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return forProgram(folder);
}

bool AppPaths::programFolderWritable(const QString &folder)
{
    const QFileInfo info(folder);
#ifdef Q_OS_WIN
    // QFileInfo reads only the read-only attribute on Windows, not the folder's access rights
    // (Program Files has none for users): a file made and removed there is the real test.
    if (!info.isDir() || isSystemFolder(folder))
        return false;
    QTemporaryFile probe(FileInFolder(folder, QStringLiteral("outbridge-write-test-XXXXXX")));
    return probe.open();
#else
    return info.isDir() && info.isWritable() && !isSystemFolder(folder);
#endif
}

QString AppPaths::packageDataFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/") + PackageDataFolderName);
}

QString AppPaths::inboxFolderName()
{
    return InboxFolderName;
}

QString AppPaths::registryFileName()
{
    return RegistryFileName;
}

QString AppPaths::userStateLocation()
{
    // Qt 6.4 has no state location of its own yet; this is the XDG rule it later adopted.
    const QString state = absoluteFromEnvironment("XDG_STATE_HOME");
    if (!state.isEmpty())
        return WithoutTrailingSeparator(state);
    return FileInFolder(FileInFolder(QStandardPaths::writableLocation(QStandardPaths::HomeLocation), QStringLiteral(".local")),
                QStringLiteral("state"));
}
