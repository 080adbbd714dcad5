#include "export/xmldocument.h"

#include "common/failure.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>

namespace {

constexpr char LineEnd[] = "\r\n";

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
    out += "&#";
    out += QByteArray::number(static_cast<uint>(code));
    out += ';';
}

// Printable ASCII that needs no reference in either place: copied in runs.
bool isPlain(char16_t ch)
{
    return ch >= 0x20 && ch <= 0x7E && ch != u'&' && ch != u'<' && ch != u'>' && ch != u'"';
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

        switch (code) {
        case U'&':
            out += "&amp;";
            continue;
        case U'<':
            out += "&lt;";
            continue;
        case U'>':
            // "]]>" may not stand in element text; a lone ">" stays as it is.
            if (context == Context::Text && out.endsWith("]]"))
                out += "&gt;";
            else
                out += '>';
            continue;
        case U'"':
            if (context == Context::Attribute)
                out += "&#34;";
            else
                out += '"';
            continue;
        case U'\n':
            if (context == Context::Attribute)
                out += "&#xA;";
            else
                out += '\n';
            continue;
        case U'\r':
            // In element text line breaks go as they are; in an attribute a reader would
            // turn a bare CR into a blank, so it is kept as a reference.
            if (context == Context::Attribute)
                appendReference(out, code);
            else
                out += '\r';
            continue;
        case U'\t':
            out += '\t';
            continue;
        default:
            break;
        }

        if (code >= 0x20 && code <= 0x7E)
            out += static_cast<char>(code);
        else if (!isForbidden(code))
            appendReference(out, code);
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

void appendIndent(QByteArray &out, int depth)
{
    out.append(2 * depth, ' ');
}

void writeElement(QByteArray &out, const XmlElement &element, int depth)
{
    appendIndent(out, depth);
    out += '<';
    appendEscaped(out, element.name(), Context::Text);
    for (const XmlAttribute &attribute : element.attributes()) {
        out += ' ';
        appendEscaped(out, attribute.name, Context::Text);
        out += "=\"";
        appendEscaped(out, attribute.value, Context::Attribute);
        out += '"';
    }

    if (!element.hasChildren()) {
        out += "/>";
        out += LineEnd;
        return;
    }

    out += '>';
    bool atLineStart = false;
    for (const XmlElement::Child &child : element.children()) {
        if (child.element) {
            if (!atLineStart)
                out += LineEnd;
            writeElement(out, *child.element, depth + 1);
            atLineStart = true;
        } else {
            appendEscaped(out, child.text, Context::Text);
            atLineStart = false;
        }
    }

    // An element that ends with text closes on the same line; one that ends with an
    // element child closes on a line of its own.
    if (atLineStart)
        appendIndent(out, depth);
    out += "</";
    appendEscaped(out, element.name(), Context::Text);
    out += '>';
    out += LineEnd;
}

} // namespace

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() = default;

void XmlDocument::clear()
{
    m_nodes.clear();
}

void XmlDocument::appendProcessingInstruction(const QString &target, const QString &data)
{
    Q_ASSERT(!target.isEmpty());
    Q_ASSERT(!data.contains(QLatin1String("?>")));
    m_nodes.push_back(Node{nullptr, target, data});
}

std::unique_ptr<XmlElement> XmlDocument::createElement(const QString &name)
{
    return std::make_unique<XmlElement>(name);
}

XmlElement &XmlDocument::appendElement(std::unique_ptr<XmlElement> element)
{
    Q_ASSERT(element);
    if (documentElement())
        throw Failure(QStringLiteral("The XML document already has the element %1; %2 cannot be added.")
                          .arg(documentElement()->name(), element->name()));
    XmlElement &appended = *element;
    m_nodes.push_back(Node{std::move(element), QString(), QString()});
    return appended;
}

XmlElement *XmlDocument::documentElement() const
{
    for (const Node &node : m_nodes) {
        if (node.element)
            return node.element.get();
    }
    return nullptr;
}

QByteArray XmlDocument::toByteArray() const
{
    QByteArray out;
    for (const Node &node : m_nodes) {
        if (node.element) {
            writeElement(out, *node.element, 0);
        } else {
            out += "<?";
            appendLiteral(out, node.target);
            if (!node.data.isEmpty()) {
                out += ' ';
                appendLiteral(out, node.data);
            }
            out += "?>";
            out += LineEnd;
        }
    }
    return out;
}

void XmlDocument::write(QIODevice &device) const
{
    if (!device.isOpen() || !device.isWritable())
        throw Failure(QStringLiteral("The XML document cannot be written: the output is not open for writing."));
    const QByteArray bytes = toByteArray();
    if (device.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("Writing the XML document failed: %1").arg(device.errorString()));
}

void XmlDocument::save(const QString &fileName) const
{
    const QString shownName = QDir::toNativeSeparators(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("%1: %2").arg(shownName, file.errorString()));
    try {
        write(file);
    } catch (const Failure &failure) {
        file.cancelWriting();
        throw Failure(QStringLiteral("%1: %2").arg(shownName, failure.message()));
    }
    if (!file.commit())
        throw Failure(QStringLiteral("%1: %2").arg(shownName, file.errorString()));
}
