#include "export/xmlwriter.h"

#include <QString>

#include <algorithm>

namespace {

constexpr char LineEnd[] = "\r\n";
// The buffer goes to the sink once it holds this much, between two elements.
constexpr qsizetype FlushSize = 1 << 20;

enum class Context { Text, Attribute };

// Characters XML 1.0 does not allow at all, not even as a reference: a reader would reject
// the whole file for one of them, so they are left out.
bool isForbidden(char32_t code)
{
    if (code < 0x20)
        return code != 0x09 && code != 0x0A && code != 0x0D;
    if (code >= 0xD800 && code <= 0xDFFF)   // an unpaired surrogate
        return true;
    return code == 0xFFFE || code == 0xFFFF;
}

void appendReference(QByteArray &out, char32_t code)
{
    char digits[16];
    int length = 0;
    digits[length++] = '&';
    digits[length++] = '#';
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = char('0' + code % 10);
        code /= 10;
    } while (code > 0);
    while (n > 0)
        digits[length++] = reversed[--n];
    digits[length++] = ';';
    out.append(digits, length);
}

// Printable ASCII that needs no reference in either place: copied in runs.
inline bool isPlain(char16_t ch)
{
    return ch >= 0x20 && ch <= 0x7E && ch != u'&' && ch != u'<' && ch != u'>' && ch != u'"';
}

// One character that is not plain, as it goes into text or an attribute value.
void appendSpecial(QByteArray &out, char32_t code, Context context)
{
    switch (code) {
    case U'&':
        out += "&amp;";
        return;
    case U'<':
        out += "&lt;";
        return;
    case U'>':
        // "]]>" may not stand in element text; a lone ">" stays as it is.
        if (context == Context::Text && out.endsWith("]]"))
            out += "&gt;";
        else
            out += '>';
        return;
    case U'"':
        if (context == Context::Attribute)
            out += "&#34;";
        else
            out += '"';
        return;
    case U'\n':
        if (context == Context::Attribute)
            out += "&#xA;";
        else
            out += '\n';
        return;
    case U'\r':
        // A reader turns a CR in element text (and CR LF) into LF, and in an attribute into a
        // blank: it is kept as a reference in both, so that the text comes back as it was.
        appendReference(out, code);
        return;
    case U'\t':
        // A reader turns a raw tab in an attribute value into a blank.
        if (context == Context::Attribute)
            out += "&#9;";
        else
            out += '\t';
        return;
    default:
        break;
    }
    if (code >= 0x20 && code <= 0x7E)
        out += static_cast<char>(code);
    else if (!isForbidden(code))
        appendReference(out, code);
}

void appendEscaped(QByteArray &out, QStringView text, Context context)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        if (isPlain(text.at(i).unicode())) {
            qsizetype runEnd = i + 1;
            while (runEnd < length && isPlain(text.at(runEnd).unicode()))
                ++runEnd;
            const qsizetype start = out.size();
            out.resize(start + (runEnd - i));
            char *dest = out.data() + start;
            for (qsizetype k = i; k < runEnd; ++k)
                *dest++ = static_cast<char>(text.at(k).unicode());
            i = runEnd - 1;
            continue;
        }
        const QChar ch = text.at(i);
        char32_t code = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            // One reference for the code point, never one per surrogate.
            code = QChar::surrogateToUcs4(ch, text.at(i + 1));
            ++i;
        }
        appendSpecial(out, code, context);
    }
}

// UTF-8 as SQLite holds it. ASCII, nearly every text of a takeoff, is escaped from the bytes;
// anything else goes through the text's UTF-16 form, so that both give the same bytes.
void appendEscapedUtf8(QByteArray &out, QByteArrayView text, Context context)
{
    const char *data = text.data();
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            appendEscaped(out, QString::fromUtf8(text), context);
            return;
        }
    }
    for (qsizetype i = 0; i < length; ++i) {
        if (isPlain(static_cast<unsigned char>(data[i]))) {
            qsizetype runEnd = i + 1;
            while (runEnd < length && isPlain(static_cast<unsigned char>(data[runEnd])))
                ++runEnd;
            out.append(data + i, runEnd - i);
            i = runEnd - 1;
            continue;
        }
        appendSpecial(out, static_cast<unsigned char>(data[i]), context);
    }
}

// A processing instruction takes no references: its text goes as it is, and the few the
// export writes are plain ASCII. Anything else is left out rather than break the file.
void appendLiteral(QByteArray &out, QStringView text)
{
    for (const QChar ch : text) {
        if (ch.unicode() == u'\t' || (ch.unicode() >= 0x20 && ch.unicode() <= 0x7E))
            out += static_cast<char>(ch.unicode());
    }
}

void appendIndent(QByteArray &out, qsizetype depth)
{
    static constexpr char Blanks[] = "                                                                ";
    qsizetype blanks = 2 * depth;
    while (blanks > 0) {
        const qsizetype now = std::min<qsizetype>(blanks, sizeof Blanks - 1);
        out.append(Blanks, now);
        blanks -= now;
    }
}

} // namespace

XmlWriter::XmlWriter(Sink sink)
    : m_sink(std::move(sink))
{
    if (m_sink)
        m_out.reserve(FlushSize + FlushSize / 4);
}

XmlWriter::~XmlWriter() = default;

