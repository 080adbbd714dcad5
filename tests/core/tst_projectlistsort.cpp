/*
 * Tests gridsort, which sorts a grid's dataset when a column title is clicked. For a query it
 * splits the SQL into tokens, rewrites the ORDER BY so the clicked field comes first, and reopens
 * the query. For a table it picks or builds an index named from the field, the direction and the
 * case handling, and switches the table onto it. There is one path for the Paradox-style table and
 * another for the kind whose indexes come from a restructure. SortFixture hides that split so the
 * same rows run on both kinds, and makeTable gives each test a fresh table in its own folder.
 * Later tests cover busy tables, key indexes, master-detail links and what AlterTable may change.
 */
#include "base/failure.h"
#include "devtools/demo/demoinstallation.h"
#include "takeoff/gridsort.h"
#include "takeoff/sessionsetup.h"
#include "db/dbisamtable.h"
#include "db/field.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Makes fields F1 to Fcount, all strings, so a field's number is also its position. sortIndexName
// names Paradox-style indexes by that position: F2 gives SG_2.
QList<db::FieldDef> fieldsNumbered(int count)
{
    QList<db::FieldDef> fields;
    for (int i = 1; i <= count; ++i)
        fields.append(db::FieldDef{u"F%1"_s.arg(i), db::FieldType::String, 10});
    return fields;
}

// The two table formats the grid sorts through indexes: the Paradox-style table with
// its index calls, and the other format whose indexes come from a restructure.
enum class TableKind { Paradox, Isam };

struct SortFixture
{
    // Owns the table. Its concrete type decides which sort path runs.
    std::unique_ptr<db::Table> table;
    QStringList notes;   // what the sort reported to the user

    // Null for the Paradox-style table, which sends sort to sortTable instead.
    db::DBISAMTable *isam() { return dynamic_cast<db::DBISAMTable *>(table.get()); }

    // The isam table goes to sortDBISAMTable, with its messages collected in notes. Any other
    // table goes to sortTable with the PARADOX driver name.
    bool sort(const QString &field, bool ascending, bool caseSensitive = false)
    {
        if (db::DBISAMTable *t = isam())
            return gridsort::sortDBISAMTable(*t, field, ascending, caseSensitive,
                                             [this](const QString &message) { notes << message; });
        return gridsort::sortTable(*table, field, ascending, u"PARADOX"_s, caseSensitive);
    }
};

// An open table (Id primary, Grp, Name) in folder holding names in this order.
SortFixture makeTable(TableKind kind, db::Session &session, const QString &folder, const QString &name,
                      const QStringList &names, const QList<db::IndexDef> &extraIndexes = {})
{
    SortFixture f;
    if (kind == TableKind::Isam)
        f.table = std::make_unique<db::DBISAMTable>(session);
    else
        f.table = std::make_unique<db::Table>(session);
    db::Table &table = *f.table;
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.FieldDefs() = {{u"Id"_s, db::FieldType::Integer}, {u"Grp"_s, db::FieldType::String, 5},
                         {u"Name"_s, db::FieldType::String, 20}};
    // The primary index on Id comes first, followed by any extra ones, so a test can place an
    // index with a sort's name before sorting.
    table.IndexDefs() = QList<db::IndexDef>{{QString(), u"Id"_s, db::ixPrimary}} + extraIndexes;
    table.CreateTable();
    table.Open();
    // Id counts from 1 and Grp alternates A, B, A, B. The linked-table test depends on that
    // grouping.
    for (int i = 0; i < names.size(); ++i) {
        table.Append();
        table.FieldByName(u"Id"_s).setAsInteger(i + 1);
        table.FieldByName(u"Grp"_s).setAsString(i % 2 ? u"B"_s : u"A"_s);
        table.FieldByName(u"Name"_s).setAsString(names.at(i));
        table.Post();
    }
    return f;
}

// Walks from the first record to the end, which also moves the dataset's current record.
QStringList column(db::Dataset &dataset, const QString &field)
{
    QStringList values;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        values << dataset.FieldByName(field).AsString();
    return values;
}

} // namespace

