/*
 * Tests FillmyUser, which copies a user's full name, title, mobile and email from the Users table
 * in the System folder under DataPath into the takeoff environment, keyed by UserName. A demo
 * installation is written once in initTestCase and shared by every test. init then sends the log
 * and notify hooks into two string lists, installs an in-memory registry and resets the
 * environment, so each test starts from the same state. Tests that need a different or absent user
 * table build their own temporary folder and point DataPath at it.
 */
#include "devtools/demo/demoinstallation.h"
#include "paradox/paradoxtable.h"
#include "devtools/paradoxwriter/tablewriter.h"
#include "takeoff/memoryregistrystore.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/userrecord.h"
#include "db/session.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstUserRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fillsUserFromUserTable_data();
    void fillsUserFromUserTable();
    void userNameMatchesAsTheKeyDoes();
    void oneColumnUserTable();
    void missingUserTableIsReported();

private:
    // Shared takeoff state: init gives it fresh hooks, registry and environment before each test,
    // and cleanup tears them down again.
    TakeoffState m_takeoff;
    QTemporaryDir m_dir;
    QString m_dataPath;
    db::Session m_session;
    // Every line passed to hooks.log during a test; the tests check the first line and the last
    // line.
    QStringList m_log;
    // Every message passed to hooks.notify; an empty list means FillmyUser reported no problem.
    QStringList m_messages;
};

void TstUserRecord::initTestCase()
{
    QVERIFY(m_dir.isValid());
    demo::DemoInstallation::Options options;
    options.projects = 1;
    options.lines = 5;
    // Only the data path is kept; it is the folder whose System subfolder holds the demo Users
    // table.
    m_dataPath = demo::DemoInstallation::write(m_dir.path(), options).dataPath;
}

void TstUserRecord::init()
{
    m_log.clear();
    m_messages.clear();
    m_takeoff.hooks.log = [this](const QString &line) { m_log << line; };
    m_takeoff.hooks.notify = [this](const QString &message) { m_messages << message; };
    // A fresh in-memory registry per test keeps settings written by one test from reaching the
    // next.
    m_takeoff.setRegistry(std::make_unique<MemoryRegistryStore>());
    InitTakeoffRec(m_takeoff.env);
    // Set after InitTakeoffRec, so the reset cannot overwrite it.
    m_takeoff.env.DataPath = m_dataPath;
}

void TstUserRecord::cleanup()
{
    // The hooks capture this, so they are replaced before the registry is released and the
    // environment is reset.
    m_takeoff.hooks = TakeoffHooks();
    m_takeoff.setRegistry(nullptr);
    InitTakeoffRec(m_takeoff.env);
}

void TstUserRecord::fillsUserFromUserTable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected"); // FullName, Title, Mobile, Email

    QTest::newRow("full-record") << u"anna"_s
                                 << QStringList{u"Anna Kowalski"_s, u"Senior Estimator"_s, u"416-555-0199"_s,
                                                u"anna.kowalski@example.com"_s};
    // A row with no full name on file: FullName falls back to the user name and Mobile comes out
    // empty.
    QTest::newRow("no-full-name-on-file")
        << u"bob"_s << QStringList{u"bob"_s, u"Estimator"_s, QString(), u"bob@example.com"_s};
    // Fields keep what they held: the sentinel values below.
    QTest::newRow("unknown-user") << u"zoe"_s << QStringList{u"F"_s, u"T"_s, u"M"_s, u"E"_s};
}

void TstUserRecord::fillsUserFromUserTable()
{
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    TTakeoffRec &env = m_takeoff.env;
    env.UserName = user;
    // Sentinel values that show which fields FillmyUser overwrote and which it left alone.
    env.FullName = u"F"_s;
    env.Title = u"T"_s;
    env.Mobile = u"M"_s;
    env.Email = u"E"_s;

    FillmyUser(m_session, m_takeoff);
    QCOMPARE((QStringList{env.FullName, env.Title, env.Mobile, env.Email}), expected);
    QCOMPARE(env.UserName, user);
    // The first log line names the folder that was opened, which is the data path joined with
    // System.
    QCOMPARE(m_log.value(0), u"FillmyUser DataBaseName = "_s + joinFolder(m_dataPath, u"System"_s));
    QVERIFY(m_messages.isEmpty());
}

void TstUserRecord::userNameMatchesAsTheKeyDoes()
{
    // The user table's key compares case-sensitively, as Quantra's own lookups do.
    m_takeoff.env.UserName = u"ANNA"_s;
    FillmyUser(m_session, m_takeoff);
    // No row matches, so FullName keeps the empty value that InitTakeoffRec left in init.
    QVERIFY(m_takeoff.env.FullName.isEmpty());
}

void TstUserRecord::oneColumnUserTable()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"System"_s)));
    // A user table with only a UserName column, holding a single row that does not match carl.
    paradox::TableWriter writer(dir.filePath(u"System"_s), u"Users.db"_s,
                                {{u"UserName"_s, paradox::FieldType::Alpha, 20}}, 1);
    writer.append({u"anna"_s});
    writer.close();
    TTakeoffRec &env = m_takeoff.env;
    env.DataPath = dir.path();
    env.UserName = u"carl"_s;
    env.Title = u"T"_s;
    env.Mobile = u"M"_s;
    env.Email = u"E"_s;

    FillmyUser(m_session, m_takeoff);
    // Even without a matching row, the absent columns blank Title, Mobile and Email and leave
    // FullName equal to the user name, unlike the unknown-user row of the full table.
    QCOMPARE(env.FullName, u"carl"_s);
    QVERIFY(env.Title.isEmpty());
    QVERIFY(env.Mobile.isEmpty());
    QVERIFY(env.Email.isEmpty());
}

void TstUserRecord::missingUserTableIsReported()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"System"_s)));
    TTakeoffRec &env = m_takeoff.env;
    env.DataPath = dir.path();
    env.UserName = u"anna"_s;
    env.FullName = u"kept"_s;

    FillmyUser(m_session, m_takeoff);
    // When the table cannot be opened, nothing in the environment is overwritten.
    QCOMPARE(env.FullName, u"kept"_s);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(u"Users.db"_s, Qt::CaseInsensitive), qPrintable(m_messages.first()));
    // The same text is logged as well, prefixed with "FillmyUser ".
    QCOMPARE(m_log.last(), u"FillmyUser "_s + m_messages.first());
}

QTEST_GUILESS_MAIN(TstUserRecord)

#include "tst_userrecord.moc"
