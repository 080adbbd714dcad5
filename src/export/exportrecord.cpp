/*
 * Encodes and decodes the byte forms of ExportRecord: varints, lists of key and value fields, and
 * products packed into chunks as a zigzag-coded line, a field size and the field bytes. addProduct
 * writes that form and addChunk parses it back into Product entries that point into the chunk, so
 * a chunk written by one is read whole by the other. pack and unpack wrap a chunk with zlib for
 * storage.
 */
#include "export/exportrecord.h"

void appendVarint(QByteArray &to, quint64 value)
{
    // Example: 300 is written as 0xAC (its low seven bits 0x2C with the continuation bit) and then
    // 0x02.
    while (value >= 0x80) {
        to.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    to.append(char(value));
}

bool readVarint(QByteArrayView data, qsizetype &pos, quint64 &value)
{
    value = 0;
    // At most ten bytes are read (shifts 0 through 63); a tenth byte that still has the
    // continuation bit makes the varint too long, and false is returned.
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= data.size())
            return false;
        const quint8 byte = quint8(data[pos++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

void appendRecordField(QByteArray &to, QByteArrayView key, QByteArrayView value)
{
    appendVarint(to, quint64(key.size()));
    to.append(key);
    appendVarint(to, quint64(value.size()));
    to.append(value);
}

bool readRecordFields(QByteArrayView data, std::vector<RecordField> &fields)
{
    fields.clear();
    qsizetype pos = 0;
    while (pos < data.size()) {
        QByteArrayView parts[2];
        for (QByteArrayView &part : parts) {
            quint64 size = 0;
            // The size is checked against the bytes left after the length, so a length that runs
            // past the end fails instead of slicing out of range; the views point into data and
            // last only as long as it does.
            if (!readVarint(data, pos, size) || size > quint64(data.size() - pos))
                return false;
            part = data.sliced(pos, qsizetype(size));
            pos += qsizetype(size);
        }
        fields.push_back(RecordField{parts[0], parts[1]});
    }
    return true;
}

namespace {

quint64 zigzag(qint64 value)
{
    // Maps signed to unsigned so that small negatives stay short: 0 gives 0, -1 gives 1, 1 gives
    // 2, -2 gives 3.
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

} // namespace

bool ExportRecord::addProduct(qint64 line, QByteArrayView fields)
{
    // A new chunk is started only once the last one has reached ChunkSize, so a chunk can pass
    // ChunkSize by one product; the reserve leaves an eighth more for that.
    if (chunks.empty() || chunks.back().size() >= ChunkSize) {
        chunks.emplace_back();
        chunks.back().reserve(ChunkSize + ChunkSize / 8);
    }
    QByteArray &chunk = chunks.back();
    appendVarint(chunk, zigzag(line));
    appendVarint(chunk, quint64(fields.size()));
    // The offset is taken after the two varints, so it points at the fields themselves.
    products.push_back(Product{line, int(chunks.size() - 1), chunk.size(), fields.size()});
    chunk.append(fields);
    return chunk.size() >= ChunkSize;
}

bool ExportRecord::addChunk(QByteArray chunk)
{
    const int index = int(chunks.size());
    const size_t productsBefore = products.size();
    qsizetype pos = 0;
    while (pos < chunk.size()) {
        quint64 line = 0;
        quint64 size = 0;
        if (!readVarint(chunk, pos, line) || !readVarint(chunk, pos, size) || size > quint64(chunk.size() - pos)) {
            // The products already added from this chunk are dropped, so a damaged chunk leaves
            // the record as it was.
            products.resize(productsBefore);
            return false;
        }
        products.push_back(Product{unzigzag(line), index, pos, qsizetype(size)});
        pos += qsizetype(size);
    }
    chunks.push_back(std::move(chunk));
    return true;
}

qsizetype ExportRecord::packedSize() const
{
    qsizetype size = 0;
    for (const QByteArray &chunk : chunks)
        size += chunk.size();
    return size;
}

QByteArray ExportRecord::pack(const QByteArray &chunk)
{
    return qCompress(chunk, 1);
}

QByteArray ExportRecord::unpack(const QByteArray &packed)
{
    return qUncompress(packed);
}
