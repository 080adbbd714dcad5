/*
 * Shows a dataset's records as a two-level Qt item model: each top row is a group of records
 * sharing one column's value, and that group's records are its child rows. Each group carries the
 * sum of its quantities and its common unit. The static read gathers records into groups and can
 * be stopped through its cancel callback; setRows installs them as the loaded set. Sort and filter
 * text then rebuild the shown groups from the loaded ones through applyView. Quantity cells are
 * formatted with the model's separators, which setSeparators can change, and three fixed layouts
 * describe the takeoff, materials and labor grids.
 */
#include "worktables/phasegridmodel.h"

#include "base/failure.h"
#include "base/toolbox/numberformat.h"
#include "db/dataset.h"
#include "db/field.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSize>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QString qtyField = QStringLiteral("Qty");
const QString uomField = QStringLiteral("Uom");

// Only these variant types count as numbers; a numeric string does not, so it sorts, aligns and
// formats as text.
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
    // The prefixes keep a blank value apart from any real value, even one whose text is empty.
    // Values of different types with the same text, such as the integer 5 and the string "5",
    // share the key "v5" and so one group.
    return value.isValid() && !value.isNull() ? QStringLiteral("v") + db::displayText(value) : QStringLiteral("n");
}

} // namespace

int PhaseGridLayout::indexOf(const QString &field) const
{
    // Field names match in any case. The result -1 means the layout lacks the column, and a column
    // index of -1 then equals no real column.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The group column is narrow: its value stands in the group rows, drawn across the row. The
// describing column (Item, Material, Labor) gets the room.
PhaseGridLayout PhaseGridLayout::takeoff()
{
    // In order, the entries are a name, the group field, the columns (each with a field, a width,
    // and whether it is numeric and shown), and whether quantities are formatted as totals, which
    // is off for takeoff.
    return {QStringLiteral("wwGridTakeoff"),
            QStringLiteral("SpecGroup"),
            {{QStringLiteral("SpecGroup"), 10},
             {QStringLiteral("Phase"), 19, false, false},   // the selected phase on every row
             {QStringLiteral("LineID"), 8, true},
             {QStringLiteral("Location"), 19},
             {QStringLiteral("Qty"), 8, true},
             {QStringLiteral("Item"), 44},
             {QStringLiteral("Width"), 9, true},
             {QStringLiteral("Height"), 9, true},
             {QStringLiteral("Depth"), 9, true}},
            false};
}

PhaseGridLayout PhaseGridLayout::materials()
{
    return {QStringLiteral("wwGridMaterials"),
            QStringLiteral("SpecGroup"),
            {{QStringLiteral("SpecGroup"), 10}, {QStringLiteral("Library"), 22}, {QStringLiteral("Category"), 24},
             {QStringLiteral("Qty"), 12, true}, {QStringLiteral("Uom"), 10}, {QStringLiteral("Material"), 44}},
            true};
}

PhaseGridLayout PhaseGridLayout::labor()
{
    return {QStringLiteral("wwDBGrid1"),
            QStringLiteral("CostCode"),
            {{QStringLiteral("CostCode"), 10}, {QStringLiteral("Library"), 22}, {QStringLiteral("Category"), 23},
             {QStringLiteral("Qty"), 11, true}, {QStringLiteral("Uom"), 10}, {QStringLiteral("Labor"), 46}},
            true};
}

// The indexes of the quantity, group and unit columns are looked up once here from the copied
// layout and are used by every later call.
PhaseGridModel::PhaseGridModel(const PhaseGridLayout &layout, QObject *parent)
    : QAbstractItemModel(parent)
    , m_layout(layout)
    , m_qtyColumn(layout.indexOf(qtyField))
    , m_groupColumn(layout.indexOf(layout.groupField))
    , m_uomColumn(layout.indexOf(uomField))
{
    const QLocale locale;
    // Only the first character of each locale separator is used; an empty one falls back to a
    // comma or a point.
    m_thousands = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().at(0);
    m_decimal = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
}

PhaseGridModel::Rows PhaseGridModel::read(const PhaseGridLayout &layout, db::Dataset &dataset,
                                          const std::function<bool()> &cancelled)
{
    const int qtyColumn = layout.indexOf(qtyField);
    const int uomColumn = layout.indexOf(uomField);
    const int groupColumn = layout.indexOf(layout.groupField);
    QList<db::Field *> fields;
    // Fields are fetched once rather than per record; fields[i] lines up with column i of every
    // record built below.
    for (const PhaseGridColumn &column : layout.columns)
        fields.append(&dataset.FieldByName(column.field));
    // The group field is fetched apart from the columns, so grouping still works when the group
    // field is not one of the layout's columns.
    db::Field &groupField = dataset.FieldByName(layout.groupField);

    Rows rows;
    QList<Group> &groups = rows.m_groups;
    QList<QString> unitTexts;   // each group's unit as compared: trimmed
    QHash<QString, int> groupOf;
    // The records come sorted or grouped by the group's value mostly: the last group is
    // tried before the look-up by value.
    int last = -1;
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
        // The cancel callback is polled only when 4095, 8191, and so on records have been read. A
        // cancel returns empty Rows rather than a partial set.
        if (cancelled && rows.m_recordCount % 4096 == 4095 && cancelled())
            return Rows();
        QVariantList record;
        record.reserve(fields.size());
        for (db::Field *field : std::as_const(fields))
            record.append(field->Value());
        const QVariant groupValue = groupColumn >= 0 ? record.at(groupColumn) : groupField.Value();
        int g = last;
        // The last group is reused only for an equal value of the same type; anything else goes
        // through the key lookup, which can still land on the same group.
        if (g < 0 || groups.at(g).value != groupValue || groups.at(g).value.typeId() != groupValue.typeId()) {
            const QString key = groupKey(groupValue);
            auto found = groupOf.constFind(key);
            if (found == groupOf.constEnd()) {
                g = int(groups.size());
                groupOf.insert(key, g);
                // A new group takes its first record's unit, and unitTexts keeps that unit's
                // trimmed text so later records compare against it without formatting it again.
                const QVariant unit = uomColumn >= 0 ? record.at(uomColumn) : QVariant();
                groups.append(Group{groupValue, 0, unit, false, {}});
                unitTexts.append(db::displayText(unit).trimmed());
            } else {
                g = found.value();
            }
            last = g;
        }
        Group &group = groups[g];
        if (uomColumn >= 0 && !group.mixedUnits) {
            const QVariant &unit = record.at(uomColumn);
            // Units count as mixed only when both the raw values and their trimmed texts in any
            // case differ, so "m " and "M" are the same unit.
            if ((unit != group.unit || unit.typeId() != group.unit.typeId())
                && db::displayText(unit).trimmed().compare(unitTexts.at(g), Qt::CaseInsensitive) != 0)
                group.mixedUnits = true;
        }
        if (qtyColumn >= 0)
            group.qtyTotal += fields.at(qtyColumn)->AsFloat();
        group.records.append(std::move(record));
        ++rows.m_recordCount;
    }
    return rows;
}

