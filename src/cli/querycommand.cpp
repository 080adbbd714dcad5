/*
 * Implements query, which runs one statement in Paradox's local SQL over a folder's tables through
 * db::Query and prints a CSV header and rows, or with --explain the statement as SQLite runs it
 * and SQLite's plan. csvText turns each value into text by its variant type, and csvQuoted quotes
 * a field only when it needs it.
 */
#include "cli/commands.h"

#include "base/commandline.h"
#include "base/failure.h"
#include "db/fielddefs.h"
#include "db/query.h"
#include "db/session.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>

namespace cli {

namespace {

QString numberText(double d)
{
    // Fifteen significant digits without trailing zeros: 0.1 prints as "0.1", 1e20 as "1e+20".
    return QString::asprintf("%.15g", d);
}

// One value as the CSV shows it, by the column's field type where the column is a
// table's; computed columns go by the value's own kind.
QString csvText(const db::Field &field)
{
    const QVariant v = field.Value();
    // A null value gives an empty field, the same as an empty string.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(v.toDouble());
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return db::dateTimeText(v);
    case QMetaType::QByteArray:
        // Bytes print as lowercase hex: 0x0A, 0xFF gives "0aff".
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

QString csvQuoted(const QString &text)
{
    // Quoted only with a comma, quote, CR or LF inside; quotes are doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

int query(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), QStringLiteral("query"));
    commandLine.setSynopsis(QStringLiteral("[options] --db FOLDER \"SQL\""));
    commandLine.setDescription(
        QStringLiteral("Runs one SQL statement over the Paradox tables of a folder and prints its rows as CSV:\n"
                       "a header line with the column names, then one line a row."));
    commandLine.addValueOption(QStringLiteral("db"), QStringLiteral("FOLDER"),
                               QStringLiteral("The folder whose tables the statement names (\"toff_prd.db\")."));
    commandLine.addSwitch(QStringLiteral("explain"),
                          QStringLiteral("Prints the statement as SQLite runs it and SQLite's plan instead of the rows."));
    commandLine.addPositional(QStringLiteral("SQL"), QStringLiteral("The statement, in Paradox's local SQL."),
                              QStringLiteral("\"SQL\""));
    commandLine.addExitStatus(0, QStringLiteral("the rows were printed"));
    commandLine.addExitStatus(1, QStringLiteral("the folder or the statement failed"));
    commandLine.addExitStatus(2, QStringLiteral("the arguments are wrong"));
    // Wrong arguments end with 2, apart from 1 for a failed folder or statement.
    const int usageStatus = 2;
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    const QString folder = commandLine.value(QStringLiteral("db"));
    // value(0) is empty when no statement was given, which the check below catches.
    const QString sql = commandLine.positionalArguments().value(0);
    const bool explain = commandLine.isSet(QStringLiteral("explain"));
    if (folder.isEmpty())
        return commandLine.usageError(QStringLiteral("--db is required"), err, usageStatus);
    if (sql.trimmed().isEmpty())
        return commandLine.usageError(QStringLiteral("no statement given"), err, usageStatus);
    // Checked before the session opens, so a missing folder gets its own message and status 1.
    if (!QFileInfo(folder).isDir()) {
        err << "query: not a folder: " << QDir::toNativeSeparators(folder) << "\n";
        return 1;
    }

    try {
        db::Session session;
        db::Query q(session);
        q.setDatabaseName(QFileInfo(folder).absoluteFilePath());
        q.SQL().append(sql);
        // --explain returns before Open, so the statement is translated and planned but its rows
        // are not read.
        if (explain) {
            // The statement as SQLite runs it and SQLite's plan, instead of its rows.
            out << q.translatedSQL() << '\n';
            for (const QString &line : q.queryPlan())
                out << line << '\n';
            return 0;
        }
        q.Open();
        QStringList header;
        // The header is built after Open, from the fields the statement produced.
        for (int c = 0; c < q.FieldCount(); ++c)
            header.append(csvQuoted(q.Fields(c).FieldName()));
        out << header.join(QLatin1Char(',')) << '\n';
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList line;
            for (int c = 0; c < q.FieldCount(); ++c)
                line.append(csvQuoted(csvText(q.Fields(c))));
            out << line.join(QLatin1Char(',')) << '\n';
        }
        q.Close();
    } catch (const Failure &f) {
        // Rows already printed are flushed ahead of the error message.
        out.flush();
        err << "query: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
