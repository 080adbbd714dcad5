/*
 * Checks the registry stores the program reads its settings from: an in-memory store, a Wine
 * prefix's system.reg and a regedit export file, together with chooseRegistryStore, which picks
 * one of them from a RegistryEnvironment. Values are read through readValue, which opens a key
 * under LOCAL_MACHINE and returns marker text for a missing key or value, so a single comparison
 * covers found, absent and skipped values. WinePrefix builds a temporary prefix with drive links
 * for the tests that map Windows folders to local ones. The last slots feed the two parsers
 * crafted or hostile input, under address-space bounds where the system allows one, and expect
 * either a Failure naming the file or a parse that finishes.
 */
#include "takeoff/memoryregistrystore.h"
#include "takeoff/regeditfilestore.h"
#include "takeoff/registry.h"
#include "takeoff/registrychoice.h"
#include "takeoff/winepaths.h"
#include "takeoff/wineregistrystore.h"

#include "base/failure.h"
#include "hostilefiles.h"
#include "testpaths.h"
#include "testfiles.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

// The address sanitizer reserves terabytes of address space: no bound on it can hold there.
#if defined(__SANITIZE_ADDRESS__)
#define OUTBRIDGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Either form of detection defines the same flag, which turns off the RLIMIT_AS bound in
// deeplyNestedKeysCostTheirSize.
#define OUTBRIDGE_ASAN 1
#endif
#endif

namespace {

// Written without Wow6432Node; the wine64 and regedit5 tests store the key under the 32-bit view
// and still expect it to be found by this path.
const QString systemKey = QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM");
const QString labelsKey = QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\Labels");

// Returns "<no key>" or "<no value>" instead of failing, so the data rows can give an absent value
// as an ordinary expected string.
QString readValue(RegistryStore &store, const QString &key, const QString &name)
{
    Registry reg(store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    // false asks the store not to create a missing key, so an absent key reads as "<no key>".
    if (!reg.openKey(key, false))
        return QStringLiteral("<no key>");
    if (!reg.valueExists(name))
        return QStringLiteral("<no value>");
    return reg.readString(name);
}

// Gives an empty array when the file cannot be opened; used to compare a file's bytes before and
// after.
QByteArray fileBytes(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Wine prefix: system.reg copied from the fixture, drive_c with Quantra's data
// folder, c: linked to drive_c and z: to the root as winecfg sets them up.
struct WinePrefix
{
    // The prefix and everything under it is removed when the struct goes out of scope.
    QTemporaryDir dir;
    QString path() const { return dir.path(); }

    explicit WinePrefix(const QString &fixture)
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(testpaths::testData(fixture), path() + QStringLiteral("/system.reg")));
        QVERIFY(QDir(path()).mkpath(QStringLiteral("drive_c/Quantra/Data/System")));
        QVERIFY(QDir(path()).mkpath(QStringLiteral("dosdevices")));
        // The c: link is relative to dosdevices, so it reaches drive_c inside the prefix; z:
        // reaches the file-system root, which is how Z:\srv\data maps to /srv/data.
        QVERIFY(QFile::link(QStringLiteral("../drive_c"), path() + QStringLiteral("/dosdevices/c:")));
        QVERIFY(QFile::link(QStringLiteral("/"), path() + QStringLiteral("/dosdevices/z:")));
    }
};

} // namespace

class TstRegistry : public QObject
{
    Q_OBJECT

private slots:
    void memoryKeysIgnoreCase();
    void memoryKeyPathForms_data();
    void memoryKeyPathForms();
    void createdKeyIsOpenAfterwards();

    void wineValues_data();
    void wineValues();
    void wine32BitPrefixReadsNativeKeys();
    void wineRejectsOtherFiles();
    void wineDriveMapping_data();
    void wineDriveMapping();
    void uncPathMessageNamesIt();
    void uncPathThroughWineLink();

    void regedit4Values_data();
    void regedit4Values();
    void regedit5Utf16();
    void regeditRejectsOtherFiles();
    void regeditFolderMapping();

    void createdKeysStayOffDisk();
    void storeChoice();
    void deeplyNestedKeysCostTheirSize_data();
    void deeplyNestedKeysCostTheirSize();
    void storeChoiceInstalled();
    void refusesWhatIsNoRegistryFile_data();
    void refusesWhatIsNoRegistryFile();
    void longHexValueReadsInOneSweep_data();
    void longHexValueReadsInOneSweep();
    void manyKeysCostTheirSize_data();
    void manyKeysCostTheirSize();
};

