/*
 * Shows the takeoff, materials and labor rows of the chosen phase in three grouped tree grids on
 * the main window's tabs, and fills the phase selector above them. TPhaseViews owns the setup: it
 * gives the queries their SQL, styles the selector and draws both its entries and its closed face,
 * and puts each grid under a find box. FillPhaseNames lists the phases and ComboBoxPhasesChange
 * reads the rows of the chosen phase. Both reads go through readBeside, each on a fresh
 * db::Session, and a failure there empties the grids and shows a warning rather than ending the
 * run. TPhaseGrid keeps fractional column widths that it scales to the viewport so the columns
 * fill it exactly, and it can save and restore them as per-mille shares.
 */
#include "widgets/review/phaseviews.h"

#include "widgets/mainwindow/outbridgemainfrm.h"
#include "worktables/phasegrids.h"
#include "worktables/phaselist.h"
#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "db/session.h"
#include "takeoff/takeoffenv.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QHelpEvent>

#include <QFileInfo>

#include <atomic>
#include <cmath>

namespace {

// Background of the selector: its closed face through the palette and, in ComboBoxPhasesDrawItem,
// every unselected list entry.
const QColor selectorGrey(128, 128, 128);
// Fixed pixel height of each selector entry, whatever the font.
constexpr int selectorItemHeight = 20;
// Pixels kept between a Qty cell's right edge and its right-aligned text.
constexpr int qtyMargin = 4;

// The selector's list entries, drawn by the phase views.
class PhaseEntryDelegate : public QStyledItemDelegate
{
public:
    // Draws nothing itself: each entry is passed by row to ComboBoxPhasesDrawItem, so the list and
    // the closed face use one drawing.
    PhaseEntryDelegate(const TPhaseViews &views, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_views(views)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_views.ComboBoxPhasesDrawItem(painter, index.row(), option.rect, option.state);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Keeps the default width and fixes only the height.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), selectorItemHeight);
    }

private:
    const TPhaseViews &m_views;
};

// The totals grids draw their "Qty" cells themselves; every other cell is the default.
class QtyCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Any column other than Qty is refused by the static painter and falls back to the default
        // painting, which gets the untouched option because it initialises its own.
        if (!TPhaseViews::wwGridMaterialsDrawDataCell(painter, opt, index))
            QStyledItemDelegate::paint(painter, option, index);
    }
};

// Binds the phase's link number through PhaseList::bindPhase, then opens the query.
void openPhase(db::Query &query, int linkPhs)
{
    PhaseList::bindPhase(query, linkPhs);
    query.Open();
}

} // namespace

// Read-only tree grid over a PhaseGridModel, with whole-row extended selection and column widths
// taken from the model's layout.
TPhaseGrid::TPhaseGrid(PhaseGridModel *model, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
{
    setObjectName(model->layout().name);
    // The grid becomes the model's parent, so the model is deleted with the grid.
    model->setParent(this);
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setWordWrap(true);
    setUniformRowHeights(false);
    setSortingEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView *titles = header();
    titles->setSectionsMovable(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // A click on a title sorts within the groups; the arrow shows by which column.
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(false);
    // Column -1 means no column is sorted until a title is clicked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    connect(titles, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // The arrow shows only for a real column; -1 clears it.
        header()->setSortIndicatorShown(column >= 0);
        m_model->sort(column, order);
        // Expansion and spanning are applied again because the sort reorders the model's rows.
        showGroups();
    });

    const QList<PhaseGridColumn> &columns = model->layout().columns;
    for (const PhaseGridColumn &column : columns)
        m_widths.append(designWidth(column.width));
    for (int c = 0; c < m_widths.size(); ++c) {
        setColumnWidth(c, int(m_widths.at(c)));
        // A hidden column keeps its entry in m_widths, so the indices of m_widths stay equal to
        // the column numbers.
        setColumnHidden(c, !columns.at(c).shown);
    }

    auto *copy = new QAction(tr("&Copy"), this);
    copy->setObjectName(QStringLiteral("actCopyRows"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TPhaseGrid::copySelection);
    addAction(copy);
    // The context menu lists the grid's own actions, which is the Copy action added above.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // A column the user widens keeps its new share when the grid is resized later.
    connect(titles, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        // m_scaling is set while setWidths places the columns, so its rounded widths do not
        // overwrite the fractional ones kept in m_widths.
        if (!m_scaling && section >= 0 && section < m_widths.size())
            m_widths[section] = newSize;
    });
}

