#include "base/nolink.h"

#include "base/failure.h"

#include <QDir>
#include <QFileInfo>

bool IsLinkEntry(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    return info.isSymLink() || info.isJunction() || info.isShortcut();
#else
    return info.isSymLink();
#endif
}

void RefuseLinkEntry(const QString &path)
{
    if (IsLinkEntry(path))
        throw Failure(QStringLiteral("%1 is a symbolic link; the program does not write through links. Remove the "
                                     "link (or move it away) and try again.")
                          .arg(QDir::toNativeSeparators(path)));
}
