/*
 * Tests the work-order write-back, which marks the lines of one phase in a project's takeoff table
 * with a milestone flag and a reference text. The first tests check helpers such as field names,
 * the text and field encoding; the rest check whole runs. Most tests build a Fixture: a 30-line
 * takeoff table in a temporary folder, with a second temporary folder as the private backup root.
 * They call WriteWorkOrderLog with a fixed clock and compare folder bytes before and after. The
 * progress callback is called once with 0 and then after each line, and tests use it both to
 * observe a run and to inject a fault at a chosen point. Runs left unfinished that way are found
 * with FindUnfinishedWriteBacks and settled with RecoverWriteBack.
 */
#include "base/failure.h"
#include "devtools/demo/demoproject.h"
#include "writeback/writeback.h"
#include "base/codepage.h"
#include "paradox/fieldpatcher.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "pxlibtable.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/file.h>
#endif

using namespace paradox;

namespace {

// Every file of a folder by name, with its bytes.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    // A QMap keeps names sorted, so two snapshots compare equal exactly when the same files hold
    // the same bytes; subfolders are not read.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readFile(folder + QLatin1Char('/') + name));
    return files;
}

void patchByte(const QString &fileName, qint64 offset, char value)
{
    // The whole file is read and written back with one byte changed; offset must lie inside the
    // file.
    QByteArray bytes = readFile(fileName);
    bytes[offset] = value;
    writeFile(fileName, bytes);
}

// Every request's clock returns this, so the reference text is identical on each run and can be
// compared as a literal.
const QDateTime FixedTime(QDate(2026, 12, 5), QTime(9, 7, 42));

// A takeoff table as Quantra keeps it: keyed (.px), a memo (.mb), 30 lines in phases 7, 8, 9.
struct Fixture
{
    // The project folder holding the table; it and priv are removed when the Fixture goes out of
    // scope.
    QTemporaryDir dir;
    // Serves as the backup root, under which the WorkOrderBackup and WorkOrderJournal folders
    // appear.
    QTemporaryDir priv;
    // The layout as written, kept so tests can find a field's index by name.
    QList<FieldDef> fields;

    QString folder() const { return dir.path(); }
    QString dbFile() const { return dir.filePath(QStringLiteral("TOFF_PRD.db")); }

    explicit Fixture(FieldType milestoneType = FieldType::Short, int referenceSize = 40,
                     FieldType referenceType = FieldType::Alpha)
    {
        // Field order fixes the indexes the tests use: 0 is the key, 1 is LINK_PHS, 4 is
        // REFERENCE, and 5 to 8 are M1 to M4, so M3 is index 7. REFERENCE takes referenceSize
        // bytes only as Alpha; any other type gets 4.
        fields = {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::AutoInc, 4},
                  {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                  {QStringLiteral("COMMENTS"), FieldType::Alpha, 30},
                  {QStringLiteral("NOTES"), FieldType::Memo, 20},
                  {QStringLiteral("REFERENCE"), referenceType, referenceType == FieldType::Alpha ? referenceSize : 4}};
        // Byte size per milestone type: Logical 1, Short 2, Long 4, Alpha 5, and 8 for anything
        // else, such as Number.
        const int milestoneSize = milestoneType == FieldType::Logical ? 1
            : milestoneType == FieldType::Short                       ? 2
            : milestoneType == FieldType::Long                        ? 4
            : milestoneType == FieldType::Alpha                       ? 5
                                                                      : 8;
        for (int m = 1; m <= 4; ++m)
            fields << FieldDef {QStringLiteral("M%1").arg(m), milestoneType, milestoneSize};
        fields << FieldDef {QStringLiteral("QTY"), FieldType::Number, 8};

        // The table has one key field, and each row gives NULL for LINK_TAKEOFFPRD.
        TableWriter writer(folder(), QStringLiteral("TOFF_PRD.db"), fields, 1);
        for (int i = 0; i < 30; ++i) {
            QVariantList row {QVariant(), 7 + i % 3, QStringLiteral("Line %1").arg(i),
                              QStringLiteral("A memo long enough to live in the memo file, line %1").arg(i),
                              referenceType == FieldType::Alpha ? QVariant(i % 2 ? QStringLiteral("old ref") : QString())
                                                                : QVariant(i)};
            // Alpha milestones hold "x". Other types are NULL on every fourth line (i % 4 == 0)
            // and 0 elsewhere, so both blank forms exist before a write.
            for (int m = 1; m <= 4; ++m) {
                if (milestoneType == FieldType::Alpha)
                    row << QStringLiteral("x");
                else
                    row << (i % 4 == 0 ? QVariant() : QVariant(0));
            }
            row << i * 1.5;
            writer.append(row);
        }
        writer.close();
    }

    // mileIndex 2 names M3, as milestoneFieldName shows. The US English locale and the fixed clock
    // make the written text match the literal the tests compare against.
    WorkOrderRequest request(int linkPhs, bool milestone, bool reference, int mileIndex = 2) const
    {
        WorkOrderRequest r;
        r.projectFolder = folder();
        r.linkPhs = linkPhs;
        r.writeMilestone = milestone;
        r.writeReference = reference;
        r.mileIndex = mileIndex;
        r.backupRoot = priv.path();
        r.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        r.clock = [] { return FixedTime; };
        return r;
    }

