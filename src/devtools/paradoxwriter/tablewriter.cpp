/*
 * Writes one Paradox table from records given one at a time. The constructor checks the fields and
 * options and fixes each field's offset and width. append encodes one record into an in-memory
 * buffer, and blob data too long for its in-record leader goes to a MemoFileBuilder, whose pointer
 * the record keeps. close sorts keyed records, packs them into blocks, deletes every file of an
 * older table of the same name, then writes the .db, the .px primary index for a keyed table, and
 * the .mb when any field is a blob. Nothing reaches disk before close, which the destructor also
 * calls.
 */
#include "devtools/paradoxwriter/tablewriter.h"

#include "base/failure.h"
#include "base/codepage.h"
#include "paradox/paradoxformat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace paradox {

using namespace format;

namespace {

// Where one field sits in an encoded record, computed once in the constructor from its FieldDef.
struct WriterField
{
    FieldType type;
    int offset;
    int size;       // bytes in the record
    int decimals;   // BCD only
};

// The .mb layout as the engine writes it: a 4 KiB header block, small blobs suballocated
// in 16-byte chunks inside shared 4 KiB blocks, large blobs in blocks of their own.
class MemoFileBuilder
{
public:
    // 12 + 64 × 5 = 332 bytes, rounded up to the 16-byte chunk grid: 0x150 = 336, which is chunk
    // 21.
    static constexpr int SubBlockDataStart = 0x150;     // after the 12-byte header and 64 entries
    // Blobs shorter than this share blocks; 2048 bytes and more take whole blocks of their own.
    static constexpr int SubAllocationThreshold = 2048;

    MemoFileBuilder()
    {
        // The file starts as the header block alone, so the first blob block begins at offset
        // MbChunk.
        m_bytes = QByteArray(MbChunk, '\0');
        auto *h = reinterpret_cast<uchar *>(m_bytes.data());
        h[0] = 0;                       // header block
        putLe16(h + 1, 1);              // one 4 KiB chunk
        putLe16(h + 3, 1);              // modification count
        putLe16(h + 0x0B, MbChunk);
        putLe16(h + 0x0D, MbChunk);
        h[0x10] = 0x10;                 // suballocation chunk size
        putLe16(h + 0x11, 64);          // entries per suballocated block
        putLe16(h + 0x13, SubAllocationThreshold);
    }

    // Returns the pointer the record keeps: the block offset with the entry index (0xFF
    // for a block of its own) in its low byte.
    quint32 add(const QByteArray &data)
    {
        if (data.size() < SubAllocationThreshold)
            return addSmall(data);
        return addLarge(data);
    }

    const QByteArray &bytes() const { return m_bytes; }

private:
    quint32 addLarge(const QByteArray &data)
    {
        const qint64 offset = m_bytes.size();
        // A 9-byte block header precedes the data, and the total is rounded up to whole MbChunk
        // units: with MbChunk at 4096, 5000 bytes need (5000 + 9 + 4095) / 4096 = 2 chunks.
        const qint64 chunks = (data.size() + 9 + MbChunk - 1) / MbChunk;
        // The offset must leave its low byte free for the entry index, and the chunk count must
        // fit its 16-bit field.
        if (offset + chunks * MbChunk > 0xFFFFFF00LL || chunks > 0xFFFF)
            throw Failure(QStringLiteral("the memo file would grow past its 4 GiB limit"));
        m_bytes.append(QByteArray(chunks * MbChunk, '\0'));
        auto *b = reinterpret_cast<uchar *>(m_bytes.data()) + offset;
        b[0] = 2;
        putLe16(b + 1, quint16(chunks));
        putLe32(b + 3, quint32(data.size()));
        putLe16(b + 7, 1);
        std::memcpy(b + 9, data.constData(), size_t(data.size()));
        // The file only ever grows by whole MbChunk units, so every block offset has a zero low
        // byte and the OR loses nothing.
        return quint32(offset) | 0xFF;
    }

