/*
 * Tests PrivateWorkFolder, which makes one folder per running process below a root. The folder's
 * name is built from a base name, the process id and a trailing suffix, and PrivateWorkFolder
 * removes such trees without entering symbolic links. removeStale deletes folders whose process id
 * no longer runs and keeps every other entry. create calls it, so a new run cleans up before it
 * makes its own folder. The last test goes through InitAppRec and RemoveWorkingFolder: the first
 * puts the run's folder into TAppRec::MyTemp, and the second deletes it and clears the field.
 */
#include "base/settings/apprec.h"
#include "base/toolbox/privateworkfolder.h"
#include "base/records/takeoffrec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstPrivateWorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void eachRunHasAPrivateFolder();
    void removingNeverFollowsLinks();
    void staleFoldersOfGoneRunsAreRemovedAndNothingElse();
    void initAppRecMakesAndRemovesTheRunsFolder();

private:
    // Writes bytes into a new file. If the file cannot be opened for writing, it records a test
    // failure that names the file.
    static void writeFile(const QString &fileName, const QByteArray &bytes = "x");
    static qint64 goneProcessId();
};

void TstPrivateWorkFolder::writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(fileName));
    file.write(bytes);
}

// The id of a process that has ended.
qint64 TstPrivateWorkFolder::goneProcessId()
{
    // Runs the true command and waits for it to finish. Its id then belongs to no running process.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForFinished())
        return 0;
    // Returns 0 when the command did not run or left no id, and the caller then skips.
    return process.processId() > 0 ? process.processId() : 0;
}

void TstPrivateWorkFolder::eachRunHasAPrivateFolder()
{
    QTemporaryDir root;
    PrivateWorkFolder first;
    PrivateWorkFolder second;
    QVERIFY(first.create(root.path(), QStringLiteral("outbridge")));
    QVERIFY(second.create(root.path(), QStringLiteral("outbridge")));
    // Two folders made by the same process with the same base name still get different paths.
    QVERIFY(first.path() != second.path());
    for (const PrivateWorkFolder *work : {&first, &second}) {
        const QFileInfo info(work->path());
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(QDir(info.absolutePath()), QDir(root.path()));
        // The name starts with the base name and this process's id, which removeStale later reads
        // back.
        QVERIFY(info.fileName().startsWith(QStringLiteral("outbridge-%1-").arg(QCoreApplication::applicationPid())));
#ifndef Q_OS_WIN
        // No group or other permission bits are set, so only the owner can enter the folder.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                       | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
#endif
    }
    // Both runs are alive, so neither removes the other's folder.
    PrivateWorkFolder third;
    // Making a third folder scans for stale ones. Both earlier folders survive because their
    // process is this one.
    QVERIFY(third.create(root.path(), QStringLiteral("outbridge")));
    QVERIFY(QFileInfo(first.path()).isDir());
    QVERIFY(QFileInfo(second.path()).isDir());

    first.remove();
    // remove also clears path(), so a second remove has nothing to act on.
    QVERIFY(first.path().isEmpty());
    // Only the second and third folders are left.
    QCOMPARE(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    PrivateWorkFolder nowhere;
    writeFile(root.filePath(QStringLiteral("a-file")));
    // A plain file cannot hold a folder, so create returns false and sets errorString.
    QVERIFY(!nowhere.create(root.filePath(QStringLiteral("a-file")), QStringLiteral("outbridge")));
    QVERIFY(!nowhere.errorString().isEmpty());
}

void TstPrivateWorkFolder::removingNeverFollowsLinks()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links need rights on Windows");
#endif
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const QString precious = QDir(elsewhere.path()).filePath(QStringLiteral("precious.db"));
    writeFile(precious);
    QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("sub")));
    writeFile(QDir(elsewhere.path()).filePath(QStringLiteral("sub/inner.db")));

    PrivateWorkFolder work;
    QVERIFY(work.create(root.path(), QStringLiteral("outbridge")));
    const QDir folder(work.path());
    // Real files and a nested folder, plus links to a file and a folder outside, at the top level
    // and one level down.
    writeFile(folder.filePath(QStringLiteral("xTkItems.db")));
    QVERIFY(folder.mkdir(QStringLiteral("nested")));
    writeFile(folder.filePath(QStringLiteral("nested/a.db")));
    QVERIFY(QFile::link(precious, folder.filePath(QStringLiteral("planted.db"))));
    QVERIFY(QFile::link(elsewhere.path(), folder.filePath(QStringLiteral("planted-folder"))));
    QVERIFY(QFile::link(elsewhere.path(), folder.filePath(QStringLiteral("nested/planted-folder"))));

    const QString path = work.path();
    work.remove();
    // The whole tree is gone, links included.
    QVERIFY(!QFileInfo::exists(path));
    // The link targets and the file inside the linked folder are untouched.
    QVERIFY(QFileInfo::exists(precious));
    QVERIFY(QFileInfo::exists(QDir(elsewhere.path()).filePath(QStringLiteral("sub/inner.db"))));

    // A link given as the folder itself is not entered.
    const QString linkToFolder = QDir(root.path()).filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(elsewhere.path(), linkToFolder));
    // removeTree refuses a path that is itself a link and returns false without touching the
    // target.
    QVERIFY(!PrivateWorkFolder::removeTree(linkToFolder));
    QVERIFY(QFileInfo::exists(precious));
}

