/*
 * Tests the takeoff start-up code that reads the program's registry key: the data folder, the last
 * user, field labels, milestone labels, recent projects, project folders, and the search for a
 * usable data folder. Each test runs against a TakeoffState whose registry is an in-memory store
 * made in init; the state owns it and m_store keeps a raw pointer to it. Log and notify hooks
 * collect into m_log and m_notices. Some tests swap in a store over a Wine system.reg file or a
 * regedit file instead. cleanup drops the store before clearing the pointer, then resets hooks and
 * record.
 */
#include "takeoff/memoryregistrystore.h"
#include "takeoff/regeditfilestore.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "takeoff/tiniout.h"
#include "takeoff/wineregistrystore.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Registry path below the local-machine root; the system and labels keys hang beneath it.
const QString quantraKey = QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0");
const QString systemKey = quantraKey + QStringLiteral("\\SYSTEM");
const QString labelsKey = quantraKey + QStringLiteral("\\Labels");
// The same system key with its root spelled out, as it appears in the reasons shown to users.
const QString systemKeyName = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM");
constexpr TRegRoots HKLM = TRegRoots::LOCAL_MACHINE;

// Flattens all eighteen label fields so a failed comparison names the field that differs.
QMap<QString, QString> labelsAsMap(const TLabelRec &l)
{
    return {
        {QStringLiteral("Location1"), l.Location1}, {QStringLiteral("Location2"), l.Location2},
        {QStringLiteral("Location3"), l.Location3}, {QStringLiteral("Location4"), l.Location4},
        {QStringLiteral("Contact1"), l.Contact1}, {QStringLiteral("Contact2"), l.Contact2},
        {QStringLiteral("Contact3"), l.Contact3}, {QStringLiteral("Contact4"), l.Contact4},
        {QStringLiteral("Alteration1"), l.Alteration1}, {QStringLiteral("Alteration2"), l.Alteration2},
        {QStringLiteral("Alteration3"), l.Alteration3}, {QStringLiteral("Alteration4"), l.Alteration4},
        {QStringLiteral("Markup1"), l.Markup1}, {QStringLiteral("Markup2"), l.Markup2},
        {QStringLiteral("Material1"), l.Material1}, {QStringLiteral("Material2"), l.Material2},
        {QStringLiteral("Labor1"), l.Labor1}, {QStringLiteral("Labor2"), l.Labor2},
    };
}

// The values the label reader falls back to; InitTakeoffRec starts from partly different texts,
// checked below.
QMap<QString, QString> defaultLabels()
{
    QMap<QString, QString> m;
    const char *pairs[][2] = {
        {"Location1", "Location"}, {"Location2", "Drawing"}, {"Location3", "Section"},
        {"Location4", "Scope"}, {"Contact1", "Contact1"}, {"Contact2", "Contact2"},
        {"Contact3", "Contact3"}, {"Contact4", "Contact4"}, {"Alteration1", "Phase"},
        {"Alteration2", "Revision"}, {"Alteration3", "Phase2"}, {"Alteration4", "Revision2"},
        {"Markup1", "Markup"}, {"Markup2", "Profit"}, {"Material1", "Direct"},
        {"Material2", "InDirect"}, {"Labor1", "Direct"}, {"Labor2", "InDirect"}};
    for (const auto &p : pairs)
        m.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
    return m;
}

// A registry where keys cannot be created, as for a user without rights.
class NoCreateStore : public MemoryRegistryStore
{
public:
    // Ignores the caller's create flag and always passes false, so opening a missing key fails.
    std::unique_ptr<RegistryKey> openKey(TRegRoots root, const QString &path, bool) override
    {
        return MemoryRegistryStore::openKey(root, path, false);
    }
};

} // namespace

class TstTakeoff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initTakeoffRecResets();
    void readDataPath_data();
    void readDataPath();
    void readLastUserUnchanged();
    void readLabels_data();
    void readLabels();
    void labelsKeyCreatedInMemory();
    void labelsDefaultWhenKeyCannotBeCreated();
    void mileLabels();
    void fillMru_data();
    void fillMru();
    void projectSpaces();
    void findDataPath_data();
    void findDataPath();
    void findDataPathThroughWine_data();
    void findDataPathThroughWine();
    void unusableDataPathSaysWhy_data();
    void unusableDataPathSaysWhy();
    void iniOutProperties_data();
    void iniOutProperties();
    void iniOutReadsItsRoot();

