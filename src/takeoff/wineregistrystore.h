#pragma once

#include "takeoff/memoryregistrystore.h"

// HKEY_LOCAL_MACHINE of a Wine prefix, read from its system.reg. The file is only
// read: wineserver rewrites it on its own schedule, so anything written there
// would be lost or would corrupt it. Keys created by the program live in memory.
class WineRegistryStore : public MemoryRegistryStore
{
public:
    // Reads <prefix>/system.reg; throws Failure when it cannot be read or is not a
    // Wine registry file.
    explicit WineRegistryStore(const QString &prefix);

    // Loads registry text in Wine's format into store under root (the keys in the
    // file are relative to it). Throws Failure naming source on a bad header.
    static void parse(const QByteArray &text, TRegRoots root, MemoryRegistryStore &store,
                      const QString &source);

    QString prefix() const { return m_prefix; }
    // "win32" or "win64" from the file's #arch line; empty when the file has none.
    QString arch() const { return m_arch; }

    LocalFolder localFolder(const QString &value) const override;
    QString description() const override;

private:
    QString m_prefix;
    QString m_arch;
};
