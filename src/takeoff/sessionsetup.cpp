#include "takeoff/sessionsetup.h"
#include "takeoff/registrystore.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasSystemFolder(const QString &folder)
{
    return QFileInfo(joinFolder(folder, QStringLiteral("System"))).isDir();
}

} // namespace

QString joinFolder(const QString &folder, const QString &name)
{
    const QChar sep = QDir::separator();
    if (folder.endsWith(sep) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + sep + name;
}

void FindDataPath()
{
    FindDataPath(ExeFolder());
}

void FindDataPath(const QString &exeFolder)
{
    TTakeoffRec &env = TakeoffEnv();
    const QString stored = ReadDataPath();
    const LocalFolder folder = TakeoffRegistry().localFolder(stored);
    env.DataPath = folder.path;
    env.UserName = ReadLastUser();
    if (!folder.problem.isEmpty()) {
        takeoffLog(QStringLiteral("FindDataPath - ") + folder.problem);
        takeoffNotify(folder.problem);
    }

    // Without DATAPATH the test falls on the root's System folder, as Quantra's does.
    if (!hasSystemFolder(env.DataPath)) {
        env.DataPath = exeFolder;
        if (!hasSystemFolder(exeFolder)) {
            // The text keeps its "..": it is not reduced to the parent's name.
            const QString parent = joinFolder(exeFolder, QStringLiteral(".."));
            if (hasSystemFolder(parent))
                env.DataPath = parent;
        }
    }
    takeoffLog(QStringLiteral("FindDataPath - DataPath = ") + env.DataPath);

    ReadLabels();
}