private:
    TakeoffState m_takeoff;
    // Owned by m_takeoff; valid only until setRegistry replaces the store.
    MemoryRegistryStore *m_store = nullptr;
    QStringList m_log;
    QStringList m_notices;
};

void TstTakeoff::init()
{
    InitTakeoffRec(m_takeoff.env);
    auto store = std::make_unique<MemoryRegistryStore>();
    m_store = store.get();
    m_takeoff.setRegistry(std::move(store));
    m_log.clear();
    m_notices.clear();
    m_takeoff.hooks.log = [this](const QString &line) { m_log << line; };
    m_takeoff.hooks.notify = [this](const QString &message) { m_notices << message; };
}

void TstTakeoff::cleanup()
{
    m_takeoff.setRegistry(nullptr);
    m_store = nullptr;
    m_takeoff.hooks = TakeoffHooks();
    InitTakeoffRec(m_takeoff.env);
}

void TstTakeoff::initTakeoffRecResets()
{
    TTakeoffRec &env = m_takeoff.env;
    env.DataPath = env.UserName = env.ProjectName = QStringLiteral("x");
    // MRU slots are read and written by index, 1 to 5, in these tests.
    env.MRU[1] = env.MRU[5] = QStringLiteral("recent");
    env.ProjectOpen = true;
    env.Labels.Location4 = QStringLiteral("Scope");
    InitTakeoffRec(m_takeoff.env);
    QVERIFY(env.DataPath.isEmpty() && env.UserName.isEmpty() && env.ProjectName.isEmpty());
    for (const QString &entry : env.MRU)
        QVERIFY(entry.isEmpty());
    QCOMPARE(env.SystemName, QStringLiteral("QuantraSystem"));
    QVERIFY(!env.ProjectOpen);
    // Initial texts differ from the readers' defaults in three places.
    QCOMPARE(env.Labels.Location4, QStringLiteral("Notes"));
    QCOMPARE(env.Labels.Markup2, QStringLiteral("Fee"));
    QCOMPARE(env.Labels.Material2, QStringLiteral("Indirect"));
    QCOMPARE(env.Labels.Labor2, QStringLiteral("Indirect"));
}

void TstTakeoff::readDataPath_data()
{
    QTest::addColumn<QString>("stored"); // "<none>": value missing, "<nokey>": key missing
    QTest::addColumn<QString>("expected");
    // Exactly one trailing backslash is dropped: "D:\" becomes "D:", and of two only one goes.
    QTest::newRow("trailing-backslash") << "D:\\Quantra\\" << "D:\\Quantra";
    QTest::newRow("drive-root") << "D:\\" << "D:";
    QTest::newRow("no-trailing-backslash") << "D:\\Quantra" << "D:\\Quantra";
    QTest::newRow("only-one-dropped") << "D:\\Quantra\\\\" << "D:\\Quantra\\";
    // Only backslashes are stripped; a trailing forward slash stays.
    QTest::newRow("linux-path") << "/srv/quantra/" << "/srv/quantra/";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("value-missing") << "<none>" << "";
    QTest::newRow("key-missing") << "<nokey>" << "";
}

void TstTakeoff::readDataPath()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    if (stored == QLatin1String("<none>"))
        m_store->setString(HKLM, systemKey, QStringLiteral("LASTUSER"), QStringLiteral("bob"));
    else if (stored != QLatin1String("<nokey>"))
        m_store->setString(HKLM, systemKey, QStringLiteral("DATAPATH"), stored);
    QCOMPARE(ReadDataPath(m_takeoff), expected);
    // Reading never creates the key.
    QCOMPARE(m_store->hasKey(HKLM, systemKey), stored != QLatin1String("<nokey>"));
}

void TstTakeoff::readLastUserUnchanged()
{
    QCOMPARE(ReadLastUser(m_takeoff), QString());
    // Key path and value name are given in lower case yet found, and the value comes back
    // unchanged, leading blank and trailing backslash included.
    m_store->setString(HKLM, QStringLiteral("software\\corvath software corp.\\quantra\\2.0\\system"),
                       QStringLiteral("lastuser"), QStringLiteral(" Ren\u00e9e\\"));
    QCOMPARE(ReadLastUser(m_takeoff), QStringLiteral(" Ren\u00e9e\\"));
}

