#include "app/appresources.h"
#include "app/dialogs/aboutfrm.h"
#include "app/dialogs/preferencesfrm.h"
#include "app/mainfrmbuildui.h"
#include "app/outbridgemainfrm.h"
#include "app/review/phaseviews.h"
#include "app/settings/apprec.h"
#include "app/singleinstance.h"
#include "app/toolbox/diagnosticlog.h"
#include "export/dologging.h"
#include "export/exportbutton.h"
#include "export/exportprojfrm.h"
#include "takeoff/loginfrm.h"
#include "takeoff/openprojectfrm.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/startupchoice.h"
#include "takeoff/takeoffenv.h"
#include "worktables/datamodule.h"
#include "worktables/db/session.h"
#include "worktables/projrec.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Outbridge"));
    QApplication::setApplicationDisplayName(QStringLiteral("Outbridge"));
    InitAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/outbridge-icon.svg")));

    // A second start brings the running copy to the front and ends before it opens anything.
    SingleInstance instance;
    if (!instance.tryToRun())
        return 0;

    // The application-wide records live for the whole run.
    TAppRec appRec;
    TProjRec projRec;
    const AppFolders folders = AppFolders::fromEnvironment();

    takeoffHooks().log = [](const QString &line) { DebugLog(line); };
    takeoffHooks().notify = [](const QString &message) {
        QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Outbridge"), message);
    };

    TMainFrmServices services;
    services.FindDataPath = [exeFolder = folders.appPath](TTakeoffRec &) { FindDataPath(exeFolder); };

    // The windows in their order of creation: the main window's creation runs before any other
    // window exists, its first activation after all of them.
    TOutbridgeMainFrm mainFrm(appRec, folders, std::move(services));
    TLoginFrm loginFrm(&mainFrm);
    TOpenProjectFrm openProjectFrm(&mainFrm);
    TPreferencesFrm preferencesFrm(appRec, TakeoffEnv(), projRec, &mainFrm);
    TAboutFrm aboutFrm(appRec, TakeoffEnv(), &mainFrm);
    TExportProjFrm exportProjFrm(appRec, &mainFrm);
    MainFrmBuildUi buildUi(mainFrm);
    TDataModule1 dataModule(appRec, TakeoffEnv(), projRec, buildUi);

    TMainFrmServices &hooks = mainFrm.services();
    hooks.ClearWorkingTables = [&dataModule] { dataModule.ClearWorkingTables(); };
    hooks.BuildWorkingTables = [&dataModule] { dataModule.BuildWorkingTables(); };
    hooks.BuildAborted = [&dataModule] { return dataModule.BuildAborted(); };
    hooks.SetBuildAborted = [&dataModule](bool aborted) { dataModule.setBuildAborted(aborted); };
    hooks.CloseSession = [] { db::Session::instance().Close(); };

    // The phase selector and the review grids on the main window's tabs, fed by the
    // data module's grid queries.
    TPhaseViews phaseViews(mainFrm, appRec, TakeoffEnv(), dataModule.qryTakeoff, dataModule.qryMaterials,
                           dataModule.qryLabor, db::Session::instance());
    phaseViews.install(hooks);
    InstallPreferences(mainFrm, preferencesFrm, appRec);

    InstallProjectSelection(mainFrm.services(), loginFrm, openProjectFrm,
                            QApplication::arguments().mid(1));
    mainFrm.setAboutFrm(&aboutFrm);
    aboutFrm.contactName = [&projRec](int n) {
        return n >= 1 && n <= TContactList::Count ? projRec.Contacts[n].Name : QString();
    };
    mainFrm.services().ExportPhase = [&] {
        ExportPhase(exportProjFrm, appRec, TakeoffEnv(), projRec, ExportButtonHostFor(mainFrm));
    };
    mainFrm.services().DoLogging = [&](int linkPhs) {
        DoLogging(DoLoggingHostFor(mainFrm), appRec, TakeoffEnv(), linkPhs);
    };

    QObject::connect(&instance, &SingleInstance::activationRequested, &mainFrm,
                     &TOutbridgeMainFrm::BringToFront);

    mainFrm.show();
    return app.exec();
}
