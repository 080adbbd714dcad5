/*
 * Sorts a grid's rows on one field, either by rewriting a query's ORDER BY clause or by picking or
 * building a table index. Query text is split into tokens that each keep their trailing separator;
 * the field's old entries are removed, the new term goes first, and the query reopens with its
 * parameter values. For tables, a fitting index is selected; failing that, the table is closed, a
 * same-named non-key index is dropped, the new one is built and the table reopens, with busy-table
 * errors becoming EExclusiveTableOpen.
 */
#include "takeoff/gridsort.h"
#include "db/dberror.h"
#include "db/dbisamtable.h"
#include "db/query.h"
#include "db/table.h"

EExclusiveTableOpen::EExclusiveTableOpen()
    : Failure(text())
{
}

QString EExclusiveTableOpen::text()
{
    return QStringLiteral("Could not open the source table exclusively to create/delete an index. \r\n"
                          "Please make sure this table is not currently open within another session "
                          "(e.g. design-time)");
}

namespace gridsort {

namespace {

const QString comma = QStringLiteral(", ");

// Matches a direction keyword in any case, together with the one trailing blank that tokenizeSQL
// gives every word.
bool isDirection(const QString &token)
{
    static const QStringList directions{QStringLiteral("ASC "), QStringLiteral("DESC "),
                                        QStringLiteral("ASCENDING "), QStringLiteral("DESCENDING ")};
    for (const QString &d : directions) {
        if (token.compare(d, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Also takes the name with a semicolon, since "ORDER BY QTY;" tokenizes to "QTY; ".
bool namesField(const QString &token, const QString &field)
{
    return token.compare(field + QLatin1Char(' '), Qt::CaseInsensitive) == 0
           || token.compare(field + QLatin1String("; "), Qt::CaseInsensitive) == 0;
}

} // namespace

// Cuts at the first comma or blank; when only one occurs, max picks it over the other's -1. Words
// get one blank appended, commas become the ", " token and runs of blanks vanish, so "A,B  C"
// gives "A ", ", ", "B ", "C ", which join to "A , B C ". Each line's last word also ends in a
// blank, which keeps lines apart.
QStringList tokenizeSQL(const QStringList &lines)
{
    QStringList tokens;
    for (const QString &line : lines) {
        QString rest = line;
        while (!rest.isEmpty()) {
            const qsizetype commaAt = rest.indexOf(QLatin1Char(','));
            const qsizetype blankAt = rest.indexOf(QLatin1Char(' '));
            qsizetype d = -1;
            if (commaAt >= 0 && blankAt >= 0)
                d = std::min(commaAt, blankAt);
            else
                d = std::max(commaAt, blankAt);
            if (d < 0) {
                tokens.append(rest + QLatin1Char(' '));
                rest.clear();
            } else if (d == 0 && rest.front() == QLatin1Char(' ')) {
                rest.remove(0, 1);
            } else if (d == 0) {
                tokens.append(comma);
                rest.remove(0, 1);
            } else {
                tokens.append(rest.left(d) + QLatin1Char(' '));
                rest.remove(0, d);
            }
        }
    }
    return tokens;
}

int findOrderBy(const QStringList &tokens)
{
    // Returns the index of ORDER in the first ORDER, BY pair, matched in any case.
    for (qsizetype p = 0; p + 1 < tokens.size(); ++p) {
        if (tokens.at(p).compare(QLatin1String("ORDER "), Qt::CaseInsensitive) == 0
            && tokens.at(p + 1).compare(QLatin1String("BY "), Qt::CaseInsensitive) == 0)
            return int(p);
    }
    return -1;
}

// Walks the list after BY as field, optional direction, comma, and stops at the first token out of
// that pattern. Each entry naming the field goes, with its direction and one comma: the comma
// before it, unless the entry comes first. Returns the count of other entries passed. Example: "A
// , QTY DESC , B" with field QTY leaves "A , B" and returns 2.
int removeOrderField(QStringList &tokens, const QString &field, int orderBy)
{
    enum class Expect { Field, Direction, Comma };
    qsizetype i = orderBy + 2;
    Expect expect = Expect::Field;
    int kept = 0;
    bool removing = false;
    bool commaBefore = false;
    bool ended = false;

    const auto takeComma = [&] {
        if (tokens.at(i) != comma) {
            ended = true;
            return;
        }
        // A removed first entry takes the comma after it; a removed later entry already took the
        // comma before it, so this one stays.
        if (removing && !commaBefore)
            tokens.removeAt(i);
        else
            ++i;   // kept, or the comma before the removed item is already gone
        removing = false;
        commaBefore = false;
        expect = Expect::Field;
    };

    while (i < tokens.size() && !ended) {
        switch (expect) {
        case Expect::Field:
            if (namesField(tokens.at(i), field)) {
                if (i > orderBy + 2) {
                    tokens.removeAt(i - 1);
                    --i;
                    commaBefore = true;
                }
                tokens.removeAt(i);
                removing = true;
            } else {
                ++kept;
                ++i;
            }
            expect = Expect::Direction;
            break;
        case Expect::Direction:
            if (isDirection(tokens.at(i))) {
                if (removing)
                    tokens.removeAt(i);
                else
                    ++i;
                expect = Expect::Comma;
            } else if (tokens.at(i) == comma) {
                takeComma();
            } else {
                ended = true;
            }
            break;
        case Expect::Comma:
            takeComma();
            break;
        }
    }
    return kept;
}

QString joinTokens(const QStringList &tokens)
{
    return tokens.join(QString());
}

QString rewriteOrderBy(const QStringList &savedSQL, const QString &field, bool ascending)
{
    const QString f = field.toUpper();
    const QString term = f + (ascending ? QLatin1String(" ASC") : QLatin1String(" DESC"));
    QStringList tokens = tokenizeSQL(savedSQL);
    const int p = findOrderBy(tokens);
    if (p >= 0) {
        const int kept = removeOrderField(tokens, f, p);
        // The term goes right after BY, followed by ", " when other entries remain and by a blank
        // otherwise: "ORDER BY A , QTY DESC " sorted ascending on qty becomes "ORDER BY QTY ASC, A
        // ". With no ORDER BY clause, one is appended.
        tokens.insert(p + 2, term + (kept > 0 ? comma : QStringLiteral(" ")));
    } else {
        tokens.append(QStringLiteral("ORDER BY "));
        tokens.append(term);
    }
    return joinTokens(tokens);
}

bool sortQuery(db::Query &query, const QString &field, bool ascending, const QStringList &savedSQL)
{
    // Each sort starts from savedSQL, not from the query's current text, and the parameters are
    // copied before the change and assigned back after it. When the rewrite throws, savedSQL is
    // restored and false is returned, yet the query still reopens on its first row.
    query.Close();
    const db::Params params = query.Parameters();
    bool success = false;
    try {
        const QString line = rewriteOrderBy(savedSQL, field, ascending);
        query.SQL() = QStringList{line};
        success = true;
    } catch (const std::exception &) {
        // A rewrite that fails leaves the statement as it was; the query still reopens.
        query.SQL() = savedSQL;
    }
    query.Parameters().AssignValues(params);
    query.Open();
    query.First();
    return success;
}

// Gives 1-based field positions: "Code;Qty", as fields 1 and 3, gives "_1_3". Any name not in the
// table makes the result empty.
QString fieldNumbers(const QList<db::FieldDef> &tableFields, const QString &fields)
{
    QString numbers;
    for (const QString &name : fields.split(QLatin1Char(';'))) {
        int number = -1;
        for (int i = 0; i < tableFields.size(); ++i) {
            if (tableFields.at(i).name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
                number = i + 1;
                break;
            }
        }
        if (number < 0)
            return QString();
        numbers += QLatin1Char('_') + QString::number(number);
    }
    return numbers;
}

QString sortIndexName(const QList<db::FieldDef> &tableFields, const QString &field, const QString &driver,
                      bool ascending, bool caseSensitive)
{
    const bool paradox = driver == QLatin1String("PARADOX");
    const bool caseInsensitive = paradox && !caseSensitive;
    // Paradox names a single-field case-sensitive index after its field.
    if (paradox && ascending && caseSensitive)
        return field;
    // Builds "SG", the positions, "_C" or "_NC", then "_A" or "_D", at most 10 characters: field 3
    // descending and case-insensitive under "PARADOX" gives "SG_3_NC_D". Other drivers always get
    // "_C"; an unknown field leaves "SG_C_A" or "SG_C_D".
    const QString name = QStringLiteral("SG") + fieldNumbers(tableFields, field)
                         + (caseInsensitive ? QLatin1String("_NC") : QLatin1String("_C"))
                         + (ascending ? QLatin1String("_A") : QLatin1String("_D"));
    return name.left(10);
}

// An index fits when its fields equal the wanted list or begin with it and a semicolon, when it
// has every wanted option, and when it is descending or case-insensitive only if that is wanted;
// the first fit is usable and ends the search. An index that only shares the name is found but not
// usable, which tells the caller that the name is taken.
SortIndexMatch findSortIndex(const QList<db::IndexDef> &indexDefs, const QString &name, const QString &fields,
                             int options)
{
    SortIndexMatch match;
    const int guarded = db::ixDescending | db::ixCaseInsensitive;
    for (const db::IndexDef &def : indexDefs) {
        if (def.name == name) {
            match.found = true;
            match.index = def;
        }
        const bool sameFields = def.fields.compare(fields, Qt::CaseInsensitive) == 0
                                || def.fields.startsWith(fields + QLatin1Char(';'), Qt::CaseInsensitive);
        const bool hasWanted = (def.options & options) == options;
        const bool noUnwanted = (def.options & guarded & ~options) == 0;
        if (sameFields && hasWanted && noUnwanted) {
            match.found = true;
            match.usable = true;
            match.index = def;
            break;
        }
    }
    return match;
}

// Returns false, with the index unchanged, for "ASCIIDRV", for a "PARADOX" table lacking a primary
// index, and for a "DBASE" field over 100 in size. Only "PARADOX" asks for case-insensitivity.
bool sortTable(db::Table &table, const QString &field, bool ascending, const QString &driver, bool caseSensitive)
{
    const QList<db::FieldDef> tableFields = table.FieldDefs();
    if (driver == QLatin1String("ASCIIDRV"))
        return false;
    table.UpdateIndexDefs();
    if (driver == QLatin1String("PARADOX")) {
        bool hasPrimary = false;
        for (const db::IndexDef &def : table.IndexDefs())
            hasPrimary = hasPrimary || (def.options & db::ixPrimary);
        if (!hasPrimary)
            return false;
    }
    if (driver == QLatin1String("DBASE")) {
        for (const db::FieldDef &def : tableFields) {
            if (def.name.compare(field, Qt::CaseInsensitive) == 0 && def.size > 100)
                return false;
        }
    }

    const QString fields = field;
    int options = 0;
    if (driver == QLatin1String("PARADOX") && !caseSensitive)
        options |= db::ixCaseInsensitive;
    if (!ascending)
        options |= db::ixDescending;
    const QString name = sortIndexName(tableFields, field, driver, ascending, caseSensitive);

    const SortIndexMatch match = findSortIndex(table.IndexDefs(), name, fields, options);
    if (match.usable) {
        table.setIndexName(match.index.name);
        return true;
    }

    // Index changes need the table closed; it is reopened with fresh definitions on success and
    // after an EngineError or a Failure.
    table.Close();
    bool success = false;
    const auto reopen = [&table] {
        table.UpdateIndexDefs();
        table.Open();
    };
    try {
        bool mayCreate = true;
        if (match.found) {
            // A same-named primary or unique index blocks the build, and the table reopens on its
            // old order with false.
            if (match.index.options & (db::ixPrimary | db::ixUnique)) {
                mayCreate = false;   // never drop a key index to make room for a sort
            } else {
                table.setIndexName(QString());
                table.DeleteIndex(name);
                table.UpdateIndexDefs();
            }
        }
        if (mayCreate) {
            table.AddIndex(name, fields, options);
            table.setIndexName(name);
            success = true;
        }
    } catch (const db::EngineError &e) {
        try {
            reopen();
        } catch (const Failure &) {
            // The sort's own error is the one to report.
        }
        // TableBusy becomes EExclusiveTableOpen, whose text asks that no other session hold the
        // table open; other engine errors are rethrown unchanged.
        if (e.code() == db::EngineError::TableBusy)
            throw EExclusiveTableOpen();
        throw;
    } catch (const Failure &) {
        try {
            reopen();
        } catch (const Failure &) {
        }
        throw;
    }
    reopen();
    return success;
}

// For a table with master fields and a master source, gives the first n names of
// IndexFieldNames(), n being the count of master fields: "Job;Item" over index "JOB;ITEM;CODE"
// gives "JOB;ITEM". Otherwise empty.
QString masterIndexFields(db::DBISAMTable &table)
{
    if (table.MasterFields().isEmpty() || !table.MasterSource())
        return QString();
    const qsizetype count = table.MasterFields().split(QLatin1Char(';'), Qt::SkipEmptyParts).size();
    table.UpdateIndexDefs();
    const QStringList indexFields = table.IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return indexFields.mid(0, count).join(QLatin1Char(';'));
}

bool isMasterField(const QString &masterFields, const QString &field)
{
    // Whole names: a master field "CustName" does not fix a column "Name".
    const QStringList names = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (name.trimmed().compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Embeds the field's name rather than its position and cuts at 25 characters: "Qty" descending and
// case-insensitive gives "SGQty_NC_D". Only an unlinked, ascending, case-sensitive sort uses the
// bare field name.
QString dbisamIndexName(const QString &field, bool ascending, bool caseSensitive, bool linked)
{
    if (!linked && ascending && caseSensitive)
        return field;
    const QString name = QStringLiteral("SG") + field + (caseSensitive ? QLatin1String("_C") : QLatin1String("_NC"))
                         + (ascending ? QLatin1String("_A") : QLatin1String("_D"));
    return name.left(25);
}

// A linked table's index holds the master's index fields before the sort field, as in
// "JOB;ITEM;Qty", and caseSensitive applies here whatever the driver. The index is built by adding
// its definition and restructuring with AlterTable; a restructure error goes to notify and gives
// false, leaving the old order.
bool sortDBISAMTable(db::DBISAMTable &table, const QString &field, bool ascending, bool caseSensitive,
                     const std::function<void(const QString &message)> &notify)
{
    const QString master = masterIndexFields(table);
    const bool linked = !master.isEmpty();
    const QString fields = linked ? master + QLatin1Char(';') + field : field;
    int options = 0;
    if (!caseSensitive)
        options |= db::ixCaseInsensitive;
    if (!ascending)
        options |= db::ixDescending;
    const QString name = dbisamIndexName(field, ascending, caseSensitive, linked);

    table.UpdateIndexDefs();
    const SortIndexMatch match = findSortIndex(table.IndexDefs(), name, fields, options);
    if (match.usable) {
        table.setIndexName(match.index.name);
        if (linked && table.Active()) {
            table.Close();
            table.Open();
        }
        return true;
    }

    table.Close();
    bool built = false;
    const auto reopenAfterError = [&table] {
        try {
            table.UpdateIndexDefs();
            table.Open();
        } catch (const Failure &) {
            // The sort's own error is the one to report.
        }
    };
    try {
        if (match.found) {
            // As in sortTable, a key index with that name ends the sort, and the table reopens
            // unchanged.
            if (match.index.options & (db::ixPrimary | db::ixUnique)) {
                table.UpdateIndexDefs();
                table.Open();
                return false;   // never drop a key index to make room for a sort
            }
            table.setIndexName(QString());
            table.DeleteIndex(name);
        }
        table.UpdateFieldDefs();
        table.UpdateIndexDefs();
        table.IndexDefs().append(db::IndexDef{name, fields, options});
        try {
            table.AlterTable();
            built = true;
        } catch (const Failure &e) {
            if (notify)
                notify(QStringLiteral("Trapped an error attempting to sort.\r\n") + e.message());
        }
    } catch (const db::EngineError &e) {
        reopenAfterError();
        if (e.code() == db::EngineError::TableBusy)
            throw EExclusiveTableOpen();
        throw;
    } catch (const Failure &) {
        reopenAfterError();
        throw;
    }
    table.UpdateIndexDefs();
    table.Open();
    // After a failed restructure the index is not there: stay on the order the table had.
    if (!built)
        return false;
    table.setIndexName(name);
    return true;
}

bool isSortableType(db::FieldType type)
{
    // Only the listed types refuse; every other code sorts, whether named or not.
    switch (type) {
    case db::FieldType::Unknown:
    case db::FieldType::Bcd:
    case db::FieldType::Bytes:
    case db::FieldType::Blob:
    case db::FieldType::Memo:
    case db::FieldType::Graphic:
        return false;
    default:
        return true;
    }
}

} // namespace gridsort
