#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

struct TAppRec;

// What the Export button does around the export window.

// Records the phase at selectedIndex of the phase list as the one exported: PhaseIndex,
// LinkPhs and its Exported mark, the file name (project title and phase name through
// SafeName) and RecentPhases rebuilt from every marked phase in list order. Returns false,
// changing nothing, when selectedIndex is not an entry of the list (an empty list).
bool PrepareExport(TAppRec &appRec, int selectedIndex, const QString &projectTitle);

// The phases' Exported marks and RecentPhases as they stand, to be put back when an export
// ends without a file in the inbox.
struct ExportMarks
{
    QList<bool> exported;
    QStringList recentPhases;
};
ExportMarks TakeExportMarks(const TAppRec &appRec);
void RestoreExportMarks(TAppRec &appRec, const ExportMarks &marks);

// The export name as a file name: a path separator left in it (SafeName keeps the backslash,
// a separator on Windows) becomes an underscore, so the file always lands directly in the
// inbox, under the same name on every platform.
QString ExportFileBaseName(const QString &exportName);

// The inbox file of the export without ".xml", as the run log and status bar name it.
QString ExportTarget(const TAppRec &appRec);

// The run-log block of a completed export: an empty line, the project title, the time, the
// counts and the target.
QStringList ExportRunLogLines(const TAppRec &appRec, const QString &projectTitle,
                              const QDateTime &when = QDateTime::currentDateTime(),
                              const QLocale &locale = QLocale::system());

// Status texts of the end of a run.
QString ExportedStatusText(const TAppRec &appRec);
QString ExportCancelledText();
// The export window left with Close after it saved the file: the file is in the inbox, but
// nothing was written back into the project.
QString ExportedNotLoggedBackText(const TAppRec &appRec);
// Ok after a run that saved no file (no product was exported).
QString NothingExportedText();
// Shown instead of the export window when the phase list is empty.
QString NoPhaseToExportText();
