#include "worktables/phasegridmodel.h"

#include "base/failure.h"
#include "base/toolbox/numberformat.h"
#include "db/dataset.h"
#include "db/field.h"

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QHash>
#include <QLocale>

#include <cmath>

namespace {

const QString qtyField = QStringLiteral("Qty");
const QString uomField = QStringLiteral("Uom");

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Groups are told apart by value; a blank group value is a group of its own.
QString groupKey(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? QStringLiteral("v") + db::displayText(value) : QStringLiteral("n");
}

} // namespace

int PhaseGridLayout::indexOf(const QString &field) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

PhaseGridLayout PhaseGridLayout::takeoff()
{
    return {QStringLiteral("wwGridTakeoff"),
            QStringLiteral("SpecGroup"),
            {{QStringLiteral("SpecGroup"), 28}, {QStringLiteral("Phase"), 19}, {QStringLiteral("LineID"), 9},
             {QStringLiteral("Location"), 19}, {QStringLiteral("Qty"), 10}, {QStringLiteral("Item"), 19},
             {QStringLiteral("Width"), 10}, {QStringLiteral("Height"), 10}, {QStringLiteral("Depth"), 10}},
            false};
}

PhaseGridLayout PhaseGridLayout::materials()
{
    return {QStringLiteral("wwGridMaterials"),
            QStringLiteral("SpecGroup"),
            {{QStringLiteral("SpecGroup"), 36}, {QStringLiteral("Library"), 24}, {QStringLiteral("Category"), 26},
             {QStringLiteral("Qty"), 12}, {QStringLiteral("Uom"), 14}, {QStringLiteral("Material"), 24}},
            true};
}

PhaseGridLayout PhaseGridLayout::labor()
{
    return {QStringLiteral("wwDBGrid1"),
            QStringLiteral("CostCode"),
            {{QStringLiteral("CostCode"), 17}, {QStringLiteral("Library"), 22}, {QStringLiteral("Category"), 23},
             {QStringLiteral("Qty"), 11}, {QStringLiteral("Uom"), 17}, {QStringLiteral("Labor"), 46}},
            true};
}

PhaseGridModel::PhaseGridModel(const PhaseGridLayout &layout, QObject *parent)
    : QAbstractItemModel(parent)
    , m_layout(layout)
    , m_qtyColumn(layout.indexOf(qtyField))
    , m_groupColumn(layout.indexOf(layout.groupField))
    , m_uomColumn(layout.indexOf(uomField))
{
    const QLocale locale;
    m_thousands = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().at(0);
    m_decimal = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
}

void PhaseGridModel::load(db::Dataset &dataset)
{
    beginResetModel();
    m_groups.clear();
    m_recordCount = 0;
    try {
        QList<db::Field *> fields;
        for (const PhaseGridColumn &column : m_layout.columns)
            fields.append(&dataset.FieldByName(column.field));
        db::Field &groupField = dataset.FieldByName(m_layout.groupField);
        db::Field *qty = m_qtyColumn >= 0 ? fields.at(m_qtyColumn) : nullptr;
        db::Field *uom = m_uomColumn >= 0 ? fields.at(m_uomColumn) : nullptr;

        QHash<QString, int> groupOf;
        for (dataset.First(); !dataset.Eof(); dataset.Next()) {
            QVariantList record;
            record.reserve(fields.size());
            for (db::Field *field : fields)
                record.append(field->Value());
            const QVariant groupValue = groupField.Value();
            const QString key = groupKey(groupValue);
            auto found = groupOf.constFind(key);
            int g;
            if (found == groupOf.constEnd()) {
                g = int(m_groups.size());
                groupOf.insert(key, g);
                m_groups.append(Group{groupValue, 0, uom ? uom->Value() : QVariant(), false, {}});
            } else {
                g = found.value();
            }
            Group &group = m_groups[g];
            if (uom && !group.mixedUnits
                && db::displayText(uom->Value()).trimmed().compare(db::displayText(group.unit).trimmed(),
                                                                   Qt::CaseInsensitive) != 0)
                group.mixedUnits = true;
            if (qty)
                group.qtyTotal += qty->AsFloat();
            group.records.append(record);
            ++m_recordCount;
        }
        dataset.First();
    } catch (const Failure &) {
        m_groups.clear();
        m_recordCount = 0;
        endResetModel();
        throw;
    }
    endResetModel();
}

