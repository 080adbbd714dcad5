/*
 * Collects registry values in memory and renders them as Wine's system.reg text or as a regedit
 * import file, writing either through writeWhole. setValue keeps keys and values in the order they
 * were first set, matching both without regard to case. toText and toRegeditText each sort a copy
 * of the keys with keyLess, so rendering never reorders the stored list and the two can be called
 * in any order. toText also sorts each key's values by name and escapes all text with escape,
 * while toRegeditText keeps the values in the order they were set and escapes only backslash and
 * quote.
 */
#include "devtools/demo/wineregistryfile.h"

#include "base/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace demo {

namespace {

// Wine compares names component by component, without regard to case, and
// writes a parent before its children.
bool keyLess(const QString &a, const QString &b)
{
    // Comparing per component rather than as whole strings keeps children next to their parent: as
    // whole strings "A B" sorts before "A\B" because a space is below a backslash, but per
    // component "A" is a prefix of "A B" and sorts first, so "A\B" comes before "A B".
    const QStringList pa = a.split(QLatin1Char('\\'));
    const QStringList pb = b.split(QLatin1Char('\\'));
    for (int i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        const int c = pa.at(i).compare(pb.at(i), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
    }
    // All shared components are equal, so the path with fewer components sorts first:
    // "Software\Foo" before "Software\Foo\Bar".
    return pa.size() < pb.size();
}

} // namespace

// A key whose path matches keyPath in any letter case receives the value; otherwise a new key is
// appended. A value with the same name in any case is overwritten and keeps the spelling it was
// first given.
void WineRegistryFile::setValue(const QString &keyPath, const QString &name, const QString &value)
{
    auto key = std::find_if(m_keys.begin(), m_keys.end(), [&](const Key &k) {
        return k.path.compare(keyPath, Qt::CaseInsensitive) == 0;
    });
    if (key == m_keys.end()) {
        m_keys.append({keyPath, {}});
        // Taken after the append, so the iterator refers to the list as it stands after any
        // reallocation.
        key = m_keys.end() - 1;
    }
    for (Value &v : key->values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.data = value;
            return;
        }
    }
    key->values.append({name, value});
}

QString WineRegistryFile::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\': out += u"\\\\"_s; break;
        case u'"': out += u"\\\""_s; break;
        case u'\a': out += u"\\a"_s; break;
        case u'\b': out += u"\\b"_s; break;
        case u'\t': out += u"\\t"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'\v': out += u"\\v"_s; break;
        case u'\f': out += u"\\f"_s; break;
        case u'\r': out += u"\\r"_s; break;
        default:
            // Every other character below 32 or above 127 becomes \x with lowercase hex, padded to
            // four digits: é (233) becomes \x00e9. The character 127 itself passes through
            // unchanged.
            if (c < 32 || c > 127)
                out += u"\\x"_s + QString::number(c, 16).rightJustified(4, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

QString WineRegistryFile::windowsPath(const QString &localPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(absolute);
#else
    return u"Z:"_s + QString(absolute).replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
}

QByteArray WineRegistryFile::toText(qint64 unixTime) const
{
    // Sorting a copy leaves m_keys in insertion order, which is what setValue searches.
    QList<Key> keys = m_keys;
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return keyLess(a.path, b.path); });
    // FILETIME: 100-nanosecond steps since 1601-01-01.
    const quint64 fileTime = (quint64(unixTime) + 11644473600ULL) * 10000000ULL;

    QString out = u"WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n"_s;
    for (Key &key : keys) {
        std::sort(key.values.begin(), key.values.end(), [](const Value &a, const Value &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        // Every key gets the same stamp, in decimal seconds on the header line and as a lowercase
        // hex FILETIME on the #time line. With unixTime 0 the FILETIME is 11644473600 × 10^7 =
        // 116444736000000000.
        out += u"\n["_s + escape(key.path) + u"] "_s + QString::number(unixTime) + u"\n"_s;
        out += u"#time="_s + QString::number(fileTime, 16) + u"\n"_s;
        for (const Value &v : std::as_const(key.values))
            out += u"\""_s + escape(v.name) + u"\"=\""_s + escape(v.data) + u"\"\n"_s;
    }
    // Latin-1 loses nothing here, because escape leaves only characters 32 to 127 unescaped and
    // the fixed text is ASCII.
    return out.toLatin1();
}

namespace {

void writeWhole(const QString &fileName, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failure at
    // any step leaves an earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes) < 0
        || !file.commit()) {
        throw Failure(u"Cannot write %1: %2"_s.arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
}

// A string as regedit writes it between double quotes: only backslash and quote escaped.
QString regeditString(const QString &text)
{
    QString out = text;
    // Backslashes are doubled before quotes get their backslash, so the backslash added for a
    // quote is not doubled again.
    out.replace(u"\\"_s, u"\\\\"_s);
    out.replace(u"\""_s, u"\\\""_s);
    return u"\""_s + out + u"\""_s;
}

} // namespace

void WineRegistryFile::save(const QString &fileName, qint64 unixTime) const
{
    writeWhole(fileName, toText(unixTime));
}

QByteArray WineRegistryFile::toRegeditText() const
{
    QList<Key> keys = m_keys;
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return keyLess(a.path, b.path); });
    QString out = u"Windows Registry Editor Version 5.00\r\n"_s;
    for (const Key &key : std::as_const(keys)) {
        out += u"\r\n[HKEY_LOCAL_MACHINE\\"_s + key.path + u"]\r\n"_s;
        for (const Value &v : key.values)
            out += regeditString(v.name) + u"="_s + regeditString(v.data) + u"\r\n"_s;
    }
    // The UTF-16 little-endian byte-order mark, followed by the string's UTF-16 code units as they
    // lie in memory, two bytes each.
    QByteArray bytes("\xff\xfe", 2);
    bytes.append(reinterpret_cast<const char *>(out.utf16()), out.size() * 2);
    return bytes;
}

void WineRegistryFile::saveRegedit(const QString &fileName) const
{
    writeWhole(fileName, toRegeditText());
}

} // namespace demo
