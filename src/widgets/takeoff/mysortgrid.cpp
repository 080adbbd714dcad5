/*
 * Shows a dataset in a read-only table whose title clicks sort the data at its source. A click
 * goes through SortTitleClick, which picks the direction and keeps the chosen row. It then calls
 * SortColumn, which dispatches on the dataset's concrete type to the gridsort helpers and
 * refreshes the model. The sorted column and direction drive the arrow the title header draws, and
 * the current row drives the triangle in the narrow vertical header. With fill-full-width on, the
 * last column takes up the viewport's remaining width but never shrinks below its first width.
 * Sort errors reach onError through notify.
 */
#include "widgets/takeoff/mysortgrid.h"
#include "takeoff/gridsort.h"
#include "takeoff/takeoffenv.h"
#include "db/dbisamtable.h"
#include "db/query.h"
#include "db/table.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// 10 x 9 outlined triangles: grey on the shaded edges, white on the lit ones, as the
// raised look of the title buttons has it.
QPixmap arrowImage(bool descending)
{
    // The ascending image points up (apex at x 4 on the top row, base along row 8); the descending
    // one points down.
    QPixmap image(10, 9);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QPen grey(QColor(128, 128, 128));
    const QPen white(Qt::white);
    if (!descending) {
        p.setPen(grey);
        p.drawLine(0, 8, 4, 0);
        p.setPen(white);
        p.drawLine(5, 0, 9, 8);
        p.drawLine(0, 8, 9, 8);
    } else {
        p.setPen(grey);
        p.drawLine(0, 0, 9, 0);
        p.drawLine(0, 0, 4, 8);
        p.setPen(white);
        p.drawLine(5, 8, 9, 0);
    }
    return image;
}

} // namespace

// Title row: the base look, then the arrow of the sorted column at its right edge.
class TMySortGrid::SortHeader : public QHeaderView
{
public:
    explicit SortHeader(TMySortGrid *grid)
        : QHeaderView(Qt::Horizontal, grid)
        , m_grid(grid)
    {
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // Saving and restoring around the base painting keeps its pen and clip changes from
        // affecting the arrow.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex != m_grid->SortedColumn())
            return;
        const QPixmap image = m_grid->sortImage(m_grid->SortDescending() ? 1 : 0);
        const int right = rect.x() + rect.width();
        const int bottom = rect.y() + rect.height();
        // The arrow sits 4 pixels in from the right edge and is centred vertically. For a section
        // at y 0 that is 20 high, (0 + 20 - 9) / 2 gives row 5, so the 9-pixel image covers rows 5
        // to 13.
        painter->drawPixmap(right - image.width() - 4, (rect.y() + bottom - image.height()) / 2, image);
    }

private:
    TMySortGrid *m_grid;
};

// The indicator column: a narrow header that marks the current row.
class TMySortGrid::IndicatorHeader : public QHeaderView
{
public:
    explicit IndicatorHeader(TMySortGrid *grid)
        : QHeaderView(Qt::Vertical, grid)
        , m_grid(grid)
    {
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        // currentRow() is -1 when there is no current index, which matches no section, so no
        // triangle is drawn then.
        if (logicalIndex != m_grid->currentRow())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPointF c = QRectF(rect).center();
        // A right-pointing triangle about 8 pixels tall, centred in the section, in the palette's
        // button-text colour.
        painter->drawPolygon(QPolygonF{{c.x() - 2, c.y() - 4}, {c.x() + 2.5, c.y()}, {c.x() - 2, c.y() + 4}});
        painter->restore();
    }

private:
    TMySortGrid *m_grid;
};

TMySortGrid::TMySortGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(this)
{
    // Index 0 is the ascending arrow and index 1 the descending one, matching how SortHeader picks
    // its image through sortImage.
    m_sortImages = {arrowImage(false), arrowImage(true)};
    m_header = new SortHeader(this);
    setHorizontalHeader(m_header);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Qt's own indicator is hidden because SortHeader paints the arrow itself from m_sortedColumn.
    m_header->setSortIndicatorShown(false);
    auto *indicator = new IndicatorHeader(this);
    setVerticalHeader(indicator);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setFixedWidth(12);

    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_header, &QHeaderView::sectionClicked, this, &TMySortGrid::onSectionClicked);
    // Only resizes of the other columns re-stretch the last one, so a width the user drags the
    // last column to holds until the grid or another column is resized. The last column is resized
    // under a QSignalBlocker, which keeps this handler from being re-entered.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logicalIndex) {
        if (logicalIndex < m_model.columnCount() - 1)
            stretchLastColumn();
    });
    // Repaints the indicator header so the triangle follows the current row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { verticalHeader()->viewport()->update(); });
}

TMySortGrid::~TMySortGrid() = default;

void TMySortGrid::setFillFullWidth(bool fill)
{
    m_fillFullWidth = fill;
    stretchLastColumn();
}