void PhaseGridModel::setRows(Rows rows)
{
    beginResetModel();
    // m_loaded keeps every record read, and m_groups holds what the view shows: either a copy of
    // m_loaded or the sorted and filtered result.
    m_loaded = std::move(rows.m_groups);
    m_recordCount = rows.m_recordCount;
    m_shownCount = m_recordCount;
    // A sort or filter set before loading is kept and applied to the new rows.
    if (m_sortColumn >= 0 || !m_filter.isEmpty())
        applyView();
    else
        m_groups = m_loaded;
    endResetModel();
}

void PhaseGridModel::load(db::Dataset &dataset)
{
    Rows rows;
    try {
        rows = read(m_layout, dataset);
        // read leaves the cursor past the last record, so it is put back on the first.
        dataset.First();
    } catch (const Failure &) {
        // On a failure the model is emptied rather than left showing the old rows, and the failure
        // goes on to the caller.
        clear();
        throw;
    }
    setRows(std::move(rows));
}

void PhaseGridModel::clear()
{
    beginResetModel();
    m_groups.clear();
    m_loaded.clear();
    m_recordCount = 0;
    m_shownCount = 0;
    endResetModel();
}

// Recomputes a group's total and unit from the records it now holds, as needed once a filter drops
// some. Unlike read, a blank quantity adds 0 and units are compared by trimmed text alone. The
// unit is the first record's.
void PhaseGridModel::totalUp(Group &group) const
{
    group.qtyTotal = 0;
    group.mixedUnits = false;
    group.unit = QVariant();
    bool first = true;
    for (const QVariantList &record : std::as_const(group.records)) {
        if (m_qtyColumn >= 0) {
            const QVariant qty = record.value(m_qtyColumn);
            group.qtyTotal += qty.isValid() && !qty.isNull() ? qty.toDouble() : 0.0;
        }
        if (m_uomColumn >= 0) {
            const QVariant unit = record.value(m_uomColumn);
            if (first)
                group.unit = unit;
            else if (!group.mixedUnits
                     && db::displayText(unit).trimmed().compare(db::displayText(group.unit).trimmed(),
                                                                Qt::CaseInsensitive) != 0)
                group.mixedUnits = true;
        }
        first = false;
    }
}

