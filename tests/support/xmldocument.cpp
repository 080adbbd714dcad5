/*
 * Holds a document as an ordered list of nodes, each a processing instruction or the single
 * document element, and writes them in that order through XmlWriter. toByteArray, write and save
 * differ only in where the writer's bytes go: its buffer, a device through writeFully, or a
 * QSaveFile committed only when writing succeeded.
 */
#include "xmldocument.h"

#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"
#include "export/xmlwriter.h"

#include <QDir>
#include <QIODevice>
#include <QSaveFile>

namespace {

// Writes attributes before children and recurses into child elements, so the output follows the
// tree's order exactly.
void writeElement(XmlWriter &writer, const XmlElement &element)
{
    writer.startElement(QStringView(element.name()));
    for (const XmlAttribute &attribute : element.attributes())
        writer.attribute(QStringView(attribute.name), QStringView(attribute.value));
    for (const XmlElement::Child &child : element.children()) {
        if (child.element)
            writeElement(writer, *child.element);
        else
            writer.text(child.text);
    }
    writer.endElement();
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
    // Only one element node is allowed; processing instructions may come before or after it.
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

void XmlDocument::writeTo(XmlWriter &writer) const
{
    for (const Node &node : m_nodes) {
        if (node.element)
            writeElement(writer, *node.element);
        else
            writer.processingInstruction(node.target, node.data);
    }
    // Flushed last so a writer with a sink has passed on every byte before writeTo returns.
    writer.flush();
}

QByteArray XmlDocument::toByteArray() const
{
    XmlWriter writer;
    writeTo(writer);
    return writer.buffer();
}

void XmlDocument::write(QIODevice &device) const
{
    if (!device.isOpen() || !device.isWritable())
        throw Failure(QStringLiteral("The XML document cannot be written: the output is not open for writing."));
    // Each chunk the writer hands over goes to the device at once; a short write throws from
    // inside the writer and ends writeTo.
    XmlWriter writer([&device](const QByteArray &bytes) {
        const QString reason = writeFully(device, bytes);
        if (!reason.isEmpty())
            throw Failure(QStringLiteral("Writing the XML document failed: %1").arg(reason));
    });
    writeTo(writer);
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
    // Checked again after opening, as the name may have become a link meanwhile; the temporary is
    // dropped before RefuseLinkEntry throws.
    if (IsLinkEntry(fileName)) {
        file.cancelWriting();
        RefuseLinkEntry(fileName);
    }
    try {
        write(file);
    } catch (const Failure &failure) {
        // Cancelled so the failed output is discarded and an existing file stays; the Failure is
        // rethrown with the file's name.
        file.cancelWriting();
        throw Failure(QStringLiteral("%1: %2").arg(shownName, failure.message()));
    }
    if (!file.commit())
        throw Failure(QStringLiteral("%1: %2").arg(shownName, file.errorString()));
}
