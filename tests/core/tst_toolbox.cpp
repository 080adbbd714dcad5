/*
 * Qt Test cases for the toolbox helpers: deleting a list of files, deleting wildcard-matched
 * files, counting running copies of a program by name, throttling status texts, handing documents
 * to the desktop opener, and trimming trailing folder separators. Each test builds its files
 * inside a QTemporaryDir, so they vanish when the test returns. Data-driven tests pair a _data
 * slot that adds rows with a same-named slot that fetches them. The Linux-only parts start real
 * processes or point PATH at shell-script probes, and they kill those processes or restore PATH
 * before returning.
 */
#include "base/toolbox/countinstances.h"
#include "base/toolbox/filedeletion.h"
#include "base/toolbox/rundocument.h"
#include "base/toolbox/statusthrottle.h"
#include "base/folderpath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

class TstToolbox : public QObject
{
    Q_OBJECT

private slots:
    void deleteListedFilesReportsEachFailure();
    void deleteMatchingFiles_data();
    void deleteMatchingFiles();
    void countInstancesFindsRunningCopies();
    void statusThrottleLetsFewTextsThrough();
    void runDocumentHandsFilesToTheOpenerNeverRunsThem();
    void trailingSeparator_data();
    void trailingSeparator();

private:
    // Creates or truncates the file with one byte. A failing QVERIFY2 here returns only from this
    // helper: the test is marked failed, but the caller keeps running.
    static void touch(const QString &fileName);
};

void TstToolbox::touch(const QString &fileName)
{
    QFile file(fileName);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(fileName));
    file.write("x");
}

void TstToolbox::deleteListedFilesReportsEachFailure()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    touch(folder.filePath(QStringLiteral("XTKITEMS.DB")));
    touch(folder.filePath(QStringLiteral("XTKITEMS.PX")));
    // Makes the file read-only for its owner; the test still expects it to be deleted.
    QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("XTKITEMS.PX")), QFileDevice::ReadOwner));
    QVERIFY(folder.mkdir(QStringLiteral("XTKITEMS.VAL")));
    touch(folder.filePath(QStringLiteral("XTKITEMS.VAL/inside")));

    QStringList warnings;
    // The names are joined to the folder, which here ends in a slash. The warning callback
    // receives one text per name that could not be removed.
    const bool allDeleted = DeleteListedFiles(
        dir.path() + QLatin1Char('/'),
        {QStringLiteral("XTKITEMS.DB"), QStringLiteral("XTKITEMS.VAL"), QStringLiteral("GONE.MB"),
         QStringLiteral("XTKITEMS.PX")},
        [&](const QString &text) { warnings.append(text); });

    // One failure among the names is enough to make the result false.
    QVERIFY(!allDeleted);
    // The read-only file is deleted; the folder and the missing file are reported, in order.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("XTKITEMS.DB"))));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("XTKITEMS.PX"))));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("XTKITEMS.VAL/inside"))));
    const QString sep = QDir::separator();
    // The warnings follow the order of the list and give the path with native separators.
    QCOMPARE(warnings, QStringList({
        QStringLiteral("Unable to Delete:\n") + QDir::toNativeSeparators(dir.path()) + sep + QStringLiteral("XTKITEMS.VAL"),
        QStringLiteral("Unable to Delete:\n") + QDir::toNativeSeparators(dir.path()) + sep + QStringLiteral("GONE.MB"),
    }));

    // Also checks a folder without a trailing slash, and a call with no callback, which succeeds
    // when every name is removed.
    touch(folder.filePath(QStringLiteral("a.db")));
    QVERIFY(DeleteListedFiles(dir.path(), {QStringLiteral("a.db")}));
}

void TstToolbox::deleteMatchingFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("remaining");

    // The hidden file and the subfolder survive every pattern.
    const QStringList kept = {QStringLiteral(".hidden.db"), QStringLiteral("sub")};
    QTest::newRow("star-dot-star-takes-all-files")
        << "*.*" << kept;
    QTest::newRow("star") << "*" << kept;
    // "xloc.*" also takes "XLOC", which has no extension, and the match ignores case: xloc.db,
    // xloc.PX and XLOC go.
    QTest::newRow("name-dot-star-takes-bare-name")
        << "xloc.*" << kept + QStringList({QStringLiteral("Other.DB"), QStringLiteral("noext")});
    // "*.db" takes xloc.db and Other.DB but not .hidden.db, because hidden files are skipped.
    QTest::newRow("extension-any-case")
        << "*.db" << kept + QStringList({QStringLiteral("XLOC"), QStringLiteral("noext"), QStringLiteral("xloc.PX")});
    // "?x" matches exactly one character before x, so only xloc.PX goes.
    QTest::newRow("question-mark")
        << "xloc.?x" << kept + QStringList({QStringLiteral("Other.DB"), QStringLiteral("XLOC"),
                                            QStringLiteral("noext"), QStringLiteral("xloc.db")});
    QTest::newRow("no-match")
        << "nothing.*" << kept + QStringList({QStringLiteral("Other.DB"), QStringLiteral("XLOC"),
                                              QStringLiteral("noext"), QStringLiteral("xloc.PX"),
                                              QStringLiteral("xloc.db")});
}

