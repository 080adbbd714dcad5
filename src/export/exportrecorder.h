#pragma once

#include "export/exportrecord.h"
#include "export/xmlwriter.h"

#include <QHash>

#include <future>
#include <vector>

// Builds the ExportRecord of an export from what its XmlWriter writes: the products under
// Project/Products with their values, prompts and cost lines, each product's location as the
// path of the Locations section's names, and the totals under Project/Materials and
// Project/Labors. Everything else of the document passes by. It observes the document from its
// start, as the writer's bytes are read back (XmlReplay; the export does that on a thread of its
// own) or as the writer's observer; take the record when the document has ended.
class ExportRecorder : public XmlObserver
{
public:
    ExportRecorder();

    void startElement(QAnyStringView name) override;
    void attribute(QAnyStringView name, QAnyStringView value) override;
    void text(QAnyStringView text) override;
    void endElement() override;

    // The record so far; the caller fills in when and what was exported.
    ExportRecord &record() { return m_record; }
    ExportRecord takeRecord();

    // Packs each chunk of products for the history as soon as it is full, on a thread of its
    // own, while the export goes on.
    void setPacking(bool packing) { m_packing = packing; }
    // The packed chunks of record (taken from this recorder), waiting for those on the way
    // and packing the rest.
    std::vector<QByteArray> takePacked(const ExportRecord &record);

private:
    enum class Node {
        Other,
        Root,
        Project,
        Locations,
        Location,
        LocationValue,
        Products,
        Product,
        ProductValue,
        Prompts,
        Prompt,
        PromptValue,
        CostList,      // a product's Materials or Labors
        Totals,        // the phase's Materials or Labors
        CostLine,
        CostValue,
    };
    struct LocationEntry
    {
        QByteArray name;
        qint64 parent = 0;
    };

    void push(Node node) { m_nodes.push_back(node); }
    Node top() const { return m_nodes.empty() ? Node::Other : m_nodes.back(); }
    void fail(const QString &problem);
    QByteArray locationPath(qint64 link) const;
    void endCostLine();

    ExportRecord m_record;
    std::vector<Node> m_nodes;
    QByteArray m_text;            // the text of the value element open now
    QByteArray m_valueName;       // its element's name
    QByteArray m_product;         // the fields of the product open now
    qint64 m_line = 0;
    bool m_hasLine = false;
    QByteArray m_promptName;
    QByteArray m_promptValue;
    QByteArray m_costGroup;       // "Material" or "Labor"
    QByteArray m_costName;
    QByteArray m_costLink;
    QByteArray m_costMembers;     // the members of the cost line open now, packed
    bool m_costOfProduct = false;
    LocationEntry m_location;
    qint64 m_locationLink = 0;
    QHash<qint64, LocationEntry> m_locations;
    QHash<qint64, QByteArray> m_paths;   // the paths made so far, by location
    QByteArray m_key;             // scratch
    bool m_packing = false;
    std::vector<std::future<QByteArray>> m_packed;
};
