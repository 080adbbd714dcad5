#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows a warning to the user; the core library has no windows of its own.
using DeleteWarning = std::function<void(const QString &text)>;

// Deletes folder/name for every name, clearing a read-only mark first. Each file that
// cannot be deleted (missing, held open, a folder) is reported through warn with
// "Unable to Delete:", a line break and its path, and the next name is handled.
// True when every file was deleted.
bool DeleteListedFiles(const QString &folder, const QStringList &names, const DeleteWarning &warn = {});

// Deletes the files that match a path with wildcards ("<folder>/*.*", "<folder>/x.*"),
// with the Windows reading of the pattern: "*.*" takes names without a dot, "x.*" takes
// "x" itself; case is ignored. Hidden files, system files and folders are left alone, and
// a file that cannot be deleted is skipped without a word.
void DeleteMatchingFiles(const QString &pattern);
