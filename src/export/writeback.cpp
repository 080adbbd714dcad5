/*
 * Writes a work-order note into a project's takeoff table in place: every record whose Link_Phs
 * equals the requested phase gets its milestone field set to one (or true), a dated text in
 * REFERENCE, or both. WriteWorkOrderLog runs fixed steps: check the folder and the lock files,
 * read one snapshot of the .db file, open and vet the table and the fields from that snapshot,
 * check that the text fits the code page, and find the phase's record offsets. Only then does
 * patchRecords lock the file, confirm it still equals the snapshot, back up the table's files,
 * patch the bytes and read them back, putting the old bytes back on a failure.
 */
#include "export/writeback.h"

#include "base/failure.h"
#include "base/writefully.h"
#include "base/codepage.h"
#include "paradox/fieldpatcher.h"
#include "paradox/paradoxformat.h"
#include "paradox/paradoxtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <functional>

using paradox::FieldType;

namespace {

const QString TableName = QStringLiteral("TOFF_PRD");
const QString ReferenceField = QStringLiteral("REFERENCE");
const QString PhaseField = QStringLiteral("Link_Phs");
// Backup folders left per project after each run, the new one included.
constexpr int BackupsKept = 10;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString &reason)
{
    // Used only where the table is still untouched, hence the fixed closing sentence.
    throw Failure(reason + QStringLiteral(" Nothing was written."));
}

int findField(const QList<paradox::FieldDef> &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
        // Names match without regard to case, so "link_phs" finds Link_Phs; the first match wins.
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1: %2.").arg(native(fileName), file.errorString()));
    return file.readAll();
}

// The files of the table (TOFF_PRD.db, .px, .mb, .Xnn, ...) in the project folder.
QFileInfoList tableFiles(const QString &folder)
{
    QFileInfoList files;
    // Hidden and system files are listed too, so that no lock or index file is missed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // completeBaseName keeps all before the last dot: TOFF_PRD.X02 matches, TOFF_PRD.OLD.db
        // does not.
        if (entry.completeBaseName().compare(TableName, Qt::CaseInsensitive) == 0)
            files << entry;
    }
    return files;
}

// Quantra (through its database engine) keeps these in every folder where it has a table open.
void refuseWhileOpenInQuantra(const QString &folder)
{
    static const QStringList lockFiles {QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("PARADOX.LCK"),
                                        TableName + QStringLiteral(".LCK")};
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        for (const QString &lockFile : lockFiles) {
            // Any one of the lock names, in any case, refuses the whole write.
            if (entry.compare(lockFile, Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("Quantra has the project open (lock file %1 in %2). Close the project in "
                                      "Quantra on every computer and try again.")
                           .arg(entry, native(folder)));
        }
    }
}

// Field names and the referenced field number of a secondary index file (.Xnn, .XGn), which
// lays its header out like a table's. Empty names when the header cannot be read with certainty.
struct IndexHeader
{
    int fieldNumber = 0;
    QStringList names;
};

