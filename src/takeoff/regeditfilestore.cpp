/*
 * Loads a regedit export file into the store's own in-memory tree. parse decodes the bytes and
 * checks the header, then walks the lines: [key] lines create or delete keys, and string values
 * under the current key are written to the store. Only plain quoted strings and hex(1)/hex(2)
 * values are kept; their hex bytes are read as UTF-16 in a version 5 file and through the ANSI
 * code page in a REGEDIT4 file. Folder values are mapped to local paths through the Wine prefix
 * given to the constructor.
 */
#include "takeoff/regeditfilestore.h"
#include "takeoff/winepaths.h"

#include "base/codepage.h"
#include "base/failure.h"
#include "base/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// Accepts a root's long or short name in any case; an unknown name yields nullopt, and parse then
// ignores that key's lines.
std::optional<TRegRoots> rootFromName(const QString &name)
{
    struct Root
    {
        const char *longName;
        const char *shortName;
        TRegRoots root;
    };
    static const Root roots[] = {
        {"HKEY_CLASSES_ROOT", "HKCR", TRegRoots::CLASSES_ROOT},
        {"HKEY_CURRENT_USER", "HKCU", TRegRoots::CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", "HKLM", TRegRoots::LOCAL_MACHINE},
        {"HKEY_USERS", "HKU", TRegRoots::USERS},
        {"HKEY_PERFORMANCE_DATA", "HKPD", TRegRoots::PERFORMANCE_DATA},
        {"HKEY_CURRENT_CONFIG", "HKCC", TRegRoots::CURRENT_CONFIG},
        {"HKEY_DYN_DATA", "HKDD", TRegRoots::DYN_DATA},
    };
    for (const Root &r : roots) {
        if (name.compare(QLatin1String(r.longName), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0)
            return r.root;
    }
    return std::nullopt;
}

// regedit escapes only the backslash and the quote; any other backslash is kept,
// so a hand-written "C:\Quantra" survives.
bool readQuoted(const QString &text, qsizetype &pos, QString &out)
{
    // pos starts just after the opening quote and ends just after the closing one; the result is
    // false when the text runs out first. Example: a\"b\\c\d followed by a quote gives a"b\c\d.
    out.clear();
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == QLatin1Char('"'))
            return true;
        if (c == QLatin1Char('\\') && pos < text.size()
            && (text.at(pos) == QLatin1Char('\\') || text.at(pos) == QLatin1Char('"'))) {
            out += text.at(pos++);
            continue;
        }
        out += c;
    }
    return false;
}

std::optional<QString> stringFromHex(QStringView bytes, bool utf16)
{
    QByteArray raw;
    raw.reserve(bytes.size() / 3 + 1);
    for (const QStringView b : bytes.tokenize(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // Any item that is not a hex number up to ff rejects the whole value, so the caller stores
        // nothing.
        const uint v = b.trimmed().toUInt(&ok, 16);
        if (!ok || v > 0xff)
            return std::nullopt;
        raw.append(char(v));
    }
    // For UTF-16 the halving drops an odd last byte; four bytes give two code units.
    QString s = utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()),
                                           raw.size() / 2)
                      : decodeAnsi(raw);
    // Every trailing zero character is removed, so stored terminators do not end up in the string.
    while (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

} // namespace