void TstRegistry::memoryKeysIgnoreCase()
{
    MemoryRegistryStore store;
    // Key and value names are stored in other case than systemKey and the names read back, and
    // both readings still find the value.
    store.setString(TRegRoots::LOCAL_MACHINE,
                    QStringLiteral("software\\CORVATH software corp.\\quantra\\2.0\\system"),
                    QStringLiteral("datapath"), QStringLiteral("D:\\Q"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("D:\\Q"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DataPath")), QStringLiteral("D:\\Q"));
    // Another root is another registry.
    QVERIFY(!store.openKey(TRegRoots::CURRENT_USER, systemKey, false));
}

void TstRegistry::memoryKeyPathForms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    // A leading or trailing backslash is ignored and a parent of the stored key opens too; a
    // doubled backslash, which leaves an empty component, and a sibling key do not open.
    QTest::newRow("as-written") << QStringLiteral("SOFTWARE\\Vendor\\Key") << true;
    QTest::newRow("leading-backslash") << QStringLiteral("\\SOFTWARE\\Vendor\\Key") << true;
    QTest::newRow("trailing-backslash") << QStringLiteral("SOFTWARE\\Vendor\\Key\\") << true;
    QTest::newRow("parent-exists") << QStringLiteral("software\\vendor") << true;
    QTest::newRow("empty-component") << QStringLiteral("SOFTWARE\\\\Vendor\\Key") << false;
    QTest::newRow("other-key") << QStringLiteral("SOFTWARE\\Vendor\\Other") << false;
}

void TstRegistry::memoryKeyPathForms()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    MemoryRegistryStore store;
    store.setString(TRegRoots::LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vendor\\Key"),
                    QStringLiteral("V"), QStringLiteral("x"));
    QCOMPARE(store.openKey(TRegRoots::LOCAL_MACHINE, path, false) != nullptr, opens);
}

void TstRegistry::createdKeyIsOpenAfterwards()
{
    MemoryRegistryStore store;
    QVERIFY(!store.openKey(TRegRoots::LOCAL_MACHINE, labelsKey, false));
    // true creates the key: it opens with no values and then opens again by its upper-case path
    // without being created.
    auto key = store.openKey(TRegRoots::LOCAL_MACHINE, labelsKey, true);
    QVERIFY(key);
    QVERIFY(!key->valueExists(QStringLiteral("Location1")));
    QVERIFY(store.openKey(TRegRoots::LOCAL_MACHINE, labelsKey.toUpper(), false));
}

void TstRegistry::wineValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString users = QStringLiteral(
        "SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\USERS\\Ren\u00e9e\\MRULIST");
    // The 32-bit view wins over the native key of the same name.
    QTest::newRow("wow6432node-first") << systemKey << "DATAPATH" << "C:\\Quantra\\Data\\";
    // LASTUSER follows a hex value continued over several lines, so it is read only if that
    // continuation ends where it should.
    QTest::newRow("after-multiline-hex") << systemKey << "LASTUSER" << "Ren\u00e9e";
    QTest::newRow("short-and-long-hex-escapes") << systemKey << "Owner" << "Jos\u00e9 Garc\u00eda \"QS\"";
    // The value name holds an escaped tab and the value an escaped backslash; both must be
    // unescaped.
    QTest::newRow("escaped-value-name") << systemKey << "Tab\tName" << "Ren\u00e9e\\\u00e9";
    // An expandable string is read as text, with %ProgramFiles% kept as written.
    QTest::newRow("expandable-string") << systemKey << "InstallDir" << "%ProgramFiles%\\Quantra";
    // Only string values are read: dword, binary and multi-string values read as absent.
    QTest::newRow("dword-skipped") << systemKey << "Seats" << "<no value>";
    QTest::newRow("binary-skipped") << systemKey << "Blob" << "<no value>";
    QTest::newRow("multi-string-skipped") << systemKey << "Paths" << "<no value>";
    // An empty string exists and reads as empty text, not as "<no value>".
    QTest::newRow("empty-string-exists") << labelsKey << "Markup2" << "";
    QTest::newRow("escaped-key-name") << users << "MRU2" << "Caf\u00e9 Annex";
    // An empty value name reads the key's default value.
    QTest::newRow("default-value") << "SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0" << "" << "Quantra 2.0";
}

void TstRegistry::wineValues()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    WineRegistryStore store(testpaths::testData(QStringLiteral("registry/wine64")));
    // The fixture is a 64-bit prefix, which is where the 32-bit view takes precedence.
    QCOMPARE(store.arch(), QStringLiteral("win64"));
    QCOMPARE(readValue(store, key, name), expected);
}

