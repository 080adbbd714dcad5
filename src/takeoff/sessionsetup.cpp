#include "takeoff/sessionsetup.h"
#include "base/toolbox/countinstances.h"
#include "base/failure.h"
#include "base/privatefiles.h"
#include "takeoff/foldercase.h"
#include "takeoff/registry.h"
#include "takeoff/registrystore.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "takeoff/winepaths.h"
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

void FindDataPath(TakeoffState &takeoff)
{
    FindDataPath(takeoff, ExeFolder());
}

namespace {

const QString systemKeyName = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM");

// A character no Windows or Linux folder name holds: what a damaged or mis-encoded value shows.
qsizetype garbledAt(const QString &value)
{
    static const QString forbidden = QStringLiteral("<>\"|?*");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter || forbidden.contains(c))
            return i;
    }
    return -1;
}

bool isFullPath(const QString &value)
{
    return isDrivePath(value) || isUncPath(value) || value.startsWith(QLatin1Char('/'));
}

// Why the registry's DATAPATH names no data folder (a folder with a System folder in it),
// in words that name the registry read, the key and the value; empty when it names one.
// A value that is not a full path is refused here: it would be read against whatever the
// current folder happens to be.
QString dataPathProblem(TakeoffState &takeoff, const LocalFolder &folder)
{
    RegistryStore &store = takeoff.registry();
    const QString source = QStringLiteral("the ") + store.description();
    Registry reg(store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    if (!reg.openKey(QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM"), false))
        return QStringLiteral("%1 has no key %2.").arg(source, systemKeyName);
    if (!reg.valueExists(QStringLiteral("DATAPATH")))
        return QStringLiteral("the key %1 in %2 has no value DATAPATH.").arg(systemKeyName, source);
    const QString stored = reg.readString(QStringLiteral("DATAPATH"));
    const QString value = QStringLiteral("the value DATAPATH of the key %1 in %2").arg(systemKeyName, source);
    if (stored.trimmed().isEmpty())
        return value + QStringLiteral(" is empty.");
    if (const qsizetype at = garbledAt(stored); at >= 0)
        return value + QStringLiteral(" (\"%1\") holds a character no folder name can have (U+%2 at position %3); "
                                      "the value is damaged.")
                           .arg(stored)
                           .arg(stored.at(at).unicode(), 4, 16, QLatin1Char('0'))
                           .arg(at + 1);
    if (!isFullPath(stored))
        return value + QStringLiteral(" (\"%1\") is not a full path: it names no drive, network share or "
                                      "folder from the root.").arg(stored);
    if (!folder.problem.isEmpty())
        return folder.problem;
    const QFileInfo info(folder.path);
    if (!info.exists())
        return value + QStringLiteral(" names the folder %1, which does not exist.").arg(QDir::toNativeSeparators(folder.path));
    if (!info.isDir())
        return value + QStringLiteral(" names %1, which is a file, not a folder.").arg(QDir::toNativeSeparators(folder.path));
    return value + QStringLiteral(" names the folder %1, which has no System folder.").arg(QDir::toNativeSeparators(folder.path));
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

void FindDataPath(TakeoffState &takeoff, const QString &exeFolder)
{
    TTakeoffRec &env = takeoff.env;
    const QString stored = ReadDataPath(takeoff);
    // A damaged value (a NUL byte, say) is never handed to the file system, which would only
    // complain of a "broken filename"; dataPathProblem names the character instead.
    const bool garbled = garbledAt(stored) >= 0;
    const LocalFolder folder = garbled ? LocalFolder{} : takeoff.registry().localFolder(stored);
    env.DataPath = folder.path;
    env.UserName = ReadLastUser(takeoff);
    // Without DATAPATH the test falls on the root's System folder, as Quantra's does; a
    // relative value is not taken, as it would depend on the current folder.
    const bool relative = !stored.trimmed().isEmpty() && !isFullPath(stored);
    const bool usable = !garbled && !relative && hasSystemFolder(env.DataPath);
    const QString problem = usable ? QString() : dataPathProblem(takeoff, folder);

    // Without a usable DATAPATH the program's own folder and its parent are tried.
    if (!usable) {
        env.DataPath = exeFolder;
        if (!hasSystemFolder(exeFolder)) {
            // The text keeps its "..": it is not reduced to the parent's name.
            const QString parent = joinFolder(exeFolder, QStringLiteral(".."));
            if (hasSystemFolder(parent))
                env.DataPath = parent;
        }
    }
    takeoff.dataFolderProblem.clear();
    if (!problem.isEmpty()) {
        if (!hasSystemFolder(env.DataPath)) {
            // Every read from the System folder would fail: the start-up says so once, in
            // place of those failures, and offers to choose the folder.
            takeoff.dataFolderProblem = QStringLiteral("Quantra's data folder was not found.\n\nWhere it was looked "
                                                       "for:\n- ")
                + capitalized(problem)
                + QStringLiteral("\n- Beside this program: there is no System folder in %1 or %2 either.")
                      .arg(QDir::toNativeSeparators(exeFolder),
                           QDir::toNativeSeparators(joinFolder(exeFolder, QStringLiteral(".."))));
            takeoff.log(QStringLiteral("FindDataPath - ") + takeoff.dataFolderProblem);
        } else {
            takeoff.log(QStringLiteral("FindDataPath - ") + capitalized(problem));
            if (!folder.problem.isEmpty())
                takeoff.notify(folder.problem);
        }
    }
    takeoff.log(QStringLiteral("FindDataPath - DataPath = ") + env.DataPath);

    ReadLabels(takeoff);
}

void SetNetFileDir(db::Session &session, TakeoffState &takeoff)
{
    const QString dataPath = takeoff.env.DataPath;
    if (session.NetFileDir().toUpper() == dataPath.toUpper())
        return;
    if (!dataPath.isEmpty() && !QFileInfo(dataPath).isDir())
        QDir().mkpath(dataPath);
    try {
        // Closing drops the databases the session opened on its own; named ones stay bound.
        if (session.Active())
            session.Close();
        session.setNetFileDir(dataPath);
        takeoff.log(QStringLiteral("SetNetFileDir - Session.NetFileDir = ") + session.NetFileDir());
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        takeoff.notify(QStringLiteral("NetFileDir - failed\r\n") + error);
        takeoff.log(QStringLiteral("Session.NetFileDir - failed\r\n") + error);
    }
}

void SetPrivateDir(db::Session &session, TakeoffState &takeoff, const QString &folder)
{
    if (session.PrivateDir().toUpper() == folder.toUpper())
        return;
    SetPrivateDir(session, takeoff, folder, CountInstances());
}

void SetPrivateDir(db::Session &session, TakeoffState &takeoff, const QString &folder, int instances)
{
    if (session.PrivateDir().toUpper() == folder.toUpper())
        return;
    // The user's alone (0700); a link or another user's folder at its name is refused.
    if (!folder.isEmpty()) {
        try {
            MakePrivateFolder(folder);
        } catch (const Failure &failure) {
            takeoff.notify(QStringLiteral("PrivateDir - failed\r\n") + failure.message());
            takeoff.log(QStringLiteral("Session.PrivateDir - failed\r\n") + failure.message());
            return;
        }
    }
    if (instances != 1) {
        takeoff.log(QStringLiteral("SetStartupValues - session.privatedir not set. Instances = ")
                   + QString::number(instances));
        takeoff.log(QStringLiteral("Default Session.PrivateDir = ") + session.PrivateDir());
        return;
    }
    try {
        // The engine takes a new scratch folder only while it is closed.
        if (session.Active())
            session.Close();
        session.setPrivateDir(folder);
        takeoff.log(QStringLiteral("SetPrivateDir - Session.PrivateDir = ") + session.PrivateDir());
    } catch (const std::exception &e) {
        const QString error = errorText(e);
        takeoff.notify(QStringLiteral("PrivateDir - failed\r\n") + error);
        takeoff.log(QStringLiteral("Session.PrivateDir - failed\r\n") + error);
    }
}
