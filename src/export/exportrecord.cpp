#include "export/exportrecord.h"

void appendVarint(QByteArray &to, quint64 value)
{
    while (value >= 0x80) {
        to.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    to.append(char(value));
}

bool readVarint(QByteArrayView data, qsizetype &pos, quint64 &value)
{
    value = 0;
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
            if (!readVarint(data, pos, size) || size > quint64(data.size() - pos))
                return false;
            part = data.sliced(pos, qsizetype(size));
            pos += qsizetype(size);
        }
        fields.push_back(RecordField{parts[0], parts[1]});
    }
    return true;
}
