/*
 * Drives a TMySortGrid over a temporary table or query using simulated title clicks, wheel events,
 * resizes and tooltip requests. After each action it checks the dataset's index name or SQL, the
 * row order the grid's model reports, and whether an arrow is painted in the title row. Every test
 * builds its dataset through makeTable inside a fresh temporary directory and session that init
 * creates and cleanup destroys, so no table survives from one test function to the next. Helpers
 * read a model column by field name, click a title just inside its left edge, and scan a grab of
 * the title row for the arrow's grey.
 */
#include "takeoff/gridsort.h"
#include "widgets/takeoff/mysortgrid.h"
#include "db/dbisamtable.h"
#include "db/field.h"
#include "db/query.h"
#include "db/session.h"
#include "db/table.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// Clicks 5 pixels inside the section's left edge, at half the title row's height.
// sectionViewportPosition takes horizontal scrolling into account, so the click lands on the
// section as it is currently shown.
void clickTitle(TMySortGrid &grid, int column)
{
    QHeaderView *header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Reads values through the grid's dataset model by field name rather than by view column, so the
// result does not depend on column order or width.
QStringList gridColumn(TMySortGrid &grid, const QString &field)
{
    QStringList values;
    for (int row = 0; row < grid.datasetModel().rowCount(); ++row)
        values << grid.datasetModel().value(row, field).toString();
    return values;
}

// Sends a vertical wheel event straight to the viewport at a fixed point. A delta of 120 is one
// standard notch, and a negative delta scrolls down.
void wheel(TMySortGrid &grid, int delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &event);
}

// Whether the title row shows the grid's arrow (its grey edge) in the column's title.
bool showsArrow(TMySortGrid &grid, int column)
{
    QHeaderView *header = grid.horizontalHeader();
    // The grabbed image is in device pixels, so each logical coordinate is scaled by
    // devicePixelRatio before its pixel is read.
    const QImage image = header->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    // Only the rightmost 16 pixels of the section are searched, so grey anywhere else in the title
    // does not count as an arrow.
    for (int x = right - 16; x < right; ++x) {
        for (int y = 0; y < header->height(); ++y) {
            if (image.pixelColor(int(x * ratio), int(y * ratio)) == QColor(128, 128, 128))
                return true;
        }
    }
    return false;
}

// The table formats the grid sorts through indexes.
enum class TableKind { Paradox, Isam };

} // namespace

// QTest runs these private slots in the order they are declared, calling init before each one and
// cleanup after it.
class TstMySortGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sortsTableByTitleClicks_data();
    void sortsTableByTitleClicks();
    void unsortableColumnsRemoveTheArrow();
    void busyTableReportsTheError_data();
    void busyTableReportsTheError();
    void isamMasterColumnKeepsTheLinkOrder();
    void sortsQueryAndSkipsComputedColumns();
    void wheelMovesOneRowPerNotch();
    void lastColumnFillsTheWidth();
    void cutCellShowsItsTextInATooltip();

private:
    // Defaults to the Paradox-style table; the Isam tests pass their kind explicitly.
    void makeTable(int rows, TableKind kind = TableKind::Paradox);

    // Owned by the test and freed in cleanup. m_table stays null in tests that never call
    // makeTable, and deleting null does nothing.
    QTemporaryDir *m_dir = nullptr;
    db::Session *m_session = nullptr;
    db::Table *m_table = nullptr;
};

// A new temporary directory for each test gives the xGrid files a fresh folder, so CreateTable
// never meets files left by an earlier test.
void TstMySortGrid::init()
{
    m_dir = new QTemporaryDir;
    m_session = new db::Session;
}

