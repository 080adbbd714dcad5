#pragma once

#include <QString>

namespace db { class Session; }
class TakeoffState;

// Finds Quantra's data folder and the last user, then reads the labels, into
// takeoff.env. DataPath is the registry's DATAPATH (mapped to this machine) when it
// has a System folder; else the executable's folder when that has one; else that
// folder followed by "..", when its parent has one; else the executable's folder.
// A registry folder that cannot be reached from this machine (a network path, an
// unmapped drive) is reported through takeoff.notify() and logged; no other
// outcome is reported here.
void FindDataPath(TakeoffState &takeoff);
// The same, with the executable's folder given.
void FindDataPath(TakeoffState &takeoff, const QString &exeFolder);

// folder, the platform separator and name; no separator is doubled.
QString joinFolder(const QString &folder, const QString &name);

// Points the database session's network control folder at DataPath (created when
// missing). Nothing happens when it already names that folder, letter case aside.
// A failure is shown through takeoff.notify() and logged; the run goes on.
void SetNetFileDir(db::Session &session, TakeoffState &takeoff);

// Makes folder (created when missing) the session's private folder, its scratch area,
// but only when this is the one running copy of the program: two copies must not
// share scratch files, so a second copy logs the count and keeps the default.
// A failure is shown and logged; the run goes on.
void SetPrivateDir(db::Session &session, TakeoffState &takeoff, const QString &folder);
//   instances  the running copies of the program, as CountInstances() gives them
void SetPrivateDir(db::Session &session, TakeoffState &takeoff, const QString &folder, int instances);
