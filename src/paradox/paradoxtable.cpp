#include "paradox/paradoxtable.h"

#include "base/failure.h"
#include "base/codepage.h"
#include "paradox/paradoxformat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace paradox {

using namespace format;

namespace {

// The bytes of one file. A file on disk is read through ordinary reads, a window at a time,
// never mapped: Quantra may shorten a file while it is being read, and a mapped page past the
// new end would kill the program with a bus error instead of an error naming the file.
class ByteSource
{
public:
    ByteSource() = default;
    Q_DISABLE_COPY_MOVE(ByteSource)

    void setData(const QByteArray &bytes)
    {
        m_window = bytes;
        m_windowStart = 0;
        m_size = m_window.size();
        m_inMemory = true;
    }

    // Opens the file read-only; nothing is ever written to a table being read.
    void openFile(const QString &fileName)
    {
        m_file.setFileName(fileName);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw Failure(QStringLiteral("%1: cannot open the file for reading (%2).").arg(fileName, m_file.errorString()));
        m_size = m_file.size();
        m_inMemory = false;
    }

    // The bytes [offset, offset + length), which the caller has checked with contains(); valid
    // until the next call. Throws Failure naming the file when the file no longer holds them.
    const uchar *bytes(qint64 offset, qint64 length)
    {
        if (offset >= m_windowStart && offset + length <= m_windowStart + m_window.size())
            return reinterpret_cast<const uchar *>(m_window.constData()) + (offset - m_windowStart);
        if (m_inMemory || !contains(offset, length))
            throw Failure(QStringLiteral("%1: a read at offset %2 lies outside the file.").arg(m_file.fileName()).arg(offset));
        const qint64 want = qMin(qMax(length, ReadAhead), m_size - offset);
        m_window.resize(qsizetype(want));
        m_windowStart = offset;
        qint64 got = 0;
        if (m_file.seek(offset)) {
            while (got < want) {
                const qint64 n = m_file.read(m_window.data() + got, want - got);
                if (n <= 0)
                    break;
                got += n;
            }
        }
        if (got < length) {
            m_window.clear();
            if (m_file.error() != QFileDevice::NoError && m_file.size() >= m_size)
                throw Failure(QStringLiteral("%1: cannot read the file (%2).").arg(m_file.fileName(), m_file.errorString()));
            throw Failure(QStringLiteral("%1: the file changed while it was being read (it is now shorter than the "
                                         "%2 bytes it had when opened); another program is writing it. Try again "
                                         "once it is done.")
                              .arg(m_file.fileName())
                              .arg(m_size));
        }
        m_window.resize(qsizetype(got));
        return reinterpret_cast<const uchar *>(m_window.constData());
    }

    qint64 size() const { return m_size; }
    bool contains(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

private:
    static constexpr qint64 ReadAhead = 64 * 1024;

    QFile m_file;
    QByteArray m_window;        // the file's bytes from m_windowStart on (all of them in memory)
    qint64 m_windowStart = 0;
    qint64 m_size = 0;
    bool m_inMemory = true;
};

struct FieldLayout
{
    FieldType type;
    int offset;
    int size;       // bytes in the record
    int decimals;   // BCD only
};

bool isTextBlob(FieldType type)
{
    return type == FieldType::Memo || type == FieldType::FormattedMemo;
}

// The record size of a field type whose size is fixed; 0 for sized types.
int fixedSize(FieldType type)
{
    switch (type) {
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc:
        return 4;
    case FieldType::Short:
        return 2;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    case FieldType::Bcd:
        return BcdSize;
    default:
        return 0;
    }
}

bool isKnownType(quint8 code)
{
    switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10:
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
        return true;
    default:
        return false;
    }
}

int versionFromId(quint8 id)
{
    switch (id) {
    case 3: return 30;
    case 4: return 35;
    case 5: case 6: case 7: case 8: case 9: return 40;
    case 10: case 11: return 50;
    case 12: return 70;
    default: return 0;
    }
}

class TableFile final : public Table
{
public:
    TableFile(const QString &fileName, const QString &mbFileName, int codePageOverride)
        : m_fileName(fileName)
    {
        m_db.openFile(fileName);
        readHeader(codePageOverride);
        if (m_hasBlobFields) {
            if (mbFileName.isEmpty())
                fail(QStringLiteral("the memo file (.mb) of this table is missing"));
            m_mbFileName = mbFileName;
            m_mb.openFile(mbFileName);
        }
    }