    QStringList backups() const
    {
        // Each subfolder is one backup. A missing WorkOrderBackup folder gives an empty list,
        // which is how tests show that no backup was made.
        return QDir(priv.filePath(QStringLiteral("WorkOrderBackup"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

int fieldIndex(const QList<FieldDef> &fields, const QString &name)
{
    // Matches the name exactly, case included, and returns -1 when the layout has no such field.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    return -1;
}

// The .db bytes must differ from before only inside the written fields of the phase's records.
void verifyOnlyFieldsChanged(const QString &dbFile, const QByteArray &before, const QByteArray &memo, int linkPhs,
                             const QStringList &changed)
{
    const QByteArray after = readFile(dbFile);
    QCOMPARE(after.size(), before.size());
    // The old bytes are parsed with the old memo, so record offsets are those of the table before
    // the write; the sizes were just checked equal.
    const auto table = Table::fromData(before, memo, dbFile);
    const int phase = fieldIndex(table->fields(), QStringLiteral("LINK_PHS"));
    // One flag per byte of the file, set to 1 where a change is allowed.
    QByteArray allowed(before.size(), '\0');
    table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
        // For each record of the phase, every byte of each named field is allowed: fieldSize bytes
        // starting at the record's offset plus the field's offset.
        if (values[phase].toInt() == linkPhs) {
            for (const QString &name : changed) {
                const int f = fieldIndex(table->fields(), name);
                for (int b = 0; b < table->fieldSize(f); ++b)
                    allowed[offset + table->fieldOffset(f) + b] = 1;
            }
        }
        // Returning true keeps the walk going over every record.
        return true;
    });
    // Any changed byte outside the allowed ones fails the test with its offset, whether it lies in
    // the header or in another record.
    for (qint64 i = 0; i < before.size(); ++i) {
        if (!allowed[i] && before[i] != after[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 outside the written fields changed").arg(i)));
    }
}

} // namespace

// Each private slot is one QTest test; a slot with a _data twin runs once per row that the twin
// adds.
class TestWriteBack : public QObject
{
    Q_OBJECT

private slots:
    void milestoneFieldName_data();
    void milestoneFieldName();
    void workOrderText();
    void encodeFieldValue_data();
    void encodeFieldValue();
    void encodeFieldValueRejects();
    void writesThePhaseLines_data();
    void writesThePhaseLines();
    void referenceIsCutToTheField();
    void nothingToDo();
    void refusals_data();
    void refusals();
    void unrelatedSecondaryIndexIsAccepted();
    void refusesWhenTheProjectChangesMeanwhile_data();
    void refusesWhenTheProjectChangesMeanwhile();
    void failedWriteIsUndone();
#ifdef Q_OS_LINUX
    void refusesWhileAnotherProgramLocksTheTable_data();
    void refusesWhileAnotherProgramLocksTheTable();
    void waitsBrieflyForAnotherWrite();
#endif
    void writesIntoTheSampleProject();
    void backupsPruneOnlyThisProjectsOwn();
    void backupsOfASameNamedProjectStay();
    void incompleteBackupIsRemoved();
    void neverWritesThroughLinksInThePrivateFolder();
    void killedWriteBackIsRestoredOrCompleted_data();
    void killedWriteBackIsRestoredOrCompleted();
    void killedWriteBackFollowsMovedLines_data();
    void killedWriteBackFollowsMovedLines();
    void forgedRecordsAreLeftAlone_data();
    void forgedRecordsAreLeftAlone();
    void privateFilesAreTheUsersAlone();
    void marksExactlyTheExportedLines();
    void caseVariantTableNamesAreRefused();
};

void TestWriteBack::milestoneFieldName_data()
{
    // index is zero-based, so 0 gives M1 and 7 gives M8. Past that, only the first digit after M
    // is kept: 9 becomes 10 and so M1, and -1 gives M0.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << QStringLiteral("M1");
    QTest::newRow("third") << 2 << QStringLiteral("M3");
    QTest::newRow("last") << 7 << QStringLiteral("M8");
    QTest::newRow("two digits keep the first") << 9 << QStringLiteral("M1");
    QTest::newRow("eleven") << 10 << QStringLiteral("M1");
    QTest::newRow("below range") << -1 << QStringLiteral("M0");
}

void TestWriteBack::milestoneFieldName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(MilestoneFieldName(index), name);
}

void TestWriteBack::workOrderText()
{
    // The month name follows the locale, but the layout of month, day, year and then a 24-hour
    // time stays the same in German as in English.
    QCOMPARE(WorkOrderText(FixedTime, QLocale(QLocale::English, QLocale::UnitedStates)),
             QStringLiteral("MV WorkOrder: December 5, 2026 - 09:07"));
    QCOMPARE(WorkOrderText(QDateTime(QDate(2027, 3, 14), QTime(23, 0)), QLocale(QLocale::German, QLocale::Germany)),
             QStringLiteral("MV WorkOrder: März 14, 2027 - 23:00"));
}

void TestWriteBack::encodeFieldValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("lossless");
    // Rows that do not name them get code page 1252 and an expected lossless result.
    const auto row = [](const char *name, FieldType type, int size, const QVariant &value, const QByteArray &bytes,
                        int codePage = 1252, bool lossless = true) {
        QTest::newRow(name) << int(type) << size << value << codePage << bytes << lossless;
    };
    row("logical true", FieldType::Logical, 1, true, QByteArray("\x81", 1));
    row("logical false", FieldType::Logical, 1, false, QByteArray("\x80", 1));
    row("logical NULL", FieldType::Logical, 1, QVariant(), QByteArray(1, '\0'));
    row("short 1", FieldType::Short, 2, 1, QByteArray("\x80\x01", 2));
    row("short -1", FieldType::Short, 2, -1, QByteArray("\x7f\xff", 2));
    row("long 1", FieldType::Long, 4, 1, QByteArray("\x80\x00\x00\x01", 4));
    row("number 1.0", FieldType::Number, 8, 1.0, QByteArray("\xbf\xf0\x00\x00\x00\x00\x00\x00", 8));
    // Alpha values shorter than the field are padded with zero bytes, and longer ones are cut at
    // the field size. A character the code page lacks becomes '?' and clears lossless. In code
    // page 932, the 3-byte field keeps the first two-byte character and a zero, because the second
    // character would not fit whole.
    row("alpha padded with zeros", FieldType::Alpha, 5, QStringLiteral("abc"), QByteArray("abc\0\0", 5));
    row("alpha cut to the field", FieldType::Alpha, 4, QStringLiteral("abcdef"), QByteArray("abcd"));
    row("alpha in 1252", FieldType::Alpha, 6, QStringLiteral("Größe"), QByteArray("Gr\xf6\xdf" "e\0", 6));
    row("alpha in 850", FieldType::Alpha, 3, QStringLiteral("Äb"), QByteArray("\x8e" "b\0", 3), 850);
    row("alpha not in the code page", FieldType::Alpha, 3, QStringLiteral("Жa"), QByteArray("?a\0", 3), 1252, false);
    row("double-byte text cut at a character", FieldType::Alpha, 3, QStringLiteral("日本"), QByteArray("\x93\xfa\0", 3), 932);
}

void TestWriteBack::encodeFieldValue()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lossless);
    // Code pages such as 850 and 932 may be missing on a system; their rows are skipped, not
    // failed.
    if (!CodePage::isSupported(codePage))
        QSKIP("code page not available on this system");
    // whole starts as the opposite of the expected answer, so the check below proves that
    // encodeFieldValue set it.
    bool whole = !lossless;
    QCOMPARE(paradox::encodeFieldValue(FieldType(type), size, value, CodePage(codePage), &whole).toHex(' '),
             bytes.toHex(' '));
    QCOMPARE(whole, lossless);
}

void TestWriteBack::encodeFieldValueRejects()
{
    const CodePage cp(1252);
    // Each call must throw: 40000 and -32768 for a 2-byte Short, a Long given 2 bytes instead of
    // 4, and a Date.
    QVERIFY_THROWS_EXCEPTION(Failure, paradox::encodeFieldValue(FieldType::Short, 2, 40000, cp));
    QVERIFY_THROWS_EXCEPTION(Failure, paradox::encodeFieldValue(FieldType::Short, 2, -32768, cp));
    QVERIFY_THROWS_EXCEPTION(Failure, paradox::encodeFieldValue(FieldType::Long, 2, 1, cp));
    QVERIFY_THROWS_EXCEPTION(Failure, paradox::encodeFieldValue(FieldType::Date, 4, QDate(2026, 1, 1), cp));
}

void TestWriteBack::writesThePhaseLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("milestone");
    QTest::addColumn<bool>("reference");
    QTest::addColumn<QVariant>("written");   // what M3 reads back as
    QTest::newRow("short milestone") << int(FieldType::Short) << true << false << QVariant(1);
    QTest::newRow("logical milestone") << int(FieldType::Logical) << true << false << QVariant(true);
    QTest::newRow("long milestone") << int(FieldType::Long) << true << false << QVariant(1);
    QTest::newRow("number milestone") << int(FieldType::Number) << true << false << QVariant(1.0);
    // With the milestone off, M3 is expected unchanged, so this row's written value is never used.
    QTest::newRow("reference only") << int(FieldType::Short) << false << true << QVariant();
    QTest::newRow("both") << int(FieldType::Short) << true << true << QVariant(1);
}

