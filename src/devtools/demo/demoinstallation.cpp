/*
 * Generates a reproducible sample installation on disk from a seed. projectList derives one
 * ProjectEntry per requested project, and write creates each project folder through DemoProject.
 * It then writes the System tables (project list and users) for the data folder and for a
 * one-project archive, and last a registry image pointing at them. The random values come from
 * SplitMix64 generators seeded from Options::seed. The project list holds one more entry than
 * there are folders, and the recent-project values include a gap, a library and a title differing
 * only in case.
 */
#include "devtools/demo/demoinstallation.h"

#include "base/failure.h"
#include "devtools/demo/quantralayouts.h"
#include "devtools/demo/splitmix64.h"
#include "devtools/demo/wineregistryfile.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace demo {

namespace {

// Everything one row of the project list needs besides its generated dates, plus the Setup handed
// to DemoProject::write.
struct ProjectEntry
{
    QString shortName;
    DemoProject::Setup setup;
    QVariant reservedLibrary;   // 1 reserved, 0 or NULL listed
    QString password;
    QString owner;
    bool hasFolder = true;
};

// Maps an empty string to a null QVariant, so empty passwords and owners reach the table writer as
// null values rather than empty text.
QVariant text(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// mkpath does not fail when the folder already exists, so writing over the same DIR again works.
void makePath(const QString &path)
{
    if (!QDir().mkpath(path))
        throw Failure(u"Cannot create the folder %1"_s.arg(QDir::toNativeSeparators(path)));
}

// Mixes the project index into the seed before one SplitMix64 step, so each index gets its own
// seed; index + 1 keeps index 0 from multiplying to zero and leaving the seed unchanged.
quint64 projectSeed(quint64 seed, int index)
{
    SplitMix64 rng(seed ^ (0x51ed270b27a1c3b5ULL * quint64(index + 1)));
    return rng.next();
}

QList<ProjectEntry> projectList(const DemoInstallation::Options &options)
{
    QList<ProjectEntry> list;
    // Both counts are raised to at least 1, so entries.at(0) in write always exists.
    const int count = std::max(1, options.projects);
    const int lines = std::max(1, options.lines);
    for (int i = 0; i < count; ++i) {
        ProjectEntry e;
        DemoProject::Setup &s = e.setup;
        s.seed = projectSeed(options.seed, i);
        // Start dates spread over 300 days from a fixed base date, picked by the project's own
        // seed.
        s.startDate = QDate(2024, 1, 8).addDays(qint64(s.seed % 300));
        s.tableVersion = u"2.0.4.118"_s;
        switch (i) {
        case 0:
            e.shortName = u"HARBOUR"_s;
            s.title = u"Harbourview Condominiums - Towers A & B"_s;
            s.kind = DemoProject::Kind::Residential;
            s.lines = lines;
            s.estimator = u"anna"_s;
            e.reservedLibrary = 0;
            e.owner = u"anna"_s;
            break;
        case 1:
            e.shortName = u"MASTERLIB"_s;
            s.title = u"Master Casework Library"_s;
            s.kind = DemoProject::Kind::Library;
            s.lines = std::clamp(lines / 8, 10, 60);
            e.reservedLibrary = 1;
            e.owner = u"admin"_s;
            break;
        case 2:
            // Header values left empty: the program falls back to the user's name,
            // "0.0.0.0" and 15:00; the second contact is not linked.
            e.shortName = u"STBRENDAN"_s;
            s.title = u"St. Brendan Elementary School Renewal"_s;
            s.kind = DemoProject::Kind::School;
            s.lines = std::max(20, lines * 2 / 5);
            s.tableVersion.clear();
            s.closingTimeKnown = false;
            s.secondContact = false;
            e.owner = u"anna"_s;
            break;
        case 3:
            e.shortName = u"LAKEDENT"_s;
            s.title = u"Lakeshore Dental Clinic"_s;
            s.kind = DemoProject::Kind::Clinic;
            s.lines = std::max(10, lines / 5);
            s.estimator = u"bob"_s;
            s.danglingThirdContact = true;
            e.reservedLibrary = 0;
            e.password = u"tender24"_s;
            e.owner = u"bob"_s;
            break;
        // Further projects cycle through three kinds from index 4: i = 4 gives DEMO05,
        // Residential; i = 5 DEMO06, School; i = 7 Residential again. Only even indices set the
        // library column to 0; odd ones leave it null.
        default: {
            static const DemoProject::Kind kinds[] = {DemoProject::Kind::Residential, DemoProject::Kind::School,
                                                      DemoProject::Kind::Clinic};
            static const QString names[] = {u"Residences"_s, u"School"_s, u"Clinic"_s};
            const int k = (i - 4) % 3;
            e.shortName = u"DEMO%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
            s.title = u"Sample Project %1 - %2"_s.arg(i + 1).arg(names[k]);
            s.kind = kinds[k];
            s.lines = std::max(10, lines / 4);
            s.estimator = u"mchen"_s;
            if (i % 2 == 0)
                e.reservedLibrary = 0;
            e.owner = u"mchen"_s;
            break;
        }
        }
        list.append(e);
    }
    return list;
}

// The System tables were last saved when the newest project was opened.
QDateTime systemStamp(quint64 seed)
{
    // A fixed base day plus up to 89 days, at 08:15 UTC; both System tables of one project space
    // share it.
    return QDateTime(QDate(2024, 9, 2).addDays(qint64(seed % 90)), QTime(8, 15), Qt::UTC);
}

// entries is taken by value because it is sorted here: the writer gets rows in ShortName order
// while the caller's list keeps the main project first.
void writeProjname(const QString &systemFolder, QList<ProjectEntry> entries, quint64 seed)
{
    std::sort(entries.begin(), entries.end(), [](const ProjectEntry &a, const ProjectEntry &b) {
        return a.shortName < b.shortName;   // the table is keyed on ShortName
    });
    const TableLayout layout = projnameLayout();
    paradox::TableWriter writer(systemFolder, layout.fileName, layout.fields, layout.keyFieldCount);
    // Dates come from a generator apart from the projects' seeds, drawn in sorted order: created
    // 30 to 120 days before the start date, modified 0 to 60 days after it, with the hour between
    // 7 and 18.
    SplitMix64 rng(seed ^ 0x7072);
    for (const ProjectEntry &e : std::as_const(entries)) {
        const QDate created = e.setup.startDate.addDays(-rng.between(30, 120));
        const QDateTime modified(e.setup.startDate.addDays(rng.between(0, 60)),
                                 QTime(rng.between(7, 18), rng.between(0, 59), rng.between(0, 59)));
        writer.append({e.shortName, e.setup.title, modified, created, text(e.password),
                       e.reservedLibrary, text(e.owner)});
    }
    // The table is closed first so the stamp is applied to the finished file.
    writer.close();
    setTableStamp(systemFolder, layout.fileName, systemStamp(seed));
}

void writeUsers(const QString &systemFolder, quint64 seed)
{
    const TableLayout layout = usersLayout();
    paradox::TableWriter writer(systemFolder, layout.fileName, layout.fields, layout.keyFieldCount);
    // Keyed on UserName: rows in key order. bob has no full name on file.
    writer.append({u"admin"_s, u"Quantra Administrator"_s, QVariant(), QVariant(), QVariant(),
                   QVariant(), u"QA"_s, true});
    writer.append({u"anna"_s, u"Anna Kowalski"_s, u"Senior Estimator"_s, u"416-555-0101"_s,
                   u"416-555-0199"_s, u"anna.kowalski@example.com"_s, u"AK"_s, false});
    writer.append({u"bob"_s, QVariant(), u"Estimator"_s, QVariant(), QVariant(),
                   u"bob@example.com"_s, u"BM"_s, false});
    writer.append({u"mchen"_s, u"Michael Chen"_s, u"Project Manager"_s, u"416-555-0107"_s,
                   QVariant(), u"michael.chen@example.com"_s, u"MC"_s, false});
    writer.close();
    setTableStamp(systemFolder, layout.fileName, systemStamp(seed));
}

// Marked maybe_unused because only the non-Windows branch of write calls it; removing any old
// entry first lets a rerun replace the link instead of failing.
[[maybe_unused]] void makeLink(const QString &target, const QString &linkName)
{
    QFile::remove(linkName);
    if (!QFile::link(target, linkName))
        throw Failure(u"Cannot create the link %1"_s.arg(QDir::toNativeSeparators(linkName)));
}

} // namespace

QString DemoInstallation::registryRoot()
{
    return u"Software\\Wow6432Node\\Corvath Software Corp.\\Quantra\\2.0"_s;
}

DemoInstallation::Result DemoInstallation::write(const QString &dir, const Options &options)
{
    Result result;
    // An absolute, cleaned root so the paths in Result and the Windows path derived from the data
    // folder do not depend on the working directory.
    const QString root = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    result.dataPath = root + u"/data"_s;
    result.windowsDataPath = WineRegistryFile::windowsPath(result.dataPath);
    const QString system = result.dataPath + u"/System"_s;
    const QString projects = result.dataPath + u"/Projects"_s;
    makePath(system);
    makePath(projects);

    const QList<ProjectEntry> entries = projectList(options);
    // Projects are written in list order, so the main project's counts are the first ones kept and
    // its folder heads projectFolders.
    for (const ProjectEntry &e : entries) {
        const QString folder = projects + QLatin1Char('/') + e.shortName;
        makePath(folder);
        const DemoProject::Counts counts = DemoProject::write(folder, e.setup);
        if (result.projectFolders.isEmpty())
            result.main = counts;
        result.projectFolders.append(folder);
    }
    // Still listed, but its folder was removed: opening it finds nothing.
    QList<ProjectEntry> listed = entries;
    {
        // WESTGATE joins only the listed copy: it appears in the project list but gets no folder,
        // and writeProjname sorts it among the others.
        ProjectEntry gone;
        gone.shortName = u"WESTGATE"_s;
        gone.setup.title = u"Westgate Retail Fit-out"_s;
        gone.setup.startDate = QDate(2023, 5, 1);
        gone.reservedLibrary = 0;
        gone.owner = u"anna"_s;
        gone.hasFolder = false;
        listed.append(gone);
    }
    writeProjname(system, listed, options.seed);
    writeUsers(system, options.seed);

    // An older project space: its project predates the cost-type column.
    const QString archive = root + u"/archive"_s;
    {
        makePath(archive + u"/System"_s);
        makePath(archive + u"/Projects/OLDMILL"_s);
        ProjectEntry old;
        old.shortName = u"OLDMILL"_s;
        old.setup.title = u"Old Mill Lofts"_s;
        old.setup.kind = DemoProject::Kind::Residential;
        old.setup.lines = 60;
        // Index 1000 gives the archived project a seed apart from the data folder's projects, and
        // seed ^ 1 below gives its list dates a different sequence from the main list.
        old.setup.seed = projectSeed(options.seed, 1000);
        old.setup.startDate = QDate(2009, 4, 6);
        old.setup.withCostType = false;
        old.setup.estimator = u"anna"_s;
        old.setup.tableVersion = u"1.5.2.40"_s;
        old.owner = u"anna"_s;
        DemoProject::write(archive + u"/Projects/OLDMILL"_s, old.setup);
        writeProjname(archive + u"/System"_s, {old}, options.seed ^ 1);
        writeUsers(archive + u"/System"_s, options.seed);
    }

    // The registry as Quantra leaves it.
    WineRegistryFile reg;
    const QString key = registryRoot();
    reg.setValue(key + u"\\SYSTEM"_s, u"DATAPATH"_s, result.windowsDataPath);
    reg.setValue(key + u"\\SYSTEM"_s, u"LASTUSER"_s, u"anna"_s);
    reg.setValue(key + u"\\SYSTEM"_s, u"VERSION"_s, u"2.0.4.118"_s);
    reg.setValue(key + u"\\SYSTEM"_s, u"PROGRAMPATH"_s, u"C:\\Program Files (x86)\\Quantra"_s);

    // anna's recent projects: MRU3 is missing (entries are not closed up), MRU4 is a
    // reserved library and MRU5 differs from the listed title in letter case only.
    const QString annaKey = key + u"\\USERS\\anna\\MRULIST"_s;
    // With the default four projects MRU1 is HARBOUR's title, MRU2 STBRENDAN's, MRU4 MASTERLIB's
    // and MRU5 LAKEDENT's in lower case; fewer projects drop the values whose entry is missing.
    reg.setValue(annaKey, u"MRU1"_s, entries.at(0).setup.title);
    if (entries.size() > 2)
        reg.setValue(annaKey, u"MRU2"_s, entries.at(2).setup.title);
    if (entries.size() > 1)
        reg.setValue(annaKey, u"MRU4"_s, entries.at(1).setup.title);
    if (entries.size() > 3)
        reg.setValue(annaKey, u"MRU5"_s, entries.at(3).setup.title.toLower());
    // Project spaces: this data folder, the archive, and a share that is gone.
    reg.setValue(annaKey, u"PATH1"_s, result.windowsDataPath);
    reg.setValue(annaKey, u"PATH2"_s, WineRegistryFile::windowsPath(archive));
    reg.setValue(annaKey, u"PATH3"_s, u"Z:\\mnt\\oldserver\\QuantraData"_s);
    const QString bobKey = key + u"\\USERS\\bob\\MRULIST"_s;
    // bob's one recent project is LAKEDENT when there are four or more projects, else the main
    // one.
    reg.setValue(bobKey, u"MRU1"_s, entries.at(entries.size() > 3 ? 3 : 0).setup.title);
    reg.setValue(bobKey, u"PATH1"_s, result.windowsDataPath);

    // Some labels; the others are left to their defaults. Material1 and Material2
    // are equal on purpose: the program tells them apart.
    const QString labels = key + u"\\Labels"_s;
    const QList<std::pair<QString, QString>> labelValues{
        {u"Location1"_s, u"Building"_s}, {u"Location2"_s, u"Drawing"_s},
        {u"Location3"_s, u"Section"_s}, {u"Location4"_s, u"Scope"_s},
        {u"Contact1"_s, u"Owner"_s}, {u"Contact2"_s, u"Architect"_s},
        {u"Contact3"_s, u"General Contractor"_s}, {u"Contact4"_s, u"Designer d'intérieur"_s},
        {u"Alteration1"_s, u"Phase"_s}, {u"Alteration2"_s, u"Revision"_s},
        {u"Markup1"_s, u"Overhead"_s},
        {u"Material1"_s, u"Direct"_s}, {u"Material2"_s, u"Direct"_s},
        {u"Labor1"_s, u"Direct"_s}, {u"Labor2"_s, u"Indirect"_s},
        {u"Mile1"_s, u"Shop Drawings"_s}, {u"Mile2"_s, u"Released to Shop"_s},
        {u"Mile3"_s, u"Engineered"_s}, {u"Mile4"_s, u"Delivered"_s}, {u"Mile5"_s, u"Installed"_s},
    };
    for (const auto &[name, value] : labelValues)
        reg.setValue(labels, name, value);

#ifdef Q_OS_WIN
    // The keys belong to the machine's registry, which only an administrator writes: a
    // regedit file to import.
    result.registryFile = root + u"/Quantra.reg"_s;
    reg.saveRegedit(result.registryFile);
#else
    // Elsewhere the keys go into a Wine prefix: drive c: points at drive_c inside it and z: at the
    // file system root, the drive the data path is given on.
    const QString prefix = root + u"/wineprefix"_s;
    makePath(prefix + u"/dosdevices"_s);
    makePath(prefix + u"/drive_c"_s);
    result.registryFile = prefix + u"/system.reg"_s;
    // A fixed stamp keeps the file the same for the same seed.
    reg.save(result.registryFile, 1709280000 + qint64(options.seed % 86400));
    makeLink(u"../drive_c"_s, prefix + u"/dosdevices/c:"_s);
    makeLink(u"/"_s, prefix + u"/dosdevices/z:"_s);
#endif
    return result;
}

} // namespace demo
