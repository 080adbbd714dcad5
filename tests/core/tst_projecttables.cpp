#include "base/failure.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "db/engine.h"
#include "db/paradoxvtab.h"
#include "db/query.h"
#include "db/session.h"
#include "db/sqlite.h"
#include "db/table.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <thread>

using paradox::FieldType;

namespace {

paradox::FieldDef pf(const QString &name, FieldType type, int size = 0)
{
    return paradox::FieldDef{name, type, size};
}

// Rows as "a|b;c|d", NULL shown as "-", in the statement's order.
QString rows(db::Session &session, const QString &folder, const QString &sql)
{
    db::Query q(session);
    q.setDatabaseName(folder);
    q.SQL() << sql;
    q.Open();
    QStringList all;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int c = 0; c < q.FieldCount(); ++c)
            cells.append(q.Fields(c).IsNull() ? QStringLiteral("-") : q.Fields(c).AsString());
        all.append(cells.join(QLatin1Char('|')));
    }
    if (q.RecordCount() != all.size())
        return QStringLiteral("RecordCount %1 for %2 rows").arg(q.RecordCount()).arg(all.size());
    return all.join(QLatin1Char(';'));
}

// The same through an engine of its own (a connection as the build's second thread has),
// the tables named by file: "SELECT ... FROM {toff}" reads toff.db in folder.
QString engineRows(db::Engine &engine, const QString &folder, QString sql)
{
    for (const QString &name : {QStringLiteral("toff"), QStringLiteral("prod")}) {
        const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
        if (sql.contains(placeholder))
            sql.replace(placeholder, engine.table(folder, name)->sqlRef);
    }
    db::sqlite::Statement statement(engine.connection(), sql);
    QStringList all;
    while (statement.next()) {
        QStringList cells;
        for (int c = 0; c < statement.columnCount(); ++c)
            cells.append(statement.isNull(c) ? QStringLiteral("-") : statement.text(c));
        all.append(cells.join(QLatin1Char('|')));
    }
    return all.join(QLatin1Char(';'));
}

// A takeoff-like table of n lines: LINE 1..n (the key), PROD a link into prod (1..50), KIND a
// text few values share, some of them not ASCII, one as wide as the field, and some empty.
void writeLines(const QString &folder, int n, int salt)
{
    static const QStringList kinds = {QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("\u00c7a"),
                                      QStringLiteral("LLLLLLLL"), QString()};
    paradox::TableWriter toff(folder, QStringLiteral("toff"),
                              {pf(QStringLiteral("LINE"), FieldType::Long), pf(QStringLiteral("PROD"), FieldType::Long),
                               pf(QStringLiteral("KIND"), FieldType::Alpha, 8), pf(QStringLiteral("QTY"), FieldType::Number)},
                              1);
    for (int i = 1; i <= n; ++i) {
        const QString kind = kinds.at((i * 7 + salt) % kinds.size());
        toff.append({i, (i * 13 + salt) % 50 + 1, kind.isEmpty() ? QVariant() : QVariant(kind), i * 0.5 + salt});
    }
    toff.close();
}

void writeProducts(const QString &folder)
{
    paradox::TableWriter prod(folder, QStringLiteral("prod"),
                              {pf(QStringLiteral("ID"), FieldType::Long), pf(QStringLiteral("NAME"), FieldType::Alpha, 10)}, 1);
    for (int i = 1; i <= 50; ++i)
        prod.append({i, QStringLiteral("P%1").arg(i)});
    prod.close();
}

const QString joined = QStringLiteral("SELECT T.LINE, P.NAME, T.QTY FROM {toff} T JOIN {prod} P ON P.ID = T.PROD "
                                      "WHERE T.KIND = 'L' ORDER BY T.LINE");

} // namespace

// Project tables are read in place, and a search by one column goes through an index of
// that column made on first use. Every search must find exactly the records that reading
// the whole table and comparing each one finds ("(condition) = 1" is no search SQLite can
// hand to the table, so it compares every record itself).
class TstProjectTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchesFindWhatAFullReadFinds_data();
    void searchesFindWhatAFullReadFinds();
    void joinsAndKeySearches();
    void changedFileIsReadAgain();
    void textConditionsOnALargeTable_data();
    void textConditionsOnALargeTable();
    void connectionsShareOneCopy();
    void twoThreadsReadOneCopy();
    void recordsFollowTheChainOfBlocks_data();
    void recordsFollowTheChainOfBlocks();