void TestWriteBack::writesThePhaseLines()
{
    QFETCH(int, type);
    QFETCH(bool, milestone);
    QFETCH(bool, reference);
    QFETCH(QVariant, written);

    // Only the milestone type varies; REFERENCE stays the default 40-byte Alpha.
    Fixture f {FieldType(type)};
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    const QList<QVariantList> rowsBefore = Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll();

    QList<QPair<int, int>> progress;
    // Phase 8 has 10 lines. The callback gets (0, 10) before any line and (k, 10) after the k-th
    // line, 11 calls in all.
    const WorkOrderResult result = WriteWorkOrderLog(f.request(8, milestone, reference),
                                                     [&](int row, int count) { progress.append({row, count}); });
    QCOMPARE(result.rows, 10);
    QCOMPARE(progress.size(), 11);
    QCOMPARE(progress.first(), qMakePair(0, 10));
    QCOMPARE(progress.last(), qMakePair(10, 10));

    // Only the written fields of phase 8 changed; the index and memo files not at all.
    QStringList changed;
    if (milestone)
        changed << QStringLiteral("M3");
    if (reference)
        changed << QStringLiteral("REFERENCE");
    // Both the table and its memo come from the snapshot, so the check parses the table as it was
    // before the write.
    verifyOnlyFieldsChanged(f.dbFile(), before.value(QStringLiteral("TOFF_PRD.db")), before.value(QStringLiteral("TOFF_PRD.mb")),
                            8, changed);
    const QMap<QString, QByteArray> after = folderBytes(f.folder());
    // The same file names exist afterwards, so the write-back left no temporary or lock file in
    // the project folder.
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys()) {
        // Every file except the .db, including the primary index and the memo, must keep each
        // byte.
        if (!name.endsWith(QStringLiteral(".db")))
            QVERIFY2(after.value(name) == before.value(name), qPrintable(name));
    }

    const QString text = QStringLiteral("MV WorkOrder: December 5, 2026 - 09:07");
    const QList<QVariantList> rows = Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll();
    QCOMPARE(rows.size(), rowsBefore.size());
    // Row by row, only phase 8's M3 (index 7) and REFERENCE (index 4) may differ from before, and
    // only those the request turned on.
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList expected = rowsBefore[i];
        if (rows[i][1].toInt() == 8) {
            if (milestone)
                expected[7] = written;
            if (reference)
                expected[4] = text;
        }
        QCOMPARE(rows[i], expected);
    }

    // The backup holds the table as it was.
    QCOMPARE(f.backups().size(), 1);
    // The backup folder holds every file of the table, with the bytes the project had before the
    // write.
    const QString backup = result.backupFolder;
    QCOMPARE(folderBytes(backup), before);

#ifdef OUTBRIDGE_HAVE_PXLIB
    // A second, independent reader confirms that the flags read back as 1; the Long variant is
    // left out of this check.
    if (milestone && FieldType(type) != FieldType::Long) {
        // pxlib reads the written flags independently.
        const pxlib::Table second = pxlib::read(f.dbFile(), 1252);
        for (const QVariantList &row : second.records) {
            if (row[1].toInt() == 8)
                QCOMPARE(row[7].toDouble(), 1.0);
        }
    }
#endif
}

void TestWriteBack::referenceIsCutToTheField()
{
    // A 20-byte REFERENCE keeps the first 20 characters of the text, of which "MV WorkOrder: "
    // takes 14.
    Fixture f(FieldType::Short, 20);
    WriteWorkOrderLog(f.request(9, false, true));
    const QList<QVariantList> rows = Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll();
    for (const QVariantList &row : rows) {
        if (row[1].toInt() == 9)
            QCOMPARE(row[4].toString(), QStringLiteral("MV WorkOrder: Decemb"));
    }
}

void TestWriteBack::nothingToDo()
{
    Fixture f;
    const QMap<QString, QByteArray> before = folderBytes(f.folder());

    // Both settings off: not even the table is looked at.
    WorkOrderRequest off = f.request(8, false, false);
    // The folder does not exist, yet the call returns 0 rows, so nothing is opened before the two
    // settings are checked.
    off.projectFolder = f.folder() + QStringLiteral("/missing");
    QCOMPARE(WriteWorkOrderLog(off).rows, 0);

    // A phase without lines announces 0 rows and writes nothing.
    QList<QPair<int, int>> progress;
    const WorkOrderResult result = WriteWorkOrderLog(f.request(42, true, true),
                                                     [&](int row, int count) { progress.append({row, count}); });
    QCOMPARE(result.rows, 0);
    QVERIFY(result.backupFolder.isEmpty());
    // Exactly one progress call is made, announcing a count of 0.
    QCOMPARE(progress, (QList<QPair<int, int>> {{0, 0}}));
    QCOMPARE(folderBytes(f.folder()), before);
    QVERIFY(f.backups().isEmpty());
}

void TestWriteBack::refusals_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // Each row names a fault for refusals() to set up and a part of the message the refusal must
    // contain.
    QTest::newRow("encrypted") << "encrypted" << "is password-protected (encrypted)";
    QTest::newRow("write-protected") << "write-protected" << "is write-protected";
    QTest::newRow("read-only file") << "read-only" << "is read-only";
    QTest::newRow("milestone of the wrong type") << "alpha milestone" << "The milestone field M3 is of type Alpha";
    QTest::newRow("reference of the wrong type") << "long reference" << "The field REFERENCE is of type Long";
    QTest::newRow("missing milestone") << "missing milestone" << "has no milestone field M8";
    QTest::newRow("PDOXUSRS.LCK") << "lock PDOXUSRS.LCK" << "Quantra has the project open (lock file PDOXUSRS.LCK";
    QTest::newRow("paradox.lck in lower case") << "lock paradox.lck" << "(lock file paradox.lck";
    QTest::newRow("the table's lock") << "lock Toff_Prd.Lck" << "(lock file Toff_Prd.Lck";
    QTest::newRow("month not in the code page") << "russian" << "cannot be written in the table's code page 1252";
    QTest::newRow("index on REFERENCE") << "index reference" << "The field REFERENCE is covered by the secondary index";
    QTest::newRow("index on the milestone") << "index milestone" << "The field M3 is covered by the secondary index";
    QTest::newRow("composite index naming REFERENCE") << "composite reference" << "The field REFERENCE is covered";
    QTest::newRow("index file without its data file") << "orphan index" << "whose fields cannot be read";
}

// A secondary index file as the engine lays it out: the indexed field, the key, "Blk Num".
void writeIndexFile(const QString &folder, const QString &fileName, const QString &field, int fieldNumber,
                    int fileType)
{
    // scratch holds the written table only long enough for its bytes to be read.
    QTemporaryDir scratch;
    {
        // Two key fields, the indexed field and LINK_TAKEOFFPRD, are followed by Blk Num; no rows
        // are written.
        TableWriter writer(scratch.path(), QStringLiteral("index.db"),
                           {{field, FieldType::Alpha, 40},
                            {QStringLiteral("LINK_TAKEOFFPRD"), FieldType::Long, 4},
                            {QStringLiteral("Blk Num"), FieldType::Short, 2}},
                           2);
        writer.close();
    }
    QByteArray bytes = readFile(scratch.filePath(QStringLiteral("index.db")));
    // The caller's file type and field number go into two header bytes. fieldNumber is the 1-based
    // position of the indexed field in the Fixture, such as REFERENCE 5 and M3 8, matching the X05
    // and x08 names; the composite XG0 passes 0.
    bytes[4] = char(fileType);
    bytes[0x15] = char(fieldNumber);
    writeFile(folder + QLatin1Char('/') + fileName, bytes);
}

