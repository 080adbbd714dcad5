#pragma once

// The entry point of the SQL dialect translator's fuzz target, kept in a header so that the
// libFuzzer target and the seed-replay test run the very same code. The input is a statement
// of the local SQL in UTF-8; its tables resolve to quoted names, except those whose name
// holds an "x", which are missing (the resolver's Failure path).

#include "base/failure.h"
#include "db/localsql.h"

#include <QString>

#include <cstddef>
#include <cstdint>

inline int sqlFuzzOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto resolve = [](const QString &table) {
        if (table.contains(QLatin1Char('x'), Qt::CaseInsensitive))
            throw Failure(QStringLiteral("Table does not exist: ") + table);
        return QStringLiteral("main.") + db::localsql::quoteIdentifier(db::localsql::tableBaseName(table));
    };
    try {
        const db::localsql::Translation translation = db::localsql::translate(sql, resolve);
        (void)db::localsql::tokenize(translation.sql);
    } catch (const Failure &) {
        // Text that is no statement is refused cleanly.
    }
    return 0;
}