void TstTakeoff::readLabels_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("expected"); // fields that differ from the defaults
    QTest::newRow("no-labels-key") << QVariantMap() << QVariantMap();
    // Names are matched without regard to case; a Mile value under the labels key does not reach
    // the label record.
    QTest::newRow("stored-values")
        << QVariantMap{{"location1", "Floor"}, {"CONTACT2", "Architect"}, {"Mile1", "Ignored"}}
        << QVariantMap{{"Location1", "Floor"}, {"Contact2", "Architect"}};
    // A stored empty text is kept rather than replaced by the default.
    QTest::newRow("empty-value-is-not-default")
        << QVariantMap{{"Markup2", ""}} << QVariantMap{{"Markup2", ""}};
    // When the two labels of a pair are equal, "1" is appended to the second: "Direct" and
    // "Direct" give "Direct1".
    QTest::newRow("material-pair-equal")
        << QVariantMap{{"Material1", "Direct"}, {"Material2", "Direct"}}
        << QVariantMap{{"Material2", "Direct1"}};
    // The comparison is case-sensitive, so "direct" is not changed.
    QTest::newRow("material-pair-other-case")
        << QVariantMap{{"Material1", "Direct"}, {"Material2", "direct"}}
        << QVariantMap{{"Material2", "direct"}};
    // The stored Labor1 equals Labor2's default "InDirect", so Labor2 becomes "InDirect1".
    QTest::newRow("labor-pair-equal-by-default")
        << QVariantMap{{"Labor1", "InDirect"}} << QVariantMap{{"Labor1", "InDirect"}, {"Labor2", "InDirect1"}};
    // Two empty labels count as equal too: the second becomes "1".
    QTest::newRow("pairs-empty")
        << QVariantMap{{"Material1", ""}, {"Material2", ""}, {"Labor1", "Shop"}, {"Labor2", "Shop"}}
        << QVariantMap{{"Material1", ""}, {"Material2", "1"}, {"Labor1", "Shop"}, {"Labor2", "Shop1"}};
}

void TstTakeoff::readLabels()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, expected);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_store->setString(HKLM, labelsKey, it.key(), it.value().toString());
    // The expected record is the defaults overlaid with the row's differences.
    QMap<QString, QString> want = defaultLabels();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        want[it.key()] = it.value().toString();
    ReadLabels(m_takeoff);
    QCOMPARE(labelsAsMap(m_takeoff.env.Labels), want);
}

void TstTakeoff::labelsKeyCreatedInMemory()
{
    QVERIFY(!m_store->hasKey(HKLM, labelsKey));
    // Reading the labels creates the labels key when it is missing.
    ReadLabels(m_takeoff);
    // Created where Quantra's 32-bit keys are looked up natively.
    QVERIFY(m_store->openKey(HKLM, labelsKey, false));
}

void TstTakeoff::labelsDefaultWhenKeyCannotBeCreated()
{
    auto store = std::make_unique<NoCreateStore>();
    NoCreateStore *raw = store.get();
    m_takeoff.setRegistry(std::move(store));
    // When the key cannot be created, every label keeps its default and no key appears.
    ReadLabels(m_takeoff);
    QCOMPARE(labelsAsMap(m_takeoff.env.Labels), defaultLabels());
    QVERIFY(!raw->hasKey(HKLM, labelsKey));
}

void TstTakeoff::mileLabels()
{
    // Labels default to "Mile1" to "Mile8"; a stored value replaces its slot and a stored empty
    // text stays empty.
    m_store->setString(HKLM, labelsKey, QStringLiteral("Mile3"), QStringLiteral("Delivered"));
    m_store->setString(HKLM, labelsKey, QStringLiteral("Mile8"), QString());
    QCOMPARE(ReadMileLabels(m_takeoff),
             QStringList({"Mile1", "Mile2", "Delivered", "Mile4", "Mile5", "Mile6", "Mile7", ""}));
}

