#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct XmlAttribute
{
    QString name;
    QString value;
};

// One element of an XmlDocument: a name, attributes in the order they were set, and
// child elements and texts in the order they were appended. Children belong to their
// parent; the references handed out stay valid until the document is cleared.
class XmlElement
{
public:
    explicit XmlElement(const QString &name);
    ~XmlElement();
    XmlElement(const XmlElement &) = delete;
    XmlElement &operator=(const XmlElement &) = delete;

    const QString &name() const { return m_name; }

    XmlElement &appendChild(const QString &name);
    // An empty text counts: the element is then written with start and end tag.
    void appendText(const QString &text);
    // Appends a child element holding text, the shape of most export values.
    XmlElement &appendTextChild(const QString &name, const QString &text);

    // Replaces the value of an attribute of the same name in place; a new name goes last.
    void setAttribute(const QString &name, const QString &value);
    // A null QString when the attribute is not set.
    QString attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    const QList<XmlAttribute> &attributes() const { return m_attributes; }

    bool hasChildren() const { return !m_children.empty(); }
    bool hasText() const;
    // The element's own texts joined (not those of its descendants).
    QString text() const;
    QList<const XmlElement *> childElements() const;
    // The first child element of that name, or nullptr.
    const XmlElement *firstChildElement(const QString &name) const;

    // A child is an element or a text.
    struct Child
    {
        std::unique_ptr<XmlElement> element;
        QString text;

        bool isText() const { return !element; }
    };
    const std::vector<Child> &children() const { return m_children; }

private:
    QString m_name;
    QList<XmlAttribute> m_attributes;
    std::vector<Child> m_children;
};