int TPhaseGrid::designWidth(int characters) const
{
    // Character count times the width of a '0' plus 4 pixels; for example, 10 characters at 7
    // pixels each give 74.
    return characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
}

void TPhaseGrid::showGroups()
{
    // Every group opens, so all of its rows show.
    expandAll();
    // Group rows are drawn across the whole row, so their value is never cut by the first
    // column's width.
    for (int g = 0; g < m_model->rowCount(); ++g)
        setFirstColumnSpanned(g, QModelIndex(), true);
}

bool TPhaseGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = cellToolTip(indexAt(help->pos()));
        if (text.isEmpty()) {
            QToolTip::hideText();
            // Accepted in viewportEvent but not shown; hideText removes a tooltip left over from
            // another cell.
            event->ignore();
        } else {
            // The cell's rectangle is passed so the tooltip goes away when the pointer leaves that
            // cell.
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        }
        return true;
    }
    const bool result = QTreeView::viewportEvent(event);
    // The viewport narrows when the vertical scroll bar appears, without the grid being
    // resized: the columns follow the viewport, so no horizontal bar comes with it.
    if (event->type() == QEvent::Resize)
        fitColumns(viewport()->width());
    return result;
}

// Visible columns 100 and 300 wide in an 800-pixel viewport are doubled on the first layout, to
// 200 and 600; a later resize from 800 to 600 scales each by 0.75. Hidden columns are never
// scaled.
void TPhaseGrid::fitColumns(int viewportWidth)
{
    // A factor of zero would shrink every width to nothing for good, so a viewport without width
    // is skipped.
    if (viewportWidth <= 0)
        return;
    double factor;
    if (m_laidOutWidth <= 0) {
        // The first layout spreads the design widths over the grid, as they filled it at design.
        double total = 0;
        for (int c = 0; c < m_widths.size(); ++c)
            total += isColumnHidden(c) ? 0.0 : m_widths.at(c);
        factor = total > 0 ? viewportWidth / total : 1.0;
    } else {
        factor = double(viewportWidth) / m_laidOutWidth;
    }
    // Stored before the widths are scaled, so the next call scales from this width.
    m_laidOutWidth = viewportWidth;
    for (int c = 0; c < m_widths.size(); ++c) {
        if (!isColumnHidden(c))
            m_widths[c] *= factor;
    }
    setWidths();
}

// Widths 33.4, 33.3 and 33.3 give running sums of 33.4, 66.7 and 100.0, which floor to 33, 66 and
// 100, so the columns become 33, 33 and 34 pixels. The 1e-6 keeps a sum such as 99.9999999 from
// flooring one pixel short.
void TPhaseGrid::setWidths()
{
    // Rounded on the running sum, so columns that share the width out fill it to the pixel
    // and never stick out by a rounding error.
    m_scaling = true;
    double sum = 0;
    int placed = 0;
    for (int c = 0; c < m_widths.size(); ++c) {
        if (isColumnHidden(c))
            continue;
        sum += m_widths.at(c);
        const int right = int(std::floor(sum + 1e-6));
        // A column is at least 8 pixels wide, even when its share rounds to less.
        setColumnWidth(c, std::max(8, right - placed));
        placed = right;
    }
    m_scaling = false;
}

// Each width is given per mille of the last laid-out width, hidden columns included; for example,
// 200 of 800 gives 250. The list is empty before the first layout.
QList<int> TPhaseGrid::columnShares() const
{
    QList<int> shares;
    if (m_laidOutWidth <= 0)
        return shares;
    for (double w : m_widths)
        shares.append(int(std::lround(1000.0 * w / m_laidOutWidth)));
    return shares;
}