void TestWriteBack::refusals()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    // The two type faults build the table with an Alpha M3 or a Long REFERENCE; every other fault
    // uses Short milestones and an Alpha reference.
    Fixture f(fault == QStringLiteral("alpha milestone") ? FieldType::Alpha : FieldType::Short, 40,
              fault == QStringLiteral("long reference") ? FieldType::Long : FieldType::Alpha);
    WorkOrderRequest request = f.request(8, true, true);
    if (fault == QStringLiteral("encrypted")) {
        // The encrypted and write-protected faults each change one header byte of the .db file.
        patchByte(f.dbFile(), 0x5C, 0x11);
    } else if (fault == QStringLiteral("write-protected")) {
        patchByte(f.dbFile(), 0x38, 1);
    } else if (fault == QStringLiteral("read-only")) {
        QFile::setPermissions(f.dbFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    } else if (fault == QStringLiteral("missing milestone")) {
        // mileIndex 7 names M8, which a table with only M1 to M4 lacks.
        request.mileIndex = 7;
    } else if (fault.startsWith(QStringLiteral("lock "))) {
        // The lock file's name is the text after "lock ", in the case the row spells, so the
        // refusal is expected whatever the case of the name.
        writeFile(f.dir.filePath(fault.mid(5)), QByteArray(128, '\x01'));
    } else if (fault == QStringLiteral("russian")) {
        request.locale = QLocale(QLocale::Russian, QLocale::Russia);
    } else if (fault == QStringLiteral("index reference")) {
        // An index file on REFERENCE (field 5), with a .Y05 file of zeros beside it.
        writeIndexFile(f.folder(), QStringLiteral("TOFF_PRD.X05"), QStringLiteral("REFERENCE"), 5, 5);
        writeFile(f.dir.filePath(QStringLiteral("TOFF_PRD.Y05")), QByteArray(2048, '\0'));
    } else if (fault == QStringLiteral("index milestone")) {
        // With the reference off, only the index on M3 can cause this refusal.
        request.writeReference = false;
        writeIndexFile(f.folder(), QStringLiteral("toff_prd.x08"), QStringLiteral("M3"), 8, 3);
    } else if (fault == QStringLiteral("composite reference")) {
        writeIndexFile(f.folder(), QStringLiteral("TOFF_PRD.XG0"), QStringLiteral("REFERENCE"), 0, 8);
    } else if (fault == QStringLiteral("orphan index")) {
        // A .YG1 file with no XG1 beside it, so its fields cannot be read from anywhere.
        writeFile(f.dir.filePath(QStringLiteral("TOFF_PRD.YG1")), QByteArray(2048, '\0'));
    }
    const QMap<QString, QByteArray> before = folderBytes(f.folder());

    // Stays false when the refusal comes before the first progress call.
    bool progressed = false;
    try {
        WriteWorkOrderLog(request, [&](int, int) { progressed = true; });
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        // The message must name the fault and also end by saying that nothing was written.
        QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
        QVERIFY2(failure.message().endsWith(QStringLiteral("Nothing was written.")), qPrintable(failure.message()));
    }
    QVERIFY(!progressed);
    // The folder must be byte for byte as before, with no backup made.
    QCOMPARE(folderBytes(f.folder()), before);
    QVERIFY(f.backups().isEmpty());
}

void TestWriteBack::unrelatedSecondaryIndexIsAccepted()
{
    Fixture f;
    // An index on COMMENTS (field 3), single and composite, leaves the written fields alone.
    writeIndexFile(f.folder(), QStringLiteral("TOFF_PRD.X03"), QStringLiteral("COMMENTS"), 3, 5);
    writeFile(f.dir.filePath(QStringLiteral("TOFF_PRD.Y03")), QByteArray(2048, '\0'));
    writeIndexFile(f.folder(), QStringLiteral("TOFF_PRD.XG0"), QStringLiteral("COMMENTS"), 0, 8);
    writeFile(f.dir.filePath(QStringLiteral("TOFF_PRD.YG0")), QByteArray(2048, '\0'));
    // Phase 7's 10 lines are written despite both index files on COMMENTS.
    QCOMPARE(WriteWorkOrderLog(f.request(7, true, true)).rows, 10);

    // A single-field index whose header contradicts its name cannot be trusted.
    writeIndexFile(f.folder(), QStringLiteral("TOFF_PRD.X0A"), QStringLiteral("COMMENTS"), 3, 5);
    // The name X0A disagrees with the header's field number 3, and the run must throw even though
    // only COMMENTS is indexed.
    QVERIFY_THROWS_EXCEPTION(Failure, WriteWorkOrderLog(f.request(7, true, true)));
}

void TestWriteBack::refusesWhenTheProjectChangesMeanwhile_data()
{
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<QString>("message");
    // lockFile chooses between editing a record and creating PARADOX.LCK after the checks have
    // run.
    QTest::newRow("a record changed") << false << "was changed by another program while it was being checked";
    QTest::newRow("Quantra opened the project") << true << "Quantra has the project open";
}

void TestWriteBack::refusesWhenTheProjectChangesMeanwhile()
{
    QFETCH(bool, lockFile);
    QFETCH(QString, message);
    Fixture f;
    QMap<QString, QByteArray> changed;
    // Row 0 is announced after the checks and before the table is locked for writing.
    const auto meanwhile = [&](int row, int) {
        // Only the first call acts, which comes after the checks.
        if (row != 0)
            return;
        if (lockFile) {
            writeFile(f.dir.filePath(QStringLiteral("PARADOX.LCK")), QByteArray(16, '\x01'));
        } else {
            QByteArray bytes = readFile(f.dbFile());
            const qint64 at = bytes.indexOf("Line 4");
            bytes[at + 5] = 'X';
            writeFile(f.dbFile(), bytes);
        }
        // The folder as the change left it; the write-back must add nothing to it.
        changed = folderBytes(f.folder());
    };
    try {
        WriteWorkOrderLog(f.request(8, true, true), meanwhile);
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
    }
    QCOMPARE(folderBytes(f.folder()), changed);
    QVERIFY(f.backups().isEmpty());
}

void TestWriteBack::failedWriteIsUndone()
{
    Fixture f;
    const QByteArray original = readFile(f.dbFile());
    // The offset just past the first phase-8 record, found by walking the table.
    qint64 firstRecordEnd = -1;
    {
        const auto table = Table::open(f.folder(), QStringLiteral("TOFF_PRD"));
        table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
            if (values[1].toInt() == 8 && firstRecordEnd < 0)
                firstRecordEnd = offset + table->recordSize();
            return true;
        });
    }
    // Phase 8 has lines, so a record was found.
    QVERIFY(firstRecordEnd > 0);

    // After the first line is written the file loses its tail, so the second line cannot be.
    bool refused = false;
    const auto cutShort = [&](int row, int) {
        // The file is cut at row 1, after the first line was written. If the system refuses the
        // resize, the run may succeed, and the test is skipped below.
        if (row == 1 && !QFile::resize(f.dbFile(), firstRecordEnd))
            refused = true;
    };
    QString message;
    try {
        WriteWorkOrderLog(f.request(8, true, true), cutShort);
        // Reached only without an exception, which is expected only when the truncation was
        // refused.
        if (refused)
            QSKIP("the system does not let another handle shorten a file the write-back holds open");
        QFAIL("the write went through");
    } catch (const Failure &failure) {
        message = failure.message();
    }
    // The message says what was written and what was put back.
    QVERIFY2(message.contains(QStringLiteral("Writing stopped at line 2 of 10")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("The original values of the 2 fields written so far (1 line) were put back")),
             qPrintable(message));
    // The undo leaves no unfinished record but keeps the backup, and the message names the folder
    // that holds it.
    QVERIFY(FindUnfinishedWriteBacks(f.priv.path()).isEmpty());
    QCOMPARE(f.backups().size(), 1);
    QVERIFY2(message.contains(QDir::toNativeSeparators(f.priv.path())), qPrintable(message));
    // The file is the original cut at the first phase-8 record's end, so that record's written
    // fields were restored.
    QCOMPARE(readFile(f.dbFile()).toHex(), original.left(firstRecordEnd).toHex());
}

#ifdef Q_OS_LINUX
void TestWriteBack::refusesWhileAnotherProgramLocksTheTable_data()
{
    QTest::addColumn<bool>("wholeFile");
    // A Windows program under Wine holds byte-range locks (open-file-description locks
    // conflict like those of another process); a Linux program locks the file with flock().
    QTest::newRow("byte-range") << false;
    QTest::newRow("flock") << true;
}

void TestWriteBack::refusesWhileAnotherProgramLocksTheTable()
{
    QFETCH(bool, wholeFile);
    Fixture f;
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    // The test's own descriptor holds the lock and stays open across the write-back.
    const int fd = ::open(QFile::encodeName(f.dbFile()).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    if (wholeFile) {
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    } else {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // A single byte is locked at an offset far past the table's data, so the refusal cannot
        // depend on the lock covering a record.
        lock.l_start = 0x40000000;
        lock.l_len = 1;
        // F_OFD_SETLK and LOCK_NB fail at once instead of waiting, so a result of 0 proves the
        // lock was taken.
        QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    }
    try {
        WriteWorkOrderLog(f.request(8, true, true));
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("another program holds a lock")), qPrintable(failure.message()));
    }
    ::close(fd);
    QCOMPARE(folderBytes(f.folder()), before);

    // Released, the same write goes ahead.
    QCOMPARE(WriteWorkOrderLog(f.request(8, true, true)).rows, 10);
}
#endif

