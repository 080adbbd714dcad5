#pragma once

#include <QString>

// How the working-table build talks to the window around it: the status bar, its
// progress bar, message boxes and the event loop. The main window implements it;
// the command line and the tests use quiet or recording stand-ins.
class BuildUi
{
public:
    virtual ~BuildUi() = default;

    // One text on a status panel (panel 0 carries the build's messages).
    virtual void ShowStatus(int panel, const QString &text) = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    // A message the user must see and acknowledge (a message box in the program).
    virtual void message(const QString &text) = 0;
    // Something wrong with the project that does not stop the build (a project header without
    // a record, a contact missing from Client.db): the export goes on with empty values. Not a
    // message box; the window logs it.
    virtual void warning(const QString &text) { Q_UNUSED(text); }
    // Lets pending window messages run so that the window repaints during a long step.
    virtual void processEvents() = 0;
};

// A BuildUi that shows nothing: for builds without a window.
class SilentBuildUi : public BuildUi
{
public:
    void ShowStatus(int, const QString &) override {}
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void message(const QString &) override {}
    void processEvents() override {}
};
