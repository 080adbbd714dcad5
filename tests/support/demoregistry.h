#pragma once

#include "takeoff/regeditfilestore.h"
#include "takeoff/wineregistrystore.h"

#include <QFileInfo>

#include <memory>

// The sample installation's registry keys as a store: the Wine prefix make-demo writes on
// Linux, or the .reg file it writes on Windows for an administrator to import.
inline std::unique_ptr<RegistryStore> demoRegistry(const QString &registryFile)
{
#ifdef Q_OS_WIN
    return std::make_unique<RegeditFileStore>(registryFile, QString());
#else
    return std::make_unique<WineRegistryStore>(QFileInfo(registryFile).absolutePath());
#endif
}
