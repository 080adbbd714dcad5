// Windows file handling against real Windows processes and reparse points: the lock wait of
// the write-back against a second process holding a LockFileEx lock, the run's private
// working folder, and the refusal to write or delete through links and junctions.
#include "base/failure.h"
#include "base/nolink.h"
#include "base/toolbox/privateworkfolder.h"
#include "paradox/fieldpatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>
#include <winioctl.h>

namespace {

QString helper()
{
    return QStringLiteral(OUTBRIDGE_WINHELPER);
}

void writeFile(const QString &fileName, const QByteArray &bytes = QByteArrayLiteral("0123456789abcdefghij"))
{
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Makes link a junction to target, as "mklink /J" does. False where the file system cannot
// (Wine keeps no reparse points of its own).
bool makeJunction(const QString &link, const QString &target)
{
    if (!QDir().mkdir(link))
        return false;
    const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
    const USHORT substituteBytes = USHORT(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = USHORT(print.size() * sizeof(wchar_t));
    QByteArray buffer(16 + substituteBytes + printBytes + 4, '\0');
    auto *words = reinterpret_cast<USHORT *>(buffer.data() + 8);
    *reinterpret_cast<DWORD *>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    *reinterpret_cast<USHORT *>(buffer.data() + 4) = USHORT(buffer.size() - 8);
    words[0] = 0;
    words[1] = substituteBytes;
    words[2] = USHORT(substituteBytes + sizeof(wchar_t));
    words[3] = printBytes;
    memcpy(buffer.data() + 16, substitute.data(), substituteBytes);
    memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), print.data(), printBytes);

    const HANDLE dir = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(link).utf16()), GENERIC_WRITE,
                                   0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const bool made = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                                      &returned, nullptr);
    CloseHandle(dir);
    if (!made)
        QDir().rmdir(link);
    return made;
}

// A folder link inside folder pointing at target: a junction where Windows makes one, else the
// link that scripts/test-windows planted for Wine (a Unix symbolic link, which Wine shows as a
// reparse point): OUTBRIDGE_WINE_LINKS holds target/keep.txt, link -> target, and
// tree/mine.txt with tree/link -> target. Empty when neither is to be had.
QString folderLink(const QString &folder, const QString &target)
{
    const QString link = QDir(folder).filePath(QStringLiteral("link"));
    if (makeJunction(link, target))
        return link;
    const QString planted = qEnvironmentVariable("OUTBRIDGE_WINE_LINKS");
    if (planted.isEmpty())
        return QString();
    return QDir(planted).filePath(QStringLiteral("link"));
}

} // namespace

class TstWinFiles : public QObject
{
    Q_OBJECT

private slots:
    void lockWait_data();
    void lockWait();
    void privateFolderIsTheRunsOwn();
    void staleFoldersOfGoneRunsAreRemoved();
    void linksAreNotWrittenThrough();
    void removingNeverEntersALink();

private:
    QTemporaryDir m_dir;
};

void TstWinFiles::lockWait_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("opens");
    QTest::newRow("released while waited for") << 1500 << 20000 << true;
    QTest::newRow("held past the wait") << 60000 << 1000 << false;
}

void TstWinFiles::lockWait()
{
    QFETCH(int, holdMs);
    QFETCH(int, waitMs);
    QFETCH(bool, opens);
    QVERIFY(m_dir.isValid());
    const QString table = m_dir.filePath(QStringLiteral("LOCKED.DB"));
    writeFile(table);

    QProcess holder;
    holder.start(helper(), {QStringLiteral("lock"), QDir::toNativeSeparators(table), QString::number(holdMs)});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    paradox::FieldPatcher patcher;
    QElapsedTimer timer;
    timer.start();
    if (opens) {
        patcher.open(table, waitMs);
        QVERIFY(patcher.isOpen());
        // It waited for the other process to let go.
        QVERIFY2(timer.elapsed() >= 500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(holder.waitForFinished(20000));
        patcher.write(0, QByteArrayLiteral("XY"));
        patcher.close();
        QFile f(table);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4), QByteArray("XY23"));
    } else {
        QVERIFY_THROWS_EXCEPTION(paradox::TableBusy, patcher.open(table, waitMs));
        QVERIFY(timer.elapsed() >= waitMs - 100);
        QVERIFY(!patcher.isOpen());
        QCOMPARE(holder.state(), QProcess::Running);
        holder.kill();
        holder.waitForFinished();
        // Once the other program has let go, the same file opens at once.
        patcher.open(table, 0);
        QVERIFY(patcher.isOpen());
    }
}

