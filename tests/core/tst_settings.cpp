/*
 * Tests how the settings record TAppRec is loaded from, and saved back to, an INI file in the
 * application folder. Each test gets a fresh temporary folder with an "app" subfolder: folders()
 * describes it to InitAppRec, writeSettings and settingsBytes put and read the file's raw bytes,
 * and loaded() runs InitAppRec with a data-path finder that counts its calls. The tests cover
 * defaults without a file, clamping and case-insensitive keys on reading, and byte-exact keeping
 * of foreign content on saving. They also cover per-project phase marks, the order of steps in
 * DoneAppRec, and the window-place section that shares the file.
 */
#include "base/settings/apprec.h"
#include "base/settings/inifile.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/failure.h"
#include "base/records/takeoffrec.h"
#include "base/settings/windowplaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

// Each test works in a folder of its own that stands for the application folder.
class TstSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithDefaultsWithoutFile();
    void readsStoredValues_data();
    void readsStoredValues();
    void mixedCaseKeyIsOverwrittenOnSave();
    void roundTripsEverySetting();
    void newFileHoldsSectionsInOrder();
    void phaseMarksFollowSaveLog();
    void phaseMarksReadBack();
    void saveKeepsForeignContent();
    void rewriteForgetsOtherProjects();
    void doneAppRecClearsThenSaves();
    void doneAppRecSavesWhenClearingFails();
    void tempFolderFromEnvironment();
    void windowPlacesKeepToTheirSection();

private:
    AppFolders folders() const;
    void writeSettings(const QByteArray &bytes) const;
    QByteArray settingsBytes() const;
    TAppRec loaded();

    // Optional so init can make a new folder for each test and cleanup can delete it with reset.
    std::optional<QTemporaryDir> m_dir;
    TTakeoffRec m_env;
    // Lets tests prove InitAppRec asks for the data path exactly once.
    int m_findDataPathCalls = 0;
    FindDataPathFn m_findDataPath;
    // The "Temp" variable as it was before the test, or nullopt when it was unset, so cleanup can
    // restore or unset it exactly.
    std::optional<QByteArray> m_savedTemp;
};

void TstSettings::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("app")));
    m_env = TTakeoffRec();
    m_findDataPathCalls = 0;
    // Sets a fixed data path instead of searching the disk, and counts each call.
    m_findDataPath = [this](TTakeoffRec &env) {
        ++m_findDataPathCalls;
        env.DataPath = QStringLiteral("/data/quantra");
    };
    m_savedTemp = qEnvironmentVariableIsSet("Temp") ? std::optional(qgetenv("Temp")) : std::nullopt;
}

void TstSettings::cleanup()
{
    if (m_savedTemp)
        qputenv("Temp", *m_savedTemp);
    else
        qunsetenv("Temp");
    // InitAppRec moved the program's log into the test folder, which goes now.
    DiagnosticLog::global().setFileName(QString());
    m_dir.reset();
}

AppFolders TstSettings::folders() const
{
    AppFolders result;
    // Given with a trailing "/" and forward slashes; the expectations at the first test show
    // InitAppRec stores it without the slash and with native separators.
    result.appPath = m_dir->filePath(QStringLiteral("app")) + QLatin1Char('/');
    result.tempPath = m_dir->filePath(QStringLiteral("temp"));
    result.baseName = QStringLiteral("outbridge");
    return result;
}

