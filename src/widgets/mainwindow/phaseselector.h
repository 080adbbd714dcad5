#pragma once

// The phase selector and the grids of the open project's phase, as the main window drives them
// when a project opens or closes.
class PhaseSelector
{
public:
    virtual ~PhaseSelector() = default;

    // Closes the phase list's query before the working tables go.
    virtual void CloseChecklist() = 0;
    // Fills the selector with the open project's phases (empties it without a project).
    virtual void FillPhaseNames() = 0;
    // Shows the selected phase in the grids.
    virtual void ComboBoxPhasesChange() = 0;
};
