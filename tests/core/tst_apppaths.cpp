/*
 * Checks where the program keeps its settings, logs, private folder and inbox in two modes:
 * portable, with everything in the program's folder, and installed, with everything in the user's
 * XDG folders and home. init gives each test function a fresh temporary folder holding program and
 * temp, and cleanup deletes it after clearing the global diagnostic log's file. Within a test, a
 * UserEnvironment points HOME and the XDG variables below that folder, so AppPaths::decide and
 * start see only that user. The tests compare the decided paths, start the settings, save or log,
 * and list which files appeared where.
 */
#include "base/settings/apprec.h"
#include "base/toolbox/diagnosticlog.h"
#include "base/apppaths.h"
#include "base/records/takeoffrec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One user's XDG folders and home inside a temporary folder, in effect while it lives.
class UserEnvironment
{
public:
    // Each variable's value, and whether it was set, is saved before any is changed. Of the new
    // folders only home is made, leaving config, state and data for the code under test, so the
    // tests can tell whether it wrote there.
    explicit UserEnvironment(const QString &root)
        : m_root(root)
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(root + u"/home"_s);
        qputenv("HOME", QFile::encodeName(root + u"/home"_s));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + u"/config"_s));
        qputenv("XDG_STATE_HOME", QFile::encodeName(root + u"/state"_s));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + u"/data"_s));
        // The system's data folders too: an installed package's /usr/share/outbridge must not
        // stand in for the one beside the program under test.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + u"/system-data"_s));
    }
    // A variable that was unset before is removed again rather than given an empty value, so the
    // next test sees the environment as it was.
    ~UserEnvironment()
    {
        for (const Saved &s : std::as_const(m_saved)) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    QString path(const QString &relative) const { return QDir::toNativeSeparators(m_root + u'/' + relative); }

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    QString m_root;
    QList<Saved> m_saved;
};

// Every file below folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files count too, so a dot file written anywhere below would show; folders themselves
    // are not listed, only files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class TstAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void portableKeepsEverythingBesideTheProgram_data();
    void portableKeepsEverythingBesideTheProgram();
    void installedUsesTheUsersFolders();
    void installedProgramWritesOnlyIntoTheUsersFolders();
    void secondUserGetsOwnFiles();
    void stateFolderDefaultsBelowHome();
    void systemFolderIsNeverWritable();
    void locationsAreListed();

private:
    // Starts the program's settings for an executable in program, with the given paths.
    TAppRec start(const QString &program, const AppPaths &paths);

    // An optional so that init can make a fresh folder for each test function and cleanup can
    // delete it before the next one.
    std::optional<QTemporaryDir> m_dir;
    TTakeoffRec m_env;
};

void TstAppPaths::init()
{
#ifdef Q_OS_WIN
    // An installed program's folders come from the XDG variables off Windows only;
    // tests/windows/tst_winpaths checks the Windows ones.
    if (QByteArrayView(QTest::currentTestFunction()) != "portableKeepsEverythingBesideTheProgram")
        QSKIP("the XDG folders are not Windows'");
#endif
    // program and temp are made here because start passes temp and each test passes program as the
    // program's folder.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(u"program"_s)));
    QVERIFY(QDir().mkpath(m_dir->filePath(u"temp"_s)));
}

void TstAppPaths::cleanup()
{
    // Starting the settings points the global diagnostic log into the temporary folder, as the
    // portable test shows, so it is cleared before that folder is deleted.
    DiagnosticLog::global().setFileName(QString());
    m_dir.reset();
}

TAppRec TstAppPaths::start(const QString &program, const AppPaths &paths)
{
    // Only the program folder and its paths vary between tests; the base name outbridge is always
    // the same, and it is the last part of every PrivPath.
    AppFolders folders{program, m_dir->filePath(u"temp"_s), u"outbridge"_s, paths, QString()};
    TAppRec app;
    InitAppRec(app, m_env, folders, FindDataPathFn());
    return app;
}

void TstAppPaths::portableKeepsEverythingBesideTheProgram_data()
{
    // Both rows must end portable: a writable program folder alone, or a read-only one that holds
    // a file named portable.
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("mark");
    QTest::newRow("writable-folder") << true << false;
    QTest::newRow("read-only-folder-with-portable-file") << false << true;
}

