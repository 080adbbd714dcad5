/*
 * Deletes files in two ways: each listed name in one folder, with every failure reported through
 * the caller's warning callback, or every plain file in one folder whose name matches a wildcard,
 * with failures passed over. On Windows the hidden and system attributes are read directly for the
 * wildcard sweep.
 */
#include "base/toolbox/filedeletion.h"
#include "base/folderpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// True when Windows marks the entry hidden or system, or when Qt calls it hidden; if the
// attributes cannot be read, Qt's answer alone decides.
bool isHiddenOrSystem(const QFileInfo &info)
{
#ifdef Q_OS_WIN
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<LPCWSTR>(info.absoluteFilePath().utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
        return true;
#endif
    return info.isHidden();
}

} // namespace

bool DeleteListedFiles(const QString &folder, const QStringList &names, const DeleteWarning &warn)
{
    bool allDeleted = true;
    for (const QString &name : names) {
        const QString path = FileInFolder(folder, name);
        const QFileInfo info(path);
        // The read-only mark is cleared first so that the remove below is not refused for that
        // reason alone.
        if (info.isFile() && !info.isWritable()) {
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner
                                            | QFileDevice::WriteUser);
        }
        // QFile::remove also unlinks a symbolic link to a folder, never the folder itself.
        if (!info.isDir() && QFile::remove(path))
            continue;
        // Reached for a folder, a missing name or a failed remove; the loop still goes on with the
        // next name.
        allDeleted = false;
        if (warn)
            warn(QStringLiteral("Unable to Delete:\n") + QDir::toNativeSeparators(path));
    }
    return allDeleted;
}

void DeleteMatchingFiles(const QString &pattern)
{
    const QFileInfo patternInfo(pattern);
    const QString wildcard = patternInfo.fileName();
    if (wildcard.isEmpty())
        return;
    // The pattern becomes an anchored, case-insensitive expression; "x.*" matches "x.txt" but not
    // a bare "x" until the retry below adds a trailing dot, and "x." then matches because "*"
    // takes nothing.
    const QRegularExpression anchored(QRegularExpression::wildcardToRegularExpression(wildcard),
                                      QRegularExpression::CaseInsensitiveOption);
    // Windows lets ".*" at the end also match "no extension at all".
    const bool extensionOptional = wildcard.endsWith(QLatin1String(".*"));

    const QDir dir(patternInfo.path());
    // Only files are listed, so a folder never matches the pattern.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (isHiddenOrSystem(entry))
            continue;
        const QString name = entry.fileName();
        const bool matches = anchored.match(name).hasMatch()
                             || (extensionOptional && anchored.match(name + QLatin1Char('.')).hasMatch());
        if (matches)
            QFile::remove(entry.absoluteFilePath());
    }
}
