/*
 * Exercises the Paradox table writer by writing tables with TableWriter and checking them three
 * ways: reading them back through Table::open, inspecting header and index bytes of the .DB and
 * .PX files directly, and exchanging tables with pxlib in both directions when that library is
 * available. Each test keeps the writer in an inner scope, so it is destroyed before the files are
 * opened for reading. Tests writing into the shared m_dir each use their own table name, while
 * rejects and replacesExistingTable work in private folders. Writer errors surface as Failure
 * exceptions, which rejects expects for every invalid definition or value.
 */
#include "base/failure.h"
#include "paradox/paradoxformat.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "pxlibtable.h"
#include "testpaths.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace paradox;

// Registers the field list type so QTest data columns in roundTrip_data and rejects_data can carry
// it through QFETCH.
Q_DECLARE_METATYPE(QList<paradox::FieldDef>)

namespace {

// Views a byte array's storage as unsigned bytes, the form the format helpers are given here; the
// pointer is only usable while the array lives unchanged.
const uchar *bytes(const QByteArray &b)
{
    return reinterpret_cast<const uchar *>(b.constData());
}

// The types pxlib writes and reads correctly, with values that exercise signs and NULLs.
const QList<FieldDef> pxlibFields = {
    { QStringLiteral("Name"), FieldType::Alpha, 20 },
    { QStringLiteral("Small"), FieldType::Short, 2 },
    { QStringLiteral("Count"), FieldType::Long, 4 },
    { QStringLiteral("Amount"), FieldType::Number, 8 },
    { QStringLiteral("Price"), FieldType::Money, 8 },
    { QStringLiteral("Done"), FieldType::Logical, 1 },
    { QStringLiteral("Day"), FieldType::Date, 4 },
    { QStringLiteral("Stamp"), FieldType::Timestamp, 8 },
};

// Builds 300 records in pxlibFields order, with NULL in Name for every seventh index, in Small for
// every fifth and in Done for every third. For i = 0 all three are NULL, Count is -77777, Amount
// -20, Price 0, Day 1999-12-31 and Stamp 2024-02-29 23:59:58.000 UTC. Small runs from -149 to 149,
// dates move forward while stamps move backward, and Stamp's milliseconds equal i. Both pxlib
// tests compare against this same list, so each direction must reproduce every value exactly.
QList<QVariantList> pxlibRecords()
{
    QList<QVariantList> records;
    for (int i = 0; i < 300; ++i) {
        records.append({ i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("Zeile %1 ÄÖü").arg(i)),
                         i % 5 == 0 ? QVariant() : QVariant(i - 150),
                         QVariant(i * 1000 - 77777),
                         QVariant(i * 0.25 - 20),
                         QVariant(i * 1.01),
                         i % 3 == 0 ? QVariant() : QVariant(i % 2 == 0),
                         QVariant(QDate(1999, 12, 31).addDays(i)),
                         QVariant(QDateTime(QDate(2024, 2, 29).addDays(-i), QTime(23, 59, 58, i % 1000), Qt::UTC)) });
    }
    return records;
}

} // namespace

// QTest runs the private slots in declaration order, and each _data slot supplies the rows that
// the slot of the same name fetches.
class TstParadoxWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void layouts_data();
    void layouts();
    void keyedTableIsSortedAndIndexed();
    void rejects_data();
    void rejects();
    void replacesExistingTable();
    void textOutsideTheCodePage();
    void pxlibReadsOurTables_data();
    void pxlibReadsOurTables();
    void weReadPxlibTables();

private:
    // Lives for the whole run, so tables from earlier tests stay beside later ones; that is why
    // every table written here gets a distinct name.
    QTemporaryDir m_dir;
};