void TstPrivateWorkFolder::staleFoldersOfGoneRunsAreRemovedAndNothingElse()
{
    const qint64 gone = goneProcessId();
    if (gone <= 0)
        QSKIP("no process id of an ended process");
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const QDir dir(root.path());
    const QString precious = QDir(elsewhere.path()).filePath(QStringLiteral("precious.db"));
    writeFile(precious);

    // A killed run's folder, with a link inside that must not be followed.
    const QString stale = QStringLiteral("outbridge-%1-a1B2c3").arg(gone);
    QVERIFY(dir.mkdir(stale));
    writeFile(dir.filePath(stale + QStringLiteral("/xTkItems.db")), QByteArray(4096, 'x'));
    QVERIFY(QFile::link(precious, dir.filePath(stale + QStringLiteral("/link.db"))));
    // What is not a stale folder of ours stays.
    const QStringList kept = {
        QStringLiteral("outbridge-%1-zzzzzz").arg(QCoreApplication::applicationPid()), // a running process
        QStringLiteral("other-%1-a1B2c3").arg(gone),                                   // another program
        QStringLiteral("outbridge-%1-a1B2c3-more").arg(gone),                          // not the pattern
        QStringLiteral("outbridge"),                                                   // the old shared folder
    };
    for (const QString &name : kept)
        QVERIFY(dir.mkdir(name));
    const QString linkName = QStringLiteral("outbridge-%1-LiNk00").arg(gone);
    // A link and a plain file with names that match the pattern are not folders and must stay.
    QVERIFY(QFile::link(elsewhere.path(), dir.filePath(linkName)));
    const QString fileName = QStringLiteral("outbridge-%1-FiLe00").arg(gone);
    writeFile(dir.filePath(fileName));

    const QStringList removed = PrivateWorkFolder::removeStale(root.path(), QStringLiteral("outbridge"));
    // Only the one stale folder is reported, as its full path.
    QCOMPARE(removed, QStringList{dir.filePath(stale)});
    QVERIFY(!QFileInfo::exists(dir.filePath(stale)));
    for (const QString &name : kept)
        QVERIFY2(QFileInfo(dir.filePath(name)).isDir(), qPrintable(name));
    QVERIFY(QFileInfo(dir.filePath(linkName)).isSymLink());
    QVERIFY(QFileInfo(dir.filePath(fileName)).isFile());
    QVERIFY(QFileInfo::exists(precious));

    // A new run cleans up as it starts.
    QVERIFY(dir.mkdir(stale));
    PrivateWorkFolder work;
    QVERIFY(work.create(root.path(), QStringLiteral("outbridge")));
    QVERIFY(!QFileInfo::exists(dir.filePath(stale)));
}

void TstPrivateWorkFolder::initAppRecMakesAndRemovesTheRunsFolder()
{
    QTemporaryDir app;
    QTemporaryDir temp;
    QTemporaryDir runtime;
    // Three separate roots show where each thing lands: the work folder under workRoot and nothing
    // under tempPath.
    AppFolders folders;
    folders.appPath = app.path();
    folders.tempPath = temp.path();
    folders.workRoot = runtime.path();
    folders.baseName = QStringLiteral("outbridge");

    TAppRec appRec;
    TTakeoffRec takeoffEnv;
    // InitAppRec makes the run's folder and stores its path in MyTemp.
    InitAppRec(appRec, takeoffEnv, folders, {});
    const QFileInfo work(appRec.MyTemp);
    QVERIFY(work.isDir());
    QCOMPARE(QDir(work.absolutePath()), QDir(runtime.path()));
    QVERIFY(work.fileName().startsWith(QStringLiteral("outbridge-")));
    // Nothing shared in the temporary folder.
    QVERIFY(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A file inside shows that RemoveWorkingFolder deletes a folder that is not empty.
    writeFile(QDir(appRec.MyTemp).filePath(QStringLiteral("xLocation.db")));
    const QString path = appRec.MyTemp;
    RemoveWorkingFolder(appRec);
    // The field is cleared, so a later removal finds no path.
    QVERIFY(appRec.MyTemp.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TstPrivateWorkFolder)
#include "tst_privateworkfolder.moc"
