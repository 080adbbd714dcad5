/*
 * Runs all table access through one in-memory SQLite connection. Paradox tables are loaded
 * read-only into tables of the main schema through m_paradoxTables and reused until their file or
 * memo file changes. SQLite working files are attached as extra schemas, at most maxAttached at
 * once, each described by its table_info, field_defs and index_defs tables. Writes share one open
 * transaction that beginWrite opens and commitWrites ends. acquire and release count the users of
 * each file so that changes to a busy table are refused.
 */
#include "db/engine.h"

#include "base/failure.h"
#include "db/dberror.h"
#include "db/localsql.h"
#include "db/paradoxsource.h"
#include "db/paradoxvtab.h"
#include "db/bulkcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>


#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>


namespace db {

using localsql::quoteIdentifier;

namespace {

// Attached working tables kept at once; SQLite allows ten attachments by default.
constexpr int maxAttached = 8;

// A value that the switch does not list maps to Unknown.
FieldType fromParadox(paradox::FieldType type)
{
    switch (type) {
    case paradox::FieldType::Alpha: return FieldType::String;
    case paradox::FieldType::Date: return FieldType::Date;
    case paradox::FieldType::Short: return FieldType::SmallInt;
    case paradox::FieldType::Long: return FieldType::Integer;
    case paradox::FieldType::Money: return FieldType::Currency;
    case paradox::FieldType::Number: return FieldType::Float;
    case paradox::FieldType::Logical: return FieldType::Boolean;
    case paradox::FieldType::Memo: return FieldType::Memo;
    case paradox::FieldType::Blob: return FieldType::Blob;
    case paradox::FieldType::FormattedMemo: return FieldType::FmtMemo;
    case paradox::FieldType::Ole: return FieldType::Ole;
    case paradox::FieldType::Graphic: return FieldType::Graphic;
    case paradox::FieldType::Time: return FieldType::Time;
    case paradox::FieldType::Timestamp: return FieldType::DateTime;
    case paradox::FieldType::AutoInc: return FieldType::AutoInc;
    case paradox::FieldType::Bcd: return FieldType::Bcd;
    case paradox::FieldType::Bytes: return FieldType::Bytes;
    }
    return FieldType::Unknown;
}

// Example: 45 gives level 4, 70 or more gives 7, and anything below 40 gives 3.
int levelOfVersion(int fileVersion)
{
    if (fileVersion >= 70)
        return 7;
    if (fileVersion >= 50)
        return 5;
    if (fileVersion >= 40)
        return 4;
    return 3;
}

QString absolute(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

void removeTableFiles(const QString &fileName, bool paradoxFamily)
{
    const QFileInfo info(fileName);
    // The journal and WAL side files of a working file go with it, so a new file of that name
    // starts clean.
    QFile::remove(fileName);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
    if (!paradoxFamily)
        return;
    // The Paradox engine's companions: primary and secondary indexes, memos, validity checks, forms.
    static const QRegularExpression companion(QStringLiteral("^(px|mb|val|tv|fam|x[0-9a-f]{2}|y[0-9a-f]{2}|xg[0-9a-f]|yg[0-9a-f])$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QDir dir = info.absoluteDir();
    // Companions share the complete base name in any case, so removing Table.DB also removes
    // table.px.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0
            && companion.match(entry.suffix()).hasMatch())
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

int TableInfo::fieldIndex(const QString &name) const
{
    // Returns the first position whose name matches ignoring case; -1 when absent.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const IndexDef *TableInfo::index(const QString &name) const
{
    for (const IndexDef &def : indexes) {
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    }
    return nullptr;
}

const IndexDef *TableInfo::primaryIndex() const
{
    // Returns the first index flagged ixPrimary; nullptr when there is none.
    for (const IndexDef &def : indexes) {
        if (def.options & ixPrimary)
            return &def;
    }
    return nullptr;
}

// Why this user cannot look into folder (or a folder above it); empty when they can, or
// when the folder is simply missing.
QString folderAccessProblem(const QString &folder)
{
#ifdef Q_OS_UNIX
    // Walks up from the folder to the first path that exists; that path decides the answer.
    QString at = QDir::cleanPath(folder);
    for (;;) {
        struct stat status {};
        if (::stat(QFile::encodeName(at).constData(), &status) == 0) {
            // A directory must allow both reading and entering (R_OK and X_OK) before its tables
            // can be listed or opened.
            if (S_ISDIR(status.st_mode) && ::access(QFile::encodeName(at).constData(), R_OK | X_OK) != 0)
                return QStringLiteral("permission denied: this user may not read the folder %1")
                    .arg(QDir::toNativeSeparators(at));
            return QString();
        }
        // ENOENT: missing, the caller says so; EACCES: a folder above withholds it, which is named.
        if (errno != ENOENT && errno != EACCES)
            return QString::fromLocal8Bit(std::strerror(errno));
        // At the root, path() returns the path unchanged and the walk ends with no problem found.
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return QString();
#else
    const QFileInfo info(folder);
    if (info.isDir() && !info.isReadable())
        return QStringLiteral("permission denied: this user may not read the folder %1").arg(QDir::toNativeSeparators(folder));
    return QString();
#endif
}

bool isSqliteFile(const QString &fileName)
{
    QFile file(fileName);
    // A pipe named like a table is no SQLite file; opening it must not wait for a writer.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // Every SQLite database begins with this 16-byte header; a shorter file reads fewer bytes and
    // fails the comparison.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

Engine::Engine(const QString &scratchFolder)
    : m_db(QStringLiteral(":memory:"))
    , m_paradoxTables(m_db)
{
    // The scratch directory, the collation and the conversion functions are set up before any
    // statement runs; index columns name the LOCALSQL collation.
    sqlite::setTemporaryDirectory(scratchFolder);
    m_db.registerLocalCollation();
    registerConversionFunctions(m_db);
    // Large sorts and DISTINCT sets (a project's hundreds of thousands of option rows) go to
    // files in the scratch folder beyond a small cache, not into the process's memory.
    m_db.exec(QStringLiteral("PRAGMA main.journal_mode=OFF; PRAGMA main.synchronous=OFF; PRAGMA temp_store=FILE;"));
}

Engine::~Engine()
{
    try {
        commitWrites();
    } catch (const Failure &) {
        // The working tables are scratch data; nothing is left to save at this point.
    }
}

QString Engine::findTableFile(const QString &folder, const QString &name)
{
    // A blank name finds nothing. A name without a suffix gets ".db": on Unix, "Phases" first
    // tries Phases.db, then the listing finds PHASES.DB.
    QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return QString();
    if (QFileInfo(wanted).suffix().isEmpty())
        wanted += QLatin1String(".db");
    const QDir dir(folder);
    const QString direct = dir.filePath(wanted);
    // Where letter case tells files apart, the name as asked is the file. Where it does not
    // (Windows), the name is always the one the folder holds, so that one file has one name:
    // a table met under two spellings would otherwise be attached twice, and neither
    // attachment would see what was written through the other.
#ifndef Q_OS_WIN
    if (QFileInfo(direct).isFile())
        return absolute(direct);
#endif
    const QString wantedName = QFileInfo(wanted).fileName();
    const QDir where = QFileInfo(direct).absoluteDir();

    // A name found once in another letter case is taken again while its file is there:
    // one look at the file instead of a listing of the folder.
    static QMutex mutex;
    static QHash<QString, QString> found;
    // The key is the folder plus the name in lower case, so every spelling of one file shares an
    // entry; an entry is used only while its file exists.
    const QString key = where.absolutePath() + QLatin1Char('/') + wantedName.toLower();
    {
        const QMutexLocker lock(&mutex);
        const auto it = found.constFind(key);
        if (it != found.constEnd() && QFileInfo(*it).isFile())
            return *it;
    }
    // The folder listing is searched in any case; the first entry that is a regular file wins and
    // is cached.
    for (const QString &entry : folderEntries(where)) {
        if (entry.compare(wantedName, Qt::CaseInsensitive) == 0) {
            const QString path = absolute(where.filePath(entry));
            if (QFileInfo(path).isFile()) {
                const QMutexLocker lock(&mutex);
                // The cache is emptied whole once it passes 4096 entries, which bounds its size.
                if (found.size() > 4096)
                    found.clear();
                found.insert(key, path);
                return path;
            }
        }
    }
#ifdef Q_OS_WIN
    // Not in the listing (made just now, say): the name as asked still names the file.
    if (QFileInfo(direct).isFile())
        return absolute(direct);
#endif
    return QString();
}

// The file names of a folder, listed again only when the folder has changed: every
// statement looks its tables up, and the export runs thousands of statements. A file
// created, removed or renamed in a folder changes the folder's modification time, but
// two changes close together can share one time stamp (the clock behind it ticks in
// milliseconds or, on some file systems, in seconds): a listing is kept only when it was
// taken well after the last change.
QStringList Engine::folderEntries(const QDir &folder)
{
    struct Listing
    {
        QDateTime modified;
        QDateTime listedAt;
        QStringList entries;
    };
    static QMutex mutex;
    static QHash<QString, Listing> listings;
    const QString path = folder.absolutePath();
    // An invalid time (the folder is missing) never matches, so such a folder is listed afresh
    // every time.
    const QDateTime modified = QFileInfo(path).lastModified();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QMutexLocker lock(&mutex);
    const auto it = listings.constFind(path);
    // Example: a folder changed at time t and listed at t+2 s is listed again on the next call;
    // once listed at t+5 s, that listing is reused.
    if (it != listings.constEnd() && modified.isValid() && it->modified == modified
        && it->modified.msecsTo(it->listedAt) > 3000)
        return it->entries;
    QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Past 64 folders, the whole cache is dropped.
    if (listings.size() > 64)
        listings.clear();
    listings.insert(path, Listing{modified, now, entries});
    return entries;
}

QString Engine::newTableFile(const QString &folder, const QString &name)
{
    // An existing table in any letter case is reused, so a new table replaces it rather than
    // sitting beside it.
    const QString found = findTableFile(folder, name);
    if (!found.isEmpty())
        return found;
    QString fileName = name.trimmed();
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // The suffix follows the name's case: "phases" becomes phases.db and "PHASES" becomes
        // PHASES.DB; a name without letters, such as "123", gets .DB.
        const bool lower = fileName != fileName.toUpper();
        fileName += lower ? QLatin1String(".db") : QLatin1String(".DB");
    }
    return absolute(QDir(folder).filePath(fileName));
}

std::shared_ptr<const TableInfo> Engine::table(const QString &folder, const QString &name)
{
    // The checks run in order: an attached working table's info, a SQLite file attached now, a
    // loaded Paradox copy whose files are unchanged, then a fresh load.
    const QString fileName = findTableFile(folder, name);
    if (fileName.isEmpty()) {
        QString shown = name.trimmed();
        if (QFileInfo(shown).suffix().isEmpty())
            shown += QLatin1String(".db");
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(shown));
        // A folder this user may not read hides its tables: that is said, not "does not exist".
        if (const QString denied = folderAccessProblem(QFileInfo(QDir(folder).filePath(shown)).absolutePath());
            !denied.isEmpty())
            throw Failure(QStringLiteral("Unable to open the table %1: %2").arg(path, denied));
        throw Failure(QStringLiteral("Table does not exist: %1").arg(path));
    }
    if (const auto it = m_attached.constFind(fileName); it != m_attached.constEnd())
        return it->info;
    if (isSqliteFile(fileName))
        return attachWorking(fileName);

    const auto it = m_loaded.constFind(fileName);
    if (it != m_loaded.constEnd()) {
        const QFileInfo file(fileName);
        const QString memoFile = findTableFile(file.absolutePath(), file.completeBaseName() + QLatin1String(".mb"));
        const QFileInfo memoInfo(memoFile);
        // A missing memo file is recorded as size -1 with an invalid time, so a memo file that
        // appears or vanishes also forces a reload.
        const qint64 memoSize = memoFile.isEmpty() ? -1 : memoInfo.size();
        const QDateTime memoModified = memoFile.isEmpty() ? QDateTime() : memoInfo.lastModified();
        if (file.size() == it->size && file.lastModified() == it->modified && memoSize == it->memoSize
            && memoModified == it->memoModified)
            return it->info;
    }
    return loadParadox(QFileInfo(fileName).absolutePath(), fileName);
}

std::shared_ptr<TableInfo> Engine::loadParadox(const QString &folder, const QString &fileName)
{
    const QFileInfo file(fileName);
    const QString memoFile = findTableFile(folder, file.completeBaseName() + QLatin1String(".mb"));
    Loaded entry;
    entry.size = file.size();
    entry.modified = file.lastModified();
    entry.memoSize = memoFile.isEmpty() ? -1 : QFileInfo(memoFile).size();
    entry.memoModified = memoFile.isEmpty() ? QDateTime() : QFileInfo(memoFile).lastModified();

    std::unique_ptr<paradox::Table> source = openParadoxTable(folder, file.fileName());
    // Damage notes are gathered once per file for the engine's lifetime, even across reloads;
    // takeTableNotes hands them out.
    if (!m_notedTables.contains(fileName)) {
        for (const QString &note : source->damageNotes()) {
            m_notedTables.insert(fileName);
            m_tableNotes.append(QStringLiteral("%1: %2.").arg(QDir::toNativeSeparators(fileName), note));
        }
    }

    auto info = std::make_shared<TableInfo>();
    info->kind = TableInfo::Kind::Paradox;
    info->fileName = fileName;
    info->tableName = file.completeBaseName();
    info->tableType = QStringLiteral("PARADOX");
    info->level = levelOfVersion(source->fileVersion());
    info->readOnly = true;
    // Each load gets a new name (px1, px2, ...), so a reload never collides with an older copy
    // that a statement still reads.
    const QString sqlName = QStringLiteral("px%1").arg(m_nextId++);
    info->sqlRef = QStringLiteral("main.") + quoteIdentifier(sqlName);
    info->vtabName = sqlName;

    QStringList columns;
    for (const paradox::FieldDef &pf : source->fields()) {
        FieldDef def;
        def.name = pf.name;
        def.type = fromParadox(pf.type);
        // Only sized types keep the Paradox size; numbers, dates and logicals get 0.
        def.size = (def.type == FieldType::String || def.type == FieldType::Bcd || def.type == FieldType::Bytes
                    || def.type == FieldType::Memo || def.type == FieldType::FmtMemo || def.type == FieldType::Blob
                    || def.type == FieldType::Ole || def.type == FieldType::Graphic)
            ? pf.size : 0;
        info->fields.append(def);
        columns.append(quoteIdentifier(def.name) + QLatin1Char(' ') + declaredType(def));
    }
    // The first keyFieldCount fields form a nameless primary unique index. Example: a key count of
    // 2 over Phase, Line, Qty gives "Phase;Line".
    if (source->keyFieldCount() > 0) {
        QStringList keys;
        for (int i = 0; i < source->keyFieldCount() && i < info->fields.size(); ++i)
            keys.append(info->fields.at(i).name);
        info->indexes.append(IndexDef{QString(), keys.join(QLatin1Char(';')), ixPrimary | ixUnique});
    }

    // The load writes inside the shared transaction, which stays open for later writes.
    beginWrite();
    try {
        QList<FieldType> types;
        for (const FieldDef &def : std::as_const(info->fields))
            types.append(def.type);
        m_paradoxTables.load(sqlName, *source, types, columns);
    } catch (const Failure &f) {
        // A half-loaded table is dropped; if even the drop fails, its name waits in m_garbage for
        // the next dropLoaded.
        try {
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(info->sqlRef));
        } catch (const Failure &) {
            m_garbage.append(info->sqlRef);
        }
        // The reader's own messages name the file already.
        if (f.message().startsWith(fileName) || f.message().startsWith(QDir::toNativeSeparators(fileName)))
            throw;
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), f.message()));
    }

    // The older copy is dropped only after the new one has loaded, so a failed reload leaves the
    // previous entry in m_loaded.
    if (const auto old = m_loaded.constFind(fileName); old != m_loaded.constEnd())
        dropLoaded(old->info->sqlRef);
    entry.info = info;
    m_loaded.insert(fileName, entry);
    return info;
}

void Engine::dropLoaded(const QString &sqlRef)
{
    // Every earlier failed drop is retried along with this one; those that still fail stay for the
    // next call.
    m_garbage.append(sqlRef);
    QStringList still;
    for (const QString &ref : std::as_const(m_garbage)) {
        try {
            m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(ref));
        } catch (const Failure &) {
            still.append(ref);   // a statement still reads it: dropped at a later reload
        }
    }
    m_garbage = still;
}

std::shared_ptr<TableInfo> Engine::attachWorking(const QString &fileName)
{
    const QString schema = attach(fileName);
    std::shared_ptr<TableInfo> info;
    try {
        // When the attached schema does not read as a working table, the file is detached again so
        // that it holds no attachment slot.
        info = readWorkingInfo(schema, fileName);
    } catch (const Failure &f) {
        detach(fileName);
        throw Failure(QStringLiteral("%1: not a working table (%2)").arg(QDir::toNativeSeparators(fileName), f.message()));
    }
    m_attached[fileName].info = info;
    return info;
}

QString Engine::attach(const QString &fileName)
{
    if (const auto it = m_attached.constFind(fileName); it != m_attached.constEnd())
        return it->schema;
    // SQLite refuses ATTACH and DETACH inside a transaction, so the shared write is committed
    // first.
    commitWrites();
    makeRoomForAttachment();
    // Schema names w1, w2, ... draw on the same counter as the px and ix names, so none repeat
    // within one engine.
    const QString schema = QStringLiteral("w%1").arg(m_nextId++);
    // The file name is bound as a parameter; only the generated schema name is placed in the SQL
    // text.
    sqlite::Statement statement(m_db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdentifier(schema)));
    statement.bindText(1, fileName);
    try {
        statement.exec();
    } catch (const Failure &f) {
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), f.message()));
    }
    // A working file is private scratch data, rebuilt from the project when lost: no syncs, and
    // a page cache large enough that a bulk fill and its index sorts rarely go back to the file.
    // A new file gets pages of 16 KB (an existing one keeps its own): a bulk fill of a hundred
    // megabytes then writes a quarter as many pages, and the export's reads by takeoff line,
    // which meet neighbouring rows, take no longer.
    m_db.exec(QStringLiteral("PRAGMA %1.page_size=16384; PRAGMA %1.journal_mode=MEMORY; PRAGMA %1.synchronous=OFF; "
                             "PRAGMA %1.cache_size=-16384;")
                  .arg(quoteIdentifier(schema)));
    // The info stays null here; attachWorking or createTable fills it in once the schema is known.
    m_attached.insert(fileName, Attached{schema, nullptr});
    return schema;
}

