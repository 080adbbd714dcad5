/*
 * Turns a stream of XML events (start, attribute, text, end) into an ExportRecord, keeping a stack
 * of Node kinds that says where each event falls. startElement picks each element's kind from its
 * parent's kind; attribute and text gather names and values into scratch buffers; endElement turns
 * the closed element into a field of the open product or of the totals, or into a location entry.
 * A closed product is added to the record, and with packing on each chunk it fills is compressed
 * on another thread. takePacked collects those, and takeRecord resets the recorder for another
 * document.
 */
#include "export/exportrecorder.h"

#include <type_traits>

namespace {

// N counts the literal's terminating zero; the lengths are compared first, so names of another
// length skip the text comparison.
template<qsizetype N>
bool is(QAnyStringView name, const char (&literal)[N])
{
    return name.size() == N - 1 && QAnyStringView::equal(name, QLatin1StringView(literal, N - 1));
}

// The text as UTF-8, appended. The program's own names and every number come as ASCII.
void appendUtf8(QByteArray &to, QAnyStringView text)
{
    // Latin-1 text that is all ASCII is already UTF-8 and is copied as it is; one byte at or above
    // 0x80 sends the whole view through QString to be converted. UTF-16 is converted, and the
    // remaining kind, UTF-8, is copied raw.
    text.visit([&to](auto view) {
        using View = std::decay_t<decltype(view)>;
        if constexpr (std::is_same_v<View, QLatin1StringView>) {
            for (char c : view) {
                if (quint8(c) >= 0x80) {
                    to += QString(view).toUtf8();
                    return;
                }
            }
            to.append(view.data(), view.size());
        } else if constexpr (std::is_same_v<View, QStringView>) {
            to += view.toUtf8();
        } else {
            to.append(reinterpret_cast<const char *>(view.data()), view.size());
        }
    });
}

// Empties a buffer that is filled again at once, keeping its memory (clear() frees it).
void empty(QByteArray &bytes)
{
    bytes.truncate(0);
}

QByteArray utf8(QAnyStringView text)
{
    QByteArray bytes;
    appendUtf8(bytes, text);
    return bytes;
}

} // namespace

ExportRecorder::ExportRecorder()
{
    m_nodes.reserve(16);
}

void ExportRecorder::fail(const QString &problem)
{
    if (m_record.problem.isEmpty())
        m_record.problem = problem;
}

void ExportRecorder::startElement(QAnyStringView name)
{
    // The parent's kind decides the new element's kind. top() reads Other on an empty stack, so
    // the document's first element becomes Root; below an Other everything is Other, so an unknown
    // section is passed by whole.
    switch (top()) {
    case Node::Other:
        push(m_nodes.empty() ? Node::Root : Node::Other);
        return;
    case Node::Root:
        push(is(name, "Project") ? Node::Project : Node::Other);
        return;
    case Node::Project:
        if (is(name, "Products")) {
            push(Node::Products);
        } else if (is(name, "Locations")) {
            push(Node::Locations);
        } else if (is(name, "Materials") || is(name, "Labors")) {
            // Materials or Labors directly under Project are the phase's totals; under a Product
            // they are its cost lines, and m_costOfProduct tells endCostLine which list to write
            // to.
            m_costGroup = is(name, "Materials") ? QByteArrayLiteral("Material") : QByteArrayLiteral("Labor");
            m_costOfProduct = false;
            push(Node::Totals);
        } else {
            push(Node::Other);
        }
        return;
    case Node::Locations:
        m_location = LocationEntry();
        m_locationLink = 0;
        push(Node::Location);
        return;
    case Node::Location:
    case Node::Product:
    case Node::CostLine:
        if (top() == Node::Product && is(name, "Prompts")) {
            push(Node::Prompts);
            return;
        }
        if (top() == Node::Product && (is(name, "Materials") || is(name, "Labors"))) {
            m_costGroup = is(name, "Materials") ? QByteArrayLiteral("Material") : QByteArrayLiteral("Labor");
            m_costOfProduct = true;
            push(Node::CostList);
            return;
        }
        // Any other child of a location, product or cost line is taken as a value: its name is
        // kept and its text gathered until it ends.
        empty(m_valueName);
        appendUtf8(m_valueName, name);
        empty(m_text);
        push(top() == Node::Location ? Node::LocationValue
                                     : top() == Node::Product ? Node::ProductValue : Node::CostValue);
        return;
    case Node::Products:
        empty(m_product);
        m_hasLine = false;
        m_line = 0;
        push(Node::Product);
        return;
    case Node::Prompts:
        empty(m_promptName);
        empty(m_promptValue);
        push(Node::Prompt);
        return;
    case Node::Prompt:
        empty(m_text);
        push(is(name, "Value") ? Node::PromptValue : Node::Other);
        return;
    case Node::CostList:
    case Node::Totals:
        empty(m_costName);
        empty(m_costLink);
        empty(m_costMembers);
        push(Node::CostLine);
        return;
    case Node::LocationValue:
    case Node::ProductValue:
    case Node::PromptValue:
    case Node::CostValue:
        // A value has no elements inside; one that had would not be a value the record knows.
        fail(QStringLiteral("an element inside the value %1").arg(QString::fromUtf8(m_valueName)));
        // The element is still pushed, so that its end pops it and the stack stays in step with
        // the document.
        push(Node::Other);
        return;
    }
}