class TstProjectListSort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tokenizes_data();
    void tokenizes();
    void rewritesOrderBy_data();
    void rewritesOrderBy();
    void successiveClicksBuildTheSort();

    void sortIndexNames_data();
    void sortIndexNames();
    void findsUsableIndex_data();
    void findsUsableIndex();

    void sortsQueryAndReopensIt();
    void rejectedRewriteStaysAndFails();
    void sortsTableThroughIndexes_data();
    void sortsTableThroughIndexes();
    void caseSensitiveSort_data();
    void caseSensitiveSort();
    void unusableIndexOfTheName_data();
    void unusableIndexOfTheName();
    void tableWithoutPrimaryIndexIsNotSorted();
    void busyTable_data();
    void busyTable();

    void isamIndexNames_data();
    void isamIndexNames();
    void isamLinkedTableSortsBehindMaster();
    void isamRestructureKeepsOtherIndexes();

private:
    QTemporaryDir m_dir;
    QString m_dataPath;
    db::Session m_session;
};

void TstProjectListSort::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.lines = 10;
    m_dataPath = demo::DemoInstallation::write(m_dir.filePath(u"demo"_s), options).dataPath;
}

void TstProjectListSort::tokenizes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("tokens");

    // Runs of blanks collapse into one. Each token keeps exactly one trailing blank.
    QTest::newRow("blanks-collapse") << QStringList{u"Select  *   from T"_s}
                                     << QStringList{u"Select "_s, u"* "_s, u"from "_s, u"T "_s};
    // A comma is a token of its own, whether or not blanks surround it.
    QTest::newRow("comma-is-a-token") << QStringList{u"a,b , c"_s}
                                      << QStringList{u"a "_s, u", "_s, u"b "_s, u", "_s, u"c "_s};
    // Only blanks and line breaks split text. A tab and parentheses stay inside the token.
    QTest::newRow("tabs-and-parentheses-stay") << QStringList{u"not(x\t=1)"_s} << QStringList{u"not(x\t=1) "_s};
    QTest::newRow("line-break-separates") << QStringList{u"Select *"_s, u"from T"_s}
                                          << QStringList{u"Select "_s, u"* "_s, u"from "_s, u"T "_s};
    // An empty line gives no tokens.
    QTest::newRow("empty-line") << QStringList{QString(), u"x"_s} << QStringList{u"x "_s};
}

void TstProjectListSort::tokenizes()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, tokens);
    QCOMPARE(gridsort::tokenizeSQL(lines), tokens);
}

void TstProjectListSort::rewritesOrderBy_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("expected");

    // With no ORDER BY, one is added to the text as it is, with the field upper-cased and no
    // trailing blank. Every rewrite of an existing clause ends in a blank from its tokens.
    QTest::newRow("no-order-by") << QStringList{u"Select * from T"_s} << u"Name"_s << true
                                 << u"Select * from T ORDER BY NAME ASC"_s;
    // Keywords keep their case. The field's old item, with its direction, is dropped.
    QTest::newRow("lower-case-order-by") << QStringList{u"select * from t order by name desc"_s} << u"Name"_s << true
                                         << u"select * from t order by NAME ASC "_s;
    QTest::newRow("two-blanks-between-order-and-by")
        << QStringList{u"Select * from T ORDER  BY Name"_s} << u"Name"_s << false
        << u"Select * from T ORDER BY NAME DESC "_s;
    // T.NAME is not taken as the same field, so it stays behind the new first item.
    QTest::newRow("qualified-item-stays-behind")
        << QStringList{u"Select * from T ORDER BY T.NAME"_s} << u"Name"_s << true
        << u"Select * from T ORDER BY NAME ASC, T.NAME "_s;
    // The semicolon goes with the item it is attached to.
    QTest::newRow("item-with-semicolon") << QStringList{u"Select * from T ORDER BY NAME;"_s} << u"Name"_s << true
                                         << u"Select * from T ORDER BY NAME ASC "_s;
    // Several lines are joined into one line.
    QTest::newRow("several-lines-become-one")
        << QStringList{u"Select *"_s, u"from T"_s, u"order by A,"_s, u"B desc"_s} << u"B"_s << true
        << u"Select * from T order by B ASC, A "_s;
    // B DESCENDING is removed as a whole. The other items keep their words, and the comma left
    // after A ASC comes out as its own token with a blank.
    QTest::newRow("middle-item-removed")
        << QStringList{u"Select * from T ORDER BY A ASC, B DESCENDING, C"_s} << u"b"_s << true
        << u"Select * from T ORDER BY B ASC, A ASC , C "_s;
    QTest::newRow("first-item-removed-with-its-comma")
        << QStringList{u"Select * from T ORDER BY B ASCENDING, C"_s} << u"B"_s << false
        << u"Select * from T ORDER BY B DESC, C "_s;
    // Every mention of the field is removed, so B appears once.
    QTest::newRow("field-named-twice") << QStringList{u"Select * from T ORDER BY B, A, B DESC"_s} << u"B"_s << true
                                       << u"Select * from T ORDER BY B ASC, A "_s;
}

