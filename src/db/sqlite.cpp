/*
 * Wraps the SQLite C API. Connection owns a database handle, Statement owns a prepared statement
 * on one connection, and Transaction issues a BEGIN that is rolled back unless it is committed.
 * Failing calls are turned into Failure with SQLite's message. A connection counts schema-changing
 * statements through an authorizer and registers the LOCALSQL collation on request.
 * setTemporaryDirectory sets SQLite's process-wide temporary folder.
 */
#include "db/sqlite.h"

#include "base/failure.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace db::sqlite {

void ConnectionCloser::operator()(sqlite3 *db) const
{
    // sqlite3_close_v2 defers the real close until every statement on the handle is finalized.
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt *s) const
{
    sqlite3_finalize(s);
}

Connection::Connection(const QString &fileName)
    : Connection(fileName, Options())
{
}

Connection::Connection(const QString &fileName, Options options)
{
    // Memory statistics cost a mutex per allocation and nothing reads them; this must
    // precede the library's initialisation, so it can only succeed on the first connection.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(configured);
    sqlite3 *raw = nullptr;
    // One thread uses a connection: no per-call mutex.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (options.create)
        flags |= SQLITE_OPEN_CREATE;
    // With NOFOLLOW the open fails when the file is a symbolic link.
    if (!options.followLinks)
        flags |= SQLITE_OPEN_NOFOLLOW;
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &raw, flags, nullptr);
    m_db.reset(raw);   // owned even on failure: a failed open still allocates a handle
    if (rc != SQLITE_OK)
        throw Failure(QStringLiteral("%1: %2").arg(fileName, lastError()));
    // Extended codes are on, which is why lastErrorIsDamage masks off the upper bits.
    sqlite3_extended_result_codes(raw, 1);
    // Double-quoted text is taken only as an identifier, so a misspelled column name in quotes
    // fails instead of becoming a string literal.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The callback keeps this pointer, so the Connection must stay at its address for as long as
    // the handle lives.
    sqlite3_set_authorizer(raw, &Connection::authorize, this);
}

int Connection::authorize(void *self, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        // The authorizer runs while a statement is prepared, so this counts prepared schema
        // changes, whether or not they are later run. It never denies an action.
        ++static_cast<Connection *>(self)->m_schemaGeneration;
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

void Connection::exec(const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // sqlite3_exec's own message is preferred. sqlite3_free accepts null.
        const QString text = message ? QString::fromUtf8(message) : lastError();
        sqlite3_free(message);
        throw Failure(text);
    }
}

bool Connection::lastErrorIsDamage() const
{
    if (!m_db)
        return false;
    // Masking gives the primary code: an extended corruption code such as SQLITE_CORRUPT_VTAB
    // counts as SQLITE_CORRUPT.
    const int code = sqlite3_errcode(m_db.get()) & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

QString Connection::lastError() const
{
    // Without a handle there is no message to read.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QStringLiteral("out of memory");
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db.get());
}

int Connection::changes() const
{
    return sqlite3_changes(m_db.get());
}

bool Connection::inTransaction() const
{
    // Autocommit is off only between BEGIN and its COMMIT or ROLLBACK.
    return !sqlite3_get_autocommit(m_db.get());
}