void TestWriteBack::writesIntoTheSampleProject()
{
    QTemporaryDir dir;
    QTemporaryDir priv;
    demo::DemoProject::Setup setup;
    setup.title = QStringLiteral("Write-back");
    setup.lines = 120;
    demo::DemoProject::write(dir.path(), setup);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    // findFile gives the spelling the demo project used on disk, which is needed to pick the .db
    // out of the snapshot.
    const QString dbName = QFileInfo(Table::findFile(dir.path(), QStringLiteral("TOFF_PRD"))).fileName();

    // The table is read and closed again: Windows would count an open reader as a program
    // that has the table in use.
    auto table = Table::open(dir.path(), QStringLiteral("TOFF_PRD"));
    const int phase = fieldIndex(table->fields(), QStringLiteral("LINK_PHS"));
    const int m3 = fieldIndex(table->fields(), QStringLiteral("M3"));
    const int reference = fieldIndex(table->fields(), QStringLiteral("REFERENCE"));
    const QList<QVariantList> rowsBefore = table->readAll();
    table.reset();
    // The phase of the first record is used, and lines counts that phase's records so the expected
    // row count is known.
    const int link = rowsBefore.first()[phase].toInt();
    const int lines = int(std::count_if(rowsBefore.begin(), rowsBefore.end(),
                                        [&](const QVariantList &row) { return row[phase].toInt() == link; }));

    WorkOrderRequest request;
    request.projectFolder = dir.path();
    request.linkPhs = link;
    request.writeMilestone = true;
    request.writeReference = true;
    request.mileIndex = 2;
    request.backupRoot = priv.path();
    request.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    request.clock = [] { return FixedTime; };
    QCOMPARE(WriteWorkOrderLog(request).rows, lines);

    // No memo bytes are passed, so the table is parsed without one.
    verifyOnlyFieldsChanged(Table::findFile(dir.path(), QStringLiteral("TOFF_PRD")), before.value(dbName), QByteArray(), link,
                            {QStringLiteral("M3"), QStringLiteral("REFERENCE")});
    const QMap<QString, QByteArray> after = folderBytes(dir.path());
    // Only the .db file may change.
    for (const QString &name : before.keys()) {
        if (name != dbName)
            QVERIFY2(after.value(name) == before.value(name), qPrintable(name));
    }
    const QList<QVariantList> rows = Table::open(dir.path(), QStringLiteral("TOFF_PRD"))->readAll();
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList expected = rowsBefore[i];
        if (expected[phase].toInt() == link) {
            // M3 reads back as 1 here.
            expected[m3] = 1;
            expected[reference] = QStringLiteral("MV WorkOrder: December 5, 2026 - 09:07");
        }
        QCOMPARE(rows[i], expected);
    }
}

#ifdef Q_OS_LINUX
void TestWriteBack::waitsBrieflyForAnotherWrite()
{
    Fixture f;
    // Opens the table, locks the whole file (l_len 0 reaches to its end and beyond), and returns a
    // thread that closes the descriptor after ms milliseconds, which drops the lock.
    const auto holdLock = [&f](int ms) {
        const int fd = ::open(QFile::encodeName(f.dbFile()).constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 0;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        return std::thread([fd, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::close(fd);
        });
    };

    // Another write holding the table for a moment is waited for.
    std::thread shortHold = holdLock(400);
    WorkOrderRequest request = f.request(8, true, true);
    // A 5000 ms wait covers the 400 ms hold, so the run waits and then writes all 10 lines.
    request.lockWaitMs = 5000;
    QCOMPARE(WriteWorkOrderLog(request).rows, 10);
    shortHold.join();

    // One that keeps it is not: the caller learns that the table was busy, and nothing was written.
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    std::thread longHold = holdLock(3000);
    // A 300 ms wait against a 3000 ms hold: the run must give up with WorkOrderBusy after at least
    // 300 ms and well before the hold ends.
    request.lockWaitMs = 300;
    QElapsedTimer timer;
    timer.start();
    try {
        WriteWorkOrderLog(request);
        QFAIL("the write-back went ahead");
    } catch (const WorkOrderBusy &busy) {
        QVERIFY2(busy.message().contains(QStringLiteral("Nothing was written")), qPrintable(busy.message()));
    }
    QVERIFY(timer.elapsed() >= 300 && timer.elapsed() < 2500);
    longHold.join();
    QCOMPARE(folderBytes(f.folder()), before);
}
#endif

// Ten write-backs of a project of the same name in another data folder removed the first one's
// real backup: a project's backups are its folder's, by the whole path.
void TestWriteBack::backupsPruneOnlyThisProjectsOwn()
{
    // HARBOUR and HARBOUR_B of one data folder, and another HARBOUR of a second one.
    QTemporaryDir projects;
    QTemporaryDir otherData;
    QTemporaryDir priv;
    const QDir root(projects.path());
    // HARBOUR_B's name starts with HARBOUR, so a prune by a bare name prefix would reach its
    // backups.
    QVERIFY(root.mkdir(QStringLiteral("HARBOUR")));
    QVERIFY(root.mkdir(QStringLiteral("HARBOUR_B")));
    QVERIFY(QDir(otherData.path()).mkdir(QStringLiteral("HARBOUR")));
    const QString harbour = root.filePath(QStringLiteral("HARBOUR"));
    const QStringList folders{harbour, root.filePath(QStringLiteral("HARBOUR_B")),
                              QDir(otherData.path()).filePath(QStringLiteral("HARBOUR"))};
    for (const QString &folder : folders) {
        TableWriter writer(folder, QStringLiteral("TOFF_PRD.db"),
                           {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::AutoInc, 4},
                            {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                            {QStringLiteral("REFERENCE"), FieldType::Alpha, 40}},
                           1);
        writer.append({QVariant(), 1, QVariant()});
        writer.close();
    }
    // The backup name begins with the folder's name and a dash, yet differs for two folders of the
    // same name, so it depends on the whole path.
    QVERIFY(WorkOrderBackupName(folders[0]).startsWith(QStringLiteral("HARBOUR-")));
    QVERIFY(WorkOrderBackupName(folders[0]) != WorkOrderBackupName(folders[2]));
    const QString backups = priv.filePath(QStringLiteral("WorkOrderBackup"));
    QVERIFY(QDir().mkpath(backups));
    const QDir backupDir(backups);
    // Older backups of all three; a folder of another shape is not a backup at all.
    QStringList others;
    // Twelve old backups each for HARBOUR_B and the other HARBOUR, stamped 00 to 11; all go into
    // others and must survive.
    for (int p = 1; p < 3; ++p) {
        for (int i = 0; i < 12; ++i) {
            const QString name = WorkOrderBackupName(folders[p]) + QStringLiteral("_20200101-0000%1-000").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(backupDir.mkdir(name));
            others << name;
        }
    }
    // Twelve old backups of HARBOUR itself.
    for (int i = 0; i < 12; ++i)
        QVERIFY(backupDir.mkdir(WorkOrderBackupName(harbour) + QStringLiteral("_20200101-0000%1-000").arg(i, 2, 10, QLatin1Char('0'))));
    // A folder that begins with HARBOUR but does not have a backup name's shape.
    QVERIFY(backupDir.mkdir(QStringLiteral("HARBOUR_notes")));

    WorkOrderRequest request;
    request.projectFolder = harbour;
    request.linkPhs = 1;
    request.writeReference = true;
    request.backupRoot = priv.path();
    const WorkOrderResult result = WriteWorkOrderLog(request);
    QCOMPARE(result.rows, 1);

    // Sorted by name, so own lists stamps oldest first.
    const QStringList after = backupDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList own;
    for (const QString &name : after) {
        // Only names with HARBOUR's own backup prefix plus '_' count, so HARBOUR_B's do not.
        if (name.startsWith(WorkOrderBackupName(harbour) + QLatin1Char('_')))
            own << name;
    }
    // Ten of HARBOUR's kept, the new one among them; every backup of the others and the stray folder stay.
    QCOMPARE(own.size(), 10);
    QVERIFY(own.contains(QFileInfo(result.backupFolder).fileName()));
    // The 12 old backups plus the new one make 13. Keeping 10 drops three, and the oldest stamp is
    // one of them.
    QVERIFY(!own.contains(WorkOrderBackupName(harbour) + QStringLiteral("_20200101-000000-000")));
    for (const QString &name : others)
        QVERIFY2(after.contains(name), qPrintable(name));
    QVERIFY(after.contains(QStringLiteral("HARBOUR_notes")));
}

// Ten write-backs of a same-named project of another data folder removed the first one's real
// backup: each keeps its own ten.
void TestWriteBack::backupsOfASameNamedProjectStay()
{
    QTemporaryDir data[2];
    QTemporaryDir priv;
    WorkOrderRequest request[2];
    for (int i = 0; i < 2; ++i) {
        const QString folder = data[i].filePath(QStringLiteral("HARBOUR"));
        QVERIFY(QDir().mkdir(folder));
        TableWriter writer(folder, QStringLiteral("TOFF_PRD.db"),
                           {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::AutoInc, 4},
                            {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                            {QStringLiteral("REFERENCE"), FieldType::Alpha, 40}},
                           1);
        writer.append({QVariant(), 1, QVariant()});
        writer.close();
        request[i].projectFolder = folder;
        request[i].linkPhs = 1;
        request[i].writeReference = true;
        request[i].backupRoot = priv.path();
    }
    // One backup of the first HARBOUR, followed by ten runs of the second.
    const QString first = WriteWorkOrderLog(request[0]).backupFolder;
    for (int i = 0; i < 10; ++i) {
        // Backups are stamped to the millisecond: one each.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        WriteWorkOrderLog(request[1]);
    }
    QVERIFY(QFileInfo(first).isDir());
    // The first project's backup plus the second's ten make 11, so the ten runs pruned only their
    // own backups.
    QCOMPARE(QDir(QFileInfo(first).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 11);
}

void TestWriteBack::incompleteBackupIsRemoved()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights on Windows");
#endif
    Fixture f;
    // Only the backup reads the primary index: here it cannot (a link to a file that is gone),
    // so the backup fails after the table and its memo were copied.
    const QString index = f.dir.filePath(QStringLiteral("TOFF_PRD.px"));
    QVERIFY(QFile::remove(index));
    // The index becomes a link to gone.px, which does not exist.
    QVERIFY(QFile::link(f.dir.filePath(QStringLiteral("gone.px")), index));
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    try {
        WriteWorkOrderLog(f.request(8, true, true));
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        // The failure names the index file that could not be copied.
        QVERIFY2(failure.message().contains(QStringLiteral("TOFF_PRD.px")), qPrintable(failure.message()));
    }
    // No partial copy is left to pass for a backup, and nothing was written.
    QVERIFY(f.backups().isEmpty());
    QVERIFY(FindUnfinishedWriteBacks(f.priv.path()).isEmpty());
    QCOMPARE(folderBytes(f.folder()), before);
}

void TestWriteBack::neverWritesThroughLinksInThePrivateFolder()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights on Windows");
#endif
    Fixture f;
    QTemporaryDir elsewhere;
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    // The backup folder is a link to another temporary folder; the run must refuse and leave that
    // folder empty.
    QVERIFY(QFile::link(elsewhere.path(), f.priv.filePath(QStringLiteral("WorkOrderBackup"))));
    try {
        WriteWorkOrderLog(f.request(8, true, true));
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QDir::toNativeSeparators(f.priv.filePath(QStringLiteral("WorkOrderBackup"))))
                     && failure.message().contains(QStringLiteral("symbolic link")),
                 qPrintable(failure.message()));
    }
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(folderBytes(f.folder()), before);
}

