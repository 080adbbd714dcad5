/*
 * Names each field type code for display and tells which types keep their value in the memo file;
 * both functions switch over the enum's named codes, and neither function rejects any code.
 */
#include "paradox/paradoxtypes.h"

namespace paradox {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Alpha: return QStringLiteral("Alpha");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Short: return QStringLiteral("Short");
    case FieldType::Long: return QStringLiteral("Long");
    case FieldType::Money: return QStringLiteral("Money");
    case FieldType::Number: return QStringLiteral("Number");
    case FieldType::Logical: return QStringLiteral("Logical");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Blob: return QStringLiteral("Binary");
    case FieldType::FormattedMemo: return QStringLiteral("Formatted memo");
    case FieldType::Ole: return QStringLiteral("OLE");
    case FieldType::Graphic: return QStringLiteral("Graphic");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::Timestamp: return QStringLiteral("Timestamp");
    case FieldType::AutoInc: return QStringLiteral("Autoincrement");
    case FieldType::Bcd: return QStringLiteral("BCD");
    case FieldType::Bytes: return QStringLiteral("Bytes");
    }
    // Reached by any other code: 0x07, for example, gives "Unknown (0x07)", with two zero-padded
    // lowercase hex digits.
    return QStringLiteral("Unknown (0x%1)").arg(int(type), 2, 16, QLatin1Char('0'));
}

bool isBlobType(FieldType type)
{
    // Every other code returns false, whether the enum names it or not.
    switch (type) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

} // namespace paradox