// The table is deleted before the session it was built on, and the directory last, because
// removing the directory also deletes the table files.
void TstMySortGrid::cleanup()
{
    delete m_table;
    m_table = nullptr;
    delete m_session;
    m_session = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// Creates xGrid with an integer primary key Id, a 20-character Name and a memo Notes, fills it,
// and leaves it open on the first record. Names cycle through four mixed-case words with i / 4
// appended, so row i = 5 gets Alpha1. Notes count down from rows to 1.
void TstMySortGrid::makeTable(int rows, TableKind kind)
{
    // Only the constructed class differs between the two kinds; every later step is the same for
    // both.
    m_table = kind == TableKind::Isam ? new db::DBISAMTable(*m_session) : new db::Table(*m_session);
    m_table->setDatabaseName(m_dir->path());
    m_table->setTableName(u"xGrid"_s);
    m_table->FieldDefs() = {{u"Id"_s, db::FieldType::Integer},
                            {u"Name"_s, db::FieldType::String, 20},
                            {u"Notes"_s, db::FieldType::Memo, 20}};
    // The primary index has an empty name and is keyed on Id, so the table starts in Id order.
    m_table->IndexDefs() = {{QString(), u"Id"_s, db::ixPrimary}};
    m_table->CreateTable();
    m_table->Open();
    const QStringList names{u"delta"_s, u"Alpha"_s, u"charlie"_s, u"Bravo"_s};
    for (int i = 0; i < rows; ++i) {
        m_table->Append();
        m_table->FieldByName(u"Id"_s).setAsInteger(i + 1);
        m_table->FieldByName(u"Name"_s).setAsString(names.at(i % names.size()) + QString::number(i / 4));
        m_table->FieldByName(u"Notes"_s).setAsString(u"note %1"_s.arg(rows - i));
        m_table->Post();
    }
    m_table->First();
}

// Each row gives the table kind and the index names the grid should switch to for ascending and
// then descending order on Name. The two formats use different index names.
void TstMySortGrid::sortsTableByTitleClicks_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<QString>("ascendingIndex");
    QTest::addColumn<QString>("descendingIndex");
    QTest::newRow("paradox-table") << TableKind::Paradox << u"SG_2_NC_A"_s << u"SG_2_NC_D"_s;
    QTest::newRow("isam-table") << TableKind::Isam << u"SGName_NC_A"_s << u"SGName_NC_D"_s;
}

