#pragma once

#include "export/changereport.h"
#include "export/exportrecord.h"

#include <QString>
#include <QStringList>

// The history step of an export, after its file was saved: compares the record with the
// phase's last recorded export, adds it to the project's history in privateFolder and saves
// the readable report beside it. Never throws: what went wrong is in the report (when it
// could not compare) and in warnings, for the log. A damaged history is moved aside and a new
// one begins; one a later version wrote is left alone and this export is not recorded.
ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 QStringList &warnings);

// The same comparison for the phase as it stands now (a record written for it, not exported):
// nothing is recorded or saved.
ChangeReport CompareWithLastExport(const QString &privateFolder, const QString &projectFolder,
                                   const ExportRecord &current, QStringList &warnings);

// Writes the report's page to fileName, whole or not at all, never through a link. Throws Failure.
void SaveChangeReport(const ChangeReport &report, const QString &fileName);
