#include "db/paradoxsource.h"

#include "base/failure.h"

#include <QFile>

namespace db {

std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName)
{
    return paradox::Table::open(folder, fileName);
}

namespace {

bool isPlainType(paradox::FieldType type)
{
    switch (type) {
    case paradox::FieldType::Alpha:
    case paradox::FieldType::Short:
    case paradox::FieldType::Long:
    case paradox::FieldType::AutoInc:
    case paradox::FieldType::Number:
    case paradox::FieldType::Money:
    case paradox::FieldType::Logical:
    case paradox::FieldType::Date:
        return true;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<paradox::Table> readPlainTable(const paradox::Table &table)
{
    if (table.isEncrypted() || table.recordSize() <= 0 || !table.memoFileName().isEmpty())
        return nullptr;
    const QList<paradox::FieldDef> &fields = table.fields();
    for (const paradox::FieldDef &field : fields) {
        if (!isPlainType(field.type))
            return nullptr;
    }
    QFile file(table.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return nullptr;
    // The copy goes through the same reader, with every check of the header and the blocks;
    // a file replaced since the table was opened is read as it is now.
    std::unique_ptr<paradox::Table> copy = paradox::Table::fromData(bytes, QByteArray(), table.fileName());
    if (copy->recordSize() != table.recordSize() || copy->fields().size() != fields.size())
        return nullptr;
    for (int i = 0; i < fields.size(); ++i) {
        if (copy->fields().at(i).type != fields.at(i).type || copy->fieldOffset(i) != table.fieldOffset(i)
            || copy->fieldSize(i) != table.fieldSize(i))
            return nullptr;
    }
    return copy;
}

} // namespace db