void TstTakeoff::fillMru_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("stored");   // MRU1..MRU5, "<none>" for a missing value
    QTest::addColumn<QStringList>("expected");
    const QStringList none(5, QStringLiteral("<none>"));
    // A user with no key gets five empty slots, and no key is created for him.
    QTest::newRow("no-mrulist-key") << "nobody" << QStringList() << QStringList(5, QString());
    // A missing value leaves its slot empty; later entries do not move up.
    QTest::newRow("gap-not-closed")
        << "estimator" << QStringList{"Tower", "Annex", "<none>", "Depot", "<none>"}
        << QStringList{"Tower", "Annex", "", "Depot", ""};
    // The upper-case user name finds the lower-case user key.
    QTest::newRow("all-five") << "ESTIMATOR" << QStringList{"a", "b", "c", "d", "e"}
                              << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("key-without-values") << "estimator" << none << QStringList(5, QString());
}

void TstTakeoff::fillMru()
{
    QFETCH(QString, user);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    const QString key = quantraKey + QStringLiteral("\\users\\estimator\\MRUList");
    if (!stored.isEmpty())
        m_store->createKey(HKLM, key);
    for (int n = 1; n <= stored.size(); ++n) {
        if (stored.at(n - 1) != QLatin1String("<none>"))
            m_store->setString(HKLM, key, QStringLiteral("MRU%1").arg(n), stored.at(n - 1));
    }
    // A sixth value exists but only five slots are read.
    m_store->setString(HKLM, key, QStringLiteral("MRU6"), QStringLiteral("never read"));

    m_takeoff.env.UserName = user;
    for (QString &entry : m_takeoff.env.MRU)
        entry = QStringLiteral("stale");
    FillMRU(m_takeoff);
    QStringList got;
    for (int n = 1; n <= 5; ++n)
        got << m_takeoff.env.MRU[n];
    QCOMPARE(got, expected);
    // FillMRU writes exactly one log line.
    QCOMPARE(m_log, QStringList{QStringLiteral("FillMRU")});
    QVERIFY(!m_store->hasKey(HKLM, quantraKey + QStringLiteral("\\USERS\\nobody")));
}

void TstTakeoff::projectSpaces()
{
    m_takeoff.env.UserName = QStringLiteral("Estimator");
    QCOMPARE(ReadProjectSpaces(m_takeoff).folders, QStringList());
    // The user's key is opened with creation allowed.
    QVERIFY(m_store->hasKey(HKLM, quantraKey + QStringLiteral("\\users\\estimator")));

    const QString key = quantraKey + QStringLiteral("\\USERS\\estimator\\MRULIST");
    // Values PATH1 to PATH5 with an empty PATH2 and no PATH3: empty and missing ones are skipped
    // without stopping the scan, and PATH5 is left out of the result.
    m_store->setString(HKLM, key, QStringLiteral("PATH1"), QStringLiteral("/srv/quantra"));
    m_store->setString(HKLM, key, QStringLiteral("PATH2"), QString());
    m_store->setString(HKLM, key, QStringLiteral("PATH4"), QStringLiteral("/srv/archive"));
    m_store->setString(HKLM, key, QStringLiteral("PATH5"), QStringLiteral("/never"));
    m_store->setString(HKLM, key, QStringLiteral("MRU1"), QStringLiteral("Tower"));
    const ProjectSpaces spaces = ReadProjectSpaces(m_takeoff);
    QCOMPARE(spaces.folders, QStringList({"/srv/quantra", "/srv/archive"}));
    QVERIFY(spaces.problems.isEmpty());
    // Recent projects and project spaces share the key.
    FillMRU(m_takeoff);
    QCOMPARE(m_takeoff.env.MRU[1], QStringLiteral("Tower"));
}

void TstTakeoff::findDataPath_data()
{
    QTest::addColumn<QString>("registry");   // "reg" folder, "" or another stored text
    QTest::addColumn<QStringList>("systems"); // folders below the root that get a System folder
    QTest::addColumn<QString>("expected");   // relative to the root
    // A registry folder holding a System folder wins over a folder beside the program.
    QTest::newRow("registry-folder") << "reg" << QStringList{"reg", "app/bin"} << "reg";
    QTest::newRow("registry-folder-trailing-separator") << "reg\\" << QStringList{"reg"} << "reg";
    // Without one in the registry folder, the executable's own folder comes before its parent.
    QTest::newRow("exe-folder") << "reg" << QStringList{"app/bin", "app"} << "app/bin";
    // The parent is reported as "bin/..", not normalised.
    QTest::newRow("exe-parent-kept-as-dotdot") << "reg" << QStringList{"app"} << "app/bin/..";
    // With no System folder anywhere the executable's folder is used anyway, and the reason is
    // kept.
    QTest::newRow("nothing-found") << "reg" << QStringList() << "app/bin";
    QTest::newRow("registry-empty") << "" << QStringList{"app"} << "app/bin/..";
    QTest::newRow("registry-missing-folder") << "gone" << QStringList{"app/bin"} << "app/bin";
}

