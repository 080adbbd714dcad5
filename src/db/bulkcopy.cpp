/*
 * Builds and runs a single SQLite INSERT ... SELECT that copies a translated local-SQL query into
 * a working table, and registers the SQL functions that statement uses to convert values. prepare
 * checks the table and every mapping; it then either stores the statement or stores a reason in
 * m_why and returns false. For each mapped column, conversion chooses the expression that turns
 * the source value into the field's value, and the ob_ functions do that work inside the engine.
 * run executes the stored statement and reports progress from a project table's scan. prepare must
 * succeed before run, and the functions must be registered on the connection that runs the
 * statement.
 */
#include "db/bulkcopy.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/localsql.h"
#include "db/reflinks.h"
#include "db/session.h"
#include "db/sqlite.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace db {

namespace {

using localsql::quoteIdentifier;

// The first bytes of text that hold at most size UTF-16 units, as QString::truncate
// counts them (a character beyond the basic plane counts two).
int cutBytes(const unsigned char *text, int bytes, int size)
{
    int units = 0;
    int at = 0;
    while (at < bytes) {
        const unsigned char lead = text[at];
        // The lead byte gives the UTF-8 sequence length: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. A four-byte character is outside the basic plane and
        // takes two UTF-16 units.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int width = length == 4 ? 2 : 1;
        // Stops before any character that would not fit whole. With size 3 and the text a, é and
        // then a four-byte character, a takes 1 unit and é brings it to 3. The last character
        // would make 5, so 3 bytes are kept.
        if (units + width > size)
            break;
        units += width;
        // Clamped to bytes, so a sequence cut short at the end of the text cannot step past it.
        at = std::min(bytes, at + length);
    }
    return at;
}

void cutFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    const int size = sqlite3_value_int(argv[1]);
    // A text with no more bytes than size already fits, because each UTF-16 unit needs at least
    // one UTF-8 byte.
    const int keep = bytes <= size ? bytes : cutBytes(text, bytes, size);
    // An empty result is stored as NULL; a text that needs no cut is passed on as the original
    // value.
    if (keep == 0)
        sqlite3_result_null(context);
    else if (keep == bytes)
        sqlite3_result_value(context, argv[0]);
    else
        sqlite3_result_text(context, reinterpret_cast<const char *>(text), keep, SQLITE_TRANSIENT);
}

// Sets ok to false and raises an SQL error for NaN or infinity, which fails the whole statement;
// the caller then sets no other result.
double finite(sqlite3_context *context, sqlite3_value *value, bool &ok)
{
    const double d = sqlite3_value_double(value);
    ok = std::isfinite(d);
    if (!ok)
        sqlite3_result_error(context, "a number field holds a value that is not a finite number", -1);
    return d;
}

// NULL stays NULL; a value that is not a finite number is an error; money keeps four places.
void numberResult(sqlite3_context *context, sqlite3_value *value, bool money)
{
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    bool ok = false;
    const double d = finite(context, value, ok);
    if (ok)
        sqlite3_result_double(context, money ? std::round(d * 10000.0) / 10000.0 : d);
}

void moneyFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    numberResult(context, argv[0], true);
}

void realFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    numberResult(context, argv[0], false);
}

void trimFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // ASCII text, the usual kind, is trimmed in place: the only ASCII characters QString
    // counts as white space are the blank and tab to carriage return.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const bool ascii = std::all_of(text, text + bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        int from = 0;
        int to = bytes;
        while (from < to && space(text[from]))
            ++from;
        while (to > from && space(text[to - 1]))
            --to;
        // SQLITE_TRANSIENT makes SQLite copy the slice, because it points into the argument's own
        // buffer.
        sqlite3_result_text(context, text + from, to - from, SQLITE_TRANSIENT);
        return;
    }
    // Text that is not ASCII goes through QString, so QString's full Unicode set of white space is
    // trimmed.
    const QByteArray trimmed = QString::fromUtf8(text, bytes).trimmed().toUtf8();
    sqlite3_result_text(context, trimmed.constData(), int(trimmed.size()), SQLITE_TRANSIENT);
}

bool isNumberType(FieldType type)
{
    // SmallInt, Integer and AutoInc count as numbers here, so they can feed Float and Currency
    // fields.
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::SmallInt
        || type == FieldType::Integer || type == FieldType::AutoInc;
}