void TstSettings::writeSettings(const QByteArray &bytes) const
{
    QFile file(m_dir->filePath(QStringLiteral("app/Outbridge.INI")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TstSettings::settingsBytes() const
{
    QFile file(m_dir->filePath(QStringLiteral("app/Outbridge.INI")));
    // A missing file reads as empty bytes rather than failing, so tests can check that nothing was
    // written.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

TAppRec TstSettings::loaded()
{
    TAppRec app;
    InitAppRec(app, m_env, folders(), m_findDataPath);
    return app;
}

void TstSettings::startsWithDefaultsWithoutFile()
{
    // Set before loading to show that InitAppRec resets the takeoff record.
    m_env.UserName = QStringLiteral("left over");
    const TAppRec app = loaded();
    const QString appPath = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("app")));
    const QString sep = QDir::separator();

    QCOMPARE(app.AppPath, appPath);
    QCOMPARE(app.TempPath, QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("temp"))));
    // The run's own working folder, in the temporary folder when no other root is given.
    QVERIFY2(app.MyTemp.startsWith(app.TempPath + sep + QStringLiteral("outbridge-")), qPrintable(app.MyTemp));
    QVERIFY(QFileInfo(app.MyTemp).isDir());
    QCOMPARE(app.PrivRoot, appPath + sep + QStringLiteral("Priv"));
    QCOMPARE(app.PrivPath, app.PrivRoot + sep + QStringLiteral("outbridge"));
    // The private folder's path is worked out but not created when loading.
    QVERIFY(!QFileInfo::exists(app.PrivRoot));

    QVERIFY(!app.SaveLog && !app.ShowXml && !app.FlatLocation && !app.MustHaveExport);
    QVERIFY(!app.IncLabor && !app.IncLaborL1 && !app.IncMaterial && !app.AutoFE);
    QVERIFY(!app.INCMILELOG && !app.INCREFLOG);
    QCOMPARE(app.ContactType, 1);
    QCOMPARE(app.NodeTrunc, 12);
    QCOMPARE(app.MILEINDEX, 0);
    QCOMPARE(app.Inbox, appPath + sep + QStringLiteral("MVInbox"));
    QCOMPARE(app.FE_Left, QStringLiteral("Left Fin End"));
    QCOMPARE(app.FE_Right, QStringLiteral("Right Fin End"));

    // -1 means no phase chosen; the counts start at zero and the lists empty.
    QCOMPARE(app.Export.PhaseIndex, -1);
    QCOMPARE(app.Export.LinkPhs, -1);
    QCOMPARE(app.Export.ItemLines, 0);
    QCOMPARE(app.Export.PhaseCount, 0);
    QCOMPARE(app.Export.ExportCount, 0);
    QVERIFY(app.Export.ExportName.isEmpty());
    QVERIFY(app.Export.RecentPhases.isEmpty());
    QVERIFY(app.Export.Phases.isEmpty());

    // The takeoff record is reset, then the data folder is found.
    QVERIFY(m_env.UserName.isEmpty());
    QCOMPARE(m_env.SystemName, QStringLiteral("QuantraSystem"));
    QCOMPARE(m_findDataPathCalls, 1);
    QCOMPARE(m_env.DataPath, QStringLiteral("/data/quantra"));

    // Loading writes nothing; the diagnostic log now lives in the application folder.
    QVERIFY(!QFileInfo::exists(SettingsFileName(app)));
    // After loading, the diagnostic log's file name points into the application folder, which is
    // why cleanup clears it.
    QCOMPARE(DiagnosticLog::global().fileName(), appPath + sep + QStringLiteral("DEBUG.LOG"));
}