void Engine::detach(const QString &fileName)
{
    const auto it = m_attached.constFind(fileName);
    if (it == m_attached.constEnd())
        return;
    commitWrites();
    sqlite::Statement statement(m_db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(it->schema)));
    statement.exec();
    // The entry goes only after DETACH succeeds, so a failed detach leaves the table attached and
    // listed.
    m_attached.remove(fileName);
}

void Engine::makeRoomForAttachment()
{
    // Below maxAttached there is room. Otherwise the first file that no dataset uses and that
    // detaches cleanly is let go, in hash order rather than by age.
    if (m_attached.size() < maxAttached)
        return;
    const QStringList files = m_attached.keys();
    for (const QString &file : files) {
        if (isInUse(file))
            continue;
        try {
            detach(file);
            return;
        } catch (const Failure &) {
            // A query still reads it; try another.
        }
    }
    throw Failure(QStringLiteral("Too many working tables are open at once"));
}

std::shared_ptr<TableInfo> Engine::readWorkingInfo(const QString &schema, const QString &fileName)
{
    auto info = std::make_shared<TableInfo>();
    info->kind = TableInfo::Kind::Working;
    info->fileName = fileName;
    info->tableName = QFileInfo(fileName).completeBaseName();
    // The rows live in the schema's records table; the other three tables describe it.
    info->sqlRef = quoteIdentifier(schema) + QLatin1String(".records");
    const QString s = quoteIdentifier(schema);

    sqlite::Statement props(m_db, QStringLiteral("SELECT key, value FROM %1.table_info").arg(s));
    // Only the type and level keys are read back; other keys, such as name, are ignored.
    while (props.next()) {
        const QString key = props.text(0);
        if (key == QLatin1String("type"))
            info->tableType = props.text(1);
        else if (key == QLatin1String("level"))
            info->level = props.text(1).toInt();
    }
    sqlite::Statement fields(m_db, QStringLiteral("SELECT name, type, size, required, min_value, max_value, "
                                                  "default_value, picture FROM %1.field_defs ORDER BY position").arg(s));
    while (fields.next()) {
        // The stored type text is parsed into a FieldDef, then the other columns set its name,
        // size and checks.
        FieldDef def = parseDeclaredType(fields.text(1));
        def.name = fields.text(0);
        def.size = int(fields.int64(2));
        def.required = fields.int64(3) != 0;
        def.minValue = fields.text(4);
        def.maxValue = fields.text(5);
        def.defaultValue = fields.text(6);
        def.picture = fields.text(7);
        info->fields.append(def);
    }
    sqlite::Statement indexes(m_db, QStringLiteral("SELECT name, fields, options FROM %1.index_defs ORDER BY position").arg(s));
    while (indexes.next())
        info->indexes.append(IndexDef{indexes.text(0), indexes.text(1), int(indexes.int64(2))});
    // A schema whose field_defs holds no rows is not taken as a working table.
    if (info->fields.isEmpty())
        throw Failure(QStringLiteral("no fields"));
    return info;
}

