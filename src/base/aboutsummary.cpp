/*
 * Builds the about box's summary as tab-separated lines: a section heading, then label and value
 * lines indented by a leading tab, with blank lines between sections. Values come straight from
 * TAppRec and TTakeoffRec, flags through YesNoStr and numbers through QString::number; the file
 * locations from ProgramFileLocations come last.
 */
#include "base/aboutsummary.h"

#include "base/settings/apprec.h"
#include "base/toolbox/safename.h"
#include "base/records/takeoffrec.h"

QStringList AboutSummaryLines(const TAppRec &app, const TTakeoffRec &env, const QString &jobContactName)
{
    // The labels are plain ASCII literals, so the Latin-1 conversion keeps them exactly.
    const auto line = [](const char *text) { return QString::fromLatin1(text); };
    // The braced list holds 34 lines, the last one blank. The Job Contact line joins the contact
    // number to its name: ContactType 2 gives "Contact2: " followed by jobContactName. The
    // site-labor label takes its wording from env.Labels.Labor2.
    QStringList lines{
        QString(),
        line("Quantra"),
        line("\tConnect\t") + app.AppPath,
        line("\tTEMP\t") + app.MyTemp,
        line("\tPRIV\t") + app.PrivPath,
        line("\tData\t") + env.DataPath,
        line("\tUser\t") + env.UserName,
        QString(),
        line("Logging"),
        line("\tInclude Milestones\t") + YesNoStr(app.INCMILELOG),
        line("\tMilestone\t\t") + QString::number(app.MILEINDEX),
        line("\tInclude Reference field\t") + YesNoStr(app.INCREFLOG),
        QString(),
        line("My file"),
        line("\tProject\t") + env.ProjectName,
        line("\tFolder\t") + env.ProjectPath,
        QString(),
        line("Microvellum"),
        line("\tInbox\t") + app.Inbox,
        line("\tFE Left\t") + app.FE_Left,
        line("\tFE Right\t") + app.FE_Right,
        QString(),
        line("Export"),
        line("\tJob Contact\tContact") + QString::number(app.ContactType) + line(": ") + jobContactName,
        line("\tFlatten Locations\t\t") + YesNoStr(app.FlatLocation),
        line("\t\tMax node length\t") + QString::number(app.NodeTrunc),
        line("\tMust have Product ExportName\t\t") + YesNoStr(app.MustHaveExport),
        line("\tInclude Labor\t") + YesNoStr(app.IncLabor),
        line("\tInclude Site labor ") + env.Labels.Labor2 + line("\t") + YesNoStr(app.IncLaborL1),
        line("\tInclude Material\t") + YesNoStr(app.IncMaterial),
        QString(),
        line("\tSave Logfile\t\t") + YesNoStr(app.SaveLog),
        line("\tShow XML\t\t") + YesNoStr(app.ShowXml),
        QString(),
    };
    lines.append(line("Files"));
    // Each pair becomes a tab, the caption, a tab and the text; with no locations, only the
    // heading and the closing blank line follow.
    for (const auto &[caption, text] : ProgramFileLocations(app))
        lines.append(line("\t") + caption + line("\t") + text);
    lines.append(QString());
    return lines;
}