void TstRegistry::wine32BitPrefixReadsNativeKeys()
{
    // In a 32-bit prefix the keys are read directly, with no 32-bit view above them.
    WineRegistryStore store(testpaths::testData(QStringLiteral("registry/wine32")));
    QCOMPARE(store.arch(), QStringLiteral("win32"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("Z:\\srv\\quantra"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("LASTUSER")), QStringLiteral("estimator"));
    QVERIFY(holdsQuantraKeys(store));
}

void TstRegistry::wineRejectsOtherFiles()
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/system.reg"), "REGEDIT4\r\n");
    // A system.reg with a regedit header and a folder with no system.reg both make the constructor
    // throw Failure.
    QVERIFY_THROWS_EXCEPTION(Failure, WineRegistryStore store(dir.path()));
    QVERIFY_THROWS_EXCEPTION(Failure, WineRegistryStore store(dir.path() + QStringLiteral("/none")));
}

void TstRegistry::wineDriveMapping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // relative to the prefix unless absolute
    QTest::addColumn<bool>("problem");
    // Expected paths are relative to the prefix unless they start with / or hold a colon; only the
    // unmapped drive is expected to report a problem.
    QTest::newRow("c-drive") << "C:\\Quantra\\Data" << "drive_c/Quantra/Data" << false;
    // The prefix holds drive_c/Quantra/Data, so a path in other case is expected to map to the
    // folders as they exist on disk.
    QTest::newRow("other-case") << "c:\\QUANTRA\\data" << "drive_c/Quantra/Data" << false;
    QTest::newRow("forward-slashes") << "C:/Quantra/Data" << "drive_c/Quantra/Data" << false;
    // A path that does not exist below a mapped drive still maps, without a problem.
    QTest::newRow("missing-below-drive") << "C:\\Quantra\\Gone" << "drive_c/Quantra/Gone" << false;
    QTest::newRow("drive-root") << "C:" << "drive_c" << false;
    QTest::newRow("z-is-root") << "Z:\\srv\\data" << "/srv/data" << false;
    QTest::newRow("z-root-itself") << "Z:\\" << "/" << false;
    // No dosdevices link for q:, so the value comes back unchanged and a problem is reported.
    QTest::newRow("unmapped-drive") << "Q:\\Quantra" << "Q:\\Quantra" << true;
    QTest::newRow("linux-path") << "/srv/quantra" << "/srv/quantra" << false;
    // An empty value stays empty and is not a problem.
    QTest::newRow("empty") << "" << "" << false;
}

void TstRegistry::wineDriveMapping()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows build reads the Windows registry, never a Wine prefix or a .reg file");
#endif
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(bool, problem);
    WinePrefix prefix(QStringLiteral("registry/wine64/system.reg"));
    WineRegistryStore store(prefix.path());
    const LocalFolder folder = store.localFolder(value);
    // Absolute paths, drive paths and empty text are compared as given; the rest are resolved
    // against the prefix folder.
    const QString want = expected.startsWith(QLatin1Char('/')) || expected.contains(QLatin1Char(':'))
                                 || expected.isEmpty()
                             ? expected
                             : QFileInfo(prefix.path() + QLatin1Char('/') + expected).absoluteFilePath();
    // Existing paths are compared in canonical form because the drive links, and the temporary
    // folder itself, may resolve to other paths; missing ones are compared as built.
    QCOMPARE(folder.path, QFileInfo(want).exists() ? QFileInfo(want).canonicalFilePath() : want);
    QCOMPARE(!folder.problem.isEmpty(), problem);
    if (problem)
        QVERIFY2(folder.problem.contains(value) && folder.problem.contains(QStringLiteral("Q:")),
                 qPrintable(folder.problem));
}

void TstRegistry::uncPathMessageNamesIt()
{
    WinePrefix prefix(QStringLiteral("registry/wine64/system.reg"));
    WineRegistryStore store(prefix.path());
    const QString unc = QStringLiteral("\\\\fileserver\\quantra");
    // The key path is given in other case than in the fixture; PATH3 holds a UNC path.
    QCOMPARE(readValue(store, QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\USERS\\"
                                             "ren\u00c9e\\mrulist"),
                       QStringLiteral("PATH3")),
             unc);
    // A UNC path with no unc link in the prefix is returned as is, with a problem that quotes it
    // and mentions the network.
    const LocalFolder folder = store.localFolder(unc);
    QCOMPARE(folder.path, unc);
    QVERIFY2(folder.problem.contains(QStringLiteral("\"\\\\fileserver\\quantra\"")), qPrintable(folder.problem));
    QVERIFY(folder.problem.contains(QStringLiteral("network")));

    // Without a prefix, the problem names both the path and the file name given as the source of
    // the value.
    const LocalFolder noPrefix = mapWindowsFolder(unc, QString(), QStringLiteral("Outbridge.reg"));
    QVERIFY(noPrefix.problem.contains(unc));
    QVERIFY(noPrefix.problem.contains(QStringLiteral("Outbridge.reg")));
}

