#pragma once

#include "widgets/mainwindow/phaseselector.h"
#include "widgets/mainwindow/projecttables.h"

#include <QStringList>

#include <functional>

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