// The whole list is refused when its count differs from the column count or any share lies outside
// 5 to 5000. Shares are taken as widths against a width of 1000, so in an 800-pixel viewport a
// share of 250 becomes 200 pixels.
void TPhaseGrid::setColumnShares(const QList<int> &shares)
{
    if (shares.size() != m_widths.size())
        return;
    for (int share : shares) {
        if (share < 5 || share > 5000)
            return;
    }
    for (int c = 0; c < shares.size(); ++c)
        m_widths[c] = shares.at(c);
    m_laidOutWidth = 1000;
    // A grid not shown yet gets its fit from the viewport's first Resize event, which scales from
    // the width of 1000.
    if (viewport()->width() > 0)
        fitColumns(viewport()->width());
}

QString TPhaseGrid::selectedRowsText() const
{
    // Without a selection model there is nothing to copy.
    if (!selectionModel())
        return QString();
    // In the order the grid shows them, whatever order they were picked in.
    QModelIndexList rows = selectionModel()->selectedRows();
    // Sorting by screen position gives the grid's order even across expanded groups.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    return m_model->rowsAsText(rows);
}

void TPhaseGrid::copySelection()
{
    const QString text = selectedRowsText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TPhaseGrid::setFilterText(const QString &text)
{
    m_model->setFilterText(text);
    showGroups();
}

void TPhaseGrid::keyPressEvent(QKeyEvent *event)
{
    // Caught before QTreeView, whose own Copy handling would place only the current cell on the
    // clipboard.
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Places a group row's name, total and unit. drawRow and cellToolTip both call it, so the tooltip
// tests the same width that is drawn.
TPhaseGrid::GroupRowLayout TPhaseGrid::groupRowLayout(const QModelIndex &index, const QRect &row) const
{
    GroupRowLayout layout;
    const PhaseGridLayout &columns = m_model->layout();
    const int groupRow = index.row();
    // Column of the grouping field, or 0 when the layout lacks it.
    const int nameColumn = std::max(0, columns.indexOf(columns.groupField));
    const int qtyColumn = columns.indexOf(QStringLiteral("Qty"));
    const int uomColumn = columns.indexOf(QStringLiteral("Uom"));
    layout.nameText = m_model->index(groupRow, nameColumn).data().toString();
    if (qtyColumn >= 0)
        layout.totalText = m_model->index(groupRow, qtyColumn).data().toString();
    if (uomColumn >= 0)
        layout.unitText = m_model->index(groupRow, uomColumn).data().toString();

    QFont font = this->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int margin = 4;
    constexpr int gap = 16;
    // The text starts past the branch indentation.
    const int left = columnViewportPosition(0) + indentation() + margin;
    // The name may run to whichever lies further right: the row's edge or the end of the last
    // column.
    const int right = std::max(row.right(), columnViewportPosition(m_model->columnCount() - 1)
                                                + columnWidth(m_model->columnCount() - 1));
    const int nameEnd = left + metrics.horizontalAdvance(layout.nameText);

    // The total stands under "Qty", right-aligned as the column's cells are; when the value
    // reaches that far it follows the value instead.
    int end = nameEnd;
    if (!layout.totalText.isEmpty()) {
        const int width = metrics.horizontalAdvance(layout.totalText);
        // With the Qty column at x 300 and 80 wide and a total 30 wide, x is 300 + 80 - 4 - 30 =
        // 346. When the name ends at 340, x moves to 356, 16 pixels past the name.
        int x = columnViewportPosition(qtyColumn) + columnWidth(qtyColumn) - margin - width;
        x = std::max(x, nameEnd + gap);
        layout.total = QRect(x, row.top(), width + 1, row.height());
        end = x + width;
    }
    if (!layout.unitText.isEmpty()) {
        const int width = metrics.horizontalAdvance(layout.unitText);
        // The unit goes at least to the Uom column's left edge plus the margin, and at least 16
        // pixels past the total, or past the name when there is no total.
        const int x = std::max(columnViewportPosition(uomColumn) + margin, end + gap);
        layout.unit = QRect(x, row.top(), width + 1, row.height());
    }
    // The name's rectangle reaches the right edge less the margin; drawRow elides the name to that
    // width.
    layout.name = QRect(left, row.top(), std::max(0, right - margin - left), row.height());
    return layout;
}

void TPhaseGrid::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only group rows are drawn here.
    if (!index.data(PhaseGridModel::IsGroupRole).toBool()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // The group row covers the whole viewport, not only the columns.
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // The colour group follows focus, so a selected group row dims when the grid loses focus.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->fillRect(row, selected ? palette().brush(group, QPalette::Highlight)
                                    : palette().brush(group, QPalette::AlternateBase));
    // The branch arrow is kept in the indentation left of column 0.
    drawBranches(painter, QRect(columnViewportPosition(0), row.top(), indentation(), row.height()), index);

    QFont font = this->font();
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const GroupRowLayout layout = groupRowLayout(index, row);
    const QFontMetrics metrics(font);
    painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(layout.nameText, Qt::ElideRight, layout.name.width()));
    if (!layout.totalText.isEmpty())
        painter->drawText(layout.total, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.totalText);
    if (!layout.unitText.isEmpty())
        painter->drawText(layout.unit, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.unitText);
    painter->restore();
}

