#pragma once

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QString>

#include "base/failure.h"

#include <functional>
#include <optional>

// The work-order note written back into the project's takeoff table (TOFF_PRD.db): a milestone
// flag and a dated text in REFERENCE on every line of one phase. Quantra owns the table, so the
// write is as narrow as it can be: only those fields' bytes of the phase's records are written
// in place, after every check has passed and a backup has been taken, and read back afterwards.
struct WorkOrderRequest
{
    QString projectFolder;
    int linkPhs = 0;
    // The takeoff lines (LINK_TAKEOFFPRD) the export wrote as products: exactly these are
    // marked. Unset: every line of the phase.
    std::optional<QList<int>> exportedLines;
    // The lines of the phase as the export saw them; compared with the phase as the table holds
    // it now, to tell how many lines differ.
    std::optional<QList<int>> phaseLinesAtExport;
    bool writeMilestone = false;      // INCMILELOG
    bool writeReference = false;      // INCREFLOG
    int mileIndex = 0;                // MILEINDEX: 0 gives M1
    QString backupRoot;               // the private folder; each run's backup goes below it
    QLocale locale;                   // the user's language for the month name
    std::function<QDateTime()> clock; // empty: the local time
    int lockWaitMs = 5000;            // how long a lock held by another write is waited for
};

struct WorkOrderResult
{
    int rows = 0;                     // lines of the phase written
    QString backupFolder;             // empty when nothing was written
    int linesNewInPhase = 0;          // in the phase now, not when it was exported (not marked)
    int linesLeftPhase = 0;           // in the phase at the export, not now (moved out or deleted)
    int exportedLinesMissing = 0;     // exported, no longer in the table (nothing to mark)

    // How many lines of the phase differ from the export; 0 when the phase did not change.
    int differingLines() const { return linesNewInPhase + linesLeftPhase + exportedLinesMissing; }
    // "" when nothing differs; else a sentence for the user.
    QString differenceText() const;
};

// The table stayed locked by another program (another write-back, Quantra) for the whole wait;
// nothing was written. Callers report it as "the export is saved, the note was not written".
class WorkOrderBusy : public Failure
{
public:
    using Failure::Failure;
};

// row 0 announces rowCount before the first write; then rows 1 ... rowCount as each is written.
using WorkOrderProgress = std::function<void(int row, int rowCount)>;

// What a project's backup folders are named by, "<folder name>-<digest of its whole path>": the
// oldest of a project's backups are removed, never those of a project of the same name kept in
// another data folder.
QString WorkOrderBackupName(const QString &projectFolder);

// "M" and MILEINDEX + 1, held in two characters as the original stored it (9 gives "M1").
QString MilestoneFieldName(int mileIndex);

// "MV WorkOrder: " and the time as "December 5, 2026 - 09:07" in the locale's month name.
QString WorkOrderText(const QDateTime &when, const QLocale &locale);

// Writes the note into the phase's lines. Throws Failure naming the reason when the table is
// missing, open in Quantra, encrypted, write-protected or read-only, when a field to write is
// missing, of the wrong type, part of the key or covered by a secondary index, when the text
// cannot be held in the table's code page, when the table changed while it was being checked,
// or when an earlier write-back of the project was left unfinished: nothing is written then.
// A lock held by another program past lockWaitMs throws WorkOrderBusy.
// Before the first byte is written, a backup of the table is taken and a record of every change
// is kept in the private folder (see FindUnfinishedWriteBacks); it is removed once the write is
// done. A failure while writing puts the original bytes back and says exactly what was restored.
WorkOrderResult WriteWorkOrderLog(const WorkOrderRequest &request, const WorkOrderProgress &progress = {});

// The takeoff lines (LINK_TAKEOFFPRD) of the phase as the project's takeoff table holds them now,
// every one of them (with or without a product), read as the write-back reads them: what an export
// keeps as phaseLinesAtExport. Throws Failure when the table cannot be read.
QList<int> TakeoffLinesOfPhase(const QString &projectFolder, int linkPhs);

// A write-back that did not finish (the program was killed, the power failed, or putting back
// the original values failed): what its record in the private folder says.
struct UnfinishedWriteBack
{
    QString recordFile;
    QString projectFolder;
    QString tableFile;
    QString backupFolder;
    int linkPhs = 0;
    QDateTime started;
    int lines = 0;                    // lines it was to write
    int fields = 0;                   // fields it was to write
    QString backupRoot;               // the private folder the record was found in
    // Why the record is not to be trusted (not this user's own file in a folder only they can
    // write); empty when it is. Such a record blocks nothing and is never acted on.
    QString untrusted;

    // One paragraph for the user: which project, when, which phase, where the backup is.
    QString description() const;
};

// The records of unfinished write-backs under backupRoot (the private folder), oldest first;
// only those of projectFolder when it is given. Records that cannot be trusted are listed
// too, with the reason in `untrusted`.
QList<UnfinishedWriteBack> FindUnfinishedWriteBacks(const QString &backupRoot, const QString &projectFolder = QString());

enum class WriteBackRecovery {
    RestoreBackup,   // put back the values the backup holds in every field the write-back was to change
    Complete,        // write the remaining fields as the write-back meant to
};

// Finishes an unfinished write-back one way or the other, then removes its record. Returns a
// sentence saying what was done. Throws Failure (the record stays, nothing is written) when the
// record is not the user's own in a folder only they can write, when it names anything else
// than the takeoff table of its project (or a link), when the table no longer has the size and
// layout the record names, when a line it changes is no longer in the table (a line that moved
// is found by its key), when Quantra has the project open, the table is locked, or a field
// holds neither its old nor its new value any more.
QString RecoverWriteBack(const UnfinishedWriteBack &unfinished, WriteBackRecovery how, int lockWaitMs = 5000);
