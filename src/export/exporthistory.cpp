/*
 * Keeps every project's export history in a SQLite file inside the private folder: per phase, the
 * newest exports as a head row plus packed product chunks. open checks what is at the file's name
 * and either rejects it, creates the schema, or accepts it. It sorts each failure into a Problem
 * through fail or failFromDatabase before throwing, so callers can read problem() after catching.
 * last reads the phase's newest export and checks it against its own counts. add inserts an export
 * and prunes the older ones in one transaction. setAside renames a damaged file so that a new one
 * can start.
 */
#include "export/exporthistory.h"

#include "base/failure.h"
#include "base/nolink.h"
#include "base/privatefiles.h"
#include "db/sqlite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// "OBXH": the file is an export history.
constexpr qint64 ApplicationId = 0x4F425848;
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

qint64 pragma(db::sqlite::Connection &db, const char *name)
{
    db::sqlite::Statement statement(db, QStringLiteral("PRAGMA ") + QLatin1StringView(name));
    return statement.next() ? statement.int64(0) : 0;
}

// One head row per export. Its products are stored as ordered chunks keyed by (export_id, seq).
// The index on (phase_link, id) serves the per-phase newest-first queries and the pruning.
const char *const Schema = R"(
CREATE TABLE export(
    id INTEGER PRIMARY KEY,
    phase_link INTEGER NOT NULL,
    phase_name TEXT NOT NULL,
    project_title TEXT NOT NULL,
    exported_at TEXT NOT NULL,
    file_name TEXT NOT NULL,
    has_materials INTEGER NOT NULL,
    has_labors INTEGER NOT NULL,
    product_count INTEGER NOT NULL,
    totals BLOB NOT NULL
);
CREATE INDEX export_phase ON export(phase_link, id);
CREATE TABLE product_chunk(
    export_id INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(export_id, seq)
) WITHOUT ROWID;
)";

} // namespace

QString ExportHistory::folderIn(const QString &privateFolder)
{
    return privateFolder + QStringLiteral("/ExportHistory");
}

// Named after the project's folder, with a short hash of its full path: two projects of the
// same folder name in two data folders keep two histories.
static QString baseNameFor(const QString &privateFolder, const QString &projectFolder)
{
    // The absolute, cleaned path is hashed. On Windows it is lower-cased first, since paths there
    // ignore case, so two spellings of one folder share one history.
    const QString path = QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath());
#ifdef Q_OS_WIN
    const QByteArray identity = path.toLower().toUtf8();
#else
    const QByteArray identity = path.toUtf8();
#endif
    // The first 8 hex digits of the SHA-1. For a project folder ending in "Kitchen", the base is
    // "<private>/ExportHistory/Kitchen_" followed by those 8 digits.
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(8);
    return ExportHistory::folderIn(privateFolder) + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('_')
        + QString::fromLatin1(hash);
}

QString ExportHistory::fileFor(const QString &privateFolder, const QString &projectFolder)
{
    return baseNameFor(privateFolder, projectFolder) + QStringLiteral(".sqlite");
}

QString ExportHistory::reportFileFor(const QString &privateFolder, const QString &projectFolder, int phaseLink)
{
    // For phase link 7 the name ends "_phase7_changes.html", beside the history file of the same
    // base.
    return baseNameFor(privateFolder, projectFolder) + QStringLiteral("_phase%1_changes.html").arg(phaseLink);
}

ExportHistory::ExportHistory(const QString &fileName)
    : m_fileName(fileName)
{
}

ExportHistory::~ExportHistory() = default;

void ExportHistory::fail(Problem problem, const QString &message)
{
    // Recorded before throwing, so a caller that catches the Failure can still ask problem() what
    // kind it was.
    m_problem = problem;
    throw Failure(message);
}

void ExportHistory::failFromDatabase(const QString &what, const QString &message)
{
    // Asked before the connection is dropped, because the damage flag lives on the connection.
    const bool damaged = m_db && m_db->lastErrorIsDamage();
    m_db.reset();
    fail(damaged ? Problem::Damaged : Problem::Unreadable,
         QStringLiteral("%1 %2: %3").arg(what, native(m_fileName), message));
}

