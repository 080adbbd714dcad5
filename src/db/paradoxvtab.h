#pragma once

#include "db/fielddefs.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace paradox { class Table; }

namespace db {

namespace sqlite { class Connection; }
struct ParadoxVirtualTables;
struct ParadoxSnapshot;

// Project tables as SQLite virtual tables: a statement reads the records straight from
// a copy of the .db file, decoding only the fields it asks for, instead of the whole
// table being copied into SQLite rows first. Lookups by one column (the joins of the
// working-table build, FindKey, rowid fetches) use an index of that column made on first
// use and kept with the table. The values are exactly those of a copied table: NULL for
// empty fields, texts in UTF-8 from the table's code page, dates as "yyyy-MM-dd",
// logicals as 0 and 1.
class ParadoxTables
{
public:
    // Registers the module with the connection, which owns it from then on.
    explicit ParadoxTables(sqlite::Connection &db);

    // Creates main.<sqlName> over the records of source: a copy read into memory now (see
    // readPlainTable), or, for a table with fields that only the reader decodes (memos,
    // blobs, times, BCD), every value decoded now and kept in the engine's stored form with
    // the given types. A copy of the same file, unchanged since, that another connection of
    // this process holds is shared instead of read again. The columns are declared as given
    // ("name TYPE"), one per field. Throws Failure.
    void load(const QString &sqlName, paradox::Table &source, const QList<FieldType> &types,
              const QStringList &columnDeclarations);

    // How many records full scans of main.<sqlName> on this connection have visited since it
    // was made, and how many it holds: the progress of a statement that reads it through.
    struct ScanProgress
    {
        quint64 visited = 0;
        quint64 records = 0;
    };
    ScanProgress scanProgress(const QString &sqlName) const;

    // How many files' copies the connections of this process hold between them.
    static int copiesInMemory();

private:
    static std::shared_ptr<ParadoxSnapshot> makeSnapshot(paradox::Table &source, const QList<FieldType> &types);
    void install(const QString &sqlName, const std::shared_ptr<ParadoxSnapshot> &snapshot);

    sqlite::Connection &m_db;
    ParadoxVirtualTables *m_tables = nullptr;   // owned by the connection
};

} // namespace db
