#pragma once

#include "db/field.h"

#include <QStringList>

#include <memory>

namespace db {

class Engine;
class Session;

// What tables and queries share: the open/close cycle, the cursor, the fields of the
// current record and the record filter ("Link_Phs=3", terms joined by AND/OR).
class Dataset
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(Session &session);
    virtual ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);   // closes the dataset first

    void Open();                                 // throws Failure naming the table or statement
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_recNo <= 0; }
    int RecNo() const { return m_recNo; }        // 0-based position of the current record
    // Exact number of records (after the filter).
    virtual int RecordCount() = 0;
    bool IsEmpty() { return RecordCount() == 0; }

    int FieldCount() const { return int(m_fields.size()); }
    Field &Fields(int index) const;
    Field &FieldByName(const QString &name) const;   // any case; throws Failure when absent
    Field *FindField(const QString &name) const;     // nullptr when absent

    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter);       // reopens an open dataset when Filtered
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool filtered);

    // Moves to the first record from the start whose field equals value, texts compared
    // without regard to case (Unicode case folding); stays put and returns false if none.
    bool Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive = true);

    virtual void Edit();
    virtual void Append();
    virtual void Post();
    virtual void Cancel();

    // Called by the session when it goes away before the dataset.
    void detachFromSession();
    // Lets go of what the dataset keeps of the engine between opens (prepared statements);
    // the session calls it before it ends its engine.
    virtual void releaseStatements() {}

protected:
    friend class Field;

    Session &session() const;
    Engine &engine() const;
    QString folder() const;

    virtual void doOpen() = 0;                   // builds the fields with setFields()
    virtual void doClose() = 0;
    // Positions at record n (0-based), filling values; false at the end.
    virtual bool doMoveTo(int recNo) = 0;
    virtual bool doNext() { return doMoveTo(m_recNo + 1); }
    virtual bool isReadOnly() const { return true; }
    // The value of a field of the current record; queries read it from the statement on demand.
    virtual QVariant fieldValue(int index) const { return m_values.value(index); }
    virtual QString displayName() const = 0;     // the table or statement, for messages

    void setFields(const QList<FieldDef> &defs);
    void checkActive() const;
    QVariantList &values() { return m_values; }
    const QVariantList &values() const { return m_values; }
    void setState(State state) { m_state = state; }
    void setPosition(int recNo, bool eof) { m_recNo = recNo; m_eof = eof; }
    void setValue(int index, const QVariant &value);

    // The filter as SQL over the given columns, with its values to bind in order.
    struct FilterSql
    {
        QString sql;
        QVariantList values;
    };
    FilterSql filterSql(const QList<FieldDef> &columns) const;

private:
    Session *m_session;
    QString m_databaseName;
    QString m_filter;
    bool m_filtered = false;
    State m_state = State::Inactive;
    QList<std::shared_ptr<Field>> m_fields;
    QVariantList m_values;
    QVariantList m_savedValues;
    int m_recNo = 0;
    bool m_eof = true;
};

} // namespace db
