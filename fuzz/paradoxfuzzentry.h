#pragma once

// The one entry point of the Paradox reader's fuzz target, kept in a header so that the
// libFuzzer target and the seed-replay test run the very same code.
//
// Input layout: a 4-byte little-endian length n, then n bytes of .db file, then the rest
// as its .mb file.

#include "base/failure.h"
#include "paradox/paradoxtable.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

inline QByteArray packParadoxFuzzInput(const QByteArray &db, const QByteArray &mb)
{
    QByteArray input(4, '\0');
    const auto n = quint32(db.size());
    for (int i = 0; i < 4; ++i)
        input[i] = char(n >> (8 * i));
    return input + db + mb;
}

inline int paradoxFuzzOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    size_t dbSize = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16) | (size_t(data[3]) << 24);
    data += 4;
    size -= 4;
    if (dbSize > size)
        dbSize = size;
    const QByteArray db = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(dbSize));
    const QByteArray mb = QByteArray::fromRawData(reinterpret_cast<const char *>(data + dbSize), qsizetype(size - dbSize));
    try {
        const auto table = paradox::Table::fromData(db, mb, QStringLiteral("fuzz.db"));
        qint64 records = 0;
        table->forEachRecordAt([&records](qint64, const QVariantList &values) {
            // Touch every value so that every decoder runs.
            for (const QVariant &value : values)
                records += value.isValid() ? 1 : 0;
            return true;
        });
        (void)records;
        // The engine reads plain tables through the same walk, as bytes.
        table->forEachRecordBytes([&records](const uchar *record) {
            records += record[0];
            return true;
        });
    } catch (const Failure &) {
        // Damaged input is expected to fail cleanly.
    }
    return 0;
}