void TMySortGrid::setDataSet(db::Dataset *dataset)
{
    m_model.setDataset(dataset);
    applyColumnWidths();
    refresh();
}

void TMySortGrid::setColumns(const QList<DatasetModel::Column> &columns)
{
    m_model.setColumns(columns);
    QStringList names;
    for (const DatasetModel::Column &c : columns)
        names << c.fieldName;
    // DesignSelected is filled only while empty, so the first column list is recorded and later
    // calls keep it.
    if (DesignSelected.isEmpty())
        DesignSelected = names.join(QLatin1Char('\n'));
    applyColumnWidths();
}

void TMySortGrid::refresh()
{
    const int columns = m_model.columnCount();
    m_model.refresh();
    // Design widths are re-applied only when the column count changed, so widths the user set
    // survive a refresh of the same columns.
    if (m_model.columnCount() != columns)
        applyColumnWidths();
    // Each refresh moves the current row to the first row; SortTitleClick restores the user's row
    // afterwards.
    if (m_model.rowCount() > 0)
        setCurrentIndex(m_model.index(0, 0));
    stretchLastColumn();
    m_header->viewport()->update();
}

int TMySortGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TMySortGrid::applyColumnWidths()
{
    // Width is characters times the font's average character width plus 8. For example, 10
    // characters at 7 pixels give 78 pixels. A column whose display width is 0 keeps its current
    // size.
    const int charWidth = fontMetrics().averageCharWidth();
    for (int column = 0; column < m_model.columnCount(); ++column) {
        const int chars = m_model.columnDisplayWidth(column);
        if (chars > 0)
            m_header->resizeSection(column, chars * charWidth + 8);
    }
    // Forgetting the stretched field makes the next stretch take the freshly applied design width
    // as the last column's least width.
    m_stretchedField.clear();
    m_stretchedWidth = 0;
    stretchLastColumn();
}

void TMySortGrid::stretchLastColumn()
{
    const int count = m_model.columnCount();
    if (!m_fillFullWidth || count == 0)
        return;
    const int last = count - 1;
    int sum = 0;
    for (int column = 0; column < last; ++column) {
        if (!isColumnHidden(column))
            sum += m_header->sectionSize(column);
    }
    const QString field = m_model.columnFieldName(last);
    if (field != m_stretchedField) {
        // The width the column had before it was first stretched is its least width.
        m_stretchedField = field;
        m_stretchedWidth = m_header->sectionSize(last);
    }
    // Hidden columns are not counted. With a 600-pixel viewport, 450 pixels of other columns and a
    // least width of 100, the last column becomes 150. With a 500-pixel viewport the target of 50
    // is below 100, so it stays 100 and the grid scrolls sideways.
    const int target = viewport()->width() - sum;
    const int width = std::max(target, m_stretchedWidth);
    if (m_header->sectionSize(last) != width) {
        const QSignalBlocker block(m_header);
        m_header->resizeSection(last, width);
    }
}

void TMySortGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    stretchLastColumn();
}

bool TMySortGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        const QRect cell = visualRect(index);
        // The delegate draws the text with a margin of a few pixels on each side.
        const int room = cell.width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        // Every tooltip event is consumed here. Off any cell, or when the text fits, an open
        // tooltip is hidden.
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TMySortGrid::wheelEvent(QWheelEvent *event)
{
    // One row per notch, whatever the system's wheel setting.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // 120 angle units make one notch, and smaller deltas such as touchpad steps still move one
    // row. A delta of -240 moves two rows down; per-item scrolling makes the bar's value count
    // rows.
    const int notches = std::max(1, std::abs(delta) / 120);
    if (delta > 0) {
        if (bar->value() - notches >= 0)
            bar->setValue(bar->value() - notches);
        else
            bar->setValue(0);
    } else {
        // The scroll bar clamps values past its maximum, so no upper check is needed.
        bar->setValue(bar->value() + notches);
    }
    event->accept();
}

void TMySortGrid::onSectionClicked(int logicalIndex)
{
    // Qt lets no exception leave a slot: the engine's error is shown here.
    try {
        SortTitleClick(m_model.columnFieldName(logicalIndex));
    } catch (const Failure &f) {
        notify(f.message());
    }
}

void TMySortGrid::notify(const QString &message)
{
    // With no onError handler set, the message is dropped.
    if (onError)
        onError(message);
}

// Records a sort done elsewhere as the last sort, so the next click on that field reverses it. A
// field that is not among the columns changes nothing.
void TMySortGrid::showSortedColumn(const QString &fieldName, bool ascending)
{
    for (int c = 0; c < m_model.columnCount(); ++c) {
        if (m_model.columnFieldName(c) == fieldName) {
            m_lastSortField = fieldName;
            m_lastAscending = ascending;
            m_sortedColumn = c;
            m_sortDescending = !ascending;
            m_header->viewport()->update();
            return;
        }
    }
}

