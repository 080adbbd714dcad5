#pragma once

#include "paradox/paradoxtable.h"

#include <memory>

namespace db {

// The one place where the engine reaches the Paradox reader.
std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName);

// A copy of the table read into memory now, for the engine to decode each field straight
// into what SQLite holds from the records' bytes (Table::forEachRecordBytes) instead of
// going through a list of variants per record; the copy stays as it was read whatever
// happens to the file afterwards. Null where the reader must decode the records itself:
// encrypted tables, fields of other types than Alpha, Short, Long, AutoInc, Number, Money,
// Logical and Date (memos and blobs live in the .mb file; the rest are rare), or a file that
// cannot be read or no longer has the table's layout. Throws Failure for a damaged copy.
std::unique_ptr<paradox::Table> readPlainTable(const paradox::Table &table);

} // namespace db
