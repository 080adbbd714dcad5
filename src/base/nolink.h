#pragma once

#include <QString>

// Files the program writes (the export, the run log, backups, the write-back record) are never
// written through a symbolic link found at their name: that would put the program's bytes
// wherever the link points, outside the folder the user chose.

// Whether the entry at path itself is a symbolic link (or, on Windows, a junction, a shortcut or
// another reparse point that stands for a name elsewhere).
bool IsLinkEntry(const QString &path);

// Throws Failure naming the file when path is such a link; nothing otherwise.
void RefuseLinkEntry(const QString &path);