    quint32 addSmall(const QByteArray &data)
    {
        // Whole 16-byte chunks: 40 bytes take 3.
        const int chunks = int((data.size() + 15) / 16);
        // A new shared block starts when none is open, when all 64 entries are used (m_nextEntry
        // has fallen below 0), or when the data would run past the block's end.
        if (m_subBlock < 0 || m_nextEntry < 0 || m_nextChunk + chunks > MbChunk / 16) {
            m_subBlock = m_bytes.size();
            if (m_subBlock + MbChunk > 0xFFFFFF00LL)
                throw Failure(QStringLiteral("the memo file would grow past its 4 GiB limit"));
            m_bytes.append(QByteArray(MbChunk, '\0'));
            auto *b = reinterpret_cast<uchar *>(m_bytes.data()) + m_subBlock;
            b[0] = 3;
            putLe16(b + 1, 1);
            m_nextEntry = 63;           // the engine hands out entries from the last one down
            m_nextChunk = SubBlockDataStart / 16;
        }
        auto *b = reinterpret_cast<uchar *>(m_bytes.data()) + m_subBlock;
        // Entry n sits at 12 + 5n: the data's first chunk, its chunk count, the value 1, and the
        // bytes used in the last chunk.
        uchar *entry = b + 12 + 5 * m_nextEntry;
        entry[0] = uchar(m_nextChunk);
        entry[1] = uchar(chunks);
        putLe16(entry + 2, 1);
        // For 40 bytes in 3 chunks this is 40 − 2 × 16 = 8; a multiple of 16 gives 16.
        entry[4] = uchar(data.size() - (chunks - 1) * 16);
        std::memcpy(b + m_nextChunk * 16, data.constData(), size_t(data.size()));
        // For example, a block at 0x1000 with entry 63 gives the pointer 0x103F.
        const quint32 pointer = quint32(m_subBlock) | quint32(m_nextEntry);
        m_nextChunk += chunks;
        --m_nextEntry;
        return pointer;
    }

    QByteArray m_bytes;
    // −1 here and in m_nextEntry means that no shared block is open yet; m_nextChunk is the first
    // free 16-byte chunk of the open block.
    qint64 m_subBlock = -1;
    int m_nextEntry = -1;
    int m_nextChunk = 0;
};

} // namespace

// Holds the checked layout and everything buffered until close.
class TableWriter::Private
{
public:
    Private(const QString &folder, const QString &name, const QList<FieldDef> &fields, int keyFieldCount,
            const Options &options);

    [[noreturn]] void fail(const QString &what) const
    {
        throw Failure(QStringLiteral("%1: %2.").arg(m_dbFileName, what));
    }

    void append(const QVariantList &values);
    void close();

    void encodeField(uchar *p, int index, const QVariant &value);
    void encodeBlob(uchar *p, int index, const QVariant &value);
    QByteArray dbHeader(int blocks) const;
    QByteArray indexFile(const std::vector<qint64> &blockFirstRecords, const std::vector<int> &blockCounts,
                         const QByteArray &records) const;
    void removeExistingTable() const;

    QString m_folder;
    QString m_baseName;
    QString m_dbFileName;
    QString m_pxFileName;
    QString m_mbFileName;
    QString m_extensionCase;
    QList<FieldDef> m_fields;
    std::vector<WriterField> m_layout;
    int m_keyFieldCount = 0;
    int m_keySize = 0;
    Options m_options;
    CodePage m_codePage;
    int m_recordSize = 0;
    int m_blockSize = 0;
    bool m_hasBlobs = false;
    bool m_closed = false;

    // Encoded records back to back, m_recordSize bytes each, in the order append received them;
    // close sorts a copy.
    QByteArray m_records;
    qint64 m_recordCount = 0;
    // The highest autoincrement value given or handed out so far; dbHeader writes it into the
    // header.
    qint32 m_autoInc = 0;
    // Created only when some field has a blob type; encodeBlob uses it only for data longer than
    // the leader.
    std::unique_ptr<MemoFileBuilder> m_memo;
};