void TstRegistry::uncPathThroughWineLink()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows build reads the Windows registry, never a Wine prefix or a .reg file");
#endif
    WinePrefix prefix(QStringLiteral("registry/wine64/system.reg"));
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("mnt/quantra/Data")));
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("dosdevices/unc/fileserver")));
    // Wine reaches network shares through dosdevices/unc/<server>/<share>; here the share is a
    // link to a local folder.
    QVERIFY(QFile::link(prefix.path() + QStringLiteral("/mnt/quantra"),
                        prefix.path() + QStringLiteral("/dosdevices/unc/fileserver/quantra")));
    WineRegistryStore store(prefix.path());
    // Server and share are given in other case and the rest of the path as "data", yet the path
    // must resolve to mnt/quantra/Data.
    const LocalFolder folder = store.localFolder(QStringLiteral("\\\\FileServer\\Quantra\\data"));
    QCOMPARE(folder.path, QFileInfo(prefix.path() + QStringLiteral("/mnt/quantra/Data")).canonicalFilePath());
    QVERIFY(folder.problem.isEmpty());
}

void TstRegistry::regedit4Values_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString temp = QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\Temp");
    QTest::newRow("string") << systemKey << "DATAPATH" << "/srv/quantra";
    QTest::newRow("cp1252-e-acute") << systemKey << "LASTUSER" << "Ren\u00e9e";
    // A REGEDIT4 file is read as Windows-1252, where the single byte for the euro sign maps to
    // U+20AC.
    QTest::newRow("cp1252-euro") << labelsKey << "Location1" << "Floor \u20ac";
    QTest::newRow("ansi-expandable-hex") << labelsKey << "Location2" << "Dwg";
    QTest::newRow("escapes") << labelsKey << "Say \"hi\"" << "C:\\Quantra\\";
    QTest::newRow("dword-skipped") << systemKey << "Seats" << "<no value>";
    // Covers the regedit forms that delete a value, a key, and a key with its subkeys.
    QTest::newRow("value-deleted") << labelsKey << "Obsolete" << "<no value>";
    QTest::newRow("key-deleted") << temp << "A" << "<no key>";
    QTest::newRow("subkey-deleted") << temp + "\\Sub" << "B" << "<no key>";
}

void TstRegistry::regedit4Values()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // An empty second argument means no prefix to map drive letters through.
    RegeditFileStore store(testpaths::testData(QStringLiteral("registry/regedit4/Outbridge.reg")), QString());
    QVERIFY(store.fileExists());
    QCOMPARE(readValue(store, key, name), expected);
}

void TstRegistry::regedit5Utf16()
{
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\r\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19\r\n"
        "\"DATAPATH\"=\"D:\\\\\"\r\n"
        "\"LASTUSER\"=\"Zo\u00eb \u0141\u00f3d\u017a\"\r\n"
        "\"Kind\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"Seats\"=dword:00000003\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"X\"=\"y\"\r\n");
    // The FF FE byte-order mark opens a regedit 5 file in UTF-16 little-endian; the text's 16-bit
    // units follow it.
    QByteArray data("\xFF\xFE", 2);
    data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/Outbridge.reg");
    writeFile(fileName, data);

    RegeditFileStore store(fileName, QString());
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("D:\\"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("LASTUSER")), QStringLiteral("Zo\u00eb \u0141\u00f3d\u017a"));
    // A hex(2) value in a regedit 5 file holds UTF-16 bytes with a terminating zero unit:
    // 25,00,41,00,25,00,00,00 reads as %A%.
    QCOMPARE(readValue(store, systemKey, QStringLiteral("Kind")), QStringLiteral("%A%"));
    // A binary value continued over lines is skipped and does not stop the values after it.
    QCOMPARE(readValue(store, systemKey, QStringLiteral("Blob")), QStringLiteral("<no value>"));
    // The CURRENT_USER section is stored only under that root.
    QVERIFY(!store.openKey(TRegRoots::LOCAL_MACHINE, QStringLiteral("Software\\Other"), false));
    QVERIFY(store.openKey(TRegRoots::CURRENT_USER, QStringLiteral("Software\\Other"), false));
}