bool ExportHistory::open(bool create)
{
    // Cleared on each call, so problem() describes only the latest failure.
    m_problem = Problem::None;
    if (m_db)
        return true;
    // Without create, a missing name means no history. A link at the name is let through so that
    // RefuseLinkEntry below rejects it instead of it passing for an absent file.
    if (!create && !QFileInfo::exists(m_fileName) && !IsLinkEntry(m_fileName))
        return false;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (create) {
        // In the private folder, the user's alone (0700) like the write-back's records.
        try {
            MakePrivateFolder(folder);
        } catch (const Failure &failure) {
            fail(Problem::Unreadable, failure.message());
        }
    }
    // Neither the file nor its journal is written through a link planted at its name.
    RefuseLinkEntry(folder);
    for (const char *suffix : {"", "-journal", "-wal"})
        RefuseLinkEntry(m_fileName + QLatin1StringView(suffix));

    try {
        db::sqlite::Connection::Options options;
        options.create = create;
        options.followLinks = false;
        m_db = std::make_unique<db::sqlite::Connection>(m_fileName, options);
        // Waits up to five seconds for another connection's lock instead of failing at once.
        m_db->exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        const qint64 applicationId = pragma(*m_db, "application_id");
        const qint64 version = pragma(*m_db, "user_version");
        const qint64 objects = [&] {
            db::sqlite::Statement statement(*m_db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            return statement.next() ? statement.int64(0) : 0;
        }();
        // An id of 0, a version of 0 and no schema objects mean a new, empty database.
        if (applicationId == 0 && version == 0 && objects == 0) {
            if (!create) {
                // An empty file is no history yet; the first export makes it one.
                m_db.reset();
                return false;
            }
            // The schema and both marks are written in one transaction, so a file is either a
            // complete history or still empty.
            db::sqlite::Transaction transaction(*m_db);
            // Freed pages of pruned exports are given back to the disk after each export.
            m_db->exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
            m_db->exec(QString::fromLatin1(Schema));
            m_db->exec(QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId));
            m_db->exec(QStringLiteral("PRAGMA user_version=%1").arg(FormatVersion));
            transaction.commit();
            return true;
        }
        // Any other non-empty SQLite file counts as Damaged, so RecordExportChanges moves it
        // aside.
        if (applicationId != ApplicationId) {
            m_db.reset();
            fail(Problem::Damaged, QStringLiteral("%1 is not an export history of this program.").arg(native(m_fileName)));
        }
        // Classed NewerVersion, which RecordExportChanges leaves untouched and does not record
        // into.
        if (version > FormatVersion) {
            m_db.reset();
            fail(Problem::NewerVersion,
                 QStringLiteral("The export history %1 was written by a later version of this program (its format %2, "
                                "this version reads %3); it is left as it is.")
                     .arg(native(m_fileName))
                     .arg(version)
                     .arg(FormatVersion));
        }
        if (version < 1) {
            m_db.reset();
            fail(Problem::Damaged, QStringLiteral("The export history %1 has no format version.").arg(native(m_fileName)));
        }
    } catch (const Failure &failure) {
        // A Failure already classified by fail passes on unchanged. Errors raised by the database
        // layer are classified by failFromDatabase.
        if (m_problem != Problem::None)
            throw;
        failFromDatabase(QStringLiteral("Cannot open the export history"), failure.message());
    }
    return true;
}

std::optional<ExportRecord> ExportHistory::last(int phaseLink)
{
    if (!open(false))
        return std::nullopt;
    ExportRecord record;
    try {
        // Only the phase's newest row is read, the one with the highest id.
        db::sqlite::Statement head(*m_db, QStringLiteral(
            "SELECT id, phase_name, project_title, exported_at, file_name, has_materials, has_labors, "
            "product_count, totals FROM export WHERE phase_link=?1 ORDER BY id DESC LIMIT 1"));
        head.bindInt(1, phaseLink);
        if (!head.next())
            return std::nullopt;
        const qint64 id = head.int64(0);
        record.phaseLink = phaseLink;
        record.phaseName = head.text(1);
        record.projectTitle = head.text(2);
        record.exportedAt = QDateTime::fromString(head.text(3), Qt::ISODateWithMs);
        record.fileName = head.text(4);
        record.hasMaterials = head.int64(5) != 0;
        record.hasLabors = head.int64(6) != 0;
        const qint64 productCount = head.int64(7);
        record.totals = head.blob(8);
        std::vector<RecordField> fields;
        // A missing or unparsable time, a negative count or unreadable totals make the row
        // Damaged.
        if (!record.exportedAt.isValid() || productCount < 0 || !readRecordFields(record.totals, fields))
            fail(Problem::Damaged, QStringLiteral("The export history %1 is damaged (the export of %2).")
                                       .arg(native(m_fileName), head.text(3)));

        db::sqlite::Statement chunks(*m_db, QStringLiteral(
            "SELECT data FROM product_chunk WHERE export_id=?1 ORDER BY seq"));
        chunks.bindInt(1, id);
        // productCount is at least 0 here, checked above, so the cast to size_t is safe for
        // reserve.
        record.products.reserve(size_t(productCount));
        // Chunks are joined in seq order. Reading stops at the first chunk that does not unpack or
        // that addChunk rejects.
        while (chunks.next()) {
            QByteArray data = ExportRecord::unpack(chunks.blob(0));
            if (data.isEmpty() || !record.addChunk(std::move(data)))
                break;
        }
        // A cut-off read shows up here. A head that lists 120 products with chunks holding 80 is
        // Damaged, with "lists 120 products and holds 80".
        if (qint64(record.products.size()) != productCount)
            fail(Problem::Damaged, QStringLiteral("The export history %1 is damaged: the export of %2 lists %3 "
                                                  "products and holds %4.")
                                       .arg(native(m_fileName), head.text(3))
                                       .arg(productCount)
                                       .arg(record.products.size()));
    } catch (const Failure &failure) {
        if (m_problem != Problem::None)
            throw;
        failFromDatabase(QStringLiteral("Cannot read the export history"), failure.message());
    }
    return record;
}