// Four rows give the names delta0, Alpha0, charlie0 and Bravo0. The expected ascending order
// Alpha0, Bravo0, charlie0, delta0 shows that the sort ignores case.
void TstMySortGrid::sortsTableByTitleClicks()
{
    QFETCH(TableKind, kind);
    QFETCH(QString, ascendingIndex);
    QFETCH(QString, descendingIndex);
    makeTable(4, kind);
    TMySortGrid grid;
    grid.resize(400, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Before any click, SortedColumn reports -1 and no arrow is drawn.
    QCOMPARE(grid.SortedColumn(), -1);
    QVERIFY(!showsArrow(grid, 1));

    clickTitle(grid, 1);
    QCOMPARE(m_table->IndexName(), ascendingIndex);
    QCOMPARE(gridColumn(grid, u"Name"_s), (QStringList{u"Alpha0"_s, u"Bravo0"_s, u"charlie0"_s, u"delta0"_s}));
    QCOMPARE(grid.SortedColumn(), 1);
    QVERIFY(!grid.SortDescending());
    QVERIFY(showsArrow(grid, 1));

    // A second click on the same title reverses the order and switches to the descending index.
    clickTitle(grid, 1);
    QCOMPARE(m_table->IndexName(), descendingIndex);
    QCOMPARE(gridColumn(grid, u"Name"_s), (QStringList{u"delta0"_s, u"charlie0"_s, u"Bravo0"_s, u"Alpha0"_s}));
    QVERIFY(grid.SortDescending());
    QVERIFY(showsArrow(grid, 1));
    // Only the sorted column carries the arrow.
    QVERIFY(!showsArrow(grid, 0));
}

// A click on the memo column is refused. The table keeps the ascending Name index and its row
// order, and the arrow disappears from both columns.
void TstMySortGrid::unsortableColumnsRemoveTheArrow()
{
    makeTable(4);
    TMySortGrid grid;
    grid.resize(400, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    clickTitle(grid, 1);
    const QStringList sorted = gridColumn(grid, u"Name"_s);

    clickTitle(grid, 2);   // the memo
    // SortedColumn then reports -300, the same value the closed-table check below expects.
    QCOMPARE(grid.SortedColumn(), -300);
    QCOMPARE(m_table->IndexName(), u"SG_2_NC_A"_s);
    QCOMPARE(gridColumn(grid, u"Name"_s), sorted);
    QVERIFY(!showsArrow(grid, 1));
    QVERIFY(!showsArrow(grid, 2));

    // A closed dataset cannot be sorted either.
    m_table->Close();
    // refresh comes before the direct SortColumn call. That call returns false and leaves the
    // reported column as it was.
    grid.refresh();
    QVERIFY(!grid.SortColumn(1, true, false));
    QCOMPARE(grid.SortedColumn(), -300);
}

// The two formats fail differently on a busy table. columnAfterError is what SortedColumn reports
// after the refused click, and descendingIndex is the index expected when the retry succeeds.
void TstMySortGrid::busyTableReportsTheError_data()
{
    QTest::addColumn<TableKind>("kind");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("columnAfterError");
    QTest::addColumn<QString>("descendingIndex");
    // The Paradox-style index call is refused: the arrow stays where it was.
    QTest::newRow("paradox-table") << TableKind::Paradox << EExclusiveTableOpen::text() << 1 << u"SG_1_NC_D"_s;
    // The other format's restructure error is reported and passed over: the sort did not happen.
    QTest::newRow("isam-table") << TableKind::Isam << u"Trapped an error attempting to sort.\r\nTable is busy: xGrid"_s
                                << -300 << u"SGId_NC_D"_s;
}

// A second Table opened on the same file keeps xGrid busy, so the click on Id fails. The grid
// reports through onError exactly once, keeps the earlier index, and the table stays open with all
// four rows.
void TstMySortGrid::busyTableReportsTheError()
{
    QFETCH(TableKind, kind);
    QFETCH(QString, error);
    QFETCH(int, columnAfterError);
    QFETCH(QString, descendingIndex);
    makeTable(4, kind);
    TMySortGrid grid;
    QStringList errors;
    // onError is replaced so the test collects messages instead of any default reporting.
    grid.onError = [&errors](const QString &message) { errors << message; };
    grid.resize(400, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    clickTitle(grid, 1);
    QCOMPARE(grid.SortedColumn(), 1);
    const QString sortedIndex = m_table->IndexName();

    // The second handle shares the session and directory but is its own open of xGrid.
    db::Table other(*m_session);
    other.setDatabaseName(m_dir->path());
    other.setTableName(u"xGrid"_s);
    other.Open();
    clickTitle(grid, 0);
    QCOMPARE(errors, QStringList{error});
    QCOMPARE(grid.SortedColumn(), columnAfterError);
    QCOMPARE(m_table->IndexName(), sortedIndex);
    QVERIFY(m_table->Active());
    QCOMPARE(grid.datasetModel().rowCount(), 4);

    // Once the other user lets go, the column sorts; the failed click used up its direction.
    other.Close();
    // After the second handle closes, the next Id click sorts descending rather than ascending,
    // giving Ids 4, 3, 2, 1, and no further error is added.
    clickTitle(grid, 0);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(grid.SortedColumn(), 0);
    QVERIFY(grid.SortDescending());
    QCOMPARE(m_table->IndexName(), descendingIndex);
    QCOMPARE(gridColumn(grid, u"Id"_s), (QStringList{u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
}

// Adds a ByName index on Name;Id while the table is closed, reopens it on ByName, and links it as
// a detail on Name to a master table.
void TstMySortGrid::isamMasterColumnKeepsTheLinkOrder()
{
    makeTable(4, TableKind::Isam);
    auto *detail = static_cast<db::DBISAMTable *>(m_table);
    detail->Close();
    detail->UpdateIndexDefs();
    detail->IndexDefs().append({u"ByName"_s, u"Name;Id"_s, 0});
    detail->AlterTable();
    detail->setIndexName(u"ByName"_s);
    detail->Open();
    db::Table master(*m_session);
    detail->setMasterFields(u"Name"_s);
    detail->setMasterSource(&master);

    TMySortGrid grid;
    grid.resize(400, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The linked order is captured before the click so it can be compared afterwards.
    const QStringList linked = gridColumn(grid, u"Name"_s);

    // The link fixes this column's order: the click is taken, nothing changes.
    clickTitle(grid, 1);
    QCOMPARE(grid.SortedColumn(), 1);
    QCOMPARE(m_table->IndexName(), u"ByName"_s);
    QCOMPARE(gridColumn(grid, u"Name"_s), linked);
    QVERIFY(showsArrow(grid, 1));
}

// Builds a query with a computed Twice column. A click on Twice is refused and leaves the SQL as
// written, while a click on Name rewrites the SQL with an ORDER BY clause.
void TstMySortGrid::sortsQueryAndSkipsComputedColumns()
{
    makeTable(4);
    // The table is closed before the query reads the same file.
    m_table->Close();
    db::Query query(*m_session);
    query.setDatabaseName(m_dir->path());
    query.SQL() = QStringList{u"Select Id, Name, Id * 2 AS Twice"_s, u"from xGrid"_s};
    query.Open();
    TMySortGrid grid;
    grid.resize(400, 200);
    grid.setDataSet(&query);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    clickTitle(grid, 2);
    QCOMPARE(grid.SortedColumn(), -300);
    QCOMPARE(query.SQL(), (QStringList{u"Select Id, Name, Id * 2 AS Twice"_s, u"from xGrid"_s}));

    clickTitle(grid, 1);
    // The text is rebuilt from its tokens: a comma stands apart from the word before it.
    QCOMPARE(query.SQL(), QStringList{u"Select Id , Name , Id * 2 AS Twice from xGrid ORDER BY NAME ASC"_s});
    QCOMPARE(gridColumn(grid, u"Name"_s), (QStringList{u"Alpha0"_s, u"Bravo0"_s, u"charlie0"_s, u"delta0"_s}));
    QCOMPARE(grid.SortedColumn(), 1);
    // The SQL as it was before sorting stays available, line for line, through SavedSQL.
    QCOMPARE(grid.SavedSQL(), (QStringList{u"Select Id, Name, Id * 2 AS Twice"_s, u"from xGrid"_s}));
}

// Sixty rows in a grid 150 pixels high make the vertical range larger than 2. Each notch moves the
// scroll bar by exactly one row.
void TstMySortGrid::wheelMovesOneRowPerNotch()
{
    makeTable(60);
    TMySortGrid grid;
    grid.resize(300, 150);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.verticalScrollBar()->maximum() > 2);
    QCOMPARE(grid.verticalScrollBar()->value(), 0);
    wheel(grid, -120);
    QCOMPARE(grid.verticalScrollBar()->value(), 1);
    wheel(grid, -120);
    QCOMPARE(grid.verticalScrollBar()->value(), 2);
    // Three upward notches from 2 end at 0, not -1, so scrolling stops at the top.
    wheel(grid, 120);
    wheel(grid, 120);
    wheel(grid, 120);
    QCOMPARE(grid.verticalScrollBar()->value(), 0);
}

// With FillFullWidth on, the last column stretches until its right edge meets the viewport's. The
// horizontal scroll bar is turned off so it cannot change the viewport width.
void TstMySortGrid::lastColumnFillsTheWidth()
{
    makeTable(2);
    TMySortGrid grid;
    grid.setColumns({{u"Name"_s, u"Name"_s, 20}, {u"Id"_s, u"Number"_s, 6}});
    grid.setFillFullWidth(true);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(600, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    QCOMPARE(header->sectionViewportPosition(1) + header->sectionSize(1), grid.viewport()->width());
    // The design width for a 6-character column is 6 average character widths plus 8 pixels; for
    // example, 7-pixel characters give 6*7+8 = 50.
    const int designWidth = 6 * grid.fontMetrics().averageCharWidth() + 8;

    // Narrower than the columns: the last one keeps its own width.
    grid.resize(120, 200);
    // QTRY_COMPARE retries because the widths follow the resize through later events. At 120
    // pixels the Name column alone needs more room, so the last column keeps its design width.
    QTRY_COMPARE(header->sectionSize(1), designWidth);
    grid.resize(700, 200);
    QTRY_COMPARE(header->sectionViewportPosition(1) + header->sectionSize(1), grid.viewport()->width());
}

// A cell too narrow for its text shows the whole text on hover; one that fits shows none.
void TstMySortGrid::cutCellShowsItsTextInATooltip()
{
    makeTable(2);
    TMySortGrid grid;
    grid.setColumns({{u"Name"_s, u"Name"_s, 20}, {u"Id"_s, u"Number"_s, 6}});
    grid.resize(400, 200);
    grid.setDataSet(m_table);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex name = grid.model()->index(0, 0);
    const QString text = name.data().toString();
    // Sends the ToolTip help event a real hover would produce at the cell's centre, and returns
    // the text shown, or an empty string if no tip appeared.
    const auto hover = [&grid](const QModelIndex &index) {
        const QPoint at = grid.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(name), QString());

    // Halving the section below the text's pixel width cuts the cell off, so the tip must now
    // carry the full text.
    grid.horizontalHeader()->resizeSection(0, grid.fontMetrics().horizontalAdvance(text) / 2);
    QCOMPARE(hover(name), text);
    // Hides the tip so it does not stay visible after this test.
    QToolTip::hideText();
}

// QTEST_MAIN creates the QApplication that the widgets, clipboard and event sending need, then
// runs the slots.
QTEST_MAIN(TstMySortGrid)

#include "tst_mysortgrid.moc"
