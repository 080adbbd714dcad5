#pragma once

#include "takeoff/datasetmodel.h"

#include <QPixmap>
#include <QStringList>
#include <QTableView>

#include <functional>

namespace db {
class DBISAMTable;
class Dataset;
class Query;
class Table;
}

// A data grid that sorts its rows when the user clicks a column title and shows an
// arrow in the title of the sorted column. Over a query it rewrites the ORDER BY clause
// (earlier sort columns stay behind the clicked one); over a table it switches to an
// index on the column, creating it when needed. The last column can stretch to the
// grid's width, and each notch of the mouse wheel moves one row.
class TMySortGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool DefaultSortAscending MEMBER DefaultSortAscending)
    Q_PROPERTY(bool FillFullWidth READ FillFullWidth WRITE setFillFullWidth)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyScanField MEMBER KeyScanField)

public:
    explicit TMySortGrid(QWidget *parent = nullptr);
    ~TMySortGrid() override;

    bool DefaultSortAscending = true;
    QString KeyField;       // stored for the grid's users
    QString KeyScanField;   // stored for the grid's users
    QString DesignSelected; // the column list at creation

    bool FillFullWidth() const { return m_fillFullWidth; }
    void setFillFullWidth(bool fill);

    // The grid's data source; the grid reads it through refresh().
    void setDataSet(db::Dataset *dataset);
    db::Dataset *dataSet() const { return m_model.dataset(); }
    void setColumns(const QList<DatasetModel::Column> &columns);
    DatasetModel &datasetModel() { return m_model; }
    // Reads the dataset again after it was opened, closed or moved elsewhere; the
    // first row becomes current.
    void refresh();
    // The current row, -1 when none.
    int currentRow() const;

    // A title click on the column of fieldName: sorts by it, reversing the direction
    // when the same column is clicked again.
    void SortTitleClick(const QString &fieldName);
    // Sorts by a data column; false (and no arrow) when it cannot be sorted.
    // Throws Failure on an engine error; the arrow then stays as it was.
    bool SortColumn(int column, bool ascending, bool caseSensitive);
    bool SortQuery(int column, bool ascending, db::Query &query);
    bool SortTable(int column, bool ascending, const QString &driver, db::Table &table, bool caseSensitive);
    bool SortDBISAMTable(int column, bool ascending, db::DBISAMTable &table, bool caseSensitive);

    // Stretches the last column over what the others leave (with FillFullWidth set).
    void fillWidth() { stretchLastColumn(); }

    // Shows the arrow on the column of fieldName as if it had just been sorted that way (the
    // dataset already is), so that the next click on it reverses the direction.
    void showSortedColumn(const QString &fieldName, bool ascending);

    // -1 at creation, -300 after a sort that did not succeed; no arrow either way.
    int SortedColumn() const { return m_sortedColumn; }
    bool SortDescending() const { return m_sortDescending; }
    QString LastSortField() const { return m_lastSortField; }
    QStringList SavedSQL() const { return m_savedSQL; }

    // Image 0 the ascending arrow, image 1 the descending arrow.
    QPixmap sortImage(int index) const { return m_sortImages.value(index); }

    // How an engine error of a title click reaches the user; unset: the message is dropped.
    std::function<void(const QString &message)> onError;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // A cell too narrow for its text shows the whole text in a tooltip.
    bool viewportEvent(QEvent *event) override;

private:
    class SortHeader;
    // The shown values of a row; empty for no row.
    QVariantList rowValues(int row) const;
    class IndicatorHeader;

    void onSectionClicked(int logicalIndex);
    void notify(const QString &message);
    void stretchLastColumn();
    void applyColumnWidths();

    DatasetModel m_model;
    bool m_fillFullWidth = false;
    bool m_sorting = false;
    int m_stretchedWidth = 0;
    QString m_stretchedField;
    QString m_lastSortField;
    bool m_lastAscending = true;
    int m_sortedColumn = -1;
    bool m_sortDescending = false;
    QStringList m_savedSQL;
    QList<QPixmap> m_sortImages;
    QString m_sortFieldName;
    SortHeader *m_header = nullptr;
};