void TstTakeoff::findDataPath()
{
    QFETCH(QString, registry);
    QFETCH(QStringList, systems);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("app/bin")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("reg")));
    for (const QString &folder : systems)
        QVERIFY(QDir(root.path()).mkpath(folder + QStringLiteral("/System")));
    if (!registry.isEmpty()) {
        // Folder values are stored with backslashes only on Windows; a trailing one is dropped.
        QString value = root.path() + QLatin1Char('/') + registry;
        const bool trailing = value.endsWith(QLatin1Char('\\'));
        if (trailing)
            value.chop(1);
        // Worked case: "reg\" loses its backslash, gets native separators, then the backslash is
        // put back.
        value = QDir::toNativeSeparators(value) + (trailing ? QStringLiteral("\\") : QString());
        m_store->setString(HKLM, systemKey, QStringLiteral("DATAPATH"), value);
    }
    // The same search also reads the last user and the labels, checked below.
    m_store->setString(HKLM, systemKey, QStringLiteral("LASTUSER"), QStringLiteral("estimator"));
    m_store->setString(HKLM, labelsKey, QStringLiteral("Location1"), QStringLiteral("Floor"));
    // A stale value proves the search always writes the data path.
    m_takeoff.env.DataPath = QStringLiteral("stale");

    FindDataPath(m_takeoff, QDir::toNativeSeparators(root.path() + QStringLiteral("/app/bin")));
    const QString want = QDir::toNativeSeparators(root.path() + QLatin1Char('/') + expected);
    QCOMPARE(m_takeoff.env.DataPath, want);
    QCOMPARE(m_takeoff.env.UserName, QStringLiteral("estimator"));
    QCOMPARE(m_takeoff.env.Labels.Location1, QStringLiteral("Floor"));
    QVERIFY(m_log.contains(QStringLiteral("FindDataPath - DataPath = ") + want));
    // Only when no data folder was found at all is the reason kept for the start-up's one
    // message (the registry's value first); nothing is shown from here.
    QVERIFY(m_notices.isEmpty());
    // The reason stays empty exactly when some folder with a System folder was found.
    QCOMPARE(m_takeoff.dataFolderProblem.isEmpty(), !systems.isEmpty());
}

void TstTakeoff::findDataPathThroughWine_data()
{
    QTest::addColumn<QByteArray>("stored"); // DATAPATH as written in system.reg
    QTest::addColumn<QString>("expected");  // relative to the prefix
    QTest::addColumn<QString>("notice");    // part of the message shown; empty: none
#ifndef Q_OS_WIN // on Windows a drive letter names a real drive, not a folder of a Wine prefix
    // Each backslash is doubled in the file's syntax; drive C: is reached through the prefix's
    // dosdevices link.
    QTest::newRow("c-drive-mapped") << QByteArray("C:\\\\Quantra\\\\Data\\\\") << "drive_c/Quantra/Data" << "";
    QTest::newRow("drive-root") << QByteArray("D:\\\\") << "drive_d" << "";
#endif
    // A network path cannot be mapped into the prefix, so the search falls back to the program
    // folder and the reason names the path.
    QTest::newRow("unc-reported") << QByteArray("\\\\\\\\server\\\\share\\\\Quantra") << "bin"
                                  << "\\\\server\\share\\Quantra";
    // No dosdevices link exists for Q:, so that drive is reported too.
    QTest::newRow("unmapped-drive-reported") << QByteArray("Q:\\\\Data") << "bin" << "Q:\\Data";
}

