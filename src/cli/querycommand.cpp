#include "cli/commands.h"

#include "base/failure.h"
#include "db/query.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>

namespace cli {

namespace {

QString timeText(const QTime &t)
{
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

QString numberText(double d)
{
    return QString::asprintf("%.15g", d);
}

// One value as the CSV shows it, by the column's field type where the column is a
// table's; computed columns go by the value's own kind.
QString csvText(const db::Field &field)
{
    const QVariant v = field.Value();
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return timeText(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText(dt.time());
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

QString csvQuoted(const QString &text)
{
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
    QString folder;
    QString sql;
    bool explain = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--explain")) {
            explain = true;
        } else if (arg == QLatin1String("--db") && i + 1 < args.size()) {
            folder = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--db="))) {
            folder = arg.mid(5);
        } else if (sql.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
            sql = arg;
        } else {
            err << "query: unexpected argument " << arg << "\n";
            return 2;
        }
    }
    if (folder.isEmpty() || sql.trimmed().isEmpty()) {
        err << "usage: outbridge-cli query --db FOLDER [--explain] \"SQL\"\n";
        return 2;
    }
    if (!QFileInfo(folder).isDir()) {
        err << "query: not a folder: " << QDir::toNativeSeparators(folder) << "\n";
        return 1;
    }

    try {
        db::Query q;
        q.setDatabaseName(QFileInfo(folder).absoluteFilePath());
        q.SQL().append(sql);
        if (explain) {
            // The statement as SQLite runs it and SQLite's plan, instead of its rows.
            out << q.translatedSQL() << '\n';
            for (const QString &line : q.queryPlan())
                out << line << '\n';
            return 0;
        }
        q.Open();
        QStringList header;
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
        out.flush();
        err << "query: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
