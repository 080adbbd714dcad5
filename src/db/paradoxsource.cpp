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

int le16(const uchar *p)
{
    return int(p[0] | (p[1] << 8));
}

} // namespace

std::unique_ptr<RawRecords> RawRecords::open(const paradox::Table &table)
{
    if (table.isEncrypted() || table.recordSize() <= 0)
        return nullptr;
    const QList<paradox::FieldDef> &fields = table.fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (!isPlainType(fields.at(i).type) || table.fieldOffset(i) < 0
            || table.fieldOffset(i) + table.fieldSize(i) > table.recordSize())
            return nullptr;
    }
    std::unique_ptr<RawRecords> raw(new RawRecords);
    QFile file(table.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    raw->m_bytes = file.readAll();
    raw->m_size = raw->m_bytes.size();
    if (raw->m_size < 0x58 || raw->m_size != file.size())
        return nullptr;
    raw->m_data = reinterpret_cast<const uchar *>(raw->m_bytes.constData());
    // The reader has checked the header already; what is read here must agree with it.
    const uchar *h = raw->m_data;
    raw->m_recordSize = le16(h);
    raw->m_headerSize = le16(h + 2);
    raw->m_blockSize = int(h[5]) * 1024;
    raw->m_firstBlock = le16(h + 0x0E);
    if (raw->m_recordSize != table.recordSize() || raw->m_blockSize <= 0 || raw->m_headerSize < 0x58
        || raw->m_headerSize > raw->m_size || raw->m_recordSize > raw->m_blockSize - headerOfBlock)
        return nullptr;
    const qint64 dataSize = raw->m_size - raw->m_headerSize;
    raw->m_blocks = (dataSize + raw->m_blockSize - 1) / raw->m_blockSize;
    return raw;
}

const uchar *RawRecords::blockAt(int block, std::vector<bool> &seen) const
{
    if (block > m_blocks)
        throw Failure(QStringLiteral("data block %1 lies past the end of the file (the file holds %2 blocks); "
                                     "the file is truncated or damaged").arg(block).arg(m_blocks));
    if (seen[size_t(block)])
        throw Failure(QStringLiteral("the chain of data blocks loops back to block %1").arg(block));
    seen[size_t(block)] = true;
    const qint64 offset = m_headerSize + qint64(block - 1) * m_blockSize;
    if (offset + headerOfBlock > m_size)
        throw Failure(QStringLiteral("data block %1 lies past the end of the file").arg(block));
    return m_data + offset;
}

int RawRecords::recordsIn(int block, const uchar *b) const
{
    const int lastRecordOffset = qint16(le16(b + 4));
    const int records = lastRecordOffset < 0 ? 0 : lastRecordOffset / m_recordSize + 1;
    if (headerOfBlock + qint64(records) * m_recordSize > m_blockSize)
        throw Failure(QStringLiteral("data block %1 claims %2 records, more than a block holds")
                          .arg(block).arg(records));
    if ((b - m_data) + headerOfBlock + qint64(records) * m_recordSize > m_size)
        throw Failure(QStringLiteral("the records of data block %1 run past the end of the file; the file is truncated")
                          .arg(block));
    return records;
}

} // namespace db
