#include "testpaths.h"

#include <QProcess>
#include <QTest>

class TstCli : public QObject
{
    Q_OBJECT
private slots:
    void unknownCommandShowsUsage();
};

void TstCli::unknownCommandShowsUsage()
{
    QProcess p;
    p.start(testpaths::cli(), {QStringLiteral("no-such-command")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("usage: outbridge-cli"));
}

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