static QString indexColumns(const TableInfo &info, const IndexDef &index)
{
    QStringList columns;
    for (const QString &field : index.fieldList()) {
        if (info.fieldIndex(field) < 0)
            throw Failure(QStringLiteral("Index %1 names a field that %2 does not have: %3")
                              .arg(index.name, info.tableName, field));
        // The column uses the table's own spelling of the field. Example: ixCaseInsensitive with
        // ixDescending over "name" gives the quoted Name, then COLLATE LOCALSQL DESC.
        QString column = quoteIdentifier(info.fields.at(info.fieldIndex(field)).name);
        if (index.options & ixCaseInsensitive)
            column += QLatin1String(" COLLATE LOCALSQL");
        if (index.options & ixDescending)
            column += QLatin1String(" DESC");
        columns.append(column);
    }
    if (columns.isEmpty())
        throw Failure(QStringLiteral("Index %1 of %2 names no field").arg(index.name, info.tableName));
    return columns.join(QLatin1String(", "));
}

void Engine::createTable(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                         const QList<IndexDef> &indexes)
{
    const QString fileName = newTableFile(folder, name);
    // Every check up to the primary-index count runs before anything is removed, so a refused
    // create leaves the old table as it was.
    if (isInUse(fileName))
        throw EngineError(EngineError::TableBusy, QStringLiteral("Table is busy: %1").arg(QDir::toNativeSeparators(fileName)));
    if (fields.isEmpty())
        throw Failure(QStringLiteral("Cannot create %1: no fields defined").arg(QDir::toNativeSeparators(fileName)));
    if (!QFileInfo(QFileInfo(fileName).absolutePath()).isDir())
        throw Failure(QStringLiteral("Cannot create %1: the folder does not exist").arg(QDir::toNativeSeparators(fileName)));

    auto info = std::make_shared<TableInfo>();
    info->kind = TableInfo::Kind::Working;
    info->fileName = fileName;
    info->tableName = QFileInfo(fileName).completeBaseName();
    info->tableType = QStringLiteral("PARADOX");
    info->level = 7;
    QStringList columns;
    for (const FieldDef &def : fields) {
        if (def.name.trimmed().isEmpty())
            throw Failure(QStringLiteral("Cannot create %1: a field has no name").arg(info->tableName));
        if (info->fieldIndex(def.name) >= 0)
            throw Failure(QStringLiteral("Cannot create %1: duplicate field name %2").arg(info->tableName, def.name));
        FieldDef stored = def;
        // A text field without a size gets 20 characters.
        if (stored.type == FieldType::String && stored.size <= 0)
            stored.size = 20;
        if (stored.type == FieldType::Unknown)
            throw Failure(QStringLiteral("Cannot create %1: field %2 has no type").arg(info->tableName, def.name));
        // The checks are validated here so that a bad one fails at creation, not at the first row.
        for (const QString &check : {stored.minValue, stored.maxValue, stored.defaultValue}) {
            const QString upper = check.trimmed().toUpper();
            if (!check.isEmpty() && upper != QLatin1String("TODAY") && upper != QLatin1String("NOW"))
                convertForField(stored, check);
        }
        info->fields.append(stored);
        columns.append(quoteIdentifier(stored.name) + QLatin1Char(' ') + declaredType(stored));
    }
    int primaries = 0;
    for (const IndexDef &index : indexes) {
        if (index.options & ixPrimary)
            ++primaries;
        // The result is discarded; the call only throws for a field that the table lacks or for an
        // empty field list.
        indexColumns(*info, index);   // validates the fields
    }
    if (primaries > 1)
        throw Failure(QStringLiteral("Cannot create %1: more than one primary index").arg(info->tableName));
    info->indexes = indexes;

    // Replace whatever table had the name.
    if (m_attached.contains(fileName))
        detach(fileName);
    // Whether the old file is a Paradox table is decided before removal, so that its companion
    // files go too.
    const bool wasParadox = QFileInfo::exists(fileName) && !isSqliteFile(fileName);
    if (const auto old = m_loaded.constFind(fileName); old != m_loaded.constEnd()) {
        dropLoaded(old->info->sqlRef);
        m_loaded.remove(fileName);
    }
    removeTableFiles(fileName, wasParadox);
    // If the old file is still present after removal, creation stops rather than attaching that
    // file.
    if (QFileInfo::exists(fileName))
        throw Failure(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(fileName)));

    // Attaching a file that does not exist makes SQLite create it empty.
    const QString schema = attach(fileName);
    const QString s = quoteIdentifier(schema);
    info->sqlRef = s + QLatin1String(".records");
    try {
        // The describing tables and the records table are created in one transaction; on failure
        // the file is detached and deleted.
        sqlite::Transaction transaction(m_db);
        m_db.exec(QStringLiteral("CREATE TABLE %1.table_info (key TEXT PRIMARY KEY, value TEXT);"
                                 "CREATE TABLE %1.field_defs (position INTEGER, name TEXT, type TEXT, size INTEGER, "
                                 "required INTEGER, min_value TEXT, max_value TEXT, default_value TEXT, picture TEXT);"
                                 "CREATE TABLE %1.index_defs (position INTEGER, name TEXT, fields TEXT, options INTEGER, "
                                 "sql_name TEXT);").arg(s));
        m_db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(info->sqlRef, columns.join(QLatin1String(", "))));
        sqlite::Statement prop(m_db, QStringLiteral("INSERT INTO %1.table_info VALUES (?, ?)").arg(s));
        // The name property keeps the caller's spelling without the folder.
        const QList<std::pair<QString, QString>> props = {
            {QStringLiteral("type"), info->tableType},
            {QStringLiteral("level"), QString::number(info->level)},
            {QStringLiteral("name"), QFileInfo(name.trimmed()).fileName()},
        };
        for (const auto &[key, value] : props) {
            prop.bindText(1, key);
            prop.bindText(2, value);
            prop.exec();
        }
        sqlite::Statement field(m_db, QStringLiteral("INSERT INTO %1.field_defs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(s));
        for (int i = 0; i < info->fields.size(); ++i) {
            const FieldDef &def = info->fields.at(i);
            // Positions count from 1, in the order the fields were given.
            field.bindInt(1, i + 1);
            field.bindText(2, def.name);
            field.bindText(3, declaredType(def));
            field.bindInt(4, def.size);
            field.bindInt(5, def.required ? 1 : 0);
            field.bindText(6, def.minValue);
            field.bindText(7, def.maxValue);
            field.bindText(8, def.defaultValue);
            field.bindText(9, def.picture);
            field.exec();
        }
        transaction.commit();
    } catch (const Failure &f) {
        detach(fileName);
        removeTableFiles(fileName, false);
        throw Failure(QStringLiteral("Cannot create %1: %2").arg(QDir::toNativeSeparators(fileName), f.message()));
    }
    // Indexes are cleared, then added one by one through addIndex. addIndex records each in
    // index_defs and rereads the info. An index that fails leaves the table with the indexes added
    // before it.
    info->indexes.clear();
    m_attached[fileName].info = info;
    for (const IndexDef &index : indexes)
        addIndex(folder, fileName, index);
}

