#pragma once

#include <QStringList>

namespace db { class Session; }
class TakeoffState;
class TLoginFrm;
class TOpenProjectFrm;

// The start-up choice of user and project. With a command-line argument, that project
// title is looked up and the user stays the registry's last user; otherwise the login
// dialog confirms or changes UserName. Then the user's details and recent projects are
// read, and the project dialog is shown when no project was found. The choice is left
// in projects.OpenRec.
//   arguments  the command-line arguments after the program's name
void SelectUserAndProject(db::Session &session, TakeoffState &takeoff, TLoginFrm &login,
                          TOpenProjectFrm &projects, const QStringList &arguments);