    TableFile(const QByteArray &db, const QByteArray &mb, const QString &name, int codePageOverride)
        : m_fileName(name)
    {
        m_db.setData(db);
        readHeader(codePageOverride);
        if (m_hasBlobFields) {
            if (mb.isEmpty())
                fail(QStringLiteral("the memo file (.mb) of this table is missing"));
            m_mbFileName = name;
            m_mb.setData(mb);
        }
    }

    QString fileName() const override { return m_fileName; }
    const QList<FieldDef> &fields() const override { return m_fields; }
    int keyFieldCount() const override { return m_keyFieldCount; }
    int fileVersion() const override { return m_fileVersion; }
    int codePage() const override { return m_codePage.number(); }
    bool isEncrypted() const override { return m_encrypted; }
    qint64 recordCount() const override { return m_recordCount; }
    int headerCodePage() const override { return m_headerCodePage; }
    bool isWriteProtected() const override { return m_writeProtected; }
    QString memoFileName() const override { return m_mbFileName; }
    QStringList damageNotes() const override { return m_damageNotes; }
    int recordSize() const override { return m_recordSize; }
    int fieldOffset(int field) const override
    {
        return field >= 0 && field < int(m_layout.size()) ? m_layout[field].offset : -1;
    }
    int fieldSize(int field) const override
    {
        return field >= 0 && field < int(m_layout.size()) ? m_layout[field].size : 0;
    }

    void forEachRecord(const std::function<bool(const QVariantList &values)> &visit) override
    {
        forEachRecordAt([&visit](qint64, const QVariantList &values) { return visit(values); });
    }

    void forEachRecordAt(const std::function<bool(qint64 fileOffset, const QVariantList &values)> &visit) override;
    void forEachRecordBytes(const std::function<bool(const uchar *record)> &visit) override;

private:
    // Walks the data-block chain, checking every block against the file, and calls visit
    // with each record's offset and bytes.
    template<typename Visit>
    void walkRecords(Visit &&visit);
    [[noreturn]] void fail(const QString &what) const
    {
        throw Failure(QStringLiteral("%1: %2.").arg(m_fileName, what));
    }
    [[noreturn]] void failMemo(const QString &what) const
    {
        throw Failure(QStringLiteral("%1: %2.").arg(m_mbFileName, what));
    }

    void readHeader(int codePageOverride);
    void decodeRecord(const uchar *record, QVariantList &values);
    QVariant readBlob(const FieldLayout &field, const uchar *p);
    QByteArray blobBytes(quint32 pointer, quint32 length);

    QString m_fileName;
    QString m_mbFileName;
    ByteSource m_db;
    ByteSource m_mb;