void Engine::addIndex(const QString &folder, const QString &name, const IndexDef &index)
{
    auto current = table(folder, name);
    // Only working tables take indexes; loaded Paradox tables are read-only.
    if (current->kind != TableInfo::Kind::Working)
        throw Failure(QStringLiteral("Cannot add an index to %1: the table is read-only").arg(current->tableName));
    if (isInUse(current->fileName))
        throw EngineError(EngineError::TableBusy, QStringLiteral("Table is busy: %1").arg(current->tableName));
    // Only one primary index is allowed, and a named index may not repeat in any case; nameless
    // indexes are not checked for repeats.
    if ((index.options & ixPrimary) && current->primaryIndex())
        throw Failure(QStringLiteral("%1 already has a primary index").arg(current->tableName));
    if (!index.name.isEmpty() && current->index(index.name))
        throw Failure(QStringLiteral("Index already exists: %1 in %2").arg(index.name, current->tableName));
    const QString columns = indexColumns(*current, index);
    const QString schema = m_attached.value(current->fileName).schema;
    const QString s = quoteIdentifier(schema);
    // The SQL name is generated (ix1, ix2, ...), so the index's own name, which may be empty,
    // never reaches the SQL.
    const QString sqlName = QStringLiteral("ix%1").arg(m_nextId++);
    const bool unique = index.options & (ixPrimary | ixUnique);
    commitWrites();
    try {
        sqlite::Transaction transaction(m_db);
        // SQLite takes the schema on the index name only, so records is named without one.
        m_db.exec(QStringLiteral("CREATE %1INDEX %2.%3 ON records (%4)")
                      .arg(unique ? QStringLiteral("UNIQUE ") : QString(), s, quoteIdentifier(sqlName), columns));
        // The next position is one past the highest, or 1 for the first index.
        sqlite::Statement def(m_db, QStringLiteral("INSERT INTO %1.index_defs VALUES "
                                                   "((SELECT coalesce(max(position), 0) + 1 FROM %1.index_defs), ?, ?, ?, ?)").arg(s));
        def.bindText(1, index.name);
        def.bindText(2, index.fieldList().join(QLatin1Char(';')));
        def.bindInt(3, index.options);
        def.bindText(4, sqlName);
        def.exec();
        transaction.commit();
    } catch (const Failure &f) {
        // When existing rows repeat a key, SQLite's error names UNIQUE; that becomes a key
        // violation message.
        const bool duplicate = f.message().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
        throw Failure(duplicate ? QStringLiteral("Key violation: index %1 of %2").arg(index.name, current->tableName)
                                : QStringLiteral("Cannot add index %1 to %2: %3").arg(index.name, current->tableName, f.message()));
    }
    // The info is reread from the schema so that the cached TableInfo lists the new index.
    m_attached[current->fileName].info = readWorkingInfo(schema, current->fileName);
}

