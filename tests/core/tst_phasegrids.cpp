/*
 * Tests PhaseGridModel, a grouped tree model of one phase's takeoff lines, materials or labor,
 * against working tables that initTestCase writes once into a temporary folder. Every load goes
 * through show, which opens a db::Query over PhaseList's SQL bound to one phase and passes the
 * open query to load. Later loads replace the rows, while the sort order and filter text carry
 * over. Groups are top-level rows and records are their children, which the cell and column
 * helpers read through the display role. Most tests attach QAbstractItemModelTester so broken
 * model signals during loads, sorts and filters fail the test.
 */
#include "worktables/phasegridmodel.h"
#include "worktables/phaselist.h"
#include "base/failure.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"
#include "worktablefixture.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using db::FieldType;

using worktablefixture::makeTable;

// Working tables of two phases: phase 1 has three located lines in two specification groups
// and one line whose location is gone; phase 2 has one line; phase 3 none.
void writeWorkingTables(db::Session &session, const QString &folder)
{
    makeTable(session, folder, QStringLiteral("xLocation"),
              {{QStringLiteral("LOCATION"), FieldType::String}, {QStringLiteral("LINK_LOC"), FieldType::Integer}},
              {{QStringLiteral("Kitchen"), 1}, {QStringLiteral("Bath"), 2}});

    const QVariant null;
    makeTable(session, folder, QStringLiteral("xTkItems"),
              {{QStringLiteral("LINEID"), FieldType::Integer}, {QStringLiteral("QTY"), FieldType::Float},
               {QStringLiteral("ITEM"), FieldType::String}, {QStringLiteral("WIDTH"), FieldType::Float},
               {QStringLiteral("HEIGHT"), FieldType::Float}, {QStringLiteral("DEPTH"), FieldType::Float},
               {QStringLiteral("SPECIFICATION"), FieldType::String}, {QStringLiteral("PHASE"), FieldType::String},
               {QStringLiteral("LINK_LOC"), FieldType::Integer}, {QStringLiteral("LINK_PHS"), FieldType::Integer}},
              {{1, 2.0, QStringLiteral("Base cabinet"), 36.0, 34.5, 24.0, QStringLiteral("Maple|Doors|Blum"),
                QStringLiteral("Phase 1"), 1, 1},
               {2, 1.0, QStringLiteral("Wall cabinet"), 30.0, 30.0, 12.0, QStringLiteral("Maple|Doors|Blum"),
                QStringLiteral("Phase 1"), 2, 1},
               {3, 4.0, QStringLiteral("Shelf"), 24.0, null, 12.0, QStringLiteral("None|None|None"),
                QStringLiteral("Phase 1"), 1, 1},
               {4, 7.0, QStringLiteral("Vanity"), 48.0, 34.5, 21.0, QStringLiteral("Oak|Slab|None"),
                QStringLiteral("Phase 2"), 2, 2},
               {5, 1.0, QStringLiteral("Lost"), 10.0, 10.0, 10.0, QStringLiteral("Maple|Doors|Blum"),
                QStringLiteral("Phase 1"), 99, 1}});

    // Builds one xTkCosts row in that table's column order. LINK_TAKEOFFPRD refers to an item's
    // LINEID, and the tests read the C rows back in the materials grid and the L rows in the labor
    // grid.
    const auto cost = [](int line, const char *type, double qty, const char *library, const char *category,
                         const char *code, const char *desct, const char *uom) {
        return QVariantList{line, QString::fromLatin1(type), qty, QString::fromLatin1(library),
                            QString::fromLatin1(category), QString::fromLatin1(code), QString::fromLatin1(desct),
                            QString::fromLatin1(uom)};
    };
    makeTable(session, folder, QStringLiteral("xTkCosts"),
              {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::Integer}, {QStringLiteral("GRPTYPE"), FieldType::String},
               {QStringLiteral("QTY"), FieldType::Float}, {QStringLiteral("LIBRARY"), FieldType::String},
               {QStringLiteral("CATEGORY"), FieldType::String}, {QStringLiteral("CATEXPORT"), FieldType::String},
               {QStringLiteral("DESCT"), FieldType::String}, {QStringLiteral("UOM"), FieldType::String}},
              {cost(1, "C", 1000.0, "Sheet", "Plywood", "PLY", "3/4 Maple Plywood", "Sheet"),
               cost(2, "C", 234.5, "Sheet", "Plywood", "PLY", "3/4 Maple Plywood", "Sheet"),
               cost(3, "C", 2.0, "Hardware", "Pins", "PIN", "Shelf pin", "Each"),
               cost(1, "L", 2.5, "Shop", "Assembly", "LAB-ASSY", "Cabinet assembly", "Hour"),
               cost(2, "L", 1.5, "Shop", "Assembly", "LAB-ASSY", "Cabinet assembly", "Hour"),
               cost(3, "L", 0.25, "Shop", "Delivery", "UnDefined", "Delivery to site", "Hour"),
               cost(4, "L", 3.0, "Shop", "Assembly", "LAB-ASSY", "Cabinet assembly", "Hour"),
               cost(4, "C", 8.0, "Sheet", "Plywood", "PLY", "3/4 Oak Plywood", "Sheet")});
}

