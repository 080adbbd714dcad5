// Opening documents through the Windows shell, and the process list, against real Windows
// processes: a file type registered to a recording "viewer" shows that the shell was asked to
// open the very file, and program files are never handed to it.
#include "base/toolbox/countinstances.h"
#include "base/toolbox/rundocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

namespace {

// The extension's default value names this ProgID, and the ProgID's shell\open\command runs the
// helper. This is how the shell finds a viewer for these files.
const QString extension = QStringLiteral(".obtestdoc");
const QString progId = QStringLiteral("Outbridge.TestDocument");

QString helper()
{
    // OUTBRIDGE_WINHELPER is a macro that supplies the helper's path as a string literal.
    return QStringLiteral(OUTBRIDGE_WINHELPER);
}

bool setClassValue(const QString &path, const QString &value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(path.utf16()), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating zero. For example, "abc" stores (3 + 1) × 2 = 8
    // bytes, since wchar_t is 2 bytes on Windows.
    const LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.utf16()),
                                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void deleteClasses()
{
    // Children come before parents because RegDeleteKeyW will not delete a key that has subkeys.
    // Keys that are already gone are simply ignored.
    for (const QString &path : {progId + QStringLiteral("\\shell\\open\\command"), progId + QStringLiteral("\\shell\\open"),
                                progId + QStringLiteral("\\shell"), progId, extension})
        RegDeleteKeyW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(path.utf16()));
}

void writeFile(const QString &fileName)
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("document");
}

} // namespace

class TstWinShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentsOpenWithTheirViewer();
    void programsAreNeverOpened_data();
    void programsAreNeverOpened();
    void missingFileIsNamed();
    void countInstancesSeesOtherProcesses();

private:
    QTemporaryDir m_dir;
    QString m_log;
};

void TstWinShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("opened.log")));
    deleteClasses();
    // The command is: the quoted helper, "record", the quoted log, then a quoted "%1" that the
    // shell replaces with the document's path. The quotes keep a path with spaces as one argument.
    const QString command = QStringLiteral("\"%1\" record \"%2\" \"%3\"")
                                .arg(QDir::toNativeSeparators(helper()), m_log, QStringLiteral("%1"));
    // If either write fails, every test in this class is skipped.
    if (!setClassValue(extension, progId) || !setClassValue(progId + QStringLiteral("\\shell\\open\\command"), command))
        QSKIP("cannot register a file type (the test needs an administrator)");
}

void TstWinShell::cleanupTestCase()
{
    deleteClasses();
}

void TstWinShell::documentsOpenWithTheirViewer()
{
    // Spaces and letters beyond ASCII reach the viewer as one argument, unchanged.
    const QString document = m_dir.filePath(QStringLiteral("Phase 2 K\u00fcche & Bad") + extension);
    writeFile(document);
    QString error;
    QVERIFY2(RunDocument(document, QString(), QString(), ShowMode::Show, &error), qPrintable(error));
    QFile log(m_log);
    // Opening through the shell starts the viewer and returns at once, so this polls up to 20 s
    // until the helper has written its line.
    QTRY_VERIFY_WITH_TIMEOUT(log.exists() && log.size() > 0, 20000);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The helper writes UTF-8 followed by a line break, and trimmed removes the break before the
    // exact comparison.
    QCOMPARE(QString::fromUtf8(log.readAll()).trimmed(), QDir::toNativeSeparators(document));
}

void TstWinShell::programsAreNeverOpened_data()
{
    QTest::addColumn<QString>("name");
    // Each name has an extension that Windows runs as a program, including one with a
    // document-like double extension. Each row is named after its file.
    for (const char *name : {"help.exe", "MV_USERGUIDE.PDF.EXE", "export.cmd", "run.bat", "guide.lnk", "setup.msi",
                             "script.ps1", "page.hta", "screen.scr"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TstWinShell::programsAreNeverOpened()
{
    QFETCH(QString, name);
    const QString file = m_dir.filePath(name);
    // The copy gives each name a real executable image. QFile::copy fails when the target already
    // exists, so a file left from an earlier run is accepted.
    QVERIFY(QFile::copy(helper(), file) || QFileInfo::exists(file));
    QString error;
    QVERIFY(!RunDocument(file, QString(), QString(), ShowMode::Show, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)) && error.contains(QStringLiteral("is a program")),
             qPrintable(error));
}

void TstWinShell::missingFileIsNamed()
{
    const QString file = m_dir.filePath(QStringLiteral("gone") + extension);
    QString error;
    QVERIFY(!RunDocument(file, QString(), QString(), ShowMode::Show, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)) && error.contains(QStringLiteral("does not exist")),
             qPrintable(error));
}

void TstWinShell::countInstancesSeesOtherProcesses()
{
    // The helper under a name of its own, so that nothing else on the machine counts.
    const QString copy = m_dir.filePath(QStringLiteral("obcounted.exe"));
    QVERIFY(QFile::copy(helper(), copy));
    const QString lockFile = m_dir.filePath(QStringLiteral("count.db"));
    // Zero before anything starts shows that no stray copy of the helper is running to skew the
    // counts.
    QCOMPARE(CountInstances(QStringLiteral("obcounted.exe")), 0);

    QList<QProcess *> running;
    for (int i = 0; i < 2; ++i) {
        // Each process locks a file of its own. With LOCKFILE_FAIL_IMMEDIATELY, a second exclusive
        // lock on one shared file would fail.
        const QString file = lockFile + QString::number(i);
        writeFile(file);
        auto *p = new QProcess(this);
        p->start(copy, {QStringLiteral("lock"), QDir::toNativeSeparators(file), QStringLiteral("60000")});
        QVERIFY(p->waitForStarted());
        // Waits for the "locked" line, so the process is surely running when it is counted. Each
        // holds its lock for 60 s, longer than the test, and is killed below.
        QVERIFY(p->waitForReadyRead(20000));
        running << p;
    }
    QCOMPARE(CountInstances(QStringLiteral("obcounted.exe")), 2);
    // Names compare without regard to case, as Windows does.
    QCOMPARE(CountInstances(QStringLiteral("OBCOUNTED.EXE")), 2);
    for (QProcess *p : std::as_const(running)) {
        p->kill();
        p->waitForFinished();
    }
    // Polls, because the process list can still show the killed processes for a short while.
    QTRY_COMPARE(CountInstances(QStringLiteral("obcounted.exe")), 0);
    // The processes were parented to the test object; deleting them here keeps them from piling up
    // until the object is destroyed.
    qDeleteAll(running);
}

QTEST_GUILESS_MAIN(TstWinShell)
#include "tst_winshell.moc"
