/*
 * Exercises DiagnosticLog, a line log kept in a file: each test slot builds a log on a fresh
 * temporary directory and reads the file back with fileLines. The cases check four groups of
 * behaviour. First, the file stays between 500 lines and DiagnosticLog::TrimAtLines while writing,
 * and is cut to exactly the newest 500 on flush or destruction. Second, an existing file is
 * continued, and embedded line breaks count as separate lines. Third, a failed write switches the
 * log off until enable() is called. Last, they cover the line format, the global log behind
 * DebugLog, and refusal to write through a symbolic link.
 */
#include "base/toolbox/diagnosticlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include "writeprotection.h"

class TstDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsNewestLinesAfterManyCalls();
    void fileStaysBoundedWhileGrowing();
    void continuesExistingFile();
    void messageWithLineBreaksCountsAsSeveralLines();
    void unwritableFileSwitchesLogOff_data();
    void unwritableFileSwitchesLogOff();
    void lineFormat();
    void freeFunctionWritesToProgramLog();
    void neverWritesThroughALink();

private:
    static QStringList fileLines(const QString &fileName);
};

// Reads the whole file as local 8-bit text and drops one trailing CRLF or LF, so the final
// terminator adds no empty entry; it then splits on CRLF or bare LF, and a missing or empty file
// gives an empty list.
QStringList TstDebugLog::fileLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLocal8Bit(file.readAll());
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r?\n")));
}

void TstDebugLog::keepsNewestLinesAfterManyCalls()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    {
        DiagnosticLog log(fileName);
        // 600 writes exceed the 500 kept lines by 100, so the oldest line that must remain is
        // message 101.
        for (int i = 1; i <= 600; ++i)
            log.write(QStringLiteral("message %1").arg(i));

        // Every line is in the file at once, the newest last.
        const QStringList lines = fileLines(fileName);
        QVERIFY(lines.size() >= 500);
        QVERIFY(lines.size() <= DiagnosticLog::TrimAtLines);
        QVERIFY(lines.last().endsWith(QLatin1String("]  message 600")));
        // With at least 500 lines present, index size-500 is the first of the newest 500, which
        // must be message 101.
        QVERIFY(lines.at(lines.size() - 500).endsWith(QLatin1String("]  message 101")));
        QCOMPARE(log.recentLines().size(), 500);
        QVERIFY(!log.isDisabled());
    }
    // Closing the log cuts the file to exactly the newest 500 lines.
    const QStringList lines = fileLines(fileName);
    QCOMPARE(lines.size(), 500);
    for (int i = 0; i < 500; ++i)
        QVERIFY(lines.at(i).endsWith(QStringLiteral("]  message %1").arg(101 + i)));
}

void TstDebugLog::fileStaysBoundedWhileGrowing()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    DiagnosticLog log(fileName);
    for (int i = 1; i <= 2600; ++i) {
        log.write(QStringLiteral("row %1").arg(i));
        // Samples every 250 writes: before 500 writes the file must hold all i lines, afterwards
        // at least 500, and never more than TrimAtLines.
        if (i % 250 == 0) {
            const QStringList lines = fileLines(fileName);
            QVERIFY2(lines.size() >= qMin(i, 500) && lines.size() <= DiagnosticLog::TrimAtLines,
                     qPrintable(QString::number(lines.size())));
            QVERIFY(lines.last().endsWith(QStringLiteral("]  row %1").arg(i)));
        }
    }
    log.flush();
    const QStringList lines = fileLines(fileName);
    QCOMPARE(lines.size(), 500);
    // 2600 - 500 + 1 = 2101 is the oldest of the newest 500 rows once flush has trimmed the file.
    QVERIFY(lines.first().endsWith(QLatin1String("]  row 2101")));
}

void TstDebugLog::continuesExistingFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 700; ++i)
            file.write(QStringLiteral("old %1\r\n").arg(i).toLatin1());
        file.write("unfinished");   // a crash left half a line
    }
    // The file holds 700 terminated old lines plus the unterminated fragment, 701 in all; adding
    // "new" makes 702, so trimming to 500 drops 202 and the first kept line is old 203.
    DiagnosticLog log(fileName);
    log.write(QStringLiteral("new"));
    log.flush();

    const QStringList lines = fileLines(fileName);
    QCOMPARE(lines.size(), 500);
    QCOMPARE(lines.first(), QStringLiteral("old 203"));
    // The fragment remains a line of its own at index 498, so the new entry at index 499 starts on
    // a fresh line instead of being glued onto it.
    QCOMPARE(lines.at(498), QStringLiteral("unfinished"));
    QVERIFY(lines.last().endsWith(QLatin1String("]  new")));
}

void TstDebugLog::messageWithLineBreaksCountsAsSeveralLines()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    DiagnosticLog log(fileName);
    log.write(QStringLiteral("Session.NetFileDir - failed\r\nAccess denied"));
    // The CRLF inside the message splits it into two entries in recentLines, while the file keeps
    // the original bytes.
    QCOMPARE(log.recentLines().size(), 2);
    QCOMPARE(log.recentLines().last(), QStringLiteral("Access denied"));

    // Written unchanged.
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("failed\r\nAccess denied"));
}