void TstWinFiles::privateFolderIsTheRunsOwn()
{
    const QString root = m_dir.filePath(QStringLiteral("runs"));
    PrivateWorkFolder first;
    PrivateWorkFolder second;
    QVERIFY2(first.create(root, QStringLiteral("Outbridge")), qPrintable(first.errorString()));
    QVERIFY2(second.create(root, QStringLiteral("Outbridge")), qPrintable(second.errorString()));
    QVERIFY(first.path() != second.path());
    const QString name = QFileInfo(first.path()).fileName();
    QVERIFY2(name.startsWith(QStringLiteral("Outbridge-%1-").arg(QCoreApplication::applicationPid())), qPrintable(name));
    QVERIFY(QFileInfo(first.path()).isDir());

    // Another run's folder of this process is not stale: both stay while this runs.
    QVERIFY(PrivateWorkFolder::removeStale(root, QStringLiteral("Outbridge")).isEmpty());
    writeFile(QDir(first.path()).filePath(QStringLiteral("work.sqlite")));
    const QString path = first.path();
    first.remove();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFileInfo(second.path()).isDir());
}

void TstWinFiles::staleFoldersOfGoneRunsAreRemoved()
{
    const QString root = m_dir.filePath(QStringLiteral("stale"));
    QVERIFY(QDir().mkpath(root));
    // A process id that was a run of this program and has ended.
    QProcess gone;
    gone.start(helper(), {});
    QVERIFY(gone.waitForFinished());
    const qint64 gonePid = gone.processId() ? gone.processId() : 999999;
    const QString stale = QDir(root).filePath(QStringLiteral("Outbridge-%1-abcdef").arg(gonePid));
    const QString live = QDir(root).filePath(QStringLiteral("Outbridge-%1-ghijkl").arg(QCoreApplication::applicationPid()));
    const QString other = QDir(root).filePath(QStringLiteral("Outbridge-notarun"));
    for (const QString &folder : {stale, live, other}) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        writeFile(folder + QStringLiteral("/sub/file.txt"));
    }
    // A read-only file in a stale folder goes too.
    SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(stale + QStringLiteral("/sub/file.txt")).utf16()),
                       FILE_ATTRIBUTE_READONLY);

    const QStringList removed = PrivateWorkFolder::removeStale(root, QStringLiteral("Outbridge"));
    QCOMPARE(removed.size(), 1);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(live + QStringLiteral("/sub/file.txt")));
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/sub/file.txt")));
}

void TstWinFiles::linksAreNotWrittenThrough()
{
    const QString folder = m_dir.filePath(QStringLiteral("links"));
    const QString target = m_dir.filePath(QStringLiteral("links-target"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(target));

    // A shortcut file is a link to Windows' shell: the program does not write over it.
    const QString shortcut = QDir(folder).filePath(QStringLiteral("export.xml.lnk"));
    writeFile(shortcut);
    QVERIFY(IsLinkEntry(shortcut));
    QVERIFY_THROWS_EXCEPTION(Failure, RefuseLinkEntry(shortcut));

    const QString plain = QDir(folder).filePath(QStringLiteral("plain.xml"));
    writeFile(plain);
    QVERIFY(!IsLinkEntry(plain));
    QVERIFY(!IsLinkEntry(folder));
    RefuseLinkEntry(plain);

    const QString link = folderLink(folder, target);
    if (link.isEmpty())
        QSKIP("no junction can be made here and no link was planted (OUTBRIDGE_WINE_LINKS)");
    QVERIFY2(IsLinkEntry(link), qPrintable(link));
    try {
        RefuseLinkEntry(link);
        QFAIL("a link was accepted");
    } catch (const Failure &f) {
        QVERIFY2(f.message().contains(QDir::toNativeSeparators(link)), qPrintable(f.message()));
    }
}

void TstWinFiles::removingNeverEntersALink()
{
    const QString folder = m_dir.filePath(QStringLiteral("tree"));
    QString target = m_dir.filePath(QStringLiteral("tree-target"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(target));
    writeFile(folder + QStringLiteral("/sub/mine.txt"));
    writeFile(target + QStringLiteral("/keep.txt"));

    QString link = QDir(folder).filePath(QStringLiteral("link"));
    if (!makeJunction(link, target)) {
        const QString planted = qEnvironmentVariable("OUTBRIDGE_WINE_LINKS");
        if (planted.isEmpty())
            QSKIP("no junction can be made here and no link was planted (OUTBRIDGE_WINE_LINKS)");
        // The planted tree: "tree/link" points at "target", which holds keep.txt.
        QVERIFY(QFileInfo::exists(planted + QStringLiteral("/tree/link/keep.txt")));
        target = planted + QStringLiteral("/target");
        PrivateWorkFolder::removeTree(planted + QStringLiteral("/tree"));
        QVERIFY2(QFileInfo::exists(target + QStringLiteral("/keep.txt")), "the link's target was emptied");
        return;
    }
    QVERIFY(QFileInfo::exists(link + QStringLiteral("/keep.txt")));
    QVERIFY(PrivateWorkFolder::removeTree(folder));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY2(QFileInfo::exists(target + QStringLiteral("/keep.txt")), "the junction's target was emptied");
}

QTEST_GUILESS_MAIN(TstWinFiles)
#include "tst_winfiles.moc"