void ExportHistory::add(const ExportRecord &record, const std::vector<QByteArray> &packed)
{
    // A record whose comparison side had a problem is never stored.
    if (!record.problem.isEmpty())
        throw Failure(QStringLiteral("The export could not be recorded: %1.").arg(record.problem));
    // open throws on failure, so m_db is set below.
    open(true);
    try {
        db::sqlite::Transaction transaction(*m_db);
        db::sqlite::Statement head(*m_db, QStringLiteral(
            "INSERT INTO export(phase_link, phase_name, project_title, exported_at, file_name, has_materials, "
            "has_labors, product_count, totals) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        head.bindInt(1, record.phaseLink);
        head.bindText(2, record.phaseName);
        head.bindText(3, record.projectTitle);
        // Stored in UTC with milliseconds, which last parses back with Qt::ISODateWithMs.
        head.bindText(4, record.exportedAt.toUTC().toString(Qt::ISODateWithMs));
        head.bindText(5, record.fileName);
        head.bindInt(6, record.hasMaterials ? 1 : 0);
        head.bindInt(7, record.hasLabors ? 1 : 0);
        head.bindInt(8, qint64(record.products.size()));
        head.bindBlob(9, record.totals);
        head.exec();
        const qint64 id = m_db->lastInsertRowId();

        db::sqlite::Statement chunk(*m_db, QStringLiteral(
            "INSERT INTO product_chunk(export_id, seq, data) VALUES(?1, ?2, ?3)"));
        for (size_t seq = 0; seq < record.chunks.size(); ++seq) {
            chunk.reset();
            chunk.bindInt(1, id);
            chunk.bindInt(2, qint64(seq));
            // The caller's packed chunks are used only when there is one for each chunk; otherwise
            // every chunk is packed here.
            chunk.bindBlob(3, packed.size() == record.chunks.size() ? packed[seq] : ExportRecord::pack(record.chunks[seq]));
            chunk.exec();
        }

        // The oldest of the phase beyond those kept.
        const QString older = QStringLiteral(
            "SELECT id FROM export WHERE phase_link=?1 ORDER BY id DESC LIMIT -1 OFFSET %1").arg(KeptPerPhase);
        // Chunks go before their head rows, using the same selection, so no chunks are left
        // without an export. Both statements bind ?1 because the subquery uses it.
        db::sqlite::Statement dropChunks(*m_db, QStringLiteral("DELETE FROM product_chunk WHERE export_id IN (%1)").arg(older));
        dropChunks.bindInt(1, record.phaseLink);
        dropChunks.exec();
        db::sqlite::Statement dropExports(*m_db, QStringLiteral("DELETE FROM export WHERE id IN (%1)").arg(older));
        dropExports.bindInt(1, record.phaseLink);
        dropExports.exec();
        // The insert and the pruning commit together: either the new export and the pruning both
        // land, or neither does.
        transaction.commit();
    } catch (const Failure &failure) {
        failFromDatabase(QStringLiteral("Cannot record the export in"), failure.message());
    }
    try {
        // Run after the commit to give the freed pages back under INCREMENTAL auto_vacuum.
        m_db->exec(QStringLiteral("PRAGMA incremental_vacuum"));
    } catch (const Failure &) {
        // The pages stay free inside the file for the next export; nothing is lost.
    }
}

int ExportHistory::count(int phaseLink)
{
    // With no history file, the count is 0.
    if (!open(false))
        return 0;
    try {
        db::sqlite::Statement statement(*m_db, QStringLiteral("SELECT count(*) FROM export WHERE phase_link=?1"));
        statement.bindInt(1, phaseLink);
        return statement.next() ? int(statement.int64(0)) : 0;
    } catch (const Failure &failure) {
        failFromDatabase(QStringLiteral("Cannot read the export history"), failure.message());
    }
}

QString ExportHistory::setAside()
{
    // The connection is closed first, so it holds no handle on the file while it is renamed.
    m_db.reset();
    // The target gets the suffix ".damaged-" plus a yyyyMMdd-HHmmss timestamp from local time.
    const QString target = m_fileName + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    RefuseLinkEntry(m_fileName);
    if (!QFile::rename(m_fileName, target))
        throw Failure(QStringLiteral("Cannot move the damaged export history %1 aside.").arg(native(m_fileName)));
    // A journal left beside it belongs to the old file: SQLite would play it into a new one.
    const QString journal = m_fileName + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !IsLinkEntry(journal))
        QFile::rename(journal, target + QStringLiteral("-journal"));
    return target;
}
