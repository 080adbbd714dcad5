#pragma once

#include "base/settings/apprec.h"
#include "takeoff/registrystore.h"
#include "takeoff/takeoffenv.h"
#include "base/records/projrec.h"
#include "db/session.h"
#include "widgets/mainwindow/mainfrmservices.h"
#include "widgets/mainwindow/projecttables.h"

#include <QStringList>

#include <functional>
#include <memory>

class BuildJob;
class MainFrmBuildUi;
struct TOpenRec;
class TAboutFrm;
class ExportJob;
class TDataModule1;
class TExportProjFrm;
class TLoginFrm;
class TOpenProjectFrm;
class TOutbridgeMainFrm;
class TPhaseViews;
class TPreferencesFrm;

// The running program: the database session, the takeoff state, the application-wide records,
// every window in its order of creation, the export job with its data module and the phase
// views; it is the main window's collaborators. main() makes one and
// shows its main window; a test makes one on folders and a registry of its own and drives it
// as a user would.
class OutbridgeProgram : private ProjectTables,
                         private SessionControl,
                         private ProjectChoice,
                         private WindowCommands,
                         private PlacesKeeper
{
public:
    // What a test can put in place of the platform.
    struct Seams
    {
        // Quantra's registry keys; nullptr keeps the store chosen from the system.
        std::unique_ptr<RegistryStore> registry;
        // The work-order question after an export; returns true for Yes. Empty: a Yes/No box.
        std::function<bool(const QString &question)> askDoLogging;
        // Messages of the registry and session readers; empty: a warning box.
        std::function<void(const QString &message)> notify;
        // Without Quantra's data folder at start: the folder the user chooses, empty for
        // none. Empty: the message with Browse.
        std::function<QString(const QString &problem)> chooseDataFolder;
    };

    //   folders    where the settings, logs and the working folder live
    //   arguments  the command-line arguments after the program's name (a project title skips
    //              the user and project dialogs)
    OutbridgeProgram(const AppFolders &folders, const QStringList &arguments, Seams seams = Seams());
    ~OutbridgeProgram() override;
    OutbridgeProgram(const OutbridgeProgram &) = delete;
    OutbridgeProgram &operator=(const OutbridgeProgram &) = delete;

    TOutbridgeMainFrm &mainFrm() { return *m_mainFrm; }
    // A later start of the program with a project title (Quantra starts it so): the window
    // comes to the front and opens that project as soon as it is free (started, no dialog
    // open, no work running); a later title replaces one still waiting.
    void openRequested(const QString &projectTitle);
    TLoginFrm &loginFrm() { return *m_loginFrm; }
    TOpenProjectFrm &openProjectFrm() { return *m_openProjectFrm; }
    TPreferencesFrm &preferencesFrm() { return *m_preferencesFrm; }
    TAboutFrm &aboutFrm() { return *m_aboutFrm; }
    TExportProjFrm &exportProjFrm() { return *m_exportProjFrm; }
    ExportJob &exportJob() { return *m_exportJob; }
    TDataModule1 &dataModule();
    TPhaseViews &phaseViews() { return *m_phaseViews; }
    db::Session &session() { return m_session; }
    TakeoffState &takeoff() { return m_takeoff; }
    TAppRec &appRec() { return m_appRec; }
    TProjRec &projRec() { return m_projRec; }

private:
    // The working tables, as the main window opens a project: the export job's build beside
    // the window, put in place when it ended well.
    bool prepare(const TOpenRec &choice) override;
    void install() override;
    void clear() override;
    bool isAborted() const override;
    void setAborted(bool aborted) override;

    void FindDataPath(TTakeoffRec &takeoffEnv) override;
    void SetNetFileDir() override;
    void SetPrivateDir(const QString &privateDir) override;
    void CloseSession() override;

    void SelectUserAndProject() override;
    bool ShowOpenProjectDialog() override;
    TOpenRec OpenRec() override;
    void GetProject(const QString &title) override;
    bool IsProjectHere(const QString &title) override;

    void EditPreferences() override;
    void ExportPhase() override;
    void CompareWithLastExport() override;
    void CheckUnfinishedWriteBacks() override;

    void SavePlaces() override;
    void doLogging(int linkPhs);
    void openPendingTitle();
    void restorePlaces();
    void savePlaces();

    // Declared in their order of creation, so that they are destroyed the other way round:
    // the main window last among the windows, after everything that holds a reference to it,
    // and the database session after everything that runs on it.
    db::Session m_session;
    TakeoffState m_takeoff;
    TAppRec m_appRec;
    TProjRec m_projRec;
    QString m_exeFolder;
    QStringList m_arguments;   // after the program's name: a project title skips the dialogs
    std::function<bool(const QString &question)> m_askDoLogging;
    std::function<QString(const QString &problem)> m_chooseDataFolder;
    QString m_lastProject;
    QString m_pendingTitle;    // asked for by a later start, not opened yet
    bool m_pendingScheduled = false;
    std::unique_ptr<TOutbridgeMainFrm> m_mainFrm;
    std::unique_ptr<TLoginFrm> m_loginFrm;
    std::unique_ptr<TOpenProjectFrm> m_openProjectFrm;
    std::unique_ptr<TPreferencesFrm> m_preferencesFrm;
    std::unique_ptr<TAboutFrm> m_aboutFrm;
    std::unique_ptr<TExportProjFrm> m_exportProjFrm;
    std::unique_ptr<MainFrmBuildUi> m_buildUi;
    std::unique_ptr<ExportJob> m_exportJob;   // holds the data module
    std::unique_ptr<TPhaseViews> m_phaseViews;
    std::unique_ptr<BuildJob> m_buildJob;
};