    QList<FieldDef> m_fields;
    std::vector<FieldLayout> m_layout;
    CodePage m_codePage;
    int m_headerCodePage = 0;
    int m_keyFieldCount = 0;
    int m_fileVersion = 0;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    int m_firstBlock = 0;
    int m_fileBlocks = 0;
    qint64 m_recordCount = 0;
    QStringList m_damageNotes;
    bool m_encrypted = false;
    bool m_writeProtected = false;
    bool m_hasBlobFields = false;
};

void TableFile::readHeader(int codePageOverride)
{
    if (m_db.size() < 0x58)
        fail(m_db.size() == 0 ? QStringLiteral("the file is empty, not a Paradox table")
                              : QStringLiteral("the file is too short for a Paradox table header"));
    // The header is at most 64 KiB; the size it names is checked against the file below.
    const uchar *h = m_db.bytes(0, qMin<qint64>(m_db.size(), 0x10000));

    m_recordSize = le16(h);
    m_headerSize = le16(h + 2);
    const quint8 fileType = h[4];
    const quint8 maxTableSize = h[5];
    m_fileVersion = versionFromId(h[0x39]);

    if (fileType != 0 && fileType != 2) {
        if (fileType <= 8 && m_fileVersion)
            fail(QStringLiteral("this is a Paradox index file, not a table"));
        fail(QStringLiteral("not a Paradox table (unknown file type %1)").arg(fileType));
    }
    if (!m_fileVersion)
        fail(QStringLiteral("not a Paradox table (unknown file version 0x%1)").arg(h[0x39], 2, 16, QLatin1Char('0')));
    if (maxTableSize < 1 || maxTableSize > 32)
        fail(QStringLiteral("the header names an invalid block size (%1)").arg(maxTableSize));
    m_blockSize = maxTableSize * 1024;
    if (m_recordSize <= 0)
        fail(QStringLiteral("the header names a record size of zero"));
    if (m_recordSize > m_blockSize - BlockHeaderSize)
        fail(QStringLiteral("the record size (%1) does not fit the block size (%2)").arg(m_recordSize).arg(m_blockSize));
    if (m_headerSize < 0x58 || m_headerSize > m_db.size())
        fail(QStringLiteral("the header size (%1) lies outside the file (%2 bytes); the file is truncated or damaged")
                 .arg(m_headerSize).arg(m_db.size()));

    m_recordCount = le32(h + 6);
    m_fileBlocks = le16(h + 0x0C);
    m_firstBlock = le16(h + 0x0E);
    const int fieldCount = le16(h + 0x21);
    m_keyFieldCount = le16(h + 0x23);
    m_writeProtected = h[0x38] != 0;

    const int descriptorStart = m_fileVersion >= 40 ? 0x78 : 0x58;
    if (m_headerSize < descriptorStart)
        fail(QStringLiteral("the header is too short (%1 bytes) for its file version").arg(m_headerSize));

    quint32 encryption = le32(h + 0x25);
    if (m_fileVersion >= 40) {
        if (encryption == 0xFF00FF00)
            encryption = le32(h + 0x5C);
        m_headerCodePage = le16(h + 0x6A);
    }
    m_encrypted = encryption != 0;
    const int codePage = codePageOverride > 0 ? codePageOverride : (m_headerCodePage > 0 ? m_headerCodePage : 1252);
    m_codePage = CodePage(codePage);

    if (fieldCount <= 0 || fieldCount > 255)
        fail(QStringLiteral("the header names %1 fields").arg(fieldCount));
    if (m_keyFieldCount < 0 || m_keyFieldCount > fieldCount)
        fail(QStringLiteral("the header names %1 key fields for %2 fields").arg(m_keyFieldCount).arg(fieldCount));

    // Field descriptors: type and size per field.
    if (descriptorStart + fieldCount * 2 > m_headerSize)
        fail(QStringLiteral("the field descriptors run past the end of the header"));
    m_layout.reserve(fieldCount);
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const quint8 code = h[descriptorStart + 2 * i];
        const int size = h[descriptorStart + 2 * i + 1];
        if (!isKnownType(code))
            fail(QStringLiteral("field %1 has an unknown field type (0x%2)").arg(i + 1).arg(code, 2, 16, QLatin1Char('0')));
        const auto type = FieldType(code);
        FieldLayout field { type, offset, size, 0 };
        if (type == FieldType::Bcd) {
            field.size = BcdSize;
            field.decimals = size;
            if (size > 32)
                fail(QStringLiteral("field %1 (BCD) names %2 decimal places").arg(i + 1).arg(size));
        } else if (const int fixed = fixedSize(type); fixed && size != fixed) {
            fail(QStringLiteral("field %1 (%2) has size %3 instead of %4").arg(i + 1).arg(fieldTypeName(type)).arg(size).arg(fixed));
        } else if (size == 0 || (isBlobType(type) && size < BlobPointerSize)) {
            fail(QStringLiteral("field %1 (%2) has an invalid size (%3)").arg(i + 1).arg(fieldTypeName(type)).arg(size));
        }
        if (isBlobType(type))
            m_hasBlobFields = true;
        offset += field.size;
        m_layout.push_back(field);
    }
    if (offset != m_recordSize)
        fail(QStringLiteral("the field sizes add up to %1 bytes, but the header names records of %2 bytes")
                 .arg(offset).arg(m_recordSize));

