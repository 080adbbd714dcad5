#pragma once

#include "db/fielddefs.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3_stmt;

namespace db {

class Query;
class Table;
namespace sqlite { class Statement; }

// Appends the current row of an open query to an open working table, value by value
// from SQLite to SQLite. The result is the same as reading each column as a field value,
// converting it for the destination field and appending the record (the table's checks
// and messages included), but the common cases take no variant, no string copy and no
// cursor work; anything else takes the general route for that row. Batch copies of
// millions of cost lines spend most of their time here.
class RowCopy
{
public:
    // How a query column is read before it is converted for its field: as it is (NULL
    // stays NULL), or as AsInteger, AsFloat or AsString read it (NULL reads 0 or empty).
    enum class Read { Value, Integer, Float, Text };

    struct Column
    {
        int destination;   // field of the table
        int source;        // column of the query
        Read read = Read::Value;
    };

    // Completes a row from the values already converted for their fields: reads the
    // fields listed in inputs and sets those listed in outputs.
    struct Completion
    {
        QList<int> inputs;
        QList<int> outputs;
        std::function<void(QVariantList &row, const QList<FieldDef> &fields)> complete;
    };

    // Both datasets open; the table must outlive the copier.
    RowCopy(Query &source, Table &destination, const QList<Column> &columns, const Completion &completion = {});
    ~RowCopy();
    RowCopy(const RowCopy &) = delete;
    RowCopy &operator=(const RowCopy &) = delete;

    // Appends the query's current record. Throws Failure as Table::appendRecord does.
    void appendCurrent();

    // Whether the destination takes rows without per-row checks (no required fields,
    // no limits, no referential links, no autoincrement); for tests.
    bool direct() const { return m_direct; }

private:
    bool appendDirect();
    void appendGeneral();
    bool bindDirect(const Column &c, const FieldDef &def, FieldType sourceType, sqlite3_stmt *from, sqlite3_stmt *to) const;
    QVariant readColumn(const Column &c) const;

    Query &m_source;
    Table &m_destination;
    QList<Column> m_columns;
    Completion m_completion;
    QList<FieldDef> m_fields;          // of the destination
    QList<FieldType> m_sourceTypes;    // of the query's columns
    QList<int> m_bindOrder;            // destination fields not written by the completion
    bool m_direct = false;
};

} // namespace db
