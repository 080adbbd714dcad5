#pragma once

#include "takeoff/projectlist.h"

#include <QString>

struct TTakeoffRec;

// What the main window asks of the pieces around it besides its working tables and phase views
// (ProjectTables, PhaseSelector), grouped by what they are. The program implements them; one
// left out (nullptr in TMainFrmServices) is skipped, so the window also runs (and is tested)
// with stand-ins.

// Quantra's data folder and the database session.
class SessionControl
{
public:
    virtual ~SessionControl() = default;

    // Quantra's data folder, last user and labels, run by the settings load at creation.
    virtual void FindDataPath(TTakeoffRec &takeoffEnv) = 0;
    // Run at start-up; errors that escape these two are shown there and the start goes on.
    virtual void SetNetFileDir() = 0;
    virtual void SetPrivateDir(const QString &privateDir) = 0;
    // Closes the session and drops its connections when the window is destroyed.
    virtual void CloseSession() = 0;
};

// The start-up choice of user and project, and the project dialog.
class ProjectChoice
{
public:
    virtual ~ProjectChoice() = default;

    // User dialog or command-line project, then the project dialog when needed. Its choice is
    // read through OpenRec afterwards.
    virtual void SelectUserAndProject() = 0;
    virtual bool ShowOpenProjectDialog() = 0;   // modal; true when the user chose OK
    virtual TOpenRec OpenRec() = 0;             // the project chosen last
    virtual void GetProject(const QString &title) = 0;
    virtual bool IsProjectHere(const QString &title) = 0;
};

// The preferences dialog, the export run and what goes with it.
class WindowCommands
{
public:
    virtual ~WindowCommands() = default;

    virtual void EditPreferences() = 0;
    virtual void ExportPhase() = 0;
    // The selected phase as it stands compared with its last export, shown to the user.
    virtual void CompareWithLastExport() = 0;
    // After the start-up's project is open: offers to finish write-backs a killed run left.
    virtual void CheckUnfinishedWriteBacks() = 0;
};

// Where the user left the windows (size and place, column widths, the list's order, the open
// project), kept in the settings file when the main window closes.
class PlacesKeeper
{
public:
    virtual ~PlacesKeeper() = default;

    virtual void SavePlaces() = 0;
};

struct TMainFrmServices
{
    SessionControl *session = nullptr;
    ProjectChoice *projects = nullptr;
    WindowCommands *commands = nullptr;
    PlacesKeeper *places = nullptr;
};