void TstRegistry::regeditRejectsOtherFiles()
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/Outbridge.reg");
    // Text without a regedit header line is refused with Failure.
    writeFile(fileName, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"A\"=\"b\"\r\n");
    QVERIFY_THROWS_EXCEPTION(Failure, RegeditFileStore store(fileName, QString()));

    // A missing file is no error: the store reports it absent and holds no keys.
    RegeditFileStore missing(dir.path() + QStringLiteral("/none.reg"), QString());
    QVERIFY(!missing.fileExists());
    QVERIFY(!missing.openKey(TRegRoots::LOCAL_MACHINE, systemKey, false));
}

void TstRegistry::regeditFolderMapping()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows build reads the Windows registry, never a Wine prefix or a .reg file");
#endif
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/Outbridge.reg");
    writeFile(fileName, "REGEDIT4\r\n");

    RegeditFileStore plain(fileName, QString());
    // With no prefix, a local path maps to itself without a problem, while a drive path is kept as
    // is with a problem naming both the path and the .reg file.
    QCOMPARE(plain.localFolder(dir.path()).path, dir.path());
    QVERIFY(plain.localFolder(dir.path()).problem.isEmpty());
    const LocalFolder drive = plain.localFolder(QStringLiteral("D:\\Quantra"));
    QCOMPARE(drive.path, QStringLiteral("D:\\Quantra"));
    QVERIFY2(drive.problem.contains(QStringLiteral("D:\\Quantra")) && drive.problem.contains(fileName),
             qPrintable(drive.problem));

    WinePrefix prefix(QStringLiteral("registry/wine32/system.reg"));
    // Given a prefix, a regedit store maps drive letters through that prefix's dosdevices links.
    RegeditFileStore mapped(fileName, prefix.path());
    QCOMPARE(mapped.localFolder(QStringLiteral("C:\\Quantra\\Data")).path,
             QFileInfo(prefix.path() + QStringLiteral("/drive_c/Quantra/Data")).canonicalFilePath());
}

void TstRegistry::createdKeysStayOffDisk()
{
    WinePrefix prefix(QStringLiteral("registry/wine32/system.reg"));
    const QString wineFile = prefix.path() + QStringLiteral("/system.reg");
    const QString regFile = testpaths::testData(QStringLiteral("registry/regedit4/Outbridge.reg"));
    const QByteArray wineBefore = fileBytes(wineFile);
    const QByteArray regBefore = fileBytes(regFile);
    const QString newKey = QStringLiteral("Software\\Corvath Software Corp.\\Quantra\\2.0\\users\\nobody");
    {
        WineRegistryStore wine(prefix.path());
        RegeditFileStore reg(regFile, QString());
        // Both store kinds go through the same steps through their common base: the key is absent,
        // created, then found.
        for (RegistryStore *store : std::initializer_list<RegistryStore *>{&wine, &reg}) {
            QVERIFY(!store->openKey(TRegRoots::LOCAL_MACHINE, newKey, false));
            QVERIFY(store->openKey(TRegRoots::LOCAL_MACHINE, newKey, true));
            QVERIFY(store->openKey(TRegRoots::LOCAL_MACHINE, newKey, false));
        }
    }
    QCOMPARE(fileBytes(wineFile), wineBefore);
    QCOMPARE(fileBytes(regFile), regBefore);
    // A fresh store over the same prefix does not find the key, so it was never written to
    // system.reg.
    QVERIFY(!WineRegistryStore(prefix.path()).openKey(TRegRoots::LOCAL_MACHINE, newKey, false));
}

