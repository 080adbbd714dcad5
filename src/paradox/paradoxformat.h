#pragma once

// Byte-level encodings of the Paradox table format, shared by the reader and the writer.
// Control structures (headers, block headers, blob pointers) are little-endian; field
// values are big-endian with the sign bit flipped so that records sort as bytes, and a
// field of all zero bytes is NULL.

#include <QtGlobal>

#include <cstring>

namespace paradox::format {

// Day 1 of the Paradox calendar is 0001-01-01 (proleptic Gregorian).
constexpr qint64 JulianDayOfDayZero = 1721425;
constexpr qint64 MSecsPerDay = 86400000;

constexpr int BlockHeaderSize = 6;
constexpr int BlobPointerSize = 10;            // offset|index, length, modification number
constexpr int MbChunk = 4096;                  // .mb files grow in 4 KiB steps
constexpr int BcdSize = 17;
constexpr int GraphicPrefixSize = 8;

// The Paradox 7 header keeps a 261-byte table name, earlier versions 79 bytes.
inline int tableNameLength(int fileVersion) { return fileVersion >= 70 ? 261 : 79; }

inline quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
inline quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline void putLe16(uchar *p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
inline void putLe32(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

inline bool isAllZero(const uchar *p, int size)
{
    for (int i = 0; i < size; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

// Short: big-endian, sign bit flipped.
inline qint16 decodeShort(const uchar *p) { return qint16(quint16(((p[0] ^ 0x80) << 8) | p[1])); }
inline void encodeShort(uchar *p, qint16 v)
{
    const quint16 u = quint16(v);
    p[0] = uchar((u >> 8) ^ 0x80);
    p[1] = uchar(u);
}

// Long, AutoInc, Date, Time: 32-bit big-endian, sign bit flipped.
inline qint32 decodeLong(const uchar *p)
{
    const quint32 u = (quint32(p[0] ^ 0x80) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    return qint32(u);
}
inline void encodeLong(uchar *p, qint32 v)
{
    const quint32 u = quint32(v);
    p[0] = uchar((u >> 24) ^ 0x80);
    p[1] = uchar(u >> 16);
    p[2] = uchar(u >> 8);
    p[3] = uchar(u);
}

// Number, Money, Timestamp: IEEE double big-endian; positive values have the sign bit
// set, negative values are stored with every bit inverted.
inline double decodeDouble(const uchar *p)
{
    quint64 u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | p[i];
    if (u & 0x8000000000000000ULL)
        u &= ~0x8000000000000000ULL;
    else
        u = ~u;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
inline void encodeDouble(uchar *p, double d)
{
    quint64 u;
    std::memcpy(&u, &d, sizeof u);
    if (u & 0x8000000000000000ULL)
        u = ~u;
    else
        u |= 0x8000000000000000ULL;
    for (int i = 7; i >= 0; --i) {
        p[i] = uchar(u);
        u >>= 8;
    }
}

} // namespace paradox::format