void TstAppPaths::portableKeepsEverythingBesideTheProgram()
{
    QFETCH(bool, writable);
    QFETCH(bool, mark);
    const UserEnvironment user(m_dir->filePath(u"user"_s));
    const QString program = QDir::toNativeSeparators(m_dir->filePath(u"program"_s));
    if (mark) {
        QFile portable(m_dir->filePath(u"program/portable"_s));
        QVERIFY(portable.open(QIODevice::WriteOnly));
    }

    // writable is passed in, not tested on the folder, so the read-only row works even though the
    // temporary folder can be written.
    const AppPaths paths = AppPaths::decide(program, writable);
    QVERIFY(!paths.installed());
    QCOMPARE(paths.settingsFolder, program);
    QCOMPARE(paths.logFolder, program);
    QCOMPARE(paths.documentsFolder, program);
    QCOMPARE(paths.userRegistryFile(), QString());

    // The layout the program always had.
    const QChar sep = QDir::separator();
    // For a program folder P the settings go to P/Outbridge.INI, the run log to P/Outbridge.log,
    // the debug log to P/DEBUG.LOG and the private folder to P/Priv/outbridge, outbridge being the
    // base name start passes.
    TAppRec app = start(program, paths);
    QCOMPARE(SettingsFileName(app), program + sep + u"Outbridge.INI"_s);
    QCOMPARE(RunLogFileName(app), program + sep + u"Outbridge.log"_s);
    QCOMPARE(DiagnosticLog::global().fileName(), program + sep + u"DEBUG.LOG"_s);
    QCOMPARE(app.PrivRoot, program + sep + u"Priv"_s);
    QCOMPARE(app.PrivPath, program + sep + u"Priv"_s + sep + u"outbridge"_s);
    QCOMPARE(app.Inbox, program + sep + u"MVInbox"_s);
    SaveSettings(app, m_env);
    DebugLog(u"portable"_s);
    QVERIFY(QFileInfo::exists(program + sep + u"Outbridge.INI"_s));
    QVERIFY(QFileInfo::exists(program + sep + u"DEBUG.LOG"_s));
    // The user's config and state folders are never made, so a portable run leaves the user's
    // folders alone.
    QVERIFY(!QFileInfo::exists(user.path(u"config"_s)));
    QVERIFY(!QFileInfo::exists(user.path(u"state"_s)));
}

void TstAppPaths::installedUsesTheUsersFolders()
{
    const UserEnvironment user(m_dir->filePath(u"user"_s));
    const AppPaths paths = AppPaths::decide(m_dir->filePath(u"program"_s), false);
    QVERIFY(paths.installed());
    // Each file sits in an Outbridge folder below its XDG folder: settings and registry below
    // config, both logs below state, Priv below data; only the inbox goes straight into home.
    QCOMPARE(paths.settingsFile(), user.path(u"config/Outbridge/Outbridge.INI"_s));
    QCOMPARE(paths.runLogFile(), user.path(u"state/Outbridge/Outbridge.log"_s));
    QCOMPARE(paths.debugLogFile(), user.path(u"state/Outbridge/DEBUG.LOG"_s));
    QCOMPARE(paths.privRoot, user.path(u"data/Outbridge/Priv"_s));
    QCOMPARE(paths.defaultInbox, user.path(u"home/MVInbox"_s));
    QCOMPARE(paths.userRegistryFile(), user.path(u"config/Outbridge/Outbridge.reg"_s));
    // The help documents come with the package, beside its bin folder.
    QCOMPARE(paths.documentsFolder, QDir::toNativeSeparators(QDir::cleanPath(m_dir->filePath(u"share/outbridge"_s))));
}

void TstAppPaths::installedProgramWritesOnlyIntoTheUsersFolders()
{
    const UserEnvironment user(m_dir->filePath(u"user"_s));
    const QString program = m_dir->filePath(u"program"_s);
    // Nothing is made before the program starts.
    QVERIFY(!QFileInfo::exists(user.path(u"config"_s)));

    TAppRec app = start(program, AppPaths::decide(program, false));
    QCOMPARE(app.Inbox, user.path(u"home/MVInbox"_s));
    QCOMPARE(app.PrivPath, user.path(u"data/Outbridge/Priv/outbridge"_s));
    // SaveLog is turned on so the saved file differs from the defaults and the last start can tell
    // it read the file back.
    app.SaveLog = true;
    SaveSettings(app, m_env);
    DebugLog(u"installed"_s);
    QDir().mkpath(app.PrivPath);  // as the session setup does

    // The program folder gets nothing, and the user folders get exactly the settings file and the
    // debug log; no run log file is among them.
    QCOMPARE(filesBelow(program), QStringList());
    QCOMPARE(filesBelow(m_dir->filePath(u"user"_s)),
             (QStringList{u"config/Outbridge/Outbridge.INI"_s, u"state/Outbridge/DEBUG.LOG"_s}));
    // filesBelow lists files only, so the private folder is checked as a folder here.
    QVERIFY(QFileInfo(user.path(u"data/Outbridge/Priv/outbridge"_s)).isDir());

    // The next start reads the same file back.
    QVERIFY(start(program, AppPaths::decide(program, false)).SaveLog);
}

