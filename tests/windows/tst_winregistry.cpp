// The Windows registry store against real keys under HKEY_LOCAL_MACHINE, imported with
// regedit the way an administrator would: the 32-bit view (WOW6432Node, where the 32-bit
// Quantra keeps its keys on 64-bit Windows) is read first, then the native view.
#include "takeoff/registry.h"
#include "takeoff/registrychoice.h"
#include "takeoff/windowsregistrystore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

namespace {

// Written without WOW6432Node: the view flag given to each call decides which copy of the key is
// meant.
const QString testKey = QStringLiteral("SOFTWARE\\Outbridge Tests");
const QString quantraKey = QStringLiteral("SOFTWARE\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM");

// A regedit export file as Windows writes it: UTF-16 with a byte-order mark, CRLF.
QByteArray regeditFile(const QString &text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // These two bytes are the UTF-16 little-endian byte-order mark. QString stores code units in
    // host order, which is little-endian on Windows, so the raw bytes appended next match the
    // mark.
    QByteArray bytes("\xff\xfe", 2);
    // Two bytes per code unit and no terminating zero. For example, "ab" adds 4 bytes after the
    // mark.
    bytes.append(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
    return bytes;
}

// Deletes one key in the chosen view only. A key that is already gone counts as success, so
// cleanup can run before the keys exist or run twice.
bool deleteTree(REGSAM view, const QString &path)
{
    const LONG rc = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.utf16()), view, 0);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

void deleteTestKeys()
{
    // Leaves first: RegDeleteKeyEx removes keys without subkeys only.
    for (const REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
        for (const QString &leaf : {QStringLiteral("Only64"), QStringLiteral("Only32"), QStringLiteral("Both"),
                                    QStringLiteral("Created")})
            deleteTree(view, testKey + QLatin1Char('\\') + leaf);
        // The parent goes last in each view, after all its leaves are gone.
        deleteTree(view, testKey);
    }
}

// Putting the view flag into the access rights makes the check look at that one view only.
bool keyExists(REGSAM view, const QString &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(path.utf16()), 0, KEY_READ | view, &key)
        != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

// Imports fixed keys into both registry views with regedit, then checks which view
// WindowsRegistryStore reads, which value types it treats as text, where it creates keys, and what
// chooseRegistryStore picks.
class TstWinRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsTheViewQuantraUses_data();
    void readsTheViewQuantraUses();
    void onlyTextValuesCount();
    void createdKeysGoToThe32BitView();
    void theProgramReadsQuantrasKeys();

private:
    QTemporaryDir m_dir;
};

void TstWinRegistry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Removes keys left by an aborted earlier run, so the import starts from a known state and the
    // "Created" test finds no key.
    deleteTestKeys();
    // Written by the 64-bit regedit: "WOW6432Node" below SOFTWARE is the 32-bit view.
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Outbridge Tests\\Only64]\n"
        "\"Where\"=\"native\"\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Outbridge Tests\\Only32]\n"
        "\"Where\"=\"32-bit\"\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Outbridge Tests\\Both]\n"
        "\"Where\"=\"native\"\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Outbridge Tests\\Both]\n"
        "\"Where\"=\"32-bit\"\n"
        "\"Name\"=\"Fr\u00e4sen \u2013 K\u00fcche\"\n"
        "\"Count\"=dword:00000007\n"
        "\"Raw\"=hex:41,00,42,00\n"
        // REG_EXPAND_SZ "%SystemRoot%\x", as regedit writes it: UTF-16 bytes, the zero included.
        "\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,5c,00,78,00,00,00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\n"
        "\"DATAPATH\"=\"C:\\\\Quantra Data\"\n"
        "\"LASTUSER\"=\"anna\"\n");
    const QString file = m_dir.filePath(QStringLiteral("keys.reg"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(regeditFile(text));
    out.close();
    // /S imports without asking. The key is still checked afterwards, and the tests are skipped
    // unless the 32-bit copy actually appeared.
    QCOMPARE(QProcess::execute(QStringLiteral("regedit.exe"), {QStringLiteral("/S"), QDir::toNativeSeparators(file)}),
             0);
    if (!keyExists(KEY_WOW64_32KEY, testKey + QStringLiteral("\\Only32")))
        QSKIP("regedit could not write HKEY_LOCAL_MACHINE (the test needs an administrator)");
}

void TstWinRegistry::cleanupTestCase()
{
    deleteTestKeys();
    // The import created quantraKey outside testKey, so it is removed on its own, in the 32-bit
    // view where the import put it.
    deleteTree(KEY_WOW64_32KEY, quantraKey);
}

void TstWinRegistry::readsTheViewQuantraUses_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("where");
    QTest::newRow("32-bit view only") << QStringLiteral("Only32") << QStringLiteral("32-bit");
    QTest::newRow("native view only") << QStringLiteral("Only64") << QStringLiteral("native");
    QTest::newRow("both: the 32-bit view wins") << QStringLiteral("Both") << QStringLiteral("32-bit");
    // "Missing" was imported into neither view, so opening it without creating must give null. The
    // empty "where" marks that expectation.
    QTest::newRow("in neither") << QStringLiteral("Missing") << QString();
}

