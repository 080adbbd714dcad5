/*
 * Keeps an element's attributes in a list and its children in a vector of owned nodes, each a
 * child element or a text; every lookup is a linear scan in order.
 */
#include "xmlelement.h"

XmlElement::XmlElement(const QString &name)
    : m_name(name)
{
    Q_ASSERT(!name.isEmpty());
}

XmlElement::~XmlElement() = default;

// The reference points at the heap-held child, so it stays valid when m_children grows and
// reallocates.
XmlElement &XmlElement::appendChild(const QString &name)
{
    Child child;
    child.element = std::make_unique<XmlElement>(name);
    XmlElement &element = *child.element;
    m_children.push_back(std::move(child));
    return element;
}

void XmlElement::appendText(const QString &text)
{
    Child child;
    child.text = text;
    m_children.push_back(std::move(child));
}

XmlElement &XmlElement::appendTextChild(const QString &name, const QString &text)
{
    XmlElement &child = appendChild(name);
    child.appendText(text);
    return child;
}

void XmlElement::setAttribute(const QString &name, const QString &value)
{
    Q_ASSERT(!name.isEmpty());
    for (XmlAttribute &attribute : m_attributes) {
        if (attribute.name == name) {
            attribute.value = value;
            return;
        }
    }
    // A name not yet set goes last, keeping attributes in the order they were first set.
    m_attributes.append(XmlAttribute{name, value});
}

QString XmlElement::attribute(const QString &name) const
{
    for (const XmlAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return attribute.value.isNull() ? QStringLiteral("") : attribute.value;
    }
    return QString();
}

bool XmlElement::hasAttribute(const QString &name) const
{
    for (const XmlAttribute &attribute : m_attributes) {
        if (attribute.name == name)
            return true;
    }
    return false;
}

bool XmlElement::hasText() const
{
    for (const Child &child : m_children) {
        if (child.isText())
            return true;
    }
    return false;
}

// Texts split by child elements are joined with nothing between them: text "a", element b, text
// "c" gives "ac".
QString XmlElement::text() const
{
    QString joined;
    for (const Child &child : m_children) {
        if (child.isText())
            joined += child.text;
    }
    return joined;
}

QList<const XmlElement *> XmlElement::childElements() const
{
    QList<const XmlElement *> elements;
    for (const Child &child : m_children) {
        if (child.element)
            elements.append(child.element.get());
    }
    return elements;
}

const XmlElement *XmlElement::firstChildElement(const QString &name) const
{
    for (const Child &child : m_children) {
        if (child.element && child.element->name() == name)
            return child.element.get();
    }
    return nullptr;
}