// SQLite keeps text as UTF-8: comparing it as such spares a conversion of both texts
// to UTF-16 per comparison, which dominated large sorts. ASCII texts (nearly all) are
// folded byte by byte; others go through QString, with the same result.
static int compareLocal(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    if (lengthA == lengthB && std::memcmp(a, b, size_t(lengthA)) == 0)
        return 0;   // the common case in sorted and grouped lists
    const auto *left = static_cast<const unsigned char *>(a);
    const auto *right = static_cast<const unsigned char *>(b);
    const int common = std::min(lengthA, lengthB);
    bool ascii = true;
    int exact = 0;
    for (int i = 0; i < common; ++i) {
        const unsigned char l = left[i];
        const unsigned char r = right[i];
        // A byte with the high bit set in either text switches to the QString comparison below.
        if ((l | r) & 0x80) {
            ascii = false;
            break;
        }
        if (l == r)
            continue;
        // Only A–Z are folded, by adding 32 to reach the lowercase letter.
        const unsigned char fl = (l >= 'A' && l <= 'Z') ? l + 32 : l;
        const unsigned char fr = (r >= 'A' && r <= 'Z') ? r + 32 : r;
        if (fl != fr)
            return fl < fr ? -1 : 1;
        // The first difference in case only is kept as the tiebreak: "abc" against "aBc" folds
        // equal, 'b' (98) is above 'B' (66), so exact is 1 and uppercase sorts first.
        if (exact == 0)
            exact = l < r ? -1 : 1;
    }
    if (ascii) {
        // The tail of the longer text is also checked for non-ASCII bytes before the ASCII result
        // is trusted.
        for (int i = common; i < std::max(lengthA, lengthB) && ascii; ++i)
            ascii = !(((lengthA > lengthB) ? left : right)[i] & 0x80);
    }
    if (ascii) {
        // A text that equals the start of another, ignoring case, sorts first: "ab" before "ABC".
        if (lengthA != lengthB)
            return lengthA < lengthB ? -1 : 1;
        return exact;
    }
    const QString l = QString::fromUtf8(static_cast<const char *>(a), lengthA);
    const QString r = QString::fromUtf8(static_cast<const char *>(b), lengthB);
    // Non-ASCII texts compare ignoring case first, then by case as the tiebreak, which is the same
    // order as the byte route.
    const int folded = QStringView(l).compare(r, Qt::CaseInsensitive);
    if (folded != 0)
        return folded;
    return QStringView(l).compare(r, Qt::CaseSensitive);
}

void Connection::registerLocalCollation()
{
    // Registering for UTF-8 makes SQLite pass the stored bytes without converting them.
    const int rc = sqlite3_create_collation_v2(m_db.get(), "LOCALSQL", SQLITE_UTF8, nullptr,
                                               &compareLocal, nullptr);
    if (rc != SQLITE_OK)
        throw Failure(lastError());
}

void setTemporaryDirectory(const QString &folder)
{
    // Another session's connection may be sorting on another thread: the setting is left
    // alone when it does not change.
    const QByteArray wanted = QFile::encodeName(folder);
    // Returns early when the setting would not change, whether both are empty or both are the same
    // folder.
    if ((folder.isEmpty() && !sqlite3_temp_directory)
        || (sqlite3_temp_directory && !folder.isEmpty() && wanted == QByteArray(sqlite3_temp_directory)))
        return;
    char *previous = sqlite3_temp_directory;
    // SQLite requires this variable to hold memory from sqlite3_mprintf. The old value is freed
    // only after the new one is in place.
    sqlite3_temp_directory = folder.isEmpty() ? nullptr : sqlite3_mprintf("%s", QFile::encodeName(folder).constData());
    sqlite3_free(previous);
}

Statement::Statement(Connection &db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    // The tail pointer is not read, so only the first statement of sql is prepared.
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &raw, nullptr);
    // Ownership is taken before the error check, as in Connection.
    m_stmt.reset(raw);
    if (rc != SQLITE_OK)
        throw Failure(db.lastError());
    // SQL made only of whitespace or comments prepares with SQLITE_OK but no statement.
    if (!raw)
        throw Failure(QStringLiteral("Empty SQL statement"));
}

static void check(Connection &db, int rc)
{
    if (rc != SQLITE_OK)
        throw Failure(db.lastError());
}

void Statement::bind(int index, const QVariant &value)
{
    // An invalid or null variant binds NULL whatever its type.
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // A boolean binds as 0 or 1.
        bindInt(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        break;
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        break;
    default:
        // Every other type, a QString among them, binds as the text QVariant::toString gives.
        bindText(index, value.toString());
        break;
    }
}

void Statement::bindNull(int index)
{
    check(m_db, sqlite3_bind_null(m_stmt.get(), index));
}

void Statement::bindInt(int index, qint64 value)
{
    check(m_db, sqlite3_bind_int64(m_stmt.get(), index, value));
}