TableWriter::Private::Private(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                              int keyFieldCount, const Options &options)
    : m_folder(folder)
    , m_fields(fields)
    , m_keyFieldCount(keyFieldCount)
    , m_options(options)
    , m_codePage(options.codePage > 0 ? options.codePage : 1252)
{
    // A name ending in lowercase ".db" gives lowercase extensions to all three files. "Orders.db"
    // gives Orders.db, Orders.px and Orders.mb, while "Orders" or "Orders.Db" give Orders.DB,
    // Orders.PX and Orders.MB.
    QString base = name;
    bool lowerExtension = false;
    if (base.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) {
        lowerExtension = base.endsWith(QLatin1String(".db"));
        base.chop(3);
    }
    m_baseName = base;
    const QDir dir(folder);
    m_dbFileName = dir.filePath(base + (lowerExtension ? QLatin1String(".db") : QLatin1String(".DB")));
    m_pxFileName = dir.filePath(base + (lowerExtension ? QLatin1String(".px") : QLatin1String(".PX")));
    m_mbFileName = dir.filePath(base + (lowerExtension ? QLatin1String(".mb") : QLatin1String(".MB")));

    // The file names are set before any check because fail puts m_dbFileName in every message.
    if (base.isEmpty())
        fail(QStringLiteral("the table needs a name"));
    // 4, 5 and 7 are accepted as well as 40, 50 and 70.
    if (m_options.fileVersion < 10)
        m_options.fileVersion *= 10;
    if (m_options.fileVersion != 40 && m_options.fileVersion != 50 && m_options.fileVersion != 70)
        fail(QStringLiteral("file version %1 cannot be written (4, 5 and 7 can)").arg(m_options.fileVersion));
    const int kib = m_options.blockSizeKiB;
    // 1, 2 and 4 KiB for every version; 8, 16 and 32 KiB only for version 7.
    const bool validBlockSize = kib == 1 || kib == 2 || kib == 4 || (m_options.fileVersion >= 70 && (kib == 8 || kib == 16 || kib == 32));
    if (!validBlockSize)
        fail(QStringLiteral("a block size of %1 KiB cannot be written for file version %2").arg(kib).arg(m_options.fileVersion));
    m_blockSize = kib * 1024;
    if (m_fields.isEmpty() || m_fields.size() > 255)
        fail(QStringLiteral("a table holds 1 to 255 fields, not %1").arg(m_fields.size()));
    if (m_keyFieldCount < 0 || m_keyFieldCount > m_fields.size())
        fail(QStringLiteral("%1 key fields asked for %2 fields").arg(m_keyFieldCount).arg(m_fields.size()));

    int offset = 0;
    for (int i = 0; i < m_fields.size(); ++i) {
        FieldDef &def = m_fields[i];
        WriterField f { def.type, offset, 0, 0 };
        switch (def.type) {
        case FieldType::Alpha:
        case FieldType::Bytes:
            if (def.size < 1 || def.size > 255)
                fail(QStringLiteral("field %1 (%2) needs a size of 1 to 255, not %3").arg(def.name, fieldTypeName(def.type)).arg(def.size));
            f.size = def.size;
            break;
        case FieldType::Short:
            f.size = 2;
            break;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
            f.size = 4;
            break;
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp:
            f.size = 8;
            break;
        case FieldType::Logical:
            f.size = 1;
            break;
        case FieldType::Bcd:
            if (def.size < 0 || def.size > 32)
                fail(QStringLiteral("field %1 (BCD) needs 0 to 32 decimal places, not %2").arg(def.name).arg(def.size));
            f.size = BcdSize;
            f.decimals = def.size;
            break;
        case FieldType::Memo:
        case FieldType::FormattedMemo:
        case FieldType::Blob:
        case FieldType::Ole:
        // A Memo of size 0 becomes 11, a size of 5 becomes 15 (a 5-byte leader plus the pointer),
        // and a Memo of size 10 is refused because its leader would be empty.
        case FieldType::Graphic: {
            // The size counts the leader and the 10-byte blob pointer; 0 picks the smallest,
            // and 1 to 9 are read as the leader alone, as the table designer names them.
            int size = def.size;
            const int minimum = (def.type == FieldType::Memo || def.type == FieldType::FormattedMemo) ? 11 : 10;
            if (size == 0)
                size = minimum;
            else if (size < BlobPointerSize)
                size += BlobPointerSize;
            if (size < minimum || size > 250)
                fail(QStringLiteral("field %1 (%2) has an invalid size (%3)").arg(def.name, fieldTypeName(def.type)).arg(def.size));
            f.size = size;
            // The stored FieldDef takes the resolved width as well, so m_fields and m_layout
            // agree.
            def.size = size;
            m_hasBlobs = true;
            break;
        }
        default:
            fail(QStringLiteral("field %1 has an unknown type (%2)").arg(def.name).arg(int(def.type)));
        }
        if (def.name.isEmpty() || def.name.size() > 25)
            fail(QStringLiteral("field %1 needs a name of 1 to 25 characters").arg(i + 1));
        // Only the leading m_keyFieldCount fields form the key, so the key is the first m_keySize
        // bytes of each record, and close compares exactly those bytes.
        if (i < m_keyFieldCount) {
            if (isBlobType(def.type))
                fail(QStringLiteral("the %1 field %2 cannot be part of the key").arg(fieldTypeName(def.type), def.name));
            m_keySize += f.size;
        }
        offset += f.size;
        m_layout.push_back(f);
    }
    m_recordSize = offset;
    // At least one record must fit in a data block, and a keyed table's index blocks must hold at
    // least two entries of the key plus 6 bytes.
    if (m_recordSize + BlockHeaderSize > m_blockSize)
        fail(QStringLiteral("records of %1 bytes do not fit blocks of %2 KiB").arg(m_recordSize).arg(kib));
    if (m_keyFieldCount > 0 && 2 * (m_keySize + 6) + BlockHeaderSize > m_blockSize)
        fail(QStringLiteral("the key of %1 bytes is too long for blocks of %2 KiB").arg(m_keySize).arg(kib));
    if (m_hasBlobs)
        m_memo = std::make_unique<MemoFileBuilder>();
}