// Returns the text of a cell: with row < 0, the group row itself at top-level position group;
// otherwise the record row under that group.
QString cell(const QAbstractItemModel &model, int group, int row, int column)
{
    const QModelIndex parent = model.index(group, 0);
    const QModelIndex index = row < 0 ? model.index(group, column) : model.index(row, column, parent);
    return index.data().toString();
}

// Texts of one column of a group's records.
QStringList column(const QAbstractItemModel &model, int group, int column)
{
    QStringList texts;
    const QModelIndex parent = model.index(group, 0);
    // Iterates the children of the group's top-level index, so a group without records yields an
    // empty list.
    for (int r = 0; r < model.rowCount(parent); ++r)
        texts.append(model.index(r, column, parent).data().toString());
    return texts;
}

} // namespace

// Registers the layout type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(PhaseGridLayout)

class TstPhaseGrids : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layoutsHaveTheirColumns_data();
    void layoutsHaveTheirColumns();
    void itemsGroupedBySpecification();
    void materialTotalsFormatted();
    void laborGroupedByCostCode();
    void emptyPhaseShowsNothing();
    void totalFormat_data();
    void totalFormat();
    void missingFieldLeavesModelEmpty();
    void sortsWithinGroups_data();
    void sortsWithinGroups();
    void filterShowsMatchingRows();
    void rowsCopyAsTabSeparatedText();
    void countsGroupThousands();

private:
    // Opens the grid source for one phase and loads it into the model.
    void show(PhaseGridModel &model, const QStringList &sql, int linkPhs);

    QTemporaryDir m_dir;
    // Shared by writeWorkingTables and every query the tests open; cleanupTestCase releases it at
    // the end of the run.
    std::unique_ptr<db::Session> m_session;
};

void TstPhaseGrids::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The tables are written once for all tests, which only read them.
    m_session = std::make_unique<db::Session>();
    writeWorkingTables(*m_session, m_dir.path());
}

void TstPhaseGrids::cleanupTestCase()
{
    m_session.reset();
}

// The query is bound to one phase before Open. Because the model's record count must equal the
// query's, each returned row becomes one record, and rows such as the lost-location line must
// already be dropped by the SQL.
void TstPhaseGrids::show(PhaseGridModel &model, const QStringList &sql, int linkPhs)
{
    db::Query q(*m_session);
    q.setDatabaseName(m_dir.path());
    q.setSQL(sql);
    PhaseList::bindPhase(q, linkPhs);
    q.Open();
    model.load(q);
    QCOMPARE(model.recordCount(), q.RecordCount());
}

