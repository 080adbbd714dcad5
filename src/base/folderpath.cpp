#include "base/folderpath.h"

#include <QDir>

QString WithoutTrailingSeparator(const QString &folder)
{
    QString path = QDir::toNativeSeparators(folder);
    const QChar separator = QDir::separator();
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == separator)
        --end;
    if (end == 0)
        return path.isEmpty() ? path : QString(separator);    // "/" and "//" are the root
    // "C:\" is the root of the drive; "C:" alone would be the drive's current folder.
    if (separator == QLatin1Char('\\') && end == 2 && path.at(1) == QLatin1Char(':') && end < path.size())
        ++end;
    path.truncate(end);
    return path;
}

QString FileInFolder(const QString &folder, const QString &name)
{
    const QString base = WithoutTrailingSeparator(folder);
    if (base.endsWith(QDir::separator()))
        return base + name;
    return base + QDir::separator() + name;
}