void PhaseGridModel::clear()
{
    beginResetModel();
    m_groups.clear();
    m_recordCount = 0;
    endResetModel();
}

void PhaseGridModel::setSeparators(QChar thousands, QChar decimal)
{
    m_thousands = thousands;
    m_decimal = decimal;
    if (!m_groups.isEmpty() && m_qtyColumn >= 0) {
        emit dataChanged(index(0, m_qtyColumn), index(rowCount() - 1, m_qtyColumn), {Qt::DisplayRole});
        for (int g = 0; g < m_groups.size(); ++g) {
            const QModelIndex parent = index(g, 0);
            if (!m_groups.at(g).records.isEmpty())
                emit dataChanged(index(0, m_qtyColumn, parent),
                                 index(int(m_groups.at(g).records.size()) - 1, m_qtyColumn, parent),
                                 {Qt::DisplayRole});
        }
    }
}

QString PhaseGridModel::formatTotal(double value, QChar thousands, QChar decimal)
{
    const double rounded = NumberFormat::roundHalfAwayFromZero(value, 2);
    const QString digits = QString::number(std::fabs(rounded), 'f', 2);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    const QString whole = digits.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(thousands);
        grouped.append(whole.at(i));
    }
    QString text = grouped + decimal + digits.mid(point + 1);
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

bool PhaseGridModel::isTotalColumn(int column) const
{
    return m_layout.formatQty && column == m_qtyColumn;
}

QString PhaseGridModel::cellText(int column, const QVariant &value) const
{
    if (isTotalColumn(column)) {
        // A blank quantity reads as 0, as the field's float value does.
        return formatTotal(value.isValid() ? value.toDouble() : 0.0, m_thousands, m_decimal);
    }
    return value.isValid() ? db::displayText(value) : QString();
}

QModelIndex PhaseGridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Records hang below group rows only; the internal id names their group (from 1).
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= m_groups.size())
        return QModelIndex();
    if (row >= m_groups.at(parent.row()).records.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex PhaseGridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int PhaseGridModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_groups.at(parent.row()).records.size());
}

int PhaseGridModel::columnCount(const QModelIndex &) const
{
    return int(m_layout.columns.size());
}

QVariant PhaseGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const int column = index.column();
    const bool isGroup = index.internalId() == 0;

    QVariant value;
    bool hasValue = true;
    if (isGroup) {
        const Group &group = m_groups.at(index.row());
        if (column == m_groupColumn)
            value = group.value;
        else if (column == m_qtyColumn && !group.mixedUnits)
            value = group.qtyTotal;
        else if (column == m_uomColumn && !group.mixedUnits)
            value = group.unit;
        else
            hasValue = false;
    } else {
        value = m_groups.at(int(index.internalId() - 1)).records.at(index.row()).value(column);
    }

    switch (role) {
    case Qt::DisplayRole:
        return hasValue ? QVariant(cellText(column, value)) : QVariant();
    case ValueRole:
        return value;
    case FieldNameRole:
        return m_layout.columns.at(column).field;
    case IsGroupRole:
        return isGroup;
    case Qt::TextAlignmentRole:
        if (isTotalColumn(column))
            return int(Qt::AlignRight | Qt::AlignTop);
        return int((isNumber(value) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::SizeHintRole:
        // A group row is one line high: its value is drawn across the row, not wrapped
        // inside its first column.
        if (isGroup) {
            QFont font;
            font.setBold(true);
            return QSize(0, QFontMetrics(font).height() + 6);
        }
        return QVariant();
    case Qt::FontRole:
        if (isGroup) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant PhaseGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case FieldNameRole:
        return m_layout.columns.at(section).field;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags PhaseGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != 0)
        result |= Qt::ItemNeverHasChildren;
    return result;
}