// The SQL that stores column as the field stores a value read from it; empty when that
// takes more than SQL states plainly. projectText: the column is a text field of a project
// table, whose values are never empty (an empty field reads NULL) and never longer than the
// field's size in bytes, which bounds their length in UTF-16 units (a character takes a
// byte at least, and one beyond the basic plane at least four): such a column fits a text
// field at least that size as it is, with no call that copies each value.
QString conversion(const FieldDef &def, const FieldDef &source, bool projectText, const QString &column)
{
    switch (def.type) {
    case FieldType::String:
        if (!isTextType(source.type))
            return QString();
        // For example, a project String of size 20 going into a String field of size 30 needs no
        // ob_cut, because every value already fits. A source of size 0, or one larger than the
        // field, still goes through ob_cut.
        if (projectText && source.type == FieldType::String && source.size > 0 && source.size <= def.size)
            return column;
        // A field with no size gets no cut; empty text is only turned into NULL.
        return def.size > 0 ? QStringLiteral("ob_cut(%1, %2)").arg(column).arg(def.size)
                            : QStringLiteral("nullif(%1, '')").arg(column);
    case FieldType::Memo:
    case FieldType::FmtMemo:
        return isTextType(source.type) ? QStringLiteral("nullif(%1, '')").arg(column) : QString();
    case FieldType::SmallInt:
        // Integer-like and Boolean fields take columns of matching types unchanged; any other
        // source returns empty, which refuses the bulk copy.
        return source.type == FieldType::SmallInt ? column : QString();
    case FieldType::Integer:
        return isIntegerType(source.type) ? column : QString();
    case FieldType::Float:
        return isNumberType(source.type) ? QStringLiteral("ob_real(%1)").arg(column) : QString();
    case FieldType::Currency:
        return isNumberType(source.type) ? QStringLiteral("ob_money(%1)").arg(column) : QString();
    case FieldType::Boolean:
        return source.type == FieldType::Boolean ? column : QString();
    default:
        return QString();
    }
}

} // namespace

