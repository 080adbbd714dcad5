/*
 * Looks up a folder below a parent the way a case-blind file system would: the exact spelling
 * first, then a case-insensitive scan of the parent's entries. The data-folder helpers build the
 * System, Projects and project paths on top of this lookup, and fall back to the name as written.
 */
#include "takeoff/foldercase.h"
#include "takeoff/sessionsetup.h"

#include <QDir>
#include <QFileInfo>

QString findSubfolder(const QString &parent, const QString &name)
{
    if (parent.isEmpty() || name.isEmpty())
        return QString();
    const QString exact = joinFolder(parent, name);
    if (QFileInfo(exact).isDir())
        return exact;
    // Names with a separator or "." / ".." are not single folder names to look up.
    if (name.contains(QLatin1Char('/')) || name.contains(QDir::separator()) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    const QDir dir(parent);
    // Hidden folders count too, and name order makes the same entry win on every call when several
    // spellings match.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return joinFolder(parent, entry);
    }
    return QString();
}

QString subfolderPath(const QString &parent, const QString &name)
{
    const QString found = findSubfolder(parent, name);
    // The fallback gives callers a path even for a folder that does not exist.
    return found.isEmpty() ? joinFolder(parent, name) : found;
}

bool hasSubfolder(const QString &parent, const QString &name)
{
    return !findSubfolder(parent, name).isEmpty();
}

QString SystemFolder(const QString &dataPath)
{
    return subfolderPath(dataPath, QStringLiteral("System"));
}

QString ProjectsFolder(const QString &dataPath)
{
    return subfolderPath(dataPath, QStringLiteral("Projects"));
}

QString ProjectFolder(const QString &dataPath, const QString &shortName)
{
    const QString projects = ProjectsFolder(dataPath);
    if (shortName.isEmpty())
        return projects;
    return subfolderPath(projects, shortName);
}
