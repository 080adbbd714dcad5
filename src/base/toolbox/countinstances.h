#pragma once

#include <QString>

// Counts this user's running processes whose executable file name (without folder) equals
// exeName, ignoring case; by default this program's own name, so a lone copy gives 1. Other
// users' copies do not count (on Linux those of another owner, on Windows those of another
// session): they share none of this user's files.
// Processes that end while they are being counted may or may not be included.
int CountInstances(const QString &exeName = QString());