void TstProjectListSort::rewritesOrderBy()
{
    QFETCH(QStringList, sql);
    QFETCH(QString, field);
    QFETCH(bool, ascending);
    QFETCH(QString, expected);
    QCOMPARE(gridsort::rewriteOrderBy(sql, field, ascending), expected);
}

// Each click puts its field first and keeps the rest, the way the grid does for successive title
// clicks. LongName ascending, then descending, then ShortName gives SHORTNAME ASC, LONGNAME DESC,
// and a last LongName click gives LONGNAME ASC, SHORTNAME ASC.
void TstProjectListSort::successiveClicksBuildTheSort()
{
    const QString base = u"Select * from Projname where not(Projname.reservedlibrary =1)"_s;
    QString sql = gridsort::rewriteOrderBy({base}, u"LongName"_s, true);
    QCOMPARE(sql, base + u" ORDER BY LONGNAME ASC"_s);
    sql = gridsort::rewriteOrderBy({sql}, u"LongName"_s, false);
    QCOMPARE(sql, base + u" ORDER BY LONGNAME DESC "_s);
    sql = gridsort::rewriteOrderBy({sql}, u"ShortName"_s, true);
    QCOMPARE(sql, base + u" ORDER BY SHORTNAME ASC, LONGNAME DESC "_s);
    sql = gridsort::rewriteOrderBy({sql}, u"LongName"_s, true);
    QCOMPARE(sql, base + u" ORDER BY LONGNAME ASC, SHORTNAME ASC "_s);
}

void TstProjectListSort::sortIndexNames_data()
{
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("expected");

    // A case-sensitive ascending sort uses the field's own name. Otherwise the name is SG_, the
    // field position, NC or C, and then A or D.
    QTest::newRow("case-sensitive-ascending-is-the-field") << 3 << u"F2"_s << true << true << u"F2"_s;
    QTest::newRow("title-click-ascending") << 3 << u"F2"_s << true << false << u"SG_2_NC_A"_s;
    QTest::newRow("title-click-descending") << 3 << u"F2"_s << false << false << u"SG_2_NC_D"_s;
    QTest::newRow("case-sensitive-descending") << 3 << u"F3"_s << false << true << u"SG_3_C_D"_s;
    // Cut to ten characters, both directions share one name.
    QTest::newRow("three-digit-field-ascending") << 120 << u"F100"_s << true << false << u"SG_100_NC_"_s;
    QTest::newRow("three-digit-field-descending") << 120 << u"F100"_s << false << false << u"SG_100_NC_"_s;
}

void TstProjectListSort::sortIndexNames()
{
    QFETCH(int, fieldCount);
    QFETCH(QString, field);
    QFETCH(bool, ascending);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, expected);
    // The PARADOX driver name selects the position-based naming.
    QCOMPARE(gridsort::sortIndexName(fieldsNumbered(fieldCount), field, u"PARADOX"_s, ascending, caseSensitive),
             expected);
}