void RegeditFileStore::parse(const QByteArray &data, MemoryRegistryStore &store,
                             const QString &source)
{
    QString text;
    // A byte order mark chooses the decoding and is skipped; for UTF-16 an odd final byte is
    // dropped. Without a mark the ANSI code page is used.
    if (data.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2),
                                  (data.size() - 2) / 2);
    else if (data.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(data.mid(3));
    else
        text = decodeAnsi(data);

    // The lines are taken one at a time from the text, never all at once: a file of millions of
    // short lines would otherwise cost many times its size.
    qsizetype at = 0;
    const auto nextLine = [&text, &at]() -> std::optional<QStringView> {
        // After the last line, at is one past the end; a text ending in a newline therefore yields
        // one last empty line, which the loops skip.
        if (at > text.size())
            return std::nullopt;
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(at, end - at);
        at = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    };
    QStringView header;
    // The header is the first non-blank line; blank lines before it are skipped.
    while (const std::optional<QStringView> line = nextLine()) {
        header = line->trimmed();
        if (!header.isEmpty())
            break;
    }
    const bool unicode = header == QLatin1String("Windows Registry Editor Version 5.00");
    if (!unicode && header != QLatin1String("REGEDIT4"))
        throw Failure(QStringLiteral("%1 is not a registry export file: its first line must be "
                                     "\"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"")
                          .arg(source));

    // The key the lines below a [key] line belong to; none after a key that was removed
    // or could not be made.
    bool inKey = false;
    // After a line with an unknown root, root keeps its last known value; it is read only while
    // inKey is true.
    TRegRoots root = TRegRoots::LOCAL_MACHINE;
    QString key;
    while (const std::optional<QStringView> physical = nextLine()) {
        QString line = physical->trimmed().toString();
        // Long hex values continue on the next lines after a trailing backslash; whether the
        // line is a hex value is asked once, so a long continuation reads in linear time.
        if (line.endsWith(QLatin1Char('\\')) && line.contains(QLatin1String("=hex"))) {
            while (line.endsWith(QLatin1Char('\\'))) {
                const std::optional<QStringView> next = nextLine();
                if (!next)
                    break;
                line.chop(1);
                line += next->trimmed();
            }
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;

        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            // Without a closing bracket, the rest of the line is the key path.
            QString full = line.mid(1, close < 0 ? -1 : close - 1);
            const bool remove = full.startsWith(QLatin1Char('-'));
            if (remove)
                full.remove(0, 1);
            const qsizetype slash = full.indexOf(QLatin1Char('\\'));
            // Example: [-HKCU\Software\X] deletes Software\X under CURRENT_USER. [HKCU] alone has
            // an empty key, which createKey refuses, so the values below it are skipped.
            const std::optional<TRegRoots> named = rootFromName(slash < 0 ? full : full.left(slash));
            inKey = named.has_value();
            if (named)
                root = *named;
            key = slash < 0 ? QString() : full.mid(slash + 1);
            if (inKey && remove) {
                store.deleteKey(root, key);
                inKey = false;
            } else if (inKey && !store.createKey(root, key)) {
                inKey = false;
            }
            continue;
        }
        if (!inKey)
            continue;

        QString name;
        qsizetype pos = 0;
        // A value line starts with a quoted name or @; a quoted name without its closing quote
        // skips the line.
        if (line.startsWith(QLatin1Char('"'))) {
            pos = 1;
            if (!readQuoted(line, pos, name))
                continue;
        } else if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else {
            continue;
        }
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            continue;
        const QString value = line.mid(pos + 1).trimmed();

        // A value of - removes the named value; a quoted value without its closing quote is
        // ignored.
        if (value == QLatin1String("-")) {
            store.deleteValue(root, key, name);
        } else if (value.startsWith(QLatin1Char('"'))) {
            QString s;
            qsizetype p = 1;
            if (readQuoted(value, p, s))
                store.setString(root, key, name, s);
        } else if (value.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)
                   || value.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive)) {
            // Seven characters skip the hex(n): prefix.
            if (const auto s = stringFromHex(QStringView(value).mid(7), unicode))
                store.setString(root, key, name, *s);
        }
        // dword:, hex:, hex(7): and the other types are not string values.
    }
}

RegeditFileStore::RegeditFileStore(const QString &fileName, const QString &winePrefix)
    : m_fileName(fileName)
    , m_winePrefix(winePrefix)
{
    // A link to a missing file counts as missing; one to anything else is read (or refused).
    m_exists = QFileInfo::exists(fileName);
    if (!m_exists)
        return;
    // A header that is neither form throws Failure out of the constructor, naming the file.
    parse(readRegularFile(fileName, MaxRegistryFileBytes), *this, fileName);
}

LocalFolder RegeditFileStore::localFolder(const QString &value) const
{
    return mapWindowsFolder(value, m_winePrefix, QDir::toNativeSeparators(m_fileName));
}

QString RegeditFileStore::description() const
{
    QString text = QStringLiteral("registry file %1").arg(QDir::toNativeSeparators(m_fileName));
    if (!m_exists)
        text += QStringLiteral(" (missing)");
    // Example: "registry file C:\r.reg (missing), drives of the Wine prefix P".
    if (!m_winePrefix.isEmpty())
        text += QStringLiteral(", drives of the Wine prefix %1").arg(m_winePrefix);
    return text;
}
