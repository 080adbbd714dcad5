/*
 * Reads, edits and writes an INI file kept as its list of lines, each with its own line end, so a
 * save gives back every line, comment and line end it did not change. The constructor reads the
 * file under the settings cap; load picks the encoding from a byte-order mark, from valid UTF-8 or
 * else the ANSI code page, and parse splits the text into lines. Lookups go through sectionRange
 * and findEntry, matching names without regard to case and taking the first match. Writes change
 * or insert lines and set m_modified, and save encodes the text by the encoding found at load.
 */
#include "base/settings/inifile.h"

#include "base/codepage.h"
#include "base/failure.h"
#include "base/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Utf16LeBom("\xFF\xFE", 2);

// The text of bytes that are valid UTF-8 with at least one character beyond ASCII; nothing
// otherwise (plain ASCII reads the same either way, and 1252 text is rarely valid UTF-8).
std::optional<QString> validUtf8(const QByteArray &bytes)
{
    // Plain ASCII is left to the ANSI branch, so such a file is not marked as UTF-8.
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return std::nullopt;
    // The whole array is decoded at once; hasError then catches any invalid sequence, including
    // one cut off at the end.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isComment(QStringView trimmed)
{
    // Only ';' starts a comment; a line starting with '#' and holding an '=' reads as a key.
    return trimmed.startsWith(QLatin1Char(';'));
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<QString> sectionNameOf(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // A missing ']' still counts: "[Name" gives "Name", and any text after the first ']' is
    // ignored.
    QStringView name = trimmed.mid(1);
    const qsizetype close = name.indexOf(QLatin1Char(']'));
    if (close >= 0)
        name = name.left(close);
    return name.trimmed().toString();
}

// A key line's key and where its value starts, as an offset into the untrimmed line, so a write
// keeps the key, the '=' and the spacing after it as they are.
struct KeyLine
{
    QString key;
    qsizetype valueStart = 0;
};

std::optional<KeyLine> keyLineOf(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty() || isComment(trimmed) || trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // The first '=' splits key and value, so a value may hold '='. Example: "  Inbox = C:\x" gives
    // key "Inbox", '=' at 8, and valueStart 10 after the blank is skipped.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    KeyLine result;
    result.key = QStringView(text).left(equals).trimmed().toString();
    if (result.key.isEmpty())
        return std::nullopt;
    qsizetype start = equals + 1;
    while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    result.valueStart = start;
    return result;
}

// Names match without regard to case: "system" finds [SYSTEM].
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Each CRLF, CR or LF becomes one blank, so a written text can never start a new line, section or
// key.
QString withoutLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Accepts an optional sign, then decimal digits, or hexadecimal after '$' or "0x"; anything else,
// no digits at all or more than 32 bits gives nothing.
std::optional<qint64> parseInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.mid(1);
    } else if (text.size() > 2 && text.at(0) == QLatin1Char('0')
               && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        // Only ASCII digits count; isDigit alone would take digits of other scripts.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value stays far inside qint64 before it is refused.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 10) {
        // Decimal stays within int: −2147483648 to 2147483647.
        if (value > (negative ? 2147483648LL : 2147483647LL))
            return std::nullopt;
        return negative ? -value : value;
    }
    // Hexadecimal fills the 32 bits, as the Windows reader does: $FFFFFFFF is -1.
    const qint64 wrapped = static_cast<qint32>(static_cast<quint32>(value));
    // So $80000000 gives −2147483648, and a sign applies to the wrapped value.
    return negative ? -wrapped : wrapped;
}

} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    // A missing file is no error: the object starts with no lines, every read gives its default,
    // and a save creates the file.
    if (!QFileInfo::exists(fileName))
        return;
    QByteArray bytes;
    try {
        bytes = readRegularFile(fileName, MaxSettingsFileBytes);
    } catch (const Failure &f) {
        // Remembered so that save refuses to overwrite a file whose contents could not be read.
        m_unreadable = true;
        m_errorString = f.message();
        return;
    }
    load(bytes);
}

// Parses contents given in memory without touching the disk; the name is used only by save.
IniFile::IniFile(const QString &fileName, const QByteArray &contents)
    : m_fileName(fileName)
{
    load(contents);
}