void TstSettings::readsStoredValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Out-of-range numbers and non-numbers both fall back to 1, while 4 is kept.
    QTest::newRow("contact-type-0") << QByteArray("[SYSTEM]\r\nContactType=0\r\n") << "ContactType" << QVariant(1);
    QTest::newRow("contact-type-7") << QByteArray("[SYSTEM]\r\nContactType=7\r\n") << "ContactType" << QVariant(1);
    QTest::newRow("contact-type-4") << QByteArray("[SYSTEM]\r\nContactType=4\r\n") << "ContactType" << QVariant(4);
    QTest::newRow("contact-type-text") << QByteArray("[SYSTEM]\r\nContactType=two\r\n") << "ContactType" << QVariant(1);
    // NodeTrunc differs: 5 and 30 become 10, 8 and 24 are kept, but a non-number gives the default
    // 12.
    QTest::newRow("node-trunc-5") << QByteArray("[SYSTEM]\r\nNodeTrunc=5\r\n") << "NodeTrunc" << QVariant(10);
    QTest::newRow("node-trunc-30") << QByteArray("[SYSTEM]\r\nNodeTrunc=30\r\n") << "NodeTrunc" << QVariant(10);
    QTest::newRow("node-trunc-8") << QByteArray("[SYSTEM]\r\nNodeTrunc=8\r\n") << "NodeTrunc" << QVariant(8);
    QTest::newRow("node-trunc-24") << QByteArray("[SYSTEM]\r\nNodeTrunc=24\r\n") << "NodeTrunc" << QVariant(24);
    QTest::newRow("node-trunc-text") << QByteArray("[SYSTEM]\r\nNodeTrunc=x\r\n") << "NodeTrunc" << QVariant(12);
    // Section and key names are matched without regard to case.
    QTest::newRow("autofe-lower") << QByteArray("[SYSTEM]\r\nautofe=1\r\n") << "AutoFE" << QVariant(true);
    QTest::newRow("autofe-mixed") << QByteArray("[system]\r\nAutoFe=1\r\n") << "AutoFE" << QVariant(true);
    // Any number other than zero reads as true; a word such as "True" is not a number and leaves
    // the default false.
    QTest::newRow("bool-any-number") << QByteArray("[SYSTEM]\r\nSaveLog=-1\r\n") << "SaveLog" << QVariant(true);
    QTest::newRow("bool-word-default") << QByteArray("[SYSTEM]\r\nSaveLog=True\r\n") << "SaveLog" << QVariant(false);
    // An empty Inbox falls back to the folder under the application path, whereas an empty FE_Left
    // is kept empty.
    QTest::newRow("inbox-empty") << QByteArray("[MICROVELLUM]\r\nInbox=\r\n") << "Inbox" << QVariant(QStringLiteral("<default>"));
    QTest::newRow("inbox-stored") << QByteArray("[MICROVELLUM]\r\nInbox=D:\\MV\\Inbox\r\n") << "Inbox" << QVariant(QStringLiteral("D:\\MV\\Inbox"));
    QTest::newRow("fe-left-empty-kept") << QByteArray("[MICROVELLUM]\r\nFE_Left=\r\n") << "FE_Left" << QVariant(QString());
    QTest::newRow("milestone-any") << QByteArray("[OPTIONS]\r\nMILEINDEX=5\r\n") << "MILEINDEX" << QVariant(5);
    // A known key under the wrong section is ignored.
    QTest::newRow("key-in-wrong-section") << QByteArray("[OPTIONS]\r\nIncLabor=1\r\n") << "IncLabor" << QVariant(false);
}

void TstSettings::readsStoredValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    writeSettings(file);
    const TAppRec app = loaded();
    // Maps each field name to its loaded value so one test body serves every row; Inbox becomes
    // "<default>" when it equals the built path, so rows need not know the temporary folder.
    const QHash<QString, QVariant> fields = {
        {QStringLiteral("ContactType"), app.ContactType},
        {QStringLiteral("NodeTrunc"), app.NodeTrunc},
        {QStringLiteral("AutoFE"), app.AutoFE},
        {QStringLiteral("SaveLog"), app.SaveLog},
        {QStringLiteral("IncLabor"), app.IncLabor},
        {QStringLiteral("Inbox"), app.Inbox == app.AppPath + QDir::separator() + QStringLiteral("MVInbox")
                                      ? QStringLiteral("<default>") : app.Inbox},
        {QStringLiteral("FE_Left"), app.FE_Left},
        {QStringLiteral("MILEINDEX"), app.MILEINDEX},
    };
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

void TstSettings::mixedCaseKeyIsOverwrittenOnSave()
{
    // The key is stored in lower case with blanks around "=".
    writeSettings("[SYSTEM]\r\nSaveLog=0\r\nautofe = 1\r\n");
    TAppRec app = loaded();
    QVERIFY(app.AutoFE);
    app.AutoFE = false;
    SaveSettings(app, m_env);

    const QByteArray bytes = settingsBytes();
    // Saving rewrites the value in place, keeping the stored spelling and spacing, and adds no
    // second AutoFE key.
    QVERIFY2(bytes.contains("\r\nautofe = 0\r\n"), bytes.constData());
    QCOMPARE(bytes.count("utoFE"), 0);
    QCOMPARE(bytes.toLower().count("autofe"), 1);
}