    // After the descriptors: a table-name pointer, one pointer per field name, the table
    // name, then the field names one after another, each ending in a zero byte.
    qint64 pos = descriptorStart + fieldCount * 2 + 4 + qint64(fieldCount) * 4 + tableNameLength(m_fileVersion);
    for (int i = 0; i < fieldCount; ++i) {
        if (pos >= m_headerSize)
            fail(QStringLiteral("the field names run past the end of the header"));
        const auto *start = h + pos;
        const auto *end = static_cast<const uchar *>(std::memchr(start, 0, size_t(m_headerSize - pos)));
        if (!end)
            fail(QStringLiteral("the field names run past the end of the header"));
        FieldDef def;
        def.name = m_codePage.decode(reinterpret_cast<const char *>(start), end - start);
        def.type = m_layout[i].type;
        def.size = m_layout[i].type == FieldType::Bcd ? m_layout[i].decimals : m_layout[i].size;
        m_fields.append(def);
        pos = end - h + 1;
    }

    if (m_db.size() > m_headerSize && m_firstBlock == 0 && m_recordCount > 0)
        fail(QStringLiteral("the header names %1 records but no first data block").arg(m_recordCount));

    // The engine writes the header and whole data blocks, as many as the header counts. A
    // header size off by a few bytes would shift every record without another sign; a
    // shorter file has lost blocks. Whole blocks beyond the count leave the records readable.
    const qint64 dataBytes = m_db.size() - m_headerSize;
    if (dataBytes % m_blockSize != 0)
        fail(QStringLiteral("the file's %1 bytes are not its %2-byte header and whole data blocks of %3 bytes; the "
                            "header or the file is damaged")
                 .arg(m_db.size()).arg(m_headerSize).arg(m_blockSize));
    const qint64 blocks = dataBytes / m_blockSize;
    if (blocks < m_fileBlocks)
        fail(QStringLiteral("the header counts %1 data blocks but the file holds %2; the file is truncated")
                 .arg(m_fileBlocks).arg(blocks));
    if (blocks > m_fileBlocks)
        m_damageNotes << QStringLiteral("the file holds %1 data blocks but its header counts %2; the records were "
                                        "read through the chain of blocks, and their count agrees with the header")
                             .arg(blocks).arg(m_fileBlocks);
}

template<typename Visit>
void TableFile::walkRecords(Visit &&visit)
{
    if (m_encrypted)
        fail(QStringLiteral("the table is password-protected (encrypted) and cannot be read"));

    const qint64 dataSize = m_db.size() - m_headerSize;
    const qint64 blocksInFile = dataSize > 0 ? (dataSize + m_blockSize - 1) / m_blockSize : 0;
    std::vector<bool> visited(size_t(blocksInFile) + 1, false);

    qint64 walked = 0;
    int block = m_firstBlock;
    while (block != 0) {
        if (block > blocksInFile)
            fail(QStringLiteral("data block %1 lies past the end of the file (the file holds %2 blocks); the file is truncated or damaged")
                     .arg(block).arg(blocksInFile));
        if (visited[size_t(block)])
            fail(QStringLiteral("the chain of data blocks loops back to block %1").arg(block));
        visited[size_t(block)] = true;

        const qint64 blockOffset = m_headerSize + qint64(block - 1) * m_blockSize;
        if (!m_db.contains(blockOffset, BlockHeaderSize))
            fail(QStringLiteral("data block %1 lies past the end of the file").arg(block));
        const uchar *b = m_db.bytes(blockOffset, BlockHeaderSize);
        const int next = le16(b);
        const int lastRecordOffset = qint16(le16(b + 4));
        const int records = lastRecordOffset < 0 ? 0 : lastRecordOffset / m_recordSize + 1;
        if (BlockHeaderSize + qint64(records) * m_recordSize > m_blockSize)
            fail(QStringLiteral("data block %1 claims %2 records, more than a block holds").arg(block).arg(records));
        if (!m_db.contains(blockOffset, BlockHeaderSize + qint64(records) * m_recordSize))
            fail(QStringLiteral("the records of data block %1 run past the end of the file; the file is truncated").arg(block));

        // Decoding reads only the memo file, so the block's bytes stay in place meanwhile.
        const uchar *data = m_db.bytes(blockOffset, BlockHeaderSize + qint64(records) * m_recordSize);
        for (int r = 0; r < records; ++r) {
            const qint64 recordOffset = blockOffset + BlockHeaderSize + qint64(r) * m_recordSize;
            ++walked;
            if (!visit(recordOffset, data + BlockHeaderSize + qint64(r) * m_recordSize))
                return;
        }
        block = next;
    }
    if (walked != m_recordCount)
        fail(QStringLiteral("the header counts %1 records but the chain of data blocks holds %2; the table is "
                            "damaged (a lost link between blocks loses every record after it). Repair the table "
                            "with Quantra's tools or restore it from a backup")
                 .arg(m_recordCount).arg(walked));
}

