#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace demo {

// A machine hive in Wine's registry file format (a prefix's system.reg), for
// writing a sample installation's registry keys. Keys and values come out in
// the order Wine saves them: keys depth-first and values by name, both without
// regard to letter case.
class WineRegistryFile
{
public:
    // keyPath relative to HKEY_LOCAL_MACHINE, with single backslashes.
    void setValue(const QString &keyPath, const QString &name, const QString &value);

    // The file's text; unixTime stamps every key.
    QByteArray toText(qint64 unixTime) const;
    // Throws Failure when the file cannot be written.
    void save(const QString &fileName, qint64 unixTime) const;

    // The same keys as a regedit export file ("Windows Registry Editor Version 5.00", UTF-16
    // with a byte-order mark, CRLF), under HKEY_LOCAL_MACHINE: what an administrator imports
    // on Windows with "regedit /s FILE".
    QByteArray toRegeditText() const;
    // Throws Failure when the file cannot be written.
    void saveRegedit(const QString &fileName) const;

    // A string as Wine writes it between double quotes: backslash, quote and
    // control characters escaped, everything above 127 as \x and four hex digits.
    static QString escape(const QString &text);
    // The Windows path under which a program in a Wine prefix sees a local folder:
    // drive Z: is the root of the file system.
    static QString windowsPath(const QString &localPath);

private:
    struct Value { QString name; QString data; };
    struct Key { QString path; QList<Value> values; };
    QList<Key> m_keys;
};

} // namespace demo