// Returns the cell's full text only when it is cut off; otherwise an empty string, so no tooltip
// shows.
QString TPhaseGrid::cellToolTip(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    const QRect cell = visualRect(index);
    if (index.data(PhaseGridModel::IsGroupRole).toBool()) {
        const QRect row(0, cell.top(), viewport()->width(), cell.height());
        const GroupRowLayout layout = groupRowLayout(index.siblingAtColumn(0), row);
        QFont font = this->font();
        font.setBold(true);
        // Measured in the same bold font drawRow uses.
        return QFontMetrics(font).horizontalAdvance(layout.nameText) > layout.name.width() ? layout.nameText
                                                                                          : QString();
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QString();
    QFont font = this->font();
    const QVariant modelFont = index.data(Qt::FontRole);
    if (modelFont.isValid())
        font = qvariant_cast<QFont>(modelFont);
    const QFontMetrics metrics(font);
    // One text margin on each side, taken from the style's focus-frame margin plus one.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int available = cell.width() - 2 * margin;
    if (metrics.horizontalAdvance(text) <= available)
        return QString();
    // Wrapped, the text may still fit when the row is tall enough.
    const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(1, available), 100000),
                                              Qt::TextWordWrap, text);
    // A word longer than the cell still gets a tooltip even when the wrapped text would fit the
    // row's height.
    return needed.width() > available || needed.height() > cell.height() ? text : QString();
}

// The three queries the views own when the session-only constructor is used, all on TempAlias.
struct TPhaseViews::OwnSources
{
    explicit OwnSources(db::Session &session)
        : qryTakeoff(session)
        , qryMaterials(session)
        , qryLabor(session)
    {
        for (db::Query *query : {&qryTakeoff, &qryMaterials, &qryLabor})
            query->setDatabaseName(QStringLiteral("TempAlias"));
    }

    db::Query qryTakeoff;
    db::Query qryMaterials;
    db::Query qryLabor;
};

// Uses the caller's three queries, which must outlive these views because only pointers to them
// are kept.
TPhaseViews::TPhaseViews(TOutbridgeMainFrm &mainFrm, TAppRec &appRec, TTakeoffRec &takeoffEnv,
                         db::Query &qryTakeoff, db::Query &qryMaterials, db::Query &qryLabor, db::Session &session)
    : QObject(&mainFrm)
    , qryChecklist(session)
    , m_mainFrm(mainFrm)
    , m_appRec(appRec)
    , m_takeoffEnv(takeoffEnv)
    , m_session(session)
    , m_combo(mainFrm.ComboBoxPhases)
{
    setUp(qryTakeoff, qryMaterials, qryLabor);
}

