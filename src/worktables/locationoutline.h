#pragma once

#include <QHash>
#include <QString>

namespace db { class Table; }

// The project's location outline (Location.db) held in memory by location link, so that
// composing the paths of every location reads the table once instead of once per step.
class LocationOutline
{
public:
    struct Node
    {
        qint32 parent = 0;
        bool hasParent = false;    // PARENT is not blank
        QString name;
    };

    // Adds a location; a second row with a link already held is ignored, as a lookup
    // by link finds the first one.
    void add(qint32 link, const Node &node);
    const Node *find(qint32 link) const;
    int size() const { return int(m_nodes.size()); }

    // Reads LINK_LOC, PARENT and NAME of every row of the open table; the cursor ends
    // after the last row. Throws Failure when a column is missing.
    static LocationOutline fromTable(db::Table &table);

private:
    QHash<qint32, Node> m_nodes;
};

// The path of a location from the top of the outline down to it: the names joined by a
// backslash, each cut to maxNamePart characters when cutNames is on. A location whose
// PARENT names no location is a top location; a chain of PARENT links that comes back to
// a location already on the path ends there. Empty when the link names no location.
QString BuildLocationPath(qint32 link, int maxNamePart, bool cutNames, const LocationOutline &outline);