private:
    db::Session m_session;
    QTemporaryDir m_dir;
    QString m_folder;
};

void TstProjectTables::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path();
    m_session.setPrivateDir(m_folder);

    // Plain field types: searched where the records lie.
    paradox::TableWriter items(m_folder, QStringLiteral("ITEMS.DB"),
                               {pf(QStringLiteral("ID"), FieldType::Long), pf(QStringLiteral("S"), FieldType::Short),
                                pf(QStringLiteral("N"), FieldType::Number), pf(QStringLiteral("M"), FieldType::Money),
                                pf(QStringLiteral("A"), FieldType::Alpha, 12), pf(QStringLiteral("D"), FieldType::Date),
                                pf(QStringLiteral("B"), FieldType::Logical)},
                               1);
    const QVariant null;
    items.append({1, 5, 1.5, 2.25, QStringLiteral("Oak"), QDate(2024, 1, 2), true});
    items.append({2, -3, 0.0, null, QStringLiteral("oak"), null, false});
    items.append({3, 5, -2.0, 2.25, QStringLiteral("Café"), QDate(2024, 1, 2), null});
    items.append({4, null, null, 7.0, null, null, true});
    items.append({5, 12, 5.0, 0.1, QStringLiteral("12"), QDate(1999, 12, 31), false});
    items.append({6, 5, 1.5, null, QStringLiteral("Oak"), null, null});
    items.close();

    // A memo field: the reader decodes these records, and the engine keeps the values.
    paradox::TableWriter notes(m_folder, QStringLiteral("notes.db"),
                               {pf(QStringLiteral("ITEM"), FieldType::Long), pf(QStringLiteral("TEXT"), FieldType::Alpha, 10),
                                pf(QStringLiteral("NOTE"), FieldType::Memo, 20)},
                               0);
    notes.append({1, QStringLiteral("a"), QStringLiteral("first")});
    notes.append({3, QStringLiteral("Café"), QString(QLatin1Char('x')).repeated(300)});
    notes.append({3, QStringLiteral("c"), null});
    notes.append({9, null, QStringLiteral("orphan")});
    notes.close();
}

void TstProjectTables::cleanupTestCase()
{
    m_session.Close();
}

void TstProjectTables::searchesFindWhatAFullReadFinds_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("condition");   // "%1" stands for the column

    const QStringList itemConditions = {
        QStringLiteral("%1 = 5"), QStringLiteral("%1 = 5.0"), QStringLiteral("%1 = '5'"), QStringLiteral("%1 = ' 5'"),
        QStringLiteral("%1 = 5.5"), QStringLiteral("%1 = -3"), QStringLiteral("%1 = 1.5"), QStringLiteral("%1 = '1.5'"),
        QStringLiteral("%1 = 0"), QStringLiteral("%1 = -0.0"), QStringLiteral("%1 = 2.25"), QStringLiteral("%1 = 12"),
        QStringLiteral("%1 = '12'"), QStringLiteral("%1 = 'Oak'"), QStringLiteral("%1 = 'oak'"), QStringLiteral("%1 = 'Café'"),
        QStringLiteral("%1 = 'Oak' COLLATE NOCASE"), QStringLiteral("%1 = '2024-01-02'"), QStringLiteral("%1 = 1"),
        QStringLiteral("%1 IS NULL"), QStringLiteral("%1 IS 5"), QStringLiteral("%1 = NULL"),
        QStringLiteral("%1 = 9999999999"),
    };
    for (const QString &column : {QStringLiteral("ID"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("M"),
                                  QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("rowid")}) {
        for (const QString &condition : itemConditions)
            QTest::newRow(qPrintable(column + QLatin1String(": ") + condition.arg(column)))
                << QStringLiteral("ITEMS") << column << condition;
    }
    for (const QString &column : {QStringLiteral("ITEM"), QStringLiteral("TEXT"), QStringLiteral("NOTE")}) {
        for (const QString &condition : {QStringLiteral("%1 = 3"), QStringLiteral("%1 = '3'"), QStringLiteral("%1 = 'Café'"),
                                         QStringLiteral("%1 IS NULL"), QStringLiteral("%1 = 'orphan'")})
            QTest::newRow(qPrintable(QLatin1String("notes ") + column + QLatin1String(": ") + condition.arg(column)))
                << QStringLiteral("notes") << column << condition;
    }
}

