#pragma once

#include "takeoff/registrystore.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

// The Windows registry itself. Keys are opened for reading in the 32-bit view first
// (where the 32-bit Quantra keeps them on 64-bit Windows), then in the native view;
// a key that must be created is created in the 32-bit view. No value is written.
class WindowsRegistryStore : public RegistryStore
{
public:
    std::unique_ptr<RegistryKey> openKey(TRegRoots root, const QString &path,
                                         bool canCreate) override;
    LocalFolder localFolder(const QString &value) const override;
    QString description() const override;
};

#endif
