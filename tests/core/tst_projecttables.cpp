#include "base/failure.h"
#include "paradox/paradoxtable.h"
#include "paradoxwriter/tablewriter.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using paradox::FieldType;

namespace {

paradox::FieldDef pf(const QString &name, FieldType type, int size = 0)
{
    return paradox::FieldDef{name, type, size};
}

// Rows as "a|b;c|d", NULL shown as "-", in the statement's order.
QString rows(const QString &folder, const QString &sql)
{
    db::Query q;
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

private:
    QTemporaryDir m_dir;
    QString m_folder;
};

void TstProjectTables::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path();
    db::Session::instance().setPrivateDir(m_folder);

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
    db::Session::instance().Close();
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
    const QString searched = rows(m_folder, select + condition.arg(column));
    const QString read = rows(m_folder, select + QLatin1Char('(') + condition.arg(column) + QLatin1String(") = 1"));
    QCOMPARE(searched, read);
}

void TstProjectTables::joinsAndKeySearches()
{
    // Each note with its item, in the notes' order; the orphan finds none.
    QCOMPARE(rows(m_folder, QStringLiteral("SELECT N.ITEM, I.A, N.NOTE FROM \"notes.db\" N JOIN ITEMS I ON I.ID = N.ITEM")),
             QStringLiteral("1|Oak|first;3|Café|%1;3|Café|-").arg(QString(QLatin1Char('x')).repeated(300)));
    QCOMPARE(rows(m_folder, QStringLiteral("SELECT I.ID, COUNT(N.ITEM) FROM ITEMS I LEFT JOIN notes N ON N.ITEM = I.ID "
                                           "GROUP BY I.ID ORDER BY I.ID")),
             QStringLiteral("1|1;2|0;3|2;4|0;5|0;6|0"));

    // A table on a project table: its file order, FindKey on the key and on another field.
    db::Table t;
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
    db::Query write;
    write.setDatabaseName(m_folder);
    write.SQL() << QStringLiteral("UPDATE ITEMS SET S = 1");
    QVERIFY_THROWS_EXCEPTION(Failure, write.ExecSQL());
    QCOMPARE(rows(m_folder, QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE S = 1")), QStringLiteral("0"));
}

void TstProjectTables::changedFileIsReadAgain()
{
    const QString before = rows(m_folder, QStringLiteral("SELECT ITEM FROM notes WHERE ITEM = 3"));
    QCOMPARE(before, QStringLiteral("3;3"));
    // One query object, opened before and after the change: it must not keep the old table.
    db::Query kept;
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
    QCOMPARE(rows(m_folder, QStringLiteral("SELECT COUNT(*), MIN(NOTE) FROM notes WHERE ITEM = 3")), QStringLiteral("50|again"));
    kept.Open();
    QCOMPARE(kept.Fields(0).AsInteger(), 50);
    kept.Close();
}

QTEST_GUILESS_MAIN(TstProjectTables)
#include "tst_projecttables.moc"