// Each row lists a layout's columns in order, together with its group field; takeoff has nine
// columns with Phase hidden, while materials and labor have six each.
void TstPhaseGrids::layoutsHaveTheirColumns_data()
{
    QTest::addColumn<PhaseGridLayout>("layout");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("columns");

    QTest::newRow("items") << PhaseGridLayout::takeoff() << "SpecGroup"
                           << "SpecGroup 10,(Phase) 19,LineID# 8,Location 19,Qty# 8,Item 44,Width# 9,Height# 9,Depth# 9";
    QTest::newRow("materials") << PhaseGridLayout::materials() << "SpecGroup"
                               << "SpecGroup 10,Library 22,Category 24,Qty# 12,Uom 10,Material 44";
    QTest::newRow("labor") << PhaseGridLayout::labor() << "CostCode"
                           << "CostCode 10,Library 22,Category 23,Qty# 11,Uom 10,Labor 46";
}

// Columns as "Title width": "#" after a numeric column's title (its title right-aligned over
// its numbers), a column not shown in brackets.
void TstPhaseGrids::layoutsHaveTheirColumns()
{
    QFETCH(PhaseGridLayout, layout);
    QFETCH(QString, group);
    QFETCH(QString, columns);

    PhaseGridModel model(layout);
    QStringList shown;
    for (int c = 0; c < model.columnCount(); ++c) {
        // A column counts as numeric only when its header alignment is exactly right and
        // vertically centered.
        const bool right = model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
            == int(Qt::AlignRight | Qt::AlignVCenter);
        QString text = model.headerData(c, Qt::Horizontal).toString() + (right ? QStringLiteral("#") : QString())
            + QLatin1Char(' ') + QString::number(layout.columns.at(c).width);
        if (!layout.columns.at(c).shown)
            text = QLatin1Char('(') + text.replace(QLatin1Char(' '), QStringLiteral(") "));
        shown.append(text);
    }
    QCOMPARE(shown.join(QLatin1Char(',')), columns);
    QCOMPARE(layout.groupField, group);
}

void TstPhaseGrids::itemsGroupedBySpecification()
{
    PhaseGridModel model(PhaseGridLayout::takeoff());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Phase 1 holds four lines, but only three of them have a location.
    show(model, PhaseList::takeoffSql(), 1);

    // The line whose location is gone is not shown.
    QCOMPARE(model.recordCount(), 3);
    QCOMPARE(model.groupCount(), 2);
    QCOMPARE(cell(model, 0, -1, 0), QStringLiteral("Maple|Doors|Blum"));
    QCOMPARE(cell(model, 1, -1, 0), QStringLiteral("None|None|None"));
    QVERIFY(model.index(0, 0).data(PhaseGridModel::IsGroupRole).toBool());
    // Group rows carry the quantity total, in the column's own (default) format.
    QCOMPARE(cell(model, 0, -1, 4), QStringLiteral("3"));
    // LineID, column 2, gets no total on the group row.
    QVERIFY(cell(model, 0, -1, 2).isEmpty());

    // Within a group, records stay in the query's order (by location).
    QCOMPARE(column(model, 0, 3), (QStringList{QStringLiteral("Bath"), QStringLiteral("Kitchen")}));
    // LineIDs 2 then 1 follow from Bath coming before Kitchen.
    QCOMPARE(column(model, 0, 2), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    // The group's value stands in the group row only; the records keep it as their value.
    QCOMPARE(column(model, 0, 0), (QStringList(2, QString())));
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data(PhaseGridModel::ValueRole).toString(),
             QStringLiteral("Maple|Doors|Blum"));
    // In the None group the shelf shows width 24 and an empty height for its NULL; in the Maple
    // group the heights read 30 and 34.5, without trailing zeros.
    QCOMPARE(column(model, 1, 6), QStringList{QStringLiteral("24")});
    QCOMPARE(column(model, 1, 7), QStringList{QString()});    // blank height
    QCOMPARE(column(model, 0, 7), (QStringList{QStringLiteral("30"), QStringLiteral("34.5")}));

    // Quantity cells align right, text cells align left, and no cell is editable.
    const QModelIndex qty = model.index(0, 4, model.index(0, 0));
    QCOMPARE(qty.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model.index(0, 5, model.index(0, 0)).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(!(model.flags(qty) & Qt::ItemIsEditable));

    // Another phase replaces the rows.
    show(model, PhaseList::takeoffSql(), 2);
    QCOMPARE(model.recordCount(), 1);
    QCOMPARE(cell(model, 0, 0, 5), QStringLiteral("Vanity"));
}

void TstPhaseGrids::materialTotalsFormatted()
{
    PhaseGridModel model(PhaseGridLayout::materials());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // setSeparators takes the thousands separator first and the decimal one second, as the
    // expected 1,234.50 shows; material quantities carry two decimals.
    model.setSeparators(QLatin1Char(','), QLatin1Char('.'));
    show(model, PhaseList::materialsSql(), 1);

    QCOMPARE(model.recordCount(), 2);
    QCOMPARE(cell(model, 0, -1, 0), QStringLiteral("Maple|Doors|Blum"));
    // Two lines of the same material in one specification group add up.
    QCOMPARE(cell(model, 0, 0, 3), QStringLiteral("1,234.50"));
    QCOMPARE(cell(model, 0, 0, 5), QStringLiteral("3/4 Maple Plywood"));
    // The group total equals its single record, since the two plywood lines merged into one row of
    // 1000 + 234.5.
    QCOMPARE(cell(model, 0, -1, 3), QStringLiteral("1,234.50"));
    QCOMPARE(cell(model, 1, 0, 3), QStringLiteral("2.00"));
    // Numeric cells in this layout align right and top, unlike the vertically centered takeoff
    // quantities; ValueRole holds the unformatted 1234.5.
    QCOMPARE(model.index(0, 3, model.index(0, 0)).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignTop));
    QCOMPARE(model.index(0, 3, model.index(0, 0)).data(PhaseGridModel::ValueRole).toDouble(), 1234.5);

    // Swapping the separators reformats the loaded rows without any reload.
    model.setSeparators(QLatin1Char('.'), QLatin1Char(','));
    QCOMPARE(cell(model, 0, 0, 3), QStringLiteral("1.234,50"));
}

