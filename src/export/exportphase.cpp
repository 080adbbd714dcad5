/*
 * Keeps the export's phase state in appRec.Export. PrepareExport selects a phase, marks it
 * exported and names the export. TakeExportMarks and RestoreExportMarks save those marks and put
 * them back. The remaining helpers build the export file path in the inbox and the texts of the
 * log and status lines from that state.
 */
#include "export/exportphase.h"

#include "base/settings/apprec.h"
#include "base/toolbox/safename.h"

#include <QDir>

bool PrepareExport(TAppRec &appRec, int selectedIndex, const QString &projectTitle)
{
    TExportRec &exportRec = appRec.Export;
    // An index out of range changes nothing. For example, with 3 phases, index 3 or -1 returns
    // false.
    if (selectedIndex < 0 || selectedIndex >= exportRec.Phases.size())
        return false;

    TPhaseRec &phase = exportRec.Phases[selectedIndex];
    exportRec.PhaseIndex = selectedIndex;
    exportRec.LinkPhs = phase.Link_Phs;
    // The phase is marked before RecentPhases is rebuilt, so the phase being exported is always
    // among the marks.
    phase.Exported = true;
    exportRec.ExportName = SafeName(projectTitle + QLatin1Char('_') + phase.Name);

    // List order, not export order: the marks are saved and read back as one set.
    exportRec.RecentPhases.clear();
    for (const TPhaseRec &each : std::as_const(exportRec.Phases)) {
        if (each.Exported)
            exportRec.RecentPhases.append(QString::number(each.Link_Phs));
    }
    return true;
}

ExportMarks TakeExportMarks(const TAppRec &appRec)
{
    ExportMarks marks;
    for (const TPhaseRec &phase : appRec.Export.Phases)
        marks.exported.append(phase.Exported);
    marks.recentPhases = appRec.Export.RecentPhases;
    return marks;
}

void RestoreExportMarks(TAppRec &appRec, const ExportMarks &marks)
{
    QList<TPhaseRec> &phases = appRec.Export.Phases;
    // Marks are restored pairwise up to the shorter list. A phase list that grew keeps its new
    // phases' marks; marks beyond a shorter list are ignored.
    for (int i = 0; i < phases.size() && i < marks.exported.size(); ++i)
        phases[i].Exported = marks.exported.at(i);
    appRec.Export.RecentPhases = marks.recentPhases;
}

QString ExportFileBaseName(const QString &exportName)
{
    QString name = exportName;
    // Both kinds of slash become '_', so the name stays a single file in the inbox: "Site/North"
    // gives "Site_North".
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

QString ExportTarget(const TAppRec &appRec)
{
    return QDir::toNativeSeparators(QDir(appRec.Inbox).filePath(ExportFileBaseName(appRec.Export.ExportName)));
}

QStringList ExportRunLogLines(const TAppRec &appRec, const QString &projectTitle, const QDateTime &when,
                              const QLocale &locale)
{
    // The date is written in the short format, and the time in the long format of the same locale.
    const QString stamp = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                          + locale.toString(when.time(), QLocale::LongFormat);
    return {
        QString(),
        projectTitle,
        QStringLiteral("Exported: ") + stamp,
        QString::number(appRec.Export.ExportCount) + QLatin1Char('\\') + QString::number(appRec.Export.ItemLines)
            + QStringLiteral(" lines itemsd exported."),
        ExportTarget(appRec),
    };
}

QString ExportedStatusText(const TAppRec &appRec)
{
    return QStringLiteral("Project exported to ") + ExportTarget(appRec);
}

QString ExportCancelledText()
{
    return QStringLiteral("Project export cancelled");
}

QString ExportedNotLoggedBackText(const TAppRec &appRec)
{
    return QStringLiteral("Project exported to ") + ExportTarget(appRec)
        + QStringLiteral(" (closed without Ok: nothing written back into the project)");
}

QString NothingExportedText()
{
    return QStringLiteral("Nothing exported: no file was saved.");
}

QString NoPhaseToExportText()
{
    return QStringLiteral("There is no phase to export: the project has no phase with takeoff lines.");
}