void TstTakeoff::findDataPathThroughWine()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    QFETCH(QString, notice);
    QTemporaryDir prefix;
    const QDir dir(prefix.path());
    QVERIFY(dir.mkpath(QStringLiteral("drive_c/Quantra/Data/System")));
    QVERIFY(dir.mkpath(QStringLiteral("drive_d/System")));
    QVERIFY(dir.mkpath(QStringLiteral("bin")));
    QVERIFY(dir.mkpath(QStringLiteral("dosdevices")));
    // Relative links under dosdevices, as a Wine prefix lays out its drive letters.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix.path() + QStringLiteral("/dosdevices/c:")));
    QVERIFY(QFile::link(QStringLiteral("../drive_d"), prefix.path() + QStringLiteral("/dosdevices/d:")));
    writeFile(prefix.path() + QStringLiteral("/system.reg"),
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
              "[Software\\\\Corvath Software Corp.\\\\Quantra\\\\2.0\\\\SYSTEM] 1700000000\n"
              "#time=1da0f3c2b1a9e80\n\"DATAPATH\"=\"" + stored + "\"\n");
    m_takeoff.setRegistry(std::make_unique<WineRegistryStore>(prefix.path()));

    FindDataPath(m_takeoff, prefix.path() + QStringLiteral("/bin"));
    // Paths are compared after resolving links, since the data path may be reached through a
    // dosdevices link.
    const QString want = QFileInfo(prefix.path() + QLatin1Char('/') + expected).canonicalFilePath();
    QCOMPARE(QFileInfo(m_takeoff.env.DataPath).canonicalFilePath(), want);
    QVERIFY(m_notices.isEmpty());
    if (notice.isEmpty()) {
        QVERIFY(m_takeoff.dataFolderProblem.isEmpty());
    } else {
        QVERIFY2(m_takeoff.dataFolderProblem.contains(notice), qPrintable(m_takeoff.dataFolderProblem));
        QVERIFY(m_log.contains(QStringLiteral("FindDataPath - ") + m_takeoff.dataFolderProblem));
    }
}

void TstTakeoff::unusableDataPathSaysWhy_data()
{
    QTest::addColumn<QString>("source");     // memory, wine, reg, reg-missing
    QTest::addColumn<QString>("stored");     // DATAPATH; <nokey>, <novalue>; {root} is the test folder
    QTest::addColumn<QString>("expected");   // the reason as shown; {root} and {source} filled in
    // Shared opening of most reasons; {source} is filled in with the store's description.
    const QString value = u"the value DATAPATH of the key "_s + systemKeyName + u" in {source}"_s;
    QTest::newRow("memory-no-key") << "memory" << "<nokey>" << u"{source} has no key "_s + systemKeyName + u"."_s;
    QTest::newRow("memory-no-value") << "memory" << "<novalue>"
                                     << u"the key "_s + systemKeyName + u" in {source} has no value DATAPATH."_s;
    QTest::newRow("memory-empty") << "memory" << "" << value + u" is empty."_s;
    // A value of blanks only counts as empty.
    QTest::newRow("memory-blank") << "memory" << "   " << value + u" is empty."_s;
    QTest::newRow("memory-relative") << "memory" << "Data"
                                     << value + u" (\"Data\") is not a full path: it names no drive, network share or folder from the root."_s;
    QTest::newRow("memory-relative-windows") << "memory" << "Quantra\\Data"
                                             << value + u" (\"Quantra\\Data\") is not a full path: it names no drive, network share or folder from the root."_s;
    // The literal is split so "\x01" does not take the "a" as a hex digit; counting from 1, C,
    // colon, backslash, Q and u come first, so the control sits at position 6.
    QTest::newRow("memory-control-character") << "memory" << "C:\\Qu\x01" "antra"
                                              << value + u" (\"C:\\Qu\x01" "antra\") holds a character no folder name can have (U+0001 at position 6); the value is damaged."_s;
    // A NUL reached the file system, which only said "Broken filename passed to function".
    QTest::newRow("memory-nul-character") << "memory" << u"C:\\Qu"_s + QChar(0) + u"antra"_s
                                          << value + u" (\"C:\\Qu"_s + QChar(0) + u"antra\") holds a character no folder name can have (U+0000 at position 6); the value is damaged."_s;
    QTest::newRow("wine-nul-character") << "wine" << u"C:\\Qu"_s + QChar(0) + u"antra"_s
                                        << value + u" (\"C:\\Qu"_s + QChar(0) + u"antra\") holds a character no folder name can have (U+0000 at position 6); the value is damaged."_s;
    // Worked position: "/srv/" is 5 characters and "Quantra" 7 more, so U+FFFD is 13th; code
    // points are printed as four lower-case hex digits.
    QTest::newRow("memory-replacement-character") << "memory" << u"/srv/Quantra\uFFFD"_s
                                                  << value + u" (\"/srv/Quantra\uFFFD\") holds a character no folder name can have (U+fffd at position 13); the value is damaged."_s;
    QTest::newRow("memory-missing-folder") << "memory" << "{root}/gone"
                                           << value + u" names the folder {root}/gone, which does not exist."_s;
    QTest::newRow("memory-file") << "memory" << "{root}/file"
                                 << value + u" names {root}/file, which is a file, not a folder."_s;
    QTest::newRow("memory-no-system") << "memory" << "{root}/empty"
                                      << value + u" names the folder {root}/empty, which has no System folder."_s;
    QTest::newRow("wine-no-key") << "wine" << "<nokey>" << u"{source} has no key "_s + systemKeyName + u"."_s;
    QTest::newRow("wine-relative") << "wine" << "Data"
                                   << value + u" (\"Data\") is not a full path: it names no drive, network share or folder from the root."_s;
    QTest::newRow("wine-unmapped-drive") << "wine" << "Q:\\Data" << u"on drive Q:, which the Wine prefix"_s;
    QTest::newRow("wine-network-path") << "wine" << "\\\\server\\share" << u"is a network (UNC) path"_s;
    QTest::newRow("reg-empty") << "reg" << "" << value + u" is empty."_s;
    // C, colon, backslash and "Quan" take positions 1 to 7, so "?" is at position 8.
    QTest::newRow("reg-question-mark") << "reg" << "C:\\Quan?tra"
                                       << value + u" (\"C:\\Quan?tra\") holds a character no folder name can have (U+003f at position 8); the value is damaged."_s;
    QTest::newRow("reg-file-missing") << "reg-missing" << "<nokey>" << u"{source} has no key "_s + systemKeyName + u"."_s;
}

