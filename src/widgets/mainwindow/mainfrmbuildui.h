#pragma once

#include "worktables/buildui.h"

class TOutbridgeMainFrm;

// The working-table build's view of the main window: panel texts, pbStatus,
// warning boxes and repaints while the build runs.
class MainFrmBuildUi : public BuildUi
{
public:
    explicit MainFrmBuildUi(TOutbridgeMainFrm &mainFrm);

    void ShowStatus(int panel, const QString &text) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressPosition(int position) override;
    void message(const QString &text) override;
    void warning(const QString &text) override;
    void processEvents() override;

private:
    TOutbridgeMainFrm &m_mainFrm;
};
