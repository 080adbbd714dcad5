/*
 * Turns one SQL statement into text for SQLite, returning the parameters it names and the tables
 * it reads. tokenize splits the text into tokens that keep their offsets. Translator drops spaces,
 * comments and trailing semicolons and pairs parentheses, then runs three passes in order.
 * findTables records each table reference and its alias, nameResultColumns queues AS names for
 * outer result columns, and rewrite writes the output token by token. While writing, rewrite swaps
 * references for the resolver's text, qualifiers for aliases, wraps NOT conditions and SUM in
 * coalesce, adds COLLATE LOCALSQL to ORDER BY items and records :parameters. Queued text in
 * m_insert is keyed by token index and written just before that token.
 */
#include "db/localsql.h"

#include "base/failure.h"

#include <QMap>
#include <QSet>

namespace db::localsql {

namespace {

// Digits cannot start a word, so "2x" tokenizes as the number 2 and then the word x.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// '$' may appear inside a word but not start one.
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A Quoted token never matches, so a double-quoted "FROM" is no keyword.
bool is(const Token &t, const char *word)
{
    return t.kind == TokenKind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Exact text match, including the two-character operators that tokenize joins into one token.
bool isPunct(const Token &t, const char *p)
{
    return t.kind == TokenKind::Punct && t.text == QLatin1String(p);
}

// Words that end a table reference instead of naming its alias.
const QSet<QString> &clauseWords()
{
    // Entries are upper case; callers upper-case a token's text before looking it up.
    static const QSet<QString> words = {
        QStringLiteral("WHERE"), QStringLiteral("JOIN"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
        QStringLiteral("INNER"), QStringLiteral("OUTER"), QStringLiteral("CROSS"), QStringLiteral("FULL"),
        QStringLiteral("NATURAL"), QStringLiteral("ON"), QStringLiteral("USING"), QStringLiteral("GROUP"),
        QStringLiteral("ORDER"), QStringLiteral("HAVING"), QStringLiteral("UNION"), QStringLiteral("EXCEPT"),
        QStringLiteral("INTERSECT"), QStringLiteral("LIMIT"), QStringLiteral("SET"), QStringLiteral("VALUES"),
        QStringLiteral("SELECT"), QStringLiteral("DEFAULT"),
    };
    return words;
}

// Strips the first and last character and undoubles the opening quote: 'it''s' gives it's. Used
// alike for '...', "..." and [...] tokens.
QString unquote(const Token &t)
{
    QString inner = t.text.mid(1, t.text.size() - 2);
    const QChar q = t.text.at(0);
    inner.replace(QString(2, q), QString(q));
    return inner;
}

} // namespace

// Doubling embedded double quotes keeps the name one identifier: a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Doubling embedded single quotes keeps the text one literal: it's becomes 'it''s'.
QString quoteLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Only a trailing ".db", in any case, is dropped: "Orders.DB" gives Orders, "Orders.txt" stays as
// it is.
QString tableBaseName(const QString &tableName)
{
    QString name = tableName.trimmed();
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

// Every character falls into exactly one token, spaces and comments included, and each token keeps
// its start offset, so the written text of any run of tokens can be cut back out of sql. An
// unterminated block comment, string or bracketed name throws Failure.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        TokenKind kind;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            kind = TokenKind::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs up to, not including, the newline, which then starts a Space
            // token; without a newline it runs to the end.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            kind = TokenKind::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                throw Failure(QStringLiteral("Unterminated comment in SQL"));
            i = end + 2;
            kind = TokenKind::Comment;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    throw Failure(QStringLiteral("Unterminated string in SQL: %1").arg(sql.mid(start, 40)));
                // A doubled quote is part of the text, so 'it''s' stays one String token.
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // Single quotes make a string literal; double quotes make a Quoted token that rewrite
            // later treats as a name or a literal by context.
            kind = c == QLatin1Char('\'') ? TokenKind::String : TokenKind::Quoted;
        } else if (c == QLatin1Char('[')) {
            // A [name] ends at the first ']'.
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw Failure(QStringLiteral("Unterminated name in SQL: %1").arg(sql.mid(start, 40)));
            i = end + 1;
            kind = TokenKind::Quoted;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit()
                                   && (tokens.isEmpty() || tokens.last().kind != TokenKind::Word))) {
            // A number may start with '.' only when the previous token is no word, so in T.5 the
            // dot after T stays punctuation.
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == QLatin1Char('.')))
                ++i;
            // An exponent is taken only when a digit follows the e and its optional sign: "1e5" is
            // one number, "1e" is the number 1 and the word e.
            if (i < n && (sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (j < n && (sql.at(j) == QLatin1Char('+') || sql.at(j) == QLatin1Char('-')))
                    ++j;
                if (j < n && sql.at(j).isDigit()) {
                    i = j;
                    while (i < n && sql.at(i).isDigit())
                        ++i;
                }
            }
            kind = TokenKind::Number;
        } else if (isIdentStart(c)) {
            while (i < n && isIdentPart(sql.at(i)))
                ++i;
            kind = TokenKind::Word;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql.at(i + 1))) {
            ++i;
            while (i < n && isIdentPart(sql.at(i)))
                ++i;
            kind = TokenKind::Parameter;
        } else {
            // Two-character operators are joined so later checks see "<>" as one token; any other
            // character becomes a one-character Punct.
            static const char *const twoCharOps[] = {"<>", "<=", ">=", "!=", "||", "=="};
            kind = TokenKind::Punct;
            i += 1;
            if (start + 1 < n) {
                const QString pair = sql.mid(start, 2);
                for (const char *op : twoCharOps) {
                    if (pair == QLatin1String(op)) {
                        i = start + 2;
                        break;
                    }
                }
            }
        }
        tokens.append(Token{kind, sql.mid(start, i - start), start});
    }
    return tokens;
}

