#include "export/exportchanges.h"

#include "base/failure.h"
#include "base/nolink.h"
#include "base/writefully.h"
#include "export/exporthistory.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

ChangeReport reportFor(const ExportRecord &record)
{
    ChangeReport report;
    report.projectTitle = record.projectTitle;
    report.phaseName = record.phaseName;
    report.laterExport = record.exportedAt;
    return report;
}

// The last export of the record's phase; a failure to read it becomes the report's problem.
std::optional<ExportRecord> lastExport(ExportHistory &history, const ExportRecord &record, ChangeReport &report,
                                       QStringList &warnings)
{
    try {
        std::optional<ExportRecord> earlier = history.last(record.phaseLink);
        if (!earlier)
            report.state = ChangeReport::State::NoEarlierExport;
        return earlier;
    } catch (const Failure &failure) {
        report.state = ChangeReport::State::NotCompared;
        report.problem = failure.message();
        warnings << failure.message();
        return std::nullopt;
    }
}

} // namespace

ChangeReport RecordExportChanges(const QString &privateFolder, const QString &projectFolder, const ExportRecord &record,
                                 QStringList &warnings)
{
    ChangeReport report = reportFor(record);
    if (privateFolder.isEmpty()) {
        report.problem = QStringLiteral("there is no private folder to keep the export history in");
        return report;
    }
    ExportHistory history(ExportHistory::fileFor(privateFolder, projectFolder));
    const std::optional<ExportRecord> earlier = lastExport(history, record, report, warnings);
    if (earlier)
        report = CompareExports(*earlier, record);

    bool keep = true;
    if (history.problem() == ExportHistory::Problem::Damaged) {
        try {
            const QString aside = history.setAside();
            warnings << QStringLiteral("The damaged export history was moved to %1; a new one begins with this export.")
                            .arg(QDir::toNativeSeparators(aside));
        } catch (const Failure &failure) {
            warnings << failure.message();
            keep = false;
        }
    } else if (history.problem() != ExportHistory::Problem::None) {
        keep = false;
    }
    if (keep) {
        try {
            history.add(record);
        } catch (const Failure &failure) {
            warnings << QStringLiteral("This export was not recorded for the next comparison: ") + failure.message();
        }
    } else {
        warnings << QStringLiteral("This export was not recorded for the next comparison.");
    }

    const QString reportFile = ExportHistory::reportFileFor(privateFolder, projectFolder, record.phaseLink);
    try {
        SaveChangeReport(report, reportFile);
        report.reportFile = reportFile;
    } catch (const Failure &failure) {
        warnings << QStringLiteral("The change report was not saved: ") + failure.message();
    }
    return report;
}

ChangeReport CompareWithLastExport(const QString &privateFolder, const QString &projectFolder,
                                   const ExportRecord &current, QStringList &warnings)
{
    ChangeReport report = reportFor(current);
    report.isPreview = true;
    if (privateFolder.isEmpty()) {
        report.problem = QStringLiteral("there is no private folder that keeps the export history");
        return report;
    }
    ExportHistory history(ExportHistory::fileFor(privateFolder, projectFolder));
    if (const std::optional<ExportRecord> earlier = lastExport(history, current, report, warnings)) {
        report = CompareExports(*earlier, current);
        report.isPreview = true;
    }
    return report;
}

void SaveChangeReport(const ChangeReport &report, const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    RefuseLinkEntry(folder);
    if (!QDir().mkpath(folder))
        throw Failure(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    RefuseLinkEntry(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // QSaveFile resolves the name as it opens: looked at again now that it is open.
    if (IsLinkEntry(fileName)) {
        file.cancelWriting();
        RefuseLinkEntry(fileName);
    }
    const QString reason = writeFully(file, report.toHtml().toUtf8());
    if (!reason.isEmpty()) {
        file.cancelWriting();
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), reason));
    }
    if (!file.commit())
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
}
