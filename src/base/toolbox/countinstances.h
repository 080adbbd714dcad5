#pragma once

#include <QString>

// Counts the running processes whose executable file name (without folder) equals
// exeName, ignoring case; by default this program's own name, so a lone copy gives 1.
// Processes that end while they are being counted may or may not be included.
int CountInstances(const QString &exeName = QString());