void ExportRecorder::attribute(QAnyStringView name, QAnyStringView value)
{
    if (!is(name, "Name"))
        return;
    switch (top()) {
    case Node::Product:
        // A product's Name becomes a field of its own; the names of prompts, cost lines and
        // locations become part of a key or a path instead.
        appendRecordField(m_product, "Name", utf8(value));
        break;
    case Node::Prompt:
        appendUtf8(m_promptName, value);
        break;
    case Node::CostLine:
        appendUtf8(m_costName, value);
        break;
    case Node::Location:
        appendUtf8(m_location.name, value);
        break;
    default:
        break;
    }
}

void ExportRecorder::text(QAnyStringView text)
{
    switch (top()) {
    case Node::LocationValue:
    case Node::ProductValue:
    case Node::PromptValue:
    case Node::CostValue:
        appendUtf8(m_text, text);
        break;
    default:
        break;
    }
}

QByteArray ExportRecorder::locationPath(qint64 link) const
{
    QByteArray path;
    // A parent chain that runs in a circle ends after as many steps as there are locations.
    for (qsizetype steps = 0; link > 0 && steps <= m_locations.size(); ++steps) {
        const auto found = m_locations.constFind(link);
        if (found == m_locations.cend())
            break;
        path = path.isEmpty() ? found->name : found->name + '\\' + path;
        link = found->parent;
    }
    return path;
}

void ExportRecorder::endCostLine()
{
    empty(m_key);
    m_key += m_costGroup;
    m_key += ExportRecord::KeySeparator;
    m_key += m_costName;
    m_key += ExportRecord::KeySeparator;
    m_key += m_costLink;
    appendRecordField(m_costOfProduct ? m_product : m_record.totals, m_key, m_costMembers);
}

void ExportRecorder::endElement()
{
    if (m_nodes.empty())
        return;
    const Node node = m_nodes.back();
    m_nodes.pop_back();
    switch (node) {
    case Node::LocationValue:
        if (m_valueName == "LinkID")
            m_locationLink = m_text.toLongLong();
        else if (m_valueName == "LinkIDParent")
            m_location.parent = m_text.toLongLong();
        break;
    case Node::Location:
        m_locations.insert(m_locationLink, m_location);
        // A path made before this location was known may lack it, so the cache is emptied whenever
        // a location is added.
        m_paths.clear();
        break;
    case Node::ProductValue:
        if (m_valueName == "ItemNumber") {
            bool ok = false;
            // A takeoff line that does not read as a number leaves m_hasLine false, and the
            // product is refused when it ends.
            m_line = m_text.toLongLong(&ok);
            m_hasLine = ok;
        } else if (m_valueName == "LinkIDLocation") {
            // Many products stand in one location: its path is made once.
            const qint64 link = m_text.toLongLong();
            auto path = m_paths.constFind(link);
            if (path == m_paths.cend())
                path = m_paths.insert(link, locationPath(link));
            appendRecordField(m_product, "Location", *path);
        } else {
            appendRecordField(m_product, m_valueName, m_text);
        }
        break;
    case Node::PromptValue:
        // Copied, not shared: the shared buffer would be copied again as m_text takes the next value.
        empty(m_promptValue);
        m_promptValue += m_text;
        break;
    case Node::Prompt:
        empty(m_key);
        m_key += "Prompt";
        m_key += ExportRecord::KeySeparator;
        m_key += m_promptName;
        appendRecordField(m_product, m_key, m_promptValue);
        break;
    case Node::CostValue:
        // Any value whose name starts with LinkID becomes the cost line's link, part of its key
        // rather than of its members; the last such value wins.
        if (m_valueName.startsWith("LinkID")) {
            m_costLink = m_text;
        } else {
            // Example: Qty 2 and then Cost 5 give Qty, 0x1d, 2, 0x1e, Cost, 0x1d, 5.
            if (!m_costMembers.isEmpty())
                m_costMembers += ExportRecord::MemberSeparator;
            m_costMembers += m_valueName;
            m_costMembers += ExportRecord::MemberNameEnd;
            m_costMembers += m_text;
        }
        break;
    case Node::CostLine:
        endCostLine();
        break;
    case Node::Product:
        // The product is left out of the record and the record gets its problem; the events that
        // follow are still taken.
        if (!m_hasLine) {
            fail(QStringLiteral("a product without its takeoff line"));
            break;
        }
        // addProduct returns true only when the chunk has reached ChunkSize, so each thread packs
        // a full chunk, in chunk order; the last chunk, partly filled, is left for takePacked.
        if (m_record.addProduct(m_line, m_product) && m_packing) {
            // The chunk is done with: the thread holds its own reference to the bytes.
            m_packed.push_back(std::async(std::launch::async,
                                          [chunk = m_record.chunks.back()] { return ExportRecord::pack(chunk); }));
        }
        break;
    default:
        break;
    }
}

std::vector<QByteArray> ExportRecorder::takePacked(const ExportRecord &record)
{
    std::vector<QByteArray> packed;
    packed.reserve(record.chunks.size());
    // The futures come in chunk order, so the packed list lines up with record.chunks; get waits
    // for each thread. Chunks that no thread took (the last, or every one when packing was off)
    // are packed here.
    for (std::future<QByteArray> &chunk : m_packed)
        packed.push_back(chunk.get());
    m_packed.clear();
    while (packed.size() < record.chunks.size())
        packed.push_back(ExportRecord::pack(record.chunks[packed.size()]));
    return packed;
}

ExportRecord ExportRecorder::takeRecord()
{
    // The moved-from record is replaced and the stack and location tables emptied, so the recorder
    // can observe another document.
    ExportRecord record = std::move(m_record);
    m_record = ExportRecord();
    m_nodes.clear();
    m_locations.clear();
    m_paths.clear();
    return record;
}
