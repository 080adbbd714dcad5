#include "widgets/takeoff/startupchoice.h"
#include "widgets/takeoff/loginfrm.h"
#include "widgets/takeoff/openprojectfrm.h"
#include "takeoff/takeoffenv.h"
#include "takeoff/takeoffregistry.h"
#include "takeoff/userrecord.h"

void SelectUserAndProject(db::Session &session, TakeoffState &takeoff, TLoginFrm &login,
                          TOpenProjectFrm &projects, const QStringList &arguments)
{
    TTakeoffRec &env = takeoff.env;
    projects.ClearOpenRec();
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
    if (!projects.OpenRec.Found)
        projects.exec();
}
