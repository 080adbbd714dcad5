/*
 * Shows a dataset's records in a grid from copies. refresh() walks the cursor from first to last,
 * keeping each field's definition and every row's values, then settles which columns are shown.
 * The view methods answer only from these copies, so changes to the dataset stay unseen until the
 * next refresh(). Columns name fields by text and are matched to them without regard to case; a
 * column whose field is missing stays empty.
 */
#include "takeoff/datasetmodel.h"
#include "db/dataset.h"
#include "db/field.h"

#include <QDateTime>
#include <QLocale>

DatasetModel::DatasetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Reads the new dataset at once; nullptr leaves the model with no rows.
void DatasetModel::setDataset(db::Dataset *dataset)
{
    m_dataset = dataset;
    refresh();
}

void DatasetModel::setColumns(const QList<Column> &columns)
{
    m_columns = columns;
    refresh();
}

void DatasetModel::refresh()
{
    // All changes sit between the reset calls, so views never see a half-read state. A closed or
    // absent dataset gives no fields and no rows, and without configured columns no columns
    // either.
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    if (m_dataset && m_dataset->Active()) {
        for (int i = 0; i < m_dataset->FieldCount(); ++i)
            m_fields.append(m_dataset->Fields(i).def());
        m_dataset->First();
        while (!m_dataset->Eof()) {
            QVariantList row;
            row.reserve(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i)
                row.append(m_dataset->Fields(i).Value());
            m_rows.append(row);
            m_dataset->Next();
        }
        // Moves back to the first record after the walk; the copies don't depend on where the
        // cursor ends.
        m_dataset->First();
    }
    m_shown = shownColumns();
    endResetModel();
}

QList<DatasetModel::Column> DatasetModel::shownColumns() const
{
    if (!m_columns.isEmpty())
        return m_columns;
    QList<Column> all;
    for (const db::FieldDef &def : m_fields)
        all.append(Column{def.name, QString(), 0});
    return all;
}

int DatasetModel::fieldIndex(const QString &name) const
{
    // The first field matching in any case wins, so of two names differing only in case the later
    // one is never reached.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString DatasetModel::columnFieldName(int column) const
{
    if (column < 0 || column >= m_shown.size())
        return QString();
    const int field = fieldIndex(m_shown.at(column).fieldName);
    // Prefers the dataset's spelling: a column "qty" over a field "QTY" gives "QTY".
    return field >= 0 ? m_fields.at(field).name : m_shown.at(column).fieldName;
}

const db::FieldDef *DatasetModel::columnField(int column) const
{
    if (column < 0 || column >= m_shown.size())
        return nullptr;
    const int field = fieldIndex(m_shown.at(column).fieldName);
    return field >= 0 ? &m_fields.at(field) : nullptr;
}

int DatasetModel::columnDisplayWidth(int column) const
{
    if (column < 0 || column >= m_shown.size())
        return 0;
    if (m_shown.at(column).displayWidth > 0)
        return m_shown.at(column).displayWidth;
    const db::FieldDef *def = columnField(column);
    // Text fields default to their size capped at 40: a 60-character field gets 40, a 12-character
    // one gets 12.
    if (def && db::isTextType(def->type) && def->size > 0)
        return std::min(def->size, 40);
    return 0;
}

QVariant DatasetModel::value(int row, const QString &fieldName) const
{
    const int field = fieldIndex(fieldName);
    if (row < 0 || row >= m_rows.size() || field < 0)
        return QVariant();
    return m_rows.at(row).at(field);
}

int DatasetModel::findPrefix(const QString &fieldName, const QString &prefix) const
{
    const int field = fieldIndex(fieldName);
    if (field < 0)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        // Matches against displayText, so a date is searched in that form, not in the locale form
        // the grid shows.
        if (db::displayText(m_rows.at(row).at(field)).startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_shown.size())
        return QVariant();
    const int field = fieldIndex(m_shown.at(index.column()).fieldName);
    if (field < 0)
        return QVariant();
    const QVariant v = m_rows.at(index.row()).at(field);
    switch (role) {
    case Qt::DisplayRole:
        // Dates and timestamps show in the current locale's short form; every other value goes
        // through displayText.
        if (v.typeId() == QMetaType::QDateTime)
            return QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
        if (v.typeId() == QMetaType::QDate)
            return QLocale().toString(v.toDate(), QLocale::ShortFormat);
        return db::displayText(v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // Numeric fields align right and all others left, both centred vertically.
        if (db::isNumericType(m_fields.at(field).type))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Rows get blank headers.
    if (orientation == Qt::Vertical)
        return QString();
    if (section < 0 || section >= m_shown.size())
        return QVariant();
    const Column &c = m_shown.at(section);
    return c.title.isEmpty() ? columnFieldName(section) : c.title;
}