void TstPhaseGrids::laborGroupedByCostCode()
{
    PhaseGridModel model(PhaseGridLayout::labor());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSeparators(QLatin1Char(','), QLatin1Char('.'));
    show(model, PhaseList::laborSql(), 1);

    QCOMPARE(model.groupCount(), 2);
    QCOMPARE(cell(model, 0, -1, 0), QStringLiteral("LAB-ASSY"));
    QCOMPARE(column(model, 0, 3), QStringList{QStringLiteral("4.00")});
    QCOMPARE(column(model, 0, 5), QStringList{QStringLiteral("Cabinet assembly")});
    QCOMPARE(cell(model, 1, -1, 0), QStringLiteral("UnDefined"));
    QCOMPARE(column(model, 1, 3), QStringList{QStringLiteral("0.25")});

    show(model, PhaseList::laborSql(), 2);
    QCOMPARE(column(model, 0, 3), QStringList{QStringLiteral("3.00")});
}

void TstPhaseGrids::emptyPhaseShowsNothing()
{
    for (const auto &[layout, sql] :
         {std::pair{PhaseGridLayout::takeoff(), PhaseList::takeoffSql()},
          std::pair{PhaseGridLayout::materials(), PhaseList::materialsSql()},
          std::pair{PhaseGridLayout::labor(), PhaseList::laborSql()}}) {
        PhaseGridModel model(layout);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A phase with rows is loaded first, so loading phase 3, which has no lines, must remove
        // existing rows rather than start from an empty model.
        show(model, sql, 1);
        QVERIFY(model.rowCount() > 0);
        show(model, sql, 3);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.recordCount(), 0);
    }
}

