#pragma once

#include "takeoff/registrystore.h"

// Maps the Windows paths that Quantra's registry names onto this machine's file
// system through a Wine prefix: a drive path goes through <prefix>/dosdevices/<x>:,
// a UNC path through <prefix>/dosdevices/unc/<server>/<share>. Path components
// are matched without regard to case, as Windows would. A value that cannot be
// mapped is returned unchanged with the reason in LocalFolder::problem.
//   winePrefix  the prefix folder; empty when there is none
//   source      names where the value came from, for the message
LocalFolder mapWindowsFolder(const QString &value, const QString &winePrefix,
                             const QString &source);

// True for "C:", "C:\..." and "C:/...".
bool isDrivePath(const QString &value);
// True for "\\server\share..." (either slash).
bool isUncPath(const QString &value);
