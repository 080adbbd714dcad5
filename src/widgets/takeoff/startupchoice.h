#pragma once

#include <QStringList>

#include <functional>

namespace db { class Session; }
class QWidget;
class TakeoffState;
class TLoginFrm;
class TOpenProjectFrm;

// Asks the user for Quantra's data folder after telling why none was found (the text);
// returns the folder chosen, or an empty text when the user goes on without one.
using DataFolderChooser = std::function<QString(const QString &problem)>;

// The one message about a missing data folder, with Browse and Continue without; a folder
// browsed to that has no System folder is said to be none and the message comes again.
QString AskForDataFolder(QWidget *parent, const QString &problem);

// Whether folder is a Quantra data folder (it has a System folder); when not, why not, in
// the user's words, in *why.
bool IsQuantraDataFolder(const QString &folder, QString *why = nullptr);

// The start-up choice of user and project. Without Quantra's data folder (FindDataPath found
// none) the user is told once and may choose it (chooseDataFolder; empty: AskForDataFolder);
// without one no user or project is asked for. With a command-line argument, that project
// title is looked up and the user stays the registry's last user; otherwise the login
// dialog confirms or changes UserName. Then the user's details and recent projects are
// read, and the project dialog is shown when no project was found; a title that was asked
// for and cannot be opened is said so first, and no other project is preselected in its
// place. The choice is left in projects.OpenRec.
//   arguments  the command-line arguments after the program's name
void SelectUserAndProject(db::Session &session, TakeoffState &takeoff, TLoginFrm &login,
                          TOpenProjectFrm &projects, const QStringList &arguments,
                          const DataFolderChooser &chooseDataFolder = {});