namespace {

// Rewrites one statement for SQLite. The constructor reduces the text to significant tokens and
// pairs their parentheses. run then records table references, queues names for result columns and
// builds the output, in that order. Every index it keeps, in m_match, m_insert and TableRef,
// counts within m_t.
class Translator
{
public:
    // m_t keeps only significant tokens; m_all keeps the full list but later passes read only m_t.
    Translator(const QString &sql, const TableResolver &resolve)
        : m_sql(sql)
        , m_all(tokenize(sql))
        , m_resolve(resolve)
    {
        for (const Token &t : std::as_const(m_all)) {
            if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment)
                m_t.append(t);
        }
        // A trailing semicolon ends the one statement.
        while (!m_t.isEmpty() && isPunct(m_t.last(), ";"))
            m_t.removeLast();
        // Runs before any pass, since conditionEnd, nameResultColumns and the SUM rewrite jump
        // through m_match.
        matchParens();
    }

    // tables and aliases are parallel lists in the order the references appear, one entry per
    // reference, so a table written twice appears twice.
    Translation run()
    {
        findTables();
        nameResultColumns();
        rewrite();
        Translation result;
        result.sql = m_out.trimmed();
        result.parameters = m_parameters;
        for (const TableRef &ref : std::as_const(m_tables)) {
            result.tables.append(ref.written);
            result.aliases.append(ref.alias);
        }
        return result;
    }

private:
    // One table reference as found in m_t; rewrite replaces tokens first..last, the name and any
    // alias, with the resolved text.
    struct TableRef
    {
        int first = 0;       // token range replaced by the resolved reference
        int last = 0;        // inclusive
        QString written;     // the table's name as written
        QString alias;
    };

    // Indexes out of range, such as -1 or m_t.size(), give an empty Space token, so look-behind
    // and look-ahead need no bound checks.
    const Token &tok(int i) const
    {
        static const Token none{TokenKind::Space, QString()};
        return i >= 0 && i < m_t.size() ? m_t.at(i) : none;
    }

    // m_match[i] is the index of the partner parenthesis, -1 for other tokens; "(a))" throws on
    // the extra ')' and "((a)" on the leftover '('.
    void matchParens()
    {
        m_match.fill(-1, m_t.size());
        QList<int> stack;
        for (int i = 0; i < m_t.size(); ++i) {
            if (isPunct(m_t.at(i), "(")) {
                stack.append(i);
            } else if (isPunct(m_t.at(i), ")")) {
                if (stack.isEmpty())
                    throw Failure(QStringLiteral("Unbalanced parentheses in SQL"));
                const int open = stack.takeLast();
                m_match[open] = i;
                m_match[i] = open;
            }
        }
        if (!stack.isEmpty())
            throw Failure(QStringLiteral("Unbalanced parentheses in SQL"));
    }

