#pragma once

#include "export/changereport.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TExportProjFrm;
class TOutbridgeMainFrm;
struct TAppRec;
struct TProjRec;
struct TTakeoffRec;
namespace db { class Session; }

// What the Export button needs of the main window.
struct ExportButtonHost
{
    QWidget *window = nullptr;                                     // parent of the messages
    std::function<int()> selectedPhase;                            // the phase selector's index; -1 none
    std::function<void(int panel, const QString &text)> showStatus;
    std::function<void(const QString &line)> appendRunLog;        // one line of the run log
    std::function<void(int linkPhs)> doLogging;                    // the work-order write-back
    std::function<void()> marksChanged;                            // the phases' Exported marks
};

ExportButtonHost ExportButtonHostFor(TOutbridgeMainFrm &mainFrm);

// The Export button: records the selected phase and the file name, runs the export window
// modally and, when it is left with Ok after a saved file, has the work-order note written and
// the export entered in the run log and status bar; Ok after a run that saved nothing reports
// that nothing was exported. Closing the window after it saved the file records the export
// without the note; any other way out reports the export cancelled. The phase stays marked
// exported only when a file of it was saved. With no phase to export it says so and opens
// nothing. Returns whether the user chose Ok.
bool ExportPhase(TExportProjFrm &exportFrm, TAppRec &appRec, const TTakeoffRec &takeoffEnv,
                 const TProjRec &projRec, const ExportButtonHost &host);

// Compare with the last export: the selected phase as it stands now, written into nothing and
// compared with its last export, without exporting or marking anything. None when there is
// no phase to compare (the user was told).
std::optional<ChangeReport> CompareWithLastExport(TAppRec &appRec, db::Session &session,
                                                  const TTakeoffRec &takeoffEnv, const TProjRec &projRec,
                                                  const ExportButtonHost &host);
