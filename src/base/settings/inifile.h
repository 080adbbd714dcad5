#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A Windows INI file edited in place: the file is kept as its own lines, so comments,
// blank lines, unknown keys, the spelling of keys, the spacing around "=" and each line's
// end (CR LF or LF) survive a save. Sections and keys match without regard to case; the
// first of duplicated sections or keys is the one read and written. Values are taken as
// they stand: ";" is not a comment and "12,15,3" is one text. Text is read in code page 1252
// unless the file starts with a UTF-8 or UTF-16 byte-order mark or is valid UTF-8 beyond
// ASCII. It is written in code page 1252 whenever every character fits, else in UTF-8 with a
// byte-order mark; a UTF-16 file stays UTF-16, a UTF-8 one without a mark stays so.
// Changes stay in memory until save().
class IniFile
{
public:
    // Reads the file when it exists. A missing file is empty; an unreadable one (also a pipe,
    // a device or a file of more than a few MB) reads as empty too, errorString() says why,
    // and save() then refuses, so that its content is never overwritten.
    explicit IniFile(const QString &fileName);
    // The same with the file's bytes given (as read elsewhere, or by a fuzzer); fileName is where
    // save() writes.
    IniFile(const QString &fileName, const QByteArray &contents);

    QString fileName() const { return m_fileName; }
    // Why the file could not be read, naming it; empty when it was read or is missing.
    QString errorString() const { return m_errorString; }

    // The value with one pair of enclosing quotes removed; defaultValue when the section
    // or key is missing. A key with an empty value gives the empty text.
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Decimal, or hexadecimal after "$" or "0x"; anything else, or a value outside 32 bits,
    // gives defaultValue.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as an integer: 0 is false, any other number true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Replaces the value of an existing entry, appends a missing key at the end of its
    // section, a missing section at the end of the file. Line breaks in the texts become
    // blanks: they would split the entry.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    // Removes every section of that name with all its lines.
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    bool isModified() const { return m_modified; }
    // The file as save() would write it.
    QString text() const;
    // Writes the file through a temporary file and a rename, so a failed save leaves the
    // old file whole. Throws Failure when the file cannot be written.
    void save();

private:
    enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16LeBom };
    struct Line
    {
        QString text;
        QString end;    // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct Entry
    {
        qsizetype line = -1;
        qsizetype valueStart = 0;   // after "=" and the blanks that follow it
    };

    void load(const QByteArray &bytes);
    void parse(const QString &text);
    // [first, last) of the first section of that name.
    std::optional<std::pair<qsizetype, qsizetype>> sectionRange(const QString &section) const;
    std::optional<Entry> findEntry(const QString &section, const QString &key) const;
    QString newLineEnd() const;
    void insertLine(qsizetype at, const QString &text);

    QString m_fileName;
    QString m_errorString;
    QList<Line> m_lines;
    Encoding m_encoding = Encoding::Ansi;
    bool m_unreadable = false;
    bool m_modified = false;
};
