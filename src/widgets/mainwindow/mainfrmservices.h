#pragma once

#include "takeoff/projectlist.h"

#include <QString>

#include <functional>

struct TTakeoffRec;

// What the main window asks of the pieces around it besides its working tables and phase views
// (ProjectTables, PhaseSelector): the database session, the start-up choice of user and
// project, the project dialog, the preferences and the export. main() plugs in what the program has; an empty hook is skipped, so the window
// also runs (and is tested) with stand-ins.
struct TMainFrmServices
{
    // Quantra's data folder, last user and labels, run by the settings load at creation.
    std::function<void(TTakeoffRec &takeoffEnv)> FindDataPath;

    // Database session. Errors that escape these two are swallowed at start-up.
    std::function<void()> SetNetFileDir;
    std::function<void(const QString &privateDir)> SetPrivateDir;
    // Closes the session and drops its connections when the window is destroyed.
    std::function<void()> CloseSession;

    // Start-up: user dialog or command-line project, then the project dialog when needed.
    // Its choice is read through OpenRec afterwards.
    std::function<void()> SelectUserAndProject;

    // Project dialog.
    std::function<bool()> ShowOpenProjectDialog;      // modal; true when the user chose OK
    std::function<TOpenRec()> OpenRec;           // the project chosen last
    std::function<void(const QString &title)> GetProject;
    std::function<bool(const QString &title)> IsProjectHere;

    // Preferences dialog, export run and work-order logging.
    std::function<void()> EditPreferences;
    std::function<void()> ExportPhase;
    // The selected phase as it stands compared with its last export, shown to the user.
    std::function<void()> CompareWithLastExport;
    // After the start-up's project is open: offers to finish write-backs a killed run left.
    std::function<void()> CheckUnfinishedWriteBacks;

    // Keeps where the user left the windows (size and place, column widths, the list's
    // order, the open project) in the settings file; run when the window closes.
    std::function<void()> SavePlaces;

    // The Name of job contact n (1 ... 4) of the open project, for the about box.
    std::function<QString(int n)> ContactName;
};
