#pragma once

#include "takeoff/projectlist.h"

// The open project's working tables as the main window opens a project: built aside while the
// window goes on, then put in place of the old ones. The program's export job does the work;
// tests stand in for it.
class ProjectTables
{
public:
    virtual ~ProjectTables() = default;

    // Builds the chosen project's tables aside, showing the progress in the window, before the
    // tables shown now are cleared. Returns false when the user cancelled: nothing has changed.
    virtual bool prepare(const TOpenRec &choice) = 0;
    // Puts the tables prepare() built in place of the cleared ones. Throws Failure when the
    // build failed; a step that failed and aborted the build sets isAborted().
    virtual void install() = 0;
    // Closes and deletes the working tables.
    virtual void clear() = 0;
    virtual bool isAborted() const = 0;
    virtual void setAborted(bool aborted) = 0;
};
