#include "writeback/writeback.h"

#include "base/toolbox/privateworkfolder.h"
#include "base/disksync.h"
#include "base/privatefiles.h"
#include "base/regularfile.h"
#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"
#include "base/codepage.h"
#include "paradox/fieldpatcher.h"
#include "paradox/indexheader.h"
#include "paradox/paradoxtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>

using paradox::FieldType;

namespace {

const QString TableName = QStringLiteral("TOFF_PRD");
const QString ReferenceField = QStringLiteral("REFERENCE");
const QString PhaseField = QStringLiteral("Link_Phs");
const QString LineField = QStringLiteral("LINK_TAKEOFFPRD");
constexpr int BackupsKept = 10;
// A record holds three fields of a few dozen bytes per line: far below this for any phase.
constexpr qint64 MaxRecordFileBytes = qint64(64) << 20;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString &reason)
{
    throw Failure(reason + QStringLiteral(" Nothing was written."));
}

int findField(const QList<paradox::FieldDef> &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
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
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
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
            if (entry.compare(lockFile, Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("Quantra has the project open (lock file %1 in %2). Close the project in "
                                      "Quantra on every computer and try again.")
                           .arg(entry, native(folder)));
        }
    }
}

// A secondary index over a written field would go stale: the engine would then find rows under
// their old values. Each index file must be shown to cover neither field, else the write stops.
void refuseCoveringIndexes(const QString &folder, const QList<paradox::FieldDef> &fields,
                           const QList<int> &written, int codePage)
{
    static const QRegularExpression single(QStringLiteral("^[XY]([0-9A-F]{2})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression composite(QStringLiteral("^[XY]G[0-9A-F]$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList files = tableFiles(folder);
    for (const QFileInfo &file : files) {
        const QString suffix = file.suffix();
        const auto singleMatch = single.match(suffix);
        const bool isSingle = singleMatch.hasMatch();
        if (!isSingle && !composite.match(suffix).hasMatch())
            continue;

        // The .Ynn/.YGn is the index of its .Xnn/.XGn, which names the fields.
        QString dataFile;
        const QString xSuffix = QLatin1Char('X') + suffix.mid(1);
        for (const QFileInfo &other : files) {
            if (other.suffix().compare(xSuffix, Qt::CaseInsensitive) == 0)
                dataFile = other.absoluteFilePath();
        }
        const paradox::IndexHeader header =
            dataFile.isEmpty() ? paradox::IndexHeader() : paradox::IndexHeader::read(dataFile, codePage);
        if (header.names.isEmpty())
            refuse(QStringLiteral("The table has a secondary index (%1) whose fields cannot be read; writing "
                                  "could leave it out of date.")
                       .arg(native(file.absoluteFilePath())));
        for (int field : written) {
            bool covered = header.names.contains(fields[field].name, Qt::CaseInsensitive);
            if (isSingle) {
                // A single-field index is named after its field's number, which its header repeats.
                const int named = singleMatch.captured(1).toInt(nullptr, 16);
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
    if (type == FieldType::Logical)
        return true;
    if (type == FieldType::Number)
        return 1.0;
    return 1;
}

bool isPhase(const QVariant &value, int linkPhs)
{
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Double)
        return value.toDouble() == double(linkPhs);
    return value.toLongLong() == linkPhs;
}

QString backupParent(const QString &backupRoot)
{
    return backupRoot + QStringLiteral("/WorkOrderBackup");
}

QString journalFolder(const QString &backupRoot)
{
    return backupRoot + QStringLiteral("/WorkOrderJournal");
}

// A folder the program writes into below the private folder: created 0700 when missing, never
// entered through a link planted at its name, refused when another user may write into it.
void makeOwnFolder(const QString &folder)
{
    MakePrivateFolder(folder);
}

// Why the folder holding the private folder ("Priv") cannot be used: a link there would carry
// the private folder, records and backups included, wherever it points. Empty when it can.
QString privateRootProblem(const QString &backupRoot)
{
    const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(backupRoot).absoluteFilePath())).path();
    if (IsLinkEntry(parent))
        return QStringLiteral("%1 is a symbolic link; the program does not write through links").arg(native(parent));
    return QString();
}

// The private folder the records and backups go into, created 0700 when missing; a link at
// its name or at its parent's is refused, as at its subfolders.
void makePrivateRoot(const QString &backupRoot)
{
    if (const QString problem = privateRootProblem(backupRoot); !problem.isEmpty())
        throw Failure(QStringLiteral("The private folder cannot be used: %1. Remove the link (or move it away) and "
                                     "try again.")
                          .arg(problem));
    MakePrivateFolder(backupRoot);
}

// One folder per run below the private folder, "<WorkOrderBackupName>_<time stamp>"; the oldest
// of this project's beyond a few are removed, and nothing else. A backup that cannot be
// written whole is removed again, so that no truncated copy passes for one.
QString backUp(const QString &backupRoot, const QString &projectFolder, const QString &dbFileName,
               const QByteArray &dbBytes)
{
    if (backupRoot.isEmpty())
        throw Failure(QStringLiteral("No private folder for the backup of the takeoff table."));
    const QString projectName = WorkOrderBackupName(projectFolder);
    // The private folder itself is refused as a link or another user's, as its subfolders are.
    makePrivateRoot(backupRoot);
    const QString parent = backupParent(backupRoot);
    makeOwnFolder(parent);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString name = projectName + QLatin1Char('_') + stamp;
    const QString folder = parent + QLatin1Char('/') + name;
    // mkdir, unlike mkpath, fails for anything already there, a link included.
    if (!QDir(parent).mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw Failure(QStringLiteral("Cannot create the backup folder %1.").arg(native(folder)));

    try {
        for (const QFileInfo &file : tableFiles(projectFolder)) {
            const QString target = folder + QLatin1Char('/') + file.fileName();
            RefuseLinkEntry(target);
            QByteArray bytes;
            if (file.canonicalFilePath() == QFileInfo(dbFileName).canonicalFilePath()) {
                // The bytes already read under the lock: reading the file again would open and
                // close it, which drops the lock this process holds on it.
                bytes = dbBytes;
            } else {
                bytes = readFile(file.absoluteFilePath());
            }
            QFile out;
            if (const QString reason = CreatePrivateFile(out, target); !reason.isEmpty())
                throw Failure(QStringLiteral("Cannot write the backup %1: %2.").arg(native(target), reason));
            QString reason = writeFully(out, bytes);
            // On the disk before the table is touched, as the record of the write-back is: a
            // power cut must not leave a record whose backup is still in the cache.
            if (reason.isEmpty())
                reason = SyncToDisk(out);
            if (!reason.isEmpty())
                throw Failure(QStringLiteral("Cannot write the backup %1: %2.").arg(native(target), reason));
        }
        if (const QString reason = SyncFolderToDisk(folder); !reason.isEmpty())
            throw Failure(QStringLiteral("Cannot write the backup %1: %2.").arg(native(folder), reason));
    } catch (const Failure &) {
        PrivateWorkFolder::removeTree(folder);
        throw;
    }

    static const QRegularExpression stampPattern(QStringLiteral("^_\\d{8}-\\d{6}-\\d{3}$"));
    QStringList own;
    const QStringList entries = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &entry : entries) {
        if (entry != name && entry.startsWith(projectName)
            && stampPattern.match(QStringView(entry).mid(projectName.size())).hasMatch())
            own << entry;
    }
    // The new backup counts among those kept.
    while (own.size() > BackupsKept - 1)
        PrivateWorkFolder::removeTree(parent + QLatin1Char('/') + own.takeFirst());
    return folder;
}

// One field of one record: where it lies, what it held, what it is to hold.
struct Patch
{
    qint64 offset = 0;
    QByteArray before;
    QByteArray after;
    // The takeoff line (LINK_TAKEOFFPRD) of the record and where the record began: Quantra may
    // move records (a line deleted before it moves it up a slot) before a recovery.
    qint64 line = -1;
    qint64 record = -1;
};

// The patches as a JSON array of [offset, before, after, line, record], the bytes in hex:
// written out directly, as a record holds as many as the phase has fields to write.
QByteArray patchesToJson(const QList<Patch> &patches)
{
    QByteArray text;
    qsizetype size = 2;
    for (const Patch &patch : patches)
        size += 2 * (patch.before.size() + patch.after.size()) + 64;
    text.reserve(size);
    text += '[';
    for (qsizetype i = 0; i < patches.size(); ++i) {
        const Patch &patch = patches.at(i);
        if (i > 0)
            text += ',';
        text += '[';
        text += QByteArray::number(patch.offset);
        text += ",\"";
        text += patch.before.toHex();
        text += "\",\"";
        text += patch.after.toHex();
        text += "\",";
        text += QByteArray::number(patch.line);
        text += ',';
        text += QByteArray::number(patch.record);
        text += ']';
    }
    text += ']';
    return text;
}

// What a record says of the table it was made for, to be found the same before a recovery
// writes: its size and a digest of its layout (version, code page, record size, key, fields).
QString layoutDigest(const paradox::Table &table)
{
    QByteArray text = QByteArray::number(table.fileVersion()) + ' ' + QByteArray::number(table.codePage()) + ' '
        + QByteArray::number(table.recordSize()) + ' ' + QByteArray::number(table.keyFieldCount());
    for (int i = 0; i < table.fields().size(); ++i) {
        const paradox::FieldDef &field = table.fields().at(i);
        text += '|' + field.name.toUtf8() + ':' + QByteArray::number(int(field.type)) + ':'
            + QByteArray::number(field.size) + '@' + QByteArray::number(table.fieldOffset(i));
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// The record of a write-back about to start, kept until it has finished: the user's own file,
// 0600, in the user's own folder, on the disk before the first byte of the table is written.
QString writeJournal(const QString &backupRoot, const QString &backupFolder, const QString &projectFolder,
                     const QString &tableFile, qint64 tableSize, const QString &layout, int linkPhs, int lines,
                     const QList<Patch> &patches)
{
    makePrivateRoot(backupRoot);
    const QString folder = journalFolder(backupRoot);
    makeOwnFolder(folder);
    const QString fileName = folder + QLatin1Char('/') + QFileInfo(backupFolder).fileName() + QStringLiteral(".json");
    RefuseLinkEntry(fileName);
    QJsonObject record;
    record.insert(QStringLiteral("project"), QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath()));
    record.insert(QStringLiteral("table"), QDir::cleanPath(QFileInfo(tableFile).absoluteFilePath()));
    record.insert(QStringLiteral("tableSize"), double(tableSize));
    record.insert(QStringLiteral("layout"), layout);
    record.insert(QStringLiteral("backup"), backupFolder);
    record.insert(QStringLiteral("linkPhs"), linkPhs);
    record.insert(QStringLiteral("started"), QDateTime::currentDateTime().toString(Qt::ISODate));
    record.insert(QStringLiteral("lines"), lines);
    // The patches join the record's other members as its last one.
    QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    bytes.chop(1);
    bytes += ",\"patches\":" + patchesToJson(patches) + '}';
    // Written whole under another name, then renamed: a record is either all there or absent.
    const QString partial = fileName + QStringLiteral(".part");
    QFile::remove(partial);
    QFile file;
    QString reason = CreatePrivateFile(file, partial);
    if (reason.isEmpty())
        reason = writeFully(file, bytes);
    if (reason.isEmpty())
        reason = SyncToDisk(file);
    file.close();
    if (reason.isEmpty() && !QFile::rename(partial, fileName))
        reason = QStringLiteral("it cannot be renamed from %1").arg(native(partial));
    if (reason.isEmpty())
        reason = SyncFolderToDisk(folder);
    if (!reason.isEmpty()) {
        QFile::remove(partial);
        throw Failure(QStringLiteral("Cannot write the record of the write-back %1: %2.").arg(native(fileName), reason));
    }
    return fileName;
}

std::optional<QList<Patch>> readJournalPatches(const QString &fileName, QJsonObject *recordOut = nullptr)
{
    QByteArray bytes;
    try {
        bytes = readRegularFile(fileName, MaxRecordFileBytes);
    } catch (const Failure &) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    QList<Patch> patches;
    for (const QJsonValue &value : record.value(QStringLiteral("patches")).toArray()) {
        const QJsonArray entry = value.toArray();
        Patch patch;
        patch.offset = qint64(entry.at(0).toDouble(-1));
        patch.before = QByteArray::fromHex(entry.at(1).toString().toLatin1());
        patch.after = QByteArray::fromHex(entry.at(2).toString().toLatin1());
        patch.line = qint64(entry.at(3).toDouble(-1));
        patch.record = qint64(entry.at(4).toDouble(-1));
        if ((entry.size() != 3 && entry.size() != 5) || patch.offset < 0 || patch.before.size() != patch.after.size()
            || patch.before.isEmpty())
            return std::nullopt;
        patches << patch;
    }
    if (recordOut)
        *recordOut = record;
    return patches;
}

// Why the record file cannot be trusted: it must be this user's own file in folders only they
// can write, or another user could have planted it to make a recovery write elsewhere.
QString recordTrustProblem(const QString &recordFile, const QString &backupRoot)
{
    if (const QString problem = privateRootProblem(backupRoot); !problem.isEmpty())
        return problem;
    for (const QString &folder : {backupRoot, journalFolder(backupRoot)}) {
        if (const QString problem = PrivateFolderProblem(folder); !problem.isEmpty())
            return problem;
    }
    return PrivateFileProblem(recordFile);
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString linesText(int count)
{
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

QString fieldsText(int count)
{
    return count == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(count);
}

} // namespace

QString WorkOrderBackupName(const QString &projectFolder)
{
    const QString path = QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QFileInfo(path).fileName() + QLatin1Char('-') + QString::fromLatin1(digest);
}

QString MilestoneFieldName(int mileIndex)
{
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

// The project's takeoff table file, once the folder is there, Quantra does not have it open and
// no earlier write-back into it is left unfinished.
QString checkProjectFolder(const QString &folder, const QString &backupRoot)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        refuse(QStringLiteral("The project folder %1 does not exist.").arg(native(folder)));
    QString dbFileName;
    try {
        dbFileName = paradox::Table::findFile(folder, TableName);
    } catch (const Failure &failure) {
        refuse(failure.message());
    }
    if (dbFileName.isEmpty())
        refuse(QStringLiteral("The project folder %1 has no takeoff table %2.db.").arg(native(folder), TableName));
    refuseWhileOpenInQuantra(folder);
    // A record that cannot be trusted (another user's, planted) blocks nothing.
    for (const UnfinishedWriteBack &unfinished : FindUnfinishedWriteBacks(backupRoot, folder)) {
        if (unfinished.untrusted.isEmpty())
            refuse(QStringLiteral("An earlier write-back into this project did not finish. %1 Restore its backup or "
                                  "complete it first.")
                       .arg(unfinished.description()));
    }
    return dbFileName;
}

// The table read from snapshot, the file's bytes as they were read; refused when it cannot be
// written in place.
std::unique_ptr<paradox::Table> openSnapshot(const QString &folder, const QString &dbFileName,
                                             const QByteArray &snapshot)
{
    QByteArray memo;
    for (const QFileInfo &file : tableFiles(folder)) {
        if (file.suffix().compare(QStringLiteral("mb"), Qt::CaseInsensitive) == 0)
            memo = readFile(file.absoluteFilePath());
    }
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
    if (table->headerCodePage() > 0 && !CodePage::isSupported(table->headerCodePage()))
        refuse(QStringLiteral("The table %1 keeps its text in code page %2, which the program does not know.")
                   .arg(native(dbFileName))
                   .arg(table->headerCodePage()));
    return table;
}

// The fields the write-back reads and writes, by their index; -1 for one not there or not written.
struct WorkOrderFields
{
    int phase = -1;
    int line = -1;
    int milestone = -1;
    int reference = -1;
};

// The fields of the request, refused when one is missing, of the wrong type, a key field or in
// an index that would go stale.
WorkOrderFields chooseFields(paradox::Table &table, const WorkOrderRequest &request, const QString &dbFileName)
{
    const QList<paradox::FieldDef> &fields = table.fields();
    WorkOrderFields chosen;
    chosen.phase = findField(fields, PhaseField);
    if (chosen.phase < 0)
        refuse(QStringLiteral("The table %1 has no field %2.").arg(native(dbFileName), PhaseField));
    chosen.line = findField(fields, LineField);
    if (chosen.line < 0 && (request.exportedLines || request.phaseLinesAtExport))
        refuse(QStringLiteral("The table %1 has no field %2, which tells the exported lines.").arg(native(dbFileName), LineField));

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
        if (table.fieldOffset(field) < 0 || table.fieldSize(field) <= 0)
            refuse(QStringLiteral("The position of field %1 in the records is unknown.").arg(fields[field].name));
    }
    refuseCoveringIndexes(request.projectFolder, fields, written, table.codePage());
    return chosen;
}

// Every month's text must fit the code page, so that no line of a run can fail halfway.
void checkWorkOrderTexts(const CodePage &codePage, const QLocale &locale, const QDateTime &at)
{
    for (int month = 0; month <= 12; ++month) {
        const QDateTime when = month == 0 ? at : QDateTime(QDate(at.date().year(), month, 1), at.time());
        const QString text = WorkOrderText(when, locale);
        bool lossless = true;
        codePage.encode(text, &lossless);
        if (!lossless)
            refuse(QStringLiteral("The work-order text \"%1\" cannot be written in the table's code page %2.")
                       .arg(text)
                       .arg(codePage.number()));
    }
}

// Where the records to mark begin in the file: exactly the lines the export wrote when they are
// known (lines that came into the phase since are left alone), else the phase's lines. Counts
// in result how the phase changed since the export.
struct RecordToMark
{
    qint64 offset = 0;
    qint64 line = -1;   // LINK_TAKEOFFPRD; -1 when the table has no such field
};

QList<RecordToMark> findRecordsToMark(paradox::Table &table, const WorkOrderRequest &request, const WorkOrderFields &chosen,
                                      qint64 fileSize, const QString &dbFileName, WorkOrderResult &result)
{
    QList<RecordToMark> records;
    QSet<int> exported;
    if (request.exportedLines)
        exported = QSet<int>(request.exportedLines->cbegin(), request.exportedLines->cend());
    QSet<int> present;
    QSet<int> phaseNow;
    table.forEachRecordAt([&](qint64 offset, const QVariantList &values) {
        const bool inPhase = isPhase(values.value(chosen.phase), request.linkPhs);
        const int line = chosen.line >= 0 ? values.value(chosen.line).toInt() : 0;
        present.insert(line);
        if (inPhase)
            phaseNow.insert(line);
        if (request.exportedLines ? exported.contains(line) : inPhase)
            records << RecordToMark{offset, chosen.line >= 0 && values.value(chosen.line).isValid() ? qint64(line) : -1};
        return true;
    });
    if (request.phaseLinesAtExport) {
        const QSet<int> atExport(request.phaseLinesAtExport->cbegin(), request.phaseLinesAtExport->cend());
        result.linesNewInPhase = int((phaseNow - atExport).size());
        result.linesLeftPhase = int((atExport - phaseNow).size());
    }
    if (request.exportedLines)
        result.exportedLinesMissing = int((exported - present).size());
    for (const RecordToMark &record : std::as_const(records)) {
        if (record.offset < 0 || record.offset + table.recordSize() > fileSize)
            refuse(QStringLiteral("A record of %1 lies outside the file.").arg(native(dbFileName)));
    }
    return records;
}

// Where the fields to write lie in a record, and the milestone's bytes (the same on every line).
struct FieldWrites
{
    int milestoneOffset = -1;   // -1: the milestone is not written
    QByteArray milestoneBytes;
    int referenceOffset = -1;   // -1: the note is not written
    int referenceSize = 0;
};

FieldWrites fieldWrites(paradox::Table &table, const WorkOrderFields &chosen, const CodePage &codePage)
{
    FieldWrites writes;
    if (chosen.milestone >= 0) {
        writes.milestoneOffset = table.fieldOffset(chosen.milestone);
        const FieldType type = table.fields()[chosen.milestone].type;
        writes.milestoneBytes = paradox::encodeFieldValue(type, table.fieldSize(chosen.milestone),
                                                          milestoneValue(type), codePage);
    }
    if (chosen.reference >= 0) {
        writes.referenceOffset = table.fieldOffset(chosen.reference);
        writes.referenceSize = table.fieldSize(chosen.reference);
    }
    return writes;
}

// Locks the table for writing and reads it again; refused when the lock is not had, when Quantra
// opened the project meanwhile, or when the file no longer is the snapshot that was checked.
QByteArray lockTable(paradox::FieldPatcher &patcher, const WorkOrderRequest &request, const QString &dbFileName,
                     const QByteArray &snapshot)
{
    try {
        patcher.open(dbFileName, request.lockWaitMs);
    } catch (const paradox::TableBusy &busy) {
        throw WorkOrderBusy(QStringLiteral("%1 Waited %2 seconds for it to be released. Nothing was written.")
                                .arg(busy.message())
                                .arg(qMax(request.lockWaitMs, 0) / 1000.0));
    } catch (const Failure &failure) {
        refuse(failure.message());
    }
    // Quantra may have opened the project since the first look.
    refuseWhileOpenInQuantra(request.projectFolder);
    const QByteArray locked = patcher.readAll();
    if (locked != snapshot)
        refuse(QStringLiteral("The table %1 was changed by another program while it was being checked.")
                   .arg(native(dbFileName)));
    return locked;
}

// Every change of one write-back, decided before the first byte is written.
struct PatchPlan
{
    QList<Patch> patches;
    QList<int> patchesOfRow;   // row n's patches end before index patchesOfRow[n-1]
};

PatchPlan planPatches(const QList<RecordToMark> &records, const QByteArray &locked, const FieldWrites &writes,
                      const CodePage &codePage, const QLocale &locale, const std::function<QDateTime()> &now)
{
    PatchPlan plan;
    plan.patches.reserve(records.size() * 2);
    plan.patchesOfRow.reserve(records.size());
    // The note names the time to the minute: its bytes are made again only when that changes.
    QDate noteDate;
    int noteMinute = -1;
    QByteArray noteBytes;
    const auto noteAt = [&](const QDateTime &when) {
        const int minute = when.time().hour() * 60 + when.time().minute();
        if (noteMinute < 0 || minute != noteMinute || when.date() != noteDate) {
            noteDate = when.date();
            noteMinute = minute;
            noteBytes = paradox::encodeFieldValue(FieldType::Alpha, writes.referenceSize, WorkOrderText(when, locale),
                                                  codePage);
        }
        return noteBytes;
    };
    for (const RecordToMark &record : records) {
        if (writes.milestoneOffset >= 0) {
            const qint64 at = record.offset + writes.milestoneOffset;
            plan.patches << Patch {at, locked.mid(at, writes.milestoneBytes.size()), writes.milestoneBytes, record.line,
                                   record.offset};
        }
        if (writes.referenceOffset >= 0) {
            const QByteArray text = noteAt(now());
            const qint64 at = record.offset + writes.referenceOffset;
            plan.patches << Patch {at, locked.mid(at, text.size()), text, record.line, record.offset};
        }
        plan.patchesOfRow << int(plan.patches.size());
    }
    return plan;
}

// How far the writing got.
struct WriteState
{
    int attempted = 0;   // patches whose bytes may have been written, in order
    int completed = 0;   // patches written whole
    int rowsDone = 0;
};

// Writes the plan row by row and reads the file back; throws Failure where it stops, with state
// saying how far it got.
void writePatches(paradox::FieldPatcher &patcher, const PatchPlan &plan, const QByteArray &locked,
                  const WorkOrderProgress &progress, const QString &dbFileName, WriteState &state)
{
    const int rows = int(plan.patchesOfRow.size());
    QByteArray expected = locked;
    for (int row = 1; row <= rows; ++row) {
        while (state.attempted < plan.patchesOfRow[row - 1]) {
            const Patch &patch = plan.patches[state.attempted];
            ++state.attempted;   // counted before the write: a write that fails half-way is undone too
            patcher.write(patch.offset, patch.after);
            ++state.completed;
            expected.replace(patch.offset, patch.after.size(), patch.after);
        }
        state.rowsDone = row;
        if (progress)
            progress(row, rows);
    }
    patcher.flush();
    if (patcher.readAll() != expected)
        throw Failure(QStringLiteral("%1 does not read back as written.").arg(native(dbFileName)));
}

// What putting back the original values left.
struct UndoOutcome
{
    int notRestored = 0;   // attempted patches whose range does not hold its old bytes
    QString error;         // the first failure while putting back or reading again
};

// Puts back the original bytes of every patch attempted, last first, and looks at the file to
// say what it holds now.
UndoOutcome undoPatches(paradox::FieldPatcher &patcher, const PatchPlan &plan, int attempted)
{
    UndoOutcome outcome;
    for (int i = attempted - 1; i >= 0; --i) {
        try {
            patcher.write(plan.patches[i].offset, plan.patches[i].before);
        } catch (const Failure &error) {
            if (outcome.error.isEmpty())
                outcome.error = error.message();
        }
    }
    QByteArray current;
    try {
        patcher.flush();
        current = patcher.readAll();
    } catch (const Failure &error) {
        if (outcome.error.isEmpty())
            outcome.error = error.message();
    }
    for (int i = 0; i < attempted; ++i) {
        const Patch &patch = plan.patches[i];
        // A range the file no longer reaches holds nothing of this write.
        if (patch.offset < current.size() && current.mid(patch.offset, patch.before.size()) != patch.before)
            ++outcome.notRestored;
    }
    if (current.isEmpty() && attempted > 0)
        outcome.notRestored = attempted;
    return outcome;
}

// The message of a write that stopped: where, why, and exactly what was put back.
QString stoppedText(const PatchPlan &plan, const WriteState &state, const UndoOutcome &undo, const QString &reason,
                    const QString &backupFolder)
{
    const int rowsDone = state.rowsDone;
    const int rowsTouched =
        rowsDone + (state.completed > (rowsDone > 0 ? plan.patchesOfRow[rowsDone - 1] : 0) ? 1 : 0);
    const QString stopped = QStringLiteral("Writing stopped at line %1 of %2: %3")
                                .arg(rowsDone + 1)
                                .arg(plan.patchesOfRow.size())
                                .arg(reason);
    QString restored;
    if (state.attempted == 0 || (state.completed == 0 && undo.notRestored == 0)) {
        restored = QStringLiteral("Nothing had been written yet; the table holds what it held before.");
    } else if (undo.notRestored == 0) {
        restored = QStringLiteral("The original values of the %1 written so far (%2) were put back; the table holds "
                                  "what it held before.")
                       .arg(fieldsText(state.completed), linesText(rowsTouched));
    } else {
        restored = QStringLiteral("Putting the original values back failed for %1 of the %2 written so far%3; those "
                                  "lines may still hold the new values. The write-back stays recorded, and the "
                                  "program offers to restore or complete it at the next start.")
                       .arg(undo.notRestored)
                       .arg(fieldsText(state.attempted),
                            undo.error.isEmpty() ? QString() : QStringLiteral(" (") + undo.error + QLatin1Char(')'));
    }
    return QStringLiteral("%1 %2 A copy of the table from before the write is in %3.")
        .arg(stopped, restored, native(backupFolder));
}

} // namespace

WorkOrderResult WriteWorkOrderLog(const WorkOrderRequest &request, const WorkOrderProgress &progress)
{
    WorkOrderResult result;
    if (!request.writeMilestone && !request.writeReference)
        return result;
    const std::function<QDateTime()> now = [&request] {
        return request.clock ? request.clock() : QDateTime::currentDateTime();
    };

    const QString folder = request.projectFolder;
    const QString dbFileName = checkProjectFolder(folder, request.backupRoot);

    // Every check and the search for the records run on one snapshot of the file, which must
    // still be what the file holds once it is locked for writing.
    const QByteArray snapshot = readFile(dbFileName);
    const auto table = openSnapshot(folder, dbFileName, snapshot);
    const WorkOrderFields chosen = chooseFields(*table, request, dbFileName);
    const CodePage codePage(table->codePage());
    if (chosen.reference >= 0)
        checkWorkOrderTexts(codePage, request.locale, now());
    const QList<RecordToMark> records = findRecordsToMark(*table, request, chosen, snapshot.size(), dbFileName, result);
    const FieldWrites writes = fieldWrites(*table, chosen, codePage);
    if (progress)
        progress(0, int(records.size()));
    if (records.isEmpty())
        return result;

    paradox::FieldPatcher patcher;
    const QByteArray locked = lockTable(patcher, request, dbFileName, snapshot);
    result.backupFolder = backUp(request.backupRoot, folder, dbFileName, locked);

    // Every change is decided and recorded before the first byte is written, so that a run cut
    // short (killed, power lost) can be put back or completed at the next start.
    const PatchPlan plan = planPatches(records, locked, writes, codePage, request.locale, now);
    QString journal;
    try {
        journal = writeJournal(request.backupRoot, result.backupFolder, folder, dbFileName, locked.size(),
                               layoutDigest(*table), request.linkPhs, int(records.size()), plan.patches);
    } catch (const Failure &failure) {
        refuse(failure.message());
    }

    WriteState state;
    try {
        writePatches(patcher, plan, locked, progress, dbFileName, state);
    } catch (const Failure &failure) {
        const UndoOutcome undo = undoPatches(patcher, plan, state.attempted);
        patcher.close();
        if (undo.notRestored == 0)
            QFile::remove(journal);
        throw Failure(stoppedText(plan, state, undo, failure.message(), result.backupFolder));
    }
    patcher.close();
    QFile::remove(journal);
    result.rows = int(records.size());
    return result;
}

QString WorkOrderResult::differenceText() const
{
    if (differingLines() == 0 && exportedLinesMissing == 0)
        return QString();
    QString text;
    if (differingLines() > 0)
        text = QStringLiteral("The phase changed in Quantra after the export: %1 (%2 came into the phase and "
                              "%3 left it). Only the lines the export wrote were marked.")
                   .arg(differingLines() == 1 ? QStringLiteral("1 line differs")
                                              : QStringLiteral("%1 lines differ").arg(differingLines()))
                   .arg(linesNewInPhase)
                   .arg(linesLeftPhase);
    if (exportedLinesMissing > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("%1 of the export no longer in the takeoff table, so not marked.")
                    .arg(exportedLinesMissing == 1 ? QStringLiteral("1 line is") : QStringLiteral("%1 lines are").arg(exportedLinesMissing));
    }
    return text;
}

QString UnfinishedWriteBack::description() const
{
    return QStringLiteral("The work-order write-back into %1 (phase %2, %3) started %4 and did not finish. A copy "
                          "of the table from before it is in %5.")
        .arg(native(tableFile))
        .arg(linkPhs)
        .arg(linesText(lines), QLocale().toString(started, QLocale::ShortFormat), native(backupFolder));
}

QList<int> TakeoffLinesOfPhase(const QString &projectFolder, int linkPhs)
{
    const auto table = paradox::Table::open(projectFolder, TableName);
    const int phase = findField(table->fields(), PhaseField);
    const int line = findField(table->fields(), LineField);
    if (phase < 0 || line < 0)
        throw Failure(QStringLiteral("The takeoff table of %1 has no field %2.")
                          .arg(native(projectFolder), phase < 0 ? PhaseField : LineField));
    QList<int> lines;
    table->forEachRecord([&](const QVariantList &values) {
        if (isPhase(values.value(phase), linkPhs))
            lines << values.value(line).toInt();
        return true;
    });
    return lines;
}

QList<UnfinishedWriteBack> FindUnfinishedWriteBacks(const QString &backupRoot, const QString &projectFolder)
{
    QList<UnfinishedWriteBack> found;
    if (backupRoot.isEmpty())
        return found;
    const QDir folder(journalFolder(backupRoot));
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        QJsonObject record;
        const auto patches = readJournalPatches(folder.filePath(name), &record);
        if (!patches)
            continue;
        UnfinishedWriteBack unfinished;
        unfinished.recordFile = folder.filePath(name);
        unfinished.projectFolder = record.value(QStringLiteral("project")).toString();
        unfinished.tableFile = record.value(QStringLiteral("table")).toString();
        unfinished.backupFolder = record.value(QStringLiteral("backup")).toString();
        unfinished.linkPhs = record.value(QStringLiteral("linkPhs")).toInt();
        unfinished.started = QDateTime::fromString(record.value(QStringLiteral("started")).toString(), Qt::ISODate);
        unfinished.lines = record.value(QStringLiteral("lines")).toInt();
        unfinished.fields = int(patches->size());
        unfinished.backupRoot = backupRoot;
        if (!projectFolder.isEmpty() && !sameFolder(unfinished.projectFolder, projectFolder))
            continue;
        unfinished.untrusted = recordTrustProblem(unfinished.recordFile, backupRoot);
        found << unfinished;
    }
    return found;
}

QString RecoverWriteBack(const UnfinishedWriteBack &unfinished, WriteBackRecovery how, int lockWaitMs)
{
    const auto refuseRecovery = [&unfinished](const QString &why) {
        throw Failure(QStringLiteral("%1 Nothing was written; the record %2 stays.").arg(why, native(unfinished.recordFile)));
    };
    // Asked again now: the folder or the file may have changed since the record was listed.
    const QString untrusted = unfinished.backupRoot.isEmpty()
        ? QStringLiteral("the private folder of the record is not known")
        : recordTrustProblem(unfinished.recordFile, unfinished.backupRoot);
    if (!untrusted.isEmpty())
        refuseRecovery(QStringLiteral("The record of the unfinished write-back is not to be trusted: %1. Only a record "
                                      "of this user's own, in a folder only they can write, is acted on.")
                           .arg(untrusted));
    QJsonObject record;
    const auto recorded = readJournalPatches(unfinished.recordFile, &record);
    if (!recorded)
        throw Failure(QStringLiteral("The record %1 of the unfinished write-back cannot be read.").arg(native(unfinished.recordFile)));
    QList<Patch> patches = *recorded;

    // The takeoff table of the project the record names, and nothing else.
    const QString projectFolder = QDir::cleanPath(record.value(QStringLiteral("project")).toString());
    const QString tableFile = QDir::cleanPath(record.value(QStringLiteral("table")).toString());
    QString found;
    try {
        found = paradox::Table::findFile(projectFolder, TableName);
    } catch (const Failure &failure) {
        refuseRecovery(failure.message());
    }
    if (found.isEmpty() || QDir::cleanPath(found) != tableFile
        || QDir::cleanPath(QFileInfo(tableFile).absolutePath()) != projectFolder)
        refuseRecovery(QStringLiteral("The record names %1, which is not the takeoff table %2.db of its project %3.")
                           .arg(native(tableFile), TableName, native(projectFolder)));
    if (IsLinkEntry(tableFile))
        refuseRecovery(QStringLiteral("The takeoff table %1 is a symbolic link; the program does not write through links.")
                           .arg(native(tableFile)));
    const qint64 tableSize = qint64(record.value(QStringLiteral("tableSize")).toDouble(-1));
    const QString layout = record.value(QStringLiteral("layout")).toString();
    const bool keyed = std::all_of(patches.cbegin(), patches.cend(), [](const Patch &p) { return p.line >= 0 && p.record >= 0; });
    if (tableSize < 0 || layout.isEmpty() || !keyed)
        refuseRecovery(QStringLiteral("The record was made by an earlier version of the program and does not name the "
                                      "table's size, layout and lines. Compare the table with the copy in %1 and put it "
                                      "back by hand if needed, then delete the record.")
                           .arg(native(unfinished.backupFolder)));
    refuseWhileOpenInQuantra(projectFolder);

    paradox::FieldPatcher patcher;
    try {
        patcher.open(tableFile, lockWaitMs);
    } catch (const paradox::TableBusy &busy) {
        throw WorkOrderBusy(busy.message());
    }
    refuseWhileOpenInQuantra(projectFolder);
    const QByteArray current = patcher.readAll();
    std::unique_ptr<paradox::Table> table;
    try {
        QByteArray memo;
        for (const QFileInfo &file : tableFiles(projectFolder)) {
            if (file.suffix().compare(QStringLiteral("mb"), Qt::CaseInsensitive) == 0)
                memo = readFile(file.absoluteFilePath());
        }
        table = paradox::Table::fromData(current, memo, native(tableFile));
    } catch (const Failure &failure) {
        refuseRecovery(failure.message());
    }
    if (current.size() != tableSize || layoutDigest(*table) != layout)
        refuseRecovery(QStringLiteral("The table %1 no longer has the size (%2 bytes) and layout it had when the "
                                      "write-back started (it has %3 bytes now); it was changed or replaced since. "
                                      "Compare it with the copy in %4.")
                           .arg(native(tableFile))
                           .arg(tableSize)
                           .arg(current.size())
                           .arg(native(unfinished.backupFolder)));

    // Each change goes to the record of its takeoff line: where it was, or where Quantra moved it.
    const int lineField = findField(table->fields(), LineField);
    if (lineField < 0)
        refuseRecovery(QStringLiteral("The table %1 has no field %2.").arg(native(tableFile), LineField));
    QHash<qint64, qint64> recordOfLine;
    try {
        table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
            if (values.value(lineField).isValid())
                recordOfLine.insert(values.value(lineField).toLongLong(), offset);
            return true;
        });
    } catch (const Failure &failure) {
        refuseRecovery(failure.message());
    }
    int gone = 0;
    QSet<qint64> goneLines;
    for (Patch &patch : patches) {
        const auto at = recordOfLine.constFind(patch.line);
        if (at == recordOfLine.cend()) {
            ++gone;
            goneLines.insert(patch.line);
            continue;
        }
        patch.offset += *at - patch.record;
        patch.record = *at;
        if (patch.offset < 0 || patch.offset + patch.before.size() > current.size())
            refuseRecovery(QStringLiteral("A change of the record lies outside the table %1.").arg(native(tableFile)));
    }
    if (gone > 0)
        refuseRecovery(QStringLiteral("%1 of the %2 of the unfinished write-back belong to %3 no longer in the table "
                                      "%4 (deleted in Quantra since). Compare the table with the copy in %5.")
                           .arg(gone)
                           .arg(fieldsText(int(patches.size())))
                           .arg(goneLines.size() == 1 ? QStringLiteral("1 takeoff line")
                                                      : QStringLiteral("%1 takeoff lines").arg(goneLines.size()))
                           .arg(native(tableFile), native(unfinished.backupFolder)));

    const bool restore = how == WriteBackRecovery::RestoreBackup;
    QList<Patch> toWrite;
    int alreadyDone = 0;
    int foreign = 0;
    for (const Patch &patch : std::as_const(patches)) {
        const QByteArray &target = restore ? patch.before : patch.after;
        const QByteArray &other = restore ? patch.after : patch.before;
        const QByteArray now = current.mid(patch.offset, patch.before.size());
        if (now == target)
            ++alreadyDone;
        else if (now == other)
            toWrite << Patch {patch.offset, other, target};
        else
            ++foreign;
    }
    // A field holding a third value was changed by someone else since: nothing is overwritten.
    if (foreign > 0)
        throw Failure(QStringLiteral("%1 of the %2 of the unfinished write-back hold values that are neither the "
                                     "old nor the new ones: the table was changed since. Nothing was written; "
                                     "compare the table with the copy in %3.")
                          .arg(foreign)
                          .arg(fieldsText(int(patches.size())), native(unfinished.backupFolder)));
    QByteArray expected = current;
    for (const Patch &patch : std::as_const(toWrite)) {
        patcher.write(patch.offset, patch.after);
        expected.replace(patch.offset, patch.after.size(), patch.after);
    }
    patcher.flush();
    if (patcher.readAll() != expected)
        throw Failure(QStringLiteral("%1 does not read back as written.").arg(native(tableFile)));
    patcher.close();
    QFile::remove(unfinished.recordFile);
    if (restore)
        return QStringLiteral("The unfinished write-back was undone: the %1 it had written were put back to their "
                              "values from the backup (%2 had not been written). The copy of the table stays in %3.")
            .arg(fieldsText(int(toWrite.size())))
            .arg(alreadyDone)
            .arg(native(unfinished.backupFolder));
    return QStringLiteral("The unfinished write-back was completed: %1 written now, %2 had been written before.")
        .arg(fieldsText(int(toWrite.size())))
        .arg(alreadyDone);
}
