/*
 * Picks the store the registry keys are read from. fromSystem gathers the Wine prefix, home,
 * program folder and, when installed, the settings folder. On other platforms than Windows,
 * chooseRegistryStore tries in turn a prefix that holds the keys, the export file, the WINEPREFIX
 * prefix without the keys, and an empty store. Each Failure met is collected and joined with
 * newlines into problem.
 */
#include "takeoff/registrychoice.h"
#include "takeoff/memoryregistrystore.h"
#include "takeoff/takeoffregistry.h"
#include "takeoff/regeditfilestore.h"
#include "takeoff/windowsregistrystore.h"
#include "takeoff/wineregistrystore.h"

#include "base/apppaths.h"
#include "base/failure.h"

#include <QDir>
#include <QFileInfo>

RegistryEnvironment RegistryEnvironment::fromSystem()
{
    RegistryEnvironment env;
    env.winePrefix = qEnvironmentVariable("WINEPREFIX");
    env.homeDir = QDir::homePath();
    env.appFolder = ExeFolder();
    const AppPaths paths = AppPaths::forProgram(env.appFolder);
    // userFolder stays empty for a program that is not installed, so the second place for the
    // export file is skipped.
    if (paths.installed())
        env.userFolder = paths.settingsFolder;
    return env;
}

bool holdsQuantraKeys(RegistryStore &store)
{
    // Opened without creation, so the test itself adds no key to the store.
    return store.openKey(TRegRoots::LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra"), false) != nullptr;
}

std::unique_ptr<RegistryStore> chooseRegistryStore(const RegistryEnvironment &env,
                                                   QString *problem)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    Q_UNUSED(problem);
    return std::make_unique<WindowsRegistryStore>();
#else
    QStringList problems;
    const auto report = [&] {
        if (problem)
            *problem = problems.join(QLatin1Char('\n'));
    };

    const QString prefix = !env.winePrefix.isEmpty() ? env.winePrefix
                                                     : env.homeDir + QStringLiteral("/.wine");
    std::unique_ptr<WineRegistryStore> wine;
    if (QFileInfo::exists(prefix + QStringLiteral("/system.reg"))) {
        try {
            wine = std::make_unique<WineRegistryStore>(prefix);
        } catch (const Failure &f) {
            problems << f.message();
        }
    }
    // A prefix that opened but lacks the keys is held back: it is returned later only when
    // WINEPREFIX named it.
    if (wine && holdsQuantraKeys(*wine)) {
        report();
        return wine;
    }

    QString regFile = env.appFolder + QLatin1Char('/') + AppPaths::registryFileName();
    if (!QFileInfo::exists(regFile) && !env.userFolder.isEmpty())
        regFile = env.userFolder + QLatin1Char('/') + AppPaths::registryFileName();
    // The export file's drive paths are mapped through this prefix only when it has a dosdevices
    // folder.
    const QString drivePrefix = QFileInfo(prefix + QStringLiteral("/dosdevices")).isDir()
                                    ? QDir::cleanPath(prefix)
                                    : QString();
    if (QFileInfo::exists(regFile)) {
        try {
            auto file = std::make_unique<RegeditFileStore>(regFile, drivePrefix);
            report();
            return file;
        } catch (const Failure &f) {
            problems << f.message();
        }
    }
    if (wine && !env.winePrefix.isEmpty()) {
        report();
        return wine;
    }
    report();
    // Here the file exists but failed to load, so an empty memory store stands in; a missing file
    // instead gives an empty RegeditFileStore that still carries the file name.
    if (QFileInfo::exists(regFile))
        return std::make_unique<MemoryRegistryStore>(); // unreadable: as if there were no keys
    return std::make_unique<RegeditFileStore>(regFile, drivePrefix);
#endif
}