void TableFile::forEachRecordAt(const std::function<bool(qint64, const QVariantList &)> &visit)
{
    QVariantList values;
    values.resize(m_layout.size());
    walkRecords([&](qint64 recordOffset, const uchar *record) {
        decodeRecord(record, values);
        return visit(recordOffset, values);
    });
}

void TableFile::forEachRecordBytes(const std::function<bool(const uchar *record)> &visit)
{
    walkRecords([&](qint64, const uchar *record) { return visit(record); });
}

void TableFile::decodeRecord(const uchar *record, QVariantList &values)
{
    const int count = int(m_layout.size());
    for (int i = 0; i < count; ++i) {
        const FieldLayout &f = m_layout[size_t(i)];
        const uchar *p = record + f.offset;
        QVariant &value = values[i];
        switch (f.type) {
        case FieldType::Alpha: {
            const auto *end = static_cast<const uchar *>(std::memchr(p, 0, size_t(f.size)));
            const qsizetype length = end ? end - p : f.size;
            if (length == 0)
                value = QVariant();
            else
                value = m_codePage.decode(reinterpret_cast<const char *>(p), length);
            break;
        }
        case FieldType::Short:
            if (p[0] == 0 && p[1] == 0)
                value = QVariant();
            else
                value = int(decodeShort(p));
            break;
        case FieldType::Long:
        case FieldType::AutoInc:
            if (isAllZero(p, 4))
                value = QVariant();
            else
                value = int(decodeLong(p));
            break;
        case FieldType::Number:
        case FieldType::Money:
            if (isAllZero(p, 8))
                value = QVariant();
            else
                value = decodeDouble(p);
            break;
        case FieldType::Logical:
            if (p[0] == 0)
                value = QVariant();
            else
                value = (p[0] & 0x7F) != 0;
            break;
        case FieldType::Date: {
            const qint32 days = isAllZero(p, 4) ? 0 : decodeLong(p);
            const QDate date = days > 0 ? QDate::fromJulianDay(days + JulianDayOfDayZero) : QDate();
            value = date.isValid() ? QVariant(date) : QVariant();
            break;
        }
        case FieldType::Time: {
            const qint32 ms = isAllZero(p, 4) ? -1 : decodeLong(p);
            if (ms >= 0 && ms < MSecsPerDay)
                value = QTime::fromMSecsSinceStartOfDay(ms);
            else
                value = QVariant();
            break;
        }
        case FieldType::Timestamp: {
            const double ms = isAllZero(p, 8) ? 0 : std::round(decodeDouble(p));
            // Beyond year 9999 (and NaN) is damage, not a date.
            if (!(ms >= MSecsPerDay && ms < 3652060.0 * MSecsPerDay)) {
                value = QVariant();
                break;
            }
            const qint64 total = qint64(ms);
            const QDate date = QDate::fromJulianDay(total / MSecsPerDay + JulianDayOfDayZero);
            const QTime time = QTime::fromMSecsSinceStartOfDay(int(total % MSecsPerDay));
            // The stored wall-clock value under Qt::UTC: no time zone applies to it, so no
            // daylight-saving gap may shift it (and local time is slow to build).
            value = QDateTime(date, time, Qt::UTC);
            break;
        }
        case FieldType::Bcd: {
            // The first byte holds the sign (0x80 set: positive), a "has a value" flag (0x40)
            // and the decimal places; then 32 digits, the last `decimals` of them after the
            // point. Negative values have every digit inverted.
            if (!(p[0] & 0x40)) {
                value = QVariant();
                break;
            }
            const uchar flip = (p[0] & 0x80) ? 0x00 : 0x0F;
            double integer = 0;
            for (int n = 2; n < 34; ++n) {
                uchar digit = (n & 1) ? (p[n / 2] & 0x0F) : (p[n / 2] >> 4);
                digit ^= flip;
                integer = integer * 10 + (digit > 9 ? 9 : digit);
            }
            double result = integer / std::pow(10.0, f.decimals);
            value = flip ? -result : result;
            break;
        }
        case FieldType::Bytes:
            if (isAllZero(p, f.size))
                value = QVariant();
            else
                value = QByteArray(reinterpret_cast<const char *>(p), f.size);
            break;
        case FieldType::Memo:
        case FieldType::FormattedMemo:
        case FieldType::Blob:
        case FieldType::Ole:
        case FieldType::Graphic:
            value = readBlob(f, p);
            break;
        }
    }
}

