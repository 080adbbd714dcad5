#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

class TstSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondCopyAsksFirstToShow();
    void firstCopyGoneLetsNextRun();
    void staleSocketFileIsReplaced();
    void defaultKeyFollowsExecutableName();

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
    const QString socketPath = QDir::temp().filePath(key);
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

QTEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
