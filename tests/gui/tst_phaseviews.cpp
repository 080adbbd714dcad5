#include "widgets/mainwindow/outbridgemainfrm.h"
#include "worktables/phasegridmodel.h"
#include "widgets/review/phaseviews.h"
#include "base/settings/apprec.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "takeoff/takeoffenv.h"
#include "windowstandins.h"
#include "db/session.h"
#include "db/table.h"
#include "worktablefixture.h"

#include <QFontMetrics>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Answers every message box that comes up with OK and keeps its text.
class MessageBoxAnswer : public QObject
{
public:
    // Message boxes run their own modal loop, so a 20 ms timer checks for one from inside that
    // loop. Other kinds of modal widget are left alone.
    MessageBoxAnswer()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text());
            box->accept();
        });
        timer->start(20);
    }
    QStringList texts;
};

using db::FieldType;

using worktablefixture::makeTable;

// Phases 1 and 2 have working rows; phase 3 has a takeoff line in the project but nothing
// in the working tables; phase 4 has no takeoff line at all.
void writeProject(const QString &folder, bool withPhaseTable)
{
    using paradox::FieldType;
    // Leaving out phase.db is what the missing-phase-table test relies on.
    if (withPhaseTable) {
        paradox::TableWriter phases(folder, QStringLiteral("phase.db"),
                                    {{QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                                     {QStringLiteral("NAME"), FieldType::Alpha, 20},
                                     {QStringLiteral("DESCT"), FieldType::Alpha, 40}},
                                    1);
        phases.append({1, QStringLiteral("Phase 1"), QStringLiteral("Ground floor")});
        phases.append({2, QStringLiteral("Phase 2"), QStringLiteral("Upper floor")});
        phases.append({3, QStringLiteral("Phase 3"), QStringLiteral("Roof")});
        phases.append({4, QStringLiteral("Phase 4"), QStringLiteral("Not started")});
        phases.close();
    }
    paradox::TableWriter lines(folder, QStringLiteral("Toff_prd.db"),
                               {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::Long, 4},
                                {QStringLiteral("LINK_PHS"), FieldType::Long, 4},
                                {QStringLiteral("QTY"), FieldType::Number, 8}},
                               1);
    const QList<std::pair<int, int>> lineToPhase{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}};
    for (const auto &[line, phase] : lineToPhase)
        lines.append({line, phase, 1.0});
    lines.close();
}

// mixedUnits adds two cost lines of different units to the shelf's group.
void writeWorkingTables(db::Session &session, const QString &folder, bool mixedUnits = false)
{
    makeTable(session, folder, QStringLiteral("xLocation"),
              {{QStringLiteral("LOCATION"), FieldType::String}, {QStringLiteral("LINK_LOC"), FieldType::Integer}},
              {{QStringLiteral("Kitchen"), 1}, {QStringLiteral("Bath"), 2}});
    // Values follow the xTkItems field order. The size is fixed for every item, and PHASE is the
    // phase's name text next to its numeric link.
    const auto item = [](int line, double qty, const char *name, const char *spec, int loc, int phase) {
        return QVariantList{line, qty, QString::fromLatin1(name), 30.0, 34.5, 24.0, QString::fromLatin1(spec),
                            QStringLiteral("Phase %1").arg(phase), loc, phase};
    };
    makeTable(session, folder, QStringLiteral("xTkItems"),
              {{QStringLiteral("LINEID"), FieldType::Integer}, {QStringLiteral("QTY"), FieldType::Float},
               {QStringLiteral("ITEM"), FieldType::String}, {QStringLiteral("WIDTH"), FieldType::Float},
               {QStringLiteral("HEIGHT"), FieldType::Float}, {QStringLiteral("DEPTH"), FieldType::Float},
               {QStringLiteral("SPECIFICATION"), FieldType::String}, {QStringLiteral("PHASE"), FieldType::String},
               {QStringLiteral("LINK_LOC"), FieldType::Integer}, {QStringLiteral("LINK_PHS"), FieldType::Integer}},
              {item(1, 2, "Base cabinet", "Maple|Doors|Blum", 1, 1), item(2, 1, "Wall cabinet", "Maple|Doors|Blum", 2, 1),
               item(3, 4, "Shelf", "None|None|None", 1, 1), item(4, 7, "Vanity", "Oak|Slab|None", 2, 2)});
    // The first value links a cost to a takeoff line. Judging by the expected grids, type "C" rows
    // land in Materials and "L" rows in Labor.
    const auto cost = [](int line, const char *type, double qty, const char *code, const char *desct,
                         const char *uom = "Each") {
        return QVariantList{line, QString::fromLatin1(type), qty, QStringLiteral("Lib"), QStringLiteral("Cat"),
                            QString::fromLatin1(code), QString::fromLatin1(desct), QString::fromLatin1(uom)};
    };
    QList<QVariantList> costs{cost(1, "C", 1000.0, "PLY", "Maple Plywood"), cost(2, "C", 234.5, "PLY", "Maple Plywood"),
                              cost(1, "L", 2.5, "LAB-ASSY", "Assembly"), cost(4, "L", 3.0, "LAB-ASSY", "Assembly"),
                              cost(4, "C", 8.0, "PLY", "Oak Plywood")};
    if (mixedUnits) {
        costs.append(cost(3, "C", 2.0, "PLY", "Maple Plywood cut to the shelf's size and edged on both long sides", "SHT"));
        costs.append(cost(3, "C", 12.0, "HW", "Shelf pin", "EA"));
    }
    makeTable(session, folder, QStringLiteral("xTkCosts"),
              {{QStringLiteral("LINK_TAKEOFFPRD"), FieldType::Integer}, {QStringLiteral("GRPTYPE"), FieldType::String},
               {QStringLiteral("QTY"), FieldType::Float}, {QStringLiteral("LIBRARY"), FieldType::String},
               {QStringLiteral("CATEGORY"), FieldType::String}, {QStringLiteral("CATEXPORT"), FieldType::String},
               {QStringLiteral("DESCT"), FieldType::String}, {QStringLiteral("UOM"), FieldType::String}},
              costs);
}