void TableWriter::Private::append(const QVariantList &values)
{
    if (m_closed)
        fail(QStringLiteral("records cannot be added after the table was closed"));
    if (values.size() != m_fields.size())
        fail(QStringLiteral("a record of %1 values was given for %2 fields").arg(values.size()).arg(m_fields.size()));
    const qsizetype start = m_records.size();
    m_records.resize(start + m_recordSize);
    auto *record = reinterpret_cast<uchar *>(m_records.data()) + start;
    // The record starts zeroed, so null values stay zero, short Alpha and Bytes values are
    // zero-padded, and the BCD encoder can OR its nibbles in.
    std::memset(record, 0, size_t(m_recordSize));
    try {
        for (int i = 0; i < m_fields.size(); ++i)
            encodeField(record + m_layout[size_t(i)].offset, i, values.at(i));
    } catch (...) {
        // A value that cannot be encoded cuts the partly written record off again, so m_records
        // and m_recordCount stay in step.
        m_records.resize(start);
        throw;
    }
    ++m_recordCount;
}

void TableWriter::Private::encodeField(uchar *p, int index, const QVariant &value)
{
    const WriterField &f = m_layout[size_t(index)];
    const FieldDef &def = m_fields.at(index);
    const auto badValue = [&]() {
        fail(QStringLiteral("field %1 (%2) cannot hold the value \"%3\"").arg(def.name, fieldTypeName(def.type), value.toString()));
    };

    if (f.type == FieldType::AutoInc && (!value.isValid() || value.isNull())) {
        // A NULL autoincrement takes the next number, as the engine would give it.
        encodeLong(p, ++m_autoInc);
        return;
    }
    // Every other null leaves the field's bytes zero.
    if (!value.isValid() || value.isNull())
        return;

    switch (f.type) {
    case FieldType::Alpha: {
        QByteArray bytes = m_codePage.encode(value.toString());
        // The engine stores no empty string and nothing past the field's size.
        if (bytes.size() > f.size)
            bytes.truncate(f.size);
        std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        break;
    }
    case FieldType::Short: {
        bool ok = false;
        const int v = value.toInt(&ok);
        // The range is symmetric, so −32768 is refused; Long and AutoInc likewise refuse
        // −2147483648.
        if (!ok || v < -32767 || v > 32767)
            badValue();
        encodeShort(p, qint16(v));
        break;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (!ok || v < -2147483647LL || v > 2147483647LL)
            badValue();
        encodeLong(p, qint32(v));
        if (f.type == FieldType::AutoInc)
            m_autoInc = qMax(m_autoInc, qint32(v));
        break;
    }
    case FieldType::Number:
    case FieldType::Money: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            badValue();
        encodeDouble(p, v);
        break;
    }
    case FieldType::Logical:
        p[0] = value.toBool() ? 0x81 : 0x80;
        break;
    case FieldType::Date: {
        const QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // Days counted from JulianDayOfDayZero; an invalid date or any day below 1 is refused.
        const qint64 days = date.isValid() ? date.toJulianDay() - JulianDayOfDayZero : 0;
        if (days < 1 || days > 0x7FFFFFFF)
            badValue();
        encodeLong(p, qint32(days));
        break;
    }
    case FieldType::Time: {
        const QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        if (!time.isValid())
            badValue();
        // Milliseconds since midnight.
        encodeLong(p, time.msecsSinceStartOfDay());
        break;
    }
    case FieldType::Timestamp: {
        QDate date;
        QTime time(0, 0);
        if (value.typeId() == QMetaType::QDate) {
            date = value.toDate();
        } else {
            const QDateTime dateTime = value.toDateTime();
            date = dateTime.date();
            time = dateTime.time();
        }
        const qint64 days = date.isValid() ? date.toJulianDay() - JulianDayOfDayZero : 0;
        if (days < 1 || !time.isValid())
            badValue();
        // Milliseconds since day zero, stored as a double; a plain QDate counts from midnight.
        encodeDouble(p, double(days * MSecsPerDay + time.msecsSinceStartOfDay()));
        break;
    }
    case FieldType::Bcd: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            badValue();
        // With 2 decimals, 12.5 becomes "12.50", then "1250"; leading zeros go but one digit
        // always stays, so 0.05 becomes "5".
        QByteArray digits = QByteArray::number(std::fabs(v), 'f', f.decimals);
        digits.replace('.', QByteArray());
        while (digits.size() > 1 && digits.at(0) == '0')
            digits.remove(0, 1);
        if (digits.size() > 32)
            badValue();
        digits.prepend(QByteArray(32 - digits.size(), '0'));
        // A value that rounds to all zeros, such as −0.001 with 2 decimals, is stored as positive.
        const bool negative = v < 0 && digits.count('0') != digits.size();
        const uchar flip = negative ? 0x0F : 0x00;
        // The first byte holds the sign bit and the number of decimals: 0xC2 for 12.5 with 2
        // decimals, 0x42 for −12.5.
        p[0] = uchar((negative ? 0x40 : 0xC0) | f.decimals);
        // The 32 digits fill nibbles 2 to 33, high nibble first, so bytes 1 to 16. 12.50 ends in
        // the bytes 0x12 0x50; a negative value has every nibble inverted, giving 0xED 0xAF and
        // leading bytes of 0xFF.
        for (int n = 0; n < 32; ++n) {
            const uchar digit = uchar(digits.at(n) - '0') ^ flip;
            const int pos = n + 2;
            if (pos & 1)
                p[pos / 2] |= digit;
            else
                p[pos / 2] |= uchar(digit << 4);
        }
        break;
    }
    case FieldType::Bytes: {
        const QByteArray bytes = value.toByteArray();
        // Longer data is cut at the field's size; shorter data leaves zeros after it.
        std::memcpy(p, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), f.size)));
        break;
    }
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
        encodeBlob(p, index, value);
        break;
    }
}

