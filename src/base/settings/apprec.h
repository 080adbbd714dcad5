#pragma once

#include "base/apppaths.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

struct TTakeoffRec;

// One phase of the open project, as the phase selector lists it.
struct TPhaseRec
{
    QString Name;
    QString Desct;
    int Link_Phs = 0;
    bool Exported = false;    // marked as exported in this project
};

// The phase list of the open project and the state of the last export.
struct TExportRec
{
    int PhaseIndex = -1;      // index into Phases; -1 none
    int LinkPhs = -1;         // Link_Phs of the selected phase; -1 none
    int ItemLines = 0;        // item rows of the selected phase
    int PhaseCount = 0;
    int ExportCount = 0;      // products written by the last export
    QString ExportName;       // export file name without folder and extension
    QStringList RecentPhases; // Link_Phs, in decimal, of the phases marked exported
    QList<TPhaseRec> Phases;
};

struct AppFolders;

// The program's folders. Folders carry no trailing separator.
struct ProgramFolders
{
    QString AppPath;          // the executable's folder
    QString TempPath;         // the system temporary folder
    QString MyTemp;           // the run's own working folder (PrivateWorkFolder), empty when it could not be made
    QString PrivRoot;         // "Priv" in the program folder (portable) or the user data folder
    QString PrivPath;         // PrivRoot and the executable's base name
    AppPaths Paths;           // portable or installed: settings, logs, default inbox, documents

    // The folders as the program computes them from where it runs; nothing is created.
    static ProgramFolders from(const AppFolders &folders);
};

// What shapes the working tables and the export, under the settings file's keys.
struct ExportSettings
{
    bool SaveLog = false;
    bool ShowXml = false;
    bool FlatLocation = false;
    bool MustHaveExport = false;
    bool IncLabor = false;
    bool IncLaborL1 = false;
    bool IncMaterial = false;
    bool AutoFE = false;
    int ContactType = 1;
    int NodeTrunc = 10;
    bool INCMILELOG = false;
    bool INCREFLOG = false;
    int MILEINDEX = 0;
    QString Inbox;
    QString FE_Left;
    QString FE_Right;
};

// The phase list of the open project and the state of the last export.
using PhaseState = TExportRec;

// The program's application record: its folders, its settings and the phase state, each a
// record of its own that a function can take alone.
struct TAppRec : ProgramFolders, ExportSettings
{
    TExportRec Export;
    // Why the settings file could not be read at the last load (a pipe, a device, too large,
    // no permission), naming it; empty when it was read or is missing. The defaults stand then.
    QString SettingsProblem;
};

// Where InitAppRec takes the folders from. fromEnvironment() describes the running
// program; tests pass folders of their own so that nothing touches the real ones.
struct AppFolders
{
    QString appPath;          // the executable's folder
    QString tempPath;         // the system temporary folder
    QString baseName;         // the executable's file name without its extension
    // Portable or installed, and where each of the program's own files goes; when not
    // given, decided for appPath by looking at that folder.
    AppPaths paths;
    QString workRoot;         // where the run's working folder is made; empty: tempPath

    // appPath, baseName and paths from the executable; tempPath from the variable "Temp",
    // and when that is not set (as usual off Windows) the system's temporary folder;
    // workRoot $XDG_RUNTIME_DIR when set, else the temporary folder.
    static AppFolders fromEnvironment();
};

// Quantra's data folder, last user and labels into the takeoff record; run by
// LoadSettings before any value is read.
using FindDataPathFn = std::function<void(TTakeoffRec &takeoffEnv)>;

// "Outbridge.INI" in the settings folder (the application folder of a portable copy).
QString SettingsFileName(const ProgramFolders &folders);
// Where both programs keep their write-back backups and records: "outbridge" in the private
// root, the window's own private folder. A write-back cut short in outbridge-cli is found and
// offered by the window, and the other way round.
QString WriteBackFolder(const ProgramFolders &folders);
// Where the history of exports and the change reports are kept: the write-back's folder,
// shared by the window and the command line (the own private folder where there is no root).
QString ExportHistoryFolder(const ProgramFolders &folders);
// The run log "Outbridge.log" in the log folder (the application folder of a portable copy).
QString RunLogFileName(const ProgramFolders &folders);
// The inbox used while the setting is empty: "MVInbox" in the application folder of a
// portable copy, in the user's home folder when installed.
QString DefaultInbox(const ProgramFolders &folders);

// Where the program's own files are, for the about box and the diagnostic log: pairs of a
// caption ("Mode", "Settings", "Run log", "Debug log", "Private", "Documents") and a text.
QList<QPair<QString, QString>> ProgramFileLocations(const ProgramFolders &folders);

// Resets appRec, computes the folders, creates the run's private working folder (removing
// stale ones of earlier runs that were killed), switches the diagnostic log on (in the log
// folder, created when missing), resets takeoffEnv and loads the settings file.
void InitAppRec(TAppRec &appRec, TTakeoffRec &takeoffEnv, const AppFolders &folders,
                const FindDataPathFn &findDataPath);

// Runs findDataPath, then reads the settings file into appRec. A missing or unreadable
// file, section or key gives the default; values out of range are replaced quietly. An
// unreadable file is named in SettingsProblem and in the diagnostic log.
void LoadSettings(TAppRec &appRec, TTakeoffRec &takeoffEnv, const FindDataPathFn &findDataPath);

// Writes appRec's settings, and with SaveLog on the open project's phase marks, into the
// settings file (created when missing). Other keys and sections of the file stay as they
// are. Throws Failure when the file cannot be written.
void SaveSettings(const TAppRec &appRec, const TTakeoffRec &takeoffEnv);

// The open project's remembered phase marks ("MRU_PHASE", "PHASE_INDEX" of the section
// named by its short name) into RecentPhases and PhaseIndex; none stored gives an empty
// list and -1.
void LoadProjectPhaseMarks(TAppRec &appRec, const QString &projectShortName);

// Clear Log: when the settings file exists it is deleted and written anew from appRec,
// which forgets every other project's phase marks. Without a file nothing is written.
// Throws Failure when the new file cannot be written.
void RewriteSettingsFile(const TAppRec &appRec, const TTakeoffRec &takeoffEnv);

// Deletes the run's working folder made by InitAppRec, without following links inside it,
// and empties MyTemp. Returns whether there was such a folder (a MyTemp set otherwise is
// left alone).
bool RemoveWorkingFolder(TAppRec &appRec);

// At the main window's close: clears the working tables, saves the settings and empties
// the phase list. The phase list is emptied even when saving throws.
void DoneAppRec(TAppRec &appRec, const TTakeoffRec &takeoffEnv, const std::function<void()> &clearWorkingTables);