void TstTakeoff::unusableDataPathSaysWhy()
{
    // Any Qt warning mentioning "Broken filename" fails the test, so a bad character must be
    // caught before it reaches the file system.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Broken filename")));
    QFETCH(QString, source);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("bin")));
    QVERIFY(dir.mkpath(QStringLiteral("empty")));
    writeFile(root.path() + QStringLiteral("/file"), "x");
    stored.replace(QStringLiteral("{root}"), root.path());
    // Doubles each backslash, as both registry file formats need inside quoted values.
    const auto escaped = [](QString text) { return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).toUtf8(); };

    QString description;
    if (source == QLatin1String("memory")) {
        if (stored == QLatin1String("<novalue>"))
            m_store->setString(HKLM, systemKey, QStringLiteral("LASTUSER"), QStringLiteral("estimator"));
        else if (stored != QLatin1String("<nokey>"))
            m_store->setString(HKLM, systemKey, QStringLiteral("DATAPATH"), stored);
        // The store's own description, as it appears inside the reason.
        description = m_store->description();
    } else if (source == QLatin1String("wine")) {
        QVERIFY(dir.mkpath(QStringLiteral("prefix/dosdevices")));
        QByteArray reg = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
        if (stored != QLatin1String("<nokey>"))
            reg += "[Software\\\\Corvath Software Corp.\\\\Quantra\\\\2.0\\\\SYSTEM] 1700000000\n"
                   "\"DATAPATH\"=\"" + escaped(stored) + "\"\n";
        writeFile(root.path() + QStringLiteral("/prefix/system.reg"), reg);
        auto wine = std::make_unique<WineRegistryStore>(root.path() + QStringLiteral("/prefix"));
        description = wine->description();
        m_takeoff.setRegistry(std::move(wine));
    } else {
        const QString file = root.path() + QStringLiteral("/bin/Outbridge.reg");
        if (source == QLatin1String("reg"))
            writeFile(file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\r\n"
                            "\"DATAPATH\"=\"" + escaped(stored) + "\"\r\n");
        // For "reg-missing" the file is never written, so the store reads a file that does not
        // exist.
        auto reg = std::make_unique<RegeditFileStore>(file, QString());
        description = reg->description();
        m_takeoff.setRegistry(std::move(reg));
    }
    expected.replace(QStringLiteral("{source}"), QStringLiteral("the ") + description);
    // "{root}/" is replaced first so its slash turns native too; doing bare "{root}" first would
    // leave that slash behind.
    expected.replace(QStringLiteral("{root}/"), QDir::toNativeSeparators(root.path() + QLatin1Char('/')));
    expected.replace(QStringLiteral("{root}"), QDir::toNativeSeparators(root.path()));

    const QString exe = QDir::toNativeSeparators(root.path() + QStringLiteral("/bin"));
    FindDataPath(m_takeoff, exe);
    // Nothing beside the program either: the reason is kept for the start-up's one message,
    // naming every place looked in; nothing is shown from here.
    QCOMPARE(m_takeoff.env.DataPath, exe);
    QVERIFY(m_notices.isEmpty());
    const QString notice = m_takeoff.dataFolderProblem;
    QVERIFY2(notice.startsWith(QStringLiteral("Quantra's data folder was not found.")), qPrintable(notice));
    // Letter case is not compared, only the words.
    QVERIFY2(notice.contains(expected, Qt::CaseInsensitive),
             qPrintable(notice + QStringLiteral("\n  expected: ") + expected));
    // The closing sentence names the program folder and "<folder><separator>..", the two places
    // searched beside it.
    QVERIFY2(notice.endsWith(QStringLiteral(" there is no System folder in %1 or %1%2.. either.").arg(exe, QDir::separator())),
             qPrintable(notice));
    QVERIFY(m_log.contains(QStringLiteral("FindDataPath - ") + notice));
}