void Statement::bindDouble(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_stmt.get(), index, value));
}

void Statement::bindText(int index, const QString &value)
{
    // The length is in bytes: two per UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the text.
    check(m_db, sqlite3_bind_text16(m_stmt.get(), index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT));
}

void Statement::bindBlob(int index, const QByteArray &value)
{
    check(m_db, sqlite3_bind_blob(m_stmt.get(), index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
}

int Statement::parameterIndex(const QString &name) const
{
    // The name must include its prefix, as in ":id". The result is 0 when no parameter has that
    // name.
    return sqlite3_bind_parameter_index(m_stmt.get(), name.toUtf8().constData());
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_stmt.get());
}

QString Statement::parameterName(int index) const
{
    const char *name = sqlite3_bind_parameter_name(m_stmt.get(), index);
    if (!name)
        return QString();
    QString text = QString::fromUtf8(name);
    // Unlike parameterIndex, the name comes back without its ':', '@' or '$'.
    if (text.startsWith(QLatin1Char(':')) || text.startsWith(QLatin1Char('@')) || text.startsWith(QLatin1Char('$')))
        text.remove(0, 1);
    return text;
}

void Statement::clearBindings()
{
    // Bindings become NULL, but the statement is not reset.
    sqlite3_clear_bindings(m_stmt.get());
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is read before the reset, so the reset cannot replace it.
    const QString message = m_db.lastError();
    sqlite3_reset(m_stmt.get());
    throw Failure(message);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt.get());
}

void Statement::exec()
{
    // Rows are stepped through and discarded. The reset lets the statement run again; when next
    // throws, it has already reset.
    while (next()) {
    }
    reset();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt.get());
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt.get(), column));
}

QString Statement::columnDeclType(int column) const
{
    const char *type = sqlite3_column_decltype(m_stmt.get(), column);
    // There is no declared type for an expression column, so the result is an empty string.
    return type ? QString::fromUtf8(type) : QString();
}

StorageClass Statement::storageClass(int column) const
{
    switch (sqlite3_column_type(m_stmt.get(), column)) {
    case SQLITE_INTEGER: return StorageClass::Integer;
    case SQLITE_FLOAT: return StorageClass::Float;
    case SQLITE_TEXT: return StorageClass::Text;
    case SQLITE_BLOB: return StorageClass::Blob;
    default: return StorageClass::Null;
    }
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt.get(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt.get(), column);
}

QString Statement::text(int column) const
{
    // The length is read after the UTF-16 conversion, so it counts UTF-16 bytes; halved, it gives
    // the number of char16_t units.
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_stmt.get(), column));
    const int bytes = sqlite3_column_bytes16(m_stmt.get(), column);
    return data ? QString::fromUtf16(data, bytes / 2) : QString();
}

QByteArrayView Statement::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt.get(), column));
    // The view points into SQLite's memory and is valid only until the statement steps or resets.
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt.get(), column)) : QByteArrayView();
}

QByteArray Statement::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt.get(), column);
    const int bytes = sqlite3_column_bytes(m_stmt.get(), column);
    return data ? QByteArray(static_cast<const char *>(data), bytes) : QByteArray();
}

QVariant Statement::value(int column) const
{
    switch (storageClass(column)) {
    case StorageClass::Integer: return QVariant(int64(column));
    case StorageClass::Float: return QVariant(real(column));
    case StorageClass::Text: return QVariant(text(column));
    case StorageClass::Blob: return QVariant(blob(column));
    case StorageClass::Null: break;
    }
    return QVariant();
}

Transaction::Transaction(Connection &db)
    : m_db(db)
{
    // A plain BEGIN is deferred: no lock is taken until the first read or write.
    m_db.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    // A transaction whose COMMIT threw still has m_done false, so it is rolled back here.
    if (!m_done) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const Failure &) {
            // A rollback that fails leaves nothing to undo; destructors never throw.
        }
    }
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    // Set only after COMMIT succeeds.
    m_done = true;
}

} // namespace db::sqlite
