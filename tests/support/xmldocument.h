#pragma once

#include "xmlelement.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class XmlWriter;

// A small XML document held as a tree, for the tests to read an export back into and to
// drive XmlWriter with: processing instructions and one document element, written in the
// form MicroManager reads (the export itself streams its document without a tree).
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

    QByteArray toByteArray() const;
    // Throws Failure when the device is not writable or the write falls short.
    void write(QIODevice &device) const;
    // Writes through a temporary file that replaces fileName only when complete, so a failed
    // save leaves no half file (and keeps an existing one). Throws Failure naming the file.
    void save(const QString &fileName) const;
    // The whole document into writer.
    void writeTo(XmlWriter &writer) const;

private:

    struct Node
    {
        std::unique_ptr<XmlElement> element;
        QString target;
        QString data;
    };
    std::vector<Node> m_nodes;
};
