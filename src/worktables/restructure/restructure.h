#pragma once

#include "db/fielddefs.h"
#include "db/table.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace db { class Session; }

// Field types of Paradox and dBASE tables, each standing for one engine type code.
enum TdBasePxFieldType {
    pxUnknown,
    pxAlpha, pxNumber, pxMoney, pxShort, pxLongInteger, pxBCD, pxDate, pxTime, pxTimestamp, pxMemo,
    pxFormattedMemo, pxGraphic, pxOLE, pxLogical, pxAutoincrement, pxBinary, pxBytes,
    dbCharacter, dbFloat, dbNumber, dbDate, dbMemo, dbLogical, dbOLE, dbBinary, dbLong, dbDateTime,
    dbDouble, dbAutoincrement, dbBytes, dbLock,
};

enum TLookupType { ltCurrentField, ltAllCorresponding };
enum TLookupAccess { laFillNoHelp, laHelpAndFill };
enum TUpdateRule { urCascade, urRestrict };

// The field to add, insert or change.
class TFieldDesc
{
public:
    QString Name;
    TdBasePxFieldType FieldType = pxUnknown;
    quint16 Length = 0;
    quint16 Precision = 0;

    void Assign(const TFieldDesc &other) { *this = other; }
};

// The validity check to add or change. Values are texts in the field's type; dates
// take "TODAY", times and timestamps "NOW".
class TValCheckDesc
{
public:
    bool Required = false;
    QString MinimumValue;
    QString MaximumValue;
    QString DefaultValue;
    QString Picture;
    QString LookupDatabaseName;
    QString LookupTableName;
    TLookupType LookupType = ltCurrentField;
    TLookupAccess LookupAccess = laHelpAndFill;

    void Assign(const TValCheckDesc &other) { *this = other; }
};

// The referential-integrity link to add. The master table lives in the restructured
// table's own database.
class TRefIntDesc
{
public:
    QString MasterDatabaseName() const { return m_masterDatabaseName; }
    QString MasterTableName;
    TUpdateRule ModifyOperation = urCascade;
    TUpdateRule DeleteOperation = urRestrict;

    // Copies the table name and the rules; the database stays the component's.
    void Assign(const TRefIntDesc &other);

private:
    friend class TRestructure;
    QString m_masterDatabaseName;
};

// What an entry of the structure snapshot will do at Execute.
enum class RestructOp { None = 0, Add = 1, Modify = 3, Drop = 4 };

struct RestructField
{
    int number = 0;            // position when loaded; 0 for a field added since
    QString name;              // up to 31 characters
    quint16 type = 0;          // engine type code
    quint16 subType = 0;
    int size = 0;
    int decimals = 0;
    RestructOp op = RestructOp::None;
};

// A check value: absent, a value of the field's type, or today's date / the current time.
struct RestructCheckValue
{
    enum class Kind { Absent, Value, Today, Now };
    Kind kind = Kind::Absent;
    QVariant value;

    bool isPresent() const { return kind != Kind::Absent; }
    bool operator==(const RestructCheckValue &other) const = default;
};

struct RestructValCheck
{
    int fieldNumber = 0;
    bool required = false;
    RestructCheckValue minimum;
    RestructCheckValue maximum;
    RestructCheckValue defaultValue;
    QString picture;           // up to 175 characters
    int lookupKind = 0;        // 0 none; 1 to 4 as current/all corresponding, fill/help
    QString lookupTable;
    RestructOp op = RestructOp::None;

    bool isEmpty() const;
};

struct RestructRefInt
{
    QString name;
    QString kind = QStringLiteral("dependent");
    QString masterTable;
    TUpdateRule modifyRule = urCascade;
    TUpdateRule deleteRule = urRestrict;
    QStringList masterFields;
    QList<int> detailFieldNumbers;   // this table's fields by their loaded positions
    RestructOp op = RestructOp::None;
};

struct RestructIndex
{
    db::IndexDef def;
    QList<int> fieldNumbers;   // the key fields by their loaded positions
    RestructOp op = RestructOp::None;
};