void TestWriteBack::killedWriteBackIsRestoredOrCompleted_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("restore the backup") << true;
    QTest::newRow("complete it") << false;
}

void TestWriteBack::killedWriteBackIsRestoredOrCompleted()
{
    QFETCH(bool, restore);
    Fixture f;
    const QByteArray original = readFile(f.dbFile());

    // What a whole write gives, on a second copy of the same table: copied, as a table written
    // a second later carries another time in its header.
    Fixture whole;
    // Each file of f is copied over whole's own, so both tables start from the same bytes, header
    // time included.
    for (const QString &name : QDir(f.folder()).entryList(QDir::Files)) {
        QFile::remove(whole.dir.filePath(name));
        QVERIFY(QFile::copy(f.dir.filePath(name), whole.dir.filePath(name)));
    }
    // whole's table after a full run is the result that Complete must reach.
    WriteWorkOrderLog(whole.request(8, true, true));
    const QByteArray written = readFile(whole.dbFile());

    // The run is cut off after its fourth line, as a killed program or a power cut would leave it.
    struct Killed {};
    try {
        // Throwing from the callback at row 4 leaves 4 of phase 8's 10 lines written, which
        // matches neither the original nor the finished table.
        WriteWorkOrderLog(f.request(8, true, true), [](int row, int) {
            if (row == 4)
                throw Killed();
        });
        QFAIL("the run went on");
    } catch (const Killed &) {
    }
    QVERIFY(readFile(f.dbFile()) != original);
    QVERIFY(readFile(f.dbFile()) != written);

    // Filtered by project folder, f has one unfinished run and whole has none.
    const QList<UnfinishedWriteBack> unfinished = FindUnfinishedWriteBacks(f.priv.path(), f.folder());
    QCOMPARE(unfinished.size(), 1);
    QCOMPARE(unfinished.first().linkPhs, 8);
    QCOMPARE(unfinished.first().lines, 10);
    QVERIFY(unfinished.first().description().contains(QDir::toNativeSeparators(unfinished.first().backupFolder)));
    QVERIFY(FindUnfinishedWriteBacks(f.priv.path(), whole.folder()).isEmpty());

    // A new write-back into the project waits until it is dealt with.
    try {
        WriteWorkOrderLog(f.request(8, true, true));
        QFAIL("a second write-back went ahead");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("did not finish")), qPrintable(failure.message()));
    }

    // Restore puts back the 8 fields of the 4 written lines (2 each); Complete writes the 12
    // fields of the 6 remaining lines. Either way the table ends as original or written, and the
    // record file is removed.
    const QString said = RecoverWriteBack(unfinished.first(), restore ? WriteBackRecovery::RestoreBackup
                                                                       : WriteBackRecovery::Complete);
    QCOMPARE(readFile(f.dbFile()).toHex(), (restore ? original : written).toHex());
    QVERIFY2(said.contains(restore ? QStringLiteral("8 fields") : QStringLiteral("12 fields written now")), qPrintable(said));
    QVERIFY(FindUnfinishedWriteBacks(f.priv.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(unfinished.first().recordFile));
}

void TestWriteBack::killedWriteBackFollowsMovedLines_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("restore the backup") << true;
    QTest::newRow("complete it") << false;
}