void Engine::deleteIndex(const QString &folder, const QString &name, const QString &indexName)
{
    auto current = table(folder, name);
    if (current->kind != TableInfo::Kind::Working)
        throw Failure(QStringLiteral("Cannot delete an index of %1: the table is read-only").arg(current->tableName));
    if (isInUse(current->fileName))
        throw EngineError(EngineError::TableBusy, QStringLiteral("Table is busy: %1").arg(current->tableName));
    if (!current->index(indexName))
        throw Failure(QStringLiteral("Index does not exist: %1 in %2").arg(indexName, current->tableName));
    const QString schema = m_attached.value(current->fileName).schema;
    const QString s = quoteIdentifier(schema);
    commitWrites();
    sqlite::Transaction transaction(m_db);
    QStringList sqlNames;
    {
        // Every definition with the name in any case is collected, each with its generated SQL
        // name.
        sqlite::Statement find(m_db, QStringLiteral("SELECT sql_name FROM %1.index_defs WHERE name = ? COLLATE NOCASE").arg(s));
        find.bindText(1, indexName);
        while (find.next())
            sqlNames.append(find.text(0));
    }
    // IF EXISTS covers SQL indexes that suspendIndexes has already dropped.
    for (const QString &sqlName : std::as_const(sqlNames))
        m_db.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(s, quoteIdentifier(sqlName)));
    sqlite::Statement remove(m_db, QStringLiteral("DELETE FROM %1.index_defs WHERE name = ? COLLATE NOCASE").arg(s));
    remove.bindText(1, indexName);
    remove.exec();
    transaction.commit();
    m_attached[current->fileName].info = readWorkingInfo(schema, current->fileName);
}

