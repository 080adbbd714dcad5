#include "takeoff/sessionsetup.h"
#include "base/toolbox/countinstances.h"
#include "base/failure.h"
#include "takeoff/foldercase.h"
#include "takeoff/registrystore.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "db/session.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasSystemFolder(const QString &folder)
{
    return hasSubfolder(folder, QStringLiteral("System"));
}

QString errorText(const std::exception &e)
{
    if (const auto *failure = dynamic_cast<const Failure *>(&e))
        return failure->message();
    return QString::fromLocal8Bit(e.what());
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

void SetNetFileDir()
{
    SetNetFileDir(db::Session::instance());
}

void SetNetFileDir(db::Session &session)
{
    const QString dataPath = TakeoffEnv().DataPath;
    if (session.NetFileDir().toUpper() == dataPath.toUpper())
        return;
    if (!dataPath.isEmpty() && !QFileInfo(dataPath).isDir())
        QDir().mkpath(dataPath);
    try {
        // Closing drops the databases the session opened on its own; named ones stay bound.
        if (session.Active())
            session.Close();
        session.setNetFileDir(dataPath);
        takeoffLog(QStringLiteral("SetNetFileDir - Session.NetFileDir = ") + session.NetFileDir());
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        takeoffNotify(QStringLiteral("NetFileDir - failed\r\n") + error);
        takeoffLog(QStringLiteral("Session.NetFileDir - failed\r\n") + error);
    }
}

void SetPrivateDir(const QString &folder)
{
    db::Session &session = db::Session::instance();
    if (session.PrivateDir().toUpper() == folder.toUpper())
        return;
    SetPrivateDir(session, folder, CountInstances());
}

void SetPrivateDir(db::Session &session, const QString &folder, int instances)
{
    if (session.PrivateDir().toUpper() == folder.toUpper())
        return;
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    if (instances != 1) {
        takeoffLog(QStringLiteral("SetStartupValues - session.privatedir not set. Instances = ")
                   + QString::number(instances));
        takeoffLog(QStringLiteral("Default Session.PrivateDir = ") + session.PrivateDir());
        return;
    }
    try {
        // The engine takes a new scratch folder only while it is closed.
        if (session.Active())
            session.Close();
        session.setPrivateDir(folder);
        takeoffLog(QStringLiteral("SetPrivateDir - Session.PrivateDir = ") + session.PrivateDir());
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        takeoffNotify(QStringLiteral("PrivateDir - failed\r\n") + error);
        takeoffLog(QStringLiteral("Session.PrivateDir - failed\r\n") + error);
    }
}