// Each row holds one field and one value, or eight NULLs for every-type-null. The rows target edge
// cases: a string filling the Alpha width exactly, signed extremes, zero numbers, midnight times
// and zero BCD that must stay distinct from NULL, and memo values of growing length. The data tag
// also becomes the table's file name.
void TstParadoxWriter::roundTrip_data()
{
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<QVariantList>("values");

    // The 123 ms part lets the timestamp row check that milliseconds survive.
    const QDateTime stamp(QDate(2023, 7, 14), QTime(8, 30, 15, 123), Qt::UTC);
    QTest::newRow("alpha") << QList<FieldDef> { { QStringLiteral("A"), FieldType::Alpha, 12 } } << QVariantList { QStringLiteral("Größe 1/2\"") };
    QTest::newRow("alpha-full-width") << QList<FieldDef> { { QStringLiteral("A"), FieldType::Alpha, 5 } } << QVariantList { QStringLiteral("12345") };
    QTest::newRow("alpha-empty-is-null") << QList<FieldDef> { { QStringLiteral("A"), FieldType::Alpha, 5 } } << QVariantList { QVariant() };
    QTest::newRow("short") << QList<FieldDef> { { QStringLiteral("S"), FieldType::Short, 2 } } << QVariantList { -32767 };
    QTest::newRow("short-zero") << QList<FieldDef> { { QStringLiteral("S"), FieldType::Short, 2 } } << QVariantList { 0 };
    QTest::newRow("long") << QList<FieldDef> { { QStringLiteral("L"), FieldType::Long, 4 } } << QVariantList { 2147483647 };
    QTest::newRow("long-null") << QList<FieldDef> { { QStringLiteral("L"), FieldType::Long, 4 } } << QVariantList { QVariant() };
    QTest::newRow("autoinc") << QList<FieldDef> { { QStringLiteral("I"), FieldType::AutoInc, 4 } } << QVariantList { 42 };
    QTest::newRow("number-negative") << QList<FieldDef> { { QStringLiteral("N"), FieldType::Number, 8 } } << QVariantList { -1234.5678 };
    QTest::newRow("number-zero-not-null") << QList<FieldDef> { { QStringLiteral("N"), FieldType::Number, 8 } } << QVariantList { 0.0 };
    QTest::newRow("money") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Money, 8 } } << QVariantList { 19.99 };
    QTest::newRow("logical-false") << QList<FieldDef> { { QStringLiteral("B"), FieldType::Logical, 1 } } << QVariantList { false };
    QTest::newRow("logical-null") << QList<FieldDef> { { QStringLiteral("B"), FieldType::Logical, 1 } } << QVariantList { QVariant() };
    QTest::newRow("date") << QList<FieldDef> { { QStringLiteral("D"), FieldType::Date, 4 } } << QVariantList { QDate(1899, 12, 30) };
    QTest::newRow("time-ms") << QList<FieldDef> { { QStringLiteral("T"), FieldType::Time, 4 } } << QVariantList { QTime(23, 59, 59, 999) };
    QTest::newRow("time-midnight-not-null") << QList<FieldDef> { { QStringLiteral("T"), FieldType::Time, 4 } } << QVariantList { QTime(0, 0) };
    QTest::newRow("timestamp-ms") << QList<FieldDef> { { QStringLiteral("TS"), FieldType::Timestamp, 8 } } << QVariantList { stamp };
    QTest::newRow("bcd") << QList<FieldDef> { { QStringLiteral("C"), FieldType::Bcd, 4 } } << QVariantList { 1234567.8912 };
    QTest::newRow("bcd-negative") << QList<FieldDef> { { QStringLiteral("C"), FieldType::Bcd, 2 } } << QVariantList { -0.05 };
    QTest::newRow("bcd-zero-not-null") << QList<FieldDef> { { QStringLiteral("C"), FieldType::Bcd, 2 } } << QVariantList { 0.0 };
    QTest::newRow("bcd-null") << QList<FieldDef> { { QStringLiteral("C"), FieldType::Bcd, 2 } } << QVariantList { QVariant() };
    QTest::newRow("bytes") << QList<FieldDef> { { QStringLiteral("Y"), FieldType::Bytes, 4 } } << QVariantList { QByteArray("\x01\x00\xff\x7f", 4) };
    QTest::newRow("memo-in-leader") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Memo, 30 } } << QVariantList { QStringLiteral("short text") };
    // The three non-null Memo rows carry 10, 400 and 10000 characters, the cases their tags call
    // in-leader, suballocated and own-block.
    QTest::newRow("memo-suballocated") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Memo, 11 } } << QVariantList { QStringLiteral("Zeile 1\r\nZeile 2 – ü").repeated(20) };
    QTest::newRow("memo-own-block") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Memo, 11 } } << QVariantList { QStringLiteral("0123456789").repeated(1000) };
    QTest::newRow("memo-null") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Memo, 11 } } << QVariantList { QVariant() };
    // A FormattedMemo of size 0 is accepted here, while an Alpha of size 0 is among the rejected
    // rows.
    QTest::newRow("formatted-memo") << QList<FieldDef> { { QStringLiteral("F"), FieldType::FormattedMemo, 0 } } << QVariantList { QStringLiteral("{\\rtf1 x}") };
    QTest::newRow("blob") << QList<FieldDef> { { QStringLiteral("B"), FieldType::Blob, 10 } } << QVariantList { QByteArray(5000, '\x5a') };
    QTest::newRow("graphic") << QList<FieldDef> { { QStringLiteral("G"), FieldType::Graphic, 10 } } << QVariantList { QByteArray("BM\x00\x01picture", 11) };
    QTest::newRow("ole") << QList<FieldDef> { { QStringLiteral("O"), FieldType::Ole, 10 } } << QVariantList { QByteArray(100, '\x01') };
    QTest::newRow("every-type-null")
        << QList<FieldDef> { { QStringLiteral("A"), FieldType::Alpha, 3 }, { QStringLiteral("S"), FieldType::Short, 2 },
                             { QStringLiteral("N"), FieldType::Number, 8 }, { QStringLiteral("D"), FieldType::Date, 4 },
                             { QStringLiteral("TS"), FieldType::Timestamp, 8 }, { QStringLiteral("M"), FieldType::Memo, 11 },
                             { QStringLiteral("C"), FieldType::Bcd, 2 }, { QStringLiteral("T"), FieldType::Time, 4 } }
        << QVariantList { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant() };
}