void Engine::deleteTable(const QString &folder, const QString &name)
{
    const QString fileName = findTableFile(folder, name);
    if (fileName.isEmpty())
        throw Failure(QStringLiteral("Table does not exist: %1").arg(QDir::toNativeSeparators(QDir(folder).filePath(name))));
    if (isInUse(fileName))
        throw EngineError(EngineError::TableBusy, QStringLiteral("Table is busy: %1").arg(QDir::toNativeSeparators(fileName)));
    // Only SQLite working files can be deleted; Paradox project files are refused.
    if (!isSqliteFile(fileName))
        throw Failure(QStringLiteral("Cannot delete %1: project tables are read-only").arg(QDir::toNativeSeparators(fileName)));
    // The file is detached first, so that the connection lets go of it before the file is removed.
    detach(fileName);
    removeTableFiles(fileName, false);
    if (QFileInfo::exists(fileName))
        throw Failure(QStringLiteral("Cannot delete %1").arg(QDir::toNativeSeparators(fileName)));
}

void Engine::beginWrite()
{
    // The shared write transaction opens once; later calls join it until commitWrites.
    if (!m_db.inTransaction())
        m_db.exec(QStringLiteral("BEGIN"));
}

void Engine::commitWrites()
{
    if (m_db.inTransaction())
        m_db.exec(QStringLiteral("COMMIT"));
}