void XmlWriter::processingInstruction(QStringView target, QStringView data)
{
    Q_ASSERT(m_open.empty());
    m_out += "<?";
    appendLiteral(m_out, target);
    if (!data.isEmpty()) {
        m_out += ' ';
        appendLiteral(m_out, data);
    }
    m_out += "?>";
    m_out += LineEnd;
}

void XmlWriter::closeStartTag(Open &element)
{
    if (element.startTagOpen) {
        m_out += '>';
        element.startTagOpen = false;
    }
}

// An element inside the open one starts a line of its own.
void XmlWriter::beginChild()
{
    if (m_open.empty())
        return;
    Open &parent = m_open.back();
    closeStartTag(parent);
    if (!parent.atLineStart)
        m_out += LineEnd;
    // Only here, between elements, does the buffer go out: the check for "]]" before a ">"
    // in a text always sees the text's own bytes.
    if (m_sink && m_out.size() >= FlushSize)
        flush();
}

void XmlWriter::openStartTag(QLatin1StringView escapedName)
{
    appendIndent(m_out, qsizetype(m_open.size()));
    m_out += '<';
    m_out.append(escapedName.data(), escapedName.size());
}

void XmlWriter::startElement(QLatin1StringView name)
{
    if (m_observer)
        m_observer->startElement(name);
    Q_ASSERT(!name.isEmpty());
    beginChild();
    openStartTag(name);
    m_open.push_back(Open{name, QByteArray(), true, false});
}

void XmlWriter::startElement(QStringView name)
{
    if (m_observer)
        m_observer->startElement(name);
    Q_ASSERT(!name.isEmpty());
    beginChild();
    Open element;
    appendEscaped(element.ownName, name, Context::Text);
    element.name = QLatin1StringView(element.ownName.constData(), element.ownName.size());
    openStartTag(element.name);
    m_open.push_back(std::move(element));
    // The view must follow the bytes where the vector keeps them.
    Open &kept = m_open.back();
    kept.name = QLatin1StringView(kept.ownName.constData(), kept.ownName.size());
}

void XmlWriter::attribute(QLatin1StringView name, QStringView value)
{
    if (m_observer)
        m_observer->attribute(name, value);
    Q_ASSERT(!m_open.empty() && m_open.back().startTagOpen);
    m_out += ' ';
    m_out.append(name.data(), name.size());
    m_out += "=\"";
    appendEscaped(m_out, value, Context::Attribute);
    m_out += '"';
}

void XmlWriter::attributeUtf8(QLatin1StringView name, QByteArrayView value)
{
    if (m_observer)
        m_observer->attribute(name, QUtf8StringView(value.data(), value.size()));
    Q_ASSERT(!m_open.empty() && m_open.back().startTagOpen);
    m_out += ' ';
    m_out.append(name.data(), name.size());
    m_out += "=\"";
    appendEscapedUtf8(m_out, value, Context::Attribute);
    m_out += '"';
}

void XmlWriter::attribute(QStringView name, QStringView value)
{
    if (m_observer)
        m_observer->attribute(name, value);
    Q_ASSERT(!m_open.empty() && m_open.back().startTagOpen);
    m_out += ' ';
    appendEscaped(m_out, name, Context::Text);
    m_out += "=\"";
    appendEscaped(m_out, value, Context::Attribute);
    m_out += '"';
}

void XmlWriter::text(QStringView text)
{
    if (m_observer)
        m_observer->text(text);
    Q_ASSERT(!m_open.empty());
    Open &element = m_open.back();
    closeStartTag(element);
    appendEscaped(m_out, text, Context::Text);
    element.atLineStart = false;
}

void XmlWriter::textUtf8(QByteArrayView text)
{
    if (m_observer)
        m_observer->text(QUtf8StringView(text.data(), text.size()));
    Q_ASSERT(!m_open.empty());
    Open &element = m_open.back();
    closeStartTag(element);
    appendEscapedUtf8(m_out, text, Context::Text);
    element.atLineStart = false;
}

void XmlWriter::textAscii(QByteArrayView text)
{
    if (m_observer)
        m_observer->text(QLatin1StringView(text.data(), text.size()));
    Q_ASSERT(!m_open.empty());
    Open &element = m_open.back();
    closeStartTag(element);
    m_out.append(text.data(), text.size());
    element.atLineStart = false;
}

void XmlWriter::endElement()
{
    if (m_observer)
        m_observer->endElement();
    Q_ASSERT(!m_open.empty());
    Open &element = m_open.back();
    if (element.startTagOpen) {
        m_out += "/>";
    } else {
        // An element that ends with text closes on the same line; one that ends with an
        // element child closes on a line of its own.
        if (element.atLineStart)
            appendIndent(m_out, qsizetype(m_open.size()) - 1);
        m_out += "</";
        m_out.append(element.name.data(), element.name.size());
        m_out += '>';
    }
    m_out += LineEnd;
    m_open.pop_back();
    if (!m_open.empty())
        m_open.back().atLineStart = true;
}

void XmlWriter::flush()
{
    if (!m_sink || m_out.isEmpty())
        return;
    m_sink(m_out);
    m_out.resize(0);
}

void XmlWriter::finish()
{
    while (!m_open.empty())
        endElement();
    flush();
}
