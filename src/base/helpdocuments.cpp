/*
 * Looks for a help document in the portable folder first, then in the installed data folder, and
 * returns the first regular file found as an absolute native path.
 */
#include "base/helpdocuments.h"

#include "base/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString InstalledDataFolder(const QString &programFolder)
{
    const QString bin = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    return AppPaths::packageDataFolder(bin);
}

QString HelpDocumentPath(const QString &appPath, const QString &document, const QString &programFolder)
{
    for (const QString &folder : {appPath, InstalledDataFolder(programFolder)}) {
        // An empty appPath is skipped instead of being read as the current folder.
        if (folder.isEmpty())
            continue;
        const QFileInfo candidate(QDir(folder).filePath(document));
        if (candidate.isFile())
            return QDir::toNativeSeparators(candidate.absoluteFilePath());
    }
    return QString();
}