// Texts of one column of a grid, group rows as "[value]", records indented below them.
QStringList gridColumn(const TPhaseGrid *grid, int column)
{
    // Handles two levels only: each top-level row is a group, written bracketed, followed by its
    // child rows. A group with an empty value shows as "[]".
    QStringList texts;
    const QAbstractItemModel *model = grid->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        texts.append(QLatin1Char('[') + model->index(g, column).data().toString() + QLatin1Char(']'));
        for (int r = 0; r < model->rowCount(group); ++r)
            texts.append(model->index(r, column, group).data().toString());
    }
    return texts;
}

// Pixels of the image in the colour, counted.
int countColour(const QImage &image, QColor colour)
{
    // Compares colours exactly, so anti-aliased pixels of a near colour are not counted.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Columns of the image holding any pixel darker than the background, first and last.
std::pair<int, int> inkSpan(const QImage &image)
{
    // A pixel counts as ink when its grey level is below 128. Each column stops at its first such
    // pixel. Returns {-1, -1} when the image has no ink at all.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

class TstPhaseViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pickingPhasesRefiltersTheGrids();
    void gridsHaveTheirColumns();
    void exportedPhaseIsStruckOut();
    void quantityCellsAlignRight();
    void missingPhaseTableClosesProject();
    void groupRowsAreReadable();
    void gridsSortFindAndCopy();
    void reopenKeepsThePhase();
    void failedOpenLeavesNoProject();

private:
    void start(bool withPhaseTable = true, bool mixedUnits = false);
    // Settings file the window reads while starting. Tests write it before start to preselect a
    // phase or mark one as exported.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("app/Outbridge.INI")); }
    QLabel *header() const { return m_window->findChild<QLabel *>(QStringLiteral("pnlHeaderCaption")); }

    TakeoffState m_takeoff;
    db::Session m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    TAppRec m_app;
    ServiceStandIns m_services;
    std::unique_ptr<db::Database> m_project;
    std::unique_ptr<db::Database> m_work;
    std::unique_ptr<TOutbridgeMainFrm> m_window;
    // Set by start. Until then it is null.
    TPhaseViews *m_views = nullptr;
};

// Every test gets its own temporary tree, so tables and the settings file never carry over from
// one test to the next.
void TstPhaseViews::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *sub : {"app", "temp", "project", "work"})
        QVERIFY(QDir().mkpath(m_dir->filePath(QString::fromLatin1(sub))));
    m_app = TAppRec();
}

