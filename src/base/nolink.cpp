#include "base/nolink.h"

#include "base/failure.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

// A reparse point that stands for another name: a symbolic link, a junction or a mount
// point, or one whose kind cannot be read (Wine shows a Unix link to a folder so). Placeholders
// of cloud folders are reparse points too, but hold the file itself: they are written as files.
bool isNameReparsePoint(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    ::FindClose(search);
    const DWORD tag = found.dwReserved0;
    return tag == 0 || IsReparseTagNameSurrogate(tag);
}

} // namespace
#endif

bool IsLinkEntry(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    // A drive's root is the drive itself, nothing one could remove or move away (Wine shows
    // its Z: drive, the Unix root, as a link).
    if (QDir(path).isRoot())
        return false;
    return info.isSymLink() || info.isJunction() || info.isShortcut() || isNameReparsePoint(path);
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