void TstParadoxWriter::roundTrip()
{
    QFETCH(QList<FieldDef>, fields);
    QFETCH(QVariantList, values);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    {
        // The same values are appended twice, and the check reads r[1], the second copy, so a
        // wrong record length or memo placement in the first record would show up there.
        TableWriter writer(m_dir.path(), name, fields);
        writer.append(values);
        writer.append(values);
    }
    const auto t = Table::open(m_dir.path(), name);
    QCOMPARE(t->fields().size(), fields.size());
    const QList<QVariantList> r = t->readAll();
    QCOMPARE(r.size(), 2);
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(t->fields().at(i).name, fields.at(i).name);
        QCOMPARE(t->fields().at(i).type, fields.at(i).type);
        const QVariant &got = r[1][i];
        const QVariant &want = values.at(i);
        // A NULL written must read back invalid, not as an empty string or zero.
        if (!want.isValid()) {
            QVERIFY2(!got.isValid(), qPrintable(got.toString()));
        } else if (want.typeId() == QMetaType::Double) {
            QVERIFY2(qFuzzyCompare(got.toDouble() + 1, want.toDouble() + 1), qPrintable(got.toString()));
            QVERIFY(got.isValid());
        } else {
            QCOMPARE(got, want);
        }
    }
    // Any of these five types requires a .MB file beside the table whose size is a whole multiple
    // of 4096 bytes; tables without them must have no .MB file at all.
    const bool hasMemo = std::any_of(fields.begin(), fields.end(), [](const FieldDef &f) {
        return f.type == FieldType::Memo || f.type == FieldType::Blob || f.type == FieldType::FormattedMemo
               || f.type == FieldType::Graphic || f.type == FieldType::Ole;
    });
    QCOMPARE(QFile::exists(m_dir.filePath(name + QStringLiteral(".MB"))), hasMemo);
    if (hasMemo)
        QCOMPARE(QFileInfo(m_dir.filePath(name + QStringLiteral(".MB"))).size() % 4096, 0);
}

