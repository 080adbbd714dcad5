/*
 * Loads a Wine registry file into the in-memory store. The text is split into logical lines; a
 * bracketed line opens, creating when needed, the key that later value lines fill, and each value
 * line whose data is a string type is unescaped or decoded from hex and stored under that key. The
 * constructor runs this on system.reg under LOCAL_MACHINE and then takes the architecture from the
 * file's #arch line; keys created afterwards live only in memory.
 */
#include "takeoff/wineregistrystore.h"
#include "takeoff/winepaths.h"

#include "base/failure.h"
#include "base/regularfile.h"

#include <QDir>
#include <QFile>

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // -1 marks a character that is not a hexadecimal digit; callers stop on it.
    return -1;
}

// Reads an escaped string from text at pos up to the unescaped terminator, leaving
// pos after it. Wine escapes a backslash, the delimiters, control characters (C
// escapes or octal) and every character above 127 (\x and up to four hex digits).
// Returns false when the terminator is missing.
bool readEscaped(const QString &text, qsizetype &pos, QChar terminator, QString &out)
{
    out.clear();
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == terminator)
            return true;
        // A backslash as the last character is kept literally.
        if (c != QLatin1Char('\\') || pos >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(pos++);
        switch (e.unicode()) {
        case 'a': out += QChar(0x07); break;
        case 'b': out += QChar(0x08); break;
        case 'e': out += QChar(0x1b); break;
        case 'f': out += QChar(0x0c); break;
        case 'n': out += QChar(0x0a); break;
        case 'r': out += QChar(0x0d); break;
        case 't': out += QChar(0x09); break;
        case 'v': out += QChar(0x0b); break;
        case 'x': {
            uint code = 0;
            int digits = 0;
            // At most four hex digits are taken: "\x41" gives "A", and "\x" with no digit gives a
            // plain "x".
            while (digits < 4 && pos < text.size() && hexDigit(text.at(pos)) >= 0) {
                code = code * 16 + uint(hexDigit(text.at(pos++)));
                ++digits;
            }
            out += digits ? QChar(char16_t(code)) : QLatin1Char('x');
            break;
        }
        default:
            // Up to three octal digits: "\101" gives "A" and "\0" a NUL.
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                uint code = uint(e.unicode() - '0');
                for (int digits = 1; digits < 3 && pos < text.size()
                                     && text.at(pos) >= QLatin1Char('0')
                                     && text.at(pos) <= QLatin1Char('7');
                     ++digits)
                    code = code * 8 + uint(text.at(pos++).unicode() - '0');
                out += QChar(char16_t(code));
            } else {
                // Any other escaped character stands for itself, which covers "\\", "\"" and "\]".
                out += e;
            }
        }
    }
    return false;
}

// "41,00,42,00,00,00" (after "hex(2):") -> the text of a UTF-16 string value; empty when a
// byte is not hexadecimal.
QString utf16FromHex(QStringView bytes)
{
    QByteArray raw;
    raw.reserve(bytes.size() / 3 + 1);
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype comma = bytes.indexOf(QLatin1Char(','), pos);
        // Spaces around each byte are trimmed and empty parts from a trailing comma skipped.
        const QStringView part = bytes.mid(pos, (comma < 0 ? bytes.size() : comma) - pos).trimmed();
        pos = comma < 0 ? bytes.size() : comma + 1;
        if (part.isEmpty())
            continue;
        uint v = 0;
        for (const QChar c : part) {
            const int digit = hexDigit(c);
            // More than two digits in one byte make the whole value empty: after "12" v is 0x12,
            // so a third digit is refused.
            if (digit < 0 || v > 0xf)
                return QString();
            v = v * 16 + uint(digit);
        }
        raw.append(char(v));
    }
    // An odd byte count drops the last byte, since only whole UTF-16 code units are read.
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()),
                                   raw.size() / 2);
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Calls handle with each logical line of text: the physical lines, except that a hex value
// continued with a trailing backslash is joined with its next lines. Each line is looked at
// once, so a value continued over millions of lines reads in linear time.
template<typename Handle>
void forEachLogicalLine(const QString &text, Handle &&handle)
{
    QString pending;
    bool continuing = false;
    bool pendingIsHexValue = false;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = size;
        QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (continuing) {
            // Continuation lines are trimmed, so leading indentation does not enter the hex data.
            pending += line.trimmed();
        } else {
            pending = line.toString();
            // Only value lines with hex data may continue; a string value ending in an escaped
            // backslash is left whole.
            pendingIsHexValue = (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@')))
                                && line.contains(QLatin1String("=hex"));
        }
        continuing = pendingIsHexValue && pending.endsWith(QLatin1Char('\\'));
        if (continuing) {
            pending.chop(1);
            continue;
        }
        // A false return from handle stops the scan at once.
        if (!handle(pending))
            return;
        pending.clear();
    }
    // A file ending inside a continued value still hands that partial value over.
    if (continuing)
        handle(pending);
}

} // namespace