void TableWriter::Private::encodeBlob(uchar *p, int index, const QVariant &value)
{
    const WriterField &f = m_layout[size_t(index)];
    QByteArray data;
    if (f.type == FieldType::Memo || f.type == FieldType::FormattedMemo) {
        data = m_codePage.encode(value.toString());
    } else {
        data = value.toByteArray();
        if (f.type == FieldType::Graphic && !data.isEmpty())
            data.prepend(QByteArray(GraphicPrefixSize, '\0'));
    }
    // An empty blob leaves the whole field zero and adds nothing to the memo file.
    if (data.isEmpty())
        return;
    if (data.size() > 0x7FFFFFFF - MbChunk)
        fail(QStringLiteral("a blob of %1 bytes is too large").arg(data.size()));

    // The leader holds the first leaderSize bytes of every blob. The pointer area after it takes
    // the memo pointer at 0, the length at 4, and a 16-bit value at 8. With a Memo of size 11,
    // "Hello" puts 'H' in the leader and 5 as the length, and the text goes to the memo file.
    const int leaderSize = f.size - BlobPointerSize;
    std::memcpy(p, data.constData(), size_t(qMin<qsizetype>(leaderSize, data.size())));
    uchar *pointer = p + leaderSize;
    putLe32(pointer + 4, quint32(data.size()));
    // A blob that fits the leader stays in the record alone, with modification number 0.
    if (data.size() > leaderSize) {
        putLe32(pointer, m_memo->add(data));
        putLe16(pointer + 8, 1);
    }
}