void TstSettings::roundTripsEverySetting()
{
    TAppRec app = loaded();
    app.SaveLog = true;
    app.ShowXml = true;
    app.FlatLocation = true;
    app.MustHaveExport = true;
    app.IncLabor = true;
    app.IncLaborL1 = true;
    app.IncMaterial = true;
    app.AutoFE = true;
    app.ContactType = 3;
    app.NodeTrunc = 16;
    app.INCMILELOG = true;
    app.INCREFLOG = true;
    app.MILEINDEX = 6;
    app.Inbox = QStringLiteral("C:\\MicroVellum\\Inbox");
    // A non-ASCII letter and a semicolon inside a value must survive writing and reading.
    app.FE_Left = QStringLiteral("Fin G\u00e4uche; links");
    app.FE_Right = QStringLiteral("\"Right\"");
    SaveSettings(app, m_env);

    const TAppRec back = loaded();
    QCOMPARE(back.SaveLog, true);
    QCOMPARE(back.ShowXml, true);
    QCOMPARE(back.FlatLocation, true);
    QCOMPARE(back.MustHaveExport, true);
    QCOMPARE(back.IncLabor, true);
    QCOMPARE(back.IncLaborL1, true);
    QCOMPARE(back.IncMaterial, true);
    QCOMPARE(back.AutoFE, true);
    QCOMPARE(back.ContactType, 3);
    QCOMPARE(back.NodeTrunc, 16);
    QCOMPARE(back.INCMILELOG, true);
    QCOMPARE(back.INCREFLOG, true);
    QCOMPARE(back.MILEINDEX, 6);
    QCOMPARE(back.Inbox, app.Inbox);
    QCOMPARE(back.FE_Left, app.FE_Left);
    // One pair of enclosing quotes is taken off on reading, as Windows does.
    QCOMPARE(back.FE_Right, QStringLiteral("Right"));
}

void TstSettings::newFileHoldsSectionsInOrder()
{
    TAppRec app = loaded();
    app.SaveLog = true;
    // Two saves under different open projects, to see where their sections land.
    app.Export.RecentPhases = {QStringLiteral("4")};
    m_env.ProjectOpen = true;
    m_env.ProjectShortName = QStringLiteral("Harbor");
    SaveSettings(app, m_env);
    m_env.ProjectShortName = QStringLiteral("Alder");
    SaveSettings(app, m_env);

    const IniFile ini(SettingsFileName(app));
    // The three fixed sections come first in that order, then each project's section in the order
    // it was first saved.
    QCOMPARE(ini.sections(), QStringList({QStringLiteral("SYSTEM"), QStringLiteral("MICROVELLUM"),
                                          QStringLiteral("OPTIONS"), QStringLiteral("Harbor"),
                                          QStringLiteral("Alder")}));
    QCOMPARE(ini.keys(QStringLiteral("SYSTEM")),
             QStringList({QStringLiteral("SaveLog"), QStringLiteral("ShowXml"), QStringLiteral("FlatLocation"),
                          QStringLiteral("MustHaveExport"), QStringLiteral("IncLabor"), QStringLiteral("IncLaborL1"),
                          QStringLiteral("IncMaterial"), QStringLiteral("AutoFE"), QStringLiteral("ContactType"),
                          QStringLiteral("NodeTrunc")}));
    QCOMPARE(ini.keys(QStringLiteral("MICROVELLUM")),
             QStringList({QStringLiteral("Inbox"), QStringLiteral("FE_Left"), QStringLiteral("FE_Right")}));
    QCOMPARE(ini.keys(QStringLiteral("OPTIONS")),
             QStringList({QStringLiteral("INCMILELOG"), QStringLiteral("INCREFLOG"), QStringLiteral("MILEINDEX")}));
    // A project section holds only the recent-phase list and the chosen phase index.
    QCOMPARE(ini.keys(QStringLiteral("Harbor")), QStringList({QStringLiteral("MRU_PHASE"), QStringLiteral("PHASE_INDEX")}));
    // Booleans are written as 1 or 0 and lines end in CR LF.
    QVERIFY(settingsBytes().startsWith("[SYSTEM]\r\nSaveLog=1\r\nShowXml=0\r\n"));
}

