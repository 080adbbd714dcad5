#pragma once

// The entry point of the fuzz target of the Paradox reader's file path: the table is written
// to a file and opened from there, so that the reader takes its bytes through reads of 64 KiB
// windows (a table from memory is read in one piece). Input as for paradoxFuzzOneInput; larger
// inputs make the windows move.

#include "base/failure.h"
#include "paradox/paradoxtable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

inline int paradoxFileFuzzOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    size_t dbSize = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16) | (size_t(data[3]) << 24);
    data += 4;
    size -= 4;
    if (dbSize > size)
        dbSize = size;
    // One folder for the whole run, in memory where the system has such a folder.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/outbridge-fuzz-XXXXXX")
                                                                          : QDir::tempPath() + QStringLiteral("/outbridge-fuzz-XXXXXX"));
    const auto write = [](const QString &fileName, const uint8_t *bytes, size_t length) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(reinterpret_cast<const char *>(bytes), qint64(length)) == qint64(length);
    };
    if (!folder.isValid() || !write(folder.filePath(QStringLiteral("fuzz.db")), data, dbSize)
        || !write(folder.filePath(QStringLiteral("fuzz.mb")), data + dbSize, size - dbSize))
        return 0;
    try {
        const auto table = paradox::Table::open(folder.path(), QStringLiteral("fuzz"));
        qint64 records = 0;
        table->forEachRecordAt([&records](qint64, const QVariantList &values) {
            for (const QVariant &value : values)
                records += value.isValid() ? 1 : 0;
            return true;
        });
        table->forEachRecordBytes([&records](const uchar *record) {
            records += record[0];
            return true;
        });
        (void)records;
    } catch (const Failure &) {
        // Damaged input is expected to fail cleanly.
    }
    return 0;
}