void TstProjectListSort::findsUsableIndex_data()
{
    QTest::addColumn<QList<db::IndexDef>>("indexes");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("index");

    const db::IndexDef primary{QString(), u"Id"_s, db::ixPrimary};
    const db::IndexDef named{u"SG_2_NC_A"_s, u"Name"_s, db::ixCaseInsensitive};
    const db::IndexDef longer{u"ByName"_s, u"Name;Id"_s, db::ixCaseInsensitive | db::ixUnique};
    const db::IndexDef descending{u"SG_2_NC_A"_s, u"Name"_s, db::ixCaseInsensitive | db::ixDescending};
    const int ci = db::ixCaseInsensitive;

    // With only the primary index on Id, nothing is found.
    QTest::newRow("none") << QList<db::IndexDef>{primary} << ci << false << false << QString();
    QTest::newRow("same-name-and-fields") << QList<db::IndexDef>{primary, named} << ci << true << true
                                          << u"SG_2_NC_A"_s;
    // An index whose fields start with the sort field counts, as ByName on Name;Id shows.
    QTest::newRow("longer-index-on-the-field") << QList<db::IndexDef>{primary, longer} << ci << true << true
                                               << u"ByName"_s;
    // An index with the sort's name but a descending or case-insensitive option that was not asked
    // for is found but not usable.
    QTest::newRow("unwanted-descending") << QList<db::IndexDef>{descending} << ci << true << false
                                         << u"SG_2_NC_A"_s;
    QTest::newRow("case-sensitive-wanted") << QList<db::IndexDef>{named} << 0 << true << false << u"SG_2_NC_A"_s;
}

void TstProjectListSort::findsUsableIndex()
{
    QFETCH(QList<db::IndexDef>, indexes);
    QFETCH(int, options);
    QFETCH(bool, found);
    QFETCH(bool, usable);
    QFETCH(QString, index);
    // Every row asks for SG_2_NC_A on Name with that row's options.
    const gridsort::SortIndexMatch match = gridsort::findSortIndex(indexes, u"SG_2_NC_A"_s, u"Name"_s, options);
    QCOMPARE(match.found, found);
    QCOMPARE(match.usable, usable);
    if (found)
        QCOMPARE(match.index.name, index);
}

void TstProjectListSort::sortsQueryAndReopensIt()
{
    db::Query query(m_session);
    query.setDatabaseName(joinFolder(m_dataPath, u"System"_s));
    query.SQL() = QStringList{u"Select * from Projname where not(Projname.reservedlibrary =1)"_s};
    query.Open();
    const QStringList saved = query.SQL();

    // Rewrites the saved SQL and reopens the query at record 0 in the new order. Descending by
    // title puts Westgate first and Harbourview last.
    QVERIFY(gridsort::sortQuery(query, u"LongName"_s, false, saved));
    QVERIFY(query.Active());
    QCOMPARE(query.RecNo(), 0);
    QCOMPARE(column(query, u"ShortName"_s),
             (QStringList{u"WESTGATE"_s, u"STBRENDAN"_s, u"LAKEDENT"_s, u"HARBOUR"_s}));

    // The current text, which already has an ORDER BY, is the base for the next click.
    QVERIFY(gridsort::sortQuery(query, u"ShortName"_s, true, query.SQL()));
    QCOMPARE(column(query, u"ShortName"_s),
             (QStringList{u"HARBOUR"_s, u"LAKEDENT"_s, u"STBRENDAN"_s, u"WESTGATE"_s}));
}

void TstProjectListSort::rejectedRewriteStaysAndFails()
{
    db::Query query(m_session);
    query.setDatabaseName(joinFolder(m_dataPath, u"System"_s));
    query.SQL() = QStringList{u"Select ShortName from Projname"_s};
    query.Open();

    // A column the statement cannot order by: the engine refuses the reopened text.
    QVERIFY_THROWS_EXCEPTION(Failure, gridsort::sortQuery(query, u"Gone"_s, true, query.SQL()));
    // The query stays closed and keeps the rejected text rather than going back to the old one.
    QVERIFY(!query.Active());
    QCOMPARE(query.SQL(), QStringList{u"Select ShortName from Projname ORDER BY GONE ASC"_s});
}

void TstProjectListSort::sortsTableThroughIndexes_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<QString>("ascendingIndex");
    QTest::addColumn<QString>("descendingIndex");
    // Paradox-style names use the field's position, and Name is the third field. The other kind
    // uses the field name itself.
    QTest::newRow("paradox-table") << TableKind::Paradox << u"SG_3_NC_A"_s << u"SG_3_NC_D"_s;
    QTest::newRow("isam-table") << TableKind::Isam << u"SGName_NC_A"_s << u"SGName_NC_D"_s;
}

