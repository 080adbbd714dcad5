/*
 * Ties each export to the phase's history and its readable change report. ReadLastExport reads the
 * phase's newest recorded export and turns any Failure into an error text plus a problem class.
 * RecordExportChanges compares with that read, uses the problem class to decide whether the new
 * record may be added, adds it, then saves the HTML report. CompareWithLastExport makes the same
 * comparison but records and saves nothing. Every Failure is caught here and ends up in the
 * report's problem or in warnings.
 */
#include "export/exportchanges.h"

#include "base/failure.h"
#include "base/nolink.h"
#include "base/privatefiles.h"
#include "base/writefully.h"
#include "export/exporthistory.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

// Starts a report for the later side only, with the titles and the later time. Its state stays at
// the default NotCompared, so a caller that returns it without setting a state reports a failure
// and never "no change".
ChangeReport reportFor(const ExportRecord &record)
{
    ChangeReport report;
    report.projectTitle = record.projectTitle;
    report.phaseName = record.phaseName;
    report.laterExport = record.exportedAt;
    return report;
}

// The comparison with what was read; a failure to read is the report's problem.
ChangeReport compareWith(const LastExport &last, const ExportRecord &record, QStringList &warnings)
{
    // With an earlier record in hand, CompareExports fills in the whole report, including its
    // state.
    if (last.record)
        return CompareExports(*last.record, record);
    ChangeReport report = reportFor(record);
    // No record and no error means there was nothing to compare with: no history file, an empty
    // one, or no export of this phase in it.
    if (last.error.isEmpty()) {
        report.state = ChangeReport::State::NoEarlierExport;
    } else {
        report.state = ChangeReport::State::NotCompared;
        report.problem = last.error;
        // The read failure goes both into the report, which then reads as not compared, and into
        // the log's warnings.
        warnings << last.error;
    }
    return report;
}

} // namespace

LastExport ReadLastExport(const QString &privateFolder, const QString &projectFolder, int phaseLink)
{
    LastExport last;
    if (privateFolder.isEmpty()) {
        last.error = QStringLiteral("there is no private folder that keeps the export history");
        last.problem = ExportHistory::Problem::Unreadable;
        return last;
    }
    ExportHistory history(ExportHistory::fileFor(privateFolder, projectFolder));
    try {
        last.record = history.last(phaseLink);
    } catch (const Failure &failure) {
        last.error = failure.message();
        // A Failure that the history did not classify, such as a refused link, leaves problem at
        // None. It is counted as Unreadable, so a non-empty error always comes with a problem
        // other than None.
        last.problem = history.problem() == ExportHistory::Problem::None ? ExportHistory::Problem::Unreadable
                                                                          : history.problem();
    }
    return last;
}

ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 QStringList &warnings)
{
    // The arguments are evaluated before the call, so the last export is read before this export
    // is added and is never compared with itself.
    return RecordExportChanges(privateFolder, projectFolder, record,
                               ReadLastExport(privateFolder, projectFolder, record.phaseLink), {}, warnings);
}

ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 const LastExport &last, const std::vector<QByteArray> &packed, QStringList &warnings)
{
    // Without a private folder nothing is compared, recorded or saved. The report keeps the
    // NotCompared state and carries this problem.
    if (privateFolder.isEmpty()) {
        ChangeReport report = reportFor(record);
        report.problem = QStringLiteral("there is no private folder to keep the export history in");
        return report;
    }
    ChangeReport report = compareWith(last, record, warnings);

    // A separate history object from the one that read the last export; it opens the file again
    // when it records.
    ExportHistory history(ExportHistory::fileFor(privateFolder, projectFolder));
    bool keep = true;
    // A damaged file is renamed so that add creates a new history. If the rename fails, this
    // export is not recorded, so nothing is written into the damaged file.
    if (last.problem == ExportHistory::Problem::Damaged) {
        try {
            const QString aside = history.setAside();
            warnings << QStringLiteral("The damaged export history was moved to %1; a new one begins with this export.")
                            .arg(QDir::toNativeSeparators(aside));
        } catch (const Failure &failure) {
            warnings << failure.message();
            keep = false;
        }
    } else if (last.problem == ExportHistory::Problem::NewerVersion) {
        keep = false;
    }
    if (keep) {
        try {
            history.add(record, packed);
        } catch (const Failure &failure) {
            warnings << QStringLiteral("This export was not recorded for the next comparison: ") + failure.message();
        }
    } else {
        warnings << QStringLiteral("This export was not recorded for the next comparison.");
    }

    // Saved even when the comparison failed, so that the file shows why.
    const QString reportFile = ExportHistory::reportFileFor(privateFolder, projectFolder, record.phaseLink);
    try {
        SaveChangeReport(report, reportFile);
        // Set only after the save succeeds, keeping the rule that an empty reportFile means
        // nothing was saved.
        report.reportFile = reportFile;
    } catch (const Failure &failure) {
        warnings << QStringLiteral("The change report was not saved: ") + failure.message();
    }
    return report;
}

ChangeReport CompareWithLastExport(const LastExport &last, const ExportRecord &current, QStringList &warnings)
{
    ChangeReport report = compareWith(last, current, warnings);
    // The later side was never exported, so the report must not read as an export's result.
    report.isPreview = true;
    return report;
}

ChangeReport CompareWithLastExport(const QString &privateFolder, const QString &projectFolder,
                                   const ExportRecord &current, QStringList &warnings)
{
    return CompareWithLastExport(ReadLastExport(privateFolder, projectFolder, current.phaseLink), current, warnings);
}

void SaveChangeReport(const ChangeReport &report, const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    // In the private folder, the user's alone (0700, 0600) like the write-back's records.
    MakePrivateFolder(folder);
    RefuseLinkEntry(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, which gives the
    // whole-or-nothing rule.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // QSaveFile resolves the name as it opens: looked at again now that it is open.
    if (IsLinkEntry(fileName)) {
        // The temporary file is dropped first, so nothing is left behind when the link is refused.
        file.cancelWriting();
        RefuseLinkEntry(fileName);
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString reason = writeFully(file, report.toHtml().toUtf8());
    if (!reason.isEmpty()) {
        // Cancelling leaves any earlier report at fileName as it was.
        file.cancelWriting();
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), reason));
    }
    if (!file.commit())
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
}