// The window and its views use the databases and the session, so they go first. The databases are
// released before the session closes, and the folder is removed last.
void TstPhaseViews::cleanup()
{
    m_window.reset();
    m_project.reset();
    m_work.reset();
    m_session.Close();
    InitTakeoffRec(m_takeoff.env);
    m_dir.reset();
}

void TstPhaseViews::start(bool withPhaseTable, bool mixedUnits)
{
    const QString project = m_dir->filePath(QStringLiteral("project"));
    const QString work = m_dir->filePath(QStringLiteral("work"));
    writeProject(project, withPhaseTable);
    writeWorkingTables(m_session, work, mixedUnits);
    m_project = std::make_unique<db::Database>(QStringLiteral("ProjectAlias"), m_session);
    m_project->Params() << QStringLiteral("Path=") + project;
    m_work = std::make_unique<db::Database>(QStringLiteral("TempAlias"), m_session);
    m_work->Params() << QStringLiteral("Path=") + work;

    m_services = ServiceStandIns();
    // The short name returned here is the section name ("[Harbour]") that tests use in the
    // settings file.
    m_services.onOpenRec = [project] {
        TOpenRec choice;
        choice.Found = true;
        choice.ProjPath = project;
        choice.ShortName = QStringLiteral("Harbour");
        choice.LongName = QStringLiteral("Harbour Homes");
        return choice;
    };
    const AppFolders folders{m_dir->filePath(QStringLiteral("app")), m_dir->filePath(QStringLiteral("temp")),
                             QStringLiteral("outbridge"), {}, QString()};
    m_window = std::make_unique<TOutbridgeMainFrm>(m_app, m_takeoff.env, folders, m_services.services());
    m_views = new TPhaseViews(*m_window, m_app, m_takeoff.env, m_session);
    m_views->install();
    m_window->show();
    // Start-up finishes after show returns, so this waits until the window reports it has started.
    QTRY_VERIFY(m_window->isStarted());
}

void TstPhaseViews::pickingPhasesRefiltersTheGrids()
{
    // Phase 2 was selected when the project was last open.
    QFile ini(iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Harbour]\r\nMRU_PHASE=\r\nPHASE_INDEX=1\r\n");
    ini.close();
    start();

    QComboBox *combo = m_window->ComboBoxPhases;
    // Combo entries are "name - description", and phase 4 is absent.
    QCOMPARE(combo->count(), 3);    // phase 4 has no takeoff line
    QCOMPARE(combo->itemText(0), QStringLiteral("Phase 1 - Ground floor"));
    QCOMPARE(combo->currentText(), QStringLiteral("Phase 2 - Upper floor"));
    QCOMPARE(header()->text(), QStringLiteral("Records=1"));
    QCOMPARE(gridColumn(m_views->wwGridTakeoff, 5), (QStringList{QStringLiteral("[]"), QStringLiteral("Vanity")}));
    QCOMPARE(m_app.Export.LinkPhs, 2);

    // Pick the first phase from the opened list with the mouse.
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QRect entry = list->visualRect(list->model()->index(0, 0));
    // Item height is fixed at 20 pixels. The same height is used for the entry images painted in
    // the struck-out test.
    QCOMPARE(entry.height(), 20);
    // The list ignores a release that comes too soon after it opened, as from the opening click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseMove(list->viewport(), entry.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTRY_VERIFY(!list->isVisible());

    QCOMPARE(m_app.Export.PhaseIndex, 0);
    QCOMPARE(m_app.Export.LinkPhs, 1);
    QCOMPARE(m_app.Export.ItemLines, 3);
    QCOMPARE(header()->text(), QStringLiteral("Records=3"));
    // Rows group by specification: two items under "Maple|Doors|Blum" and one under
    // "None|None|None". Group rows leave the other columns empty.
    QCOMPARE(gridColumn(m_views->wwGridTakeoff, 0),
             (QStringList{QStringLiteral("[Maple|Doors|Blum]"), QString(), QString(),
                          QStringLiteral("[None|None|None]"), QString()}));
    // Within a group the rows come by location, so the Bath wall cabinet (location 2) comes before
    // the Kitchen base cabinet (location 1).
    QCOMPARE(gridColumn(m_views->wwGridTakeoff, 3),
             (QStringList{QStringLiteral("[]"), QStringLiteral("Bath"), QStringLiteral("Kitchen"), QStringLiteral("[]"),
                          QStringLiteral("Kitchen")}));
    // The group row sums its rows, and here it repeats the single merged 1,234.50 row.
    QCOMPARE(gridColumn(m_views->wwGridMaterials, 3),
             (QStringList{QStringLiteral("[1,234.50]"), QStringLiteral("1,234.50")}));
    QCOMPARE(gridColumn(m_views->wwDBGrid1, 0), (QStringList{QStringLiteral("[LAB-ASSY]"), QString()}));
    QCOMPARE(gridColumn(m_views->wwDBGrid1, 3), (QStringList{QStringLiteral("[2.50]"), QStringLiteral("2.50")}));
    QVERIFY(m_views->wwGridTakeoff->isExpanded(m_views->wwGridTakeoff->model()->index(1, 0)));

    // Down twice with the keyboard: phase 3 has takeoff lines but no working rows.
    combo->setFocus();
    // Each Down key press changes the phase immediately, with no confirmation step.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(header()->text(), QStringLiteral("Records=1"));
    QCOMPARE(gridColumn(m_views->wwGridMaterials, 5), (QStringList{QStringLiteral("[]"), QStringLiteral("Oak Plywood")}));
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(m_app.Export.LinkPhs, 3);
    QCOMPARE(header()->text(), QStringLiteral("Records=0"));
    for (TPhaseGrid *grid : {m_views->wwGridTakeoff, m_views->wwGridMaterials, m_views->wwDBGrid1})
        QCOMPARE(grid->model()->rowCount(), 0);
}