void TstProjectListSort::sortsTableThroughIndexes()
{
    QFETCH(TableKind, kind);
    QFETCH(QString, ascendingIndex);
    QFETCH(QString, descendingIndex);
    QTemporaryDir dir;
    // Mixed case, so a case-insensitive order differs from a plain character order.
    SortFixture f = makeTable(kind, m_session, dir.path(), u"xSort"_s, {u"delta"_s, u"Alpha"_s, u"charlie"_s, u"Bravo"_s});
    db::Table &table = *f.table;

    QVERIFY(f.sort(u"Name"_s, true));
    QVERIFY(table.Active());
    QCOMPARE(table.IndexName(), ascendingIndex);
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"Alpha"_s, u"Bravo"_s, u"charlie"_s, u"delta"_s}));

    QVERIFY(f.sort(u"Name"_s, false));
    QCOMPARE(table.IndexName(), descendingIndex);
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"delta"_s, u"charlie"_s, u"Bravo"_s, u"Alpha"_s}));

    // The ascending index is there already: used, not made again.
    QVERIFY(f.sort(u"Name"_s, true));
    QCOMPARE(table.IndexName(), ascendingIndex);
    table.UpdateIndexDefs();
    // The primary index plus the two sort indexes: the third sort made nothing new.
    QCOMPARE(table.IndexDefs().size(), 3);
    // No messages were reported on either path.
    QVERIFY(f.notes.isEmpty());

    // The indexes are the table's own: a fresh dataset on it sorts the same way.
    auto other = kind == TableKind::Isam ? std::unique_ptr<db::Table>(new db::DBISAMTable(m_session))
                                         : std::make_unique<db::Table>(m_session);
    table.Close();
    other->setDatabaseName(dir.path());
    other->setTableName(u"xSort"_s);
    other->setIndexName(descendingIndex);
    other->Open();
    QCOMPARE(column(*other, u"Name"_s).first(), u"delta"_s);
}

void TstProjectListSort::caseSensitiveSort_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::newRow("paradox-table") << TableKind::Paradox;
    QTest::newRow("isam-table") << TableKind::Isam;
}

void TstProjectListSort::caseSensitiveSort()
{
    QFETCH(TableKind, kind);
    QTemporaryDir dir;
    SortFixture f = makeTable(kind, m_session, dir.path(), u"xCase"_s, {u"delta"_s, u"Alpha"_s, u"Charlie"_s, u"bravo"_s});
    db::Table &table = *f.table;

    // Ascending and case-sensitive: both formats name the index after its field.
    QVERIFY(f.sort(u"Name"_s, true, true));
    // Case-sensitive ascending uses the index named after the field.
    QCOMPARE(table.IndexName(), u"Name"_s);
    // Capitals sort before lower case, so Charlie comes before bravo.
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"Alpha"_s, u"Charlie"_s, u"bravo"_s, u"delta"_s}));

    QVERIFY(f.sort(u"Name"_s, true, false));
    // Case-insensitive sorting puts bravo back between Alpha and Charlie.
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"Alpha"_s, u"bravo"_s, u"Charlie"_s, u"delta"_s}));
}

void TstProjectListSort::unusableIndexOfTheName_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<QString>("indexName");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("sorted");
    // A plain index with the sort's name on Id is replaced, and the sort goes ahead. A unique one
    // is left in place, and the sort returns false.
    QTest::newRow("paradox-table-plain-index") << TableKind::Paradox << u"SG_3_NC_A"_s << 0 << true;
    QTest::newRow("paradox-table-unique-index") << TableKind::Paradox << u"SG_3_NC_A"_s << int(db::ixUnique) << false;
    QTest::newRow("isam-table-plain-index") << TableKind::Isam << u"SGName_NC_A"_s << 0 << true;
    QTest::newRow("isam-table-unique-index") << TableKind::Isam << u"SGName_NC_A"_s << int(db::ixUnique) << false;
}