void IniFile::load(const QByteArray &bytes)
{
    // The byte-order mark is taken off here; a second one is the text's own, which the
    // decoders would otherwise drop as well.
    constexpr auto keepMark = QStringConverter::Flag::ConvertInitialBom;
    QString text;
    if (bytes.startsWith(Utf8Bom)) {
        m_encoding = Encoding::Utf8Bom;
        text = QStringDecoder(QStringConverter::Utf8, keepMark).decode(bytes.mid(Utf8Bom.size()));
    } else if (bytes.startsWith(Utf16LeBom)) {
        m_encoding = Encoding::Utf16LeBom;
        text = QStringDecoder(QStringConverter::Utf16LE, keepMark).decode(bytes.mid(Utf16LeBom.size()));
    } else if (const std::optional<QString> utf8 = validUtf8(bytes)) {
        // Written by an editor in UTF-8 without a mark: read as 1252 it would turn "é" into
        // "Ã©" and the program would use the wrong folder names.
        m_encoding = Encoding::Utf8;
        text = *utf8;
    } else {
        // Neither mark nor UTF-8 beyond ASCII: the bytes are decoded by the ANSI code page, and
        // m_encoding is not set here.
        text = decodeAnsi(bytes);
    }
    parse(text);
}

// Splits the text at CR, LF or CRLF and keeps each line's own end; a last line without a break
// gets an empty end. Example: "a\r\nb\nc" gives a with CRLF, b with LF, and c with none. An empty
// text gives no lines.
void IniFile::parse(const QString &text)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        Line line;
        line.text = text.mid(start, end - start);
        if (end < size) {
            const bool crlf = text.at(end) == QLatin1Char('\r') && end + 1 < size
                              && text.at(end + 1) == QLatin1Char('\n');
            // Shared texts: a file of many short lines costs no allocation per line end.
            static const QString CrLf = QStringLiteral("\r\n");
            static const QString Lf = QStringLiteral("\n");
            static const QString Cr = QStringLiteral("\r");
            // A lone CR counts as a line end too, so "a\rb" is two lines.
            line.end = crlf ? CrLf : text.at(end) == QLatin1Char('\n') ? Lf : Cr;
        }
        // After a final break start equals size, so no empty last line is added.
        start = end + line.end.size();
        m_lines.append(line);
    }
}

// The header's index and the index just past the section's last line (the next header or the end
// of the file); only the first section of that name is found.
std::optional<std::pair<qsizetype, qsizetype>> IniFile::sectionRange(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<QString> name = sectionNameOf(m_lines.at(i).text);
        if (!name || !sameName(*name, section))
            continue;
        qsizetype end = i + 1;
        // Lines above the first header belong to no section and no lookup reaches them.
        while (end < m_lines.size() && !sectionNameOf(m_lines.at(end).text))
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<IniFile::Entry> IniFile::findEntry(const QString &section, const QString &key) const
{
    const auto range = sectionRange(section);
    if (!range)
        return std::nullopt;
    // first + 1 skips the header; the first matching key wins, so a later duplicate is never read.
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const std::optional<KeyLine> keyLine = keyLineOf(m_lines.at(i).text);
        if (keyLine && sameName(keyLine->key, key))
            return Entry{i, keyLine->valueStart};
    }
    return std::nullopt;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<Entry> entry = findEntry(section, key);
    if (!entry)
        return defaultValue;
    // The value from valueStart, trimmed; one pair of matching quotes around it is dropped, e.g.
    // "C:\In" in double quotes gives C:\In, while a lone quote stays.
    QStringView value = QStringView(m_lines.at(entry->line).text).mid(entry->valueStart).trimmed();
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
        value = value.mid(1, value.size() - 2);
    }
    return value.toString();
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const std::optional<Entry> entry = findEntry(section, key);
    if (!entry)
        return defaultValue;
    // The entry is known to exist, so readString gives its value; a value that is no number, such
    // as "yes", gives the default.
    const std::optional<qint64> value = parseInteger(readString(section, key));
    return value ? static_cast<int>(*value) : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any nonzero number is true; words such as "true" are no number and give the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // ']' would end the section name early and '=' would split the key, so both become blanks.
    QString cleanSection = withoutLineBreaks(section);
    cleanSection.replace(QLatin1Char(']'), QLatin1Char(' '));
    cleanSection = cleanSection.trimmed();
    QString cleanKey = withoutLineBreaks(key);
    cleanKey.replace(QLatin1Char('='), QLatin1Char(' '));
    cleanKey = cleanKey.trimmed();
    const QString cleanValue = withoutLineBreaks(value);

    // An existing entry keeps all before its value and only the value changes; writing the same
    // value leaves m_modified as it was.
    if (const std::optional<Entry> entry = findEntry(cleanSection, cleanKey)) {
        Line &line = m_lines[entry->line];
        const QString text = line.text.left(entry->valueStart) + cleanValue;
        if (text != line.text) {
            line.text = text;
            m_modified = true;
        }
        return;
    }

    const QString entryText = cleanKey + QLatin1Char('=') + cleanValue;
    if (const auto range = sectionRange(cleanSection)) {
        // After the section's last entry, so that the blank lines and comments that
        // lead into the next section stay in front of it.
        qsizetype last = range->first;
        // Blank and comment lines are passed over, so last is the section's last other line, or
        // the header in an empty section.
        for (qsizetype i = range->first + 1; i < range->second; ++i) {
            const QStringView trimmed = QStringView(m_lines.at(i).text).trimmed();
            if (!trimmed.isEmpty() && !isComment(trimmed))
                last = i;
        }
        insertLine(last + 1, entryText);
        return;
    }

    // A new section goes at the end, parted from the text above by one blank line unless the last
    // line is blank already.
    if (!m_lines.isEmpty() && !QStringView(m_lines.last().text).trimmed().isEmpty())
        insertLine(m_lines.size(), QString());
    insertLine(m_lines.size(), QLatin1Char('[') + cleanSection + QLatin1Char(']'));
    insertLine(m_lines.size(), entryText);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    // Written as 1 and 0, which readBool reads back.
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const
{
    return sectionRange(section).has_value();
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findEntry(section, key).has_value();
}

