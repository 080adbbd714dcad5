#pragma once

#include <QString>

// The folder in the platform's separators with no separator at its end. A root keeps its
// own ("/", "C:\", "\\server\share" loses only what follows it), so that it still names the root.
QString WithoutTrailingSeparator(const QString &folder);

// name inside folder, joined with one separator of the platform, a root folder included.
QString FileInFolder(const QString &folder, const QString &name);
