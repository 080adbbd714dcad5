#pragma once

#include "export/exportrunview.h"

#include <QStringList>

// An export window that shows nothing and keeps the log and the errors it was given.
class RecordingRunView : public ExportRunView
{
public:
    void clearLog() override { log.clear(); }
    void logLine(const QString &line) override { log.append(line); }
    void setCaption(const QString &) override {}
    void setProgressText(const QString &) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void showError(const QString &message) override { errors.append(message); }

    QStringList log;
    QStringList errors;
};
