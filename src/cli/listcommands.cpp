#include "cli/commands.h"

#include "cli/projectlookup.h"
#include "base/failure.h"
#include "takeoff/projectlist.h"
#include "takeoff/takeoffenv.h"

#include <QDateTime>

namespace cli {

namespace {

// Tabs and line breaks inside a value would split the line a script reads.
QString cell(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString timestampText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const QDateTime stamp = value.toDateTime();
    return stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value.toString();
}

} // namespace

int listProjects(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandOptions options;
    QString error;
    if (!options.parse(args, {QStringLiteral("--data-path")}, {}, error)) {
        err << "list-projects: " << error << "\n"
            << "usage: outbridge-cli list-projects [--data-path DIR]\n";
        return 1;
    }
    try {
        ResolveDataPath(options.value(QStringLiteral("--data-path")), err);
        ProjectList projects;
        projects.open(TakeoffEnv().DataPath);
        db::Query &query = projects.qryProjects();
        // The project dialog's order: the list as the table gives it.
        for (query.First(); !query.Eof(); query.Next()) {
            out << cell(query.FieldByName(QStringLiteral("LongName")).AsString()) << '\t'
                << cell(query.FieldByName(QStringLiteral("ShortName")).AsString()) << '\t'
                << timestampText(query.FieldByName(QStringLiteral("Modified")).Value()) << '\n';
        }
        projects.close();
    } catch (const Failure &f) {
        out.flush();
        err << "list-projects: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

int listPhases(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandOptions options;
    QString error;
    if (!options.parse(args, {QStringLiteral("--data-path"), QStringLiteral("--project")}, {}, error)
        || options.value(QStringLiteral("--project")).isEmpty()) {
        if (!error.isEmpty())
            err << "list-phases: " << error << "\n";
        err << "usage: outbridge-cli list-phases --project \"TITLE\" [--data-path DIR]\n";
        return 1;
    }
    try {
        ResolveDataPath(options.value(QStringLiteral("--data-path")), err);
        const TOpenRec project = FindProjectByTitle(TakeoffEnv().DataPath, options.value(QStringLiteral("--project")));
        for (const PhaseEntry &phase : ListPhases(project.ProjPath)) {
            out << phase.linkPhs << '\t' << cell(phase.name) << '\t' << cell(phase.desct) << '\t' << phase.lineCount
                << '\n';
        }
    } catch (const Failure &f) {
        out.flush();
        err << "list-phases: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