void TstProjectListSort::unusableIndexOfTheName()
{
    QFETCH(TableKind, kind);
    QFETCH(QString, indexName);
    QFETCH(int, options);
    QFETCH(bool, sorted);
    QTemporaryDir dir;
    // An index of the sort's name on another field: not usable for the sort.
    SortFixture f = makeTable(kind, m_session, dir.path(), u"xStale"_s, {u"b"_s, u"c"_s, u"a"_s},
                              {{indexName, u"Id"_s, options}});
    db::Table &table = *f.table;

    QCOMPARE(f.sort(u"Name"_s, true), sorted);
    QVERIFY(table.Active());
    table.UpdateIndexDefs();
    const auto it = std::find_if(table.IndexDefs().cbegin(), table.IndexDefs().cend(),
                                 [&](const db::IndexDef &d) { return d.name == indexName; });
    // Either way, an index of that name still exists.
    QVERIFY(it != table.IndexDefs().cend());
    if (sorted) {
        // Replaced by one on the clicked field.
        QCOMPARE(it->fields, u"Name"_s);
        QCOMPARE(table.IndexName(), indexName);
        // b, c, a now reads a, b, c through the new index.
        QCOMPARE(column(table, u"Name"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    } else {
        // A key index is never dropped to make room for a sort.
        QCOMPARE(it->fields, u"Id"_s);
        QVERIFY(table.IndexName().isEmpty());
    }
}

void TstProjectListSort::tableWithoutPrimaryIndexIsNotSorted()
{
    QTemporaryDir dir;
    db::Table table(m_session);
    table.setDatabaseName(dir.path());
    table.setTableName(u"xHeap"_s);
    table.FieldDefs() = {{u"Name"_s, db::FieldType::String, 20}};
    table.CreateTable();
    table.Open();

    // Without a primary index, neither driver name sorts. The table stays open with no index.
    QVERIFY(!gridsort::sortTable(table, u"Name"_s, true, u"PARADOX"_s, false));
    QVERIFY(!gridsort::sortTable(table, u"Name"_s, true, u"ASCIIDRV"_s, false));
    QVERIFY(table.Active());
    QVERIFY(table.IndexName().isEmpty());
}

void TstProjectListSort::busyTable_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<bool>("staleIndex");      // an unusable index of the sort's name to delete first
    QTest::addColumn<bool>("exclusiveError");
    QTest::addColumn<QString>("note");
    // Adding or deleting an index on the Paradox-style table, or deleting one on the other kind,
    // needs the table to itself. These rows throw EExclusiveTableOpen while another object has the
    // table open.
    QTest::newRow("paradox-table-adding") << TableKind::Paradox << false << true << QString();
    QTest::newRow("paradox-table-deleting") << TableKind::Paradox << true << true << QString();
    // The other format builds its index by a restructure, whose errors are reported and passed over.
    QTest::newRow("isam-table-restructuring") << TableKind::Isam << false << false
                                              << u"Trapped an error attempting to sort.\r\nTable is busy: xBusy"_s;
    QTest::newRow("isam-table-deleting") << TableKind::Isam << true << true << QString();
}

void TstProjectListSort::busyTable()
{
    QFETCH(TableKind, kind);
    QFETCH(bool, staleIndex);
    QFETCH(bool, exclusiveError);
    QFETCH(QString, note);
    QTemporaryDir dir;
    const QString stale = kind == TableKind::Isam ? u"SGName_NC_A"_s : u"SG_3_NC_A"_s;
    QList<db::IndexDef> extra;
    if (staleIndex)
        extra.append({stale, u"Id"_s, 0});
    SortFixture f = makeTable(kind, m_session, dir.path(), u"xBusy"_s, {u"b"_s, u"a"_s}, extra);
    db::Table &table = *f.table;
    // A second open of the same file keeps the table busy for the whole test.
    db::Table other(m_session);
    other.setDatabaseName(dir.path());
    other.setTableName(u"xBusy"_s);
    other.Open();

    if (exclusiveError) {
        try {
            f.sort(u"Name"_s, true);
            // Reached only if no exception was thrown.
            QFAIL("no error");
        } catch (const EExclusiveTableOpen &e) {
            QCOMPARE(e.message(), u"Could not open the source table exclusively to create/delete an index. \r\n"
                                  "Please make sure this table is not currently open within another session "
                                  "(e.g. design-time)"_s);
        }
    } else {
        QVERIFY(!f.sort(u"Name"_s, true));
        QVERIFY(table.IndexName().isEmpty());
    }
    // Only the restructure row leaves a note. The other rows report through the exception.
    QCOMPARE(f.notes, note.isEmpty() ? QStringList() : QStringList{note});
    // In every row the table stays open, in its original order.
    QVERIFY(table.Active());
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"b"_s, u"a"_s}));
}