void TstSettings::phaseMarksFollowSaveLog()
{
    // Marks stored earlier for the project, under a section whose name differs in case from the
    // one used when saving.
    const QByteArray stored = "[SYSTEM]\r\nSaveLog=0\r\n\r\n[Harbor]\r\nMRU_PHASE=4,5\r\nPHASE_INDEX=2\r\n";
    writeSettings(stored);
    TAppRec app = loaded();
    QVERIFY(!app.SaveLog);
    m_env.ProjectOpen = true;
    m_env.ProjectShortName = QStringLiteral("harbor");
    app.Export.RecentPhases = {QStringLiteral("9")};
    app.Export.PhaseIndex = 0;
    SaveSettings(app, m_env);

    // SaveLog off: the project's earlier marks stay exactly as they were.
    QVERIFY(settingsBytes().contains("[Harbor]\r\nMRU_PHASE=4,5\r\nPHASE_INDEX=2\r\n"));

    // No project open: nothing is written for one either.
    app.SaveLog = true;
    m_env.ProjectOpen = false;
    SaveSettings(app, m_env);
    QVERIFY(settingsBytes().contains("[Harbor]\r\nMRU_PHASE=4,5\r\nPHASE_INDEX=2\r\n"));

    // SaveLog on with the project open: the same entries are overwritten.
    m_env.ProjectOpen = true;
    SaveSettings(app, m_env);
    // The lower-case project name matched the stored "[Harbor]" section, whose spelling is kept
    // while its values are replaced.
    QVERIFY(settingsBytes().contains("[Harbor]\r\nMRU_PHASE=9\r\nPHASE_INDEX=0\r\n"));
}

void TstSettings::phaseMarksReadBack()
{
    TAppRec app = loaded();
    app.SaveLog = true;
    app.Export.RecentPhases = {QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("3")};
    app.Export.PhaseIndex = 2;
    m_env.ProjectOpen = true;
    m_env.ProjectShortName = QStringLiteral("Riverside");
    SaveSettings(app, m_env);
    // The recent phases are joined with commas in list order.
    QVERIFY(settingsBytes().contains("[Riverside]\r\nMRU_PHASE=12,15,3\r\nPHASE_INDEX=2\r\n"));

    TAppRec back = loaded();
    // Looking the project up in upper case still finds its section.
    LoadProjectPhaseMarks(back, QStringLiteral("RIVERSIDE"));
    QCOMPARE(back.Export.RecentPhases, app.Export.RecentPhases);
    QCOMPARE(back.Export.PhaseIndex, 2);

    // A project never saved starts with no marks and no phase chosen.
    LoadProjectPhaseMarks(back, QStringLiteral("Elsewhere"));
    QVERIFY(back.Export.RecentPhases.isEmpty());
    QCOMPARE(back.Export.PhaseIndex, -1);

    // An empty list is stored as an empty text and reads back empty.
    app.Export.RecentPhases.clear();
    m_env.ProjectOpen = true;    // loading reset the takeoff record
    m_env.ProjectShortName = QStringLiteral("Riverside");
    // An empty list is written as an empty value, not left out.
    SaveSettings(app, m_env);
    LoadProjectPhaseMarks(back, QStringLiteral("Riverside"));
    QVERIFY(back.Export.RecentPhases.isEmpty());
}