void TstToolbox::deleteMatchingFiles()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, remaining);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const char *name : {"xloc.db", "xloc.PX", "XLOC", "Other.DB", "noext", ".hidden.db"})
        touch(folder.filePath(QString::fromLatin1(name)));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    touch(folder.filePath(QStringLiteral("sub/inner.db")));

    // The pattern is appended to the folder written with native separators.
    DeleteMatchingFiles(QDir::toNativeSeparators(dir.path()) + QDir::separator() + pattern);

    // Hidden is included so that a deleted .hidden.db would show up as missing.
    QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both lists are sorted because the rows are not written in sorted order.
    left.sort();
    remaining.sort();
    QCOMPARE(left, remaining);
    // Files inside a subfolder are never touched, even when they match.
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("sub/inner.db"))));
}

void TstToolbox::countInstancesFindsRunningCopies()
{
    // This test program runs, whatever else may be running beside it.
    QVERIFY(CountInstances() >= 1);
    // With no argument, the name counted is this program's file name in upper case.
    QCOMPARE(CountInstances(), CountInstances(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper()));

#ifdef Q_OS_LINUX
    // A copy of sleep under a probe name gives processes whose executable has a known name that
    // nothing else uses.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep program to copy");
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString name = QStringLiteral("ObCountProbe");
    QCOMPARE(CountInstances(name), 0);

    std::vector<std::unique_ptr<QProcess>> copies;
    // Two copies in different folders share one name, and both are expected to count.
    for (const QString &sub : {QStringLiteral("one"), QStringLiteral("two")}) {
        QVERIFY(folder.mkdir(sub));
        const QString copy = folder.filePath(sub + QLatin1Char('/') + name);
        QVERIFY(QFile::copy(sleep, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->start(copy, {QStringLiteral("30")});
        QVERIFY(copies.back()->waitForStarted());
    }
    // The lower-case name still finds both, so the match ignores case. QTRY_COMPARE polls because
    // a started process may not be visible at once.
    QTRY_COMPARE(CountInstances(QStringLiteral("obcountprobe")), 2);

    // Another user's copy is not this user's: it does not count.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Only root can start a process as another user. The probe runs as uid and gid 65534.
    if (::geteuid() == 0 && !setpriv.isEmpty()) {
        QTemporaryDir shared;
        // Other users must be able to enter the folder and run the copy.
        QVERIFY(QFile::setPermissions(shared.path(), QFile::permissions(shared.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther));
        const QString copy = QDir(shared.path()).filePath(name);
        QVERIFY(QFile::copy(sleep, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOther | QFileDevice::ReadOther));
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                       QStringLiteral("--clear-groups"), copy, QStringLiteral("30")});
        QVERIFY(copies.back()->waitForStarted());
        // Once it runs as the other user, it is there and still not counted.
        QTRY_VERIFY(QFileInfo(QStringLiteral("/proc/%1").arg(copies.back()->processId())).ownerId() == 65534
                    && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(copies.back()->processId())).endsWith(name));
        QCOMPARE(CountInstances(name), 2);
    }
    // waitForFinished after kill lets each process be reaped, so the final count sees none.
    for (auto &copy : copies) {
        copy->kill();
        copy->waitForFinished();
    }
    QCOMPARE(CountInstances(name), 0);
#endif
}

void TstToolbox::statusThrottleLetsFewTextsThrough()
{
    std::chrono::milliseconds now{0};
    // The clock is injected as a lambda returning now, so the test controls time.
    StatusThrottle throttle(std::chrono::milliseconds(50), [&] { return now; });

    // 10 000 rows at 0.1 ms each: one second of work.
    const int rows = 10000;
    QList<int> shown;
    for (int row = 0; row < rows; ++row) {
        // Ten rows per millisecond: rows 0 to 9999 span 0 to 999 ms, so a 50 ms interval lets
        // about 20 texts through, plus the first and the last row.
        now = std::chrono::milliseconds(row / 10);
        if (throttle.allowRow(row, rows))
            shown.append(row);
    }
    QCOMPARE(shown.first(), 0);
    QCOMPARE(shown.last(), rows - 1);
    QVERIFY2(shown.size() >= 20 && shown.size() <= 22, qPrintable(QString::number(shown.size())));

    // A slow loop shows every row.
    throttle.reset();
    int slowShown = 0;
    for (int row = 0; row < 10; ++row) {
        // Each step of 60 ms exceeds the 50 ms interval, so each row passes.
        now += std::chrono::milliseconds(60);
        slowShown += throttle.allowRow(row, 10) ? 1 : 0;
    }
    QCOMPARE(slowShown, 10);

    // After reset the first text passes at once.
    throttle.reset();
    QVERIFY(throttle.allow());
    // A second text at the same moment is held back; passing true forces it through.
    QVERIFY(!throttle.allow());
    QVERIFY(throttle.allow(true));
}

