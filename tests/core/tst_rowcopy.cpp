/*
 * Checks that RowCopy, which appends the current row of a query to a table through a list of
 * column pairs, stores the same values on its direct route as on its general one. It also checks
 * that BatchMove from a query stops at the first row the destination rejects. Every table and
 * query lives in one temporary folder reached through the shared session, which initTestCase
 * points there before any test runs. Stored cells are read back with SQLite's typeof and quote, so
 * both the storage class and the exact value are compared as text.
 */
#include "base/failure.h"
#include "db/batchmove.h"
#include "db/query.h"
#include "db/rowcopy.h"
#include "db/session.h"
#include "db/table.h"

#include "worktablefixture.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

using db::FieldDef;
using db::FieldType;
using db::RowCopy;
using worktablefixture::f;
using worktablefixture::makeTable;

namespace {

// Every stored value with its SQLite storage class, as SQLite itself quotes it.
QString storedRows(db::Session &session, const QString &folder, const QString &table, const QStringList &fields)
{
    // Each field becomes one expression, such as typeof(I) || ':' || quote(I), which yields
    // "integer:5"; the cells of a row are joined with single spaces.
    QStringList cells;
    for (const QString &field : fields)
        cells.append(QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(field));
    db::Query q(session);
    q.setDatabaseName(folder);
    // Ordering by rowid keeps insertion order, so the rows of two tables filled from the same feed
    // line up one to one.
    q.SQL() << QStringLiteral("SELECT %1 AS R FROM %2 ORDER BY rowid").arg(cells.join(QStringLiteral(" || ' ' || ")), table);
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.append(q.Fields(0).AsString());
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TstRowCopy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void directRouteStoresWhatTheGeneralRouteStores();
    void batchMoveFromQueryStopsAtTheFailingRow();
    void copiesAQueryOpenedAgain();

private:
    // One session serves every test; cleanupTestCase closes it after the last one.
    db::Session m_session;
    QTemporaryDir m_dir;
    // Path of m_dir, used as the database name for every table and query.
    QString m_work;
};

void TstRowCopy::initTestCase()
{
    // If the temporary folder could not be made, the rest of the setup is skipped.
    QVERIFY(m_dir.isValid());
    m_work = m_dir.path();
    m_session.setPrivateDir(m_work);
}

void TstRowCopy::cleanupTestCase()
{
    m_session.Close();
}

void TstRowCopy::directRouteStoresWhatTheGeneralRouteStores()
{
    makeTable(m_session, m_work, QStringLiteral("feed"),
              {f("I", FieldType::Integer), f("SI", FieldType::SmallInt), f("N", FieldType::Float),
               f("B", FieldType::Boolean), f("S", FieldType::String, 12), f("M", FieldType::Memo, 10),
               f("D", FieldType::Date)},
              {{5, 7, 1.25, true, QStringLiteral("abc"), QStringLiteral("memo"), QDate(2024, 1, 2)},
               {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
               {70000, -3, 1.23456789, false, QStringLiteral("0123456789"), QStringLiteral("Ünïcødé memo"), QVariant()},
               {-1, 0, -0.5, true, QStringLiteral("héllo"), QString(), QDate(1999, 12, 31)},
               {2147483647, 32767, 1e300, false, QStringLiteral("ééééééé"), QStringLiteral("x"), QVariant()}});

    // The same fields twice; the second table has a lower bound on a field that no column
    // fills, which sends every row through the general route's checks.
    const QList<FieldDef> fields = {
        f("DI", FieldType::Integer), f("DSI", FieldType::SmallInt), f("DN", FieldType::Float),
        f("DC", FieldType::Currency), f("DB", FieldType::Boolean), f("DT", FieldType::String, 5),
        f("DM", FieldType::Memo, 10), f("DD", FieldType::Date), f("DIF", FieldType::Float),
        f("DRI", FieldType::Integer), f("DRF", FieldType::Float), f("DRT", FieldType::String, 20),
        f("DX", FieldType::String, 20), f("DU", FieldType::Integer)};
    QList<FieldDef> checked = fields;
    // GUARD sits at destination index 14, past every destination index in the column map below, so
    // it is never filled.
    checked.append(f("GUARD", FieldType::Integer));
    checked.last().minValue = QStringLiteral("0");
    makeTable(m_session, m_work, QStringLiteral("direct"), fields, {});
    makeTable(m_session, m_work, QStringLiteral("general"), checked, {});

    const QList<RowCopy::Column> columns = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 0},
        {9, 0, RowCopy::Read::Integer}, {10, 2, RowCopy::Read::Float}, {11, 4, RowCopy::Read::Text}, {12, 0}};
    QStringList names;
    for (const FieldDef &def : fields)
        names.append(def.name);

