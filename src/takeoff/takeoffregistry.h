#pragma once

#include <QString>
#include <QStringList>

class TakeoffState;

// Readers of Quantra's registry keys (HKEY_LOCAL_MACHINE, read only). They read
// through takeoff.registry() and fill takeoff.env (takeoffenv.h). A missing key or
// value is never an error: it reads as empty or as the reader's default.

// The folder of the program's executable, without a trailing separator.
QString ExeFolder();

// DATAPATH of the SYSTEM key as stored (a Windows path), less one trailing
// backslash: D:\ gives D:. Empty when the key or value is missing.
QString ReadDataPath(TakeoffState &takeoff);
// LASTUSER of the SYSTEM key, unchanged.
QString ReadLastUser(TakeoffState &takeoff);

// Fills MRU[1] ... MRU[5] from the user's MRULIST key (MRU1 ... MRU5); entries stay
// empty when missing and are not closed up.
void FillMRU(TakeoffState &takeoff);

// One value of the Labels key, or defaultValue. Opens the key with creation
// allowed, as Quantra's own readers do.
QString ReadLabel(TakeoffState &takeoff, const QString &valueName, const QString &defaultValue);
// Fills Labels, keeping the paired cost-class labels distinct.
void ReadLabels(TakeoffState &takeoff);
// Mile1 ... Mile8, each defaulting to its own name (the preferences' milestones).
QString ReadMileLabel(TakeoffState &takeoff, int n);
QStringList ReadMileLabels(TakeoffState &takeoff);

// The project spaces Quantra recorded for UserName (PATH1 ... PATH4 of its
// MRUList), mapped to local folders, in order, empty and missing ones skipped.
// The user's key is opened with creation allowed.
struct ProjectSpaces
{
    QStringList folders;
    QStringList problems; // values that could not be mapped (kept as written in folders)
};
ProjectSpaces ReadProjectSpaces(TakeoffState &takeoff);