QVariant TableFile::readBlob(const FieldLayout &field, const uchar *p)
{
    const int leaderSize = field.size - BlobPointerSize;
    const uchar *pointerBytes = p + leaderSize;
    const quint32 pointer = le32(pointerBytes);
    const quint32 length = le32(pointerBytes + 4);
    if (length == 0)
        return QVariant();

    QByteArray bytes;
    if (pointer == 0) {
        // Short blobs live in the record's leader only.
        if (length > quint32(leaderSize))
            fail(QStringLiteral("a blob of %1 bytes claims to fit the %2-byte leader of its field").arg(length).arg(leaderSize));
        bytes = QByteArray(reinterpret_cast<const char *>(p), length);
    } else {
        bytes = blobBytes(pointer, length);
    }

    if (isTextBlob(field.type)) {
        // Memo text may end in a terminating zero byte.
        qsizetype size = bytes.size();
        while (size > 0 && bytes.at(size - 1) == 0)
            --size;
        if (size == 0)
            return QVariant();
        return m_codePage.decode(bytes.constData(), size);
    }
    if (field.type == FieldType::Graphic) {
        if (bytes.size() <= GraphicPrefixSize)
            return QVariant();
        bytes.remove(0, GraphicPrefixSize);
    }
    return bytes;
}

