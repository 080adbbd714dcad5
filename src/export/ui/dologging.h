#pragma once

#include <QString>

#include <functional>

class QProgressBar;
class QWidget;
class TOutbridgeMainFrm;
struct TAppRec;
struct TTakeoffRec;

// What the work-order logging needs of the main window.
struct DoLoggingHost
{
    QWidget *window = nullptr;                                      // parent of the boxes
    QProgressBar *progressBar = nullptr;                            // pbStatus
    std::function<void(int panel, const QString &text)> showStatus;
    std::function<void(int panel, const QString &text, qint64 row, qint64 rowCount)> showRowStatus;
    // The question; returns true for Yes. Empty: a Yes/No box over window.
    std::function<bool(const QString &question)> ask;
    // A failure; empty: a warning box over window.
    std::function<void(const QString &text)> showError;
};

DoLoggingHost DoLoggingHostFor(TOutbridgeMainFrm &mainFrm);

QString DoLoggingQuestion();

// After a confirmed export: asks, then writes the milestone flag and the work-order note into
// the phase's lines of the open project (INCMILELOG, INCREFLOG, MILEINDEX), with progress in the
// status bar. A refused or failed write is reported in a box; the project folder ends up in
// status panel 0 in every case once the question was answered Yes.
void DoLogging(const DoLoggingHost &host, const TAppRec &appRec, const TTakeoffRec &takeoffEnv, int linkPhs);