void TstRegistry::storeChoice()
{
#ifdef Q_OS_WIN
    {
        // Whatever lies beside the program, the Windows build reads the Windows registry.
        QTemporaryDir home;
        QTemporaryDir app;
        QVERIFY(QFile::copy(testpaths::testData(QStringLiteral("registry/regedit4/Outbridge.reg")),
                            app.path() + QStringLiteral("/Outbridge.reg")));
        QString problem;
        // The environment fields in order: a Wine prefix, the home folder, the program's folder
        // and the user's settings folder.
        auto store = chooseRegistryStore(RegistryEnvironment{QString(), home.path(), app.path(), QString()}, &problem);
        QCOMPARE(store->description(), QStringLiteral("Windows registry"));
        QVERIFY(problem.isEmpty());
        return;
    }
#endif
    // Without Quantra's keys in a prefix, Outbridge.reg in the application folder answers.
    QTemporaryDir home;
    QTemporaryDir app;
    RegistryEnvironment env{QString(), home.path(), app.path(), QString()};
    QString problem;
    // With no .reg file in the program's folder and no prefix, the regedit store for that missing
    // file is still chosen, and no problem is reported.
    auto store = chooseRegistryStore(env, &problem);
    QVERIFY(store->description().contains(QStringLiteral("Outbridge.reg")));
    QVERIFY(problem.isEmpty());

    QVERIFY(QFile::copy(testpaths::testData(QStringLiteral("registry/regedit4/Outbridge.reg")),
                        app.path() + QStringLiteral("/Outbridge.reg")));
    // The store is chosen again after the file is copied in, and that choice reads the file.
    store = chooseRegistryStore(env, &problem);
    QCOMPARE(readValue(*store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("/srv/quantra"));

    // ~/.wine holding Quantra's keys comes first.
    WinePrefix wine(QStringLiteral("registry/wine64/system.reg"));
    // A ~/.wine holding the keys is taken before the .reg file.
    QVERIFY(QFile::link(wine.path(), home.path() + QStringLiteral("/.wine")));
    store = chooseRegistryStore(env, &problem);
    QCOMPARE(readValue(*store, systemKey, QStringLiteral("LASTUSER")), QStringLiteral("Ren\u00e9e"));

    // A WINEPREFIX without Quantra's keys yields to Outbridge.reg, whose drives it maps.
    QTemporaryDir other;
    writeFile(other.path() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(QDir(other.path()).mkpath(QStringLiteral("dosdevices")));
    env.winePrefix = other.path();
    store = chooseRegistryStore(env, &problem);
    QVERIFY(store->description().contains(QStringLiteral("Outbridge.reg")));
    // The description names the WINEPREFIX folder as well, since that prefix maps the .reg file's
    // drive letters.
    QVERIFY(store->description().contains(other.path()));

    // A broken Outbridge.reg is reported and the WINEPREFIX store answers.
    writeFile(app.path() + QStringLiteral("/Outbridge.reg"), "not a registry file");
    store = chooseRegistryStore(env, &problem);
    // The unreadable file is reported through problem instead of being thrown, and the WINEPREFIX
    // store is used.
    QVERIFY(problem.contains(QStringLiteral("Outbridge.reg")));
    QVERIFY(store->description().contains(QStringLiteral("system.reg")));
}

void TstRegistry::deeplyNestedKeysCostTheirSize_data()
{
    QTest::addColumn<bool>("wine");
    QTest::newRow("regedit") << false;
    QTest::newRow("wine") << true;
}

// A 60 KB file naming one key 20,000 levels deep. Storing every key path in full made it take
// gigabytes; the store must read it within a modest bound on memory, and delete it again.
void TstRegistry::deeplyNestedKeysCostTheirSize()
{
    QFETCH(bool, wine);
    constexpr int depth = 20000;
    // system.reg escapes backslashes in key names, so the Wine text joins levels with two
    // backslashes and the regedit text with one.
    const QString sep = wine ? QStringLiteral("\\\\") : QStringLiteral("\\");
    QString deep;
    for (int i = 0; i < depth; ++i)
        deep += sep + QStringLiteral("a");
    QString text;
    if (wine) {
        text = QStringLiteral("WINE REGISTRY Version 2\n\n[Software") + deep + QStringLiteral("] 1\n\"X\"=\"deep\"\n\n"
               "[Software\\\\Corvath Software Corp.\\\\Quantra\\\\2.0\\\\SYSTEM] 1\n\"DATAPATH\"=\"D:\\\\Q\"\n");
    } else {
        // The last line deletes SOFTWARE\a, with the whole deep chain under it, from the regedit
        // store; that is why the deep key is expected only for Wine.
        text = QStringLiteral("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE") + deep + QStringLiteral("]\r\n\"X\"=\"deep\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\r\n\"DATAPATH\"=\"D:\\\\Q\"\r\n"
               "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\a]\r\n");
    }
    const QByteArray data = text.toUtf8();
    // 20,000 levels of two or three bytes keep the file under 64 KiB.
    QVERIFY(data.size() < 64 * 1024);

#if defined(Q_OS_LINUX) && !defined(OUTBRIDGE_ASAN)
    // The address space may grow by 256 MiB at most while the file is read.
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the process's total size in pages.
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    struct rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_AS, &before), 0);
    struct rlimit bounded = before;
    // Bounds the address space at its present size plus 256 MiB, lowered to the hard limit when
    // that limit is smaller.
    bounded.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + 256ll * 1024 * 1024);
    if (before.rlim_max != RLIM_INFINITY && bounded.rlim_cur > before.rlim_max)
        bounded.rlim_cur = before.rlim_max;
    QCOMPARE(::setrlimit(RLIMIT_AS, &bounded), 0);
    // Lifts the bound again if a check returns early; the explicit restore below lifts it before
    // the checks themselves.
    const auto unbound = qScopeGuard([&before] { ::setrlimit(RLIMIT_AS, &before); });