void TstProjectListSort::isamIndexNames_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("expected");
    // The other kind names an index SG, then the field, NC or C, and A or D, cut to 25 characters.
    QTest::newRow("case-sensitive-ascending-is-the-field") << u"Name"_s << true << true << false << u"Name"_s;
    // A linked table gets the SG form even for a case-sensitive ascending sort.
    QTest::newRow("linked-never-the-field") << u"Name"_s << true << true << true << u"SGName_C_A"_s;
    QTest::newRow("title-click-descending") << u"Name"_s << false << false << false << u"SGName_NC_D"_s;
    // Cut at 25, the name loses the end of the field name and the whole suffix.
    QTest::newRow("cut-to-25") << u"ExtraordinarilyLongFieldName"_s << true << false << false
                               << u"SGExtraordinarilyLongFiel"_s;
}

void TstProjectListSort::isamIndexNames()
{
    QFETCH(QString, field);
    QFETCH(bool, ascending);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, linked);
    QFETCH(QString, expected);
    QCOMPARE(gridsort::dbisamIndexName(field, ascending, caseSensitive, linked), expected);
}

void TstProjectListSort::isamLinkedTableSortsBehindMaster()
{
    QTemporaryDir dir;
    SortFixture f = makeTable(TableKind::Isam, m_session, dir.path(), u"xDetail"_s,
                              {u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {{u"ByGrp"_s, u"Grp;Id"_s, 0}});
    db::DBISAMTable &table = *f.isam();
    db::Table master(m_session);
    table.setIndexName(u"ByGrp"_s);
    table.setMasterFields(u"Grp"_s);
    // MasterFields alone is not enough: masterIndexFields stays empty until a master source is
    // set.
    QVERIFY(gridsort::masterIndexFields(table).isEmpty());   // no master source: not linked
    table.setMasterSource(&master);
    QCOMPARE(gridsort::masterIndexFields(table), u"Grp"_s);
    // isMasterField ignores case but matches only whole names, so CustGrp does not count as Grp.
    QVERIFY(gridsort::isMasterField(u"Grp"_s, u"grp"_s));
    QVERIFY(!gridsort::isMasterField(u"CustGrp"_s, u"Grp"_s));

    // The clicked field goes behind the master fields; the name is cut to 25, not 10.
    QVERIFY(f.sort(u"Name"_s, true));
    QCOMPARE(table.IndexName(), u"SGName_NC_A"_s);
    QCOMPARE(table.IndexFieldNames(), u"Grp;Name"_s);
    // With Grp A holding d and b and Grp B holding c and a, sorting by Grp then Name gives b, d,
    // a, c.
    QCOMPARE(column(table, u"Name"_s), (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
}

void TstProjectListSort::isamRestructureKeepsOtherIndexes()
{
    QTemporaryDir dir;
    SortFixture f = makeTable(TableKind::Isam, m_session, dir.path(), u"xAlter"_s, {u"b"_s, u"a"_s},
                              {{u"ByGrp"_s, u"Grp"_s, 0}});
    db::DBISAMTable &table = *f.isam();
    // With the table closed and its index list read back, one more index is added through
    // AlterTable.
    table.Close();
    table.UpdateIndexDefs();
    table.IndexDefs().append({u"ByName"_s, u"Name"_s, db::ixDescending});
    table.AlterTable();
    QStringList names;
    for (const db::IndexDef &d : table.IndexDefs())
        names << d.name;
    // The unnamed primary index, ByGrp and ByName remain, in that order.
    QCOMPARE(names, (QStringList{QString(), u"ByGrp"_s, u"ByName"_s}));

    // Only indexes can change in place.
    table.FieldDefs().append({u"Extra"_s, db::FieldType::Integer});
    // A change to the fields through AlterTable throws Failure.
    QVERIFY_THROWS_EXCEPTION(Failure, table.AlterTable());
    table.UpdateFieldDefs();
    // Reading the fields again shows that the file still has its three.
    QCOMPARE(table.FieldDefs().size(), 3);
}

QTEST_GUILESS_MAIN(TstProjectListSort)

#include "tst_projectlistsort.moc"