namespace {

// Blank values first, numbers by value, texts by their letters in any case.
int compareValues(const QVariant &a, const QVariant &b)
{
    // A value whose text is empty also counts as blank. Blanks sort first: a blank a against a
    // filled b gives 0 - 1 = -1, and two blanks give 0.
    const bool aBlank = !a.isValid() || a.isNull() || db::displayText(a).isEmpty();
    const bool bBlank = !b.isValid() || b.isNull() || db::displayText(b).isEmpty();
    if (aBlank || bBlank)
        return int(bBlank) - int(aBlank);
    // Two numbers compare by value, so 9 comes before 10; a number against a text falls to text
    // order, where "10" comes before "9".
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(db::displayText(a), db::displayText(b), Qt::CaseInsensitive);
}

} // namespace

void PhaseGridModel::applyView()
{
    m_shownCount = 0;
    if (m_filter.isEmpty() && m_sortColumn < 0) {
        m_groups = m_loaded;
        m_shownCount = m_recordCount;
        return;
    }
    m_groups.clear();
    const auto holds = [this](const QVariant &value, int column) {
        return cellText(column, value).contains(m_filter, Qt::CaseInsensitive);
    };
    for (const Group &loaded : std::as_const(m_loaded)) {
        Group group = loaded;
        // A group whose own value holds the filter text keeps all its records. Otherwise only
        // records holding the text in a shown column stay, and a group left empty is dropped.
        if (!m_filter.isEmpty() && !holds(loaded.value, m_groupColumn)) {
            group.records.clear();
            for (const QVariantList &record : loaded.records) {
                for (int c = 0; c < record.size(); ++c) {
                    if (m_layout.columns.at(c).shown && holds(record.at(c), c)) {
                        group.records.append(record);
                        break;
                    }
                }
            }
            if (group.records.isEmpty())
                continue;
            // The total and unit are recomputed so a filtered group row sums only the records
            // still shown.
            totalUp(group);
        }
        // Sorting by any other column orders records within each group, while the groups keep
        // their loaded order.
        if (m_sortColumn >= 0 && m_sortColumn != m_groupColumn) {
            const int column = m_sortColumn;
            const bool descending = m_sortOrder == Qt::DescendingOrder;
            std::stable_sort(group.records.begin(), group.records.end(),
                             [column, descending](const QVariantList &a, const QVariantList &b) {
                                 const int c = compareValues(a.value(column), b.value(column));
                                 return descending ? c > 0 : c < 0;
                             });
        }
        m_shownCount += int(group.records.size());
        m_groups.append(group);
    }
    // Sorting by the group column orders the groups themselves and leaves each group's records in
    // loaded order; stable_sort keeps equal values in their former order.
    if (m_sortColumn >= 0 && m_sortColumn == m_groupColumn) {
        const bool descending = m_sortOrder == Qt::DescendingOrder;
        std::stable_sort(m_groups.begin(), m_groups.end(), [descending](const Group &a, const Group &b) {
            const int c = compareValues(a.value, b.value);
            return descending ? c > 0 : c < 0;
        });
    }
}

void PhaseGridModel::sort(int column, Qt::SortOrder order)
{
    // A column past the last one is ignored, and any negative column clears the sort.
    if (column >= columnCount())
        return;
    beginResetModel();
    m_sortColumn = column < 0 ? -1 : column;
    m_sortOrder = order;
    applyView();
    endResetModel();
}