IndexHeader readIndexHeader(const QString &fileName, int codePage)
{
    IndexHeader header;
    QByteArray bytes;
    try {
        bytes = readFile(fileName);
    } catch (const Failure &) {
        return header;
    }
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    // 0x78 bytes is the smallest header accepted below, so a shorter file cannot be parsed.
    if (bytes.size() < 0x78)
        return header;
    const int headerSize = paradox::format::le16(h + 2);
    const int fileType = h[4];
    const int fieldCount = paradox::format::le16(h + 0x21);
    const int version = h[0x39];
    // Any value outside these ranges leaves the names empty, which the caller treats as an
    // unreadable index.
    if (headerSize > bytes.size() || headerSize < 0x78 || (fileType != 3 && fileType != 5 && fileType != 6 && fileType != 8)
        || fieldCount <= 0 || fieldCount > 255 || version < 3 || version > 12)
        return header;
    const int fileVersion = version >= 12 ? 70 : (version >= 5 ? 40 : 30);
    // The names follow fixed blocks whose size depends on the layout, e.g. three fields at version
    // 40 start at 0x78 + 6 + 4 + 12 = 142 plus the table name's length.
    qint64 pos = (fileVersion >= 40 ? 0x78 : 0x58) + qint64(fieldCount) * 2 + 4 + qint64(fieldCount) * 4
        + paradox::format::tableNameLength(fileVersion);
    const CodePage decoder(codePage);
    QStringList names;
    for (int i = 0; i < fieldCount; ++i) {
        // Each name must be a non-empty NUL-terminated string inside the header; one bad name
        // drops the whole list, not just its tail.
        if (pos >= headerSize)
            return header;
        const auto *start = h + pos;
        const auto *end = static_cast<const uchar *>(std::memchr(start, 0, size_t(headerSize - pos)));
        if (!end || end == start)
            return header;
        names << decoder.decode(reinterpret_cast<const char *>(start), end - start);
        pos = end - h + 1;
    }
    header.fieldNumber = h[0x15];
    header.names = names;
    return header;
}