// Runs work with tick called about every 4096 SQLite virtual machine steps. A tick that throws
// makes the handler return 1, and SQLite interrupts the statement. When work then throws a
// Failure, the tick's own exception is rethrown in its place.
void Engine::withProgress(const std::function<void()> &tick, const std::function<void()> &work)
{
    if (!tick) {
        work();
        return;
    }
    struct Watch
    {
        // Watch lives on this stack frame, and the guard below unregisters the handler before the
        // frame ends.
        const std::function<void()> *tick;
        std::exception_ptr thrown;
    } watch{&tick, nullptr};
    sqlite3 *db = m_db.handle();
    sqlite3_progress_handler(db, 4096, [](void *data) -> int {
        auto *w = static_cast<Watch *>(data);
        try {
            (*w->tick)();
        } catch (...) {
            w->thrown = std::current_exception();
            return 1;
        }
        return 0;
    }, &watch);
    const auto done = qScopeGuard([db] { sqlite3_progress_handler(db, 0, nullptr, nullptr); });
    try {
        work();
    } catch (const Failure &) {
        if (watch.thrown)
            std::rethrow_exception(watch.thrown);
        throw;
    }
}

qint64 Engine::runWithProgress(const QString &sql, const std::function<void()> &tick)
{
    // The statement is prepared before the write opens, so an SQL error throws without starting a
    // transaction.
    sqlite::Statement statement(m_db, sql);
    beginWrite();
    // A statement that fails is undone up to the savepoint, so earlier writes stay. An
    // interrupt (a tick that threw: the work was cancelled) may end the whole open write
    // with it; the callers then throw away what they were building.
    m_db.exec(QStringLiteral("SAVEPOINT bulk"));
    qint64 changed = 0;
    withProgress(tick, [&] {
        try {
            statement.exec();
        } catch (const Failure &) {
            // After an interrupt, SQLite may already have rolled back the whole transaction; the
            // savepoint exists only while it is still open.
            if (m_db.inTransaction()) {
                m_db.exec(QStringLiteral("ROLLBACK TO bulk"));
                m_db.exec(QStringLiteral("RELEASE bulk"));
            }
            throw;
        }
        // The change count is read before RELEASE, which changes no rows.
        changed = sqlite3_changes64(m_db.handle());
        m_db.exec(QStringLiteral("RELEASE bulk"));
    });
    return changed;
}

QStringList Engine::takeTableNotes()
{
    return std::exchange(m_tableNotes, {});
}

ParadoxTables::ScanProgress Engine::scanProgress(const TableInfo &table) const
{
    // Only loaded Paradox tables have a virtual table name; any other table reports default
    // progress.
    if (table.vtabName.isEmpty())
        return {};
    return m_paradoxTables.scanProgress(table.vtabName);
}

