#pragma once

#include <QString>

// How an export run reports to whoever shows it: the export window, or a test that records
// what the user would see. The run never touches widgets itself.
class ExportRunView
{
public:
    virtual ~ExportRunView() = default;

    virtual void clearLog() = 0;
    // One line of the export log; an empty text is an empty line.
    virtual void logLine(const QString &line) = 0;
    virtual void setCaption(const QString &caption) = 0;
    // The text above the progress bar: "Folder", then the product row being written.
    virtual void setProgressText(const QString &text) = 0;
    // The bar runs from 0 to maximum.
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    // A failure the user must see (a message box in the window). The run goes on afterwards.
    virtual void showError(const QString &message) = 0;

    // Reports may come in batches (a run on another thread, handed over a few times a second):
    // a view can hold its layout until the batch ends.
    virtual void beginBatch() {}
    virtual void endBatch() {}
};