    for (const QString &name : {QStringLiteral("direct"), QStringLiteral("general")}) {
        db::Table dest(m_session);
        dest.setDatabaseName(m_work);
        dest.setTableName(name);
        dest.Open();
        db::Query source(m_session);
        source.setDatabaseName(m_work);
        source.SQL() << QStringLiteral("SELECT * FROM feed");
        source.Open();
        RowCopy copy(source, dest, columns);
        // Only the table without GUARD's bound may take the direct route.
        QCOMPARE(copy.direct(), name == QLatin1String("direct"));
        for (source.First(); !source.Eof(); source.Next())
            copy.appendCurrent();
    }

    // names holds the fourteen shared fields only, so GUARD is not read back and both strings
    // cover the same columns.
    const QString direct = storedRows(m_session, m_work, QStringLiteral("direct"), names);
    QCOMPARE(direct, storedRows(m_session, m_work, QStringLiteral("general"), names));
    // What the rows hold: NULLs kept, read-as-number NULLs are zero, texts cut by characters,
    // money rounded to four places, numbers read as text.
    const QStringList rows = direct.split(QLatin1Char('\n'));
    QCOMPARE(rows.size(), 5);
    // Fields 9 and 10 read the NULL source as Integer and Float and store 0 and 0.0; field 11
    // reads it as Text and stays NULL.
    QCOMPARE(rows.at(1), QStringLiteral("null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL null:NULL "
                                        "null:NULL null:NULL integer:0 real:0.0 null:NULL null:NULL null:NULL"));
    // 1.23456789 in currency DC is rounded to 1.2346. "0123456789" in the five-character DT keeps
    // "01234".
    QVERIFY2(rows.at(2).contains(QStringLiteral("real:1.2346 ")), qPrintable(rows.at(2)));
    QVERIFY2(rows.at(2).contains(QStringLiteral("text:'01234' ")), qPrintable(rows.at(2)));
    QVERIFY2(rows.at(3).contains(QStringLiteral("text:'héllo' ")), qPrintable(rows.at(3)));
    // Seven accented characters are cut to five characters, not to five bytes.
    QVERIFY2(rows.at(4).contains(QStringLiteral("text:'ééééé' ")), qPrintable(rows.at(4)));
    QVERIFY2(rows.at(0).contains(QStringLiteral("text:'5' ")), qPrintable(rows.at(0)));
}