    // A table position follows FROM, JOIN, INTO, UPDATE and a comma of a FROM list.
    void findTables()
    {
        // For each parenthesis depth: whether we are inside a FROM list at that depth.
        QList<bool> inFrom{false};
        QList<bool> afterOn{false};
        // Each '(' pushes a level that is not in a FROM list and ')' pops it, so a subquery's list
        // ends with its parenthesis while the outer list goes on after it.
        for (int i = 0; i < m_t.size(); ++i) {
            const Token &t = m_t.at(i);
            if (isPunct(t, "(")) {
                inFrom.append(false);
                afterOn.append(false);
                continue;
            }
            if (isPunct(t, ")")) {
                if (inFrom.size() > 1) {
                    inFrom.removeLast();
                    afterOn.removeLast();
                }
                continue;
            }
            bool tableNext = false;
            if (is(t, "FROM")) {
                // FROM inside a function call (EXTRACT(YEAR FROM x), TRIM(... FROM x)) is no table list.
                if (insideFunctionCall(i))
                    continue;
                inFrom.last() = true;
                afterOn.last() = false;
                tableNext = true;
            } else if (is(t, "JOIN")) {
                inFrom.last() = true;
                afterOn.last() = false;
                tableNext = true;
            } else if (is(t, "INTO") || (is(t, "UPDATE") && i == 0)) {
                tableNext = true;
            } else if (is(t, "ON")) {
                afterOn.last() = true;
            } else if (isPunct(t, ",") && inFrom.last()) {
                afterOn.last() = false;
                tableNext = true;
            } else if (is(t, "WHERE") || is(t, "GROUP") || is(t, "ORDER") || is(t, "HAVING") || is(t, "UNION")
                       || is(t, "SELECT") || is(t, "SET") || is(t, "VALUES") || is(t, "EXCEPT")
                       || is(t, "INTERSECT") || is(t, "LIMIT")) {
                inFrom.last() = false;
                afterOn.last() = false;
            }
            // readTableRef returns the index after the reference; the -1 offsets the loop's ++i.
            // With no reference it returns i + 1, so the loop goes on normally.
            if (tableNext)
                i = readTableRef(i + 1) - 1;
        }
    }

    // Walks back to the nearest unmatched '('. The FROM is in a call when a word other than IN,
    // EXISTS, FROM or JOIN stands before that '(' and no SELECT follows it. EXTRACT(YEAR FROM d)
    // is a call; (SELECT a FROM t) and IN (SELECT ...) are not.
    bool insideFunctionCall(int i) const
    {
        int depth = 0;
        for (int j = i - 1; j >= 0; --j) {
            if (isPunct(m_t.at(j), ")"))
                ++depth;
            else if (isPunct(m_t.at(j), "(")) {
                if (depth == 0)
                    return tok(j - 1).kind == TokenKind::Word && !is(tok(j - 1), "IN") && !is(tok(j - 1), "EXISTS")
                        && !is(tok(j - 1), "FROM") && !is(tok(j - 1), "JOIN") && !is(tok(j + 1), "SELECT");
                --depth;
            }
        }
        return false;
    }

