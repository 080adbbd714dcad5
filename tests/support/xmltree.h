#pragma once

// A written XML document read back into a tree, to look at its elements in a test. Texts that
// are only the line breaks and indentation between elements are left out.

#include "xmldocument.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

inline std::unique_ptr<XmlDocument> readXmlTree(const QByteArray &bytes)
{
    auto document = std::make_unique<XmlDocument>();
    QXmlStreamReader reader(bytes);
    struct Open
    {
        XmlElement *element;
        QString text;
        bool hadText = false;
    };
    std::vector<Open> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlElement *element = nullptr;
            if (open.empty()) {
                element = &document->appendElement(XmlDocument::createElement(reader.name().toString()));
            } else {
                Open &parent = open.back();
                if (parent.hadText && !parent.text.trimmed().isEmpty())
                    parent.element->appendText(parent.text);
                parent.text.clear();
                parent.hadText = false;
                element = &parent.element->appendChild(reader.name().toString());
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                element->setAttribute(attribute.name().toString(), attribute.value().toString());
            open.push_back(Open{element, QString(), false});
            break;
        }
        case QXmlStreamReader::Characters:
            open.back().text += reader.text();
            open.back().hadText = true;
            break;
        case QXmlStreamReader::EndElement: {
            Open &element = open.back();
            // A leaf keeps its text as it is; between child elements only real text counts.
            if (element.hadText && (!element.element->hasChildren() || !element.text.trimmed().isEmpty()))
                element.element->appendText(element.text);
            open.pop_back();
            break;
        }
        default:
            break;
        }
    }
    return document;
}