void TstSettings::saveKeepsForeignContent()
{
    // A comment line and an unknown key with backslashes, placed before a known key, must all stay
    // where they are.
    const QByteArray stored = "; kept\r\n[SYSTEM]\r\nCustom=C:\\Keep\\This\r\nSaveLog=1\r\n\r\n[Other]\r\nA=1\r\n";
    writeSettings(stored);
    TAppRec app = loaded();
    SaveSettings(app, m_env);
    const QByteArray bytes = settingsBytes();
    // Known keys missing from the file are added after the existing ones in their section, here
    // ShowXml after SaveLog.
    QVERIFY(bytes.startsWith("; kept\r\n[SYSTEM]\r\nCustom=C:\\Keep\\This\r\nSaveLog=1\r\nShowXml=0\r\n"));
    QVERIFY(bytes.contains("\r\n[Other]\r\nA=1\r\n"));

    // Saving what was loaded changes nothing the second time.
    SaveSettings(app, m_env);
    QCOMPARE(settingsBytes(), bytes);
}

void TstSettings::rewriteForgetsOtherProjects()
{
    TAppRec app = loaded();
    // No file: nothing is created.
    RewriteSettingsFile(app, m_env);
    QVERIFY(!QFileInfo::exists(SettingsFileName(app)));

    writeSettings("[SYSTEM]\r\nSaveLog=1\r\n[Old]\r\nMRU_PHASE=1\r\nPHASE_INDEX=0\r\n");
    app = loaded();
    m_env.ProjectOpen = true;
    m_env.ProjectShortName = QStringLiteral("Current");
    app.Export.PhaseIndex = 3;
    // Rewriting drops the sections of other projects and writes only the open one's marks.
    RewriteSettingsFile(app, m_env);

    const IniFile ini(SettingsFileName(app));
    QVERIFY(!ini.sectionExists(QStringLiteral("Old")));
    QCOMPARE(ini.readString(QStringLiteral("Current"), QStringLiteral("MRU_PHASE"), QStringLiteral("<none>")), QString());
    QCOMPARE(ini.readInteger(QStringLiteral("Current"), QStringLiteral("PHASE_INDEX"), 0), 3);
}

void TstSettings::doneAppRecClearsThenSaves()
{
    TAppRec app = loaded();
    app.ShowXml = true;
    app.Export.Phases = {TPhaseRec{QStringLiteral("Phase 1"), QString(), 12, true}};
    app.Export.RecentPhases = {QStringLiteral("12")};
    bool fileExistedAtClear = true;
    // The callback runs inside DoneAppRec and records whether the file exists at that moment,
    // showing that clearing comes before saving.
    DoneAppRec(app, m_env, [&] { fileExistedAtClear = QFileInfo::exists(SettingsFileName(app)); });

    // The settings were saved afterwards, and the export phase lists are emptied.
    QVERIFY(!fileExistedAtClear);
    QVERIFY(IniFile(SettingsFileName(app)).readBool(QStringLiteral("SYSTEM"), QStringLiteral("ShowXml"), false));
    QVERIFY(app.Export.Phases.isEmpty());
    QVERIFY(app.Export.RecentPhases.isEmpty());
}

void TstSettings::doneAppRecSavesWhenClearingFails()
{
    TAppRec app = loaded();
    app.IncLabor = true;
    app.Export.Phases = {TPhaseRec{QStringLiteral("Phase 1"), QString(), 12, false}};
    // The clearing step throws; DoneAppRec still saves the settings and empties Phases, and the
    // Failure reaches the caller.
    QVERIFY_THROWS_EXCEPTION(Failure, DoneAppRec(app, m_env, [] { throw Failure(QStringLiteral("xTkItems.db is locked")); }));
    QVERIFY(IniFile(SettingsFileName(app)).readBool(QStringLiteral("SYSTEM"), QStringLiteral("IncLabor"), false));
    QVERIFY(app.Export.Phases.isEmpty());
}

void TstSettings::tempFolderFromEnvironment()
{
    const QString temp = QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("mytemp")));
    // "Temp" is given with a trailing separator.
    qputenv("Temp", (temp + QDir::separator()).toLocal8Bit());
    // fromEnvironment keeps the separator as given, but InitAppRec stores the folder without it.
    QCOMPARE(QDir::toNativeSeparators(AppFolders::fromEnvironment().tempPath), temp + QDir::separator());
    AppFolders fromEnv = AppFolders::fromEnvironment();
    fromEnv.appPath = folders().appPath;
    fromEnv.paths = AppPaths::decide(fromEnv.appPath, true);
    TAppRec app;
    InitAppRec(app, m_env, fromEnv, m_findDataPath);
    QCOMPARE(app.TempPath, temp);