// Quantra deleted a line after the run was cut off: the records behind it moved up a slot. Each
// change follows its takeoff line; one whose line is gone is refused with a count.
void TestWriteBack::killedWriteBackFollowsMovedLines()
{
    QFETCH(bool, restore);
    Fixture f;
    const int m3 = fieldIndex(f.fields, QStringLiteral("M3"));
    const int reference = fieldIndex(f.fields, QStringLiteral("REFERENCE"));
    // Lines never marked, as most are: their blank fields look the same in every slot, so a
    // change put into the wrong slot is not noticed by its old value.
    const auto blankMarks = [m3, reference](const Fixture &fixture) {
        const QList<QVariantList> rows = Table::open(fixture.folder(), QStringLiteral("TOFF_PRD"))->readAll();
        TableWriter writer(fixture.folder(), QStringLiteral("TOFF_PRD.db"), fixture.fields, 1);
        for (QVariantList row : rows) {
            row[m3] = QVariant();
            row[reference] = QVariant();
            writer.append(row);
        }
        writer.close();
    };
    blankMarks(f);
    const auto original = Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll();
    struct Killed {};
    try {
        WriteWorkOrderLog(f.request(8, true, true), [](int row, int) {
            if (row == 4)
                throw Killed();
        });
        QFAIL("the run went on");
    } catch (const Killed &) {
    }
    const QList<UnfinishedWriteBack> unfinished = FindUnfinishedWriteBacks(f.priv.path(), f.folder());
    QCOMPARE(unfinished.size(), 1);

    // The table written anew without a line: the first line (phase 7), or one of phase 8.
    const auto rewriteWithout = [](const Fixture &fixture, int line) {
        const QList<QVariantList> rows = Table::open(fixture.folder(), QStringLiteral("TOFF_PRD"))->readAll();
        TableWriter writer(fixture.folder(), QStringLiteral("TOFF_PRD.db"), fixture.fields, 1);
        for (const QVariantList &row : rows) {
            if (row[0].toInt() != line)
                writer.append(row);
        }
        writer.close();
    };
    const QByteArray beforeDeletion = readFile(f.dbFile());
    // The first row is a phase 7 line, so every phase 8 record shifts.
    rewriteWithout(f, original.first()[0].toInt());
    // The rewritten file keeps its size, so a size check alone cannot reveal the move.
    QCOMPARE(readFile(f.dbFile()).size(), beforeDeletion.size());

    try {
        RecoverWriteBack(unfinished.first(), restore ? WriteBackRecovery::RestoreBackup : WriteBackRecovery::Complete);
    } catch (const Failure &failure) {
        QFAIL(qPrintable(failure.message()));
    }
    // The rows from before the run, keyed by line, so each row now is compared with its own line.
    QMap<int, QVariantList> byLine;
    for (const QVariantList &row : original)
        byLine.insert(row[0].toInt(), row);
    const QList<QVariantList> now = Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll();
    QCOMPARE(now.size(), original.size() - 1);
    for (const QVariantList &row : now) {
        const QVariantList &was = byLine.value(row[0].toInt());
        // After Complete, phase 8 rows are fully marked; otherwise, and outside phase 8, M3 and
        // REFERENCE match the same line as before the run.
        if (row[1].toInt() == 8 && !restore) {
            QCOMPARE(row[m3].toInt(), 1);
            QCOMPARE(row[reference].toString(), QStringLiteral("MV WorkOrder: December 5, 2026 - 09:07"));
        } else {
            QCOMPARE(row[m3], was[m3]);
            QCOMPARE(row[reference], was[reference]);
        }
    }

    // A second run cut off, then a line it changed deleted: nothing is written, the count is said.
    Fixture g;
    blankMarks(g);
    try {
        WriteWorkOrderLog(g.request(8, true, true), [](int row, int) {
            if (row == 4)
                throw Killed();
        });
    } catch (const Killed &) {
    }
    const UnfinishedWriteBack cut = FindUnfinishedWriteBacks(g.priv.path(), g.folder()).value(0);
    int firstOfPhase = -1;
    for (const QVariantList &row : original) {
        if (row[1].toInt() == 8) {
            firstOfPhase = row[0].toInt();
            break;
        }
    }
    // Removes the first phase 8 line, one of the 4 already written.
    rewriteWithout(g, firstOfPhase);
    const QByteArray held = readFile(g.dbFile());
    try {
        RecoverWriteBack(cut, restore ? WriteBackRecovery::RestoreBackup : WriteBackRecovery::Complete);
        QFAIL("a change whose line is gone was written");
    } catch (const Failure &failure) {
        // The 10 lines have 20 fields, and 2 of them belong to the one line that is gone; the
        // refusal must state both counts.
        QVERIFY2(failure.message().contains(QStringLiteral("2 of the 20 fields")) && failure.message().contains(QStringLiteral("1 takeoff line")),
                 qPrintable(failure.message()));
    }
    // Nothing is written, and the record stays for another attempt.
    QCOMPARE(readFile(g.dbFile()), held);
    QVERIFY(QFileInfo::exists(cut.recordFile));
}

void TestWriteBack::forgedRecordsAreLeftAlone_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::newRow("names-another-file") << QStringLiteral("other-file");
    QTest::newRow("names-a-link") << QStringLiteral("link");
    QTest::newRow("table-grew") << QStringLiteral("size");
    QTest::newRow("folder-open-to-others") << QStringLiteral("folder");
    QTest::newRow("record-of-another-user") << QStringLiteral("owner");
}

// In a private folder shared with another user, a record named a link to the victim's file and
// "Complete it" overwrote that file. A record is acted on only when it is the user's own, in a
// folder only they can write, naming the takeoff table of its project with the size and layout
// it had; otherwise the reason is said and nothing is written.
void TestWriteBack::forgedRecordsAreLeftAlone()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, forgery);
    Fixture f;
    struct Killed {};
    try {
        WriteWorkOrderLog(f.request(8, true, true), [](int row, int) {
            if (row == 4)
                throw Killed();
        });
    } catch (const Killed &) {
    }
    UnfinishedWriteBack unfinished = FindUnfinishedWriteBacks(f.priv.path(), f.folder()).value(0);
    // The record, as the run left it, raises no doubt.
    QVERIFY(unfinished.untrusted.isEmpty());

    // The victim: another file, which must keep every byte.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("TOFF_PRD.db"));
    QVERIFY(QFile::copy(f.dbFile(), victim));
    const QByteArray victimBytes = readFile(victim);
    // Reads the JSON record, sets key to value and writes the record back in compact form.
    const auto editRecord = [&](const QString &key, const QJsonValue &value) {
        QJsonObject record = QJsonDocument::fromJson(readFile(unfinished.recordFile)).object();
        record.insert(key, value);
        writeFile(unfinished.recordFile, QJsonDocument(record).toJson(QJsonDocument::Compact));
    };
    QString expected;
    if (forgery == QLatin1String("other-file")) {
        // The record's table entry now names the victim copy.
        editRecord(QStringLiteral("table"), victim);
        expected = QStringLiteral("which is not the takeoff table");
    } else if (forgery == QLatin1String("link")) {
        // The project's .db becomes a link to the victim, which now holds the table's bytes.
        const QByteArray table = readFile(f.dbFile());
        QVERIFY(QFile::remove(f.dbFile()));
        writeFile(victim, table);
        QVERIFY(QFile::link(victim, f.dbFile()));
        expected = QStringLiteral("symbolic link");
    } else if (forgery == QLatin1String("size")) {
        // 4096 zero bytes at the end change the table's size from the one the record holds.
        writeFile(f.dbFile(), readFile(f.dbFile()) + QByteArray(4096, '\0'));
        expected = QStringLiteral("no longer has the size");
    } else if (forgery == QLatin1String("folder")) {
        // The record's folder is made writable by other users.
        QVERIFY(QFile::setPermissions(QFileInfo(unfinished.recordFile).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::WriteOther | QFileDevice::ReadOther | QFileDevice::ExeOther));
        expected = QStringLiteral("other users may write to");
    } else {
        // Giving a file to another user needs root; otherwise this row is skipped.
        if (::geteuid() != 0)
            QSKIP("only the superuser gives a file to another user");
        QCOMPARE(::chown(QFile::encodeName(unfinished.recordFile).constData(), 65534, 65534), 0);
        expected = QStringLiteral("belongs to another user");
    }
    const QByteArray tableBytes = readFile(f.dbFile());
    // These two reasons are already reported by FindUnfinishedWriteBacks, so the record is found
    // again and its untrusted text is checked.
    if (forgery == QLatin1String("folder") || forgery == QLatin1String("owner")) {
        unfinished = FindUnfinishedWriteBacks(f.priv.path(), f.folder()).value(0);
        QVERIFY2(unfinished.untrusted.contains(expected), qPrintable(unfinished.untrusted));
    }
    // Both kinds of recovery must refuse with the same reason.
    for (const WriteBackRecovery how : {WriteBackRecovery::Complete, WriteBackRecovery::RestoreBackup}) {
        try {
            RecoverWriteBack(unfinished, how);
            QFAIL("a forged record was acted on");
        } catch (const Failure &failure) {
            QVERIFY2(failure.message().contains(expected), qPrintable(failure.message()));
        }
    }
    // In the link case the victim holds the table's bytes; otherwise it keeps its own. The table
    // and the record must also stay as they were.
    QCOMPARE(readFile(victim), forgery == QLatin1String("link") ? tableBytes : victimBytes);
    QCOMPARE(readFile(f.dbFile()), tableBytes);
    QVERIFY(QFileInfo::exists(unfinished.recordFile));