QByteArray TableWriter::Private::dbHeader(int blocks) const
{
    const int fieldCount = int(m_fields.size());
    const int nameLength = tableNameLength(m_options.fileVersion);
    QList<QByteArray> names;
    int namesSize = 0;
    for (const FieldDef &def : m_fields) {
        names.append(m_codePage.encode(def.name));
        namesSize += int(names.last().size()) + 1;
    }
    static const QByteArray sortOrder("ascii");
    // The header's contents, in the order they are written below: the fixed part up to 0x78, two
    // bytes per field for type and size, 4 plus 4 bytes per field of pointers, the table name,
    // each field name with a terminating zero, a 2-byte number per field, and the sort-order name
    // with its zero.
    const int used = 0x78 + fieldCount * 2 + 4 + fieldCount * 4 + nameLength + namesSize + fieldCount * 2
                     + int(sortOrder.size()) + 1;
    // Rounded up to a multiple of 0x800: a total of 2100 bytes gives a header of 4096.
    const int headerSize = ((used + 0x7FF) / 0x800) * 0x800;

    QByteArray header(headerSize, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    putLe16(h + 0x00, quint16(m_recordSize));
    putLe16(h + 0x02, quint16(headerSize));
    h[0x04] = m_keyFieldCount > 0 ? 0 : 2;
    h[0x05] = uchar(m_blockSize / 1024);
    putLe32(h + 0x06, quint32(m_recordCount));
    putLe16(h + 0x0A, quint16(blocks));             // next block to use
    putLe16(h + 0x0C, quint16(blocks));             // blocks in the file
    putLe16(h + 0x0E, quint16(blocks > 0 ? 1 : 0)); // first block of the chain
    putLe16(h + 0x10, quint16(blocks));             // last block of the chain
    putLe16(h + 0x21, quint16(fieldCount));
    putLe16(h + 0x23, quint16(m_keyFieldCount));
    putLe32(h + 0x25, 0xFF00FF00);                  // encryption moved to 0x5C from version 4 on
    h[0x29] = 0;                                    // sort order "ascii": keys compare as bytes
    h[0x2D] = 1;
    h[0x2E] = 1;
    h[0x39] = m_options.fileVersion == 70 ? 0x0C : (m_options.fileVersion == 50 ? 0x0B : 0x09);
    putLe16(h + 0x3A, quint16(blocks));
    h[0x3E] = 0x1F;
    h[0x3F] = 0x0F;
    putLe32(h + 0x49, quint32(m_autoInc));
    h[0x56] = 0x20;
    const quint16 versionWord = m_options.fileVersion == 70 ? 0x010C : (m_options.fileVersion == 50 ? 0x010B : 0x0109);
    putLe16(h + 0x58, versionWord);
    putLe16(h + 0x5A, versionWord);
    // The current time goes into the header, so two runs with the same records produce different
    // .db bytes.
    putLe32(h + 0x60, quint32(QDateTime::currentSecsSinceEpoch()));
    putLe16(h + 0x64, quint16(fieldCount + 1));
    putLe16(h + 0x6A, quint16(m_codePage.number()));
    h[0x6C] = 1;
    h[0x6D] = 1;

    int pos = 0x78;
    for (const WriterField &f : m_layout) {
        h[pos++] = uchar(f.type);
        // BCD records its number of decimals in place of a byte width.
        h[pos++] = uchar(f.type == FieldType::Bcd ? f.decimals : f.size);
    }
    pos += 4 + fieldCount * 4;                      // run-time pointers, unused on disk
    QByteArray tableName = m_codePage.encode(QFileInfo(m_dbFileName).fileName());
    // Cut short to leave room for a terminating zero within nameLength.
    tableName.truncate(nameLength - 1);
    std::memcpy(h + pos, tableName.constData(), size_t(tableName.size()));
    pos += nameLength;
    for (const QByteArray &name : names) {
        std::memcpy(h + pos, name.constData(), size_t(name.size()));
        pos += int(name.size()) + 1;
    }
    for (int i = 0; i < fieldCount; ++i) {
        putLe16(h + pos, quint16(i + 1));
        pos += 2;
    }
    std::memcpy(h + pos, sortOrder.constData(), size_t(sortOrder.size()));
    return header;
}

// Builds the primary index: one entry per data block (the key of its first record, the
// block number and the block's record count), packed into index blocks level by level
// until one root block remains.
QByteArray TableWriter::Private::indexFile(const std::vector<qint64> &blockFirstRecords,
                                           const std::vector<int> &blockCounts, const QByteArray &records) const
{
    // Each entry is the key, followed by three 16-bit values: the block number, the record count
    // and a zero.
    const int entrySize = m_keySize + 6;
    const int perBlock = (m_blockSize - BlockHeaderSize) / entrySize;
    const int nameLength = tableNameLength(m_options.fileVersion);

    struct Entry
    {
        QByteArray key;
        int block;
        int count;
    };
    std::vector<Entry> level;
    for (size_t i = 0; i < blockFirstRecords.size(); ++i) {
        // The key of a data block's first record, its 1-based block number, and its record count.
        // close passes records already in key order, so the entries are sorted.
        level.push_back({ records.mid(blockFirstRecords[i] * m_recordSize, m_keySize), int(i + 1), blockCounts[i] });
    }

    QByteArray blocks;
    int blockCount = 0;
    int levels = 0;
    qint64 entries = 0;
    int root = 0;
    // An empty table has an index of its header alone.
    while (!level.empty()) {
        ++levels;
        std::vector<Entry> upper;
        const int firstOfLevel = blockCount + 1;
        const int levelBlocks = int((level.size() + perBlock - 1) / perBlock);
        for (int b = 0; b < levelBlocks; ++b) {
            QByteArray block(m_blockSize, '\0');
            auto *p = reinterpret_cast<uchar *>(block.data());
            const int number = firstOfLevel + b;
            const int first = b * perBlock;
            const int count = qMin<int>(perBlock, int(level.size()) - first);
            // Links to the next and previous block of the same level (0 at either end), then the
            // offset of the last entry.
            putLe16(p, quint16(b + 1 < levelBlocks ? number + 1 : 0));
            putLe16(p + 2, quint16(b > 0 ? number - 1 : 0));
            putLe16(p + 4, quint16((count - 1) * entrySize));
            int statistics = 0;
            for (int e = 0; e < count; ++e) {
                const Entry &entry = level[size_t(first + e)];
                uchar *q = p + BlockHeaderSize + e * entrySize;
                std::memcpy(q, entry.key.constData(), size_t(m_keySize));
                encodeShort(q + m_keySize, qint16(quint16(entry.block)));
                // A count is capped at 0x7FFF, while the sum passed to the parent level is not.
                encodeShort(q + m_keySize + 2, qint16(qMin(entry.count, 0x7FFF)));
                encodeShort(q + m_keySize + 4, 0);
                statistics += entry.count;
            }
            entries += count;
            if (count > 0)
                upper.push_back({ level[size_t(first)].key, number, statistics });
            blocks.append(block);
            ++blockCount;
        }
        root = firstOfLevel;
        level = std::move(upper);
        // One entry above means that the block just written is the root. A single data block
        // therefore still gets one index block.
        if (level.size() == 1)
            break;
    }
    // Checked only once all levels are built, because the total depends on every level.
    if (blockCount > 0xFFFF)
        fail(QStringLiteral("the primary index would need more than 65535 blocks"));

    QByteArray header(0x800, '\0');
    auto *h = reinterpret_cast<uchar *>(header.data());
    putLe16(h + 0x00, quint16(entrySize));
    putLe16(h + 0x02, 0x800);
    h[0x04] = 1;
    h[0x05] = uchar(m_blockSize / 1024);
    putLe32(h + 0x06, quint32(entries));
    putLe16(h + 0x0A, quint16(blockCount));
    putLe16(h + 0x0C, quint16(blockCount));
    putLe16(h + 0x0E, 1);
    putLe16(h + 0x10, quint16(blockCount));
    // The root block and the number of levels found by the loop above.
    putLe16(h + 0x1E, quint16(root));
    h[0x20] = uchar(levels);
    putLe16(h + 0x21, quint16(m_keyFieldCount));
    h[0x29] = 0;
    h[0x39] = m_options.fileVersion == 70 ? 0x0C : (m_options.fileVersion == 50 ? 0x0B : 0x09);
    putLe16(h + 0x3A, quint16(blockCount));
    int pos = 0x58;
    for (int i = 0; i < m_keyFieldCount; ++i) {
        const WriterField &f = m_layout[size_t(i)];
        h[pos++] = uchar(f.type);
        h[pos++] = uchar(f.type == FieldType::Bcd ? f.decimals : f.size);
    }
    pos += 4;
    // The header names the .px file itself, cut short like the table name in dbHeader.
    QByteArray tableName = m_codePage.encode(QFileInfo(m_pxFileName).fileName());
    tableName.truncate(nameLength - 1);
    std::memcpy(h + pos, tableName.constData(), size_t(tableName.size()));
    return header + blocks;
}

void TableWriter::Private::removeExistingTable() const
{
    // Every file of the old table goes: data, primary and secondary indexes, memos,
    // validity checks and views, so that nothing stale is read with the new table.
    static const QRegularExpression tableFile(QStringLiteral("^(db|px|mb|val|tv|fam|[xy][0-9a-f]{2}|[xy]g[0-9a-f])$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QDir dir(m_folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QFileInfo info(entry);
        // completeBaseName takes everything before the last dot, in any letter case, so
        // "ORDERS.px" is removed for the table Orders while "Orders.old.DB" is kept.
        if (info.completeBaseName().compare(m_baseName, Qt::CaseInsensitive) != 0)
            continue;
        if (!tableFile.match(info.suffix()).hasMatch())
            continue;
        if (!dir.remove(entry))
            fail(QStringLiteral("the old table file %1 cannot be removed").arg(dir.filePath(entry)));
    }
}

void TableWriter::Private::close()
{
    // A second close, including the one from the destructor, does nothing.
    if (m_closed)
        return;
    m_closed = true;

    const qint64 count = m_recordCount;
    std::vector<qint64> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    QByteArray sorted;
    const QByteArray *records = &m_records;
    if (m_keyFieldCount > 0 && count > 0) {
        // A keyed table keeps its records in key order; encoded keys compare as bytes.
        const char *base = m_records.constData();
        const int recordSize = m_recordSize;
        const size_t keySize = size_t(m_keySize);
        // A stable sort on the leading m_keySize bytes, the encoded key fields.
        std::stable_sort(order.begin(), order.end(), [&](qint64 a, qint64 b) {
            return std::memcmp(base + a * recordSize, base + b * recordSize, keySize) < 0;
        });
        // After sorting, equal keys are neighbours. The numbers in the message are 1-based
        // positions in append order.
        for (size_t i = 1; i < order.size(); ++i) {
            if (std::memcmp(base + order[i - 1] * recordSize, base + order[i] * recordSize, keySize) == 0)
                fail(QStringLiteral("two records have the same key (records %1 and %2)").arg(order[i - 1] + 1).arg(order[i] + 1));
        }
        sorted.resize(m_records.size());
        for (size_t i = 0; i < order.size(); ++i)
            std::memcpy(sorted.data() + qint64(i) * recordSize, base + order[i] * recordSize, size_t(recordSize));
        records = &sorted;
    }

    const int perBlock = (m_blockSize - BlockHeaderSize) / m_recordSize;
    // Records never span blocks: with 2 KiB blocks holding 20 records each, 45 records need 3
    // blocks, the last holding 5.
    const qint64 blocks = (count + perBlock - 1) / perBlock;
    if (blocks > 0xFFFF)
        fail(QStringLiteral("%1 records need more than 65535 blocks; choose a larger block size").arg(count));

    QByteArray data(blocks * m_blockSize, '\0');
    std::vector<qint64> blockFirstRecords;
    std::vector<int> blockCounts;
    for (qint64 b = 0; b < blocks; ++b) {
        auto *p = reinterpret_cast<uchar *>(data.data()) + b * m_blockSize;
        const qint64 first = b * perBlock;
        const int inBlock = int(qMin<qint64>(perBlock, count - first));
        // Blocks are numbered from 1: the next block is b + 2 (0 after the last), the previous is
        // b (0 for the first), then the offset of the last record.
        putLe16(p, quint16(b + 1 < blocks ? b + 2 : 0));
        putLe16(p + 2, quint16(b));
        putLe16(p + 4, quint16((inBlock - 1) * m_recordSize));
        std::memcpy(p + BlockHeaderSize, records->constData() + first * m_recordSize, size_t(inBlock) * size_t(m_recordSize));
        blockFirstRecords.push_back(first);
        blockCounts.push_back(inBlock);
    }

    // Only now does anything on disk change, so a duplicate key or too many data blocks leaves an
    // older table untouched.
    QDir().mkpath(m_folder);
    removeExistingTable();
    // Each file goes through QSaveFile, so it replaces an existing file of the same name only once
    // it is complete.
    const auto writeFile = [this](const QString &fileName, const QByteArray &head, const QByteArray &body) {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || file.write(body) != body.size()
            || !file.commit())
            throw Failure(QStringLiteral("%1: the file cannot be written (%2).").arg(fileName, file.errorString()));
    };
    writeFile(m_dbFileName, dbHeader(int(blocks)), data);
    if (m_keyFieldCount > 0)
        writeFile(m_pxFileName, indexFile(blockFirstRecords, blockCounts, *records), QByteArray());
    if (m_memo)
        writeFile(m_mbFileName, m_memo->bytes(), QByteArray());
}

// All layout checks run here, so a bad field list throws Failure before any record is given.
TableWriter::TableWriter(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                         int keyFieldCount, const Options &options)
    : d(std::make_unique<Private>(folder, name, fields, keyFieldCount, options))
{
}

TableWriter::TableWriter(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                         int keyFieldCount)
    : TableWriter(folder, name, fields, keyFieldCount, Options())
{
}

TableWriter::~TableWriter()
{
    // A destructor must not throw: a table that cannot be finished is left unwritten.
    try {
        // After an explicit close this returns at once, so only an unclosed table is written here.
        d->close();
    } catch (const Failure &) {
    }
}

void TableWriter::append(const QVariantList &values)
{
    d->append(values);
}

void TableWriter::close()
{
    d->close();
}

} // namespace paradox