void TstDebugLog::unwritableFileSwitchesLogOff_data()
{
    // Two ways to make the log's path unwritable: an existing read-only file, or a directory
    // occupying the name.
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("read-only-file") << true;
    QTest::newRow("name-taken-by-folder") << false;
}

void TstDebugLog::unwritableFileSwitchesLogOff()
{
    QFETCH(bool, readOnlyFile);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    if (readOnlyFile) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
        file.close();
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        // If the current user can still write despite the missing write bit, the failure cannot be
        // provoked, so write permission is restored and the case is skipped.
        if (writesDespiteProtection(fileName)) {
            QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QSKIP("this user writes to read-only files");
        }
    } else {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("DEBUG.LOG")));
    }

    DiagnosticLog log(fileName);
    log.write(QStringLiteral("first"));     // fails quietly
    QVERIFY(log.isDisabled());
    // Making the path writable again does not by itself re-enable the log; the next write must
    // still be dropped.
    if (readOnlyFile) {
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else {
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("DEBUG.LOG")));
    }
    log.write(QStringLiteral("second"));    // still off for this run
    QVERIFY(log.isDisabled());
    QVERIFY(!fileLines(fileName).join(QLatin1Char('\n')).contains(QLatin1String("second")));

    // The next start tries again.
    log.enable();
    log.write(QStringLiteral("third"));
    QVERIFY(!log.isDisabled());
    const QStringList lines = fileLines(fileName);
    QVERIFY(lines.last().endsWith(QLatin1String("]  third")));
    // Only the read-only case had a pre-existing "kept" line, and it must survive, showing the
    // re-enabled log appends rather than recreating the file.
    QCOMPARE(lines.first() == QLatin1String("kept"), readOnlyFile);
}

void TstDebugLog::lineFormat()
{
    // Expected strings are built from the system locale's short date, so the test holds under any
    // locale.
    const QLocale locale = QLocale::system();
    const QDate date(2018, 3, 14);
    // The main thread's number: on Linux the process id, on Windows the thread's own.
#ifdef Q_OS_WIN
    const QString thread = QString::number(quintptr(QThread::currentThreadId()));
#else
    const QString thread = QString::number(QCoreApplication::applicationPid());
#endif

    // A fixed date and time go straight into formatLine, so no clock is involved; only the prefix,
    // the bracketed thread and message suffix, and the minutes and seconds are checked.
    const QString line = DiagnosticLog::formatLine(QDateTime(date, QTime(9, 12, 44)), QStringLiteral("Main formCreate done."));
    const QString prefix = locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ');
    QVERIFY2(line.startsWith(prefix), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(" [") + thread + QStringLiteral("]  Main formCreate done.")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("12:44")), qPrintable(line));

    // At exactly midnight the time is left out.
    QCOMPARE(DiagnosticLog::formatLine(QDateTime(date, QTime(0, 0)), QStringLiteral("x")),
             locale.toString(date, QLocale::ShortFormat) + QStringLiteral(" [") + thread + QStringLiteral("]  x"));
}

void TstDebugLog::freeFunctionWritesToProgramLog()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    // Points the process-wide log at the temporary file; the empty name set afterwards detaches it
    // again before the directory is removed.
    DiagnosticLog::global().setFileName(fileName);
    // The doubled backslash is C++ escaping, so the message holds one backslash and must reach the
    // file unaltered.
    DebugLog(QStringLiteral("Status panel: Location 3\\10"));
    QVERIFY(fileLines(fileName).last().endsWith(QLatin1String("]  Status panel: Location 3\\10")));
    DiagnosticLog::global().setFileName(QString());
}

// A link planted at the log's name made the program append to another user's file. The log is
// never written through a link, and a log of the program's own is the user's alone.
void TstDebugLog::neverWritesThroughALink()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QTemporaryDir other;
    const QString victim = other.filePath(QStringLiteral("theirs.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("theirs\n");
    }
    const QString fileName = dir.filePath(QStringLiteral("DEBUG.LOG"));
    // DEBUG.LOG becomes a symbolic link to a file in a different directory.
    QVERIFY(QFile::link(victim, fileName));
    {
        DiagnosticLog log(fileName);
        log.write(QStringLiteral("planted"));
        // The log must switch itself off instead of following the link, and the target keeps only
        // its original line.
        QVERIFY(log.isDisabled());
    }
    QCOMPARE(fileLines(victim), QStringList{QStringLiteral("theirs")});

    // With the link gone, the log creates a real file of its own and stays enabled.
    QVERIFY(QFile::remove(fileName));
    {
        DiagnosticLog log(fileName);
        log.write(QStringLiteral("mine"));
        QVERIFY(!log.isDisabled());
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    // No group or other read or write bit may be set on the file the log created.
    QCOMPARE(QFileInfo(fileName).permissions() & others, QFileDevice::Permissions());
#else
    QSKIP("symbolic links need rights on Windows");
#endif
}

// Runs the test slots with a non-GUI application object.
QTEST_GUILESS_MAIN(TstDebugLog)
#include "tst_debuglog.moc"