// Changes the structure of an existing table in place, keeping its rows: setting
// TableName loads the structure into a snapshot, the edits change the snapshot, and
// Execute rebuilds the table from it.
class TRestructure
{
public:
    using FieldInappropriateEvent = std::function<void(TRestructure &sender, const TFieldDesc &field)>;

    explicit TRestructure(db::Session &session);
    virtual ~TRestructure();
    TRestructure(const TRestructure &) = delete;
    TRestructure &operator=(const TRestructure &) = delete;

    TFieldDesc &Field() { return m_field; }
    void setField(const TFieldDesc &field) { m_field.Assign(field); }
    TValCheckDesc &ValCheck() { return m_valCheck; }
    void setValCheck(const TValCheckDesc &check) { m_valCheck.Assign(check); }
    TRefIntDesc &RefInt() { return m_refInt; }
    void setRefInt(const TRefIntDesc &link) { m_refInt.Assign(link); }

    QString DatabaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);
    QString TableName() const { return m_tableName; }
    // Loads the table's structure at once; throws Failure "Table could not be opened".
    void setTableName(const QString &name);
    bool PackTable() const { return m_packTable; }
    void setPackTable(bool pack) { m_packTable = pack; }
    quint16 PrimaryIndexFieldCount() const { return m_primaryIndexFieldCount; }
    void setPrimaryIndexFieldCount(quint16 count) { m_primaryIndexFieldCount = count; }

    FieldInappropriateEvent OnFieldInappropriate;

    static quint16 EncodeType(TdBasePxFieldType type);
    static TdBasePxFieldType DecodeType(quint16 code);

    virtual quint16 EncodeFieldType(TdBasePxFieldType type) { return EncodeType(type); }
    virtual bool FieldTypeAppropriate();
    virtual int FieldNumber(const QString &name);
    // Positions count from 1. Out-of-range positions throw Failure "Field index not in range".
    virtual void AddField(bool withValCheck);
    virtual void InsertField(int pos, bool withValCheck);
    virtual void MoveField(int oldPos, int newPos);
    virtual void DropField(int pos);
    virtual void ChangeField(int pos, bool withValCheck);
    // Values that do not convert to the field's type throw the conversion's Failure.
    virtual void AddValCheck(const QString &fieldName);
    virtual void ChangeValCheck(const QString &fieldName);
    virtual void DropValCheck(const QString &fieldName);
    virtual void AddRefInt(const QString &name, const QString &indexName);
    virtual void DropRefInt(const QString &name);

    // Rebuilds the table from the snapshot and reloads it. On any failure the table is
    // left as it was.
    void Execute();

    // The loaded snapshot.
    bool isLoaded() const { return m_loaded; }
    QString tableType() const { return m_tableType; }
    int tableLevel() const { return m_tableLevel; }
    bool isProtected() const { return m_protected; }
    bool hasPrimaryIndex() const { return m_hasPrimaryIndex; }
    const QList<RestructField> &fieldDescs() const { return m_fields; }
    const QList<RestructValCheck> &valCheckDescs() const { return m_valChecks; }
    const QList<RestructRefInt> &refIntDescs() const { return m_refInts; }
    const QList<RestructIndex> &indexDescs() const { return m_indexes; }

private:
    void load();
    void restoreBackup();
    void discard();
    QString folder() const;
    int valCheckIndex(int fieldNumber) const;
    RestructField fieldFromDesc() const;
    bool checkWanted(const RestructField &field) const;
    RestructValCheck checkFromDesc(const RestructField &field) const;
    void rebuild();

    db::Session &m_session;
    TFieldDesc m_field;
    TValCheckDesc m_valCheck;
    TRefIntDesc m_refInt;
    QString m_databaseName;
    QString m_tableName;
    bool m_packTable = true;
    quint16 m_primaryIndexFieldCount = 0;
    std::unique_ptr<db::Table> m_table;

    bool m_loaded = false;
    QString m_tableType;
    int m_tableLevel = 0;
    bool m_protected = false;
    bool m_hasPrimaryIndex = false;
    QList<RestructField> m_fields;
    QList<RestructValCheck> m_valChecks;
    QList<RestructRefInt> m_refInts;
    QList<RestructIndex> m_indexes;
};