// Creates and owns its own three queries instead.
TPhaseViews::TPhaseViews(TOutbridgeMainFrm &mainFrm, TAppRec &appRec, TTakeoffRec &takeoffEnv, db::Session &session)
    : QObject(&mainFrm)
    , qryChecklist(session)
    , m_mainFrm(mainFrm)
    , m_appRec(appRec)
    , m_takeoffEnv(takeoffEnv)
    , m_session(session)
    , m_ownSources(std::make_unique<OwnSources>(session))
    , m_combo(mainFrm.ComboBoxPhases)
{
    setUp(m_ownSources->qryTakeoff, m_ownSources->qryMaterials, m_ownSources->qryLabor);
}

void TPhaseViews::setUp(db::Query &qryTakeoff, db::Query &qryMaterials, db::Query &qryLabor)
{
    m_qryTakeoff = &qryTakeoff;
    m_qryMaterials = &qryMaterials;
    m_qryLabor = &qryLabor;
    setObjectName(QStringLiteral("PhaseViews"));
    // The checklist reads ProjectAlias; the other queries keep the database they were given.
    qryChecklist.setDatabaseName(QStringLiteral("ProjectAlias"));
    qryChecklist.setSQL(PhaseList::checklistSql());
    m_qryTakeoff->setSQL(PhaseList::takeoffSql());
    m_qryMaterials->setSQL(PhaseList::materialsSql());
    m_qryLabor->setSQL(PhaseList::laborSql());

    // The selector: grey with white text in the header's font; its design entries go.
    m_combo->clear();
    QPalette palette = m_combo->palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
        palette.setColor(role, selectorGrey);
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
        palette.setColor(role, Qt::white);
    m_combo->setPalette(palette);
    // The popup list gets the same palette, so it is grey too.
    m_combo->view()->setPalette(palette);
    m_combo->setItemDelegate(new PhaseEntryDelegate(*this, m_combo));
    // Lets eventFilter replace the selector's painting.
    m_combo->installEventFilter(this);

    // The grids go on the three tab pages, whose layouts must already exist because addGrid calls
    // page->layout() without a check.
    wwGridTakeoff = new TPhaseGrid(new PhaseGridModel(PhaseGridLayout::takeoff()), m_mainFrm.tsItems);
    wwGridMaterials = new TPhaseGrid(new PhaseGridModel(PhaseGridLayout::materials()), m_mainFrm.tsMaterials);
    wwDBGrid1 = new TPhaseGrid(new PhaseGridModel(PhaseGridLayout::labor()), m_mainFrm.tsLabor);
    // Only the materials and labor grids draw their Qty cells themselves.
    wwGridMaterials->setItemDelegate(new QtyCellDelegate(wwGridMaterials));
    wwDBGrid1->setItemDelegate(new QtyCellDelegate(wwDBGrid1));
    // A find box above each grid: what is typed filters the grid a moment after the last key,
    // Esc empties it and goes back to the grid.
    const auto addGrid = [](QWidget *page, TPhaseGrid *grid, const QString &name) {
        auto *find = new QLineEdit(page);
        find->setObjectName(name);
        find->setClearButtonEnabled(true);
        find->setPlaceholderText(QStringLiteral("Find in these rows (Ctrl+F)"));
        find->setToolTip(QStringLiteral("Shows only the rows that hold this text"));
        auto *delay = new QTimer(find);
        delay->setSingleShot(true);
        delay->setInterval(250);
        // Each keystroke restarts the 250 ms timer, so the grid filters once typing pauses.
        QObject::connect(find, &QLineEdit::textChanged, delay, qOverload<>(&QTimer::start));
        QObject::connect(delay, &QTimer::timeout, grid, [grid, find] { grid->setFilterText(find->text()); });
        // Enter filters at once and stops the pending timer, so the grid does not filter a second
        // time.
        QObject::connect(find, &QLineEdit::returnPressed, grid, [grid, find, delay] {
            delay->stop();
            grid->setFilterText(find->text());
        });
        // WidgetShortcut: Esc works only while this find box has focus.
        auto *clear = new QShortcut(QKeySequence(Qt::Key_Escape), find, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(clear, &QShortcut::activated, find, [find, grid] {
            find->clear();
            grid->setFocus(Qt::ShortcutFocusReason);
        });
        page->layout()->addWidget(find);
        page->layout()->addWidget(grid);
        return find;
    };
    edtFindItems = addGrid(m_mainFrm.tsItems, wwGridTakeoff, QStringLiteral("edtFindItems"));
    edtFindMaterials = addGrid(m_mainFrm.tsMaterials, wwGridMaterials, QStringLiteral("edtFindMaterials"));
    edtFindLabor = addGrid(m_mainFrm.tsLabor, wwDBGrid1, QStringLiteral("edtFindLabor"));
    // Ctrl+F anywhere in the window goes to the find box of the grid on show.
    auto *focusFind = new QShortcut(QKeySequence::Find, &m_mainFrm);
    connect(focusFind, &QShortcut::activated, this, [this] {
        // Only the find box on the tab now shown is visible, so that box gets the focus.
        for (QLineEdit *find : {edtFindItems, edtFindMaterials, edtFindLabor}) {
            if (find->isVisible()) {
                find->setFocus(Qt::ShortcutFocusReason);
                find->selectAll();
            }
        }
    });
}

TPhaseViews::~TPhaseViews()
{
    // The window may already have taken the selector down with it.
    if (m_combo)
        m_combo->removeEventFilter(this);
    qryChecklist.Close();
}

void TPhaseViews::install()
{
    // Hands this object to the main window as its phase selector.
    m_mainFrm.setPhaseSelector(this);
}

void TPhaseViews::CloseChecklist()
{
    qryChecklist.Close();
    // Emptying the grids as well leaves no rows behind from the closed checklist.
    emptyGrids();
}

// Runs work on a new session through runBeside and returns the failure message, or an empty
// string. The lambda captures locals by reference, so this relies on runBeside returning only
// after the work has ended.
QString TPhaseViews::readBeside(const QString &status, const std::function<void(db::Session &)> &work,
                               std::function<void()> cancel)
{
    // The window's session gives the private folder; the new session starts without one.
    const QString privateDir = m_session.PrivateDir();
    QString error;
    m_mainFrm.runBeside(
        status,
        [&] {
            try {
                db::Session session;
                // The folder is used only when it exists as a folder.
                if (!privateDir.isEmpty() && QFileInfo(privateDir).isDir()) {
                    try {
                        session.setPrivateDir(privateDir);
                    } catch (const Failure &) {
                        // The engine then keeps its scratch files in the system's temporary folder.
                    }
                }
                // The work gets its own session, never m_session.
                work(session);
                session.Close();
            } catch (const Failure &failure) {
                error = failure.message();
            } catch (const std::exception &failure) {
                // Other exceptions carry their what() text, read in the local 8-bit encoding.
                error = QString::fromLocal8Bit(failure.what());
            }
        },
        std::move(cancel));
    return error;
}

// The selector is emptied and the phase list reset before anything is read, so without an open
// project the selector stays empty.
void TPhaseViews::FillPhaseNames()
{
    TExportRec &exportRec = m_appRec.Export;
    m_combo->clear();
    PhaseList::reset(exportRec);
    if (!m_takeoffEnv.ProjectOpen)
        return;

    // Read beside the window: the project's takeoff table is read whole for the list.
    QList<TPhaseRec> phases;
    QString error;
    QString project;
    try {
        // The checklist's folder is found on the window's session before the read starts.
        project = m_session.folderOf(qryChecklist.DatabaseName());
    } catch (const Failure &failure) {
        error = failure.message();
    }
    if (error.isEmpty())
        error = readBeside(QStringLiteral("Reading the phases of %1").arg(m_takeoffEnv.ProjectName),
                           [&](db::Session &session) { phases = PhaseGrids::readPhases(session, project); });
    if (!error.isEmpty()) {
        // On failure no phases remain, the project counts as closed and the main window's buttons
        // are switched off.
        exportRec.Phases.clear();
        exportRec.PhaseCount = 0;
        // The reason names the table; the advice is what the user can do about it.
        const QString text = QStringLiteral("The phases of project \"%1\" cannot be read.\r\n%2\r\n\r\n"
                                            "Check in Quantra that the project opens, or choose another "
                                            "project with File, Open Project.")
                                 .arg(m_takeoffEnv.ProjectName, error);
        DebugLog(text);
        QMessageBox::warning(&m_mainFrm, QStringLiteral("Outbridge"), text);
        m_takeoffEnv.ProjectOpen = false;
        m_mainFrm.SetButtons(false);
        return;
    }
    PhaseList::fill(exportRec, phases);

    for (int i = 0; i < exportRec.Phases.size(); ++i)
        m_combo->addItem(PhaseList::entryText(exportRec, i));
    // The previous PhaseIndex is restored only when it is in range; otherwise the first entry
    // stays current, as adding to an empty combo box makes it.
    if (exportRec.PhaseIndex >= 0 && exportRec.PhaseIndex < m_combo->count())
        m_combo->setCurrentIndex(exportRec.PhaseIndex);
}

void TPhaseViews::ComboBoxPhasesChange()
{
    TExportRec &exportRec = m_appRec.Export;
    // The three queries are closed before any new phase is chosen.
    m_qryTakeoff->Close();
    m_qryMaterials->Close();
    m_qryLabor->Close();
    if (!PhaseList::select(exportRec, m_combo->currentIndex())) {
        // No phase listed: nothing to filter by, so nothing is shown.
        emptyGrids();
        exportRec.ItemLines = 0;
        m_mainFrm.setHeaderCaption(QStringLiteral("Records=0"));
        return;
    }

    // Read beside the window, which goes on painting; the grids take the rows at once. A
    // cancelled read leaves the grids empty.
    const int linkPhs = exportRec.LinkPhs;
    // The status text is saved here and put back after a successful read.
    const QString before = m_mainFrm.statusText(0);
    // Atomic, because the cancel callback sets it while PhaseGrids::read polls it.
    std::atomic<bool> cancelled{false};
    std::optional<PhaseGrids::Rows> rows;
    QString workFolder;
    QString error;
    try {
        workFolder = m_session.folderOf(m_qryTakeoff->DatabaseName());
    } catch (const Failure &failure) {
        error = failure.message();
    }
    if (error.isEmpty())
        error = readBeside(
            QStringLiteral("Reading phase %1 for the grids").arg(PhaseList::entryText(exportRec, exportRec.PhaseIndex)),
            [&](db::Session &session) {
                rows = PhaseGrids::read(session, workFolder, linkPhs, [&cancelled] { return cancelled.load(); });
            },
            [&cancelled] { cancelled.store(true); });
    if (!error.isEmpty()) {
        // A working table that cannot be read leaves the grids empty rather than ending the run.
        emptyGrids();
        exportRec.ItemLines = 0;
        m_mainFrm.setHeaderCaption(QStringLiteral("Records=0"));
        const QString text = QStringLiteral("Phase view error\r\n") + error;
        DebugLog(text);
        QMessageBox::warning(&m_mainFrm, QStringLiteral("Outbridge"), text);
        return;
    }
    // An empty result without an error is taken as a cancelled read.
    if (!rows) {
        emptyGrids();
        exportRec.ItemLines = 0;
        m_mainFrm.setHeaderCaption(QStringLiteral("Records=0"));
        m_mainFrm.ShowStatus(0, QStringLiteral("Showing phase %1 cancelled")
                                    .arg(PhaseList::entryText(exportRec, exportRec.PhaseIndex)));
        return;
    }
    // The record count covers the takeoff rows only.
    exportRec.ItemLines = rows->items.recordCount();
    m_mainFrm.setHeaderCaption(QStringLiteral("Records=") + QLocale().toString(exportRec.ItemLines));
    showGrid(std::move(rows->items), wwGridTakeoff);
    showGrid(std::move(rows->materials), wwGridMaterials);
    showGrid(std::move(rows->labor), wwDBGrid1);
    m_mainFrm.ShowStatus(0, before);
}

void TPhaseViews::showGrid(PhaseGridModel::Rows rows, TPhaseGrid *grid)
{
    grid->gridModel()->setRows(std::move(rows));
    grid->showGroups();
}

void TPhaseViews::emptyGrids()
{
    // Clears the models only; the grids and their widths stay.
    for (TPhaseGrid *grid : {wwGridTakeoff, wwGridMaterials, wwDBGrid1})
        grid->gridModel()->clear();
}

// Shared by the list entries and the closed face. An index out of range, such as -1 when nothing
// is current, draws nothing.
void TPhaseViews::ComboBoxPhasesDrawItem(QPainter *painter, int index, const QRect &rect, QStyle::State state) const
{
    const QList<TPhaseRec> &phases = m_appRec.Export.Phases;
    if (index < 0 || index >= phases.size())
        return;
    const QPalette palette = m_combo->palette();
    const bool highlighted = state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(rect, highlighted ? palette.color(QPalette::Highlight) : selectorGrey);
    QColor textColor = highlighted ? palette.color(QPalette::HighlightedText) : QColor(Qt::white);
    QFont font = m_combo->font();
    // An exported phase is drawn struck out in black, even when it is highlighted.
    if (phases.at(index).Exported) {
        textColor = Qt::black;
        font.setStrikeOut(true);
    }
    painter->setFont(font);
    painter->setPen(textColor);
    // The text starts one point size in from the left edge, as many pixels as the font has points.
    const int indent = std::max(0, font.pointSize());
    const QRect textRect(rect.left() + indent, rect.top(), std::max(0, rect.width() - indent), rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      PhaseList::entryText(m_appRec.Export, index));
    painter->restore();
}

// Static, so QtyCellDelegate can call it; it returns true only when it has painted the cell.
bool TPhaseViews::wwGridMaterialsDrawDataCell(QPainter *painter, const QStyleOptionViewItem &option,
                                              const QModelIndex &index)
{
    if (index.data(PhaseGridModel::FieldNameRole).toString() != QStringLiteral("Qty"))
        return false;
    const QRect &cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->fillRect(cell, selected ? option.palette.brush(group, QPalette::Highlight)
                                     : option.palette.brush(group, QPalette::Base));
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;
    const QVariant modelFont = index.data(Qt::FontRole);
    if (modelFont.isValid())
        font = qvariant_cast<QFont>(modelFont);
    painter->setFont(font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // In a cell at x 300 that is 80 wide, a text 30 wide starts at 379 + 1 - 4 - 30 = 346. When
    // the cell is narrower than the text plus the margin, the text starts at the left edge and is
    // clipped.
    const int left = cell.width() < textWidth + qtyMargin ? cell.left() : cell.right() + 1 - qtyMargin - textWidth;
    painter->setClipRect(cell);
    painter->drawText(QRect(left, cell.top(), textWidth + 1, cell.height()), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
    return true;
}

bool TPhaseViews::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type first: the selector's own destructor sends it events, and comparing
    // with m_combo then would take a half-destroyed widget for a combo box.
    if (event->type() == QEvent::Paint && watched == m_combo) {
        paintSelectorFace();
        // Returning true stops the combo box's own painting.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TPhaseViews::paintSelectorFace()
{
    // The closed selector shows its entry drawn as in the list, so a struck-out phase stays
    // struck out when chosen.
    QPainter painter(m_combo);
    QStyleOptionComboBox option;
    option.initFrom(m_combo);
    // Drawn as a plain, non-editable face, with the entry painted into its edit field.
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    m_combo->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, m_combo);
    const QRect field = m_combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, m_combo);
    QStyle::State state = QStyle::State_None;
    // With focus, the current entry is drawn as highlighted.
    if (m_combo->hasFocus())
        state |= QStyle::State_Selected;
    ComboBoxPhasesDrawItem(&painter, m_combo->currentIndex(), field, state);
}