void TstProjectTables::searchesFindWhatAFullReadFinds()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, condition);
    const QString select = QStringLiteral("SELECT rowid, * FROM %1 WHERE ").arg(table);
    const QString searched = rows(m_session, m_folder, select + condition.arg(column));
    const QString read = rows(m_session, m_folder, select + QLatin1Char('(') + condition.arg(column) + QLatin1String(") = 1"));
    QCOMPARE(searched, read);
}

void TstProjectTables::joinsAndKeySearches()
{
    // Each note with its item, in the notes' order; the orphan finds none.
    QCOMPARE(rows(m_session, m_folder, QStringLiteral("SELECT N.ITEM, I.A, N.NOTE FROM \"notes.db\" N JOIN ITEMS I ON I.ID = N.ITEM")),
             QStringLiteral("1|Oak|first;3|Café|%1;3|Café|-").arg(QString(QLatin1Char('x')).repeated(300)));
    QCOMPARE(rows(m_session, m_folder, QStringLiteral("SELECT I.ID, COUNT(N.ITEM) FROM ITEMS I LEFT JOIN notes N ON N.ITEM = I.ID "
                                           "GROUP BY I.ID ORDER BY I.ID")),
             QStringLiteral("1|1;2|0;3|2;4|0;5|0;6|0"));

    // A table on a project table: its file order, FindKey on the key and on another field.
    db::Table t(m_session);
    t.setDatabaseName(m_folder);
    t.setTableName(QStringLiteral("items"));
    t.Open();
    QCOMPARE(t.RecordCount(), 6);
    QVERIFY(t.FindKey(QVariant(3)));
    QCOMPARE(t.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("Café"));
    QVERIFY(!t.FindKey(QVariant(42)));
    t.Next();
    QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 4);

    // Nothing is written to a project table.
    db::Query write(m_session);
    write.setDatabaseName(m_folder);
    write.SQL() << QStringLiteral("UPDATE ITEMS SET S = 1");
    QVERIFY_THROWS_EXCEPTION(Failure, write.ExecSQL());
    QCOMPARE(rows(m_session, m_folder, QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE S = 1")), QStringLiteral("0"));
}

void TstProjectTables::changedFileIsReadAgain()
{
    const QString before = rows(m_session, m_folder, QStringLiteral("SELECT ITEM FROM notes WHERE ITEM = 3"));
    QCOMPARE(before, QStringLiteral("3;3"));
    // One query object, opened before and after the change: it must not keep the old table.
    db::Query kept(m_session);
    kept.setDatabaseName(m_folder);
    kept.SQL() << QStringLiteral("SELECT COUNT(*) FROM notes WHERE ITEM = :Item");
    kept.ParamByName(QStringLiteral("Item")).setAsInteger(3);
    kept.Open();
    QCOMPARE(kept.Fields(0).AsInteger(), 2);
    kept.Close();
    {
        paradox::TableWriter notes(m_folder, QStringLiteral("notes.db"),
                                   {pf(QStringLiteral("ITEM"), FieldType::Long), pf(QStringLiteral("NOTE"), FieldType::Memo, 20)}, 0);
        for (int i = 0; i < 50; ++i)
            notes.append({3, QStringLiteral("again")});
        notes.close();
    }
    // The file is newer and larger: the next statement reads the new records.
    QCOMPARE(rows(m_session, m_folder, QStringLiteral("SELECT COUNT(*), MIN(NOTE) FROM notes WHERE ITEM = 3")), QStringLiteral("50|again"));
    kept.Open();
    QCOMPARE(kept.Fields(0).AsInteger(), 50);
    kept.Close();
}

void TstProjectTables::textConditionsOnALargeTable_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("expected");
    // 3000 lines, the five kinds in turn; texts compare by their bytes, as SQLite does.
    QTest::newRow("ASCII") << QStringLiteral("KIND = 'L'") << 600;
    QTest::newRow("not ASCII") << QStringLiteral("KIND = '\u00c7a'") << 600;
    QTest::newRow("as wide as the field") << QStringLiteral("KIND = 'LLLLLLLL'") << 600;
    QTest::newRow("a prefix only") << QStringLiteral("KIND = 'LLLL'") << 0;
    QTest::newRow("other case") << QStringLiteral("KIND = 'c'") << 0;
    QTest::newRow("case folded") << QStringLiteral("KIND = 'c' COLLATE NOCASE") << 600;
    QTest::newRow("empty text") << QStringLiteral("KIND = ''") << 0;
    QTest::newRow("a number") << QStringLiteral("KIND = 5") << 0;
    QTest::newRow("NULL") << QStringLiteral("KIND IS NULL") << 600;
    QTest::newRow("not equal") << QStringLiteral("KIND <> 'C'") << 1800;
}

