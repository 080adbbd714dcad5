#include "db/rowcopy.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/query.h"
#include "db/sqlite.h"
#include "db/table.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace db {

namespace {

bool isFloatType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd;
}

bool fitsField(FieldType type, qint64 n)
{
    if (type == FieldType::SmallInt)
        return n >= -32768 && n <= 32767;
    return n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

} // namespace

RowCopy::RowCopy(Query &source, Table &destination, const QList<Column> &columns, const Completion &completion)
    : m_source(source)
    , m_destination(destination)
    , m_columns(columns)
    , m_completion(completion)
{
    if (!source.Active() || !destination.Active())
        throw Failure(QStringLiteral("A row copy needs an open query and an open table"));
    m_fields = destination.m_info->fields;
    for (const FieldDef &def : std::as_const(source.m_columns))
        m_sourceTypes.append(def.type);
    for (const Column &c : std::as_const(m_columns)) {
        if (c.destination < 0 || c.destination >= m_fields.size() || c.source < 0 || c.source >= m_sourceTypes.size())
            throw Failure(QStringLiteral("A row copy maps a field that is not there"));
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_completion.outputs.contains(i))
            m_bindOrder.append(i);
    }
    m_direct = destination.takesRowsUnchecked();
    destination.insertStatement();
}

RowCopy::~RowCopy()
{
    // The direct route binds texts in place from the query's row; none may outlive it.
    if (m_destination.m_insert)
        m_destination.m_insert->clearBindings();
}

void RowCopy::appendCurrent()
{
    m_destination.checkActive();
    if (m_direct && appendDirect())
        return;
    appendGeneral();
}

// Binds one value straight from the query's row when it is one of the common cases;
// false (nothing bound) for the rest. The rules are those of reading the column as a
// field value (Query::currentValue, Field::AsInteger...) and converting it for the field
// (convertForField, toStorage).
bool RowCopy::bindDirect(const Column &c, const FieldDef &def, FieldType sourceType, sqlite3_stmt *from,
                         sqlite3_stmt *to) const
{
    const int at = c.destination + 1;
    switch (sqlite3_column_type(from, c.source)) {
    case SQLITE_NULL:
        // Read as it is or as a text: NULL (an empty text is stored as NULL). As a
        // number: the zero of a numeric field.
        if (c.read == Read::Value || c.read == Read::Text)
            sqlite3_bind_null(to, at);
        else if (c.read == Read::Integer && (isIntegerType(def.type) && def.type != FieldType::AutoInc))
            sqlite3_bind_int(to, at, 0);
        else if (c.read == Read::Float && (def.type == FieldType::Float || def.type == FieldType::Bcd || def.type == FieldType::Currency))
            sqlite3_bind_double(to, at, 0.0);
        else
            return false;
        return true;
    case SQLITE_INTEGER: {
        if (sourceType == FieldType::Boolean && def.type == FieldType::Boolean && c.read == Read::Value) {
            sqlite3_bind_int(to, at, sqlite3_column_int64(from, c.source) != 0 ? 1 : 0);
            return true;
        }
        if (!isIntegerType(sourceType) || c.read == Read::Text)
            return false;
        const qint64 n = sqlite3_column_int64(from, c.source);
        if (!fitsField(FieldType::Integer, n))
            return false;   // the field value is a 32-bit integer: the general route cuts it
        if (isIntegerType(def.type) && c.read != Read::Float) {
            if (!fitsField(def.type, n))
                return false;   // out of range: the general route raises the error
            sqlite3_bind_int64(to, at, n);
        } else if (isFloatType(def.type)) {
            sqlite3_bind_double(to, at, double(n));
        } else {
            return false;
        }
        return true;
    }
    case SQLITE_FLOAT: {
        if (!isFloatType(sourceType) || (c.read != Read::Value && c.read != Read::Float))
            return false;
        double d = sqlite3_column_double(from, c.source);
        if (!std::isfinite(d) || !isFloatType(def.type))
            return false;
        if (def.type == FieldType::Currency)
            d = std::round(d * 10000.0) / 10000.0;
        sqlite3_bind_double(to, at, d);
        return true;
    }
    case SQLITE_TEXT: {
        if (!isTextType(sourceType) || (c.read != Read::Value && c.read != Read::Text) || !isTextType(def.type))
            return false;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(from, c.source));
        const int bytes = sqlite3_column_bytes(from, c.source);
        if (bytes == 0) {
            sqlite3_bind_null(to, at);
            return true;
        }
        // A text of no more bytes than the field has characters fits it as it is;
        // a longer one is cut by the general route, by characters.
        if (def.type == FieldType::String && def.size > 0 && bytes > def.size)
            return false;
        sqlite3_bind_text(to, at, text, bytes, SQLITE_STATIC);
        return true;
    }
    default:
        return false;
    }
    return false;
}

QVariant RowCopy::readColumn(const Column &c) const
{
    const Field &column = m_source.Fields(c.source);
    switch (c.read) {
    case Read::Value: return column.Value();
    case Read::Integer: return column.AsInteger();
    case Read::Float: return column.AsFloat();
    case Read::Text: return column.AsString();
    }
    return QVariant();
}

// Binds every field of the row from the query's current row, as the general route would
// store it, and runs the insert; false (with nothing run) when the query is not standing
// on its current row. A value outside the common cases is converted the general way.
bool RowCopy::appendDirect()
{
    if (!m_source.m_statement || m_source.m_position != m_source.RecNo() || m_source.Eof())
        return false;
    sqlite3_stmt *from = m_source.m_statement->handle();
    sqlite::Statement &insert = *m_destination.m_insert;
    sqlite3_stmt *to = insert.handle();

    // Fields that no column reaches stay NULL.
    for (int field : std::as_const(m_bindOrder))
        sqlite3_bind_null(to, field + 1);

    for (const Column &c : std::as_const(m_columns)) {
        if (m_completion.outputs.contains(c.destination))
            continue;
        const FieldDef &def = m_fields.at(c.destination);
        if (!bindDirect(c, def, m_sourceTypes.at(c.source), from, to))
            insert.bind(c.destination + 1, toStorage(def.type, convertForField(def, readColumn(c))));
    }

    if (m_completion.complete) {
        QVariantList row(m_fields.size());
        for (const Column &c : std::as_const(m_columns)) {
            if (m_completion.inputs.contains(c.destination))
                row[c.destination] = convertForField(m_fields.at(c.destination), readColumn(c));
        }
        m_completion.complete(row, m_fields);
        for (int output : std::as_const(m_completion.outputs))
            insert.bind(output + 1, toStorage(m_fields.at(output).type, row.at(output)));
    }
    m_destination.execInsert();
    return true;
}

void RowCopy::appendGeneral()
{
    QVariantList row(m_fields.size());
    for (const Column &c : std::as_const(m_columns))
        row[c.destination] = convertForField(m_fields.at(c.destination), readColumn(c));
    if (m_completion.complete)
        m_completion.complete(row, m_fields);
    m_destination.appendRecord(row);
}

} // namespace db
