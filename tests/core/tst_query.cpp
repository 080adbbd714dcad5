/*
 * Writes two small tables into a temporary folder, then runs the command-line tool's query
 * subcommand against them in a child process and compares what it prints with the CSV expected.
 * initTestCase writes the tables once, and every slot after it only reads them through runQuery,
 * which gathers the exit status and both output streams. Data-driven rows check how values and
 * column names are formatted and that errors go to standard error only. The last slot reads sample
 * files from the test data instead of the written tables.
 */
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "testpaths.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using paradox::FieldType;

namespace {

// Shorthand for a field definition; the call sites pass a size only for the Alpha, Memo, Bytes and
// Bcd fields.
paradox::FieldDef pf(const QString &name, FieldType type, int size = 0)
{
    return paradox::FieldDef{name, type, size};
}

// Status stays -1 and both texts stay empty when the process does not finish, so a timeout fails
// every check for status 0 or 1.
struct Result
{
    int status = -1;
    QString out;
    QString err;
};

// The statement goes in as one list element, so quotes, commas and spaces reach the tool
// unchanged, with no shell quoting; the tool gets 60 seconds before the default Result is
// returned.
Result runQuery(const QString &folder, const QString &sql)
{
    QProcess p;
    p.start(testpaths::cli(), {QStringLiteral("query"), QStringLiteral("--db"), folder, sql});
    if (!p.waitForFinished(60000))
        return {};
    return Result{p.exitCode(), printedText(p.readAllStandardOutput()), printedText(p.readAllStandardError())};
}

} // namespace

class TstQuery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void csvFormats_data();
    void csvFormats();
    void selectStarKeepsTableOrder();
    void columnsNamedAsWritten_data();
    void columnsNamedAsWritten();
    void errorsGoToStderr_data();
    void errorsGoToStderr();
    void readsRealParadoxFiles();

private:
    // Holds both tables for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
};

void TstQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A default QVariant, used to write null fields: all of row 3 after its ID and the trailing
    // fields of row 4.
    const QVariant null;
    {
        // One field of each FieldType, so the every-kind row covers the formatting of each type.
        paradox::TableWriter kinds(m_dir.path(), QStringLiteral("Kinds"),
                                   {pf("ID", FieldType::AutoInc), pf("Name", FieldType::Alpha, 20),
                                    pf("Small", FieldType::Short), pf("Big", FieldType::Long), pf("Num", FieldType::Number),
                                    pf("Cash", FieldType::Money), pf("Day", FieldType::Date), pf("Clock", FieldType::Time),
                                    pf("Stamp", FieldType::Timestamp), pf("Flag", FieldType::Logical),
                                    pf("Note", FieldType::Memo, 11), pf("Raw", FieldType::Bytes, 4), pf("Dec", FieldType::Bcd, 2)},
                                   1);
        kinds.append({1, QStringLiteral("plain"), -7, 100000, 2.5, 12.5, QDate(2024, 2, 29), QTime(8, 0),
                      QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30)), true, QStringLiteral("memo"),
                      QByteArray::fromHex("deadbeef"), 1234.5});
        // The name needs CSV quoting for its comma and quotes; 0.1 + 0.2 is not exactly 0.3 as a
        // double, yet the expected text is 0.3; the milliseconds 250 and 7 must print as .250 and
        // .007.
        kinds.append({2, QStringLiteral("a,b \"c\""), 0, 0, 0.1 + 0.2, 0.0, QDate(1899, 12, 30), QTime(13, 45, 30, 250),
                      QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5, 7)), false, QStringLiteral("two\nlines"),
                      QByteArray::fromHex("00010203"), -0.5});
        kinds.append({3, null, null, null, null, null, null, null, null, null, null, null, null});
        // Non-ASCII text, a number printed as 1e+20 and the year 1 printed as 0001 check the
        // limits of the formatting.
        kinds.append({4, QStringLiteral("Grüße"), 1, -1, 1e20, 1234567.89, QDate(1, 1, 1), QTime(23, 59, 59, 999), null, null,
                      null, null, null});
        // Closes the file before any query runs, so the tool reads a complete table.
        kinds.close();
    }
    {
        // Rows go in as 3, 1, 2 so that selectStarKeepsTableOrder can tell file order from sorted
        // order.
        paradox::TableWriter unkeyed(m_dir.path(), QStringLiteral("ORDERS"), {pf("N", FieldType::Long), pf("T", FieldType::Alpha, 5)}, 0);
        unkeyed.append({3, QStringLiteral("c")});
        unkeyed.append({1, QStringLiteral("a")});
        unkeyed.append({2, QStringLiteral("b")});
        unkeyed.close();
    }
}

