#include "takeoff/wineregistrystore.h"
#include "takeoff/winepaths.h"

#include "base/failure.h"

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
            while (digits < 4 && pos < text.size() && hexDigit(text.at(pos)) >= 0) {
                code = code * 16 + uint(hexDigit(text.at(pos++)));
                ++digits;
            }
            out += digits ? QChar(char16_t(code)) : QLatin1Char('x');
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                uint code = uint(e.unicode() - '0');
                for (int digits = 1; digits < 3 && pos < text.size()
                                     && text.at(pos) >= QLatin1Char('0')
                                     && text.at(pos) <= QLatin1Char('7');
                     ++digits)
                    code = code * 8 + uint(text.at(pos++).unicode() - '0');
                out += QChar(char16_t(code));
            } else {
                out += e;
            }
        }
    }
    return false;
}

// "hex(2):41,00,42,00,00,00" -> the text of a UTF-16 string value.
QString utf16FromHex(const QString &bytes)
{
    QByteArray raw;
    for (const QString &b : bytes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint v = b.trimmed().toUInt(&ok, 16);
        if (!ok || v > 0xff)
            return QString();
        raw.append(char(v));
    }
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()),
                                   raw.size() / 2);
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Joins the lines of a hex value continued with a trailing backslash.
QStringList logicalLines(const QString &text)
{
    QStringList lines;
    QString pending;
    bool continuing = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (continuing)
            line = line.trimmed();
        pending += line;
        const bool isValue = pending.startsWith(QLatin1Char('"')) || pending.startsWith(QLatin1Char('@'));
        continuing = isValue && pending.endsWith(QLatin1Char('\\'))
                     && pending.contains(QLatin1String("=hex"));
        if (continuing) {
            pending.chop(1);
            continue;
        }
        lines << pending;
        pending.clear();
    }
    if (!pending.isEmpty())
        lines << pending;
    return lines;
}

} // namespace

void WineRegistryStore::parse(const QByteArray &data, TRegRoots root, MemoryRegistryStore &store,
                              const QString &source)
{
    const QString text = QString::fromUtf8(data);
    const QStringList lines = logicalLines(text);
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("WINE REGISTRY Version 2")))
        throw Failure(QStringLiteral("%1 is not a Wine registry file").arg(source));

    QString currentKey;
    bool inKey = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            qsizetype pos = 1;
            inKey = readEscaped(line, pos, QLatin1Char(']'), currentKey)
                    && store.createKey(root, currentKey);
            continue;
        }
        if (!inKey || !(line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))))
            continue; // header, comments, #time/#class/#link lines, blank lines

        QString name;
        qsizetype pos = 1;
        if (line.at(0) == QLatin1Char('"')) {
            if (!readEscaped(line, pos, QLatin1Char('"'), name))
                continue;
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        ++pos;
        const QString data = line.mid(pos);

        QString value;
        bool isString = false;
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 1;
            isString = readEscaped(data, p, QLatin1Char('"'), value);
        } else if (data.startsWith(QLatin1String("str(2):\""))) {
            qsizetype p = 8;
            isString = readEscaped(data, p, QLatin1Char('"'), value);
        } else if (data.startsWith(QLatin1String("hex(1):"))
                   || data.startsWith(QLatin1String("hex(2):"))) {
            value = utf16FromHex(data.mid(7));
            isString = true;
        }
        // dword:, hex:, str(7): and the other types are not string values.
        if (isString)
            store.setString(root, currentKey, name, value);
    }
}

WineRegistryStore::WineRegistryStore(const QString &prefix)
    : m_prefix(QDir::cleanPath(prefix))
{
    const QString fileName = m_prefix + QStringLiteral("/system.reg");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    parse(data, TRegRoots::LOCAL_MACHINE, *this, fileName);

    const qsizetype arch = data.indexOf("\n#arch=");
    if (arch >= 0) {
        const qsizetype end = data.indexOf('\n', arch + 1);
        m_arch = QString::fromLatin1(data.mid(arch + 7, end < 0 ? -1 : end - arch - 7)).trimmed();
    }
}

LocalFolder WineRegistryStore::localFolder(const QString &value) const
{
    return mapWindowsFolder(value, m_prefix, QStringLiteral("the Wine registry of %1").arg(m_prefix));
}

QString WineRegistryStore::description() const
{
    return QStringLiteral("Wine registry %1/system.reg%2")
        .arg(m_prefix, m_arch.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_arch));
}