// Totals get two decimals and comma thousands. 0.125 rounds up to 0.13; 999.995 must round to
// 1,000.00 and gain a separator from the carry; -0.001 rounds to zero and shows no minus sign.
void TstPhaseGrids::totalFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("below a thousand") << 999.5 << "999.50";
    QTest::newRow("thousands") << 1234.5 << "1,234.50";
    QTest::newRow("millions") << 1234567.891 << "1,234,567.89";
    QTest::newRow("negative") << -1234.5 << "-1,234.50";
    QTest::newRow("half rounds up") << 0.125 << "0.13";
    QTest::newRow("rounds into the next thousand") << 999.995 << "1,000.00";
    QTest::newRow("negative rounding to zero") << -0.001 << "0.00";
}

void TstPhaseGrids::totalFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PhaseGridModel::formatTotal(value, QLatin1Char(','), QLatin1Char('.')), text);
}

void TstPhaseGrids::missingFieldLeavesModelEmpty()
{
    PhaseGridModel model(PhaseGridLayout::materials());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    show(model, PhaseList::materialsSql(), 1);
    QVERIFY(model.rowCount() > 0);

    // The item source has no Material column.
    db::Query q(*m_session);
    q.setDatabaseName(m_dir.path());
    q.setSQL(PhaseList::takeoffSql());
    PhaseList::bindPhase(q, 1);
    q.Open();
    // Loading the takeoff query into a materials model must throw Failure and leave the model
    // empty, even though it held rows from the earlier load.
    QVERIFY_THROWS_EXCEPTION(Failure, model.load(q));
    QCOMPARE(model.rowCount(), 0);
}

void TstPhaseGrids::sortsWithinGroups_data()
{
    // Sort column -1 stands for the query's own order. Each row gives the expected groups and the
    // item texts of the first group: the Wall cabinet leads in query order (Bath before Kitchen),
    // the Base cabinet leads by LineID 1 ascending or by quantity 2 over 1 descending, and sorting
    // column 0 reorders the groups themselves.
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("firstGroupItems");
    // Within "Maple|Doors|Blum": Base cabinet (line 1, Kitchen), Wall cabinet (line 2, Bath).
    QTest::newRow("dataset-order") << -1 << Qt::AscendingOrder
                                   << QStringList{"Maple|Doors|Blum", "None|None|None"}
                                   << QStringList{"Wall cabinet", "Base cabinet"};
    QTest::newRow("line-ascending") << 2 << Qt::AscendingOrder << QStringList{"Maple|Doors|Blum", "None|None|None"}
                                    << QStringList{"Base cabinet", "Wall cabinet"};
    QTest::newRow("qty-descending-numbers") << 4 << Qt::DescendingOrder
                                            << QStringList{"Maple|Doors|Blum", "None|None|None"}
                                            << QStringList{"Base cabinet", "Wall cabinet"};
    QTest::newRow("item-descending") << 5 << Qt::DescendingOrder
                                     << QStringList{"Maple|Doors|Blum", "None|None|None"}
                                     << QStringList{"Wall cabinet", "Base cabinet"};
    QTest::newRow("group-column-sorts-groups") << 0 << Qt::DescendingOrder
                                               << QStringList{"None|None|None", "Maple|Doors|Blum"}
                                               << QStringList{"Shelf"};
}

void TstPhaseGrids::sortsWithinGroups()
{
    QFETCH(int, sortColumn);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, firstGroupItems);
    PhaseGridModel model(PhaseGridLayout::takeoff());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    show(model, PhaseList::takeoffSql(), 1);
    // A descending LineID sort is applied first, so the row's own sort, -1 included, must override
    // an earlier order.
    model.sort(2, Qt::DescendingOrder);
    model.sort(sortColumn, order);

    QStringList shownGroups;
    for (int g = 0; g < model.rowCount(); ++g)
        shownGroups << cell(model, g, -1, 0);
    QCOMPARE(shownGroups, groups);
    QCOMPARE(column(model, 0, 5), firstGroupItems);
    // The order holds for the next phase loaded.
    show(model, PhaseList::takeoffSql(), 1);
    QCOMPARE(column(model, 0, 5), firstGroupItems);
}