// Rows pair a file version and block size in KiB with the byte expected at header offset 0x39; the
// three version-70 rows differ only in block size, up to 32 KiB.
void TstParadoxWriter::layouts_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("blockKiB");
    QTest::addColumn<int>("versionId");

    QTest::newRow("v4-1k") << 40 << 1 << 0x09;
    QTest::newRow("v5-2k") << 50 << 2 << 0x0B;
    QTest::newRow("v7-4k") << 70 << 4 << 0x0C;
    QTest::newRow("v7-16k") << 70 << 16 << 0x0C;
    QTest::newRow("v7-32k") << 70 << 32 << 0x0C;
}

void TstParadoxWriter::layouts()
{
    QFETCH(int, version);
    QFETCH(int, blockKiB);
    QFETCH(int, versionId);

    TableWriter::Options options;
    options.fileVersion = version;
    options.blockSizeKiB = blockKiB;
    options.codePage = 850;
    const QString name = QStringLiteral("layout%1_%2").arg(version).arg(blockKiB);
    const QList<FieldDef> fields = { { QStringLiteral("Nr"), FieldType::Long, 4 }, { QStringLiteral("Text"), FieldType::Alpha, 40 },
                                     { QStringLiteral("Memo"), FieldType::Memo, 15 } };
    {
        // Zero key fields make the table unkeyed, which header byte 4 is checked for below. Every
        // tenth record gets a memo of i % 50 + 1 repetitions of "Memo ", e.g. i = 40 gives 41
        // repetitions, 205 characters; the rest get NULL.
        TableWriter writer(m_dir.path(), name, fields, 0, options);
        for (int i = 0; i < 2000; ++i)
            writer.append({ i, QStringLiteral("Text %1 ÇÜ").arg(i), i % 10 == 0 ? QVariant(QStringLiteral("Memo ").repeated(i % 50 + 1)) : QVariant() });
    }
    // The raw header is checked at fixed offsets: byte 0x39 against versionId, byte 5 against the
    // block size in KiB, and the word at 0x6A against code page 850.
    const QByteArray db = readFile(m_dir.filePath(name + QStringLiteral(".DB")));
    const uchar *h = bytes(db);
    QCOMPARE(int(h[0x39]), versionId);
    QCOMPARE(int(h[5]), blockKiB);
    QCOMPARE(int(format::le16(h + 0x6A)), 850);
    QCOMPARE(int(h[4]), 2);                        // unkeyed
    // The file must be exactly the header plus whole blocks, so no block is partly written; with a
    // header of H bytes and B blocks of 2 KiB the file is H + B × 2048 bytes.
    const int headerSize = format::le16(h + 2);
    const int blocks = format::le16(h + 0x0C);
    QCOMPARE(db.size(), headerSize + blocks * blockKiB * 1024);

    const auto t = Table::open(m_dir.path(), name);
    QCOMPARE(t->fileVersion(), version);
    QCOMPARE(t->codePage(), 850);
    const QList<QVariantList> r = t->readAll();
    QCOMPARE(r.size(), 2000);
    // Every 97th record is spot-checked, 21 records from 0 to 1940; a record without a memo must
    // read as an empty string.
    for (int i = 0; i < 2000; i += 97) {
        QCOMPARE(r[i][0], QVariant(i));
        QCOMPARE(r[i][1].toString(), QStringLiteral("Text %1 ÇÜ").arg(i));
        QCOMPARE(r[i][2].toString(), i % 10 == 0 ? QStringLiteral("Memo ").repeated(i % 50 + 1) : QString());
    }
}

