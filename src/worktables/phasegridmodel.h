#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace db {
class Dataset;
}

// One column of a review grid: the dataset field it shows (also its title), its width in
// characters, whether it holds numbers (right-aligned, title too) and whether it is shown (a
// column whose value is the same on every row, such as the selected phase, is not).
struct PhaseGridColumn
{
    QString field;
    int width = 10;
    bool numeric = false;
    bool shown = true;
};

// What a review grid shows: its columns, the field its rows are grouped by, and whether
// its "Qty" column is written as a total ("#,##0.00").
struct PhaseGridLayout
{
    QString name;
    QString groupField;
    QList<PhaseGridColumn> columns;
    bool formatQty = false;

    int indexOf(const QString &field) const;

    static PhaseGridLayout takeoff();      // "Items": wwGridTakeoff
    static PhaseGridLayout materials();    // "Materials": wwGridMaterials
    static PhaseGridLayout labor();        // "Labor": wwDBGrid1
};

// The rows of one review grid, read from an open dataset and grouped by the layout's group
// field: one top-level row per group value (in order of first appearance) carrying the
// value and the group's Qty total, with the group's records below it in dataset order.
// Quantities are only added up within one unit: a group whose records name different
// units ("Uom") shows no total, and one whose records share a unit shows it with the total.
// A record leaves its group's value to the group row (the cell's ValueRole still has it).
// The records can be sorted by a column within their groups (the group column sorts the
// groups) and filtered by a text any of their cells holds; the totals are those of the
// records shown. Read-only.
class PhaseGridModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        ValueRole = Qt::UserRole + 1,   // the field's value as the dataset gave it
        FieldNameRole,                  // the column's field name
        IsGroupRole,                    // true on group rows
    };

private:
    struct Group
    {
        QVariant value;
        double qtyTotal = 0;
        QVariant unit;              // the unit its records share
        bool mixedUnits = false;    // its records name more than one unit: no total
        QList<QVariantList> records;
    };

public:
    // A grid's rows as read from a dataset, grouped: read on any thread, shown by setRows().
    class Rows
    {
    public:
        int recordCount() const { return m_recordCount; }

    private:
        friend class PhaseGridModel;
        QList<Group> m_groups;
        int m_recordCount = 0;
    };

    explicit PhaseGridModel(const PhaseGridLayout &layout, QObject *parent = nullptr);

    const PhaseGridLayout &layout() const { return m_layout; }

    // Reads every record of the open dataset from its first on, leaving the cursor at the end.
    // Throws Failure when a column is not a field of the dataset. cancelled (when given) is
    // asked every few thousand records; once it says yes the read stops and returns no rows.
    static Rows read(const PhaseGridLayout &layout, db::Dataset &dataset,
                     const std::function<bool()> &cancelled = {});
    // Shows rows read for this model's layout, in the order and through the filter set.
    void setRows(Rows rows);
    // Reads every record of the open dataset from the first on (leaving the cursor at its
    // first record again). Throws Failure when a column is not a field of the dataset; the
    // model is empty then.
    void load(db::Dataset &dataset);
    void clear();

    int recordCount() const { return m_recordCount; }
    int groupCount() const { return int(m_groups.size()); }
    // Records that the filter lets through (all of them without a filter).
    int shownRecordCount() const { return m_shownCount; }

    // Sorts within the groups; a negative column restores the dataset's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    // Shows only records with a cell that holds text (any case), and the groups that have
    // such records or whose own value holds it; empty shows everything.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }

    // The rows as tab-separated lines: a record with every shown column, its group's value
    // in the group column; a group row with its value and total. Tabs and line ends inside a
    // value become blanks.
    QString rowsAsText(const QModelIndexList &rows) const;

    // The separators the totals are written with; the system's by default.
    void setSeparators(QChar thousands, QChar decimal);
    // "#,##0.00": thousands grouped, two decimals, halves away from zero.
    static QString formatTotal(double value, QChar thousands, QChar decimal);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString cellText(int column, const QVariant &value) const;
    bool isTotalColumn(int column) const;
    void totalUp(Group &group) const;
    // m_groups from m_loaded through the filter and the order.
    void applyView();

    PhaseGridLayout m_layout;
    QList<Group> m_loaded;    // as read, in dataset order
    QList<Group> m_groups;    // as shown
    int m_recordCount = 0;
    int m_shownCount = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filter;
    int m_qtyColumn = -1;
    int m_groupColumn = -1;
    int m_uomColumn = -1;
    QChar m_thousands;
    QChar m_decimal;
};
