#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

// The work-order note written back into the project's takeoff table (TOFF_PRD.db): a milestone
// flag and a dated text in REFERENCE on every line of one phase. Quantra owns the table, so the
// write is as narrow as it can be: only those fields' bytes of the phase's records are written
// in place, after every check has passed and a backup has been taken, and read back afterwards.
struct WorkOrderRequest
{
    QString projectFolder;
    int linkPhs = 0;
    bool writeMilestone = false;      // INCMILELOG
    bool writeReference = false;      // INCREFLOG
    int mileIndex = 0;                // MILEINDEX: 0 gives M1
    QString backupRoot;               // the private folder; each run's backup goes below it
    QLocale locale;                   // the user's language for the month name
    std::function<QDateTime()> clock; // empty: the local time
};

struct WorkOrderResult
{
    int rows = 0;                     // lines of the phase written
    QString backupFolder;             // empty when nothing was written
};

// row 0 announces rowCount before the first write; then rows 1 ... rowCount as each is written.
using WorkOrderProgress = std::function<void(int row, int rowCount)>;

// "M" and MILEINDEX + 1, held in two characters as the original stored it (9 gives "M1").
QString MilestoneFieldName(int mileIndex);

// "MV WorkOrder: " and the time as "December 5, 2026 - 09:07" in the locale's month name.
QString WorkOrderText(const QDateTime &when, const QLocale &locale);

// Writes the note into the phase's lines. Throws Failure naming the reason when the table is
// missing, open in Quantra, locked, encrypted, write-protected or read-only, when a field to
// write is missing, of the wrong type, part of the key or covered by a secondary index, when
// the text cannot be held in the table's code page, or when the table changed while it was
// being checked: nothing is written then. A failure while writing puts the original bytes back
// and names the backup.
WorkOrderResult WriteWorkOrderLog(const WorkOrderRequest &request, const WorkOrderProgress &progress = {});