#else
    QSKIP("file ownership is a Unix matter here");
#endif
}

// Backups and records are the user's alone (another user copied a backup of a project kept in a
// folder of their own), and a link at the private folder itself is refused like one below it.
void TestWriteBack::privateFilesAreTheUsersAlone()
{
#ifdef Q_OS_UNIX
    Fixture f;
    struct Killed {};
    try {
        WriteWorkOrderLog(f.request(8, true, true), [](int row, int) {
            // The run is cut after 2 lines, so a backup and a record exist to inspect.
            if (row == 2)
                throw Killed();
        });
    } catch (const Killed &) {
    }
    const UnfinishedWriteBack unfinished = FindUnfinishedWriteBacks(f.priv.path(), f.folder()).value(0);
    // lstat reads a link's own mode, not its target's; -1 means the path is missing.
    const auto mode = [](const QString &path) {
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
    };
    // Folders must be owner-only (0700), and every file must be owner read and write (0600).
    QCOMPARE(mode(f.priv.filePath(QStringLiteral("WorkOrderBackup"))), 0700);
    QCOMPARE(mode(f.priv.filePath(QStringLiteral("WorkOrderJournal"))), 0700);
    QCOMPARE(mode(unfinished.backupFolder), 0700);
    QCOMPARE(mode(unfinished.recordFile), 0600);
    const QStringList copies = QDir(unfinished.backupFolder).entryList(QDir::Files);
    // At least the .db, its index and its memo were copied.
    QVERIFY(copies.size() >= 3);
    for (const QString &copy : copies)
        QCOMPARE(mode(QDir(unfinished.backupFolder).filePath(copy)), 0600);

    // The private folder itself a link, or "Priv" holding it: refused, nothing goes where it points.
    Fixture g;
    QTemporaryDir holder;
    const QByteArray before = readFile(g.dbFile());
    // Two cases: the backup root itself is the link, or its parent Priv is the link with outbridge
    // under it.
    for (const QString &link : {QStringLiteral("outbridge"), QStringLiteral("Priv")}) {
        QTemporaryDir elsewhere;
        const QString linked = holder.filePath(link);
        QVERIFY(QFile::link(elsewhere.path(), linked));
        WorkOrderRequest request = g.request(8, true, true);
        request.backupRoot = link == QLatin1String("Priv") ? linked + QStringLiteral("/outbridge") : linked;
        try {
            WriteWorkOrderLog(request);
            QFAIL(qPrintable(QStringLiteral("the write-back went ahead through a link at ") + link));
        } catch (const Failure &failure) {
            QVERIFY2(failure.message().contains(QStringLiteral("symbolic link")), qPrintable(failure.message()));
        }
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(readFile(g.dbFile()), before);
    }
#else
    QSKIP("file modes are a Unix matter");
#endif
}

void TestWriteBack::marksExactlyTheExportedLines()
{
    Fixture f;
    const int lineField = fieldIndex(f.fields, QStringLiteral("LINK_TAKEOFFPRD"));
    QList<int> phase8;
    QList<int> phase7;
    for (const QVariantList &row : Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll()) {
        if (row[1].toInt() == 8)
            phase8 << row[lineField].toInt();
        if (row[1].toInt() == 7)
            phase7 << row[lineField].toInt();
    }
    // Phase 8 has the 10 lines the Fixture gives it.
    QCOMPARE(phase8.size(), 10);
    // The export wrote nine of the phase's ten lines (one had no export name).
    const QList<int> exported = phase8.mid(1);

    // Meanwhile, in Quantra, a line of phase 7 moves into phase 8 and one exported line moves out.
    const auto moveLine = [&f](int line, int phase) {
        const auto table = Table::open(f.folder(), QStringLiteral("TOFF_PRD"));
        qint64 at = -1;
        table->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
            if (values[0].toInt() == line)
                at = offset + table->fieldOffset(1);
            return at < 0;
        });
        QByteArray bytes = readFile(f.dbFile());
        bytes.replace(at, 4, paradox::encodeFieldValue(FieldType::Long, 4, phase, CodePage(1252)));
        writeFile(f.dbFile(), bytes);
    };
    // The first phase 7 line joins phase 8, and the last exported line moves to phase 9.
    moveLine(phase7.first(), 8);
    moveLine(exported.last(), 9);

    WorkOrderRequest request = f.request(8, true, true);
    request.exportedLines = exported;
    request.phaseLinesAtExport = phase8;
    const WorkOrderResult result = WriteWorkOrderLog(request);
    // 9 rows are written because every exported line is marked, including the one now in phase 9.
    // The line new to phase 8 and the never-exported first line are not marked. One new line and
    // one gone line make 2 differing lines.
    QCOMPARE(result.rows, 9);
    QCOMPARE(result.linesNewInPhase, 1);
    QCOMPARE(result.linesLeftPhase, 1);
    QCOMPARE(result.differingLines(), 2);
    QVERIFY2(result.differenceText().contains(QStringLiteral("2 lines differ")), qPrintable(result.differenceText()));

    for (const QVariantList &row : Table::open(f.folder(), QStringLiteral("TOFF_PRD"))->readAll()) {
        const bool marked = exported.contains(row[lineField].toInt());
        // Unmarked rows read 0 whether M3 held 0 or NULL before.
        QCOMPARE(row[7].toInt(), marked ? 1 : 0);
        QCOMPARE(row[4].toString() == QStringLiteral("MV WorkOrder: December 5, 2026 - 09:07"), marked);
    }

    // An unchanged phase has nothing to say.
    Fixture same;
    WorkOrderRequest plain = same.request(8, true, false);
    plain.exportedLines = phase8;
    plain.phaseLinesAtExport = phase8;
    const WorkOrderResult unchanged = WriteWorkOrderLog(plain);
    QCOMPARE(unchanged.rows, 10);
    QCOMPARE(unchanged.differenceText(), QString());
}

void TestWriteBack::caseVariantTableNamesAreRefused()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps one file for every spelling of a name");
#endif
    Fixture f;
    // A second takeoff table whose name differs only in case, as a case-sensitive disk allows.
    QVERIFY(QFile::copy(f.dbFile(), f.dir.filePath(QStringLiteral("toff_prd.db"))));
    const QMap<QString, QByteArray> before = folderBytes(f.folder());
    try {
        WriteWorkOrderLog(f.request(8, true, true));
        QFAIL("the write-back went ahead");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("TOFF_PRD.db and toff_prd.db"))
                     && failure.message().contains(QStringLiteral("differ only in letter case")),
                 qPrintable(failure.message()));
    }
    QCOMPARE(folderBytes(f.folder()), before);
    // The reader refuses them alike, under any spelling.
    for (const QString &name : {QStringLiteral("toff_prd.db"), QStringLiteral("TOFF_PRD"), QStringLiteral("Toff_Prd.DB")})
        QVERIFY_THROWS_EXCEPTION(Failure, Table::open(f.folder(), name));
}

// Runs the tests without a GUI application; the .moc include is needed because the QObject class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWriteBack)
#include "tst_writeback.moc"
