#pragma once

#include <QString>

// Quantra's data folder copied from Windows may spell its folders and files in any
// case ("SYSTEM", "projects", "Harbour"): Windows does not tell them apart, a Linux
// file system does. These find a folder the way Windows would.

// The existing folder below parent named name: the exact spelling when it exists, else
// the first (in name order) that matches without regard to case. Empty when none.
QString findSubfolder(const QString &parent, const QString &name);
// That folder, or parent joined with name as written when no spelling exists.
QString subfolderPath(const QString &parent, const QString &name);
bool hasSubfolder(const QString &parent, const QString &name);

// The System folder of a data folder (project list and user table), used as the
// database name of the tables there.
QString SystemFolder(const QString &dataPath);
// The Projects folder of a data folder (one folder per project).
QString ProjectsFolder(const QString &dataPath);
// A project's folder: the Projects folder and the project's short name.
QString ProjectFolder(const QString &dataPath, const QString &shortName);