#endif
    MemoryRegistryStore store;
    try {
        if (wine)
            WineRegistryStore::parse(data, TRegRoots::LOCAL_MACHINE, store, QStringLiteral("system.reg"));
        else
            RegeditFileStore::parse(data, store, QStringLiteral("Outbridge.reg"));
    } catch (const std::bad_alloc &) {
        QFAIL("reading the file ran out of memory");
    }
#if defined(Q_OS_LINUX) && !defined(OUTBRIDGE_ASAN)
    ::setrlimit(RLIMIT_AS, &before);
#endif

    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("D:\\Q"));
    // Rebuilds the deep key's path with single backslashes, as the store is read.
    const QString deepKey = QStringLiteral("SOFTWARE") + QString(deep).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    QCOMPARE(store.hasKey(TRegRoots::LOCAL_MACHINE, deepKey), wine);
    if (wine)
        QCOMPARE(readValue(store, deepKey, QStringLiteral("X")), QStringLiteral("deep"));
    // The first two levels exist only where the delete did not run, which is the Wine case.
    QVERIFY(store.hasKey(TRegRoots::LOCAL_MACHINE, QStringLiteral("SOFTWARE\\a\\a")) == wine);
}

void TstRegistry::refusesWhatIsNoRegistryFile_data()
{
    QTest::addColumn<bool>("wine");
    QTest::addColumn<QString>("kind");
    // Each format is checked against a pipe, a link to /dev/zero and a file far too large.
    for (const bool wine : {false, true}) {
        const char *format = wine ? "wine" : "regedit";
        QTest::addRow("%s-pipe", format) << wine << QStringLiteral("pipe");
        QTest::addRow("%s-link-to-endless-device", format) << wine << QStringLiteral("zero");
        QTest::addRow("%s-far-too-large", format) << wine << QStringLiteral("large");
    }
}

// A pipe blocked the reader for ever and a link to /dev/zero ate all memory: each is refused
// at once, naming the file.
void TstRegistry::refusesWhatIsNoRegistryFile()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, wine);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // WineRegistryStore is given the folder and reads system.reg inside it; RegeditFileStore is
    // given the file itself.
    const QString fileName = dir.filePath(wine ? QStringLiteral("system.reg") : QStringLiteral("Outbridge.reg"));
    if (kind == QLatin1String("pipe")) {
        QVERIFY(hostile::makePipe(fileName));
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), fileName));
    } else {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(wine ? "WINE REGISTRY Version 2\n" : "REGEDIT4\r\n") > 0);
        // A valid header, then the file is resized to 300 MiB; resize fills the rest with zero
        // bytes.
        QVERIFY(file.resize(qint64(300) << 20));
    }
    QString message;
    {
        // Watches the pipe while the store is built; blocked() is checked after the try ends.
        hostile::PipeWatchdog watchdog(fileName);
        try {
            // The bound lives inside the try, so it is lifted before the checks that follow.
            hostile::AddressSpaceBound bound(qint64(512) << 20);
            if (wine)
                WineRegistryStore store(dir.path());
            else
                RegeditFileStore store(fileName, QString());
        } catch (const Failure &failure) {
            message = failure.message();
        } catch (const std::bad_alloc &) {
            QFAIL("reading the registry file ran out of memory");
        }
        QVERIFY2(!watchdog.blocked(), "the reader waited on the pipe");
    }
    // Each kind of input must end in a Failure whose message names the file.
    QVERIFY2(message.contains(fileName), qPrintable(message));
#else
    QSKIP("pipes and devices in the file system are a Unix matter");
#endif
}

void TstRegistry::longHexValueReadsInOneSweep_data()
{
    QTest::addColumn<bool>("wine");
    QTest::newRow("regedit") << false;
    QTest::newRow("wine") << true;
}

// A hex value with a name of a megabyte, continued over a million lines, before the value
// that matters. Whether a line went on was asked of everything joined so far, which holds the
// name: hours at this size. No time is measured here; a reader that takes that long fails by
// the test's time limit.
void TstRegistry::longHexValueReadsInOneSweep()
{
    QFETCH(bool, wine);
    constexpr int lines = 1000000;
    // Both texts end their lines with a single \n from here on, in either format.
    QByteArray data = wine ? "WINE REGISTRY Version 2\n\n[Software\\\\Corvath Software Corp.\\\\Quantra\\\\2.0\\\\SYSTEM] 1\n"
                           : "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\r\n";
    // Header, the 1 MiB name, 7 bytes for each continuation line ("  4a,\" and \n) and some slack,
    // so the appends do not reallocate.
    data.reserve(data.size() + (1 << 20) + lines * 7 + 200);
    data += "\"" + QByteArray(1 << 20, 'N') + "\"=hex:00,\\\n";
    for (int i = 0; i < lines; ++i)
        data += "  4a,\\\n";
    // The continuation ends on a line with no trailing backslash, so the DATAPATH line after it
    // must be read as a value of its own.
    data += "  00\n";
    data += "\"DATAPATH\"=\"D:\\\\Q\"\n";

    MemoryRegistryStore store;
    if (wine)
        WineRegistryStore::parse(data, TRegRoots::LOCAL_MACHINE, store, QStringLiteral("system.reg"));
    else
        RegeditFileStore::parse(data, store, QStringLiteral("Outbridge.reg"));
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("D:\\Q"));
}