QByteArray TableFile::blobBytes(quint32 pointer, quint32 length)
{
    const qint64 blockOffset = pointer & 0xFFFFFF00u;
    const int index = int(pointer & 0xFF);
    if (blockOffset < MbChunk || !m_mb.contains(blockOffset, 3))
        failMemo(QStringLiteral("a blob pointer (offset %1) lies outside the memo file (%2 bytes)").arg(blockOffset).arg(m_mb.size()));
    const int blockType = m_mb.bytes(blockOffset, 3)[0];

    if (index == 0xFF) {
        // A block of its own: 9-byte header, then the data.
        if (blockType != 2)
            failMemo(QStringLiteral("the blob at offset %1 should be a single-blob block but is of type %2").arg(blockOffset).arg(blockType));
        if (!m_mb.contains(blockOffset, 9 + qint64(length)))
            failMemo(QStringLiteral("the blob at offset %1 (%2 bytes) runs past the end of the memo file").arg(blockOffset).arg(length));
        return QByteArray(reinterpret_cast<const char *>(m_mb.bytes(blockOffset + 9, length)), length);
    }

    // A suballocated block: up to 64 small blobs, found through 5-byte pointer entries.
    if (blockType != 3)
        failMemo(QStringLiteral("the blob at offset %1 should be in a suballocated block but the block is of type %2").arg(blockOffset).arg(blockType));
    if (index >= 64)
        failMemo(QStringLiteral("the blob at offset %1 names entry %2 of a block that holds 64").arg(blockOffset).arg(index));
    const qint64 entryOffset = blockOffset + 12 + 5 * index;
    if (!m_mb.contains(entryOffset, 5))
        failMemo(QStringLiteral("the blob entry at offset %1 lies past the end of the memo file").arg(entryOffset));
    const uchar *entry = m_mb.bytes(entryOffset, 5);
    const qint64 dataOffset = blockOffset + qint64(entry[0]) * 16;
    const qint64 allocated = qint64(entry[1]) * 16;
    if (entry[0] == 0 || entry[4] == 0)
        failMemo(QStringLiteral("the blob at offset %1, entry %2 has been deleted").arg(blockOffset).arg(index));
    if (qint64(length) > allocated)
        failMemo(QStringLiteral("the blob at offset %1, entry %2 is %3 bytes, more than its %4 allocated bytes")
                     .arg(blockOffset).arg(index).arg(length).arg(allocated));
    if (!m_mb.contains(dataOffset, length))
        failMemo(QStringLiteral("the blob at offset %1, entry %2 runs past the end of the memo file").arg(blockOffset).arg(index));
    return QByteArray(reinterpret_cast<const char *>(m_mb.bytes(dataOffset, length)), length);
}

// Finds "<base>.<extension>" in folder in any letter case. Quantra, on Windows, sees one file
// under all spellings of a name; two files whose names differ only in case (on a case-sensitive
// disk) would let one reader take one and another the other, so they are refused.
QString findCaseInsensitive(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList matches;
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            matches << entry;
    }
    if (matches.size() > 1)
        throw Failure(QStringLiteral("%1 holds %2, names that differ only in letter case; Quantra takes them for one "
                                     "table. Remove or rename all but one of them.")
                          .arg(QDir::toNativeSeparators(dir.absolutePath()), matches.join(QStringLiteral(" and "))));
    if (matches.isEmpty())
        return QString();
    return QFileInfo(dir.filePath(matches.first())).absoluteFilePath();
}

} // namespace

QString Table::findFile(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return QString();
    QString fileName = name;
    if (!fileName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        fileName += QLatin1String(".db");
    return findCaseInsensitive(folder, fileName);
}

std::unique_ptr<Table> Table::open(const QString &folder, const QString &name, int codePageOverride)
{
    const QString fileName = findFile(folder, name);
    if (fileName.isEmpty())
        throw Failure(QStringLiteral("%1: the table does not exist.")
                          .arg(QDir(folder).filePath(name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? name : name + QLatin1String(".db"))));
    const QFileInfo info(fileName);
    const QString mbFileName = findCaseInsensitive(info.absolutePath(), info.completeBaseName() + QLatin1String(".mb"));
    return std::make_unique<TableFile>(fileName, mbFileName, codePageOverride);
}

std::unique_ptr<Table> Table::fromData(const QByteArray &db, const QByteArray &mb, const QString &name, int codePageOverride)
{
    return std::make_unique<TableFile>(db, mb, name, codePageOverride);
}

void Table::forEachRecordAt(const std::function<bool(qint64, const QVariantList &)> &visit)
{
    forEachRecord([&visit](const QVariantList &values) { return visit(-1, values); });
}

void Table::forEachRecordBytes(const std::function<bool(const uchar *)> &)
{
    throw Failure(QStringLiteral("%1: the table's records cannot be read as bytes.").arg(fileName()));
}

QList<QVariantList> Table::readAll()
{
    QList<QVariantList> records;
    // The header's count only hints: a damaged one must not reserve memory the file cannot fill.
    records.reserve(qsizetype(std::clamp<qint64>(recordCount(), 0, 65536)));
    forEachRecord([&records](const QVariantList &values) {
        records.append(values);
        return true;
    });
    return records;
}

} // namespace paradox