void registerConversionFunctions(sqlite::Connection &db)
{
    struct Function
    {
        const char *name;
        int arguments;
        void (*body)(sqlite3_context *, int, sqlite3_value **);
    };
    for (const Function &f : {Function{"ob_cut", 2, cutFunction}, Function{"ob_money", 1, moneyFunction},
                              Function{"ob_real", 1, realFunction}, Function{"ob_trim", 1, trimFunction}}) {
        // Each function is registered for UTF-8 text as deterministic and innocuous; a failed
        // registration throws the connection's last error.
        const int rc = sqlite3_create_function_v2(db.handle(), f.name, f.arguments,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, f.body,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw Failure(db.lastError());
    }
}

BulkCopy::BulkCopy(Session &session, const QString &queryDatabase, const QStringList &querySql,
                   const QString &tableDatabase, const QString &tableName)
    : m_session(session)
    , m_queryDatabase(queryDatabase)
    , m_querySql(querySql)
    , m_tableDatabase(tableDatabase)
    , m_tableName(tableName)
{
}

void BulkCopy::map(const QString &field, const QString &column)
{
    // Mappings keep the order of the calls, and that order sets the column order of the INSERT.
    m_mappings.append({field, column});
}

void BulkCopy::compute(const QString &field, const QString &expression)
{
    m_computed.append({field, expression});
}

bool BulkCopy::prepare()
{
    // The previous statement, reason and field list are cleared first, so after a refusal
    // statement() is empty and run() throws.
    m_statement.clear();
    m_why.clear();
    m_filled.clear();
    Engine &engine = m_session.engine();
    const QString queryFolder = m_session.folderOf(m_queryDatabase);
    const QString tableFolder = m_session.folderOf(m_tableDatabase);

    const auto table = engine.table(tableFolder, m_tableName);
    // The refusals are checked in order: the table must be a writable working table, no field may
    // be required, auto-increment or range-checked, and the table must have no referential links.
    // The first that fails stops prepare, with its reason in why().
    if (table->kind != TableInfo::Kind::Working || table->readOnly) {
        m_why = QStringLiteral("%1 is not a working table").arg(table->tableName);
        return false;
    }
    for (const FieldDef &def : table->fields) {
        if (def.required || def.type == FieldType::AutoInc || !def.minValue.isEmpty() || !def.maxValue.isEmpty()) {
            m_why = QStringLiteral("%1 checks the field %2 of every row").arg(table->tableName, def.name);
            return false;
        }
    }
    if (!dependencies(engine, *table).isEmpty()) {
        m_why = QStringLiteral("%1 has referential links").arg(table->tableName);
        return false;
    }

    // Whether every table the query reads is a project table: then each column that has a
    // declared type is a project table's field.
    bool projectTablesOnly = true;
    // The callback is called for each table the query names. It resolves the table to its SQL
    // reference and turns projectTablesOnly off for any table that is not Paradox.
    const localsql::Translation translation =
        localsql::translate(m_querySql.join(QLatin1Char('\n')), [&](const QString &name) {
            const auto read = engine.table(queryFolder, name);
            projectTablesOnly = projectTablesOnly && read->kind == TableInfo::Kind::Paradox;
            return read->sqlRef;
        });
    if (!translation.parameters.isEmpty()) {
        m_why = QStringLiteral("the query takes parameters");
        return false;
    }
    QStringList names;
    QList<FieldDef> types;
    {
        // The translated query is prepared here only to read its column names and declared types;
        // the statement goes out of scope at the end of the block.
        sqlite::Statement source(engine.connection(), translation.sql);
        for (int i = 0; i < source.columnCount(); ++i) {
            names.append(source.columnName(i));
            types.append(parseDeclaredType(source.columnDeclType(i)));
        }
    }

    QStringList fields;
    QStringList converted;
    QStringList outer;
    for (const auto &[field, column] : std::as_const(m_mappings)) {
        const int at = table->fieldIndex(field);
        // A field or column that does not exist throws a Failure instead of returning false.
        if (at < 0)
            throw Failure(QStringLiteral("Field '%1' not found").arg(field));
        const auto found = std::find_if(names.cbegin(), names.cend(), [&column](const QString &name) {
            return name.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (found == names.cend())
            throw Failure(QStringLiteral("Field '%1' not found").arg(column));
        const FieldDef &def = table->fields.at(at);
        const QString expression = conversion(def, types.at(int(found - names.cbegin())), projectTablesOnly,
                                              QStringLiteral("ob_source.") + quoteIdentifier(*found));
        // A single column that SQL cannot convert refuses the whole copy, and m_filled is cleared
        // so filledFields lists nothing.
        if (expression.isEmpty()) {
            m_filled.clear();
            m_why = QStringLiteral("the column %1 needs a conversion for the field %2").arg(column, def.name);
            return false;
        }
        fields.append(quoteIdentifier(def.name));
        m_filled.append(def.name);
        converted.append(expression + QLatin1String(" AS ") + quoteIdentifier(def.name));
        // The outer entry starts as just the field's name, so the outer SELECT passes the
        // converted value through unless compute replaces it.
        outer.append(quoteIdentifier(def.name));
    }
    for (const auto &[field, expression] : std::as_const(m_computed)) {
        const int at = table->fieldIndex(field);
        if (at < 0)
            throw Failure(QStringLiteral("Field '%1' not found").arg(field));
        const QString name = quoteIdentifier(table->fields.at(at).name);
        // A computed expression goes in the outer SELECT, over ob_row, whose columns hold the
        // converted values under the field names. A field that is both mapped and computed keeps
        // its place but takes the expression.
        const qsizetype mapped = fields.indexOf(name);
        if (mapped >= 0) {
            outer[mapped] = expression;
        } else {
            fields.append(name);
            m_filled.append(table->fields.at(at).name);
            outer.append(expression);
        }
    }
    // With nothing mapped and nothing computed there is nothing to insert, so the copy is refused.
    if (fields.isEmpty()) {
        m_filled.clear();
        m_why = QStringLiteral("nothing is mapped");
        return false;
    }
    // The query's own order (ORDER BY) carries through: its result is the only source of
    // each enclosing SELECT, which neither sorts nor groups.
    m_statement = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (SELECT %4 FROM (%5) AS ob_source) AS ob_row")
                      .arg(table->sqlRef, fields.join(QLatin1String(", ")), outer.join(QLatin1String(", ")),
                           converted.join(QLatin1String(", ")), translation.sql);
    // For Qty mapped from Amount into a Float field, the stored statement reads INSERT INTO t
    // (Qty) SELECT Qty FROM (SELECT ob_real(ob_source.Amount) AS Qty FROM (query) AS ob_source) AS
    // ob_row, with the identifiers quoted.
    return true;
}

qint64 BulkCopy::run(const std::function<void(qint64, qint64)> &progress)
{
    // run needs a successful prepare: an empty statement means prepare was never called or refused
    // the copy.
    if (m_statement.isEmpty())
        throw Failure(QStringLiteral("The bulk copy into %1 was not prepared").arg(m_tableName));
    Engine &engine = m_session.engine();
    std::shared_ptr<const TableInfo> measured;
    // Without a progress table, start is value-initialized and now equals start, so progress
    // reports 0 of 0 throughout.
    if (!m_progressTable.isEmpty())
        measured = engine.table(m_session.folderOf(m_queryDatabase), m_progressTable);
    const ParadoxTables::ScanProgress start = measured ? engine.scanProgress(*measured) : ParadoxTables::ScanProgress{};
    const qint64 records = qint64(start.records);
    const auto visited = [&] {
        const ParadoxTables::ScanProgress now = measured ? engine.scanProgress(*measured) : start;
        // Counts the records read since the copy began, capped at the total so a longer scan never
        // reports more than records.
        return std::min(records, qint64(now.visited - start.visited));
    };

    progress(0, records);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    const qint64 rows = engine.runWithProgress(m_statement, [&] {
        // Reports (and so a cancel) ten times a second.
        const qint64 now = clock.elapsed();
        // The callback may run far more often; progress reaches the caller at most once per 100 ms
        // of wall time, and an exception it throws leaves through runWithProgress.
        if (now - last < 100)
            return;
        last = now;
        progress(visited(), records);
    });
    // A final report of records out of records marks the end, even when the scan count stopped
    // short.
    progress(records, records);
    return rows;
}

} // namespace db