void TstWinRegistry::readsTheViewQuantraUses()
{
    QFETCH(QString, key);
    QFETCH(QString, where);
    WindowsRegistryStore store;
    const std::unique_ptr<RegistryKey> opened = store.openKey(TRegRoots::LOCAL_MACHINE,
                                                              testKey + QLatin1Char('\\') + key, false);
    // Compares whether a key came back with whether a value is expected, so a stray open key fails
    // as much as a missing one.
    QCOMPARE(opened != nullptr, !where.isEmpty());
    if (opened) {
        QCOMPARE(opened->readString(QStringLiteral("Where")), where);
        // Value names match without regard to case, as on Windows.
        QCOMPARE(opened->readString(QStringLiteral("WHERE")), where);
    }
}

void TstWinRegistry::onlyTextValuesCount()
{
    WindowsRegistryStore store;
    const std::unique_ptr<RegistryKey> key = store.openKey(TRegRoots::LOCAL_MACHINE,
                                                           QStringLiteral("\\") + testKey + QStringLiteral("\\Both"), false);
    QVERIFY(key);
    QCOMPARE(key->readString(QStringLiteral("Name")), QStringLiteral("Fr\u00e4sen \u2013 K\u00fcche"));
    QVERIFY(key->valueExists(QStringLiteral("Expand")));
    // The REG_EXPAND_SZ value counts as text and comes back as stored, with %SystemRoot% not
    // expanded.
    QCOMPARE(key->readString(QStringLiteral("Expand")), QStringLiteral("%SystemRoot%\\x"));
    // "Count" is a REG_DWORD, "Raw" is REG_BINARY and "Nothing" was never written. All three must
    // report no value and read as an empty string.
    for (const QString &name : {QStringLiteral("Count"), QStringLiteral("Raw"), QStringLiteral("Nothing")}) {
        QVERIFY2(!key->valueExists(name), qPrintable(name));
        QCOMPARE(key->readString(name), QString());
    }
}

void TstWinRegistry::createdKeysGoToThe32BitView()
{
    const QString path = testKey + QStringLiteral("\\Created");
    WindowsRegistryStore store;
    // This open without creating must fail. It relies on initTestCase having deleted any earlier
    // "Created" key.
    QVERIFY(!store.openKey(TRegRoots::LOCAL_MACHINE, path, false));
    QVERIFY(store.openKey(TRegRoots::LOCAL_MACHINE, path, true));
    QVERIFY(keyExists(KEY_WOW64_32KEY, path));
    // The created key lands in the 32-bit view alone, the same view the store reads first, so the
    // next open finds it.
    QVERIFY(!keyExists(KEY_WOW64_64KEY, path));
    QVERIFY(store.openKey(TRegRoots::LOCAL_MACHINE, path, false));
}

void TstWinRegistry::theProgramReadsQuantrasKeys()
{
    // The store the program picks on Windows is the registry itself, whatever lies beside it.
    RegistryEnvironment env;
    env.appFolder = m_dir.path();
    QFile beside(m_dir.filePath(QStringLiteral("Outbridge.reg")));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    // This file gives DATAPATH a different value, so reading the imported value below shows that
    // the store answered from the registry, not from this file.
    beside.write(regeditFile(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Corvath Software Corp.\\Quantra\\2.0\\SYSTEM]\n"
                                            "\"DATAPATH\"=\"D:\\\\Elsewhere\"\n")));
    beside.close();
    QString problem;
    const std::unique_ptr<RegistryStore> store = chooseRegistryStore(env, &problem);
    QVERIFY(store);
    // An empty problem string means the choice met no difficulty to report.
    QVERIFY(problem.isEmpty());
    QVERIFY(holdsQuantraKeys(*store));
    Registry reg(*store);
    reg.setRootKey(TRegRoots::LOCAL_MACHINE);
    // quantraKey has no WOW6432Node in it; the store finds the copy that regedit put in the 32-bit
    // view.
    QVERIFY(reg.openKey(quantraKey, false));
    QCOMPARE(reg.readString(QStringLiteral("DATAPATH")), QStringLiteral("C:\\Quantra Data"));
    // "LastUser" against the imported "LASTUSER" checks the case rule again, this time through
    // Registry.
    QCOMPARE(reg.readString(QStringLiteral("LastUser")), QStringLiteral("anna"));
}

QTEST_GUILESS_MAIN(TstWinRegistry)
#include "tst_winregistry.moc"
