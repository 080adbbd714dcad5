#pragma once

#include "db/fielddefs.h"
#include "db/paradoxvtab.h"
#include "db/sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

namespace db {

// A table as the engine serves it to datasets and queries.
struct TableInfo
{
    enum class Kind { Paradox, Working };
    Kind kind = Kind::Working;
    QString fileName;        // absolute path of the table's file
    QString tableName;       // the file's name without its extension
    QString sqlRef;          // the SQLite name to put in statements, schema-qualified
    QString vtabName;        // a project table's virtual table in main; empty for working tables
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    QString tableType;       // "PARADOX"
    int level = 7;           // Paradox table level (3, 4, 5, 7)
    bool readOnly = false;

    int fieldIndex(const QString &name) const;   // -1 when absent; any case
    const IndexDef *index(const QString &name) const;
    const IndexDef *primaryIndex() const;
};

// The SQL engine behind the session: one SQLite connection. Project tables (Paradox
// files) become virtual tables over a copy of their records (see ParadoxTables) when a
// statement first names them, and are read again when their files change; working
// tables are SQLite files of their own, "<name>.db", attached on use. Writes are gathered in one open transaction that is committed when a
// table closes, before the attachments change, and when the engine closes: the
// working tables are scratch data, and a commit per appended row would be slow.
class Engine
{
public:
    explicit Engine(const QString &scratchFolder);
    ~Engine();

    sqlite::Connection &connection() { return m_db; }

    // The file of a table in folder, the name given with or without ".db" and in any case; empty when absent.
    static QString findTableFile(const QString &folder, const QString &name);
    static QStringList folderEntries(const QDir &folder);
    // The file a new table of that name gets: an existing file of the name, or the name with ".db" added.
    static QString newTableFile(const QString &folder, const QString &name);

    // Loads or attaches the table; throws Failure naming it when it cannot.
    std::shared_ptr<const TableInfo> table(const QString &folder, const QString &name);

    void createTable(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                     const QList<IndexDef> &indexes);
    void deleteTable(const QString &folder, const QString &name);
    void addIndex(const QString &folder, const QString &name, const IndexDef &index);
    void deleteIndex(const QString &folder, const QString &name, const QString &indexName);

    void beginWrite();
    void commitWrites();

    // Runs one statement that changes working tables (an INSERT ... SELECT over project
    // tables, say) inside the open write, calling tick every few thousand steps of SQLite's
    // machine. An exception thrown by tick interrupts the statement, whose changes are then
    // undone (SQLite may undo the whole open write with it), and comes out of here; any other
    // failure throws Failure with the statement's changes undone. Returns the rows changed.
    qint64 runWithProgress(const QString &sql, const std::function<void()> &tick);
    // How far full scans of a project table have come (records visited so far, records held).
    ParadoxTables::ScanProgress scanProgress(const TableInfo &table) const;

    // For filling a new working table in bulk: its indexes go (their definitions stay) and
    // are made again by restoreIndexes, which sorts once instead of updating every index at
    // every row. A unique index over fields that are empty in every row is made for the rows
    // where they are not: no sort of a column of NULLs, and the same rule, since empty fields
    // never collide.
    // emptyFields: fields the fill leaves empty in every row (nothing is mapped to them); a
    // unique index over such fields alone is made at once for the rows where they are not,
    // so it costs nothing now and no look through the rows later.
    void suspendIndexes(const QString &folder, const QString &name, const QStringList &emptyFields = {});
    // Lets go of the copies of the project tables read so far, except those a dataset has
    // open; a statement that names one again reads it anew. For long work that is done with
    // the large tables it read.
    void releaseProjectTables();
    // tick, when given, is called as runWithProgress calls it, and may stop the work alike.
    void restoreIndexes(const QString &folder, const QString &name, const std::function<void()> &tick = {});

    // What the reader noted of the project tables loaded since the last call: damage that
    // left every record readable, one sentence each naming the file. Each is said once.
    QStringList takeTableNotes();

    // Open datasets per table file; an exclusive open excludes every other.
    void acquire(const QString &fileName, bool exclusive, const QString &tableName);
    void release(const QString &fileName, bool exclusive);
    bool isInUse(const QString &fileName) const;

private:
    // Runs work with tick called every few thousand steps of SQLite's machine; an exception
    // from tick interrupts the statement running and comes out of here.
    void withProgress(const std::function<void()> &tick, const std::function<void()> &work);

    struct Loaded
    {
        std::shared_ptr<TableInfo> info;
        qint64 size = -1;
        QDateTime modified;
        qint64 memoSize = -1;
        QDateTime memoModified;
    };
    struct Attached
    {
        QString schema;
        std::shared_ptr<TableInfo> info;
    };
    struct Use
    {
        int count = 0;
        bool exclusive = false;
    };

    std::shared_ptr<TableInfo> loadParadox(const QString &folder, const QString &fileName);
    std::shared_ptr<TableInfo> attachWorking(const QString &fileName);
    std::shared_ptr<TableInfo> readWorkingInfo(const QString &schema, const QString &fileName);
    QString attach(const QString &fileName);
    void detach(const QString &fileName);
    void makeRoomForAttachment();
    void dropLoaded(const QString &sqlName);

    sqlite::Connection m_db;
    ParadoxTables m_paradoxTables;
    QHash<QString, Loaded> m_loaded;          // by file name
    QHash<QString, Attached> m_attached;      // by file name
    QHash<QString, Use> m_uses;               // by file name
    QStringList m_garbage;                    // loaded tables to drop once no statement reads them
    int m_nextId = 1;
    QStringList m_tableNotes;                 // see takeTableNotes()
    QSet<QString> m_notedTables;
};

bool isSqliteFile(const QString &fileName);

} // namespace db