void TMySortGrid::SortTitleClick(const QString &fieldName)
{
    // The flag stops a second click while a sort runs. SortColumn also reads it to keep the query
    // text saved here.
    if (m_sorting)
        return;
    m_sorting = true;
    const auto done = qScopeGuard([this] { m_sorting = false; });

    bool ascending;
    if (fieldName != m_lastSortField) {
        ascending = DefaultSortAscending;
        m_lastSortField = fieldName;
    } else {
        ascending = !m_lastAscending;
    }
    // The query's text is saved before sorting as the base that sortQuery builds the ordered
    // statement from.
    if (auto *query = dynamic_cast<db::Query *>(m_model.dataset()))
        m_savedSQL = query->SQL();
    else
        m_savedSQL.clear();

    // A field name not found among the columns falls back to column 0.
    int column = 0;
    for (int c = 0; c < m_model.columnCount(); ++c) {
        if (m_model.columnFieldName(c) == fieldName) {
            column = c;
            break;
        }
    }
    // The direction counts as used even when the sort fails: the next click reverses it.
    const auto used = qScopeGuard([this, ascending] { m_lastAscending = ascending; });
    // The selected row stays selected in its new place, so that Enter opens what the user chose.
    const QVariantList selected = rowValues(currentRow());
    const auto reselect = qScopeGuard([this, &selected] {
        if (selected.isEmpty())
            return;
        for (int row = 0; row < m_model.rowCount(); ++row) {
            if (rowValues(row) == selected) {
                const QModelIndex index = m_model.index(row, std::max(0, currentIndex().column()));
                setCurrentIndex(index);
                scrollTo(index);
                return;
            }
        }
    });
    SortColumn(column, ascending, false);
}

QVariantList TMySortGrid::rowValues(int row) const
{
    QVariantList values;
    // An out-of-range row, including -1 for no current row, gives an empty list, which the
    // reselect guard treats as nothing to restore.
    if (row < 0 || row >= m_model.rowCount())
        return values;
    for (int c = 0; c < m_model.columnCount(); ++c)
        values.append(m_model.index(row, c).data(Qt::DisplayRole));
    return values;
}

bool TMySortGrid::SortColumn(int column, bool ascending, bool caseSensitive)
{
    db::Dataset *dataset = m_model.dataset();
    const db::FieldDef *def = m_model.columnField(column);
    // A sort is tried only on an active dataset whose column has a field definition of a type
    // gridsort accepts; otherwise success stays false.
    const bool sortable = dataset && dataset->Active() && def && gridsort::isSortableType(def->type);

    bool success = false;
    if (sortable) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // The guard restores the busy cursor even when the sort throws.
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        try {
            if (auto *query = dynamic_cast<db::Query *>(dataset)) {
                // Called on its own, the sort starts from the query's text as it stands.
                if (!m_sorting)
                    m_savedSQL = query->SQL();
                success = SortQuery(column, ascending, *query);
            } else if (auto *isam = dynamic_cast<db::DBISAMTable *>(dataset)) {
                m_sortFieldName = def->name;
                // A column of the master link keeps the order the link gives it.
                success = gridsort::isMasterField(gridsort::masterIndexFields(*isam), m_sortFieldName)
                          || SortDBISAMTable(column, ascending, *isam, caseSensitive);
            } else if (auto *table = dynamic_cast<db::Table *>(dataset)) {
                m_sortFieldName = def->name;
                success = SortTable(column, ascending, table->TableType(), *table, caseSensitive);
            }
        } catch (...) {
            // The grid is refreshed before the exception is passed on, so it shows the dataset's
            // state after the failed sort.
            refresh();
            throw;
        }
    }
    if (success) {
        m_sortedColumn = column;
        m_sortDescending = !ascending;
    } else {
        // -300 matches no logical index, so no title shows an arrow after a failed or skipped
        // sort.
        m_sortedColumn = -300;
    }
    refresh();
    return success;
}

bool TMySortGrid::SortQuery(int column, bool ascending, db::Query &query)
{
    // m_savedSQL was set either by SortTitleClick or by SortColumn, so the ordered statement is
    // built from the text before any earlier sort was applied.
    return gridsort::sortQuery(query, m_model.columnFieldName(column), ascending, m_savedSQL);
}

bool TMySortGrid::SortTable(int column, bool ascending, const QString &driver, db::Table &table,
                            bool caseSensitive)
{
    return gridsort::sortTable(table, m_model.columnFieldName(column), ascending, driver, caseSensitive);
}

bool TMySortGrid::SortDBISAMTable(int column, bool ascending, db::DBISAMTable &table, bool caseSensitive)
{
    // Messages from the DBISAM sort are passed to notify, which forwards them to onError.
    return gridsort::sortDBISAMTable(table, m_model.columnFieldName(column), ascending, caseSensitive,
                                     [this](const QString &message) { notify(message); });
}
