#pragma once

#include <QString>

// Finds Quantra's data folder and the last user, then reads the labels, into
// TakeoffEnv(). DataPath is the registry's DATAPATH (mapped to this machine) when it
// has a System folder; else the executable's folder when that has one; else that
// folder followed by "..", when its parent has one; else the executable's folder.
// A registry folder that cannot be reached from this machine (a network path, an
// unmapped drive) is reported through takeoffHooks().notify and logged; no other
// outcome is reported here.
void FindDataPath();
// The same, with the executable's folder given.
void FindDataPath(const QString &exeFolder);

// folder, the platform separator and name; no separator is doubled.
QString joinFolder(const QString &folder, const QString &name);