// Writes 3150 records with a two-field key in random order, expects them read back in key order,
// and then checks the .PX primary index byte by byte against the data blocks.
void TstParadoxWriter::keyedTableIsSortedAndIndexed()
{
    // Small blocks so that the index needs more than one level.
    TableWriter::Options options;
    options.blockSizeKiB = 1;
    const QList<FieldDef> fields = { { QStringLiteral("Group"), FieldType::Short, 2 }, { QStringLiteral("Code"), FieldType::Alpha, 100 },
                                     { QStringLiteral("Value"), FieldType::Number, 8 } };
    QList<QVariantList> records;
    // Groups -3 to 59 with 50 codes each give 63 × 50 = 3150 records, already in key order,
    // because Code is zero-padded to three digits and C009 therefore sorts before C010 as a
    // string.
    for (int g = -3; g < 60; ++g) {
        for (int c = 0; c < 50; ++c)
            records.append({ g, QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0')), g * 100.0 + c });
    }
    QList<QVariantList> shuffled = records;
    // The writer receives the records shuffled, so the order read back can only come from sorting
    // by the key.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    {
        // A key field count of 2 makes Group and Code the key; Value is not part of it.
        TableWriter writer(m_dir.path(), QStringLiteral("keyed"), fields, 2, options);
        for (const QVariantList &r : shuffled)
            writer.append(r);
    }
    const auto t = Table::open(m_dir.path(), QStringLiteral("keyed"));
    QCOMPARE(t->keyFieldCount(), 2);
    const QList<QVariantList> read = t->readAll();
    QCOMPARE(read.size(), records.size());
    for (int i = 0; i < records.size(); ++i)
        QCOMPARE(read[i], records[i]);

    // The primary index: one entry per data block with the block's first key, its number
    // and its record count; upper levels point to index blocks.
    const QByteArray db = readFile(m_dir.filePath(QStringLiteral("keyed.DB")));
    const QByteArray px = readFile(m_dir.filePath(QStringLiteral("keyed.PX")));
    const uchar *h = bytes(px);
    QCOMPARE(int(h[4]), 1);
    // The word at offset 0 is 108: the 102 key bytes (Short 2 + Alpha 100) plus 6, which is also
    // the stride of the entries walked below. Byte 0x21 must hold the key count 2.
    QCOMPARE(int(format::le16(h)), 102 + 6);
    QCOMPARE(int(h[0x21]), 2);
    // At least two levels are required because an index block of 1024 bytes with a 6-byte head
    // holds (1024 - 6) / 108 = 9 entries, far fewer than the 350 data blocks.
    const int levels = h[0x20];
    QVERIFY(levels >= 2);
    const int dataBlocks = format::le16(bytes(db) + 0x0C);
    // A record is 2 + 100 + 8 = 110 bytes and a 1 KiB data block has a 6-byte head, so 9 records
    // fit; 3150 records need ceil(3150 / 9) = 350 blocks.
    const int perBlock = (1024 - 6) / 110;
    QCOMPARE(dataBlocks, int((records.size() + perBlock - 1) / perBlock));
    // Walk the level-1 blocks from the first one along their chain.
    int indexBlock = 1;
    int entry = 0;
    int counted = 0;
    while (indexBlock) {
        // Index blocks follow a 0x800-byte header and are numbered from 1, so block n starts at
        // 0x800 + (n - 1) × 1024; the word at offset 0 of each block names the next one, and 0
        // ends the walk.
        const uchar *b = h + 0x800 + (indexBlock - 1) * 1024;
        // The signed word at offset 4 is divided by 108 and increased by 1 to give the entry
        // count, so 0 means one entry and 864 means nine.
        const int entries = qint16(format::le16(b + 4)) / 108 + 1;
        for (int e = 0; e < entries; ++e, ++entry) {
            const uchar *q = b + 6 + e * 108;
            // Entries must list the data blocks in file order, numbered from 1. Each entry's 102
            // key bytes must equal the first record of its data block, which starts 6 bytes into
            // that block after the .DB file's 0x800-byte header.
            QCOMPARE(int(format::decodeShort(q + 102)), entry + 1);
            const uchar *firstRecord = bytes(db) + 0x800 + entry * 1024 + 6;
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(q), 102), QByteArray(reinterpret_cast<const char *>(firstRecord), 102));
            // The per-block record counts at q + 104 must add up to all 3150 records.
            counted += format::decodeShort(q + 104);
        }
        indexBlock = format::le16(b);
    }
    QCOMPARE(entry, dataBlocks);
    QCOMPARE(counted, records.size());
    // The root block number at 0x1E must equal the word at 0x0C of the same header.
    const int root = format::le16(h + 0x1E);
    QCOMPARE(root, int(format::le16(h + 0x0C)));   // the root is written last
}

