#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

namespace db {
class Dataset;
}

// One column of a review grid: the dataset field it shows (also its title) and its width
// in characters.
struct PhaseGridColumn
{
    QString field;
    int width = 10;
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
// Read-only.
class PhaseGridModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        ValueRole = Qt::UserRole + 1,   // the field's value as the dataset gave it
        FieldNameRole,                  // the column's field name
        IsGroupRole,                    // true on group rows
    };

    explicit PhaseGridModel(const PhaseGridLayout &layout, QObject *parent = nullptr);

    const PhaseGridLayout &layout() const { return m_layout; }

    // Reads every record of the open dataset from the first on (leaving the cursor at its
    // first record again). Throws Failure when a column is not a field of the dataset; the
    // model is empty then.
    void load(db::Dataset &dataset);
    void clear();

    int recordCount() const { return m_recordCount; }
    int groupCount() const { return int(m_groups.size()); }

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
    struct Group
    {
        QVariant value;
        double qtyTotal = 0;
        QVariant unit;              // the unit its records share
        bool mixedUnits = false;    // its records name more than one unit: no total
        QList<QVariantList> records;
    };

    QString cellText(int column, const QVariant &value) const;
    bool isTotalColumn(int column) const;

    PhaseGridLayout m_layout;
    QList<Group> m_groups;
    int m_recordCount = 0;
    int m_qtyColumn = -1;
    int m_groupColumn = -1;
    int m_uomColumn = -1;
    QChar m_thousands;
    QChar m_decimal;
};