void TstQuery::csvFormats_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("csv");

    // The table was written as Kinds and is named here as "kinds.db", elsewhere as Kinds: the
    // lookup is expected to ignore case and the .db extension.
    QTest::newRow("every-kind")
        << "SELECT * FROM \"kinds.db\""
        << "ID,Name,Small,Big,Num,Cash,Day,Clock,Stamp,Flag,Note,Raw,Dec\n"
           "1,plain,-7,100000,2.5,12.5,2024-02-29,08:00:00,2024-02-29 13:45:30,true,memo,deadbeef,1234.5\n"
           "2,\"a,b \"\"c\"\"\",0,0,0.3,0,1899-12-30,13:45:30.250,2001-01-02 03:04:05.007,false,\"two\nlines\",00010203,-0.5\n"
           "3,,,,,,,,,,,,\n"
           "4,Grüße,1,-1,1e+20,1234567.89,0001-01-01,23:59:59.999,,,,,\n";
    // ID < 3 keeps rows 1 and 2: COUNT is 2, Cash sums 12.5 + 0 = 12.5, Small sums -7 + 0 = -7,
    // and MAX(Name) is "plain" because 'p' sorts after 'a'.
    QTest::newRow("computed-columns")
        << "SELECT COUNT(*) AS N, SUM(Cash) AS Total, MAX(Name) AS Last, SUM(Small) AS S FROM kinds.db WHERE ID < 3"
        << "N,Total,Last,S\n2,12.5,plain,-7\n";
    // With no rows, the header line is still printed.
    QTest::newRow("no-rows") << "SELECT Name FROM Kinds WHERE ID = 99" << "Name\n";
    // An alias holding a comma is quoted in the header just as a value would be.
    QTest::newRow("header-quoted") << "SELECT Name AS \"x,y\" FROM Kinds WHERE ID = 1" << "\"x,y\"\nplain\n";
}

void TstQuery::csvFormats()
{
    QFETCH(QString, sql);
    QFETCH(QString, csv);
    const Result r = runQuery(m_dir.path(), sql);
    // Shows the tool's standard error when it does not exit with 0.
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, csv);
}

void TstQuery::selectStarKeepsTableOrder()
{
    const Result r = runQuery(m_dir.path(), QStringLiteral("SELECT * FROM orders"));
    QCOMPARE(r.status, 0);
    // Rows come back in the order they were appended, not sorted by N.
    QCOMPARE(r.out, QStringLiteral("N,T\n3,c\n1,a\n2,b\n"));
}