void TstPhaseGrids::filterShowsMatchingRows()
{
    PhaseGridModel model(PhaseGridLayout::materials());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSeparators(QLatin1Char(','), QLatin1Char('.'));
    show(model, PhaseList::materialsSql(), 1);
    QCOMPARE(model.groupCount(), 2);

    // Any case, any shown column; a group without a matching row goes, and its total is that
    // of what it shows.
    model.setFilterText(QStringLiteral("  PIN "));
    QCOMPARE(model.groupCount(), 1);
    QCOMPARE(column(model, 0, 5), QStringList{QStringLiteral("Shelf pin")});
    QCOMPARE(model.shownRecordCount(), 1);
    QCOMPARE(model.recordCount(), 2);

    // A group whose own value holds the text keeps all its rows.
    model.setFilterText(QStringLiteral("maple|doors"));
    QCOMPARE(model.groupCount(), 1);
    QCOMPARE(cell(model, 0, -1, 0), QStringLiteral("Maple|Doors|Blum"));
    QCOMPARE(cell(model, 0, -1, 3), QStringLiteral("1,234.50"));

    // A text that matches nothing leaves no groups at all.
    model.setFilterText(QStringLiteral("nothing like it"));
    QCOMPARE(model.rowCount(), 0);
    // Kept for the next phase, until emptied.
    show(model, PhaseList::materialsSql(), 2);
    // Phase 2's only material, oak plywood, does not match the kept text; clearing the text shows
    // its one group again.
    QCOMPARE(model.rowCount(), 0);
    model.setFilterText(QString());
    QCOMPARE(model.groupCount(), 1);
}

void TstPhaseGrids::rowsCopyAsTabSeparatedText()
{
    PhaseGridModel model(PhaseGridLayout::takeoff());
    show(model, PhaseList::takeoffSql(), 1);
    const QModelIndex group = model.index(0, 0);
    // Copies a group row, that group's first record and the first record of group 1. Each line has
    // eight fields, one per shown column, joined by seven tabs and ended by a newline. The group
    // row carries only its value and the quantity total 3, and a NULL height copies as an empty
    // field.
    const QString text = model.rowsAsText({group, model.index(0, 0, group), model.index(0, 0, model.index(1, 0))});
    // The phase column is not shown and not copied; a record carries its group's value.
    QCOMPARE(text, QStringLiteral("Maple|Doors|Blum\t\t\t3\t\t\t\t\n"
                                  "Maple|Doors|Blum\t2\tBath\t1\tWall cabinet\t30\t30\t12\n"
                                  "None|None|None\t3\tKitchen\t4\tShelf\t24\t\t12\n"));
    // An empty selection yields an empty string.
    QVERIFY(model.rowsAsText({}).isEmpty());
}

void TstPhaseGrids::countsGroupThousands()
{
    PhaseGridModel items(PhaseGridLayout::takeoff());
    items.setSeparators(QLatin1Char(','), QLatin1Char('.'));
    db::Query q(*m_session);
    q.setDatabaseName(m_dir.path());
    // A query built from literals, with no phase bound, gives a single record in a single group.
    // Only the Qty count takes the thousands separator; LineID 12345 and Width 1200.5 keep their
    // plain form.
    q.setSQL({QStringLiteral("select 'G' as SpecGroup, 'P' as Phase, 12345 as LineID, 'L' as Location, "
                             "48974 as Qty, 'I' as Item, 1200.5 as Width, 2 as Height, 3 as Depth")});
    q.Open();
    items.load(q);
    // A count reads 48,974 (and so does the group's total); an id or a size does not change.
    QCOMPARE(cell(items, 0, 0, 4), QStringLiteral("48,974"));
    QCOMPARE(cell(items, 0, -1, 4), QStringLiteral("48,974"));
    QCOMPARE(cell(items, 0, 0, 2), QStringLiteral("12345"));
    QCOMPARE(cell(items, 0, 0, 6), QStringLiteral("1200.5"));
}

QTEST_GUILESS_MAIN(TstPhaseGrids)
#include "tst_phasegrids.moc"
