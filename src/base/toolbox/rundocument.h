#pragma once

#include <QString>

// How the opened program's window is to appear (the Windows show commands).
enum class ShowMode { Normal, Show, Hidden, Minimized, Maximized };

// Hands a document (or a folder) to the desktop's opener: the viewer the user chose for its
// kind. A file is never started as a program, whatever its rights or its name: an executable
// file named like a help document or an export must not run. parameters, workingFolder and
// show are kept for the callers' sake and are not passed on. Returns whether the request was
// handed over; when it was not, *error (when given) says why, naming the file.
bool RunDocument(const QString &file, const QString &parameters = QString(),
                 const QString &workingFolder = QString(), ShowMode show = ShowMode::Show,
                 QString *error = nullptr);