void TstRegistry::manyKeysCostTheirSize_data()
{
    QTest::addColumn<bool>("wine");
    QTest::newRow("regedit") << false;
    QTest::newRow("wine") << true;
}

// Some 4 MB of keys, each a thousand levels deep with names of their own: 700,000 keys.
// Each key kept hash tables of its own, some 600 bytes per byte of the file; the store must
// keep within a small multiple of the file.
void TstRegistry::manyKeysCostTheirSize()
{
    QFETCH(bool, wine);
    const QByteArray sep = wine ? "\\\\" : "\\";
    QByteArray data = wine ? "WINE REGISTRY Version 2\n" : "REGEDIT4\r\n";
    // Reserves the 4 MiB or so the loop writes, so the appends do not reallocate.
    data.reserve(4 << 20);
    for (int key = 0; key < 700; ++key) {
        data += wine ? "\n[Software" : "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE";
        for (int level = 0; level < 1000; ++level)
            data += sep + QByteArray::number(key * 1000 + level, 36).rightJustified(4, '0');
        data += wine ? "] 1\n\"X\"=\"deep\"\n" : "]\r\n\"X\"=\"deep\"\r\n";
    }
    data += wine ? "\n[Software\\\\Corvath Software Corp.\\\\Quantra\\\\2.0\\\\SYSTEM] 1\n\"DATAPATH\"=\"D:\\\\Q\"\n"
                 : "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\r\n\"DATAPATH\"=\"D:\\\\Q\"\r\n";
    // Five or six bytes per level times 700,000 levels puts the file above 3 MB in either format.
    QVERIFY(data.size() > 3000000);

    MemoryRegistryStore store;
    try {
        // The file, its text and the store: within 256 MiB, some 70 times the file (the
        // bound is set where the system lets a process limit its own address space).
#ifdef Q_OS_UNIX
        hostile::AddressSpaceBound bound(qint64(256) << 20);
#endif
        if (wine)
            WineRegistryStore::parse(data, TRegRoots::LOCAL_MACHINE, store, QStringLiteral("system.reg"));
        else
            RegeditFileStore::parse(data, store, QStringLiteral("Outbridge.reg"));
    } catch (const std::bad_alloc &) {
        QFAIL("reading the file ran out of memory");
    }
    // The value after all the deep keys must still read, so the parse ran to the end.
    QCOMPARE(readValue(store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("D:\\Q"));
}

void TstRegistry::storeChoiceInstalled()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows build reads the Windows registry, never a Wine prefix or a .reg file");
#endif
    // An installed program also finds Outbridge.reg in the user's settings folder; one
    // beside the executable still comes first.
    QTemporaryDir home;
    QTemporaryDir app;
    QTemporaryDir user;
    RegistryEnvironment env{QString(), home.path(), app.path(), user.path()};
    QVERIFY(QFile::copy(testpaths::testData(QStringLiteral("registry/regedit4/Outbridge.reg")),
                        user.path() + QStringLiteral("/Outbridge.reg")));
    QString problem;
    auto store = chooseRegistryStore(env, &problem);
    // With no file beside the program, the one in the user's settings folder is chosen and read.
    QVERIFY2(store->description().contains(user.path()), qPrintable(store->description()));
    QCOMPARE(readValue(*store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("/srv/quantra"));
    QVERIFY(problem.isEmpty());

    // A file holding only the header, put beside the program, takes precedence: its store is
    // chosen and has none of the keys.
    writeFile(app.path() + QStringLiteral("/Outbridge.reg"), "REGEDIT4\n");
    store = chooseRegistryStore(env, &problem);
    QVERIFY2(store->description().contains(app.path()), qPrintable(store->description()));
    QCOMPARE(readValue(*store, systemKey, QStringLiteral("DATAPATH")), QStringLiteral("<no key>"));
}

QTEST_GUILESS_MAIN(TstRegistry)
#include "tst_registry.moc"
