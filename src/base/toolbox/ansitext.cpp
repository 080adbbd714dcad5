/*
 * Converts between code page 1252 bytes and text, one byte to one UTF-16 unit each way. Bytes
 * below 0x80 and 0xA0 to 0xFF stand for the same code point; only 0x80 to 0x9F go through the
 * table.
 */
#include "base/toolbox/ansitext.h"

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
    if (b >= 0x80 && b <= 0x9F) {
        // For example 0x80 is index 0 and gives U+20AC, while 0x81 holds 0 and gives U+0081.
        const char16_t mapped = HighControls[b - 0x80];
        return mapped ? mapped : char16_t(b);
    }
    return char16_t(b);
}

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // A zero entry matches its own C1 control, so the five undefined bytes survive a round trip;
    // U+2122 is found at index 25 and gives 0x99.
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        const char16_t mapped = HighControls[i];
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

QByteArray encodeAnsi(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The high surrogate is not in the table and becomes "?", and skipping the low one keeps
        // the pair from giving two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;    // one character, one "?"
        bytes.append(encodeChar(c.unicode()));
    }
    return bytes;
}
