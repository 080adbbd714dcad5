#include "widgets/mainwindow/singleinstance.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

class TstSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondCopyAsksFirstToShow();
    void secondCopyHandsOverItsProjectTitle();
    void firstCopyGoneLetsNextRun();
    void staleSocketFileIsReplaced();
    void defaultKeyFollowsExecutableName();
    void secondProgramStartEnds();
    void lockInTheSharedTemporaryFolderStopsNothing();

private:
    static QString uniqueKey()
    {
        return QStringLiteral("obtest-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
};

void TstSingleInstance::secondCopyAsksFirstToShow()
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    QVERIFY(first.tryToRun());
    QVERIFY(first.isPrimary());

    SingleInstance second(key);
    QVERIFY(!second.tryToRun());
    QVERIFY(!second.isPrimary());
    QVERIFY(shown.wait(5000));
    QCOMPARE(shown.count(), 1);

    // A third start is turned away the same way.
    SingleInstance third(key);
    QVERIFY(!third.tryToRun());
    QTRY_COMPARE(shown.count(), 2);
}

void TstSingleInstance::secondCopyHandsOverItsProjectTitle()
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    QVERIFY(first.tryToRun());

    // Quantra passes the title as one argument: blanks, an ampersand, a line end and
    // letters beyond ASCII come through as they were.
    const QString title = u"Café & Bar – Level 2\nAnnex 100%"_s;
    SingleInstance second(key);
    QVERIFY(!second.tryToRun(title));
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), title);
    QCOMPARE(shown.count(), 1);

    // Without a title: to the front, nothing to open.
    SingleInstance third(key);
    QVERIFY(!third.tryToRun());
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(opened.count(), 1);
}

void TstSingleInstance::firstCopyGoneLetsNextRun()
{
    const QString key = uniqueKey();
    {
        SingleInstance first(key);
        QVERIFY(first.tryToRun());
    }
    SingleInstance next(key);
    QVERIFY(next.tryToRun());
}

void TstSingleInstance::staleSocketFileIsReplaced()
{
#ifdef Q_OS_UNIX
    // What a crashed copy leaves behind: the socket's file with nobody listening.
    const QString key = uniqueKey();
    const QString socketPath = QDir(SingleInstance::lockFolder()).filePath(key);
    {
        QFile stale(socketPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(key);
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    QVERIFY(first.tryToRun());

    SingleInstance second(key);
    QVERIFY(!second.tryToRun());
    QVERIFY(shown.wait(5000));
#else
    QSKIP("Local socket files exist on Unix only");
#endif
}

void TstSingleInstance::defaultKeyFollowsExecutableName()
{
    const QString key = SingleInstance::defaultKey();
    QVERIFY(key.startsWith(QStringLiteral("tst_singleinstance-")));
    QCOMPARE(key, SingleInstance::defaultKey());
}

void TstSingleInstance::secondProgramStartEnds()
{
    const QString built = QFileInfo(testpaths::cli()).absolutePath() + QStringLiteral("/outbridge");
    if (!QFileInfo::exists(built))
        QSKIP("The program is not built");

    // A copy under a name of its own gets its own instance key, folders and log.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("obt") + QUuid::createUuid().toString(QUuid::Id128).left(10));
    QVERIFY(QFile::copy(built, exe));
    QFile(exe).setPermissions(QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    // The lock lives in the user's runtime folder, a folder only the user can write.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A data folder beside the program, so that the first copy is not held up at start by
    // the message that Quantra's data folder is not known.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("System"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("Temp"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    QVERIFY(first.waitForStarted());
    const auto listening = [&] {
        return !QDir(runtime).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty()
            && QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("DEBUG.LOG")));
    };
    QTRY_VERIFY_WITH_TIMEOUT(listening(), 15000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // Only the first copy got as far as creating its main window.
    QFile log(QDir(dir.path()).filePath(QStringLiteral("DEBUG.LOG")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("Main formCreate done."), 1);

    // A copy that crashed leaves its lock and socket behind; the next start runs all the same.
    first.kill();
    first.waitForFinished();
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(exe, {});
    QVERIFY(next.waitForStarted());
    QVERIFY(!next.waitForFinished(2000));
    next.kill();
    next.waitForFinished();
}

// Another user took the lock's predictable name in the shared temporary folder and the window
// did not start: the lock lives in a folder only the user can write.
void TstSingleInstance::lockInTheSharedTemporaryFolderStopsNothing()
{
#ifdef Q_OS_UNIX
    const QString key = uniqueKey();
    QLockFile planted(QDir::temp().filePath(key + QStringLiteral(".lock")));
    QVERIFY(planted.tryLock(0));
    SingleInstance first(key);
    QVERIFY(first.tryToRun());
#else
    QSKIP("a Windows user's temporary folder is the user's own");
#endif
}

QTEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
