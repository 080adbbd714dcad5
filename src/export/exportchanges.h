#pragma once

#include "export/changereport.h"
#include "export/exporthistory.h"
#include "export/exportrecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The phase's last export as the history holds it. An export reads it on a thread of its own
// while it writes, so that the comparison finds it ready.
struct LastExport
{
    std::optional<ExportRecord> record;
    QString error;                                         // why the history could not be read
    ExportHistory::Problem problem = ExportHistory::Problem::None;
};

// Never throws: a failure comes back in error and problem.
LastExport ReadLastExport(const QString &privateFolder, const QString &projectFolder, int phaseLink);

// The history step of an export, after its file was saved: compares the record with the
// phase's last recorded export, adds it to the project's history in privateFolder and saves
// the readable report beside it. Never throws: what went wrong is in the report (when it
// could not compare) and in warnings, for the log. A damaged history is moved aside and a new
// one begins; one a later version wrote is left alone and this export is not recorded.
// packed: the record's chunks already packed, or none.
ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 const LastExport &last, const std::vector<QByteArray> &packed, QStringList &warnings);
ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 QStringList &warnings);

// The same comparison for the phase as it stands now (a record written for it, not exported):
// nothing is recorded or saved.
ChangeReport CompareWithLastExport(const LastExport &last, const ExportRecord &current, QStringList &warnings);
ChangeReport CompareWithLastExport(const QString &privateFolder, const QString &projectFolder,
                                   const ExportRecord &current, QStringList &warnings);

// Writes the report's page to fileName, whole or not at all, never through a link. Throws Failure.
void SaveChangeReport(const ChangeReport &report, const QString &fileName);
