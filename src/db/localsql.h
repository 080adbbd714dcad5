#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Translation of the local SQL of the takeoff tables into SQLite's dialect.
//
// What changes on the way:
// - Table references ("toff_prd.db", Toff_prd.db, xtkitems.db, bare Client, any case)
//   become whatever the resolver returns, always with an alias: the alias written,
//   or else the table's name without ".db", so a column qualified by the table's
//   name still resolves.
// - A qualifier that names a table which the statement has aliased
//   (FROM xTkCosts AS M ... WHERE xTkCosts.GrpType = 'C') is replaced by the alias.
// - Double-quoted texts outside table positions are string literals and become
//   single-quoted; after AS or around a dot they stay identifiers.
// - NULL: a blank field is NULL in these tables (an empty text cannot be stored), and
//   a condition that NULL leaves undecided counts as false, also under NOT. So
//   NOT (cond) is evaluated as NOT coalesce(cond, 0): Projname's
//   "not (ReservedLibrary = 1)" lists projects whose ReservedLibrary is blank.
//   x = '' reads as x IS NULL; x <> '' excludes blanks (they are NULL).
// - SUM(...) of no rows, or of NULLs only, gives 0 rather than NULL.
// - ORDER BY compares texts without regard to case (Unicode-aware collation LOCALSQL,
//   registered by the engine), so lists sort as users read them.
// - :Name parameters stay named parameters; values are always bound, never pasted.
// - A result column of the outermost SELECT that is neither a column nor named with AS
//   gets its text as written for a name (count(*), SUM(qty)): SQLite would name it by the
//   translated text, which the user never wrote.
namespace db::localsql {

enum class TokenKind { Space, Comment, Word, Number, String, Quoted, Parameter, Punct };

struct Token
{
    TokenKind kind;
    QString text;      // as written, quotes included
    qsizetype offset = 0;   // where it begins in the statement
};

// Splits local SQL text into tokens; throws Failure on an unterminated string or comment.
QList<Token> tokenize(const QString &sql);

// Returns the SQLite text for a table reference named as written, without its alias
// (for instance main."px3"); throws Failure when the table cannot be found.
using TableResolver = std::function<QString(const QString &tableName)>;

struct Translation
{
    QString sql;
    QStringList parameters;   // names without ':' in order of first appearance
    QStringList tables;       // table names as written, in order of appearance
    QStringList aliases;      // the alias each of them got, in the same order
};

Translation translate(const QString &localSql, const TableResolver &resolve);

// The table's name without a trailing ".db" (any case).
QString tableBaseName(const QString &tableName);

QString quoteIdentifier(const QString &name);
QString quoteLiteral(const QString &text);

} // namespace db::localsql
