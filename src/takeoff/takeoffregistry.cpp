/*
 * Reads the SYSTEM, Labels and per-user values under HKEY_LOCAL_MACHINE through
 * takeoff.registry(), each reader using its own short-lived Registry. SYSTEM and MRU keys are
 * opened without creation; labels go through takeoff.labels(), which opens with creation allowed.
 * The per-user readers build their key from env.UserName, so it must be filled before FillMRU or
 * ReadProjectSpaces.
 */
#include "takeoff/takeoffregistry.h"
#include "base/folderpath.h"
#include "takeoff/registry.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/tiniout.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString systemKey()
{
    return QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM");
}

QString readSystemValue(TakeoffState &takeoff, const QString &name)
{
    Registry reg(takeoff.registry());
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    // A missing key reads as an empty string, the same as a missing value.
    return reg.openKey(systemKey(), false) ? reg.readString(name) : QString();
}

} // namespace

QString ExeFolder()
{
    // Without a QCoreApplication the current folder stands in for the executable's folder.
    return WithoutTrailingSeparator(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                                 : QDir::currentPath());
}

QString ReadDataPath(TakeoffState &takeoff)
{
    QString path = readSystemValue(takeoff, QStringLiteral("DATAPATH"));
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

QString ReadLastUser(TakeoffState &takeoff)
{
    return readSystemValue(takeoff, QStringLiteral("LASTUSER"));
}

void FillMRU(TakeoffState &takeoff)
{
    takeoff.log(QStringLiteral("FillMRU"));
    TTakeoffRec &env = takeoff.env;
    // Cleared first so a missing key leaves no entries from an earlier user.
    for (QString &entry : env.MRU)
        entry.clear();

    Registry reg(takeoff.registry());
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    if (!reg.openKey(QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\USERS\\")
                         + env.UserName + QStringLiteral("\\MRULIST"),
                     false))
        return;
    // Index 0 is never written; the entries are filled from 1 up to TMruList::Count.
    for (int n = 1; n <= TMruList::Count; ++n)
        env.MRU[n] = reg.readString(QStringLiteral("MRU") + QString::number(n));
}

QString ReadLabel(TakeoffState &takeoff, const QString &valueName, const QString &defaultValue)
{
    return takeoff.labels().ReadRegString(
        QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\Labels"), valueName,
        defaultValue);
}

void ReadLabels(TakeoffState &takeoff)
{
    TLabelRec &l = takeoff.env.Labels;
    const auto read = [&takeoff](const char16_t *name, const char16_t *defaultValue) {
        return ReadLabel(takeoff, QString::fromUtf16(name), QString::fromUtf16(defaultValue));
    };
    l.Location1 = read(u"Location1", u"Location");
    l.Location2 = read(u"Location2", u"Drawing");
    l.Location3 = read(u"Location3", u"Section");
    l.Location4 = read(u"Location4", u"Scope");
    l.Contact1 = read(u"Contact1", u"Contact1");
    l.Contact2 = read(u"Contact2", u"Contact2");
    l.Contact3 = read(u"Contact3", u"Contact3");
    l.Contact4 = read(u"Contact4", u"Contact4");
    l.Alteration1 = read(u"Alteration1", u"Phase");
    l.Alteration2 = read(u"Alteration2", u"Revision");
    l.Alteration3 = read(u"Alteration3", u"Phase2");
    l.Alteration4 = read(u"Alteration4", u"Revision2");
    l.Markup1 = read(u"Markup1", u"Markup");
    l.Markup2 = read(u"Markup2", u"Profit");
    l.Material1 = read(u"Material1", u"Direct");
    l.Material2 = read(u"Material2", u"InDirect");
    // The cost classes are told apart by these texts: equal pairs would merge them.
    if (l.Material2 == l.Material1)
        l.Material2 += QLatin1Char('1');
    // Same rule as the material pair: if both read "Direct", Labor2 becomes "Direct1".
    l.Labor1 = read(u"Labor1", u"Direct");
    l.Labor2 = read(u"Labor2", u"InDirect");
    if (l.Labor2 == l.Labor1)
        l.Labor2 += QLatin1Char('1');
}

QString ReadMileLabel(TakeoffState &takeoff, int n)
{
    // The name is also the default: with no value, n = 3 reads "Mile3".
    const QString name = QStringLiteral("Mile") + QString::number(n);
    return ReadLabel(takeoff, name, name);
}

QStringList ReadMileLabels(TakeoffState &takeoff)
{
    QStringList miles;
    for (int n = 1; n <= 8; ++n)
        miles << ReadMileLabel(takeoff, n);
    return miles;
}

ProjectSpaces ReadProjectSpaces(TakeoffState &takeoff)
{
    ProjectSpaces spaces;
    RegistryStore &store = takeoff.registry();
    // The letter case differs from FillMRU's path; key paths match without regard to case.
    const QString userKey = QStringLiteral("Software\\Corvath Software Corp.\\Quantra\\2.0\\users\\")
                            + takeoff.env.UserName;
    Registry reg(store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    // The second openKey replaces the user's key with its MRUList subkey; either one failing
    // yields no spaces.
    if (!reg.openKey(userKey, true)
        || !reg.openKey(userKey + QStringLiteral("\\MRUList"), false))
        return spaces;
    for (int n = 1; n <= 4; ++n) {
        const QString value = reg.readString(QStringLiteral("PATH") + QString::number(n));
        // An empty or missing PATHn is skipped, so PATH1 and PATH3 alone give two folders.
        if (value.isEmpty())
            continue;
        // A value that cannot be mapped is still listed, as written, with its problem added
        // alongside, so problems can be shorter than folders.
        const LocalFolder folder = store.localFolder(value);
        spaces.folders << folder.path;
        if (!folder.problem.isEmpty())
            spaces.problems << folder.problem;
    }
    return spaces;
}
