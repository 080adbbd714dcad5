#pragma once

#include "export/exportrunview.h"

#include <QStringList>

// A view for a run nobody watches (the phase written for its record alone, the bench):
// it shows nothing and keeps the errors.
class QuietRunView : public ExportRunView
{
public:
    void clearLog() override {}
    void logLine(const QString &) override {}
    void setCaption(const QString &) override {}
    void setProgressText(const QString &) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void showError(const QString &message) override { errors.append(message); }

    QStringList errors;
};