#ifndef Q_OS_WIN
    // Without "Temp" the system's temporary folder stands in, never the root.
    qunsetenv("Temp");
    // Without the variable, Qt's temporary folder is used and the result is never empty.
    QCOMPARE(AppFolders::fromEnvironment().tempPath, QDir::tempPath());
    QVERIFY(!AppFolders::fromEnvironment().tempPath.isEmpty());
#endif
    QCOMPARE(AppFolders::fromEnvironment().appPath, QCoreApplication::applicationDirPath());
    // The base name comes from the running executable's name.
    QCOMPARE(AppFolders::fromEnvironment().baseName, QStringLiteral("tst_settings"));
    // The test program's folder in the build tree can be written: a portable copy.
    QCOMPARE(AppFolders::fromEnvironment().paths.programFolder,
             QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    QVERIFY(!AppFolders::fromEnvironment().paths.installed());
}

void TstSettings::windowPlacesKeepToTheirSection()
{
    // A settings file with the program's settings and a project's phase marks.
    writeSettings("[SYSTEM]\r\nSaveLog=1\r\n[Harbour]\r\nMRU_PHASE=3\r\nPHASE_INDEX=2\r\n");
    const QString file = m_dir->filePath(QStringLiteral("app/Outbridge.INI"));
    // With no window section yet, reading gives an empty last project.
    QCOMPARE(ReadWindowPlaces(file).lastProject, QString());

    WindowPlaces places;
    // Binary geometry with an explicit length, since the bytes include a zero that would end a
    // plain C string.
    places.mainGeometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03geometry", 14);
    places.exportGeometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03export", 12);
    // Blanks, a hyphen and an ampersand in values must survive the text file.
    places.lastProject = QStringLiteral("Harbourview Condominiums - Towers A & B");
    places.projectListOrder = QStringLiteral("SHORTNAME ASC, LONGNAME DESC");
    places.columns.insert(QStringLiteral("wwGridMaterials"), {250, 150, 170, 80, 90, 260});
    places.columns.insert(QStringLiteral("dbGridProjects"), {300, 140});
    WriteWindowPlaces(file, places);

    // Every field written must read back equal, including the per-grid width lists.
    const WindowPlaces read = ReadWindowPlaces(file);
    QCOMPARE(read.mainGeometry, places.mainGeometry);
    QCOMPARE(read.exportGeometry, places.exportGeometry);
    QCOMPARE(read.lastProject, places.lastProject);
    QCOMPARE(read.projectListOrder, places.projectListOrder);
    QCOMPARE(read.columns, places.columns);

    // The settings and the project's marks are untouched, and the places live in a section
    // no project folder can be named.
    const IniFile ini(file);
    QCOMPARE(ini.readString(QStringLiteral("SYSTEM"), QStringLiteral("SaveLog")), QStringLiteral("1"));
    QCOMPARE(ini.readString(QStringLiteral("Harbour"), QStringLiteral("MRU_PHASE")), QStringLiteral("3"));
    // The window section is appended after the existing ones, and the others keep their order.
    QCOMPARE(ini.sections(), (QStringList{QStringLiteral("SYSTEM"), QStringLiteral("Harbour"), WindowPlaces::Section}));
    QVERIFY(WindowPlaces::Section.contains(QLatin1Char(':')));
    // A settings load and save leave the places alone.
    TAppRec app = loaded();
    SaveSettings(app, m_env);
    QCOMPARE(ReadWindowPlaces(file).columns, places.columns);

    // Widths that are not numbers are left out rather than read as zero.
    IniFile edited(file);
    // A width list with a non-number drops the whole grid's entry.
    edited.writeString(WindowPlaces::Section, QStringLiteral("Columns.wwDBGrid1"), QStringLiteral("10,x,30"));
    edited.save();
    QVERIFY(!ReadWindowPlaces(file).columns.contains(QStringLiteral("wwDBGrid1")));
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
