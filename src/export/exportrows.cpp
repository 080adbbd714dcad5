/*
 * Runs one export query straight on the SQLite connection. prepare compiles the query's translated
 * SQL once and keeps each column's declared field type, run resets the statement and binds its one
 * parameter, and next steps through the rows. The readers take a column's value as SQLite stores
 * it when the storage class matches the declared type, and otherwise through the conversion the
 * query's fields use. count runs a second statement that wraps the query in SELECT count(*).
 */
#include "export/exportrows.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/field.h"
#include "db/query.h"
#include "db/session.h"
#include "db/sqlite.h"

using db::FieldType;
using db::sqlite::StorageClass;

namespace {

bool isTextField(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FmtMemo;
}

bool isIntegerField(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::AutoInc;
}

bool isFloatField(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd;
}

} // namespace

ExportRows::ExportRows(db::Query &query, db::Session &session)
    : m_query(query)
    , m_session(session)
{
}

ExportRows::~ExportRows() = default;

void ExportRows::prepare()
{
    // The statement and its columns are kept for every later run, so the SQL is compiled once.
    if (m_statement)
        return;
    const QString sql = m_query.translatedSQL();
    db::sqlite::Connection &connection = m_session.engine().connection();
    try {
        m_statement = std::make_unique<db::sqlite::Statement>(connection, sql);
    } catch (const Failure &) {
        // Opening the query words the fault in full (a column missing from a damaged table
        // names the table's file); it fails the same way.
        m_query.Close();
        // Each parameter is set to 0 so the open needs no values; if Open throws, its Failure
        // leaves instead of this one, and if it opens after all the statement's own Failure is
        // thrown again.
        for (int i = 0; i < m_query.Parameters().Count(); ++i)
            m_query.Parameters().Items(i).setAsInteger(0);
        m_query.Open();
        m_query.Close();
        throw;
    }
    m_columns.clear();
    for (int i = 0; i < m_statement->columnCount(); ++i) {
        // The field type comes from the column's declared type and the name from the statement, so
        // column() can find it.
        db::FieldDef def = db::parseDeclaredType(m_statement->columnDeclType(i));
        def.name = m_statement->columnName(i);
        m_columns.append(def);
    }
}

void ExportRows::run()
{
    prepare();
    // Resetting first makes the statement start from its first row even when the last run was not
    // read to the end.
    m_statement->reset();
}

void ExportRows::run(int parameter)
{
    prepare();
    m_statement->reset();
    m_statement->bindInt(1, parameter);
}

bool ExportRows::next()
{
    return m_statement->next();
}

qint64 ExportRows::count(int parameter)
{
    prepare();
    // Made on first use and kept; the wrapped statement has a parameter only when the query has
    // one, so a query without one is counted unbound.
    if (!m_count)
        m_count = std::make_unique<db::sqlite::Statement>(
            m_session.engine().connection(), QStringLiteral("SELECT count(*) FROM (%1)").arg(m_query.translatedSQL()));
    m_count->reset();
    if (m_count->parameterCount() > 0)
        m_count->bindInt(1, parameter);
    m_count->next();
    const qint64 rows = m_count->int64(0);
    // count(*) gives one row; the reset after reading it leaves the statement ready for the next
    // count.
    m_count->reset();
    return rows;
}

int ExportRows::columnCount()
{
    prepare();
    return int(m_columns.size());
}

int ExportRows::column(QLatin1StringView name)
{
    prepare();
    // A linear search without regard to case; when two columns share a name, the first one wins.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw Failure(QStringLiteral("Field '%1' not found").arg(name));
}

// As the query converts a column of the current row: the common pairs of storage class and
// field type straight, the rest as the field's type says.
QVariant ExportRows::value(int column) const
{
    const FieldType type = m_columns.at(column).type;
    // An integer field takes the stored integer cut to int and a Boolean any nonzero value as
    // true; a float or a text of the matching kind is taken straight; every other pair, such as a
    // text stored in an integer field, goes through db::fromStorage.
    switch (m_statement->storageClass(column)) {
    case StorageClass::Null:
        return QVariant();
    case StorageClass::Integer:
        if (isIntegerField(type))
            return QVariant(int(m_statement->int64(column)));
        if (type == FieldType::Boolean)
            return QVariant(m_statement->int64(column) != 0);
        break;
    case StorageClass::Float:
        if (isFloatField(type))
            return QVariant(m_statement->real(column));
        break;
    case StorageClass::Text:
        if (isTextField(type))
            return QVariant(QString::fromUtf8(m_statement->utf8(column)));
        break;
    default:
        break;
    }
    return db::fromStorage(type, m_statement->value(column));
}

QByteArrayView ExportRows::utf8(int column, QByteArray &scratch) const
{
    switch (m_statement->storageClass(column)) {
    case StorageClass::Null:
        // NULL gives a view of no bytes, the same as Field::AsString's empty text.
        return QByteArrayView("", 0);
    case StorageClass::Text:
        if (isTextField(m_columns.at(column).type))
            return m_statement->utf8(column);
        break;
    default:
        break;
    }
    // The view then points into scratch, so it holds only until scratch is changed.
    scratch = db::displayText(value(column)).toUtf8();
    return scratch;
}

QString ExportRows::text(int column) const
{
    if (m_statement->storageClass(column) == StorageClass::Text && isTextField(m_columns.at(column).type))
        return QString::fromUtf8(m_statement->utf8(column));
    return db::displayText(value(column));
}

bool ExportRows::number(int column, double &result) const
{
    const FieldType type = m_columns.at(column).type;
    switch (m_statement->storageClass(column)) {
    case StorageClass::Null:
        result = 0;
        return true;
    case StorageClass::Integer:
        if (isIntegerField(type)) {
            // Cut to int first, as value() does, so both read an integer field alike.
            result = double(int(m_statement->int64(column)));
            return true;
        }
        break;
    case StorageClass::Float:
        if (isFloatField(type)) {
            result = m_statement->real(column);
            return true;
        }
        break;
    default:
        break;
    }
    // A text, a Boolean or any other pair gives false and leaves result as it was.
    return false;
}

qint64 ExportRows::integer(int column) const
{
    switch (m_statement->storageClass(column)) {
    case StorageClass::Null:
        return 0;
    case StorageClass::Integer:
        // Cut to int as in value(); anything else takes value()'s conversion.
        if (isIntegerField(m_columns.at(column).type))
            return int(m_statement->int64(column));
        break;
    default:
        break;
    }
    return value(column).toLongLong();
}