// A secondary index over a written field would go stale: the engine would then find rows under
// their old values. Each index file must be shown to cover neither field, else the write stops.
void refuseCoveringIndexes(const QString &folder, const QList<paradox::FieldDef> &fields,
                           const QList<int> &written, int codePage)
{
    // X or Y plus two hex digits is a single-field index (X02, Y02); XG or YG plus one hex digit
    // is a composite one.
    static const QRegularExpression single(QStringLiteral("^[XY]([0-9A-F]{2})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression composite(QStringLiteral("^[XY]G[0-9A-F]$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList files = tableFiles(folder);
    for (const QFileInfo &file : files) {
        const QString suffix = file.suffix();
        const auto singleMatch = single.match(suffix);
        const bool isSingle = singleMatch.hasMatch();
        // Other suffixes (.db, .px, .mb and the rest) are not secondary indexes.
        if (!isSingle && !composite.match(suffix).hasMatch())
            continue;

        // The .Ynn/.YGn is the index of its .Xnn/.XGn, which names the fields.
        QString dataFile;
        // A .Y02 looks for .X02, and an .X02 finds itself, so both files of a pair are judged by
        // the same header.
        const QString xSuffix = QLatin1Char('X') + suffix.mid(1);
        for (const QFileInfo &other : files) {
            if (other.suffix().compare(xSuffix, Qt::CaseInsensitive) == 0)
                dataFile = other.absoluteFilePath();
        }
        const IndexHeader header = dataFile.isEmpty() ? IndexHeader() : readIndexHeader(dataFile, codePage);
        // A missing or unreadable companion file blocks the write, since coverage cannot then be
        // ruled out.
        if (header.names.isEmpty())
            refuse(QStringLiteral("The table has a secondary index (%1) whose fields cannot be read; writing "
                                  "could leave it out of date.")
                       .arg(native(file.absoluteFilePath())));
        for (int field : written) {
            bool covered = header.names.contains(fields[field].name, Qt::CaseInsensitive);
            if (isSingle) {
                // A single-field index is named after its field's number, which its header repeats.
                const int named = singleMatch.captured(1).toInt(nullptr, 16);
                // A file name and header that disagree leave coverage unknown, so that refuses
                // too.
                if (named != header.fieldNumber)
                    refuse(QStringLiteral("The secondary index %1 names field %2 in its header; the program cannot "
                                          "tell which field it covers, and writing could leave it out of date.")
                               .arg(native(file.absoluteFilePath()))
                               .arg(header.fieldNumber));
                covered = covered || named == field + 1;
            }
            if (covered)
                refuse(QStringLiteral("The field %1 is covered by the secondary index %2, which writing would "
                                      "leave out of date.")
                           .arg(fields[field].name, native(file.absoluteFilePath())));
        }
    }
}

bool isMilestoneType(FieldType type)
{
    return type == FieldType::Logical || type == FieldType::Short || type == FieldType::Long
        || type == FieldType::Number;
}

QVariant milestoneValue(FieldType type)
{
    // One in the field's own type: true for Logical, 1.0 for Number, integer 1 for Short and Long.
    if (type == FieldType::Logical)
        return true;
    if (type == FieldType::Number)
        return 1.0;
    return 1;
}

bool isPhase(const QVariant &value, int linkPhs)
{
    // QList::value gives an invalid QVariant for a missing column; such a record never matches.
    if (!value.isValid())
        return false;
    // A double compares as double, so 12.0 matches phase 12 and 12.5 does not; other types compare
    // as 64-bit integers.
    if (value.typeId() == QMetaType::Double)
        return value.toDouble() == double(linkPhs);
    return value.toLongLong() == linkPhs;
}

// One folder per run below the private folder; the oldest beyond a few are removed.
QString backUp(const QString &backupRoot, const QString &projectFolder, const QString &dbFileName,
               const QByteArray &dbBytes)
{
    if (backupRoot.isEmpty())
        throw Failure(QStringLiteral("No private folder for the backup of the takeoff table."));
    const QString projectName = QFileInfo(projectFolder).fileName();
    const QString parent = backupRoot + QStringLiteral("/WorkOrderBackup");
    // The stamp starts with the date in year-month-day order and ends in milliseconds, so names
    // sort by time and two runs within one second differ.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString folder = parent + QLatin1Char('/') + projectName + QLatin1Char('_') + stamp;
    if (!QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the backup folder %1.").arg(native(folder)));

    for (const QFileInfo &file : tableFiles(projectFolder)) {
        const QString target = folder + QLatin1Char('/') + file.fileName();
        // Compared by canonical path, so another spelling of the .db file's path still takes the
        // bytes in memory.
        if (file.canonicalFilePath() == QFileInfo(dbFileName).canonicalFilePath()) {
            // The bytes already read under the lock: copying would open and close the table file
            // again, which drops the lock this process holds on it.
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly))
                throw Failure(QStringLiteral("Cannot write the backup %1: %2.").arg(native(target), out.errorString()));
            // An empty reason means every byte was written.
            QString reason = writeFully(out, dbBytes);
            if (reason.isEmpty() && !out.flush())
                reason = out.errorString();
            if (!reason.isEmpty())
                throw Failure(QStringLiteral("Cannot write the backup %1: %2.").arg(native(target), reason));
        } else if (QFile source(file.absoluteFilePath()); !source.copy(target)) {
            throw Failure(QStringLiteral("Cannot copy %1 into the backup folder %2: %3.")
                              .arg(native(file.absoluteFilePath()), native(folder), source.errorString()));
        }
    }

    // Only this project's folders, sorted by name and so by time; the oldest go first until
    // BackupsKept remain.
    QStringList older = QDir(parent).entryList({projectName + QStringLiteral("_*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                               QDir::Name);
    while (older.size() > BackupsKept)
        QDir(parent + QLatin1Char('/') + older.takeFirst()).removeRecursively();
    return folder;
}

struct RowPatch
{
    // A range of the file as written: where it starts and the bytes put there.
    qint64 offset = 0;
    QByteArray bytes;
};

} // namespace

QString MilestoneFieldName(int mileIndex)
{
    // mileIndex counts from zero: 0 names field M1.
    return (QStringLiteral("M") + QString::number(mileIndex + 1)).left(2);
}

QString WorkOrderText(const QDateTime &when, const QLocale &locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    // Month names as the user's language writes them on their own ("Dezember"), digits always Western.
    return QStringLiteral("MV WorkOrder: %1 %2, %3 - %4:%5")
        .arg(locale.standaloneMonthName(date.month(), QLocale::LongFormat))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

namespace {

using Clock = std::function<QDateTime()>;

// The project's takeoff table file, once the folder is there and Quantra does not have it open.
QString checkProjectFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        refuse(QStringLiteral("The project folder %1 does not exist.").arg(native(folder)));
    const QString dbFileName = paradox::Table::findFile(folder, TableName);
    if (dbFileName.isEmpty())
        refuse(QStringLiteral("The project folder %1 has no takeoff table %2.db.").arg(native(folder), TableName));
    // Refused before any read; patchRecords checks the lock files again once it holds the file.
    refuseWhileOpenInQuantra(folder);
    return dbFileName;
}

// The table read from snapshot, the file's bytes as they were read; refused when it cannot be
// written in place.
std::unique_ptr<paradox::Table> openSnapshot(const QString &folder, const QString &dbFileName,
                                             const QByteArray &snapshot)
{
    // The memo file is read when there is one; otherwise the table gets an empty array.
    QByteArray memo;
    for (const QFileInfo &file : tableFiles(folder)) {
        if (file.suffix().compare(QStringLiteral("mb"), Qt::CaseInsensitive) == 0)
            memo = readFile(file.absoluteFilePath());
    }
    // Parsed from the snapshot, not the file, so every check sees exactly the bytes compared again
    // after locking.
    auto table = paradox::Table::fromData(snapshot, memo, native(dbFileName));
    if (table->isEncrypted())
        refuse(QStringLiteral("The table %1 is password-protected (encrypted).").arg(native(dbFileName)));
    if (table->isWriteProtected())
        refuse(QStringLiteral("The table %1 is write-protected.").arg(native(dbFileName)));
    // No write permission at all is the read-only attribute; root could still open such a file.
    const QFileInfo dbInfo(dbFileName);
    if (!dbInfo.isWritable()
        || !(dbInfo.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
        refuse(QStringLiteral("The file %1 is read-only.").arg(native(dbFileName)));
    // A header code page of 0 or less skips this check.
    if (table->headerCodePage() > 0 && !CodePage::isSupported(table->headerCodePage()))
        refuse(QStringLiteral("The table %1 keeps its text in code page %2, which the program does not know.")
                   .arg(native(dbFileName))
                   .arg(table->headerCodePage()));
    return table;
}

// The fields the write-back reads and writes, by their index; -1 for one not written.
struct WorkOrderFields
{
    // Indexes into table.fields(); phase is always found, the other two only when requested.
    int phase = -1;
    int milestone = -1;
    int reference = -1;
};

// The fields of the request, refused when one is missing, of the wrong type, a key field or in
// an index that would go stale.
WorkOrderFields chooseFields(paradox::Table &table, const WorkOrderRequest &request, const QString &dbFileName)
{
    const QList<paradox::FieldDef> &fields = table.fields();
    WorkOrderFields chosen;
    // The phase field is read even when only one of the two is written, as it picks the records.
    chosen.phase = findField(fields, PhaseField);
    if (chosen.phase < 0)
        refuse(QStringLiteral("The table %1 has no field %2.").arg(native(dbFileName), PhaseField));

    QList<int> written;
    if (request.writeMilestone) {
        const QString name = MilestoneFieldName(request.mileIndex);
        chosen.milestone = findField(fields, name);
        if (chosen.milestone < 0)
            refuse(QStringLiteral("The table %1 has no milestone field %2.").arg(native(dbFileName), name));
        const FieldType type = fields[chosen.milestone].type;
        if (!isMilestoneType(type))
            refuse(QStringLiteral("The milestone field %1 is of type %2; it must be Logical, Short, Long or Number.")
                       .arg(fields[chosen.milestone].name, paradox::fieldTypeName(type)));
        // Collects every field that will be written, so the key and index checks below cover
        // exactly those.
        written << chosen.milestone;
    }
    if (request.writeReference) {
        chosen.reference = findField(fields, ReferenceField);
        if (chosen.reference < 0)
            refuse(QStringLiteral("The table %1 has no field %2.").arg(native(dbFileName), ReferenceField));
        const FieldType type = fields[chosen.reference].type;
        if (type != FieldType::Alpha)
            refuse(QStringLiteral("The field %1 is of type %2; it must be Alpha.")
                       .arg(fields[chosen.reference].name, paradox::fieldTypeName(type)));
        written << chosen.reference;
    }
    for (int field : written) {
        // The primary index (.px) holds the key fields' values and would go stale.
        if (field < table.keyFieldCount())
            refuse(QStringLiteral("The field %1 is part of the table's primary key.").arg(fields[field].name));
        // Without a known offset and size the bytes to patch cannot be placed within a record.
        if (table.fieldOffset(field) < 0 || table.fieldSize(field) <= 0)
            refuse(QStringLiteral("The position of field %1 in the records is unknown.").arg(fields[field].name));
    }
    // Done last, as it needs the list of written fields.
    refuseCoveringIndexes(request.projectFolder, fields, written, table.codePage());
    return chosen;
}

// Every month's text must fit the code page, so that no line of a run can fail halfway.
void checkWorkOrderTexts(const CodePage &codePage, const QLocale &locale, const QDateTime &at)
{
    // Thirteen checks: month 0 is the time given; 1 to 12 put each month on day 1, which every
    // month has, at the same time of day.
    for (int month = 0; month <= 12; ++month) {
        const QDateTime when = month == 0 ? at : QDateTime(QDate(at.date().year(), month, 1), at.time());
        const QString text = WorkOrderText(when, locale);
        bool lossless = true;
        // Only the lossless flag counts; the encoded bytes are dropped.
        codePage.encode(text, &lossless);
        if (!lossless)
            refuse(QStringLiteral("The work-order text \"%1\" cannot be written in the table's code page %2.")
                       .arg(text)
                       .arg(codePage.number()));
    }
}

// Where the phase's records begin in the file.
QList<qint64> findPhaseRecords(paradox::Table &table, int phaseField, int linkPhs, qint64 fileSize,
                               const QString &dbFileName)
{
    QList<qint64> records;
    table.forEachRecordAt([&](qint64 offset, const QVariantList &values) {
        if (isPhase(values.value(phaseField), linkPhs))
            records << offset;
        return true;
    });
    for (qint64 offset : records) {
        // A record past the file's end would make a patch write beyond the bytes checked and
        // backed up.
        if (offset < 0 || offset + table.recordSize() > fileSize)
            refuse(QStringLiteral("A record of %1 lies outside the file.").arg(native(dbFileName)));
    }
    return records;
}

// Locks the file, checks that it still holds snapshot, backs it up and writes the note into
// the records; on a failure puts the original values back. Returns the backup's folder.
QString patchRecords(const WorkOrderRequest &request, paradox::Table &table, const WorkOrderFields &chosen,
                     const QList<qint64> &records, const QString &dbFileName, const QByteArray &snapshot,
                     const CodePage &codePage, const Clock &now, const WorkOrderProgress &progress)
{
    const QList<paradox::FieldDef> &fields = table.fields();
    const int milestoneOffset = chosen.milestone >= 0 ? table.fieldOffset(chosen.milestone) : -1;
    // The milestone value is the same for every row, so it is encoded once here.
    const QByteArray milestoneBytes = chosen.milestone >= 0
        ? paradox::encodeFieldValue(fields[chosen.milestone].type, table.fieldSize(chosen.milestone),
                                    milestoneValue(fields[chosen.milestone].type), codePage)
        : QByteArray();
    const int referenceOffset = chosen.reference >= 0 ? table.fieldOffset(chosen.reference) : -1;
    const int referenceSize = chosen.reference >= 0 ? table.fieldSize(chosen.reference) : 0;

    paradox::FieldPatcher patcher;
    try {
        // Failing to lock is a refusal, as nothing has been written yet.
        patcher.open(dbFileName);
    } catch (const Failure &failure) {
        refuse(failure.message());
    }
    // Quantra may have opened the project since the first look.
    refuseWhileOpenInQuantra(request.projectFolder);
    // The bytes read under the lock must equal the snapshot; otherwise offsets and checks may no
    // longer fit the file.
    const QByteArray locked = patcher.readAll();
    if (locked != snapshot)
        refuse(QStringLiteral("The table %1 was changed by another program while it was being checked.")
                   .arg(native(dbFileName)));
    // The backup comes before the first write; its failure leaves the table as it was.
    const QString backupFolder = backUp(request.backupRoot, request.projectFolder, dbFileName, locked);

    // Tracks what the file must hold after every patch, for the read-back check.
    QByteArray expected = locked;
    QList<RowPatch> done;
    const auto restore = [&] {
        for (const RowPatch &patch : done)
            patcher.write(patch.offset, locked.mid(patch.offset, patch.bytes.size()));
        patcher.flush();
    };
    const auto apply = [&](qint64 offset, const QByteArray &bytes) {
        patcher.write(offset, bytes);
        done << RowPatch {offset, bytes};
        // Same size as the range, so later offsets in expected do not shift.
        expected.replace(offset, bytes.size(), bytes);
    };
    try {
        int row = 0;
        for (qint64 record : records) {
            ++row;
            if (chosen.milestone >= 0)
                apply(record + milestoneOffset, milestoneBytes);
            if (chosen.reference >= 0)
                apply(record + referenceOffset,
                      paradox::encodeFieldValue(FieldType::Alpha, referenceSize,
                                                WorkOrderText(now(), request.locale), codePage));
            if (progress)
                progress(row, int(records.size()));
        }
        patcher.flush();
        // The whole file is read back and compared, not only the patched ranges.
        if (patcher.readAll() != expected)
            throw Failure(QStringLiteral("%1 does not read back as written.").arg(native(dbFileName)));
    } catch (const Failure &failure) {
        QString undo = QStringLiteral("The original values were put back.");
        // Putting the values back can itself fail; the message then says so instead.
        try {
            restore();
        } catch (const Failure &) {
            undo = QStringLiteral("The original values could not be put back.");
        }
        // The message names the backup folder so the table can be restored by hand.
        throw Failure(QStringLiteral("%1 %2 A copy of the table from before the write is in %3.")
                          .arg(failure.message(), undo, native(backupFolder)));
    }
    // Closing releases the lock taken by open.
    patcher.close();
    return backupFolder;
}

} // namespace

WorkOrderResult WriteWorkOrderLog(const WorkOrderRequest &request, const WorkOrderProgress &progress)
{
    WorkOrderResult result;
    // Nothing requested: rows 0, no backup folder, and no progress call.
    if (!request.writeMilestone && !request.writeReference)
        return result;
    // A request's own clock replaces the system time, e.g. for a fixed time in tests.
    const Clock now = [&request] { return request.clock ? request.clock() : QDateTime::currentDateTime(); };

    const QString dbFileName = checkProjectFolder(request.projectFolder);
    // Every check and the search for the phase's records run on one snapshot of the file, which
    // must still be what the file holds once it is locked for writing.
    const QByteArray snapshot = readFile(dbFileName);
    const auto table = openSnapshot(request.projectFolder, dbFileName, snapshot);
    const WorkOrderFields chosen = chooseFields(*table, request, dbFileName);
    const CodePage codePage(table->codePage());
    // The text check only matters when REFERENCE is written.
    if (chosen.reference >= 0)
        checkWorkOrderTexts(codePage, request.locale, now());

    const QList<qint64> records = findPhaseRecords(*table, chosen.phase, request.linkPhs, snapshot.size(), dbFileName);
    // The total is reported even when it is 0, before the early return below.
    if (progress)
        progress(0, int(records.size()));
    // No matching record: no lock, no backup folder, and rows stays 0.
    if (records.isEmpty())
        return result;
    result.backupFolder = patchRecords(request, *table, chosen, records, dbFileName, snapshot, codePage, now, progress);
    // rows counts records, not fields: a record with both fields written counts once.
    result.rows = int(records.size());
    return result;
}