// A text that many records share, compared with a constant: the table passes over the other
// records itself (no lookup made), finding what comparing every record finds, and the scan
// counts every record it passed over as its progress.
void TstProjectTables::textConditionsOnALargeTable()
{
    QFETCH(QString, condition);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeLines(dir.path(), 3000, 0);
    db::Engine engine(dir.path());
    const auto toff = engine.table(dir.path(), QStringLiteral("toff"));
    const QString searched = engineRows(engine, dir.path(), QStringLiteral("SELECT rowid, KIND FROM {toff} WHERE ") + condition);
    QCOMPARE(engineRows(engine, dir.path(), QStringLiteral("SELECT rowid, KIND FROM {toff} WHERE (%1) = 1").arg(condition)),
             searched);
    QCOMPARE(engineRows(engine, dir.path(), QStringLiteral("SELECT COUNT(*) FROM {toff} WHERE ") + condition),
             QString::number(expected));
    QCOMPARE(engine.scanProgress(*toff).records, quint64(3000));

    const quint64 before = engine.scanProgress(*toff).visited;
    engineRows(engine, dir.path(), QStringLiteral("SELECT COUNT(QTY) FROM {toff} WHERE KIND = 'C'"));
    QCOMPARE(engine.scanProgress(*toff).visited - before, quint64(3000));
}

// Connections of one process that load the same unchanged file share one copy of it; a
// file changed on disk is read again, never served from the older copy.
void TstProjectTables::connectionsShareOneCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeLines(dir.path(), 2000, 0);
    writeProducts(dir.path());
    const int before = db::ParadoxTables::copiesInMemory();
    {
        db::Engine first(dir.path());
        db::Engine second(dir.path());
        const QString expected = engineRows(first, dir.path(), joined);
        QCOMPARE(db::ParadoxTables::copiesInMemory(), before + 2);
        QCOMPARE(engineRows(second, dir.path(), joined), expected);
        QCOMPARE(db::ParadoxTables::copiesInMemory(), before + 2);   // toff and prod, once each

        // The same size: only the contents and the time differ.
        const QString file = dir.filePath(QStringLiteral("toff.DB"));
        const QDateTime modified = QFileInfo(file).lastModified();
        const qint64 size = QFileInfo(file).size();
        QThread::msleep(20);
        writeLines(dir.path(), 2000, 1);
        QCOMPARE(QFileInfo(file).size(), size);
        QVERIFY(size > 0);
        QVERIFY(QFileInfo(file).lastModified() != modified);
        const QString changed = engineRows(second, dir.path(), joined);
        QVERIFY(changed != expected);
        QCOMPARE(engineRows(first, dir.path(), joined), changed);
        QCOMPARE(db::ParadoxTables::copiesInMemory(), before + 2);
    }
    // Gone with the last connection that used them.
    QCOMPARE(db::ParadoxTables::copiesInMemory(), before);
}

