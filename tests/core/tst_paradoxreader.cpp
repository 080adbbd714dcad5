/*
 * Tests the Paradox table reader. Sample tables from the test data folders are opened and checked
 * for header facts, field types, decoded values, memos, code pages and record offsets, with pxlib
 * as a second reader when it is available. initTestCase writes a small two-record memo table with
 * TableWriter and keeps its bytes. Each corruption lambda changes a copy of those bytes, and
 * badInput checks that a Failure naming the damaged file is raised, either by open or while
 * reading. Other tests cover case-insensitive lookup, read-only files, reading from memory, lost
 * block links, trailing blocks and files shortened after opening.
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
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace paradox;

namespace {

// Writes v little-endian at the given byte offset of b through format::putLe16; offset + 2 must
// not pass b.size(), since nothing here checks it.
void putLe16(QByteArray &b, int offset, quint16 v)
{
    format::putLe16(reinterpret_cast<uchar *>(b.data()) + offset, v);
}

// The 32-bit form, which needs four bytes from offset.
void putLe32(QByteArray &b, int offset, quint32 v)
{
    format::putLe32(reinterpret_cast<uchar *>(b.data()) + offset, v);
}

// The small table every corruption starts from: two records with a memo kept in a
// suballocated .mb block and one in a block of its own.
const QList<FieldDef> fixtureFields = {
    { QStringLiteral("Id"), FieldType::Long, 4 },
    { QStringLiteral("Name"), FieldType::Alpha, 10 },
    { QStringLiteral("Notes"), FieldType::Memo, 11 },
};
// The header size TableWriter gives the fixture; initTestCase checks it against the 16-bit value
// in bytes 2 and 3 of the file.
constexpr int FixtureHeaderSize = 0x800;
// The first data block follows the header, and its records start 6 bytes in, past the block's own
// header, whose first 16-bit word the chain tests overwrite as the link to the next block.
constexpr int FixtureRecord0 = FixtureHeaderSize + 6;
// Id takes 4 bytes and Name 10, then comes the memo's 1-byte leader, so the blob pointer starts at
// byte 15. Its 32-bit length follows 4 bytes later, and the second record's pointer lies 25 bytes
// further on, 4 + 10 + 11 being the record size.
constexpr int FixtureMemoPointer = 4 + 10 + 1;        // within the record, after the 1-byte leader

// One named way to damage the fixture. apply edits copies of the .db and .mb bytes in place.
// failsOnOpen says whether Table::open already throws or only reading does, and namesMemoFile says
// whether the Failure must start with the .mb path instead of the .db path.
struct Corruption
{
    const char *name;
    std::function<void(QByteArray &db, QByteArray &mb)> apply;
    bool failsOnOpen;        // else when the records are read
    bool namesMemoFile;
};

// Built once as a function-local static and returned by reference, so badInput_data and badInput
// index the same entries; adding a case needs only a new row here.
const QList<Corruption> &corruptions()
{
    // Field descriptors start at 0x78, two bytes per field, type then size. So 0x78 + 1 is the
    // Long Id's size (4 set to 3), 0x78 + 2 is the Name field's type, and 0x78 + 5 is the memo's
    // size (11 set to 4).
    static const QList<Corruption> list = {
        { "empty-file", [](QByteArray &db, QByteArray &) { db.clear(); }, true, false },
        { "not-paradox", [](QByteArray &db, QByteArray &) { db = QByteArray("This is a text file, not a table.\r\n").repeated(100); }, true, false },
        { "truncated-header", [](QByteArray &db, QByteArray &) { db.truncate(0x40); }, true, false },
        { "header-cut-in-names", [](QByteArray &db, QByteArray &) { db.truncate(0x150); }, true, false },
        { "header-size-past-end", [](QByteArray &db, QByteArray &) { putLe16(db, 2, 0xFFFF); }, true, false },
        { "index-file", [](QByteArray &db, QByteArray &) { db[4] = 1; }, true, false },
        { "unknown-version", [](QByteArray &db, QByteArray &) { db[0x39] = 0x20; }, true, false },
        { "block-size-zero", [](QByteArray &db, QByteArray &) { db[5] = 0; }, true, false },
        { "record-size-zero", [](QByteArray &db, QByteArray &) { putLe16(db, 0, 0); }, true, false },
        { "record-size-mismatch", [](QByteArray &db, QByteArray &) { putLe16(db, 0, 30); }, true, false },
        { "field-count-zero", [](QByteArray &db, QByteArray &) { putLe16(db, 0x21, 0); }, true, false },
        { "field-count-huge", [](QByteArray &db, QByteArray &) { putLe16(db, 0x21, 0x7FFF); }, true, false },
        { "key-count-too-large", [](QByteArray &db, QByteArray &) { putLe16(db, 0x23, 9); }, true, false },
        { "unknown-field-type", [](QByteArray &db, QByteArray &) { db[0x78 + 2] = 0x30; }, true, false },
        { "wrong-fixed-size", [](QByteArray &db, QByteArray &) { db[0x78 + 1] = 3; }, true, false },
        { "blob-field-too-small", [](QByteArray &db, QByteArray &) { db[0x78 + 5] = 4; }, true, false },
        { "names-unterminated", [](QByteArray &db, QByteArray &) {
              // This is where the field names of the three-field fixture start; from here to the
              // end of the header every byte becomes 'A', so no name is ever terminated.
              const int names = 0x78 + 3 * 2 + 4 + 3 * 4 + 261;
              for (int i = names; i < FixtureHeaderSize; ++i)
                  db[i] = 'A';
          }, true, false },
        { "chain-loops", [](QByteArray &db, QByteArray &) { putLe16(db, FixtureHeaderSize, 1); }, false, false },
        { "chain-past-end", [](QByteArray &db, QByteArray &) { putLe16(db, 0x0E, 500); }, false, false },
        // A file that is not its header and whole blocks is refused before any record is read.
        { "data-truncated", [](QByteArray &db, QByteArray &) { db.truncate(FixtureRecord0 + 20); }, true, false },
        { "header-size-one-more", [](QByteArray &db, QByteArray &) { putLe16(db, 2, FixtureHeaderSize + 1); }, true, false },
        { "header-size-one-less", [](QByteArray &db, QByteArray &) { putLe16(db, 2, FixtureHeaderSize - 1); }, true, false },
        { "fewer-blocks-than-counted", [](QByteArray &db, QByteArray &) { putLe16(db, 0x0C, 2); }, true, false },
        // The chain holds another number of records than the header counts.
        { "record-count-too-high", [](QByteArray &db, QByteArray &) { putLe32(db, 6, 3); }, false, false },
        { "record-count-too-low", [](QByteArray &db, QByteArray &) { putLe32(db, 6, 1); }, false, false },
        { "block-claims-too-many-records", [](QByteArray &db, QByteArray &) { putLe16(db, FixtureHeaderSize + 4, 0x7000); }, false, false },
        { "blob-past-end-of-memo-file", [](QByteArray &db, QByteArray &) { putLe32(db, FixtureRecord0 + FixtureMemoPointer, 0x00FF00FF); }, false, true },
        { "blob-in-memo-header", [](QByteArray &db, QByteArray &) { putLe32(db, FixtureRecord0 + FixtureMemoPointer, 0x0000003F); }, false, true },
        { "blob-wrong-block-type", [](QByteArray &, QByteArray &mb) { mb[4096] = 4; }, false, true },
        { "blob-entry-deleted", [](QByteArray &, QByteArray &mb) { mb[4096 + 12 + 5 * 63] = 0; }, false, true },
        { "blob-longer-than-allocated", [](QByteArray &db, QByteArray &) { putLe32(db, FixtureRecord0 + FixtureMemoPointer + 4, 4000); }, false, true },
        { "blob-longer-than-memo-file", [](QByteArray &db, QByteArray &) { putLe32(db, FixtureRecord0 + 25 + FixtureMemoPointer + 4, 0x7FFFFFFF); }, false, true },
        { "blob-longer-than-leader", [](QByteArray &db, QByteArray &) {
              // A zero pointer with a length of 50 would put the whole text in the record's 1-byte
              // leader, and the Failure names the .db file, not the .mb.
              putLe32(db, FixtureRecord0 + FixtureMemoPointer, 0);
              putLe32(db, FixtureRecord0 + FixtureMemoPointer + 4, 50);
          }, false, false },
        { "memo-file-truncated", [](QByteArray &, QByteArray &mb) { mb.truncate(4096 + 100); }, false, true },
        { "encrypted", [](QByteArray &db, QByteArray &) { putLe32(db, 0x5C, 0x12345678); }, false, false },
    };
    return list;
}

} // namespace

// Fixture tests share m_fixtureDb and m_fixtureMb, written once by initTestCase; the sample tests
// read files under testpaths::samples and use none of that state.
class TstParadoxReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void samples_data();
    void samples();
    void typeCollection();
    void memosOfEveryKind_data();
    void memosOfEveryKind();
    void codePages_data();
    void codePages();
    void matchesPxlib_data();
    void matchesPxlib();
    void findsTablesInAnyCase_data();
    void findsTablesInAnyCase();
    void reportsRecordOffsets();
    void neverWritesWhileReading();
    void readsFromMemory();

    void badInput_data();
    void badInput();
    void missingTable();
    void missingMemoFile();
    void lostBlockLinkIsNeverSilent();
    void wholeBlocksBeyondTheCountAreNoted();
    void fileShortenedWhileReading_data();
    void fileShortenedWhileReading();

private:
    // Holds the fixture files for the whole run; each test that writes files of its own uses its
    // own QTemporaryDir.
    QTemporaryDir m_dir;
    // Untouched fixture bytes; tests copy them before changing anything, so every case starts from
    // the same table.
    QByteArray m_fixtureDb;
    QByteArray m_fixtureMb;
};

// Writes one memo short enough for a suballocated .mb block and one of 3000 characters that needs
// a block of its own. The inner scope ends the writer before the files are read back, and the two
// checks pin the layout that the offsets in corruptions() rely on.
void TstParadoxReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    {
        TableWriter writer(m_dir.path(), QStringLiteral("fixture"), fixtureFields, 0);
        writer.append({ 1, QStringLiteral("small"), QStringLiteral("A memo kept in a suballocated block.") });
        writer.append({ 2, QStringLiteral("large"), QString(3000, QLatin1Char('m')) });
        writer.close();
    }
    m_fixtureDb = readFile(m_dir.filePath(QStringLiteral("fixture.DB")));
    m_fixtureMb = readFile(m_dir.filePath(QStringLiteral("fixture.MB")));
    QCOMPARE(m_fixtureMb.size(), 4096 * 3);   // header, one suballocated and one single block
    QCOMPARE(format::le16(reinterpret_cast<const uchar *>(m_fixtureDb.constData()) + 2), FixtureHeaderSize);
}

// One row per sample table: its folder under testpaths::samples, the table name without extension,
// and the header values and record count expected of it. matchesPxlib reuses these rows.
void TstParadoxReader::samples_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<int>("keyFields");
    QTest::addColumn<int>("records");

    QTest::newRow("type-collection") << "rparadox" << "TypSammlung" << 70 << 1252 << 14 << 2 << 5;
    QTest::newRow("cp866-2197-rows") << "rparadox" << "of_cp866" << 40 << 866 << 19 << 0 << 2197;
    QTest::newRow("empty") << "rparadox" << "empty" << 70 << 1252 << 7 << 0 << 0;
    QTest::newRow("orders") << "paradoxreader" << "ORDERS" << 70 << 437 << 11 << 1 << 224;
    QTest::newRow("customer-memo") << "paradoxreader" << "CUSTOMER" << 70 << 1252 << 10 << 1 << 20;
    QTest::newRow("hercules-memo") << "paradoxreader" << "HERCULES" << 70 << 1252 << 2 << 1 << 20;
    QTest::newRow("contacts-unkeyed") << "paradoxreader" << "CONTACTS" << 70 << 437 << 4 << 0 << 55;
    QTest::newRow("paradox3-short-header-chain-out-of-order") << "paradoxreader-pcldata" << "PCL" << 30 << 1252 << 17 << 0 << 161;
    QTest::newRow("pyparadox") << "pyparadox" << "test" << 70 << 1252 << 5 << 1 << 2;
    QTest::newRow("easyworship-songs") << "openlp-easyworship" << "Songs" << 70 << 437 << 45 << 2 << 3;
}

void TstParadoxReader::samples()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(int, version);
    QFETCH(int, codePage);
    QFETCH(int, fieldCount);
    QFETCH(int, keyFields);
    QFETCH(int, records);

    const auto t = Table::open(testpaths::samples(folder), table);
    QCOMPARE(t->fileVersion(), version);
    QCOMPARE(t->codePage(), codePage);
    QCOMPARE(t->fields().size(), fieldCount);
    QCOMPARE(t->keyFieldCount(), keyFields);
    QCOMPARE(t->recordCount(), records);
    QVERIFY(!t->isEncrypted());
    // readAll must return exactly recordCount records, each with one value per field, for the
    // empty table and for the table whose chain runs out of file order alike.
    const QList<QVariantList> all = t->readAll();
    QCOMPARE(all.size(), records);
    for (const QVariantList &record : all)
        QCOMPARE(record.size(), fieldCount);
}

// Values checked by hand against the hex of the file.
void TstParadoxReader::typeCollection()
{
    // Opened with its .DB extension, unlike the samples rows, so open accepts the name with or
    // without one.
    const auto t = Table::open(testpaths::samples(QStringLiteral("rparadox")), QStringLiteral("TypSammlung.DB"));
    const QList<FieldDef> &f = t->fields();
    QCOMPARE(f.at(2).name, QStringLiteral("Währung"));
    const QList<FieldType> types = { FieldType::Alpha, FieldType::Number, FieldType::Money, FieldType::Short,
                                     FieldType::Long, FieldType::Bcd, FieldType::Date, FieldType::Time,
                                     FieldType::Timestamp, FieldType::Memo, FieldType::Logical, FieldType::AutoInc,
                                     FieldType::Blob, FieldType::Bytes };
    for (int i = 0; i < types.size(); ++i)
        QCOMPARE(f.at(i).type, types.at(i));
    QCOMPARE(f.at(0).size, 30);
    QCOMPARE(f.at(5).size, 6);       // BCD: decimal places
    QCOMPARE(f.at(9).size, 11);
    QCOMPARE(f.at(13).size, 255);

    const QList<QVariantList> r = t->readAll();
    QCOMPARE(r.size(), 5);
    // First record: 40 in every numeric field, the date 1970-01-01 (day 719163).
    QCOMPARE(r[0][0].toString(), QStringLiteral("AAA Irgendein Text"));
    QCOMPARE(r[0][1].toDouble(), 40.0);
    QCOMPARE(r[0][2].toDouble(), 40.0);
    QCOMPARE(r[0][3], QVariant(40));
    QCOMPARE(r[0][4], QVariant(40));
    QCOMPARE(r[0][5].toDouble(), 40.0);
    QCOMPARE(r[0][6].toDate(), QDate(1970, 1, 1));
    QCOMPARE(r[0][7].toTime(), QTime(0, 0));
    QCOMPARE(r[0][8].toDateTime(), QDateTime(QDate(1970, 1, 1), QTime(11, 0), Qt::UTC));
    // An invalid QVariant is how the reader returns NULL; here the Logical, Blob and Bytes fields
    // of the first record are NULL.
    QVERIFY(!r[0][10].isValid());
    // AutoInc is 1 here and 2 in the fifth record.
    QCOMPARE(r[0][11], QVariant(1));
    QVERIFY(!r[0][12].isValid());
    QVERIFY(!r[0][13].isValid());
    // Second: NULLs everywhere but the number, a false logical.
    QCOMPARE(r[1][0].toString(), QStringLiteral("Erste Zeile"));
    QCOMPARE(r[1][1].toDouble(), 23.0);
    for (int i : { 2, 3, 4, 5, 6, 7, 8, 9 })
        QVERIFY2(!r[1][i].isValid(), qPrintable(f.at(i).name));
    // A false logical is a valid QVariant, not NULL.
    QCOMPARE(r[1][10], QVariant(false));
    // Third: a BCD with all six decimals, a time, a memo in a suballocated .mb block.
    QCOMPARE(r[2][0].toString(), QStringLiteral("Fünfter Datensatz"));
    QCOMPARE(r[2][1].toDouble(), 1.34);
    QCOMPARE(r[2][2].toDouble(), 13.002);
    // Six decimals, matching the BCD field's size of 6.
    QCOMPARE(r[2][5].toDouble(), 13.123457);
    QCOMPARE(r[2][7].toTime(), QTime(1, 10, 12));
    QCOMPARE(r[2][9].toString(), QStringLiteral("Dies ist eine Memo im 'Fünften Datensat'"));
    // Fourth: real zeros, not NULLs (BCD 0 has its value flag set).
    for (int i : { 1, 2, 3, 4, 5 }) {
        QVERIFY2(r[3][i].isValid(), qPrintable(f.at(i).name));
        QCOMPARE(r[3][i].toDouble(), 0.0);
    }
    // Fifth: -40 everywhere (negative BCD digits are inverted), a true logical.
    for (int i : { 1, 2, 3, 4, 5 })
        QCOMPARE(r[4][i].toDouble(), -40.0);
    QCOMPARE(r[4][6].toDate(), QDate(1999, 9, 9));
    QCOMPARE(r[4][7].toTime(), QTime(11, 11, 11));
    QCOMPARE(r[4][8].toDateTime(), QDateTime(QDate(2003, 6, 10), QTime(11, 11, 11), Qt::UTC));
    QCOMPARE(r[4][10], QVariant(true));
    QCOMPARE(r[4][11], QVariant(2));
}

// Lengths and texts checked against the blob pointers in the records and the .mb blocks.
void TstParadoxReader::memosOfEveryKind_data()
{
    // start and end are matched with startsWith and endsWith, so an empty string checks nothing
    // and such rows test the length only.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    QTest::newRow("in-leader") << "paradoxreader" << "HERCULES" << 0 << 1 << 62 << "<TABLE BORDER=2>" << "Address</TH></TR>\n";
    QTest::newRow("fits-leader-kept-there") << "paradoxreader" << "HERCULES" << 2 << 1 << 90 << "" << "designs.</B><P>\n";
    QTest::newRow("suballocated-block") << "paradoxreader" << "HERCULES" << 3 << 1 << 347 << "" << "";
    QTest::newRow("single-blob-block") << "openlp-easyworship" << "Songs" << 1 << 6 << 3110 << "{\\rtf1\\ansi\\deff0" << "";
    QTest::newRow("single-blob-block-5-chunks") << "openlp-easyworship" << "Songs" << 2 << 6 << 4892 << "{\\rtf1" << "fntnamaut }\r\n}";
}

void TstParadoxReader::memosOfEveryKind()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(int, length);
    QFETCH(QString, start);
    QFETCH(QString, end);

    const auto t = Table::open(testpaths::samples(folder), table);
    const QString text = t->readAll().at(record).at(field).toString();
    // The length is counted in QString characters after the code page has been applied.
    QCOMPARE(text.size(), length);
    QVERIFY2(text.startsWith(start), qPrintable(text.left(40)));
    QVERIFY2(text.endsWith(end), qPrintable(text.right(40)));
}

void TstParadoxReader::codePages_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    // An override of 0 keeps the header's code page. A field of -1 checks the first field name
    // instead of a value, and -2 searches every value of every record.
    QTest::addColumn<int>("override");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cp866-from-header") << "rparadox" << "of_cp866" << 0 << 3 << QStringLiteral("АП-Т УЗТ-ПЕРЕНОСНОЙ");
    QTest::newRow("cp866-field-name") << "rparadox" << "of_cp866" << 0 << -1 << QStringLiteral("Инвентарный номер");
    // The header says 1252, the text is Windows-1251.
    QTest::newRow("header-1252-text-1251-as-header") << "pyparadox" << "test" << 0 << 2 << QStringLiteral("Âíåøíèé ìèð");
    QTest::newRow("header-1252-text-1251-overridden") << "pyparadox" << "test" << 1251 << 2 << QStringLiteral("Внешний мир");
    QTest::newRow("dos-437-header") << "paradoxreader" << "CONTACTS" << 0 << 2 << QStringLiteral("Kauai Dive Shoppe");
    // The header says 437, the memo text is Windows-1252.
    QTest::newRow("header-437-text-1252-as-header") << "openlp-easyworship" << "Songs" << 0 << -2 << QStringLiteral("Vi pl°jed");
    QTest::newRow("header-437-text-1252-overridden") << "openlp-easyworship" << "Songs" << 1252 << -2 << QStringLiteral("Vi pløjed");
}

void TstParadoxReader::codePages()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(int, override);
    QFETCH(int, field);
    QFETCH(QString, expected);

    // The third argument replaces the header's code page when it is not 0, which is why codePage()
    // is compared only then.
    const auto t = Table::open(testpaths::samples(folder), table, override);
    if (override)
        QCOMPARE(t->codePage(), override);
    if (field == -1) {
        QCOMPARE(t->fields().first().name, expected);
        return;
    }
    const QList<QVariantList> r = t->readAll();
    if (field == -2) {
        // Somewhere in the song texts.
        bool found = false;
        for (const QVariantList &record : r) {
            for (const QVariant &value : record)
                found = found || value.toString().contains(expected);
        }
        QVERIFY2(found, qPrintable(expected));
        return;
    }
    QCOMPARE(r.first().at(field).toString(), expected);
}

// Same rows as samples; matchesPxlib fetches only folder and table.
void TstParadoxReader::matchesPxlib_data()
{
    samples_data();
}

// pxlib as a second reader, for the field types it reads correctly.
void TstParadoxReader::matchesPxlib()
{
    if (!pxlib::isAvailable())
        QSKIP("pxlib is not available");
    QFETCH(QString, folder);
    QFETCH(QString, table);

    const auto t = Table::open(testpaths::samples(folder), table);
    // pxlib reads the file our reader found, with the code page our reader settled on, so text
    // fields decode the same way in both.
    const pxlib::Table px = pxlib::read(t->fileName(), t->codePage());
    QCOMPARE(px.fields.size(), t->fields().size());
    for (int i = 0; i < px.fields.size(); ++i) {
        QCOMPARE(t->fields().at(i).name, px.fields.at(i).name);
        QCOMPARE(t->fields().at(i).type, px.fields.at(i).type);
    }
    const QList<QVariantList> ours = t->readAll();
    QCOMPARE(ours.size(), px.records.size());

    // pxlib reads in block-chain order too; compare record by record.
    int compared = 0;
    for (int r = 0; r < ours.size(); ++r) {
        for (int i = 0; i < px.fields.size(); ++i) {
            const QVariant &mine = ours[r][i];
            const QVariant &theirs = px.records[r][i];
            // continue inside this switch moves on to the next field. Unlisted types are never
            // compared, the first group only when our value is not NULL, and Alpha, Short and
            // Logical always.
            switch (px.fields.at(i).type) {
            case FieldType::Long:
            case FieldType::AutoInc:
            case FieldType::Date:
            case FieldType::Number:
            case FieldType::Money:
            case FieldType::Timestamp:
                // pxlib cannot tell NULL from a value in these.
                if (!mine.isValid())
                    continue;
                break;
            case FieldType::Alpha:
            case FieldType::Short:
            case FieldType::Logical:
                break;
            default:
                continue;
            }
            QVERIFY2(mine == theirs, qPrintable(QStringLiteral("record %1, field %2: %3 vs pxlib %4")
                                                    .arg(r).arg(px.fields.at(i).name, mine.toString(), theirs.toString())));
            ++compared;
        }
    }
    // Guards against a run where every field was skipped, which would otherwise pass without
    // comparing anything.
    if (!ours.isEmpty())
        QVERIFY(compared > 0);
}

void TstParadoxReader::findsTablesInAnyCase_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("asked");

    // Each row stores the .DB file under one case and asks for it in another, with or without the
    // extension.
    QTest::newRow("upper-file-lower-name") << "TOFF_PRD.DB" << "toff_prd";
    QTest::newRow("lower-file-upper-name-with-ext") << "toff_prd.db" << "TOFF_PRD.DB";
    QTest::newRow("mixed") << "Toff_Prd.Db" << "toff_PRD.db";
}

void TstParadoxReader::findsTablesInAnyCase()
{
    QFETCH(QString, fileName);
    QFETCH(QString, asked);

    QTemporaryDir dir;
    writeFile(dir.filePath(fileName), m_fixtureDb);
    // The memo file in yet another case.
    writeFile(dir.filePath(QStringLiteral("tOFF_prd.mB")), m_fixtureMb);
    // findFile returns the path as it exists on disk, so its file name keeps the stored case.
    QCOMPARE(QFileInfo(Table::findFile(dir.path(), asked)).fileName(), fileName);
    const auto t = Table::open(dir.path(), asked);
    // Reading the 3000-character memo shows that the .mB file, in a third case, was found too.
    QCOMPARE(t->readAll().at(1).at(2).toString(), QString(3000, QLatin1Char('m')));
    // A name with no match gives an empty string rather than a throw.
    QVERIFY(Table::findFile(dir.path(), QStringLiteral("other")).isEmpty());
}

// The offsets a later in-place patch relies on point at the field's bytes.
void TstParadoxReader::reportsRecordOffsets()
{
    const auto t = Table::open(testpaths::samples(QStringLiteral("paradoxreader")), QStringLiteral("ORDERS"));
    const QByteArray bytes = readFile(t->fileName());
    QCOMPARE(t->recordSize(), 71);
    // fieldOffset counts from the start of the record and the callback's offset from the start of
    // the file, so p + fieldOffset(i) is the field's first byte.
    QCOMPARE(t->fieldOffset(0), 0);
    QCOMPARE(t->fieldOffset(4), 24);
    QCOMPARE(t->fieldSize(4), 7);
    int seen = 0;
    t->forEachRecordAt([&](qint64 offset, const QVariantList &values) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + offset;
        if (values[0].isValid())
            [&] { QCOMPARE(format::decodeDouble(p + t->fieldOffset(0)), values[0].toDouble()); }();
        const QByteArray via = QByteArray(reinterpret_cast<const char *>(p + t->fieldOffset(4)), t->fieldSize(4));
        // Field 4's raw bytes are read as Latin-1 up to the first NUL and compared with the
        // decoded value.
        [&] { QCOMPARE(QString::fromLatin1(via.constData(), qstrnlen(via.constData(), via.size())), values[4].toString()); }();
        ++seen;
        // 300 is more than ORDERS' 224 records, so the walk never stops early and seen counts
        // every record.
        return seen < 300;
    });
    QCOMPARE(seen, 224);

    // PCL's chain runs 1, 2, 3, 4, 34, 5, ...: records follow the chain, not the file.
    const auto pcl = Table::open(testpaths::samples(QStringLiteral("paradoxreader-pcldata")), QStringLiteral("PCL"));
    QList<qint64> offsets;
    pcl->forEachRecordAt([&offsets](qint64 offset, const QVariantList &) {
        offsets.append(offset);
        return true;
    });
    // With block 1 at 409 and blocks of 1024 bytes, block n's first record sits at 409 + (n - 1) *
    // 1024 + 6; for block 34 that is 409 + 33792 + 6 = 34207.
    const qint64 block34 = 409 + 33 * 1024 + 6;
    const qsizetype at = offsets.indexOf(block34);
    QVERIFY(at > 0);
    // The record just before it lies in block 4: (offset - 409) / 1024 + 1 with integer division.
    QCOMPARE((offsets.at(at - 1) - 409) / 1024 + 1, 4);

    // Stopping early stops.
    int visits = 0;
    // The callback returns false on the third visit, and no further record is passed.
    t->forEachRecord([&](const QVariantList &) { return ++visits < 3; });
    QCOMPARE(visits, 3);
}

// Both files are made read-only for owner and group before opening, so any request for write
// access would fail the open. The .db bytes are compared afterwards to show that nothing changed.
void TstParadoxReader::neverWritesWhileReading()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("fixture.db")), m_fixtureDb);
    writeFile(dir.filePath(QStringLiteral("fixture.mb")), m_fixtureMb);
    // Read-only files open and read: nothing asks for write access.
    for (const QString &name : { QStringLiteral("fixture.db"), QStringLiteral("fixture.mb") })
        QVERIFY(QFile::setPermissions(dir.filePath(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const auto t = Table::open(dir.path(), QStringLiteral("fixture"));
    QCOMPARE(t->readAll().size(), 2);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("fixture.db"))), m_fixtureDb);
}

void TstParadoxReader::readsFromMemory()
{
    // fromData takes the .db and .mb bytes plus the name the table reports as its file name.
    const auto t = Table::fromData(m_fixtureDb, m_fixtureMb, QStringLiteral("memory.db"));
    const QList<QVariantList> r = t->readAll();
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0][2].toString(), QStringLiteral("A memo kept in a suballocated block."));
}

void TstParadoxReader::badInput_data()
{
    QTest::addColumn<int>("index");
    // The row data is only an index into corruptions(), whose names become the row names.
    for (int i = 0; i < corruptions().size(); ++i)
        QTest::newRow(corruptions().at(i).name) << i;
}

void TstParadoxReader::badInput()
{
    QFETCH(int, index);
    const Corruption &c = corruptions().at(index);

    // Copies, so the pristine fixture bytes stay intact for the next row.
    QByteArray db = m_fixtureDb;
    QByteArray mb = m_fixtureMb;
    c.apply(db, mb);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("damaged.db")), db);
    writeFile(dir.filePath(QStringLiteral("damaged.mb")), mb);

    QString message;
    // Set right after open returns, so after a catch it tells whether the Failure came from open
    // or from readAll.
    bool opened = false;
    try {
        const auto t = Table::open(dir.path(), QStringLiteral("damaged"));
        opened = true;
        t->readAll();
    } catch (const Failure &f) {
        message = f.message();
    }
    QVERIFY2(!message.isEmpty(), "no Failure");
    QCOMPARE(opened, !c.failsOnOpen);
    const QString named = dir.filePath(c.namesMemoFile ? QStringLiteral("damaged.mb") : QStringLiteral("damaged.db"));
    // Every Failure must start with the affected file's path and a colon; namesMemoFile chooses
    // the .mb or the .db path.
    QVERIFY2(message.startsWith(named + QLatin1Char(':')), qPrintable(message));

    // The same bytes from memory fail the same way.
    bool failed = false;
    try {
        // From memory only the failure itself is checked, not its stage or its message.
        Table::fromData(db, mb, QStringLiteral("memory"))->readAll();
    } catch (const Failure &) {
        failed = true;
    }
    QVERIFY(failed);
}

void TstParadoxReader::missingTable()
{
    QTemporaryDir dir;
    QVERIFY(Table::findFile(dir.path(), QStringLiteral("nothere")).isEmpty());
    QVERIFY_THROWS_EXCEPTION(Failure, Table::open(dir.path(), QStringLiteral("nothere")));
    // The open is repeated to read the message; the check before it already fails the test if
    // nothing is thrown.
    try {
        Table::open(dir.path(), QStringLiteral("nothere"));
    } catch (const Failure &f) {
        QVERIFY2(f.message().contains(QStringLiteral("nothere.db")), qPrintable(f.message()));
    }
}

void TstParadoxReader::missingMemoFile()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("nomemo.db")), m_fixtureDb);
    // The fixture has a memo field, so its .db without the .mb must not open, and the message
    // names the .db path and mentions .mb.
    try {
        Table::open(dir.path(), QStringLiteral("nomemo"));
        QFAIL("opened a memo table without its memo file");
    } catch (const Failure &f) {
        QVERIFY2(f.message().startsWith(dir.filePath(QStringLiteral("nomemo.db"))), qPrintable(f.message()));
        QVERIFY2(f.message().contains(QStringLiteral(".mb")), qPrintable(f.message()));
    }
}

// A table of several blocks whose first block no longer links to the next: the chain ends early
// and every later record would be lost without a word.
void TstParadoxReader::lostBlockLinkIsNeverSilent()
{
    QTemporaryDir dir;
    // Enough rows to fill several data blocks, which the check on the first block's non-zero link
    // confirms.
    constexpr int rows = 400;
    {
        TableWriter writer(dir.path(), QStringLiteral("chain"), fixtureFields, 0);
        for (int i = 0; i < rows; ++i)
            writer.append({i + 1, QStringLiteral("row %1").arg(i), QVariant()});
        writer.close();
    }
    const QString fileName = dir.filePath(QStringLiteral("chain.DB"));
    QByteArray db = readFile(fileName);
    QVERIFY(format::le16(reinterpret_cast<const uchar *>(db.constData()) + FixtureHeaderSize) != 0);
    // Zeroing the first block's link ends the chain after that block.
    putLe16(db, FixtureHeaderSize, 0);
    writeFile(fileName, db);

    const auto table = Table::open(dir.path(), QStringLiteral("chain"));
    int read = 0;
    try {
        table->forEachRecord([&read](const QVariantList &) {
            ++read;
            return true;
        });
        QFAIL("a table that lost records was read without a word");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().startsWith(fileName + QLatin1Char(':')), qPrintable(failure.message()));
        // The message must state the 400 records the header counts.
        QVERIFY2(failure.message().contains(QStringLiteral("%1 records").arg(rows)), qPrintable(failure.message()));
    }
    // Records from the first block were delivered before the Failure; the rest never were.
    QVERIFY(read > 0 && read < rows);
    // A caller that stops early reads what it asked for.
    read = 0;
    // Stopping inside the first block never reaches the broken link, so no Failure is raised.
    table->forEachRecord([&read](const QVariantList &) { return ++read < 3; });
    QCOMPARE(read, 3);
}

// Bytes past the blocks the header counts leave the records whole: they are read, and the
// damage is noted for the caller to pass on as a warning.
void TstParadoxReader::wholeBlocksBeyondTheCountAreNoted()
{
    QTemporaryDir dir;
    // 4096 zero bytes are appended after the blocks the header counts.
    const QByteArray db = m_fixtureDb + QByteArray(4096, '\0');
    writeFile(dir.filePath(QStringLiteral("longer.db")), db);
    writeFile(dir.filePath(QStringLiteral("longer.mb")), m_fixtureMb);
    const auto table = Table::open(dir.path(), QStringLiteral("longer"));
    QCOMPARE(table->readAll().size(), 2);
    // Exactly one note, and it mentions the header's count of 2 data blocks, while both records
    // still read.
    QCOMPARE(table->damageNotes().size(), 1);
    QVERIFY2(table->damageNotes().constFirst().contains(QStringLiteral("2 data blocks")), qPrintable(table->damageNotes().constFirst()));

    const auto whole = Table::fromData(m_fixtureDb, m_fixtureMb, QStringLiteral("whole.db"));
    QVERIFY(whole->damageNotes().isEmpty());
}

void TstParadoxReader::fileShortenedWhileReading_data()
{
    QTest::addColumn<QString>("shortened");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("memoSize");
    // Rows and memo sizes make the chosen file larger than 192 KiB, far beyond the 8192 bytes it
    // is cut to; the memo letter changes with each record.
    QTest::newRow("memo file") << QStringLiteral("big.MB") << 400 << 3000;
    QTest::newRow("table file") << QStringLiteral("big.DB") << 8000 << 0;
}

// Another program (Quantra) cuts a file short after the reader opened it: the reader reports
// the file by name instead of dying on a mapped page that is gone.
void TstParadoxReader::fileShortenedWhileReading()
{
    QFETCH(QString, shortened);
    QFETCH(int, rows);
    QFETCH(int, memoSize);
    QTemporaryDir dir;
    {
        TableWriter writer(dir.path(), QStringLiteral("big"), fixtureFields, 0);
        for (int i = 0; i < rows; ++i)
            writer.append({i + 1, QStringLiteral("row %1").arg(i),
                           memoSize ? QVariant(QString(memoSize, QLatin1Char('a' + i % 26))) : QVariant()});
        writer.close();
    }
    const QString fileName = dir.filePath(shortened);
    QVERIFY(QFileInfo(fileName).size() > 192 * 1024);
    const auto table = Table::open(dir.path(), QStringLiteral("big"));
    // The cut happens after open, so reading later reaches bytes that are gone; the Failure must
    // name the file and say that it changed.
    QVERIFY(QFile::resize(fileName, 8192));
    int read = 0;
    try {
        table->forEachRecord([&read](const QVariantList &) {
            ++read;
            return true;
        });
        QFAIL("the shortened file was read to its end");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().startsWith(fileName) && failure.message().contains(QStringLiteral("changed while it was being read")),
                 qPrintable(failure.message()));
    }
    // Only records before the cut can have been delivered.
    QVERIFY(read < rows);
}

QTEST_GUILESS_MAIN(TstParadoxReader)

#include "tst_paradoxreader.moc"