    // Returns the index of the first token after the reference.
    int readTableRef(int i)
    {
        // A Quoted token or a word that is no clause word starts a reference. Anything else, such
        // as the '(' of a subquery, records nothing and returns i unchanged.
        const Token &t = tok(i);
        TableRef ref;
        ref.first = i;
        if (t.kind == TokenKind::Quoted) {
            ref.written = unquote(t);
        } else if (t.kind == TokenKind::Word && !clauseWords().contains(t.text.toUpper())) {
            ref.written = t.text;
            // xtkitems.db: a name with an extension, written bare.
            if (isPunct(tok(i + 1), ".") && (tok(i + 2).kind == TokenKind::Word || tok(i + 2).kind == TokenKind::Quoted)) {
                // Orders.db written bare is word, '.', word; the parts join into one written name
                // and the reference spans all three tokens.
                const Token &ext = tok(i + 2);
                ref.written += QLatin1Char('.') + (ext.kind == TokenKind::Quoted ? unquote(ext) : ext.text);
                i += 2;
            }
        } else {
            return i;   // a subquery or something that is no table
        }
        ref.last = i;
        ++i;
        // An alias follows AS, or stands directly as a quoted name or a word that is no clause
        // word: "FROM Orders O WHERE" gives O, "FROM Orders WHERE" none.
        if (is(tok(i), "AS")) {
            if (tok(i + 1).kind == TokenKind::Word || tok(i + 1).kind == TokenKind::Quoted) {
                ref.alias = tok(i + 1).kind == TokenKind::Quoted ? unquote(tok(i + 1)) : tok(i + 1).text;
                i += 2;
            }
        } else if ((tok(i).kind == TokenKind::Word && !clauseWords().contains(tok(i).text.toUpper()))
                   || tok(i).kind == TokenKind::Quoted) {
            ref.alias = tok(i).kind == TokenKind::Quoted ? unquote(tok(i)) : tok(i).text;
            ++i;
        }
        ref.last = i - 1;
        // Without an alias the reference is aliased by its base name, so every table ends up under
        // an explicit AS in the output.
        if (ref.alias.isEmpty())
            ref.alias = baseName(ref.written);
        m_tables.append(ref);
        return i;
    }

