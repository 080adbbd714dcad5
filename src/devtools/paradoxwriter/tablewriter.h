#pragma once

#include "paradox/paradoxtable.h"

#include <memory>

namespace paradox {

// Writes a new table the way the Paradox engine lays it out: .db, the .px primary
// index when keyFieldCount > 0, and the .mb memo file when a field needs one.
class TableWriter
{
public:
    struct Options
    {
        int fileVersion = 70;
        int codePage = 1252;
        int blockSizeKiB = 4;        // 1, 2, 4 (8, 16, 32 from version 7 on)
    };

    // Replaces any table of that name in folder.
    TableWriter(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                int keyFieldCount, const Options &options);
    TableWriter(const QString &folder, const QString &name, const QList<FieldDef> &fields,
                int keyFieldCount = 0);
    ~TableWriter();

    // One value per field; an invalid QVariant is NULL (a NULL AutoInc takes the next number).
    // Throws Failure for a value the field cannot hold; text is cut to the field's size.
    void append(const QVariantList &values);
    // Writes the files (records of a keyed table sorted by key; a duplicate key throws
    // Failure). The destructor runs it too, but swallows its Failure.
    void close();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace paradox