void TstTakeoff::iniOutProperties_data()
{
    QTest::addColumn<bool>("changeExt");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unchanged") << false << "c:\\Tools\\prog.exe" << "c:\\Tools\\prog.exe";
    // With ChangeExt on, the extension becomes INI and the whole name is upper-cased.
    QTest::newRow("extension-replaced") << true << "c:\\Tools\\prog.exe" << "C:\\TOOLS\\PROG.INI";
    QTest::newRow("no-extension") << true << "prog" << "PROG.INI";
    // A dot in a folder name is not taken for an extension; "INI" is appended.
    QTest::newRow("dot-in-folder-only") << true << "c:\\my.dir\\prog" << "C:\\MY.DIR\\PROG.INI";
    QTest::newRow("unix-path") << true << "/opt/app/Outbridge" << "/OPT/APP/OUTBRIDGE.INI";
}

void TstTakeoff::iniOutProperties()
{
    QFETCH(bool, changeExt);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TIniOut ini;
    // A fresh object reads from the current user's root, with no file name and no items.
    QCOMPARE(ini.RegistryRoot(), TRegRoots::CURRENT_USER);
    QVERIFY(ini.FileName().isEmpty() && ini.Items().isEmpty() && !ini.ChangeExt());
    ini.setChangeExt(changeExt);
    ini.setFileName(name);
    QCOMPARE(ini.FileName(), expected);
    QStringList items{QStringLiteral("a")};
    ini.setItems(items);
    // setItems keeps its own copy, so appending to the caller's list afterwards changes nothing.
    items << QStringLiteral("b");
    QCOMPARE(ini.Items(), QStringList{QStringLiteral("a")});
}

void TstTakeoff::iniOutReadsItsRoot()
{
    MemoryRegistryStore store;
    store.setString(TRegRoots::CURRENT_USER, labelsKey, QStringLiteral("Location1"), QStringLiteral("User"));
    store.setString(HKLM, labelsKey, QStringLiteral("Location1"), QStringLiteral("Machine"));
    TIniOut ini;
    ini.setStore(&store);
    // The value name is matched without regard to case, under the current user's root.
    QCOMPARE(ini.ReadRegString(labelsKey, QStringLiteral("location1"), QStringLiteral("d")), QStringLiteral("User"));
    ini.setRegistryRoot(HKLM);
    QCOMPARE(ini.ReadRegString(labelsKey, QStringLiteral("Location1"), QStringLiteral("d")), QStringLiteral("Machine"));
    // A missing value returns the given default.
    QCOMPARE(ini.ReadRegString(labelsKey, QStringLiteral("Location9"), QStringLiteral("d")), QStringLiteral("d"));
    // The program's label reader reads the machine's keys.
    QCOMPARE(m_takeoff.labels().RegistryRoot(), HKLM);
}

QTEST_GUILESS_MAIN(TstTakeoff)
#include "tst_takeoff.moc"
