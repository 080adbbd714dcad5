#pragma once

#include "takeoff/memoryregistrystore.h"

// Quantra's keys from a regedit export file (for a machine without Windows or Wine):
// "REGEDIT4" in the ANSI code page (windows-1252) or "Windows Registry Editor
// Version 5.00" in UTF-16 LE with a byte-order mark. Only string values are kept;
// [-Key] and "Name"=- deletions apply in file order. The file is never written.
class RegeditFileStore : public MemoryRegistryStore
{
public:
    // A missing file gives an empty store; throws Failure when the file cannot be
    // read or is not an export file.
    //   winePrefix  maps drive paths through its dosdevices; empty when there is none
    RegeditFileStore(const QString &fileName, const QString &winePrefix);

    static void parse(const QByteArray &data, MemoryRegistryStore &store, const QString &source);

    QString fileName() const { return m_fileName; }
    bool fileExists() const { return m_exists; }

    LocalFolder localFolder(const QString &value) const override;
    QString description() const override;

private:
    QString m_fileName;
    QString m_winePrefix;
    bool m_exists = false;
};
