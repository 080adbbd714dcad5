#pragma once

#include "export/xmlelement.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class QTemporaryFile;

// The XML document of an export: processing instructions and one document element, written
// in the form MicroManager reads. The written file is ASCII only (everything else becomes a
// decimal character reference), has CR LF line ends, indents two blanks per level below the
// document element, and writes an element that received no text and no children as <X/>.
class XmlDocument
{
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // Drops every node; references to its elements become invalid.
    void clear();
    bool isEmpty() const { return m_nodes.empty(); }

    // Written as "<?target data?>" on a line of its own.
    void appendProcessingInstruction(const QString &target, const QString &data);

    static std::unique_ptr<XmlElement> createElement(const QString &name);
    // Takes the element over as the document element and returns it. Throws Failure when
    // the document already has one: a second would not be well-formed XML.
    XmlElement &appendElement(std::unique_ptr<XmlElement> element);
    XmlElement *documentElement() const;

    // Writes the finished element children of parent (an element at the given depth, the
    // document element being 0) to a temporary spool file and keeps only their places, once
    // at least batch of them have gathered: a document of a hundred thousand products then
    // holds a batch in memory, not all of them. What the document writes stays the same,
    // byte for byte. Without a spool file (none can be made, a write failed) the elements
    // simply stay. The caller must add nothing more to the elements it hands over.
    void spoolChildren(XmlElement &parent, int depth, int batch = 512);
    bool hasSpooled() const { return m_spoolSize > 0; }

    QByteArray toByteArray() const;
    // Throws Failure when the device is not writable or the write falls short.
    void write(QIODevice &device) const;
    // Writes through a temporary file that replaces fileName only when complete, so a failed
    // save leaves no half file (and keeps an existing one). Throws Failure naming the file.
    void save(const QString &fileName) const;

private:
    void writeTo(QByteArray &out, QIODevice *device) const;

    struct Node
    {
        std::unique_ptr<XmlElement> element;
        QString target;
        QString data;
    };
    std::vector<Node> m_nodes;
    std::unique_ptr<QTemporaryFile> m_spool;
    qint64 m_spoolSize = 0;
    bool m_spoolFailed = false;
};
