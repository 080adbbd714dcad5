#pragma once

#include <QString>
#include <QStringList>

namespace paradox {

// Field names and the referenced field number of a secondary index file (.Xnn, .XGn), which
// lays its header out like a table's.
struct IndexHeader
{
    int fieldNumber = 0;
    QStringList names;

    // Empty names when the file cannot be read or its header cannot be read with certainty.
    static IndexHeader read(const QString &fileName, int codePage);
};

} // namespace paradox