    // "data/orders.db" gives orders: tableBaseName drops .db, the folder part goes, and any
    // further extension after the last dot is cut.
    static QString baseName(const QString &written)
    {
        QString name = tableBaseName(written);
        // A folder path written as the table's name keeps only the file's name as its alias.
        const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        if (slash >= 0)
            name = name.mid(slash + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name = name.left(dot);
        return name;
    }

    // The alias that a qualifier stands for: itself when it is an alias, the table's
    // alias when it names an aliased table, else empty.
    QString aliasForQualifier(const QString &qualifier) const
    {
        // A qualifier equal to some alias returns empty, and rewrite then writes it as written.
        for (const TableRef &ref : m_tables) {
            if (ref.alias.compare(qualifier, Qt::CaseInsensitive) == 0)
                return QString();
        }
        // A qualifier naming a table by base or written name becomes that table's alias: with
        // "FROM Orders O", Orders.Qty is written "O".Qty.
        for (const TableRef &ref : m_tables) {
            if (baseName(ref.written).compare(qualifier, Qt::CaseInsensitive) == 0
                || ref.written.compare(qualifier, Qt::CaseInsensitive) == 0)
                return ref.alias;
        }
        return QString();
    }

    // At the statement start, or after '(', a comma, WHERE, ON, HAVING, AND, OR, NOT or a CASE
    // branch word.
    bool startsCondition(int i) const
    {
        if (i == 0)
            return true;
        const Token &p = tok(i - 1);
        return isPunct(p, "(") || is(p, "WHERE") || is(p, "AND") || is(p, "OR") || is(p, "NOT") || is(p, "ON")
            || is(p, "HAVING") || is(p, "WHEN") || is(p, "THEN") || is(p, "ELSE") || isPunct(p, ",");
    }

    // End (exclusive) of the condition that begins at i: the next AND/OR or clause
    // word at the same depth, a closing parenthesis of an outer level, or the end.
    int conditionEnd(int i) const
    {
        // Parenthesised groups are jumped whole through m_match, so in "NOT (a AND b) OR c" the
        // condition ends before OR; LEFT and RIGHT do not end it, since they may name functions.
        int j = i;
        while (j < m_t.size()) {
            const Token &t = m_t.at(j);
            if (isPunct(t, "(")) {
                j = m_match[j] + 1;
                continue;
            }
            if (isPunct(t, ")") || isPunct(t, ",") || is(t, "AND") || is(t, "OR") || is(t, "THEN")
                || is(t, "ELSE") || is(t, "END") || is(t, "WHEN")
                || (clauseWords().contains(t.text.toUpper()) && t.kind == TokenKind::Word && !is(t, "SELECT")
                    && !is(t, "LEFT") && !is(t, "RIGHT")))
                break;
            ++j;
        }
        return j;
    }

    // The outermost SELECT's result columns that SQLite would name by their translated text
    // get an AS with the text as written. Columns (Qty, T.Qty), stars and named columns keep
    // their names.
    void nameResultColumns()
    {
        // The loop runs to i == m_t.size() so the end of the statement closes the last column.
        if (!is(tok(0), "SELECT"))
            return;
        int i = 1;
        if (is(tok(i), "DISTINCT") || is(tok(i), "ALL"))
            ++i;
        int first = i;
        for (; i <= m_t.size(); ++i) {
            const Token &t = tok(i);
            // A parenthesised group is skipped whole, so commas inside a call such as SUBSTR(a, 1,
            // 2) never split a column.
            if (i < m_t.size() && isPunct(t, "(")) {
                i = m_match[i];
                continue;
            }
            // LEFT( and RIGHT( are functions here, not joins.
            const bool endsList = i == m_t.size() || is(t, "FROM")
                || (t.kind == TokenKind::Word && clauseWords().contains(t.text.toUpper()) && !isPunct(tok(i + 1), "("));
            if (!isPunct(t, ",") && !endsList)
                continue;
            // The column's text is cut from m_sql by offsets, keeping spacing and quotes as
            // written: "Qty * 2" gets AS "Qty * 2", queued before the comma or FROM that closes
            // it.
            if (i > first && !keepsItsName(first, i - 1)) {
                const Token &last = m_t.at(i - 1);
                const QString written = m_sql.mid(m_t.at(first).offset,
                                                  last.offset + last.text.size() - m_t.at(first).offset);
                insertBefore(i, QLatin1String(" AS ") + quoteIdentifier(written) + QLatin1Char(' '));
            }
            if (endsList)
                break;
            first = i + 1;
        }
    }

    // Whether the result column of tokens first..last is a column, a star or named already.
    bool keepsItsName(int first, int last) const
    {
        const auto isName = [this](int i) {
            return tok(i).kind == TokenKind::Word || tok(i).kind == TokenKind::Quoted;
        };
        // Qty, T.Qty, main.T.Qty, *, T.*; a double-quoted text alone is a string literal here.
        bool column = tok(first).kind == TokenKind::Word || isPunct(tok(first), "*");
        // After the first token, '.' and a name must alternate, with '*' allowed only as the last
        // token: T.Qty and T.* pass, T.Qty + 1 fails at '+'.
        for (int i = first + 1; column && i <= last; i += 2)
            column = isPunct(tok(i), ".") && i + 1 <= last && (isName(i + 1) || (isPunct(tok(i + 1), "*") && i + 1 == last));
        if (column)
            return true;
        // A lone number, string or quoted text is an expression that needs a name.
        if (last == first)
            return false;
        // "expr AS name", or "expr name" where the name follows the end of an expression.
        if (is(tok(last - 1), "AS"))
            return true;
        // Words that end an expression themselves, and words after which an expression goes on.
        static const QSet<QString> endWords = {QStringLiteral("END"), QStringLiteral("NULL"), QStringLiteral("TRUE"),
                                               QStringLiteral("FALSE")};
        static const QSet<QString> operatorWords = {
            QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("IS"),
            QStringLiteral("LIKE"), QStringLiteral("IN"), QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"),
            QStringLiteral("CASE"), QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"),
            QStringLiteral("COLLATE"), QStringLiteral("GLOB"), QStringLiteral("DISTINCT")};
        // A trailing name is an alias when the token before it can end an expression. "Qty * 2
        // Doubled" is named, since Doubled follows a number. "a AND b" is not, since AND is an
        // operator word, and neither is "x IS NULL", since NULL ends the expression itself.
        const Token &before = tok(last - 1);
        return isName(last) && !(tok(last).kind == TokenKind::Word && endWords.contains(tok(last).text.toUpper()))
            && (before.kind == TokenKind::Word || before.kind == TokenKind::Quoted || before.kind == TokenKind::Number
                || before.kind == TokenKind::String || isPunct(before, ")"))
            && !(before.kind == TokenKind::Word && operatorWords.contains(before.text.toUpper()));
    }

    // New text goes in front of what is queued at the index, so a coalesce closing queued by
    // rewrite lands before an AS queued earlier at the same comma.
    void insertBefore(int index, const QString &text)
    {
        m_insert[index] = text + m_insert.value(index);
    }

    void rewrite()
    {
        // Keyed by each reference's first token, so rewrite knows where to swap one in.
        QMap<int, const TableRef *> refAt;
        for (const TableRef &ref : std::as_const(m_tables))
            refAt.insert(ref.first, &ref);

        int orderDepth = -1;      // depth of the ORDER BY clause being read
        bool orderItemHasCollate = false;
        int depth = 0;
        for (int i = 0; i < m_t.size(); ++i) {
            // take removes the queued text, so it is written once.
            m_out += m_insert.take(i);
            const Token &t = m_t.at(i);

            // The reference's tokens, name, extension and alias alike, become the resolver's text
            // plus an explicit AS with the alias; then i jumps past them.
            if (const TableRef *ref = refAt.value(i)) {
                m_out += QLatin1Char(' ') + m_resolve(ref->written) + QLatin1String(" AS ")
                    + quoteIdentifier(ref->alias) + QLatin1Char(' ');
                i = ref->last;
                continue;
            }

            // Each ORDER BY item at the clause's depth gets COLLATE LOCALSQL where it ends, before
            // its direction word or the comma, LIMIT, UNION or ')' that closes it. Items that
            // already have a COLLATE or are bare column numbers get none. "ORDER BY Name DESC, 2"
            // gives "Name COLLATE LOCALSQL DESC, 2".
            if (orderDepth >= 0 && depth == orderDepth) {
                const bool direction = is(t, "ASC") || is(t, "DESC") || is(t, "ASCENDING") || is(t, "DESCENDING");
                const bool endsItem = isPunct(t, ",") || is(t, "LIMIT") || is(t, "UNION") || isPunct(t, ")");
                if (is(t, "COLLATE"))
                    orderItemHasCollate = true;
                if ((direction || endsItem) && !orderItemHasCollate && !orderItemIsNumber(i))
                    m_out += QLatin1String(" COLLATE LOCALSQL");
                if (direction) {
                    // ASCENDING and DESCENDING are written ASC and DESC; the flag then stops a
                    // second COLLATE at the comma that follows.
                    m_out += QLatin1Char(' ') + (t.text.startsWith(QLatin1Char('A'), Qt::CaseInsensitive)
                                                     ? QLatin1String("ASC") : QLatin1String("DESC")) + QLatin1Char(' ');
                    orderItemHasCollate = true;   // the item is finished
                    continue;
                }
                if (endsItem) {
                    orderItemHasCollate = false;
                    // Anything but a comma ends the clause, so later tokens are no longer items.
                    if (!isPunct(t, ","))
                        orderDepth = -1;
                }
            }

            switch (t.kind) {
            case TokenKind::Quoted: {
                // A double-quoted token beside a '.' or after AS is a name; otherwise it becomes a
                // string literal, so "abc" alone is written 'abc'.
                const bool identifier = isPunct(tok(i - 1), ".") || isPunct(tok(i + 1), ".") || is(tok(i - 1), "AS");
                m_out += identifier ? quoteIdentifier(unquote(t)) : literal(i, unquote(t));
                break;
            }
            case TokenKind::String:
                m_out += literal(i, unquote(t));
                break;
            case TokenKind::Parameter: {
                // Each name is recorded once, case ignored, in order of first use; the :name
                // itself stays in the output.
                const QString name = t.text.mid(1);
                bool known = false;
                for (const QString &p : std::as_const(m_parameters))
                    known = known || p.compare(name, Qt::CaseInsensitive) == 0;
                if (!known)
                    m_parameters.append(name);
                m_out += QLatin1Char(' ') + t.text + QLatin1Char(' ');
                break;
            }
            case TokenKind::Word: {
                // A word before '.' is a qualifier, swapped for the alias when it names a table; a
                // word after '.' is written without a space so T.Qty stays joined.
                if (isPunct(tok(i + 1), ".") && !isPunct(tok(i - 1), ".")) {
                    const QString alias = aliasForQualifier(t.text);
                    m_out += QLatin1Char(' ') + (alias.isEmpty() ? t.text : quoteIdentifier(alias));
                    break;
                }
                if (isPunct(tok(i - 1), ".")) {
                    m_out += t.text;
                    break;
                }
                // A NOT that starts a condition becomes NOT coalesce(condition, 0), so a condition
                // that is NULL because a field is blank reads false first: "NOT Qty > 5" on a NULL
                // Qty selects the row.
                if (is(t, "NOT") && startsCondition(i) && !is(tok(i + 1), "EXISTS")) {
                    m_out += QLatin1String(" NOT coalesce(");
                    const int end = conditionEnd(i + 1);
                    insertBefore(end, QLatin1String(", 0) "));
                    break;
                }
                // SUM(x) becomes coalesce(SUM(x), 0), its closing queued after the matching ')',
                // so a sum over no rows or only NULLs reads 0.
                if (is(t, "SUM") && isPunct(tok(i + 1), "(")) {
                    m_out += QLatin1String(" coalesce(SUM");
                    insertBefore(m_match[i + 1] + 1, QLatin1String(", 0) "));
                    break;
                }
                // Items are tracked only at this depth; tokens inside parentheses within the
                // clause are passed by the depth test.
                if (is(t, "ORDER") && is(tok(i + 1), "BY")) {
                    m_out += QLatin1String(" ORDER BY ");
                    ++i;
                    orderDepth = depth;
                    orderItemHasCollate = false;
                    break;
                }
                m_out += QLatin1Char(' ') + t.text;
                break;
            }
            case TokenKind::Punct:
                if (isPunct(t, "("))
                    ++depth;
                else if (isPunct(t, ")"))
                    --depth;
                // '.', parentheses and the '*' of T.* are written without spaces so names, calls
                // and qualified stars stay joined; any other punctuation gets a space on each
                // side.
                if (isPunct(t, ".") || isPunct(t, "(") || isPunct(t, ")") || (isPunct(t, "*") && isPunct(tok(i - 1), ".")))
                    m_out += t.text;
                else
                    m_out += QLatin1Char(' ') + t.text + QLatin1Char(' ');
                break;
            case TokenKind::Number:
                m_out += QLatin1Char(' ') + t.text;
                break;
            case TokenKind::Space:
            case TokenKind::Comment:
                break;
            }
        }
        // Text queued at m_t.size() goes last, and an ORDER BY still open at the end closes its
        // last item here.
        m_out += m_insert.take(m_t.size());
        if (orderDepth >= 0 && !orderItemHasCollate && !orderItemIsNumber(int(m_t.size())))
            m_out += QLatin1String(" COLLATE LOCALSQL");
    }

    // ORDER BY 2 names a result column by number; a collation would turn it into a constant.
    bool orderItemIsNumber(int end) const
    {
        // Walks back to the comma or BY before the item. ORDER BY 2 has one Number token between
        // BY and the end; ORDER BY 2 + 1 is an expression and gets the collation.
        int start = end - 1;
        while (start >= 0 && !isPunct(m_t.at(start), ",") && !is(m_t.at(start), "BY"))
            --start;
        return end - start == 2 && tok(start + 1).kind == TokenKind::Number;
    }

    // A string literal; "x = ''" reads as "x IS NULL", since a blank field is NULL.
    QString literal(int i, const QString &text)
    {
        // Only an empty literal directly after '=' becomes IS NULL; after "<>" or any other
        // operator the empty string stays.
        if (text.isEmpty() && isPunct(tok(i - 1), "=")) {
            // The '=' has already been written: take it back.
            const qsizetype eq = m_out.lastIndexOf(QLatin1Char('='));
            // Cuts the output at its last '=' so that "Name = ''" is written as "Name IS NULL".
            m_out.truncate(eq);
            return QLatin1String(" IS NULL ");
        }
        return QLatin1Char(' ') + quoteLiteral(text) + QLatin1Char(' ');
    }

    // The statement as given; nameResultColumns cuts column texts from it by token offsets.
    QString m_sql;
    QList<Token> m_all;
    QList<Token> m_t;
    QList<int> m_match;
    // Held by reference: the resolver passed to translate outlives the Translator, which lives
    // only within that call.
    const TableResolver &m_resolve;
    QList<TableRef> m_tables;
    // Text to write before the token at each index of m_t; index m_t.size() means after the last
    // token.
    QMap<int, QString> m_insert;
    QStringList m_parameters;
    QString m_out;
};

} // namespace

// One Translator per statement, since run appends to its members.
Translation translate(const QString &localSql, const TableResolver &resolve)
{
    return Translator(localSql, resolve).run();
}

} // namespace db::localsql