// Each grid is checked for its tab, its column titles, sortable headers, read-only cells and
// whole-row selection. Column proportions are then checked for the Items grid.
void TstPhaseViews::gridsHaveTheirColumns()
{
    start();
    const struct
    {
        TPhaseGrid *grid;
        const char *tab;
        QStringList titles;
    } grids[] = {
        {m_views->wwGridTakeoff, "Items",
         {"SpecGroup", "Phase", "LineID", "Location", "Qty", "Item", "Width", "Height", "Depth"}},
        {m_views->wwGridMaterials, "Materials", {"SpecGroup", "Library", "Category", "Qty", "Uom", "Material"}},
        {m_views->wwDBGrid1, "Labor", {"CostCode", "Library", "Category", "Qty", "Uom", "Labor"}},
    };
    QTabWidget *tabs = m_window->PageControl1;
    for (const auto &g : grids) {
        QCOMPARE(tabs->tabText(tabs->indexOf(g.grid->parentWidget())), QString::fromLatin1(g.tab));
        QStringList titles;
        for (int c = 0; c < g.grid->model()->columnCount(); ++c)
            titles.append(g.grid->model()->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(titles, g.titles);
        // A click on a title sorts.
        QVERIFY(g.grid->header()->sectionsClickable());
        QCOMPARE(g.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(g.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // Columns keep their proportions (Item 44 to LineID 8) as the window grows; the selected
    // phase, the same on every row, is not shown.
    TPhaseGrid *items = m_views->wwGridTakeoff;
    QVERIFY(items->isColumnHidden(1));
    tabs->setCurrentWidget(items->parentWidget());
    QTRY_VERIFY(items->isVisible());
    // Ratio of the Item column (5) to the LineID column (2). It must start near 44/8 = 5.5, within
    // 0.6, and stay within 0.1 of that start after the resize.
    const double before = double(items->columnWidth(5)) / items->columnWidth(2);
    m_window->resize(1400, 700);
    QTRY_VERIFY(items->viewport()->width() > 1200);
    QVERIFY(qAbs(double(items->columnWidth(5)) / items->columnWidth(2) - before) < 0.1);
    QVERIFY(qAbs(44.0 / 8.0 - before) < 0.6);
    int total = 0;
    for (int c = 0; c < items->model()->columnCount(); ++c)
        total += items->isColumnHidden(c) ? 0 : items->columnWidth(c);
    // The visible columns fill the viewport to within 10 pixels, so no space is left over and
    // nothing scrolls.
    QVERIFY(qAbs(total - items->viewport()->width()) < 10);
}

// MRU_PHASE=1 in the settings file marks phase 1 as exported at start.
void TstPhaseViews::exportedPhaseIsStruckOut()
{
    QFile ini(iniPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Harbour]\r\nMRU_PHASE=1\r\nPHASE_INDEX=0\r\n");
    ini.close();
    start();
    QVERIFY(m_app.Export.Phases.at(0).Exported);
    QVERIFY(!m_app.Export.Phases.at(1).Exported);

    const auto entryImage = [this](int index) {
        QImage image(400, 20, QImage::Format_RGB32);
        // Red is the unpainted colour. A full paint leaves no red, and an entry that is not drawn
        // leaves all 8000 (400 × 20) pixels red.
        image.fill(Qt::red);
        QPainter painter(&image);
        m_views->ComboBoxPhasesDrawItem(&painter, index, image.rect(), QStyle::State_None);
        return image;
    };
    // Exported: black text with its strike-out line on the grey; otherwise white text.
    const QImage exported = entryImage(0);
    QVERIFY(countColour(exported, Qt::black) > 0);
    QCOMPARE(countColour(exported, Qt::white), 0);
    QCOMPARE(countColour(exported, Qt::red), 0);
    const QImage plain = entryImage(1);
    QVERIFY(countColour(plain, Qt::white) > 0);
    QCOMPARE(countColour(plain, Qt::black), 0);
    // The strike-out is one unbroken line through the whole text.
    int longestRun = 0;
    // Longest unbroken horizontal run of black pixels on any row. It must cover at least 80% of
    // the ink span. For ink from x = 10 to 110 that means a run of at least 80 pixels.
    for (int y = 0; y < exported.height(); ++y) {
        int run = 0;
        for (int x = 0; x < exported.width(); ++x) {
            run = exported.pixelColor(x, y) == QColor(Qt::black) ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    const auto [first, last] = inkSpan(exported);
    QVERIFY2(longestRun >= (last - first) * 8 / 10, qPrintable(QString::number(longestRun)));
    // The text starts at least one font point size in from the left edge.
    QVERIFY(first >= m_window->ComboBoxPhases->font().pointSize());
    // Entries beyond the phase list are not drawn.
    QCOMPARE(countColour(entryImage(7), Qt::red), 400 * 20);

    // The closed selector shows the chosen exported phase struck out too, until Clear Log.
    m_window->setFocus();
    // The closed combo is grabbed after focus moves, and the test waits until the struck-out text
    // shows in that grab.
    QTRY_VERIFY(countColour(m_window->ComboBoxPhases->grab().toImage(), Qt::black) > 0);
    QToolButton *clearLog = m_window->findChild<QToolButton *>(QStringLiteral("tbClearLog"));
    QVERIFY(clearLog->isEnabled());
    // Clear Log clears the exported flag, and both the list entry and the closed combo then draw
    // without black.
    QTest::mouseClick(clearLog, Qt::LeftButton);
    QVERIFY(!m_app.Export.Phases.at(0).Exported);
    QCOMPARE(countColour(entryImage(0), Qt::black), 0);
    QCOMPARE(countColour(m_window->ComboBoxPhases->grab().toImage(), Qt::black), 0);
}

// Only the quantity column uses custom drawing. It aligns right with a 4-pixel margin and falls
// back to the left edge when the text does not fit.
void TstPhaseViews::quantityCellsAlignRight()
{
    start();
    TPhaseGrid *materials = m_views->wwGridMaterials;
    // First row of the first group, in the quantity column.
    const QModelIndex qty = materials->model()->index(0, 3, materials->model()->index(0, 0));
    QCOMPARE(qty.data().toString(), QStringLiteral("1,234.50"));

    const auto cellImage = [&](int width, const QModelIndex &index) {
        QImage image(width, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = materials->font();
        option.palette = materials->palette();
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        const bool drawn = TPhaseViews::wwGridMaterialsDrawDataCell(&painter, option, index);
        return std::pair{drawn, image};
    };

    // A wide cell ends the text 4 pixels before its right edge.
    const auto [wideDrawn, wide] = cellImage(160, qty);
    QVERIFY(wideDrawn);
    const auto [wideFirst, wideLast] = inkSpan(wide);
    // Last ink must be between 153 and 156: the right margin allows up to 3 pixels of slack for
    // the glyph edge.
    QVERIFY2(wideLast <= 160 - 4 && wideLast >= 160 - 4 - 3, qPrintable(QString::number(wideLast)));
    // ... and begins where the text's width puts it, whatever the platform's font.
    const int textWidth = QFontMetrics(materials->font()).horizontalAdvance(qty.data().toString());
    // Computed from font metrics, so it holds whatever font the platform uses. For text 50 pixels
    // wide, first ink must be at 103 or further right.
    QVERIFY2(wideFirst >= 160 - 4 - textWidth - 3 && wideFirst > 4, qPrintable(QString::number(wideFirst)));
    // A cell narrower than the text shows it from the left edge.
    const auto [narrowDrawn, narrow] = cellImage(20, qty);
    QVERIFY(narrowDrawn);
    QVERIFY(inkSpan(narrow).first >= 0 && inkSpan(narrow).first <= 2);
    // Other fields keep the default drawing.
    QVERIFY(!cellImage(160, qty.siblingAtColumn(4)).first);
}

// Without phase.db, start ends in one message box, and the project is closed again with the window
// reset to its empty state.
void TstPhaseViews::missingPhaseTableClosesProject()
{
    MessageBoxAnswer answer;
    start(false);

    QTRY_COMPARE(answer.texts.size(), 1);
    // The table is named once, and the advice points to something that exists.
    const QString text = answer.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("The phases of project \"%1\" cannot be read.\r\n")
                                 .arg(m_takeoff.env.ProjectName)),
             qPrintable(text));
    // The table name appears exactly once in the message, in any case.
    QVERIFY2(text.count(QStringLiteral("PHASE.DB"), Qt::CaseInsensitive) == 1, qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("choose another project with File, Open Project.")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Preferences")));
    QVERIFY(!m_takeoff.env.ProjectOpen);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Outbridge(tm) - <no project active>"));
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("tbClearLog"))->isEnabled());
    QCOMPARE(m_window->ComboBoxPhases->count(), 0);
    // -1 stands for no selected phase once the project is closed.
    QCOMPARE(m_app.Export.LinkPhs, -1);
    QCOMPARE(m_views->wwGridTakeoff->model()->rowCount(), 0);
}

void TstPhaseViews::groupRowsAreReadable()
{
    // The mixed units put SHT and EA costs in the shelf's group, so that group's quantity and unit
    // stay blank while the Maple group keeps 1,234.50 Each.
    start(true, true);
    m_window->resize(900, 600);
    TPhaseGrid *materials = m_views->wwGridMaterials;
    m_window->PageControl1->setCurrentWidget(materials->parentWidget());
    QTRY_VERIFY(materials->isVisible());

    // Quantities are added up within one unit only: the shelf's group mixes sheets and each.
    QCOMPARE(gridColumn(materials, 0), (QStringList{QStringLiteral("[Maple|Doors|Blum]"), QString(),
                                                    QStringLiteral("[None|None|None]"), QString(), QString()}));
    QCOMPARE(gridColumn(materials, 3), (QStringList{QStringLiteral("[1,234.50]"), QStringLiteral("1,234.50"),
                                                    QStringLiteral("[]"), QStringLiteral("2.00"),
                                                    QStringLiteral("12.00")}));
    QCOMPARE(gridColumn(materials, 4), (QStringList{QStringLiteral("[Each]"), QStringLiteral("Each"), QStringLiteral("[]"),
                                                    QStringLiteral("SHT"), QStringLiteral("EA")}));

    // Group rows span the whole row, so a narrow first column never cuts the group's name.
    for (TPhaseGrid *grid : {m_views->wwGridTakeoff, materials, m_views->wwDBGrid1}) {
        for (int g = 0; g < grid->model()->rowCount(); ++g)
            QVERIFY(grid->isFirstColumnSpanned(g, QModelIndex()));
    }
    const QModelIndex group = materials->model()->index(0, 0);
    // A 30-pixel first column. The row is grabbed 400 pixels wider than the cell, and dark ink
    // past x = 60 shows that the group name runs on beyond the column.
    materials->setColumnWidth(0, 30);
    // A spanned group row has no tooltip even when its first column is this narrow.
    QCOMPARE(materials->cellToolTip(group), QString());
    const QImage row = materials->viewport()->grab(materials->visualRect(group).adjusted(0, 0, 400, 0)).toImage();
    // The name is drawn past the narrow first column.
    int lastInk = -1;
    for (int x = 0; x < row.width(); ++x)
        for (int y = 0; y < row.height(); ++y)
            if (qGray(row.pixel(x, y)) < 100)
                lastInk = std::max(lastInk, x);
    QVERIFY2(lastInk > 60, qPrintable(QString::number(lastInk)));

    // A cut cell tells its whole text in a tooltip; one that shows all of it does not.
    const QModelIndex longName = materials->model()->index(0, 5, materials->model()->index(1, 0));
    QVERIFY(longName.data().toString().startsWith(QStringLiteral("Maple Plywood cut")));
    materials->setColumnWidth(5, 60);
    QCOMPARE(materials->cellToolTip(longName), longName.data().toString());
    const QModelIndex shortUnit = materials->model()->index(0, 4, materials->model()->index(1, 0));
    QCOMPARE(materials->cellToolTip(shortUnit), QString());

    // Resizing gives the columns their shares of the width again: no horizontal scroll bar,
    // also when the vertical one comes and goes.
    for (const QSize size : {QSize(900, 600), QSize(700, 300), QSize(1200, 700), QSize(640, 220)}) {
        m_window->resize(size);
        // A short wait lets the layout and the scroll bars settle before the widths are summed.
        QTest::qWait(20);
        int total = 0;
        for (int c = 0; c < materials->model()->columnCount(); ++c)
            total += materials->columnWidth(c);
        QVERIFY2(total <= materials->viewport()->width(), qPrintable(QStringLiteral("%1 > %2 at %3x%4")
                                                                     .arg(total).arg(materials->viewport()->width())
                                                                     .arg(size.width()).arg(size.height())));
        QVERIFY(!materials->horizontalScrollBar()->isVisible());
    }

    // The shares the user left survive into another grid of the same kind.
    const QList<int> shares = materials->columnShares();
    QCOMPARE(shares.size(), 6);
    TPhaseGrid copy(new PhaseGridModel(PhaseGridLayout::materials()));
    copy.resize(500, 200);
    copy.show();
    copy.setColumnShares(shares);
    QTRY_VERIFY(copy.viewport()->width() > 0);
    QVERIFY(qAbs(copy.columnShares().value(5) - shares.value(5)) <= 2);
}

void TstPhaseViews::reopenKeepsThePhase()
{
    start();
    QComboBox *combo = m_window->ComboBoxPhases;
    combo->setCurrentIndex(1);
    // The change handler is called directly after setting the index, and the test then checks the
    // stored phase link.
    m_window->ComboBoxPhasesChange();
    QCOMPARE(m_app.Export.LinkPhs, 2);
    // The settings file still says the first phase; a rebuild for new preferences keeps the second.
    m_window->ReopenProject();
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(m_app.Export.LinkPhs, 2);
    QCOMPARE(header()->text(), QStringLiteral("Records=1"));
    QVERIFY(m_takeoff.env.ProjectOpen);
}

void TstPhaseViews::failedOpenLeavesNoProject()
{
    start();
    QVERIFY(m_window->ComboBoxPhases->count() > 0);
    const QString gone = m_dir->filePath(QStringLiteral("gone"));
    m_services.onOpenRec = [gone] {
        TOpenRec choice;
        choice.MissingTitle = QStringLiteral("Lakeside Dental");
        choice.MissingFolder = gone;
        return choice;
    };
    MessageBoxAnswer answer;
    m_window->DoOpen();
    QTRY_COMPARE(answer.texts.size(), 1);
    // After the first box, a further wait shows that no second box comes.
    QTest::qWait(100);
    // One message, naming the project and its folder.
    QCOMPARE(answer.texts.size(), 1);
    QCOMPARE(answer.texts.first(), QStringLiteral("Project \"Lakeside Dental\" cannot be opened: its folder was not "
                                                  "found.\r\n")
                                       + QDir::toNativeSeparators(gone));
    // Nothing of the project before stays on screen or usable.
    QVERIFY(!m_takeoff.env.ProjectOpen);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Outbridge(tm) - <no project active>"));
    QCOMPARE(m_window->statusText(0), QStringLiteral("<Project not found>"));
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("tbExport"))->isEnabled());
    QVERIFY(!m_window->findChild<QToolButton *>(QStringLiteral("tbClearLog"))->isEnabled());
    QCOMPARE(m_window->ComboBoxPhases->count(), 0);
    QCOMPARE(header()->text(), QStringLiteral("Records=0"));
    QCOMPARE(m_views->wwGridTakeoff->model()->rowCount(), 0);
    // The main notebook goes back to its splash page.
    QCOMPARE(m_window->findChild<QStackedWidget *>(QStringLiteral("NotebookMain"))->currentWidget()->objectName(),
             QStringLiteral("Splash"));

    // A title the project list does not hold names the list it looked in.
    m_services.onOpenRec = [] {
        TOpenRec choice;
        choice.MissingTitle = QStringLiteral("Nowhere");
        return choice;
    };
    // The expected message names the project list's folder, which is the data path plus "System",
    // again with native separators.
    m_takeoff.env.DataPath = m_dir->filePath(QStringLiteral("data"));
    m_window->DoOpen();
    QTRY_COMPARE(answer.texts.size(), 2);
    QCOMPARE(answer.texts.last(), QStringLiteral("Project \"Nowhere\" is not in the project list of ")
                                      + QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("data/System")))
                                      + QLatin1Char('.'));
}

