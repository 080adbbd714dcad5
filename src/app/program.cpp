#include "app/program.h"

#include "app/dialogs/aboutfrm.h"
#include "app/dialogs/preferencesfrm.h"
#include "app/mainfrmbuildui.h"
#include "app/outbridgemainfrm.h"
#include "app/review/phaseviews.h"
#include "app/toolbox/diagnosticlog.h"
#include "export/dologging.h"
#include "export/exportbutton.h"
#include "export/exportprojfrm.h"
#include "takeoff/loginfrm.h"
#include "takeoff/openprojectfrm.h"
#include "takeoff/registrystore.h"
#include "takeoff/sessionsetup.h"
#include "takeoff/startupchoice.h"
#include "takeoff/takeoffenv.h"
#include "worktables/datamodule.h"
#include "worktables/db/session.h"

#include <QApplication>
#include <QMessageBox>

OutbridgeProgram::OutbridgeProgram(const AppFolders &folders, const QStringList &arguments, Seams seams)
{
    // The registry and the hooks are in place before the first window reads the settings.
    if (seams.registry) {
        SetTakeoffRegistry(std::move(seams.registry));
        m_ownsRegistry = true;
    }
    takeoffHooks().log = [](const QString &line) { DebugLog(line); };
    if (seams.notify) {
        takeoffHooks().notify = std::move(seams.notify);
    } else {
        takeoffHooks().notify = [](const QString &message) {
            QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Outbridge"), message);
        };
    }

    TMainFrmServices services;
    services.FindDataPath = [exeFolder = folders.appPath](TTakeoffRec &) { FindDataPath(exeFolder); };

    // The windows in their order of creation: the main window's creation runs before any other
    // window exists, its first activation after all of them.
    m_mainFrm = std::make_unique<TOutbridgeMainFrm>(m_appRec, folders, std::move(services));
    TOutbridgeMainFrm &mainFrm = *m_mainFrm;
    m_loginFrm = std::make_unique<TLoginFrm>(&mainFrm);
    m_openProjectFrm = std::make_unique<TOpenProjectFrm>(&mainFrm);
    m_preferencesFrm = std::make_unique<TPreferencesFrm>(m_appRec, TakeoffEnv(), m_projRec, &mainFrm);
    m_aboutFrm = std::make_unique<TAboutFrm>(m_appRec, TakeoffEnv(), &mainFrm);
    m_exportProjFrm = std::make_unique<TExportProjFrm>(m_appRec, &mainFrm);
    m_buildUi = std::make_unique<MainFrmBuildUi>(mainFrm);
    m_dataModule = std::make_unique<TDataModule1>(m_appRec, TakeoffEnv(), m_projRec, *m_buildUi);

    TDataModule1 &dataModule = *m_dataModule;
    TMainFrmServices &hooks = mainFrm.services();
    hooks.ClearWorkingTables = [&dataModule] { dataModule.ClearWorkingTables(); };
    hooks.BuildWorkingTables = [&dataModule] { dataModule.BuildWorkingTables(); };
    hooks.BuildAborted = [&dataModule] { return dataModule.BuildAborted(); };
    hooks.SetBuildAborted = [&dataModule](bool aborted) { dataModule.setBuildAborted(aborted); };
    hooks.CloseSession = [] { db::Session::instance().Close(); };

    // The phase selector and the review grids on the main window's tabs, fed by the
    // data module's grid queries.
    m_phaseViews = std::make_unique<TPhaseViews>(mainFrm, m_appRec, TakeoffEnv(), dataModule.qryTakeoff,
                                                 dataModule.qryMaterials, dataModule.qryLabor,
                                                 db::Session::instance());
    m_phaseViews->install(hooks);
    InstallPreferences(mainFrm, *m_preferencesFrm, m_appRec);

    InstallProjectSelection(hooks, *m_loginFrm, *m_openProjectFrm, arguments);
    mainFrm.setAboutFrm(m_aboutFrm.get());
    m_aboutFrm->contactName = [this](int n) {
        return n >= 1 && n <= TContactList::Count ? m_projRec.Contacts[n].Name : QString();
    };
    hooks.ExportPhase = [this] {
        ExportPhase(*m_exportProjFrm, m_appRec, TakeoffEnv(), m_projRec, ExportButtonHostFor(*m_mainFrm));
    };
    hooks.DoLogging = [this, ask = std::move(seams.askDoLogging)](int linkPhs) {
        DoLoggingHost host = DoLoggingHostFor(*m_mainFrm);
        host.ask = ask;
        ExportedTakeoffLines lines;
        lines.exported = m_exportProjFrm->lastResult().exportedLines;
        lines.phase = m_exportProjFrm->lastResult().phaseLines;
        DoLogging(host, m_appRec, TakeoffEnv(), linkPhs, lines);
    };
    hooks.CheckUnfinishedWriteBacks = [this] { OfferWriteBackRecovery(DoLoggingHostFor(*m_mainFrm), m_appRec); };
}

OutbridgeProgram::~OutbridgeProgram()
{
    // Everything that refers to the main window goes before it; the main window's destruction
    // closes the session and empties the working folder.
    m_phaseViews.reset();
    m_dataModule.reset();
    m_buildUi.reset();
    m_exportProjFrm.reset();
    m_aboutFrm.reset();
    m_preferencesFrm.reset();
    m_openProjectFrm.reset();
    m_loginFrm.reset();
    m_mainFrm.reset();

    // The hooks may hold what the caller gave; a registry of the caller's is not left behind
    // for the next program made in the same process.
    takeoffHooks() = TakeoffHooks();
    if (m_ownsRegistry)
        SetTakeoffRegistry(nullptr);
}
