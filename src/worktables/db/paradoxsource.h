#pragma once

#include "paradox/paradoxtable.h"

#include <memory>

namespace db {

// The one place where the engine reaches the Paradox reader.
std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName);

} // namespace db
