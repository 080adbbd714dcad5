/*
 * Gives the engine one function that opens a Paradox table.
 */
#include "worktables/db/paradoxsource.h"

namespace db {

std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName)
{
    return paradox::Table::open(folder, fileName);
}

} // namespace db
