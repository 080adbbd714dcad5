/*
 * Implements the dataset life cycle that tables and queries share. Open adds the dataset to its
 * session, calls the subclass's doOpen, then puts the cursor on record 0 through doMoveTo. Close
 * resets the state and the record data before it calls doClose. The cursor is m_recNo plus m_eof,
 * moved by First and Next. Edit and Append copy m_values into m_savedValues so that Cancel can
 * restore them, and Post in this class always throws. filterSql turns the Filter text into a
 * parameterised SQL condition for subclasses that build statements.
 */
#include "db/dataset.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/localsql.h"
#include "db/session.h"

namespace db {

// Only the session pointer is kept here; the dataset joins the session's list in Open, not at
// construction.
Dataset::Dataset(Session &session)
    : m_session(&session)
{
}

Dataset::~Dataset()
{
    // m_session is null once detachFromSession ran because the session ended first; only a live
    // session is told to forget this dataset.
    if (m_session)
        m_session->removeDataset(this);
}

void Dataset::detachFromSession()
{
    // From here on, session(), engine() and folder() throw a Failure, and the destructor no longer
    // calls into the ended session.
    m_session = nullptr;
}

Session &Dataset::session() const
{
    if (!m_session)
        throw Failure(QStringLiteral("The database session has ended"));
    return *m_session;
}

Engine &Dataset::engine() const
{
    return session().engine();
}

QString Dataset::folder() const
{
    return session().folderOf(m_databaseName);
}

void Dataset::setDatabaseName(const QString &name)
{
    // The dataset is closed before the name changes, so no open state outlives the database it was
    // opened on.
    Close();
    m_databaseName = name;
}

void Dataset::Open()
{
    // Opening an open dataset does nothing; setFilter and setFiltered call Close first when they
    // need a reopen.
    if (Active())
        return;
    // The session learns of the dataset before doOpen runs and is not told to forget it if the
    // open fails.
    session().addDataset(this);
    try {
        doOpen();
    } catch (...) {
        // Fields built by setFields inside doOpen are dropped; m_state is still Inactive because
        // it is set only after doOpen returns.
        m_fields.clear();
        m_values.clear();
        try {
            doClose();
        } catch (const Failure &) {
            // Closing what half opened must not hide the error that stopped the open.
        }
        throw;
    }
    // An empty result makes doMoveTo(0) false, so Eof is true at once while RecNo is 0 and Bof is
    // true.
    m_state = State::Browse;
    m_recNo = 0;
    m_eof = !doMoveTo(0);
}

void Dataset::Close()
{
    // Closing a closed dataset does nothing, so doClose is skipped.
    if (m_state == State::Inactive)
        return;
    // State and record data are reset before doClose, so the dataset is inactive even when doClose
    // throws. Unposted edits are dropped, not posted.
    m_state = State::Inactive;
    m_fields.clear();
    m_values.clear();
    m_savedValues.clear();
    m_eof = true;
    m_recNo = 0;
    doClose();
}

void Dataset::checkActive() const
{
    if (m_state == State::Inactive)
        throw Failure(QStringLiteral("Cannot perform this operation on a closed dataset: %1").arg(displayName()));
}

void Dataset::First()
{
    checkActive();
    // A pending edit or insert is posted before the cursor moves; with this class's Post that
    // throws.
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    m_recNo = 0;
    m_eof = !doMoveTo(0);
}

void Dataset::Next()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    // At the end Next does nothing. Example: with 3 records at RecNo 2, doNext fails, Eof turns
    // true and RecNo stays 2.
    if (m_eof)
        return;
    if (doNext())
        ++m_recNo;
    else
        m_eof = true;
}

Field &Dataset::Fields(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw Failure(QStringLiteral("Field index out of range: %1 in %2").arg(index).arg(displayName()));
    return *m_fields.at(index);
}