void TstRowCopy::batchMoveFromQueryStopsAtTheFailingRow()
{
    // K is the primary key of strict and V is a SmallInt, so both a repeated K and an oversized V
    // can fail a row.
    makeTable(m_session, m_work, QStringLiteral("strict"), {f("K", FieldType::Integer), f("V", FieldType::SmallInt)}, {},
              {db::IndexDef{QString(), QStringLiteral("K"), db::ixPrimary}});
    // The third row repeats K = 2, so two rows move before the key violation.
    makeTable(m_session, m_work, QStringLiteral("dupes"), {f("K", FieldType::Integer), f("V", FieldType::Integer)},
              {{1, 1}, {2, 2}, {2, 3}, {4, 4}});
    // 70000 in the second row does not fit SmallInt V, so one row moves and the failure names V.
    makeTable(m_session, m_work, QStringLiteral("big"), {f("K", FieldType::Integer), f("V", FieldType::Integer)},
              {{7, 7}, {8, 70000}, {9, 9}});

    // Each case gives the feed table, the rows expected to move, and text the failure message must
    // contain.
    const QList<std::tuple<QString, int, QString>> cases = {
        {QStringLiteral("dupes"), 2, QStringLiteral("Key violation in table strict")},
        {QStringLiteral("big"), 1, QStringLiteral("V")},
    };
    for (const auto &[feed, moved, message] : cases) {
        db::Table dest(m_session);
        dest.setDatabaseName(m_work);
        dest.setTableName(QStringLiteral("strict"));
        dest.Open();
        db::Query source(m_session);
        source.setDatabaseName(m_work);
        source.SQL() << QStringLiteral("SELECT K, V FROM %1 ORDER BY rowid").arg(feed);
        db::BatchMove move;
        move.setSource(&source);
        move.setDestination(&dest);
        QString error;
        // If Execute does not throw, error stays empty and the check below fails.
        try {
            move.Execute();
        } catch (const Failure &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(message), qPrintable(feed + QLatin1String(": ") + error));
        // Rows moved before the failure remain in strict, so the moved count and the table's
        // record count agree.
        QCOMPARE(move.MovedCount(), moved);
        QCOMPARE(dest.RecordCount(), moved);
        source.Close();
        dest.Close();
        // Emptying strict lets the next case start from no rows.
        db::Query clear(m_session);
        clear.setDatabaseName(m_work);
        clear.SQL() << QStringLiteral("DELETE FROM strict");
        clear.ExecSQL();
    }
}

// A query opened again with a small result holds its rows in memory once counted: the
// copy must take them from there, not from the statement.
void TstRowCopy::copiesAQueryOpenedAgain()
{
    makeTable(m_session, m_work, QStringLiteral("lines"), {f("K", FieldType::Integer), f("T", FieldType::String, 8)},
              {{1, QStringLiteral("one")}, {2, QStringLiteral("two")}, {3, QStringLiteral("three")}});
    db::Query source(m_session);
    source.setDatabaseName(m_work);
    source.SQL() << QStringLiteral("SELECT K, T FROM lines WHERE K >= :Low ORDER BY K");
    // The same query object is opened with Low = 1 and then with Low = 2, so the second pass
    // copies from a query opened again.
    for (const int low : {1, 2}) {
        // copied is made again on each pass, so it holds only the rows of this pass.
        makeTable(m_session, m_work, QStringLiteral("copied"), {f("K", FieldType::Integer), f("T", FieldType::String, 8)}, {});
        db::Table dest(m_session);
        dest.setDatabaseName(m_work);
        dest.setTableName(QStringLiteral("copied"));
        dest.Open();
        source.ParamByName(QStringLiteral("Low")).setAsInteger(low);
        source.Open();
        // Low = 1 counts 3 rows and Low = 2 counts 2; per the note above, counting is what puts
        // the rows in memory.
        QCOMPARE(source.RecordCount(), 4 - low);
        // The cursor goes back to the first row after the count.
        source.First();
        RowCopy copy(source, dest, {{0, 0}, {1, 1}});
        for (; !source.Eof(); source.Next())
            copy.appendCurrent();
        source.Close();
        dest.Close();
        // The expected list drops its first low - 1 lines; for Low = 2 the row "one" is gone.
        QCOMPARE(storedRows(m_session, m_work, QStringLiteral("copied"), {QStringLiteral("K"), QStringLiteral("T")}),
                 QStringList({QStringLiteral("integer:1 text:'one'"), QStringLiteral("integer:2 text:'two'"),
                              QStringLiteral("integer:3 text:'three'")})
                     .mid(low - 1)
                     .join(QLatin1Char('\n')));
    }
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TstRowCopy)
#include "tst_rowcopy.moc"
