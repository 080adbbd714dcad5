#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

struct ConnectionCloser { void operator()(sqlite3 *db) const; };
struct StatementFinalizer { void operator()(sqlite3_stmt *s) const; };

// One SQLite connection. Double-quoted string literals are switched off, so a
// literal that slipped through the dialect translation fails instead of being
// read as a column name.
class Connection
{
public:
    explicit Connection(const QString &fileName);   // throws Failure
    struct Options
    {
        bool create = true;         // make the file when it is missing
        bool followLinks = true;    // false: refuse a file name that is a symbolic link
    };
    Connection(const QString &fileName, Options options);   // throws Failure
    Connection(const Connection &) = delete;        // SQLite holds its address
    Connection &operator=(const Connection &) = delete;
    sqlite3 *handle() const { return m_db.get(); }

    void exec(const QString &sql);                  // one or more statements without parameters
    QString lastError() const;
    // Whether the last failure said the file is not a database or is damaged.
    bool lastErrorIsDamage() const;
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    // Registers LOCALSQL: texts compared without regard to case (Unicode case folding),
    // ties broken by the exact text so that the order is total.
    void registerLocalCollation();
    // Counts the statements prepared that create, drop, alter, attach or detach anything:
    // a statement prepared before the count last moved may describe columns that are gone.
    quint64 schemaGeneration() const { return m_schemaGeneration; }

private:
    static int authorize(void *self, int action, const char *, const char *, const char *, const char *);

    std::unique_ptr<sqlite3, ConnectionCloser> m_db;
    quint64 m_schemaGeneration = 0;
};

// Where SQLite puts its temporary files (large sorts); empty for the system default.
// Process-wide: the program runs one database session.
void setTemporaryDirectory(const QString &folder);

enum class StorageClass { Null, Integer, Float, Text, Blob };

class Statement
{
public:
    Statement(Connection &db, const QString &sql);  // throws Failure naming the SQLite error

    void bind(int index, const QVariant &value);    // 1-based; invalid QVariant binds NULL
    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString &value);
    void bindBlob(int index, const QByteArray &value);
    int parameterIndex(const QString &name) const;  // 0 when the statement has none of that name
    int parameterCount() const;
    QString parameterName(int index) const;         // without its ':'
    void clearBindings();

    bool next();                                    // true while a row is ready; throws Failure
    void reset();
    void exec();                                    // runs to completion

    int columnCount() const;
    QString columnName(int column) const;
    QString columnDeclType(int column) const;       // empty for an expression
    StorageClass storageClass(int column) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The text as SQLite holds it (UTF-8), without a copy: valid until the statement moves on.
    QByteArrayView utf8(int column) const;
    QByteArray blob(int column) const;
    QVariant value(int column) const;               // by storage class

    sqlite3_stmt *handle() const { return m_stmt.get(); }

private:
    Connection &m_db;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> m_stmt;
};

// BEGIN in the constructor; ROLLBACK in the destructor unless commit() ran.
class Transaction
{
public:
    explicit Transaction(Connection &db);
    ~Transaction();
    void commit();
private:
    Connection &m_db;
    bool m_done = false;
};

} // namespace db::sqlite