void TstAppPaths::secondUserGetsOwnFiles()
{
    const QString program = m_dir->filePath(u"program"_s);
    QString firstSettings;
    {
        const UserEnvironment first(m_dir->filePath(u"first"_s));
        TAppRec app = start(program, AppPaths::decide(program, false));
        app.SaveLog = true;
        app.Inbox = first.path(u"shop-inbox"_s);
        SaveSettings(app, m_env);
        firstSettings = SettingsFileName(app);
    }
    const UserEnvironment second(m_dir->filePath(u"second"_s));
    TAppRec app = start(program, AppPaths::decide(program, false));
    // A new user reads defaults: another settings file, SaveLog off and MVInbox in that user's own
    // home.
    QVERIFY(SettingsFileName(app) != firstSettings);
    QVERIFY(!app.SaveLog);
    QCOMPARE(app.Inbox, second.path(u"home/MVInbox"_s));
    SaveSettings(app, m_env);
    QVERIFY(QFileInfo::exists(second.path(u"config/Outbridge/Outbridge.INI"_s)));
    // The first user's file is as that user left it.
    const UserEnvironment firstAgain(m_dir->filePath(u"first"_s));
    // The same root gives the first user's paths again, so this start reads the file the first
    // user saved.
    TAppRec again = start(program, AppPaths::decide(program, false));
    QVERIFY(again.SaveLog);
    QCOMPARE(again.Inbox, firstAgain.path(u"shop-inbox"_s));
}

void TstAppPaths::stateFolderDefaultsBelowHome()
{
    const UserEnvironment user(m_dir->filePath(u"user"_s));
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(AppPaths::userStateLocation(), user.path(u"home/.local/state"_s));
    // A relative value is not a place to write to.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(AppPaths::userStateLocation(), user.path(u"home/.local/state"_s));
}

void TstAppPaths::systemFolderIsNeverWritable()
{
#ifdef Q_OS_WIN
    QSKIP("no system folders of this kind on Windows");
#else
    // Even for the superuser, who can write there.
    QVERIFY(!AppPaths::programFolderWritable(u"/usr/bin"_s));
    QVERIFY(!AppPaths::programFolderWritable(u"/usr/local/bin"_s));
    QVERIFY(AppPaths::programFolderWritable(m_dir->filePath(u"program"_s)));
    QVERIFY(!AppPaths::programFolderWritable(m_dir->filePath(u"missing"_s)));
    QVERIFY(AppPaths::forProgram(u"/usr/bin"_s).installed());
#endif
}

void TstAppPaths::locationsAreListed()
{
    const UserEnvironment user(m_dir->filePath(u"user"_s));
    const QString program = m_dir->filePath(u"program"_s);
    const TAppRec app = start(program, AppPaths::decide(program, false));
    QStringList captions;
    QStringList texts;
    for (const auto &[caption, text] : ProgramFileLocations(app)) {
        captions << caption;
        texts << text;
    }
    QCOMPARE(captions, (QStringList{u"Mode"_s, u"Settings"_s, u"Run log"_s, u"Debug log"_s, u"Private"_s,
                                    u"Documents"_s}));
    // Only the mode, settings, debug log and private texts are compared; the run log and documents
    // texts are not.
    QVERIFY(texts.at(0).startsWith(u"installed"_s));
    QCOMPARE(texts.at(1), user.path(u"config/Outbridge/Outbridge.INI"_s));
    QCOMPARE(texts.at(3), user.path(u"state/Outbridge/DEBUG.LOG"_s));
    QCOMPARE(texts.at(4), app.PrivPath);
}

QTEST_GUILESS_MAIN(TstAppPaths)
#include "tst_apppaths.moc"