// Every row must make the writer throw. The first five have no records, so they must fail on the
// field definition and key count alone; the rest fail on the records appended. record-too-large
// asks for 20 Alpha fields of 255 bytes, 5100 bytes per record; short-out-of-range gives 70000 to
// a two-byte Short; bcd-too-many-digits gives 1e15 to a Bcd of size 20.
void TstParadoxWriter::rejects_data()
{
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QList<QVariantList>>("records");

    const QList<FieldDef> one = { { QStringLiteral("K"), FieldType::Short, 2 } };
    QTest::newRow("alpha-size-zero") << QList<FieldDef> { { QStringLiteral("A"), FieldType::Alpha, 0 } } << 0 << QList<QVariantList>();
    QTest::newRow("no-fields") << QList<FieldDef>() << 0 << QList<QVariantList>();
    QTest::newRow("memo-key") << QList<FieldDef> { { QStringLiteral("M"), FieldType::Memo, 11 } } << 1 << QList<QVariantList>();
    QTest::newRow("unnamed-field") << QList<FieldDef> { { QString(), FieldType::Long, 4 } } << 0 << QList<QVariantList>();
    QTest::newRow("record-too-large") << QList<FieldDef>(20, { QStringLiteral("A"), FieldType::Alpha, 255 }) << 0 << QList<QVariantList>();
    QTest::newRow("duplicate-key") << one << 1 << QList<QVariantList> { { 1 }, { 2 }, { 1 } };
    QTest::newRow("short-out-of-range") << one << 0 << QList<QVariantList> { { 70000 } };
    QTest::newRow("not-a-number") << one << 0 << QList<QVariantList> { { QStringLiteral("abc") } };
    QTest::newRow("wrong-value-count") << one << 0 << QList<QVariantList> { { 1, 2 } };
    QTest::newRow("bcd-too-many-digits") << QList<FieldDef> { { QStringLiteral("C"), FieldType::Bcd, 20 } } << 0 << QList<QVariantList> { { 1e15 } };
}

void TstParadoxWriter::rejects()
{
    QFETCH(QList<FieldDef>, fields);
    QFETCH(int, keys);
    QFETCH(QList<QVariantList>, records);

    // A private folder keeps the files of a failing writer out of m_dir.
    QTemporaryDir dir;
    // The constructor, each append and close all run inside the checked call, so a Failure from
    // any of them counts; close is called explicitly so a failure while finishing the table is
    // thrown inside the call rather than left to the destructor.
    QVERIFY_THROWS_EXCEPTION(Failure, [&] {
        TableWriter writer(dir.path(), QStringLiteral("bad"), fields, keys);
        for (const QVariantList &r : records)
            writer.append(r);
        writer.close();
    }());
}

void TstParadoxWriter::replacesExistingTable()
{
    QTemporaryDir dir;
    // Only this table's names with table-file extensions must vanish, in any letter case.
    // itemsx.db is a different table name and items.txt a different extension, so both stay. Each
    // planted file holds only the three bytes old.
    for (const QString &old : { QStringLiteral("items.db"), QStringLiteral("ITEMS.PX"), QStringLiteral("Items.mb"), QStringLiteral("ITEMS.X02"),
                                QStringLiteral("ITEMS.YG1"), QStringLiteral("itemsx.db"), QStringLiteral("items.txt") }) {
        QFile f(dir.filePath(old));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        TableWriter writer(dir.path(), QStringLiteral("Items"), { { QStringLiteral("N"), FieldType::Long, 4 } });
        writer.append({ 7 });
    }
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // QStringList::sort is case-sensitive, so Items.DB sorts before the lowercase names.
    left.sort();
    QCOMPARE(left, QStringList({ QStringLiteral("Items.DB"), QStringLiteral("items.txt"), QStringLiteral("itemsx.db") }));
    // The test expects opening by the lowercase name to find Items.DB and its single record 7.
    QCOMPARE(Table::open(dir.path(), QStringLiteral("items"))->readAll().at(0).at(0), QVariant(7));
}