Field *Dataset::FindField(const QString &name) const
{
    // Linear search ignoring case; of two fields whose names differ only in case, the first one is
    // returned.
    for (const auto &field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field &Dataset::FieldByName(const QString &name) const
{
    if (Field *field = FindField(name))
        return *field;
    throw Failure(QStringLiteral("Field '%1' not found in %2").arg(name, displayName()));
}

void Dataset::setFilter(const QString &filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    // A new filter takes effect only through a reopen and only while filtering is on; the cursor
    // returns to record 0.
    if (Active() && m_filtered) {
        Close();
        Open();
    }
}

void Dataset::setFiltered(bool filtered)
{
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    // Turning filtering on or off matters only when the filter is not blank; a filter of spaces
    // leaves an open dataset as it is.
    if (Active() && !m_filter.trimmed().isEmpty()) {
        Close();
        Open();
    }
}

bool Dataset::Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    checkActive();
    const Field &field = FieldByName(fieldName);
    const int start = m_recNo;
    const bool startEof = m_eof;
    const QString wanted = displayText(value);
    // A missing or null value, or an empty string, searches for a field whose value is null
    // instead of comparing texts.
    const bool wantNull = !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && wanted.isEmpty());
    // The search always starts at the first record, not at the current one.
    First();
    while (!m_eof) {
        const QVariant v = field.Value();
        bool match;
        // When either side is text, both are compared as display texts under the chosen case rule;
        // otherwise QVariant::compare must find them equivalent.
        if (wantNull)
            match = !v.isValid() || v.isNull();
        else if (v.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString)
            match = displayText(v).compare(wanted, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        else
            match = v.isValid() && QVariant::compare(v, value) == QPartialOrdering::Equivalent;
        // On a match the cursor stays on the found record.
        if (match)
            return true;
        Next();
    }
    // No match: the saved record is sought again, and Eof is set if it cannot be reached or if the
    // search started at the end.
    m_recNo = start;
    m_eof = !doMoveTo(start) || startEof;
    return false;
}

void Dataset::setFields(const QList<FieldDef> &defs)
{
    m_fields.clear();
    // Each Field receives its position, which indexes m_values.
    for (int i = 0; i < defs.size(); ++i)
        m_fields.append(std::make_shared<Field>(*this, i, defs.at(i)));
    // One invalid value per field until doMoveTo fills the current record.
    m_values = QVariantList(defs.size());
}

void Dataset::setValue(int index, const QVariant &value)
{
    checkActive();
    // Values change only while editing or inserting; an index outside the value list is ignored
    // without an error.
    if (m_state != State::Edit && m_state != State::Insert)
        throw Failure(QStringLiteral("Dataset not in edit or insert mode: %1").arg(displayName()));
    if (index >= 0 && index < m_values.size())
        m_values[index] = value;
}

void Dataset::Edit()
{
    checkActive();
    if (isReadOnly())
        throw Failure(QStringLiteral("Cannot modify a read-only dataset: %1").arg(displayName()));
    // A second Edit keeps the first snapshot, so Cancel returns to the values from before editing
    // began.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    // Only an empty dataset refuses; at Eof with records present, the values still held are
    // edited.
    if (m_eof && RecordCount() == 0)
        throw Failure(QStringLiteral("Cannot edit: %1 has no records").arg(displayName()));
    m_savedValues = m_values;
    m_state = State::Edit;
}

void Dataset::Append()
{
    checkActive();
    if (isReadOnly())
        throw Failure(QStringLiteral("Cannot modify a read-only dataset: %1").arg(displayName()));
    // Posting a pending change first means at most one record is pending.
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    // The current record is saved for Cancel, and the new record starts with every field invalid.
    m_savedValues = m_values;
    m_values = QVariantList(m_fields.size());
    m_state = State::Insert;
}

void Dataset::Post()
{
    checkActive();
    // This class is read-only (isReadOnly is true), so Post always throws; a writable subclass
    // must override it.
    throw Failure(QStringLiteral("Cannot modify a read-only dataset: %1").arg(displayName()));
}

void Dataset::Cancel()
{
    // Outside Edit or Insert, Cancel does nothing; the cursor never moves.
    if (m_state == State::Edit || m_state == State::Insert) {
        m_values = m_savedValues;
        m_state = State::Browse;
    }
}

// Each token is checked and rewritten. Only the listed keywords and operators and known field
// names pass into the SQL, and literals become placeholders. Example: "Link_Phs=3" over a column
// Link_Phs yields the quoted name, " = " and "?", with the value 3.
Dataset::FilterSql Dataset::filterSql(const QList<FieldDef> &columns) const
{
    using localsql::TokenKind;
    FilterSql result;
    const QList<localsql::Token> tokens = localsql::tokenize(m_filter);
    auto bad = [&](const QString &what) {
        return Failure(QStringLiteral("Invalid filter \"%1\" on %2: %3").arg(m_filter, displayName(), what));
    };
    for (const localsql::Token &t : tokens) {
        switch (t.kind) {
        case TokenKind::Space:
            break;
        case TokenKind::Word: {
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("AND") || upper == QLatin1String("OR") || upper == QLatin1String("NOT")
                || upper == QLatin1String("IS") || upper == QLatin1String("NULL")) {
                // Spaces around keywords keep them from running into the tokens beside them.
                result.sql += QLatin1Char(' ') + upper + QLatin1Char(' ');
                break;
            }
            bool known = false;
            // Field names match ignoring case, but the name is quoted as the filter spells it, not
            // as the column does.
            for (const FieldDef &c : columns)
                known = known || c.name.compare(t.text, Qt::CaseInsensitive) == 0;
            if (!known)
                throw bad(QStringLiteral("no field named %1").arg(t.text));
            result.sql += localsql::quoteIdentifier(t.text);
            break;
        }
        case TokenKind::Number: {
            bool isInt = false;
            // An integer literal binds as qint64; text that toLongLong rejects, such as "2.5",
            // binds as a double.
            const qint64 n = t.text.toLongLong(&isInt);
            result.values.append(isInt ? QVariant(n) : QVariant(t.text.toDouble()));
            result.sql += QLatin1Char('?');
            break;
        }
        case TokenKind::String:
        case TokenKind::Quoted: {
            // The outer quote characters are stripped and doubled ones become single: 'O''Neil'
            // binds as O'Neil. Text in double quotes is also bound as a value.
            QString inner = t.text.mid(1, t.text.size() - 2);
            inner.replace(QString(2, t.text.at(0)), QString(t.text.at(0)));
            result.values.append(inner);
            result.sql += QLatin1Char('?');
            break;
        }
        case TokenKind::Punct: {
            static const QStringList allowed = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                                QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="),
                                                QStringLiteral("("), QStringLiteral(")"), QStringLiteral("-")};
            if (!allowed.contains(t.text))
                throw bad(QStringLiteral("unexpected %1").arg(t.text));
            result.sql += QLatin1Char(' ') + t.text + QLatin1Char(' ');
            break;
        }
        // Every other token kind, such as a comma, makes the filter invalid.
        default:
            throw bad(QStringLiteral("unexpected %1").arg(t.text));
        }
    }
    return result;
}

} // namespace db
