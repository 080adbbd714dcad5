/*
 * Decides at start-up which user and project to open, once a data folder with a System subfolder
 * is known. SelectUserAndProject checks env.DataPath and, if it fails, asks once through the given
 * chooser or AskForDataFolder's message loop. Without a valid folder it logs and returns before
 * asking for a user or project. Otherwise it takes a project title from the first argument, or the
 * user name from the login dialog. It then calls FillmyUser and FillMRU, and shows the project
 * dialog unless projects.OpenRec was found.
 */
#include "widgets/takeoff/startupchoice.h"
#include "widgets/takeoff/loginfrm.h"
#include "widgets/takeoff/openprojectfrm.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "takeoff/userrecord.h"
#include "takeoff/foldercase.h"
#include "takeoff/sessionsetup.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

// An empty folder fails without hasSubfolder being called; on success *why is left as it was.
bool IsQuantraDataFolder(const QString &folder, QString *why)
{
    if (!folder.isEmpty() && hasSubfolder(folder, QStringLiteral("System")))
        return true;
    if (why)
        *why = QStringLiteral("%1 is not Quantra's data folder: it has no System folder.")
                   .arg(QDir::toNativeSeparators(folder));
    return false;
}

QString AskForDataFolder(QWidget *parent, const QString &problem)
{
    QString text = problem;
    // Ends only on Continue without (empty result) or on a folder holding System; cancelling the
    // directory dialog shows the same text again.
    for (;;) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Outbridge"), text, QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("Choose the folder where Quantra keeps its data (the one that holds "
                                              "the folders System and Projects), or go on without projects."));
        QPushButton *browse = box.addButton(QStringLiteral("&Browse..."), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("&Continue without"), QMessageBox::RejectRole);
        box.setDefaultButton(browse);
        box.exec();
        if (box.clickedButton() != browse)
            return QString();
        const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Quantra's data folder"));
        if (folder.isEmpty())
            continue;
        QString why;
        if (IsQuantraDataFolder(folder, &why))
            return QDir::toNativeSeparators(folder);
        // The next message names the rejected folder instead of the original problem.
        text = why;
    }
}

void SelectUserAndProject(db::Session &session, TakeoffState &takeoff, TLoginFrm &login,
                          TOpenProjectFrm &projects, const QStringList &arguments,
                          const DataFolderChooser &chooseDataFolder)
{
    TTakeoffRec &env = takeoff.env;
    projects.ClearOpenRec();
    if (!IsQuantraDataFolder(env.DataPath)) {
        // Told once, in place of every read from the System folder failing on its own.
        QString problem = takeoff.dataFolderProblem;
        // A problem text recorded earlier is preferred; without one, the check's own wording is
        // used.
        if (problem.isEmpty())
            IsQuantraDataFolder(env.DataPath, &problem);
        const QString chosen = chooseDataFolder ? chooseDataFolder(problem)
                                                : AskForDataFolder(login.parentWidget(), problem);
        // Checked again because a supplied chooser may return any folder.
        if (chosen.isEmpty() || !IsQuantraDataFolder(chosen)) {
            takeoff.log(QStringLiteral("Started without Quantra's data folder"));
            return;
        }
        env.DataPath = chosen;
        takeoff.dataFolderProblem.clear();
        takeoff.log(QStringLiteral("Data folder chosen = ") + chosen);
        SetNetFileDir(session, takeoff);
    }
    // With an argument the login dialog is skipped and UserName stays as it was.
    if (!arguments.isEmpty()) {
        takeoff.log(QStringLiteral("Command param 1 = ") + arguments.first());
        projects.GetProject(arguments.first());
    } else {
        login.setLoginName(env.UserName);
        if (login.exec() == QDialog::Accepted)
            env.UserName = login.LoginName();
    }
    takeoff.log(QStringLiteral("User = ") + env.UserName);
    FillmyUser(session, takeoff);
    FillMRU(takeoff);
    // Only a project found through the argument skips the project dialog.
    if (projects.OpenRec.Found)
        return;
    if (!projects.OpenRec.MissingTitle.isEmpty()) {
        // The title asked for is said to be missing, and no other project is put in its
        // place: the list opens without a selection.
        const QString text = MissingProjectText(projects.OpenRec, env.DataPath);
        takeoff.log(text);
        takeoff.notify(text);
        projects.selectNoProjectNextTime();
        projects.exec();
        return;
    }
    projects.exec();
}
