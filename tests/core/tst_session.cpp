/*
 * Exercises the start-up helpers that find folders whatever their letter case and that point a
 * db::Session at its network and private folders. init gives each test a fresh in-memory registry,
 * a reset takeoff record and log and notify hooks that collect into m_log and m_messages. cleanup
 * undoes all three, so no test sees another's callbacks or store. Each test then checks the
 * session's state, the folders on disk and the exact log and notice lines.
 */
#include "takeoff/foldercase.h"
#include "takeoff/memoryregistrystore.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/takeoffenv.h"
#include "db/session.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findsFolderWithoutRegardToCase_data();
    void findsFolderWithoutRegardToCase();
    void findDataPathAcceptsSystemInAnyCase();

    void netFileDirSameExceptCaseLeavesSessionAlone();
    void netFileDirClosesSessionAndCreatesFolder();

    void privateDirSetWhenAlone();
    void privateDirLeftWhenOtherCopiesRun_data();
    void privateDirLeftWhenOtherCopiesRun();
    void privateDirThatCannotBeCreatedIsReported();

private:
    // Shared state handed to every function under test; init and cleanup reset it around each
    // test.
    TakeoffState m_takeoff;
    QStringList m_log;
    QStringList m_messages;
    // One temporary folder for the whole test object, so tests pick distinct subfolder names
    // inside it.
    QTemporaryDir m_dir;
};

void TstSession::init()
{
    QVERIFY(m_dir.isValid());
    m_log.clear();
    m_messages.clear();
    m_takeoff.hooks.log = [this](const QString &line) { m_log << line; };
    m_takeoff.hooks.notify = [this](const QString &message) { m_messages << message; };
    m_takeoff.setRegistry(std::make_unique<MemoryRegistryStore>());
    InitTakeoffRec(m_takeoff.env);
}

void TstSession::cleanup()
{
    m_takeoff.hooks = TakeoffHooks();
    m_takeoff.setRegistry(nullptr);
    InitTakeoffRec(m_takeoff.env);
}

void TstSession::findsFolderWithoutRegardToCase_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("expected"); // relative; empty = none

    QTest::newRow("exact") << QStringList{u"System"_s} << u"System"_s << u"System"_s;
    QTest::newRow("upper-case-copy") << QStringList{u"SYSTEM"_s} << u"System"_s << u"SYSTEM"_s;
    QTest::newRow("lower-case-copy") << QStringList{u"projects"_s} << u"Projects"_s << u"projects"_s;
    // When two spellings exist side by side, the exact one must win over the first match found by
    // case folding.
    QTest::newRow("exact-wins-over-other-spelling")
        << QStringList{u"SYSTEM"_s, u"System"_s} << u"System"_s << u"System"_s;
    QTest::newRow("missing") << QStringList{u"Sys"_s} << u"System"_s << QString();
    // Case folding must reach beyond ASCII: "été" finds "ÉTÉ".
    QTest::newRow("accented-name") << QStringList{u"ÉTÉ"_s} << u"été"_s << u"ÉTÉ"_s;
}

void TstSession::findsFolderWithoutRegardToCase()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, wanted);
    QFETCH(QString, expected);
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    if (folders.size() > 1)
        QSKIP("Windows keeps one folder for every spelling of a name");
#endif
    for (const QString &f : folders)
        QVERIFY(QDir(dir.path()).mkdir(f));
    // A file of that name is no folder.
    QFile file(dir.filePath(u"system.db"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));

    // The file "system.db" sits beside the folders, so a match on plain name alone would be wrong.
    const QString found = findSubfolder(dir.path(), wanted);
    if (expected.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(testpaths::samePath(found, joinFolder(dir.path(), expected)), qPrintable(found));
    // hasSubfolder must agree with findSubfolder on every row.
    QCOMPARE(hasSubfolder(dir.path(), wanted), !expected.isEmpty());
    const QString path = subfolderPath(dir.path(), wanted);
    // With no match, subfolderPath still returns a path, built from the wanted spelling, so
    // callers can create it.
    QVERIFY2(testpaths::samePath(path, joinFolder(dir.path(), expected.isEmpty() ? wanted : expected)), qPrintable(path));
}