QStringList IniFile::sections() const
{
    QStringList result;
    for (const Line &line : m_lines) {
        const std::optional<QString> name = sectionNameOf(line.text);
        // Each name is listed once, in its first spelling; a later one differing only in case adds
        // nothing.
        if (name && !result.contains(*name, Qt::CaseInsensitive))
            result.append(*name);
    }
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList result;
    const auto range = sectionRange(section);
    if (!range)
        return result;
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        const std::optional<KeyLine> keyLine = keyLineOf(m_lines.at(i).text);
        if (keyLine && !result.contains(keyLine->key, Qt::CaseInsensitive))
            result.append(keyLine->key);
    }
    return result;
}

void IniFile::eraseSection(const QString &section)
{
    // sectionRange finds only the first section of a name, so each pass removes one until none is
    // left.
    while (const auto range = sectionRange(section)) {
        m_lines.remove(range->first, range->second - range->first);
        m_modified = true;
    }
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Each pass removes the first match, so every duplicate of the key in the first section of
    // that name goes.
    while (const std::optional<Entry> entry = findEntry(section, key)) {
        m_lines.removeAt(entry->line);
        m_modified = true;
    }
}

QString IniFile::newLineEnd() const
{
    // The first line end in the file is reused, so added lines match the file's style.
    for (const Line &line : m_lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    // A new file gets Windows line ends: the file is Windows' format, and every INI
    // reader accepts them.
    return QStringLiteral("\r\n");
}

void IniFile::insertLine(qsizetype at, const QString &text)
{
    const QString end = newLineEnd();
    // The line before may be the file's last one, written without a line end.
    if (at > 0 && m_lines.at(at - 1).end.isEmpty())
        m_lines[at - 1].end = end;
    // The new line always gets an end, even when it becomes the file's last line.
    m_lines.insert(at, Line{text, end});
    m_modified = true;
}

QString IniFile::text() const
{
    QString result;
    // Each line with its own end rebuilds the read text exactly wherever nothing was changed.
    for (const Line &line : m_lines)
        result += line.text + line.end;
    return result;
}

void IniFile::save()
{
    // Saving here would replace settings that were never read with only the values written since.
    if (m_unreadable)
        throw Failure(QStringLiteral("Unable to write to %1: the file could not be read (%2)").arg(m_fileName, m_errorString));
    const QFileInfo info(m_fileName);
    // A rename would replace a write-protected file; Windows refuses to write one.
    if (info.exists() && !info.isWritable())
        throw Failure(QStringLiteral("Unable to write to %1: the file is write-protected").arg(m_fileName));

    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Ansi:
    // A file read with a UTF-8 mark takes the same path as ANSI and is not written back with the
    // mark.
    case Encoding::Utf8Bom:
        // Code page 1252 while every character fits; an inbox in Cyrillic or Greek would
        // otherwise come back as "??????".
        bytes = encodeAnsiOrUtf8(text());
        break;
    case Encoding::Utf8:
        bytes = text().toUtf8();
        break;
    case Encoding::Utf16LeBom:
        // The UTF-16 mark goes back in front, since load took it off.
        bytes = Utf16LeBom + QStringEncoder(QStringConverter::Utf16LE).encode(text());
        break;
    }

    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, file.errorString()));
    // Only a successful save clears the modified flag.
    m_modified = false;
}
