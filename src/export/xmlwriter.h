#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>

#include <functional>
#include <vector>

// Sees what a writer writes, in document order, as it was given (before any escaping): the
// export's change record is taken this way, from the very values the file receives.
class XmlObserver
{
public:
    virtual ~XmlObserver() = default;
    virtual void startElement(QAnyStringView name) = 0;
    virtual void attribute(QAnyStringView name, QAnyStringView value) = 0;
    virtual void text(QAnyStringView text) = 0;
    virtual void endElement() = 0;
};

// Writes an XML document as a stream, in document order, in the form MicroManager reads: ASCII
// only (everything else becomes a decimal character reference), CR LF line ends, each element on
// a line of its own indented two blanks per level below the document element, an element that
// ends with text closed on its line, and an element that received neither text nor children
// written as <X/>. Nothing of the document is kept but the open elements' names and a buffer of
// about a megabyte, so a document of a hundred thousand products costs no more memory than one.
class XmlWriter
{
public:
    // Takes the written bytes, a piece at a time. It reports its own failures: the writer goes on.
    using Sink = std::function<void(const QByteArray &bytes)>;

    // Without a sink the whole document stays in the buffer (see buffer()).
    explicit XmlWriter(Sink sink = {});
    ~XmlWriter();
    XmlWriter(const XmlWriter &) = delete;
    XmlWriter &operator=(const XmlWriter &) = delete;

    // "<?target data?>" on a line of its own, the data as it is (printable ASCII and tab only).
    void processingInstruction(QStringView target, QStringView data);

    // Names given as QLatin1StringView are the program's own: plain ASCII, written as they are.
    void startElement(QLatin1StringView name);
    void startElement(QStringView name);
    // Only directly after startElement: attributes follow the name in the order they are given.
    void attribute(QLatin1StringView name, QStringView value);
    void attributeUtf8(QLatin1StringView name, QByteArrayView value);
    void attribute(QStringView name, QStringView value);
    // An empty text counts: the element is then written with start and end tag.
    void text(QStringView text);
    void textUtf8(QByteArrayView text);
    // Text known to be plain ASCII that needs no reference (numbers).
    void textAscii(QByteArrayView text);
    void endElement();

    // An element holding one text, the shape of most values.
    void textElement(QLatin1StringView name, QStringView value)
    {
        startElement(name);
        text(value);
        endElement();
    }
    void textElementUtf8(QLatin1StringView name, QByteArrayView value)
    {
        startElement(name);
        textUtf8(value);
        endElement();
    }
    void textElementAscii(QLatin1StringView name, QByteArrayView value)
    {
        startElement(name);
        textAscii(value);
        endElement();
    }

    // Everything written from now on is also shown to observer (none: nullptr).
    void setObserver(XmlObserver *observer) { m_observer = observer; }

    // Elements open right now; 0 outside the document element.
    int depth() const { return int(m_open.size()); }
    // Hands what is buffered to the sink (also done as the buffer fills, and by finish()).
    void flush();
    // Closes every element still open and flushes.
    void finish();

    // What was written and not yet handed to a sink.
    const QByteArray &buffer() const { return m_out; }

private:
    struct Open
    {
        QLatin1StringView name;   // a name of the program's own, or a view into ownName
        QByteArray ownName;       // the escaped bytes of a name given as text
        bool startTagOpen = true; // nothing inside yet: attributes may still follow
        bool atLineStart = false; // the last thing inside was an element
    };

    void beginChild();
    void openStartTag(QLatin1StringView escapedName);
    void closeStartTag(Open &element);

    Sink m_sink;
    XmlObserver *m_observer = nullptr;
    QByteArray m_out;
    std::vector<Open> m_open;
};
