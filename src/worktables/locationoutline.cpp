/*
 * Holds the link, parent and name of each row of a location table in a hash keyed by link. It
 * composes a location's path by walking PARENT links upward through that hash, putting each
 * ancestor's name in front.
 */
#include "worktables/locationoutline.h"

#include "db/field.h"
#include "db/table.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

void LocationOutline::add(qint32 link, const Node &node)
{
    if (!m_nodes.contains(link))
        m_nodes.insert(link, node);
}

const LocationOutline::Node *LocationOutline::find(qint32 link) const
{
    const auto it = m_nodes.constFind(link);
    // The pointer refers into the hash, so it is only good until another location is added.
    return it == m_nodes.constEnd() ? nullptr : &*it;
}

LocationOutline LocationOutline::fromTable(db::Table &table)
{
    db::Field &link = table.FieldByName(QStringLiteral("LINK_LOC"));
    db::Field &parent = table.FieldByName(QStringLiteral("PARENT"));
    db::Field &name = table.FieldByName(QStringLiteral("NAME"));
    LocationOutline outline;
    outline.m_nodes.reserve(table.RecordCount());
    for (table.First(); !table.Eof(); table.Next()) {
        // A row with a blank link could never be found by link, so it is left out.
        if (link.IsNull())
            continue;
        outline.add(link.AsInteger(), Node{parent.AsInteger(), !parent.IsNull(), name.AsString()});
    }
    return outline;
}

QString BuildLocationPath(qint32 link, int maxNamePart, bool cutNames, const LocationOutline &outline)
{
    const auto part = [&](const QString &name) {
        return cutNames ? name.left(std::max(maxNamePart, 0)) : name;
    };
    const LocationOutline::Node *node = outline.find(link);
    if (!node)
        return QString();
    QStringList parts{part(node->name)};
    // Outlines are shallow; the set only matters on damaged data whose PARENT links loop.
    QSet<qint32> met{link};
    while (node->hasParent && !met.contains(node->parent)) {
        const qint32 parentLink = node->parent;
        node = outline.find(parentLink);
        if (!node)
            break;
        met.insert(parentLink);
        // For location 3 named C under 2 named B under 1 named A, where A has no parent, the walk
        // gives A\B\C.
        parts.prepend(part(node->name));
    }
    return parts.join(QLatin1Char('\\'));
}
