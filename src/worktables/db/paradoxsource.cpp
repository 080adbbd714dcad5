#include "worktables/db/paradoxsource.h"

#include "common/failure.h"

namespace db {

std::unique_ptr<paradox::Table> openParadoxTable(const QString &folder, const QString &fileName)
{
    Q_UNUSED(folder);
    throw Failure(QStringLiteral("%1: this build cannot read Paradox tables").arg(fileName));
}

} // namespace db