// A click on a title sorts within the groups, the find box keeps the rows that hold its
// text, Ctrl+C copies the selected rows as tab-separated lines.
void TstPhaseViews::gridsSortFindAndCopy()
{
    // Column 5 is Item. Clicks land 4 pixels into the title so each one hits the intended section.
    start();
    TPhaseGrid *items = m_views->wwGridTakeoff;
    m_window->PageControl1->setCurrentWidget(items->parentWidget());
    QTRY_VERIFY(items->isVisible());
    QHeaderView *titles = items->header();
    const auto clickTitle = [titles](int column) {
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 4, titles->height() / 2));
    };
    // As read: by location, Bath before Kitchen.
    const QStringList asRead{"[]", "Wall cabinet", "Base cabinet", "[]", "Shelf"};
    QCOMPARE(gridColumn(items, 5), asRead);
    // The first click sorts only inside each group: "Base cabinet" moves ahead of "Wall cabinet",
    // and the groups keep their order.
    clickTitle(5);
    QCOMPARE(gridColumn(items, 5), (QStringList{"[]", "Base cabinet", "Wall cabinet", "[]", "Shelf"}));
    QVERIFY(titles->isSortIndicatorShown());
    // The second click gives back the as-read order, which for these two rows is also the reverse
    // of the first sort. The group stays expanded afterwards.
    clickTitle(5);
    QCOMPARE(gridColumn(items, 5), asRead);
    QVERIFY(items->isExpanded(items->model()->index(0, 0)));

    QLineEdit *find = m_views->edtFindItems;
    QVERIFY(find->isVisible());
    // Ctrl+F from anywhere in the window goes to the box of the grid on show.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->ComboBoxPhases->setFocus();
    QTest::keyClick(m_window->ComboBoxPhases, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(find->hasFocus());
    // Upper-case text still matches "Shelf", so the search ignores case, and a group with no
    // matching row disappears.
    QTest::keyClicks(find, QStringLiteral("SHELF"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(gridColumn(items, 5), (QStringList{"[]", "Shelf"}));
    // Escape clears the filter and hands focus back to the grid. The restore is waited for, since
    // it may not happen at once.
    QTest::keyClick(find, Qt::Key_Escape);
    QTRY_COMPARE(gridColumn(items, 5).size(), 5);
    QVERIFY(items->hasFocus());

    const QModelIndex maple = items->model()->index(0, 0);
    items->setFocus();
    // The rows are selected in reverse: row 1, the Bath wall cabinet, then row 0. The copy still
    // comes out in the grid's order.
    items->selectionModel()->select(items->model()->index(1, 0, maple),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    items->selectionModel()->select(items->model()->index(0, 0, maple),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(items, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 2);
    // In the grid's order, every shown column, the group's value in front.
    QVERIFY2(copied.at(0).startsWith(QStringLiteral("Maple|Doors|Blum\t2\tBath\t")), qPrintable(copied.at(0)));
    QVERIFY(copied.at(1).contains(QStringLiteral("\tBase cabinet\t")));
    // Nine columns minus the hidden Phase column leave 8 fields, joined by 7 tabs.
    QCOMPARE(copied.at(0).count(QLatin1Char('\t')), 7);
}

QTEST_MAIN(TstPhaseViews)
#include "tst_phaseviews.moc"
