#pragma once

// The entry point of the registry-file readers' fuzz target (regedit export files and Wine's
// system.reg), kept in a header so that the libFuzzer target and the seed-replay test run the
// very same code. The input is the file's bytes; its first byte chooses the reader.

#include "base/failure.h"
#include "takeoff/memoryregistrystore.h"
#include "takeoff/regeditfilestore.h"
#include "takeoff/wineregistrystore.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

inline int registryFuzzOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool wine = data[0] & 1;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    MemoryRegistryStore store;
    try {
        if (wine)
            WineRegistryStore::parse(bytes, TRegRoots::LOCAL_MACHINE, store, QStringLiteral("system.reg"));
        else
            RegeditFileStore::parse(bytes, store, QStringLiteral("Outbridge.reg"));
    } catch (const Failure &) {
        return 0;   // not a registry file: refused cleanly
    }
    // The keys the program reads, as it reads them.
    for (const char *path : {"SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM",
                             "SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\Labels"}) {
        if (const auto key = store.openKey(TRegRoots::LOCAL_MACHINE, QString::fromLatin1(path), false)) {
            for (const char *name : {"DATAPATH", "LASTUSER", "Location1", "Mile1"}) {
                if (key->valueExists(QString::fromLatin1(name)))
                    (void)key->readString(QString::fromLatin1(name));
            }
        }
    }
    return 0;
}
