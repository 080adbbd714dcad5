/*
 * Converts between QString and Windows code page 1252 bytes, with a UTF-8 fallback for the
 * program's own text files. decodeByte and encodeChar share the HighControls table for 0x80..0x9F
 * and pass every other byte value straight through, so encodeAnsi undoes decodeAnsi.
 * encodeAnsiOrUtf8 tries encodeAnsi first, and decodeAnsiOrUtf8 tells the two forms apart only by
 * the leading byte-order mark.
 */
#include "app/toolbox/ansitext.h"

#include <array>

namespace {

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (they decode to the
// C1 control of the same value, as Windows does).
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t decodeByte(unsigned char b)
{
    // Only this range differs from Latin-1; for 0x81, whose entry is 0, the byte itself comes back
    // as U+0081.
    if (b >= 0x80 && b <= 0x9F) {
        const char16_t mapped = HighControls[b - 0x80];
        return mapped ? mapped : char16_t(b);
    }
    return char16_t(b);
}

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        const char16_t mapped = HighControls[i];
        // A zero entry matches the C1 control of its own position, so U+0081 encodes back to byte
        // 0x81, as decodeByte reads it.
        if (mapped == c || (mapped == 0 && c == char16_t(0x80 + i)))
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString decodeAnsi(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(decodeByte(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray encodeAnsi(QStringView text, bool *lossless)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool whole = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character outside the code page, so it yields a single '?', not
        // two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;    // one character, one "?"
            whole = false;
            bytes.append('?');
            continue;
        }
        const char b = encodeChar(c.unicode());
        // A '?' that was already in the text is no loss.
        if (b == '?' && c != QLatin1Char('?'))
            whole = false;
        bytes.append(b);
    }
    if (lossless)
        *lossless = whole;
    return bytes;
}

QByteArray encodeAnsiOrUtf8(QStringView text)
{
    bool lossless = true;
    QByteArray bytes = encodeAnsi(text, &lossless);
    // Text that begins with "ï»¿" would read back as a byte-order mark.
    if (lossless && !bytes.startsWith(Utf8Bom))
        return bytes;
    // Lossy text is written whole as UTF-8, so no character ends up as '?'.
    return QByteArray(Utf8Bom) + text.toUtf8();
}

QString decodeAnsiOrUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView(Utf8Bom)))
        return QString::fromUtf8(bytes.sliced(3));
    return decodeAnsi(bytes);
}