// Drops every SQL index of a working table before a bulk fill; restoreIndexes rebuilds them from
// index_defs. A unique or primary index whose fields are all listed in emptyFields is recreated at
// once as a partial index over rows with any field filled.
void Engine::suspendIndexes(const QString &folder, const QString &name, const QStringList &emptyFields)
{
    auto current = table(folder, name);
    if (current->kind != TableInfo::Kind::Working)
        return;
    const QString s = quoteIdentifier(m_attached.value(current->fileName).schema);
    QList<std::pair<IndexDef, QString>> indexes;
    {
        sqlite::Statement find(m_db, QStringLiteral("SELECT name, fields, options, sql_name FROM %1.index_defs").arg(s));
        while (find.next())
            indexes.append({IndexDef{find.text(0), find.text(1), int(find.int64(2))}, find.text(3)});
    }
    // The drops and partial indexes join the shared write transaction.
    beginWrite();
    for (const auto &[def, sqlName] : std::as_const(indexes)) {
        m_db.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(s, quoteIdentifier(sqlName)));
        const QStringList fields = def.fieldList();
        const bool keepsEmpty = (def.options & (ixPrimary | ixUnique)) && !fields.isEmpty()
            && std::all_of(fields.cbegin(), fields.cend(),
                           [&](const QString &field) { return emptyFields.contains(field, Qt::CaseInsensitive); });
        if (keepsEmpty) {
            QStringList filled;
            for (const QString &field : fields)
                filled.append(quoteIdentifier(field) + QLatin1String(" IS NOT NULL"));
            m_db.exec(QStringLiteral("CREATE UNIQUE INDEX %1.%2 ON records (%3) WHERE %4")
                          .arg(s, quoteIdentifier(sqlName), indexColumns(*current, def), filled.join(QLatin1String(" OR "))));
        }
    }
}

void Engine::releaseProjectTables()
{
    // Drops each loaded Paradox copy that no dataset uses; copies in use stay loaded.
    for (auto it = m_loaded.begin(); it != m_loaded.end();) {
        if (isInUse(it.key())) {
            ++it;
            continue;
        }
        dropLoaded(it->info->sqlRef);
        it = m_loaded.erase(it);
    }
}

void Engine::restoreIndexes(const QString &folder, const QString &name, const std::function<void()> &tick)
{
    auto current = table(folder, name);
    if (current->kind != TableInfo::Kind::Working)
        return;
    const QString s = quoteIdentifier(m_attached.value(current->fileName).schema);
    struct Missing
    {
        IndexDef def;
        QString sqlName;
    };
    QList<Missing> missing;
    {
        // Only definitions without an SQL index of their generated name are rebuilt, in position
        // order.
        sqlite::Statement find(m_db, QStringLiteral("SELECT name, fields, options, sql_name FROM %1.index_defs "
                                                    "WHERE sql_name NOT IN (SELECT name FROM %1.sqlite_master "
                                                    "WHERE type = 'index') ORDER BY position").arg(s));
        while (find.next())
            missing.append({IndexDef{find.text(0), find.text(1), int(find.int64(2))}, find.text(3)});
    }
    beginWrite();
    for (const Missing &m : std::as_const(missing)) {
        const bool unique = m.def.options & (ixPrimary | ixUnique);
        QString where;
        // For a unique index whose fields are null in every row, the rebuilt index is partial, as
        // suspendIndexes made it; if any row fills one of them, the index covers all rows.
        if (unique) {
            QStringList filled;
            for (const QString &field : m.def.fieldList())
                filled.append(quoteIdentifier(field) + QLatin1String(" IS NOT NULL"));
            const QString anyFilled = filled.join(QLatin1String(" OR "));
            sqlite::Statement any(m_db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2)").arg(current->sqlRef, anyFilled));
            any.next();
            if (any.int64(0) == 0)
                where = QLatin1String(" WHERE ") + anyFilled;
        }
        const QString create = QStringLiteral("CREATE %1INDEX %2.%3 ON records (%4)%5")
                                   .arg(unique ? QStringLiteral("UNIQUE ") : QString(), s, quoteIdentifier(m.sqlName),
                                        indexColumns(*current, m.def), where);
        try {
            withProgress(tick, [&] { m_db.exec(create); });
        } catch (const Failure &f) {
            // A key repeated by the filled rows becomes a key violation message, as in addIndex.
            const bool duplicate = f.message().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
            throw Failure(duplicate ? QStringLiteral("Key violation: index %1 of %2").arg(m.def.name, current->tableName)
                                    : QStringLiteral("Cannot add index %1 to %2: %3").arg(m.def.name, current->tableName, f.message()));
        }
    }
}

void Engine::acquire(const QString &fileName, bool exclusive, const QString &tableName)
{
    Use &use = m_uses[fileName];
    // Many shared users may hold a file, or a single exclusive one, never both; the first use of a
    // file is always granted.
    if (use.count > 0 && (exclusive || use.exclusive))
        throw EngineError(EngineError::TableBusy, QStringLiteral("Table is busy: %1").arg(tableName));
    ++use.count;
    // Only the first use can set the flag to true here, since an exclusive request on a used file
    // has already thrown.
    use.exclusive = exclusive;
}

void Engine::release(const QString &fileName, bool exclusive)
{
    // Releasing a file that has no entry does nothing; the entry goes when its count reaches zero.
    auto it = m_uses.find(fileName);
    if (it == m_uses.end())
        return;
    if (exclusive)
        it->exclusive = false;
    if (--it->count <= 0)
        m_uses.erase(it);
}

bool Engine::isInUse(const QString &fileName) const
{
    return m_uses.value(fileName).count > 0;
}

} // namespace db