// Code page 866 holds the Cyrillic letters but no euro sign, and the test expects that character
// to read back as a question mark; the Cyrillic field name must round-trip unchanged.
void TstParadoxWriter::textOutsideTheCodePage()
{
    TableWriter::Options options;
    options.codePage = 866;
    {
        TableWriter writer(m_dir.path(), QStringLiteral("cyrillic"), { { QStringLiteral("Имя"), FieldType::Alpha, 20 } }, 0, options);
        writer.append({ QStringLiteral("Привет €") });
    }
    const auto t = Table::open(m_dir.path(), QStringLiteral("cyrillic"));
    QCOMPARE(t->headerCodePage(), 866);
    QCOMPARE(t->fields().first().name, QStringLiteral("Имя"));
    QCOMPARE(t->readAll().at(0).at(0).toString(), QStringLiteral("Привет ?"));
}

// Versions 40, 50 and 70, all written in 2 KiB blocks, must each be readable by pxlib.
void TstParadoxWriter::pxlibReadsOurTables_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("v4") << 40;
    QTest::newRow("v5") << 50;
    QTest::newRow("v7") << 70;
}

void TstParadoxWriter::pxlibReadsOurTables()
{
    // Without pxlib the test is skipped, not failed.
    if (!pxlib::isAvailable())
        QSKIP("pxlib is not available");
    QFETCH(int, version);
    TableWriter::Options options;
    options.fileVersion = version;
    options.blockSizeKiB = 2;
    const QString name = QStringLiteral("forpxlib%1").arg(version);
    const QList<QVariantList> records = pxlibRecords();
    {
        TableWriter writer(m_dir.path(), name, pxlibFields, 0, options);
        for (const QVariantList &r : records)
            writer.append(r);
    }
    // pxlib is asked to read with code page 1252. The file must then report the written version,
    // code page 1252, each field's name, type and size, and all 300 records equal to pxlibRecords.
    const pxlib::Table px = pxlib::read(m_dir.filePath(name + QStringLiteral(".DB")), 1252);
    QCOMPARE(px.fileVersion, version);
    QCOMPARE(px.codePage, 1252);
    QCOMPARE(px.fields.size(), pxlibFields.size());
    for (int i = 0; i < pxlibFields.size(); ++i) {
        QCOMPARE(px.fields[i].name, pxlibFields[i].name);
        QCOMPARE(px.fields[i].type, pxlibFields[i].type);
        QCOMPARE(px.fields[i].size, pxlibFields[i].size);
    }
    QCOMPARE(px.records, records);
}

// In the reverse direction pxlib writes frompxlib.db in lowercase while Table::open is given
// FROMPXLIB, so the test also relies on the name being matched regardless of case.
void TstParadoxWriter::weReadPxlibTables()
{
    if (!pxlib::isAvailable())
        QSKIP("pxlib is not available");
    const QList<QVariantList> records = pxlibRecords();
    pxlib::write(m_dir.filePath(QStringLiteral("frompxlib.db")), pxlibFields, records, 1252);
    const auto t = Table::open(m_dir.path(), QStringLiteral("FROMPXLIB"));
    QCOMPARE(t->fields().size(), pxlibFields.size());
    QCOMPARE(t->readAll(), records);
}

QTEST_GUILESS_MAIN(TstParadoxWriter)

#include "tst_paradoxwriter.moc"