void TstSession::findDataPathAcceptsSystemInAnyCase()
{
    // Only the executable's parent has a data folder, copied with upper-case names.
    const QString exe = m_dir.filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(exe));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"SYSTEM"_s)));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"PROJECTS/HARBOUR"_s)));

    // Only the executable's parent has SYSTEM, so the data path is "bin/..", kept unnormalised.
    FindDataPath(m_takeoff, exe);
    const QString dataPath = m_takeoff.env.DataPath;
    QCOMPARE(dataPath, joinFolder(exe, u".."_s));
    QVERIFY(testpaths::samePath(SystemFolder(dataPath), joinFolder(dataPath, u"SYSTEM"_s)));
    // A lower-case project name finds the upper-case folder under the upper-case projects folder.
    QVERIFY(testpaths::samePath(ProjectFolder(dataPath, u"harbour"_s),
                                joinFolder(joinFolder(dataPath, u"PROJECTS"_s), u"HARBOUR"_s)));
}

void TstSession::netFileDirSameExceptCaseLeavesSessionAlone()
{
    db::Session session;
    const QString folder = m_dir.filePath(u"Data"_s);
    QVERIFY(QDir().mkpath(folder));
    // The session's folder differs from the data path only in case, which must count as the same
    // folder.
    session.setNetFileDir(folder.toUpper());
    session.Open();
    m_takeoff.env.DataPath = folder;

    // Same folder: the open session stays active, the stored spelling is kept and nothing is
    // logged.
    SetNetFileDir(session, m_takeoff);
    QVERIFY(session.Active());
    QCOMPARE(session.NetFileDir(), folder.toUpper());
    QVERIFY(m_log.isEmpty());
}

void TstSession::netFileDirClosesSessionAndCreatesFolder()
{
    db::Session session;
    session.Open();
    const QString folder = m_dir.filePath(u"new/Quantra"_s);
    m_takeoff.env.DataPath = folder;

    // A missing nested folder is created, the active session is closed so the new folder can take
    // effect, and one log line is written.
    SetNetFileDir(session, m_takeoff);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!session.Active());
    QCOMPARE(session.NetFileDir(), folder);
    QCOMPARE(m_log, QStringList{u"SetNetFileDir - Session.NetFileDir = "_s + folder});
    QVERIFY(m_messages.isEmpty());

    // A second call with the same folder is a no-op.
    session.Open();
    SetNetFileDir(session, m_takeoff);
    QVERIFY(session.Active());
    QCOMPARE(m_log.size(), 1);
}

void TstSession::privateDirSetWhenAlone()
{
    db::Session session;
    session.Open();
    const QString folder = m_dir.filePath(u"Priv/Outbridge"_s);

    // An instance count of 1 means this is the only running copy, so the private folder is created
    // and set and the session closed.
    SetPrivateDir(session, m_takeoff, folder, 1);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!session.Active());
    QCOMPARE(session.PrivateDir(), folder);
    QCOMPARE(m_log, QStringList{u"SetPrivateDir - Session.PrivateDir = "_s + folder});
}

void TstSession::privateDirLeftWhenOtherCopiesRun_data()
{
    QTest::addColumn<int>("instances");
    QTest::newRow("second-copy") << 2;
    // A count of 0 stands for a failed count and is handled like another running copy: the private
    // folder stays unset.
    QTest::newRow("count-failed") << 0;
}

void TstSession::privateDirLeftWhenOtherCopiesRun()
{
    QFETCH(int, instances);
    db::Session session;
    const QString folder = m_dir.filePath(u"Priv/Outbridge"_s);

    SetPrivateDir(session, m_takeoff, folder, instances);
    QCOMPARE(session.PrivateDir(), QString());
    QCOMPARE(m_log, (QStringList{u"SetStartupValues - session.privatedir not set. Instances = "_s
                                     + QString::number(instances),
                                 u"Default Session.PrivateDir = "_s}));
    QVERIFY(m_messages.isEmpty());
}

void TstSession::privateDirThatCannotBeCreatedIsReported()
{
    // A file where a folder is needed makes creating "file/Priv" fail.
    QFile blocker(m_dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    db::Session session;
    const QString folder = m_dir.filePath(u"file/Priv"_s);

    SetPrivateDir(session, m_takeoff, folder, 1);
    QCOMPARE(session.PrivateDir(), QString());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.first().startsWith(u"PrivateDir - failed\r\n"_s));
    QCOMPARE(m_log.size(), 1);
    // The log line carries the same reason as the notice, behind a "Session." prefix and the
    // shared header.
    QCOMPARE(m_log.first(), u"Session.PrivateDir - failed\r\n"_s + m_messages.first().mid(u"PrivateDir - failed\r\n"_s.size()));
}

QTEST_GUILESS_MAIN(TstSession)

#include "tst_session.moc"
