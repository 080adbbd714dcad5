#pragma once

#include "widgets/mainwindow/mainfrmservices.h"
#include "widgets/mainwindow/phaseselector.h"
#include "widgets/mainwindow/projecttables.h"

#include <QStringList>

#include <functional>
#include <utility>

// The working tables and the phase views as the main window drives them, without a database:
// each call is noted in calls, by the name of the step it stands for, unless the test gave the
// step something else to do.
class WindowStandIns : public ProjectTables, public PhaseSelector
{
public:
    explicit WindowStandIns(QStringList &calls) : m_calls(calls) {}

    bool prepare(const TOpenRec &) override { return true; }
    void install() override { step(onInstall, "BuildWorkingTables"); }
    void clear() override { m_calls << QStringLiteral("ClearWorkingTables"); }
    bool isAborted() const override { return aborted; }
    void setAborted(bool isAborted) override { aborted = isAborted; }

    void CloseChecklist() override {}
    void FillPhaseNames() override { step(onFillPhaseNames, "FillPhaseNames"); }
    void ComboBoxPhasesChange() override { m_calls << QStringLiteral("ComboBoxPhasesChange"); }

    bool aborted = false;
    std::function<void()> onInstall;
    std::function<void()> onFillPhaseNames;

private:
    void step(const std::function<void()> &instead, const char *name)
    {
        if (instead)
            instead();
        else
            m_calls << QLatin1String(name);
    }

    QStringList &m_calls;
};

// The main window's other collaborators (session, project choice, commands, places): each call
// runs what the test gave it, or does nothing and answers no, an empty choice or false.
class ServiceStandIns : public SessionControl, public ProjectChoice, public WindowCommands, public PlacesKeeper
{
public:
    TMainFrmServices services() { return {this, this, this, this}; }

    void FindDataPath(TTakeoffRec &takeoffEnv) override { run(onFindDataPath, takeoffEnv); }
    void SetNetFileDir() override { run(onSetNetFileDir); }
    void SetPrivateDir(const QString &privateDir) override { run(onSetPrivateDir, privateDir); }
    void CloseSession() override { run(onCloseSession); }

    void SelectUserAndProject() override { run(onSelectUserAndProject); }
    bool ShowOpenProjectDialog() override { return onShowOpenProjectDialog && onShowOpenProjectDialog(); }
    TOpenRec OpenRec() override { return onOpenRec ? onOpenRec() : TOpenRec(); }
    void GetProject(const QString &title) override { run(onGetProject, title); }
    bool IsProjectHere(const QString &title) override { return onIsProjectHere && onIsProjectHere(title); }

    void EditPreferences() override { run(onEditPreferences); }
    void ExportPhase() override { run(onExportPhase); }
    void CompareWithLastExport() override { run(onCompareWithLastExport); }
    void CheckUnfinishedWriteBacks() override { run(onCheckUnfinishedWriteBacks); }

    void SavePlaces() override { run(onSavePlaces); }

    std::function<void(TTakeoffRec &takeoffEnv)> onFindDataPath;
    std::function<void()> onSetNetFileDir;
    std::function<void(const QString &privateDir)> onSetPrivateDir;
    std::function<void()> onCloseSession;
    std::function<void()> onSelectUserAndProject;
    std::function<bool()> onShowOpenProjectDialog;
    std::function<TOpenRec()> onOpenRec;
    std::function<void(const QString &title)> onGetProject;
    std::function<bool(const QString &title)> onIsProjectHere;
    std::function<void()> onEditPreferences;
    std::function<void()> onExportPhase;
    std::function<void()> onCompareWithLastExport;
    std::function<void()> onCheckUnfinishedWriteBacks;
    std::function<void()> onSavePlaces;

private:
    template<typename... Args, typename... Given>
    static void run(const std::function<void(Args...)> &call, Given &&...args)
    {
        if (call)
            call(std::forward<Given>(args)...);
    }
};