// One copy read by two connections on two threads at once: each makes the same lookups and
// scans, finds the same rows as one connection alone, and counts only its own scans.
void TstProjectTables::twoThreadsReadOneCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeLines(dir.path(), 60000, 0);
    writeProducts(dir.path());
    const QStringList statements = {
        joined,
        QStringLiteral("SELECT P.NAME, COUNT(*), SUM(T.QTY) FROM {prod} P JOIN {toff} T ON T.PROD = P.ID GROUP BY P.ID"),
        QStringLiteral("SELECT T.LINE FROM {toff} T WHERE T.QTY = 100.5"),
    };
    QStringList expected;
    quint64 scannedAlone = 0;
    {
        QTemporaryDir alone;
        QVERIFY(alone.isValid());
        writeLines(alone.path(), 60000, 0);
        writeProducts(alone.path());
        db::Engine engine(alone.path());
        for (const QString &sql : statements)
            expected.append(engineRows(engine, alone.path(), sql));
        scannedAlone = engine.scanProgress(*engine.table(alone.path(), QStringLiteral("toff"))).visited;
    }
    QVERIFY(scannedAlone >= 60000);
    const int before = db::ParadoxTables::copiesInMemory();
    db::Engine scanning(dir.path());
    engineRows(scanning, dir.path(), QStringLiteral("SELECT COUNT(*) FROM {toff}"));   // loaded, nothing made yet
    QCOMPARE(db::ParadoxTables::copiesInMemory(), before + 1);

    QStringList results[2];
    QString errors[2];
    quint64 visited[2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            try {
                db::Engine engine(dir.path());
                for (int round = 0; round < 3; ++round) {
                    for (const QString &sql : statements)
                        results[t].append(engineRows(engine, dir.path(), sql));
                }
                visited[t] = engine.scanProgress(*engine.table(dir.path(), QStringLiteral("toff"))).visited;
            } catch (const Failure &f) {
                errors[t] = f.message();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // prod went with the threads' connections; toff stays, the first connection's.
    QCOMPARE(db::ParadoxTables::copiesInMemory(), before + 1);
    for (int t = 0; t < 2; ++t) {
        QCOMPARE(errors[t], QString());
        QCOMPARE(results[t], expected + expected + expected);
        QCOMPARE(visited[t], 3 * scannedAlone);
    }
    const auto toff = scanning.table(dir.path(), QStringLiteral("toff"));
    QCOMPARE(scanning.scanProgress(*toff).visited, quint64(60000));
}

void TstProjectTables::recordsFollowTheChainOfBlocks_data()
{
    QTest::addColumn<bool>("reordered");
    QTest::newRow("blocks in the file's order") << false;
    QTest::newRow("chain 1, 3, 2") << true;
}

// Records come in the order of the chain of data blocks, whether or not it follows the file.
void TstProjectTables::recordsFollowTheChainOfBlocks()
{
    QFETCH(bool, reordered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // 24-byte records: 170 to a 4 KiB block, so 500 records fill three blocks.
        paradox::TableWriter chain(dir.path(), QStringLiteral("chain.db"),
                                   {pf(QStringLiteral("ID"), FieldType::Long), pf(QStringLiteral("NAME"), FieldType::Alpha, 20)}, 0);
        for (int i = 1; i <= 500; ++i)
            chain.append({i, QStringLiteral("n%1").arg(i % 7)});
        chain.close();
    }
    if (reordered) {
        QFile file(dir.filePath(QStringLiteral("chain.db")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const auto le16 = [&bytes](int at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
        const auto put16 = [&bytes](int at, int value) {
            bytes[at] = char(value & 0xFF);
            bytes[at + 1] = char(value >> 8);
        };
        const int headerSize = le16(2);
        const int blockSize = int(uchar(bytes[5])) * 1024;
        QCOMPARE((bytes.size() - headerSize) / blockSize, 3);
        const auto block = [&](int n) { return headerSize + (n - 1) * blockSize; };
        QCOMPARE(le16(block(1)), 2);
        put16(block(1), 3);        // next
        put16(block(3), 2);
        put16(block(3) + 2, 1);    // previous
        put16(block(2), 0);
        put16(block(2) + 2, 3);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QList<QVariantList> read = paradox::Table::open(dir.path(), QStringLiteral("chain"))->readAll();
    QCOMPARE(read.size(), 500);
    QCOMPARE(read.at(170).at(0).toInt(), reordered ? 341 : 171);
    QStringList expected;
    QStringList named;
    for (int r = 0; r < read.size(); ++r) {
        expected.append(QStringLiteral("%1|%2|%3").arg(r + 1).arg(read.at(r).at(0).toInt()).arg(read.at(r).at(1).toString()));
        if (read.at(r).at(1).toString() == QLatin1String("n3"))
            named.append(expected.last());
    }
    QCOMPARE(rows(m_session, dir.path(), QStringLiteral("SELECT rowid, ID, NAME FROM chain")), expected.join(QLatin1Char(';')));
    QCOMPARE(rows(m_session, dir.path(), QStringLiteral("SELECT rowid, ID, NAME FROM chain WHERE NAME = 'n3'")), named.join(QLatin1Char(';')));
    QCOMPARE(rows(m_session, dir.path(), QStringLiteral("SELECT rowid, ID, NAME FROM chain WHERE ID = 341")), expected.at(reordered ? 170 : 340));
    QCOMPARE(rows(m_session, dir.path(), QStringLiteral("SELECT rowid, ID, NAME FROM chain WHERE rowid = 171")), expected.at(170));
    m_session.Close();
}

QTEST_GUILESS_MAIN(TstProjectTables)
#include "tst_projecttables.moc"
