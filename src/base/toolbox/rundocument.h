#pragma once

#include <QString>

// How the opened program's window is to appear (the Windows show commands).
enum class ShowMode { Normal, Show, Hidden, Minimized, Maximized };

// Has the desktop open file with its default action: a document in its viewer, a program
// run with parameters (blank-separated, quotes group). workingFolder, when not empty, is the
// folder the opened program starts in, where the platform lets us say so. Returns whether the
// request was handed over; what the opened program then does is not followed.
bool RunDocument(const QString &file, const QString &parameters = QString(),
                 const QString &workingFolder = QString(), ShowMode show = ShowMode::Show);