void TstQuery::columnsNamedAsWritten_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("csv");

    // Computed columns are named as the statement writes them, not as it reads once translated
    // ("count( * )", "coalesce(SUM( Small), 0)").
    QTest::newRow("count-star") << "SELECT count(*) FROM ORDERS" << "count(*)\n3\n";
    // The spacing and case inside the statement are kept in the header; over rows 1 and 2, Small
    // sums to -7 and Big to 100000.
    QTest::newRow("sum-as-written") << "select SUM( Small),Sum(Big)  from Kinds where ID < 3"
                                    << "SUM( Small),Sum(Big)\n-7,100000\n";
    // Small is -7 in row 1, so the comparison is true and prints as 1, unlike the Logical field,
    // which prints true.
    QTest::newRow("not") << "SELECT NOT Small = 0 FROM Kinds WHERE ID = 1" << "NOT Small = 0\n1\n";
    // The double-quoted "!" is read as a string, so T || "!" gives a!; the header holds quotes, so
    // it is quoted with its inner quotes doubled.
    QTest::newRow("double-quoted-literal") << "SELECT T || \"!\" FROM ORDERS WHERE N = 1"
                                           << "\"T || \"\"!\"\"\"\na!\n";
    QTest::newRow("case") << "SELECT CASE WHEN Small < 0 THEN 'neg' ELSE 'pos' END FROM Kinds WHERE ID = 1"
                          << "CASE WHEN Small < 0 THEN 'neg' ELSE 'pos' END\nneg\n";
    QTest::newRow("subquery") << "SELECT (SELECT count(*) FROM ORDERS) FROM Kinds WHERE ID = 1"
                              << "(SELECT count(*) FROM ORDERS)\n3\n";
    // The column takes its name from the first SELECT; ORDERS has 3 rows and Kinds has 4.
    QTest::newRow("compound") << "SELECT count(*) FROM ORDERS UNION ALL SELECT count(*) FROM Kinds"
                              << "count(*)\n3\n4\n";
    // ORDER BY 1 sorts on upper(T), giving A, B, C whatever the file order.
    QTest::newRow("distinct-function") << "SELECT DISTINCT upper(T) FROM ORDERS ORDER BY 1" << "upper(T)\nA\nB\nC\n";
    // Columns, stars and names given keep their names.
    QTest::newRow("columns") << "SELECT K.Name, Small FROM Kinds AS K WHERE ID = 1" << "Name,Small\nplain,-7\n";
    QTest::newRow("table-star") << "SELECT O.* FROM ORDERS O WHERE N = 2" << "N,T\n2,b\n";
    // Aliases given without AS, as a bare word or in double quotes, name the columns: Small * 2 is
    // -14 in row 1.
    QTest::newRow("names-without-as")
        << "SELECT Small * 2 Twice, SUM(Big) \"Sum\", CASE WHEN Small < 0 THEN 1 END Neg FROM Kinds WHERE ID = 1"
        << "Twice,Sum,Neg\n-14,100000,1\n";
}

void TstQuery::columnsNamedAsWritten()
{
    QFETCH(QString, sql);
    QFETCH(QString, csv);
    const Result r = runQuery(m_dir.path(), sql);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, csv);
}

void TstQuery::errorsGoToStderr_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing-table") << "SELECT * FROM \"nosuch.db\"" << "nosuch.db";
    QTest::newRow("bad-column") << "SELECT Nothing FROM Kinds" << "Nothing";
    QTest::newRow("write-refused") << "DELETE FROM Kinds" << "Cannot modify project tables";
}

void TstQuery::errorsGoToStderr()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    const Result r = runQuery(m_dir.path(), sql);
    // Each error case must exit with status 1, its message must be on standard error, and nothing
    // may be on standard output, not even a header.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TstQuery::readsRealParadoxFiles()
{
    // A folder of sample files from the test data, not written by this test.
    const QString folder = testpaths::samples(QStringLiteral("rparadox"));
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    const Result empty = runQuery(folder, QStringLiteral("SELECT COUNT(*) AS N FROM empty"));
    QCOMPARE(empty.status, 0);
    QCOMPARE(empty.out, QStringLiteral("N\n0\n"));
    const Result all = runQuery(folder, QStringLiteral("SELECT * FROM TypSammlung.db"));
    QVERIFY2(all.status == 0, qPrintable(all.err));
    // More than one line break means a header and at least one row.
    QVERIFY(all.out.count(QLatin1Char('\n')) > 1);
}

QTEST_GUILESS_MAIN(TstQuery)
#include "tst_query.moc"
