// Where the program keeps its files on Windows: installed under Program Files in the user's
// local AppData folder, a portable copy beside its executable.
#include "base/apppaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs AppPaths::forProgram against a real folder under Program Files and against a temporary
// folder of the user's. Every test uses m_programFiles, so initTestCase must have made that folder
// first.
class TstWinPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void programFilesMeansInstalled_data();
    void programFilesMeansInstalled();
    void installedKeepsTheUsersFilesInLocalAppData();

private:
    QString m_programFiles;  // a program folder of this test's own under Program Files
};

void TstWinPaths::initTestCase()
{
    const QString programFiles = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramFiles"));
    QVERIFY(!programFiles.isEmpty());
    // The process id keeps concurrent runs apart, so one run cannot use or delete another's
    // folder. For example, pid 4120 gives a folder name ending in " 4120".
    m_programFiles = programFiles + QStringLiteral("/Outbridge Test ") + QString::number(QCoreApplication::applicationPid());
    if (!QDir().mkpath(m_programFiles))
        QSKIP("cannot make a folder under Program Files (the test needs an administrator)");
}

void TstWinPaths::cleanupTestCase()
{
    // If the environment variable was empty, the verify fails before this member is set. An empty
    // QDir path names the current directory, so the guard keeps removeRecursively away from it.
    if (!m_programFiles.isEmpty())
        QDir(m_programFiles).removeRecursively();
}

void TstWinPaths::programFilesMeansInstalled_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("portableFile");
    QTest::addColumn<bool>("installed");
    // "where" picks the folder to test. "programfiles" is this test's folder, "programfiles-case"
    // is the same path upper-cased, and "temp" is a fresh temporary folder. Only a Program Files
    // folder without a portable file counts as installed.
    QTest::newRow("Program Files") << QStringLiteral("programfiles") << false << true;
    QTest::newRow("Program Files, spelled in another case") << QStringLiteral("programfiles-case") << false << true;
    QTest::newRow("Program Files with a portable file") << QStringLiteral("programfiles") << true << false;
    QTest::newRow("a folder of the user's") << QStringLiteral("temp") << false << false;
}

void TstWinPaths::programFilesMeansInstalled()
{
    QFETCH(QString, where);
    QFETCH(bool, portableFile);
    QFETCH(bool, installed);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QString folder = where == QLatin1String("temp") ? temp.path() : m_programFiles;
    // Upper-casing the whole path checks that the Program Files match ignores case, as Windows
    // paths do.
    if (where == QLatin1String("programfiles-case"))
        folder = folder.toUpper();
    const QString mark = QDir(folder).filePath(QStringLiteral("portable"));
    // All Program Files rows share one folder, so this clears a mark left by an earlier row that
    // failed before its own removal.
    QFile::remove(mark);
    if (portableFile) {
        // The file is closed when it leaves scope, so an empty mark exists before forProgram runs.
        QFile file(mark);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Wine, like an administrator's prompt, can write under Program Files: the folder decides.
    QCOMPARE(AppPaths::forProgram(QDir::toNativeSeparators(folder)).installed(), installed);
    QFile::remove(mark);
    // The writing test leaves nothing behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TstWinPaths::installedKeepsTheUsersFilesInLocalAppData()
{
    const AppPaths paths = AppPaths::forProgram(QDir::toNativeSeparators(m_programFiles));
    QVERIFY(paths.installed());
    // cleanPath drops a trailing separator or doubled slashes, so appending below always gives
    // single backslashes.
    const QString localAppData = QDir::toNativeSeparators(
        QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"))));
    QVERIFY(!localAppData.isEmpty());
    const QString own = localAppData + QStringLiteral("\\Outbridge");
    // Compared without regard to case: the expected names mix cases (INI, DEBUG.LOG), and Windows
    // file names ignore case.
    QCOMPARE(paths.settingsFile().compare(own + QStringLiteral("\\Outbridge.INI"), Qt::CaseInsensitive), 0);
    QCOMPARE(paths.userRegistryFile().compare(own + QStringLiteral("\\Outbridge.reg"), Qt::CaseInsensitive), 0);
    QCOMPARE(paths.runLogFile().compare(own + QStringLiteral("\\Logs\\Outbridge.log"), Qt::CaseInsensitive), 0);
    QCOMPARE(paths.debugLogFile().compare(own + QStringLiteral("\\Logs\\DEBUG.LOG"), Qt::CaseInsensitive), 0);
    QCOMPARE(paths.privRoot.compare(own + QStringLiteral("\\Priv"), Qt::CaseInsensitive), 0);
    // The installer puts the help documents beside the executables.
    QCOMPARE(paths.documentsFolder, QDir::toNativeSeparators(m_programFiles));
}

QTEST_GUILESS_MAIN(TstWinPaths)
#include "tst_winpaths.moc"
