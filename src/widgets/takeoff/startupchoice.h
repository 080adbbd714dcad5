#pragma once

#include <QStringList>

namespace db { class Session; }
class TakeoffState;
class TLoginFrm;
class TOpenProjectFrm;
struct TMainFrmServices;

// The start-up choice of user and project. With a command-line argument, that project
// title is looked up and the user stays the registry's last user; otherwise the login
// dialog confirms or changes UserName. Then the user's details and recent projects are
// read, and the project dialog is shown when no project was found. The choice is left
// in projects.OpenRec.
//   arguments  the command-line arguments after the program's name
void SelectUserAndProject(db::Session &session, TakeoffState &takeoff, TLoginFrm &login,
                          TOpenProjectFrm &projects, const QStringList &arguments);

// Plugs the session setup, the start-up choice and the project dialog into the main
// window's hooks, on session. The session and the dialogs must live as long as the window.
void InstallProjectSelection(TMainFrmServices &services, db::Session &session, TakeoffState &takeoff,
                             TLoginFrm &login, TOpenProjectFrm &projects, const QStringList &arguments);