void PhaseGridModel::setFilterText(const QString &text)
{
    const QString filter = text.trimmed();
    // Surrounding spaces are trimmed first, so the same filter typed again with extra spaces does
    // not reset the view.
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    applyView();
    endResetModel();
}

// Turns each valid index of this model into one line of its shown cells joined by tabs. Tabs and
// line breaks inside a cell become spaces, so each cell stays one field on one line.
QString PhaseGridModel::rowsAsText(const QModelIndexList &rows) const
{
    const auto clean = [](QString text) {
        for (QChar &c : text) {
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        }
        return text;
    };
    QStringList lines;
    for (const QModelIndex &row : rows) {
        if (!row.isValid() || row.model() != this)
            continue;
        QStringList cells;
        const bool isGroup = row.internalId() == 0;
        for (int c = 0; c < columnCount(); ++c) {
            if (!m_layout.columns.at(c).shown)
                continue;
            const QModelIndex cell = index(row.row(), c, row.parent());
            QString text = cell.data(Qt::DisplayRole).toString();
            if (!isGroup && c == m_groupColumn)
                text = cellText(c, m_groups.at(int(row.internalId() - 1)).value);
            cells.append(clean(text));
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    // The result is empty when no index qualified; otherwise every line, the last included, ends
    // in a newline.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void PhaseGridModel::setSeparators(QChar thousands, QChar decimal)
{
    m_thousands = thousands;
    m_decimal = decimal;
    // Only quantity cells depend on the separators: first the group rows' quantity column is
    // signalled, then each non-empty group's records.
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
    // With ',' and '.', -1234567.891 rounds to -1234567.89; the whole part 1234567 is grouped from
    // the right as 1,234,567, giving "-1,234,567.89". The sign is added after rounding, so a value
    // that rounds to zero shows no minus sign, since -0.0 < 0 is false.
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
    // Whole counts of the quantity column read with thousands grouped (1,200), as the totals do.
    if (column == m_qtyColumn && isNumber(value)) {
        const double number = value.toDouble();
        // Only whole numbers of at least 1000 and below 1e15 are grouped. 1200 formats as
        // "1,200.00", and cutting the last three characters, the decimal mark and two digits,
        // leaves "1,200". Smaller or fractional numbers keep their plain text.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) >= 1000
            && std::fabs(number) < 1e15) {
            const QString total = formatTotal(number, m_thousands, m_decimal);
            return total.left(total.size() - 3);
        }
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
    // The parent is always column 0 of the group row, the only parent index accepts.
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
    // A group row has values only in the group, quantity and unit columns. Quantity and unit stay
    // empty when the group mixes units, since its records are then counted in different units.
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
        // A record leaves its group's value to the group row above it.
        if (!isGroup && column == m_groupColumn)
            return QVariant();
        return hasValue ? QVariant(cellText(column, value)) : QVariant();
    // ValueRole gives the raw value without display formatting; for a group row, columns outside
    // those three give an invalid value.
    case ValueRole:
        return value;
    case FieldNameRole:
        return m_layout.columns.at(column).field;
    case IsGroupRole:
        return isGroup;
    case Qt::TextAlignmentRole:
        // Formatted totals sit at the top right; other columns align right when the column is
        // numeric or the value is a number, and are centred vertically.
        if (isTotalColumn(column))
            return int(Qt::AlignRight | Qt::AlignTop);
        return int((m_layout.columns.at(column).numeric || isNumber(value) ? Qt::AlignRight : Qt::AlignLeft)
                   | Qt::AlignVCenter);
    case Qt::SizeHintRole:
        // A group row is one line high: its value is drawn across the row, not wrapped
        // inside its first column.
        // Fonts exist only in a program with a GUI; a headless reader of the model gets none.
        if (isGroup && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QFont font;
            font.setBold(true);
            // The height is one bold line plus 6 pixels.
            return QSize(0, QFontMetrics(font).height() + 6);
        }
        return QVariant();
    case Qt::FontRole:
        if (isGroup && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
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
        // A title stands where its column's numbers end.
        return int((m_layout.columns.at(section).numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags PhaseGridModel::flags(const QModelIndex &index) const
{
    // Only record rows get ItemNeverHasChildren, since group rows hold the records.
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != 0)
        result |= Qt::ItemNeverHasChildren;
    return result;
}
