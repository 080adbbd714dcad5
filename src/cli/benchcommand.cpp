#include "cli/commands.h"

namespace cli {

int bench(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(args);
    Q_UNUSED(out);
    err << "not available yet\n";
    return 1;
}

} // namespace cli
