#include "export/xmldocument.h"

#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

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
            // A reader turns a raw tab in an attribute value into a blank.
            if (context == Context::Attribute)
                out += "&#9;";
            else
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

// Writes elements into out, and out into device (when there is one) whenever it has grown
// large; elements written to the spool earlier are copied from there in their place.
class Writer
{
public:
    Writer(QByteArray &out, QIODevice *device, QIODevice *spool)
        : m_out(out)
        , m_device(device)
        , m_spool(spool)
    {}

    void element(const XmlElement &element, int depth)
    {
        appendIndent(m_out, depth);
        m_out += '<';
        appendEscaped(m_out, element.name(), Context::Text);
        for (const XmlAttribute &attribute : element.attributes()) {
            m_out += ' ';
            appendEscaped(m_out, attribute.name, Context::Text);
            m_out += "=\"";
            appendEscaped(m_out, attribute.value, Context::Attribute);
            m_out += '"';
        }

        if (!element.hasChildren()) {
            m_out += "/>";
            m_out += LineEnd;
            return;
        }

        m_out += '>';
        bool atLineStart = false;
        for (const XmlElement::Child &child : element.children()) {
            if (child.element || child.isSpooled()) {
                if (!atLineStart)
                    m_out += LineEnd;
                // Only here, between elements, does out go to the device: the check for
                // "]]" before a ">" in a text always sees the text's own bytes.
                if (m_out.size() >= flushSize)
                    flush();
                if (child.element)
                    this->element(*child.element, depth + 1);
                else
                    copySpooled(child.spoolOffset, child.spoolLength);
                atLineStart = true;
            } else {
                appendEscaped(m_out, child.text, Context::Text);
                atLineStart = false;
            }
        }

        // An element that ends with text closes on the same line; one that ends with an
        // element child closes on a line of its own.
        if (atLineStart)
            appendIndent(m_out, depth);
        m_out += "</";
        appendEscaped(m_out, element.name(), Context::Text);
        m_out += '>';
        m_out += LineEnd;
    }

    void flush()
    {
        if (!m_device || m_out.isEmpty())
            return;
        const QString reason = writeFully(*m_device, m_out);
        if (!reason.isEmpty())
            throw Failure(QStringLiteral("Writing the XML document failed: %1").arg(reason));
        m_out.clear();
    }

private:
    static constexpr qsizetype flushSize = 1 << 20;

    void copySpooled(qint64 offset, qint64 length)
    {
        if (!m_spool || !m_spool->seek(offset))
            throw Failure(QStringLiteral("The XML document's spool file cannot be read."));
        while (length > 0) {
            const QByteArray chunk = m_spool->read(std::min<qint64>(length, flushSize));
            if (chunk.isEmpty())
                throw Failure(QStringLiteral("The XML document's spool file cannot be read: %1").arg(m_spool->errorString()));
            m_out += chunk;
            length -= chunk.size();
            if (m_out.size() >= flushSize)
                flush();
        }
    }

    QByteArray &m_out;
    QIODevice *m_device;
    QIODevice *m_spool;
};

} // namespace

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() = default;

void XmlDocument::clear()
{
    m_nodes.clear();
    m_spool.reset();
    m_spoolSize = 0;
    m_spoolFailed = false;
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

// The whole document into out, handed on to device (when there is one) as it goes.
void XmlDocument::writeTo(QByteArray &out, QIODevice *device) const
{
    Writer writer(out, device, m_spool.get());
    for (const Node &node : m_nodes) {
        if (node.element) {
            writer.element(*node.element, 0);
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
    writer.flush();
}

QByteArray XmlDocument::toByteArray() const
{
    QByteArray out;
    writeTo(out, nullptr);
    return out;
}

void XmlDocument::write(QIODevice &device) const
{
    if (!device.isOpen() || !device.isWritable())
        throw Failure(QStringLiteral("The XML document cannot be written: the output is not open for writing."));
    QByteArray out;
    writeTo(out, &device);
}

void XmlDocument::spoolChildren(XmlElement &parent, int depth, int batch)
{
    if (m_spoolFailed)
        return;
    // Children are only ever appended: those written already lie before the first waiting
    // one, so the count goes back from the end no further than the last written child.
    std::vector<XmlElement::Child> &children = parent.m_children;
    std::size_t first = children.size();
    int waiting = 0;
    while (first > 0 && !children[first - 1].isSpooled()) {
        --first;
        if (children[first].element)
            ++waiting;
    }
    if (waiting < std::max(1, batch))
        return;
    if (!m_spool) {
        m_spool = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("outbridge-xml-XXXXXX")));
        if (!m_spool->open()) {
            m_spool.reset();
            m_spoolFailed = true;
            return;
        }
    }
    QByteArray out;
    Writer writer(out, nullptr, nullptr);
    std::vector<std::pair<XmlElement::Child *, qint64>> written;
    for (std::size_t i = first; i < children.size(); ++i) {
        XmlElement::Child &child = children[i];
        if (!child.element)
            continue;
        const qint64 start = out.size();
        writer.element(*child.element, depth + 1);
        written.push_back({&child, start});
    }
    if (!m_spool->seek(m_spoolSize) || m_spool->write(out) != out.size()) {
        // A full disk: the elements stay in memory and the document is still whole.
        m_spoolFailed = true;
        return;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const qint64 end = i + 1 < written.size() ? written[i + 1].second : out.size();
        XmlElement::Child &child = *written[i].first;
        child.element.reset();
        child.spoolOffset = m_spoolSize + written[i].second;
        child.spoolLength = end - written[i].second;
    }
    m_spoolSize += out.size();
}

void XmlDocument::save(const QString &fileName) const
{
    const QString shownName = QDir::toNativeSeparators(fileName);
    // QSaveFile would write through a link at the name, to wherever it points. Looked at again
    // once open, as the save resolves the name at that moment.
    RefuseLinkEntry(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("%1: %2").arg(shownName, file.errorString()));
    if (IsLinkEntry(fileName)) {
        file.cancelWriting();
        RefuseLinkEntry(fileName);
    }
    try {
        write(file);
    } catch (const Failure &failure) {
        file.cancelWriting();
        throw Failure(QStringLiteral("%1: %2").arg(shownName, failure.message()));
    }
    if (!file.commit())
        throw Failure(QStringLiteral("%1: %2").arg(shownName, file.errorString()));
}