void TstToolbox::runDocumentHandsFilesToTheOpenerNeverRunsThem()
{
#ifndef Q_OS_LINUX
    QSKIP("the probes are shell scripts");
#else
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("bin")));
    QVERIFY(folder.mkdir(QStringLiteral("empty")));
    // Writes an executable script. A failing QVERIFY here returns only from the lambda.
    const auto script = [](const QString &fileName, const QByteArray &text) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QVERIFY(QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::ExeOwner));
    };
    const QString opened = folder.filePath(QStringLiteral("opened.txt"));
    const QString ran = folder.filePath(QStringLiteral("ran.txt"));
    // The desktop's opener only notes what it was given; the "document" notes when it runs.
    script(folder.filePath(QStringLiteral("bin/xdg-open")),
           "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$1\" > \"" + QFile::encodeName(opened) + ".tmp\"\nmv \"" + QFile::encodeName(opened)
               + ".tmp\" \"" + QFile::encodeName(opened) + "\"\n");
    // The "document" is an executable script; if it were run instead of opened, ran.txt would
    // appear.
    const QString document = folder.filePath(QStringLiteral("mv_UserGuide.pdf"));
    script(document, "#!/bin/sh\ntouch \"" + QFile::encodeName(ran) + "\"\n");

    const QByteArray path = qgetenv("PATH");
    // Restores PATH however the test leaves, including through a failing QVERIFY.
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    // Only the probes can be found on PATH from here on.
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("bin"))));
    QString error;
    QVERIFY(RunDocument(document, QStringLiteral("--flag"), folder.path(), ShowMode::Show, &error));
    QTRY_VERIFY(QFileInfo::exists(opened));
    QFile file(opened);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The opener receives the document's absolute path.
    QCOMPARE(QString::fromLocal8Bit(file.readAll()).trimmed(), QFileInfo(document).absoluteFilePath());
    // Gives a wrongly started document time to run before checking that it did not.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(ran));

    // No program set up for the type: said, naming the file, and the opener is not started.
    QFile::remove(opened);
    // An xdg-mime probe that prints nothing stands for no default program for the type.
    script(folder.filePath(QStringLiteral("bin/xdg-mime")), "#!/bin/sh\nexit 0\n");
    QVERIFY(!RunDocument(document, QString(), QString(), ShowMode::Show, &error));
    QVERIFY2(error.startsWith(QStringLiteral("No program on this computer is set up to show PDF files (application/pdf)"))
                 && error.contains(QDir::toNativeSeparators(document)),
             qPrintable(error));
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(opened));
    // One named: handed over.
    script(folder.filePath(QStringLiteral("bin/xdg-mime")), "#!/bin/sh\necho viewer.desktop\n");
    QVERIFY(RunDocument(document, QString(), QString(), ShowMode::Show, &error));
    QTRY_VERIFY(QFileInfo::exists(opened));

    // Without an opener nothing is started, and the message names the file.
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("empty"))));
    QVERIFY(!RunDocument(document, QString(), QString(), ShowMode::Show, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(document)) && error.contains(QStringLiteral("xdg-open")),
             qPrintable(error));
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(ran));
#endif
}

void TstToolbox::trailingSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<QString>("file");     // FileInFolder(folder, "x")

    // As the folders were always joined: no folder at all gives the name below the root.
    QTest::newRow("empty") << "" << "" << QString(QDir::separator() + QStringLiteral("x"));
    QTest::newRow("plain") << "/data/quantra" << "/data/quantra" << "/data/quantra/x";
    QTest::newRow("one") << "/data/quantra/" << "/data/quantra" << "/data/quantra/x";
    QTest::newRow("several") << "/data/quantra///" << "/data/quantra" << "/data/quantra/x";
    QTest::newRow("relative") << "inbox/" << "inbox" << "inbox/x";
    QTest::newRow("root") << "/" << "/" << "/x";
    // Several separators on the root collapse to one, but the root itself keeps its separator.
    QTest::newRow("root-twice") << "//" << "/" << "/x";
#ifdef Q_OS_WIN
    QTest::newRow("forward-slashes") << "C:/Quantra/Data/" << "C:\\Quantra\\Data" << "C:\\Quantra\\Data\\x";
    QTest::newRow("drive-root") << "C:\\" << "C:\\" << "C:\\x";
    QTest::newRow("drive-root-slash") << "D:/" << "D:\\" << "D:\\x";
    QTest::newRow("share") << "\\\\server\\share\\" << "\\\\server\\share" << "\\\\server\\share\\x";
#else
    // A backslash is a character of a file name here, not a separator.
    QTest::newRow("backslash") << "/data/a\\" << "/data/a\\" << "/data/a\\/x";
#endif
}

void TstToolbox::trailingSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, trimmed);
    QFETCH(QString, file);
    // The rows are written with the platform's separators where they differ.
    QCOMPARE(WithoutTrailingSeparator(folder), QDir::toNativeSeparators(trimmed));
    // FileInFolder trims the folder the same way before joining the name with a native separator.
    QCOMPARE(FileInFolder(folder, QStringLiteral("x")), QDir::toNativeSeparators(file));
}

// A QCoreApplication is enough, and applicationFilePath needs one.
QTEST_GUILESS_MAIN(TstToolbox)
#include "tst_toolbox.moc"
