#pragma once

#include "db/fielddefs.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace db { class Dataset; }

// The records of an open dataset (a query or a table) as a table model for a grid.
// The dataset has no change notices: whoever opens, closes or reorders it calls
// refresh(), which reads every record again.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString fieldName;
        QString title;          // empty: the field's name
        int displayWidth = 0;   // in characters; 0: the grid's choice
    };

    explicit DatasetModel(QObject *parent = nullptr);

    void setDataset(db::Dataset *dataset);
    db::Dataset *dataset() const { return m_dataset; }
    // The columns shown, in order; empty shows every field of the dataset.
    void setColumns(const QList<Column> &columns);

    // Reads the dataset's records again (none while it is closed) and leaves its cursor on the first.
    void refresh();

    QString columnFieldName(int column) const;
    // The dataset's field behind a column; nullptr when the dataset lacks it.
    const db::FieldDef *columnField(int column) const;
    int columnDisplayWidth(int column) const;
    // The value of a field (any case) in a row; invalid when absent or NULL.
    QVariant value(int row, const QString &fieldName) const;
    // The first row whose field text begins with prefix, without regard to case; -1 when none.
    int findPrefix(const QString &fieldName, const QString &prefix) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int fieldIndex(const QString &name) const;
    QList<Column> shownColumns() const;

    db::Dataset *m_dataset = nullptr;
    QList<Column> m_columns;           // as configured
    QList<Column> m_shown;             // as shown now
    QList<db::FieldDef> m_fields;      // of the dataset when last read
    QList<QVariantList> m_rows;
};
