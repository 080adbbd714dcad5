#include "testpaths.h"

#include "base/buildinfo.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

// The window program's command line: its help and version, refused arguments, and the project
// title that Quantra passes, which keeps its meaning beside Qt's own options.
class TstStartupOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answersWithoutWindow_data();
    void answersWithoutWindow();
    void projectTitleReachesStart_data();
    void projectTitleReachesStart();

private:
    QString m_program;
};

void TstStartupOptions::initTestCase()
{
    m_program = QFileInfo(testpaths::cli()).absolutePath() + u"/outbridge"_s;
    if (!QFileInfo::exists(m_program))
        QSKIP("The program is not built");
}

void TstStartupOptions::answersWithoutWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString version = u"outbridge "_s + QStringLiteral(OUTBRIDGE_VERSION) + u"\n"_s;
    // Without a display: help and version must not need the window system.
    QTest::newRow("help") << QStringList{u"--help"_s} << false << 0 << u"Usage: outbridge [options] [\"PROJECT TITLE\"]"_s
                          << QString();
    QTest::newRow("help-short") << QStringList{u"-h"_s} << false << 0 << u"\nExit status:\n  0  "_s << QString();
    QTest::newRow("version") << QStringList{u"--version"_s} << false << 0 << version << QString();
    QTest::newRow("version-after-qt-option") << QStringList{u"-platform"_s, u"offscreen"_s, u"-v"_s} << true << 0
                                             << version << QString();
    QTest::newRow("unknown-option") << QStringList{u"--fast"_s} << true << 2 << QString()
                                    << u"outbridge: Unknown option 'fast'.\nusage: outbridge"_s;
    QTest::newRow("two-titles") << QStringList{u"Harbour"_s, u"View"_s} << true << 2 << QString()
                                << u"outbridge: unexpected argument View"_s;
}

void TstStartupOptions::answersWithoutWindow()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    if (display)
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    else
        env.remove(u"QT_QPA_PLATFORM"_s);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_program, args);
    QVERIFY(p.waitForFinished(30000));
    const QString stdOut = printedText(p.readAllStandardOutput());
    const QString stdErr = printedText(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut + stdErr));
    if (!err.isEmpty())
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

void TstStartupOptions::projectTitleReachesStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << QStringList{u"Harbourview Condominiums"_s} << u"Harbourview Condominiums"_s;
    QTest::newRow("after-qt-options") << QStringList{u"-platform"_s, u"offscreen"_s, u"Job 12"_s} << u"Job 12"_s;
    QTest::newRow("dash-after-double-dash") << QStringList{u"--"_s, u"-Mock-up"_s} << u"-Mock-up"_s;
}

void TstStartupOptions::projectTitleReachesStart()
{
    QFETCH(QStringList, args);
    QFETCH(QString, title);

    // A copy of its own: its folders and diagnostic log are this test's, and no running copy
    // of another test takes the start over.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(u"obs"_s + QUuid::createUuid().toString(QUuid::Id128).left(10));
    QVERIFY(QFile::copy(m_program, exe));
    QFile(exe).setPermissions(QFile::permissions(exe) | QFileDevice::ExeOwner);
    const QString temp = dir.filePath(u"tmp"_s);
    QVERIFY(QDir().mkpath(temp));
    // A data folder beside the copy, so that its start is not held up by the message that
    // Quantra's data folder is not known.
    QVERIFY(QDir().mkpath(dir.filePath(u"System"_s)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"TMPDIR"_s, temp);
    env.remove(u"Temp"_s);

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(exe, args);
    QVERIFY(program.waitForStarted());
    // The title is looked up as the first thing of the start-up choice; the project dialog that
    // follows for a title not found is left to the kill below.
    const auto logged = [&dir] {
        QFile log(dir.filePath(u"DEBUG.LOG"_s));
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(u"Command param 1 = "_s), 20000);
    program.kill();
    program.waitForFinished();
    QVERIFY2(logged().contains(u"Command param 1 = "_s + title + u"\n"_s)
                 || logged().contains(u"Command param 1 = "_s + title + u"\r\n"_s),
             qPrintable(logged()));
}

QTEST_MAIN(TstStartupOptions)
#include "tst_startupoptions.moc"