void WineRegistryStore::parse(const QByteArray &data, TRegRoots root, MemoryRegistryStore &store,
                              const QString &source)
{
    const QString text = QString::fromUtf8(data);
    // Checked before any line is read, so a file of another kind adds no keys.
    if (!text.startsWith(QLatin1String("WINE REGISTRY Version 2")))
        throw Failure(QStringLiteral("%1 is not a Wine registry file").arg(source));

    QString currentKey;
    bool inKey = false;
    forEachLogicalLine(text, [&](const QString &line) {
        if (line.startsWith(QLatin1Char('['))) {
            qsizetype pos = 1;
            // A key whose name is unterminated or cannot be created sets inKey false, so its
            // values are skipped until the next key line.
            inKey = readEscaped(line, pos, QLatin1Char(']'), currentKey)
                    && store.createKey(root, currentKey);
            return true;
        }
        if (!inKey || !(line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))))
            return true; // header, comments, #time/#class/#link lines, blank lines

        QString name;
        qsizetype pos = 1;
        // An "@" line is the key's default value and keeps an empty name.
        if (line.at(0) == QLatin1Char('"')) {
            if (!readEscaped(line, pos, QLatin1Char('"'), name))
                return true;
        }
        // A line without "=" right after the name is skipped.
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            return true;
        ++pos;
        const QStringView data = QStringView(line).mid(pos);

        QString value;
        bool isString = false;
        if (data.startsWith(QLatin1Char('"'))) {
            // p starts after the opening quote; an unterminated string is not stored.
            qsizetype p = pos + 1;
            isString = readEscaped(line, p, QLatin1Char('"'), value);
        } else if (data.startsWith(QLatin1String("str(2):\""))) {
            // 8 is the length of the str(2):" prefix, so p lands on the first character of the
            // text.
            qsizetype p = pos + 8;
            isString = readEscaped(line, p, QLatin1Char('"'), value);
        } else if (data.startsWith(QLatin1String("hex(1):"))
                   || data.startsWith(QLatin1String("hex(2):"))) {
            // Both hex forms are read as UTF-16 text; 7 skips the "hex(n):" prefix.
            value = utf16FromHex(data.mid(7));
            isString = true;
        }
        // dword:, hex:, str(7): and the other types are not string values.
        if (isString)
            store.setString(root, currentKey, name, value);
        return true;
    });
}

WineRegistryStore::WineRegistryStore(const QString &prefix)
    : m_prefix(QDir::cleanPath(prefix))
{
    const QString fileName = m_prefix + QStringLiteral("/system.reg");
    const QByteArray data = readRegularFile(fileName, MaxRegistryFileBytes);
    parse(data, TRegRoots::LOCAL_MACHINE, *this, fileName);

    // The search runs on the raw bytes; 7 is the length of "\n#arch=", so "\n#arch=win64\n" yields
    // "win64".
    const qsizetype arch = data.indexOf("\n#arch=");
    if (arch >= 0) {
        const qsizetype end = data.indexOf('\n', arch + 1);
        // Without a following newline mid(-1) takes the rest of the file.
        m_arch = QString::fromLatin1(data.mid(arch + 7, end < 0 ? -1 : end - arch - 7)).trimmed();
    }
}

LocalFolder WineRegistryStore::localFolder(const QString &value) const
{
    // Paths are mapped through this prefix, and any problem message names its registry.
    return mapWindowsFolder(value, m_prefix, QStringLiteral("the Wine registry of %1").arg(m_prefix));
}

QString WineRegistryStore::description() const
{
    return QStringLiteral("Wine registry %1/system.reg%2")
        .arg(m_prefix, m_arch.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_arch));
}
