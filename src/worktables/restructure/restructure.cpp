/*
 * Lets a caller edit a table's structure as a snapshot and then rebuild the table to match it.
 * load() reads the engine's description of the table into lists of fields, validity checks,
 * indexes and referential links, numbering fields from 1. The Add, Insert, Move, Drop and Change
 * methods edit those lists, keep each check's field number in step and mark entries with an
 * operation. Execute() opens the table exclusively, sets the primary key from the leading fields
 * and calls rebuild(). rebuild() fills a scratch table with the converted rows and the new
 * indexes, tells master tables about their dependents, and swaps the files while keeping a backup
 * that restoreBackup() puts back if a swap stopped half way. After a rebuild the snapshot is
 * discarded and loaded again.
 */
#include "worktables/restructure/restructure.h"

#include "base/failure.h"
#include "db/engine.h"
#include "db/fielddefs.h"
#include "db/localsql.h"
#include "db/reflinks.h"
#include "db/session.h"
#include "db/sqlite.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>

using db::FieldType;
using db::localsql::quoteIdentifier;

namespace {

// These messages are used for the Failures thrown below; couldNotOpen and couldNotOpenExclusive
// are followed by the engine's own message on a new line.
const QString notInRange = QStringLiteral("Field index not in range");
const QString couldNotOpen = QStringLiteral("Table could not be opened");
const QString couldNotOpenExclusive = QStringLiteral("Table could not be opened for exclusive access");
// The old table's file is copied aside under its name with this suffix while a rebuild swaps the files.
const QString backupSuffix = QStringLiteral(".~rs");

// Engine type codes of the Paradox types pxAlpha .. pxBytes and the dBASE types dbCharacter .. dbLock.
constexpr quint16 paradoxCodes[] = {0x101, 0x102, 0x103, 0x105, 0x10B, 0x111, 0x104, 0x10C, 0x10D,
                                    0x106, 0x108, 0x10A, 0x109, 0x10E, 0x10F, 0x107, 0x110};
constexpr quint16 dbaseCodes[] = {0x201, 0x206, 0x202, 0x205, 0x203, 0x204, 0x208,
                                  0x209, 0x20B, 0x20C, 0x20D, 0x20E, 0x20A, 0x207};

struct TypePair
{
    TdBasePxFieldType px;
    FieldType engine;
};

// Both lookups below scan these pairs in order and return the first match.
const TypePair enginePairs[] = {
    {pxAlpha, FieldType::String},       {pxNumber, FieldType::Float},     {pxMoney, FieldType::Currency},
    {pxShort, FieldType::SmallInt},     {pxLongInteger, FieldType::Integer}, {pxBCD, FieldType::Bcd},
    {pxDate, FieldType::Date},          {pxTime, FieldType::Time},        {pxTimestamp, FieldType::DateTime},
    {pxMemo, FieldType::Memo},          {pxFormattedMemo, FieldType::FmtMemo}, {pxGraphic, FieldType::Graphic},
    {pxOLE, FieldType::Ole},            {pxLogical, FieldType::Boolean},  {pxAutoincrement, FieldType::AutoInc},
    {pxBinary, FieldType::Blob},        {pxBytes, FieldType::Bytes},
};

// Returns pxUnknown when no pair has the engine type.
TdBasePxFieldType pxOfEngine(FieldType type)
{
    for (const TypePair &p : enginePairs) {
        if (p.engine == type)
            return p.px;
    }
    return pxUnknown;
}

// Returns FieldType::Unknown for a type with no pair, such as any dBASE type; describeNewStructure
// refuses a field of that type.
FieldType engineOfPx(TdBasePxFieldType type)
{
    for (const TypePair &p : enginePairs) {
        if (p.px == type)
            return p.engine;
    }
    return FieldType::Unknown;
}

TdBasePxFieldType pxOfField(const RestructField &field)
{
    // A snapshot field keeps its type as the engine code, so it is decoded back to the Paradox
    // type here.
    return TRestructure::DecodeType(field.type);
}

bool isBetween(TdBasePxFieldType type, TdBasePxFieldType first, TdBasePxFieldType last)
{
    // Both ends of the range are included.
    return type >= first && type <= last;
}

QString upperTrimmed(const QString &text)
{
    return text.trimmed().toUpper();
}

// The engine's definition of a snapshot field, without its checks.
db::FieldDef engineDef(const RestructField &field)
{
    db::FieldDef def;
    def.name = field.name;
    def.type = engineOfPx(pxOfField(field));
    // A BCD field keeps its decimals where other types keep their size, so the engine size of a
    // BCD field is its decimals; load() does the reverse.
    def.size = def.type == FieldType::Bcd ? field.decimals : field.size;
    return def;
}

// A check value given as text, converted by the field's type. Throws the conversion's Failure.
RestructCheckValue checkValue(const RestructField &field, const QString &text)
{
    using Kind = RestructCheckValue::Kind;
    // Empty text gives an absent value, so an unset minimum, maximum or default is never
    // converted.
    if (text.isEmpty())
        return {};
    const TdBasePxFieldType type = pxOfField(field);
    const db::FieldDef def = engineDef(field);
    switch (type) {
    case pxAlpha:
        return {Kind::Value, QVariant(text.left(256))};
    case pxNumber:
    case pxMoney:
    case pxShort:
    case pxLongInteger:
    case pxAutoincrement: {
        db::FieldDef numeric = def;
        // Money converts as a plain float; the other number types convert with their own engine
        // type.
        numeric.type = type == pxMoney ? FieldType::Float : def.type;
        return {Kind::Value, db::convertForField(numeric, text)};
    }
    case pxBCD: {
        const double value = db::convertForField(def, text).toDouble();
        // Rounds to the field's decimals, held to the range 0..32. Example: 3.14159 with 2
        // decimals gives round(314.159)/100 = 3.14.
        const double scale = std::pow(10.0, std::clamp(field.decimals, 0, 32));
        return {Kind::Value, QVariant(std::round(value * scale) / scale)};
    }
    case pxDate:
        // TODAY on a date, and NOW on a time or timestamp, are kept as markers rather than as the
        // current value. Case and surrounding blanks are ignored.
        if (upperTrimmed(text) == QLatin1String("TODAY"))
            return {Kind::Today, QVariant()};
        return {Kind::Value, db::convertForField(def, text)};
    case pxTime:
    case pxTimestamp:
        if (upperTrimmed(text) == QLatin1String("NOW"))
            return {Kind::Now, QVariant()};
        return {Kind::Value, db::convertForField(def, text)};
    case pxLogical: {
        // Logical text must be TRUE or FALSE in any case, with no trimming; anything else gives no
        // value rather than a Failure.
        const QString upper = text.toUpper();
        if (upper == QLatin1String("TRUE"))
            return {Kind::Value, QVariant(true)};
        if (upper == QLatin1String("FALSE"))
            return {Kind::Value, QVariant(false)};
        return {};
    }
    // Any other type takes no check value.
    default:
        return {};
    }
}

QString numberText(double d)
{
    // The shortest text that reads back as the same number.
    for (int digits = 15; digits < 17; ++digits) {
        // Example: 0.1 already reads back at 15 digits as "0.1"; a value that needs all 17 digits
        // reaches the last line.
        const QString text = QString::number(d, 'g', digits);
        if (text.toDouble() == d)
            return text;
    }
    return QString::number(d, 'g', 17);
}

// A check value as the engine keeps it: text in the field's type.
QString checkText(const RestructCheckValue &value)
{
    using Kind = RestructCheckValue::Kind;
    // The markers are written as the same words checkValue() reads, so they come back as markers
    // after a reload.
    switch (value.kind) {
    case Kind::Absent:
        return QString();
    case Kind::Today:
        return QStringLiteral("TODAY");
    case Kind::Now:
        return QStringLiteral("NOW");
    case Kind::Value:
        break;
    }
    const QVariant &v = value.value;
    // Doubles go through numberText so they read back exactly, dates and times use the engine's
    // text, and anything else uses its QVariant text.
    switch (v.typeId()) {
    case QMetaType::Double:
        return numberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return db::dateTimeText(v);
    default:
        return v.toString();
    }
}

// The schema of an attached working table, from its qualified name.
QString schemaOf(const db::TableInfo &info)
{
    // Example: sqlRef "ws3.items" gives "ws3", "a.b.c" gives "a.b", and a name with no dot gives
    // an empty schema.
    const qsizetype dot = info.sqlRef.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : info.sqlRef.left(dot);
}

bool hasTable(db::sqlite::Connection &connection, const QString &schema, const QString &table)
{
    // The schema goes into the SQL text and the table name is bound; the result is true when
    // sqlite_master lists a table of that name.
    db::sqlite::Statement find(connection, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = ?")
                                               .arg(schema));
    find.bindText(1, table);
    return find.next() && find.int64(0) > 0;
}

// Lookup settings of validity checks, kept beside the table's rows: the engine keeps
// the other parts of a check in its field definitions.
const QString lookupTable = QStringLiteral("val_lookups");

} // namespace

void TRefIntDesc::Assign(const TRefIntDesc &other)
{
    // Copies only the master table name and the modify and delete operations.
    MasterTableName = other.MasterTableName;
    ModifyOperation = other.ModifyOperation;
    DeleteOperation = other.DeleteOperation;
}

bool RestructValCheck::isEmpty() const
{
    // A check is empty only when every part is unset; load() keeps no such entry, so a field whose
    // stored check has nothing in it gets none.
    return !required && !minimum.isPresent() && !maximum.isPresent() && !defaultValue.isPresent() && picture.isEmpty()
        && lookupKind == 0 && lookupTable.isEmpty();
}

TRestructure::TRestructure(db::Session &session)
    : m_session(session)
    , m_table(std::make_unique<db::Table>(session))
{
}

TRestructure::~TRestructure() = default;

quint16 TRestructure::EncodeType(TdBasePxFieldType type)
{
    // Picks from the code table by the type's offset from the first type of its range; a type
    // outside both ranges encodes as 0.
    if (isBetween(type, pxAlpha, pxBytes))
        return paradoxCodes[type - pxAlpha];
    if (isBetween(type, dbCharacter, dbLock))
        return dbaseCodes[type - dbCharacter];
    return 0;
}

TdBasePxFieldType TRestructure::DecodeType(quint16 code)
{
    // The reverse search over both tables; a code in neither decodes to pxUnknown.
    for (int i = 0; i < int(std::size(paradoxCodes)); ++i) {
        if (paradoxCodes[i] == code)
            return TdBasePxFieldType(pxAlpha + i);
    }
    for (int i = 0; i < int(std::size(dbaseCodes)); ++i) {
        if (dbaseCodes[i] == code)
            return TdBasePxFieldType(dbCharacter + i);
    }
    return pxUnknown;
}

void TRestructure::setDatabaseName(const QString &name)
{
    m_databaseName = name;
    // New referential links look for their master in the table's own database unless told
    // otherwise.
    m_refInt.m_masterDatabaseName = name;
    m_table->setDatabaseName(name);
}

void TRestructure::setTableName(const QString &name)
{
    m_tableName = name;
    m_table->setTableName(name);
    // Changing the table throws away the snapshot and reads the new table's structure; load() may
    // throw.
    discard();
    load();
}

QString TRestructure::folder() const
{
    return m_session.folderOf(m_databaseName);
}

void TRestructure::discard()
{
    m_loaded = false;
    m_tableType.clear();
    m_tableLevel = 0;
    m_protected = false;
    m_hasPrimaryIndex = false;
    m_fields.clear();
    m_valChecks.clear();
    m_refInts.clear();
    m_indexes.clear();
}

void TRestructure::load()
{
    // A blank table name loads nothing and leaves m_loaded false, so every edit method then does
    // nothing.
    if (m_tableName.trimmed().isEmpty())
        return;
    std::shared_ptr<const db::TableInfo> info;
    try {
        // A backup left by a rebuild that stopped is restored before anything is opened, so the
        // structure read is that of the old table.
        restoreBackup();
        // The table is opened only if it was closed, and then closed again, so a table the caller
        // has open stays open.
        const bool wasOpen = m_table->Active();
        if (!wasOpen)
            m_table->Open();
        // The description comes from the engine, not from the open table; a Failure from either
        // step becomes couldNotOpen with the engine's message.
        info = m_session.engine().table(folder(), m_tableName);
        if (!wasOpen)
            m_table->Close();
    } catch (const Failure &f) {
        m_table->Close();
        throw Failure(couldNotOpen + QLatin1String("\r\n") + f.message());
    }

    m_tableType = info->tableType;
    m_tableLevel = info->level;
    for (int i = 0; i < info->fields.size(); ++i) {
        const db::FieldDef &def = info->fields.at(i);
        RestructField field;
        // Field numbers are the 1-based positions as loaded. Edits keep a field's number, and
        // convertedRows uses it to find the field's old column.
        field.number = i + 1;
        field.name = def.name;
        field.type = EncodeType(pxOfEngine(def.type));
        // BCD stores the engine size as decimals, matching engineDef().
        if (def.type == FieldType::Bcd)
            field.decimals = def.size;
        else
            field.size = def.size;
        m_fields.append(field);

        RestructValCheck check;
        check.fieldNumber = i + 1;
        check.required = def.required;
        // A value that does not suit the field's type (the engine takes "NOW" on any field)
        // is left out rather than failing the load.
        const auto stored = [&field](const QString &text) {
            try {
                return checkValue(field, text);
            } catch (const Failure &) {
                return RestructCheckValue();
            }
        };
        check.minimum = stored(def.minValue);
        check.maximum = stored(def.maxValue);
        check.defaultValue = stored(def.defaultValue);
        check.picture = def.picture;
        // Only fields with some check get an entry, so m_valChecks can be shorter than m_fields;
        // valCheckIndex() finds an entry by field number.
        if (!check.isEmpty())
            m_valChecks.append(check);
    }

    for (const db::IndexDef &def : info->indexes) {
        RestructIndex index;
        index.def = def;
        for (const QString &name : def.fieldList())
            index.fieldNumbers.append(info->fieldIndex(name) + 1);
        m_indexes.append(index);
        if (def.options & db::ixPrimary) {
            m_hasPrimaryIndex = true;
            // The primary key's field count is kept separately; Execute() builds the primary index
            // again from that many leading fields.
            m_primaryIndexFieldCount = quint16(index.fieldNumbers.size());
        }
    }
    if (!m_hasPrimaryIndex)
        m_primaryIndexFieldCount = 0;

    // Lookups and referential links are read only for working tables; other tables load with
    // neither.
    if (info->kind == db::TableInfo::Kind::Working) {
        db::sqlite::Connection &connection = m_session.engine().connection();
        const QString schema = schemaOf(*info);
        // The lookup settings live in a table of the same attached schema as the rows; when that
        // table does not exist, nothing is read.
        if (hasTable(connection, schema, lookupTable)) {
            db::sqlite::Statement lookups(connection, QStringLiteral("SELECT field, kind, table_path FROM %1.%2")
                                                          .arg(schema, quoteIdentifier(lookupTable)));
            while (lookups.next()) {
                const int number = info->fieldIndex(lookups.text(0)) + 1;
                // A lookup row whose field does not give a positive number is skipped.
                if (number <= 0)
                    continue;
                // A field that has a lookup but no other check gets a new check entry here to hold
                // the lookup.
                int at = valCheckIndex(number);
                if (at < 0) {
                    RestructValCheck check;
                    check.fieldNumber = number;
                    m_valChecks.append(check);
                    at = int(m_valChecks.size()) - 1;
                }
                m_valChecks[at].lookupKind = int(lookups.int64(1));
                m_valChecks[at].lookupTable = lookups.text(2);
            }
        }
        for (const db::RefLink &stored : db::dependencies(m_session.engine(), *info)) {
            RestructRefInt link;
            link.name = stored.name;
            link.masterTable = stored.masterTable;
            // Stored links only record whether they cascade; anything else loads as urRestrict.
            link.modifyRule = stored.cascadeModify ? urCascade : urRestrict;
            link.deleteRule = stored.cascadeDelete ? urCascade : urRestrict;
            link.masterFields = stored.masterFields;
            for (const QString &name : stored.detailFields)
                link.detailFieldNumbers.append(info->fieldIndex(name) + 1);
            m_refInts.append(link);
        }
    }
    // Checks added for lookups come after the others, so the list is sorted by field number;
    // stable_sort keeps equal numbers in their order.
    std::stable_sort(m_valChecks.begin(), m_valChecks.end(),
                     [](const RestructValCheck &a, const RestructValCheck &b) { return a.fieldNumber < b.fieldNumber; });
    m_loaded = true;
}

// A rebuild that stopped between removing the table and putting the new one in its
// place left the copy of the old table beside it: put it back.
void TRestructure::restoreBackup()
{
    const QString where = folder();
    // Nothing is done while the table file exists; only a missing table with a leftover backup is
    // restored.
    if (!db::Engine::findTableFile(where, m_tableName).isEmpty())
        return;
    const QString file = db::Engine::newTableFile(where, m_tableName);
    // The backup is the table file's name plus backupSuffix, as rebuild() writes it. Example:
    // "items.db.~rs" is renamed back to "items.db".
    const QString backup = db::Engine::findTableFile(where, QFileInfo(file).fileName() + backupSuffix);
    if (!backup.isEmpty())
        QFile::rename(backup, backup.chopped(backupSuffix.size()));
}

int TRestructure::valCheckIndex(int fieldNumber) const
{
    // Field numbers start at 1; a dropped field's check has number 0 and never matches.
    if (fieldNumber <= 0)
        return -1;
    for (int i = 0; i < m_valChecks.size(); ++i) {
        if (m_valChecks.at(i).fieldNumber == fieldNumber)
            return i;
    }
    return -1;
}

bool TRestructure::FieldTypeAppropriate()
{
    const TdBasePxFieldType type = m_field.FieldType;
    int level = 0;
    // Each type needs a minimum table level, and a type from the other family or an unknown table
    // type is never appropriate. Example: pxBCD needs level 5, so a level-4 Paradox table refuses
    // it.
    if (m_tableType.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) == 0) {
        switch (type) {
        case pxAlpha: case pxNumber: case pxMoney: case pxShort: case pxDate:
            level = 3;
            break;
        case pxMemo: case pxFormattedMemo: case pxGraphic: case pxOLE: case pxBinary:
            level = 4;
            break;
        case pxLongInteger: case pxBCD: case pxTime: case pxTimestamp: case pxLogical: case pxAutoincrement: case pxBytes:
            level = 5;
            break;
        default:
            return false;
        }
    } else if (m_tableType.compare(QLatin1String("DBASE"), Qt::CaseInsensitive) == 0) {
        switch (type) {
        case dbCharacter: case dbNumber: case dbDate: case dbMemo: case dbLogical:
            level = 3;
            break;
        case dbFloat:
            level = 4;
            break;
        case dbOLE: case dbBinary:
            level = 5;
            break;
        case dbLong: case dbDateTime: case dbDouble: case dbAutoincrement: case dbBytes: case dbLock:
            level = 7;
            break;
        default:
            return false;
        }
    } else {
        return false;
    }
    return m_tableLevel >= level;
}

int TRestructure::FieldNumber(const QString &name)
{
    // Names are compared case-insensitively. Returns the 1-based number, or 0 when no field has
    // the name.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

RestructField TRestructure::fieldFromDesc() const
{
    RestructField field;
    // The name is cut to its first 31 characters.
    field.name = m_field.Name.left(31);
    field.type = EncodeType(m_field.FieldType);
    // For BCD, the descriptor's Length holds the decimals and size is 0, mirroring load().
    if (m_field.FieldType == pxBCD) {
        field.size = 0;
        field.decimals = m_field.Length;
    } else {
        field.size = m_field.Length;
        field.decimals = m_field.Precision;
    }
    return field;
}

void TRestructure::AddField(bool withValCheck)
{
    // Every edit does nothing before a successful load().
    if (!m_loaded)
        return;
    // An unsuitable type is reported through OnFieldInappropriate, when set, and adds nothing; no
    // Failure is thrown.
    if (!FieldTypeAppropriate()) {
        if (OnFieldInappropriate)
            OnFieldInappropriate(*this, m_field);
        return;
    }
    RestructField field = fieldFromDesc();
    field.op = RestructOp::Add;
    m_fields.append(field);
    if (withValCheck)
        AddValCheck(m_field.Name);
}

void TRestructure::InsertField(int pos, bool withValCheck)
{
    if (!m_loaded)
        return;
    if (!FieldTypeAppropriate()) {
        if (OnFieldInappropriate)
            OnFieldInappropriate(*this, m_field);
        return;
    }
    // pos may be one past the end, which appends. Example: with 3 fields, pos 4 appends and pos 5
    // throws.
    if (pos < 1 || pos > m_fields.size() + 1)
        throw Failure(notInRange);
    RestructField field = fieldFromDesc();
    field.op = RestructOp::Add;
    m_fields.insert(pos - 1, field);
    // Checks of fields at or after pos move up one, so each still points at its own field.
    for (RestructValCheck &check : m_valChecks) {
        if (check.fieldNumber >= pos)
            ++check.fieldNumber;
    }
    if (withValCheck)
        AddValCheck(m_field.Name);
}

void TRestructure::MoveField(int oldPos, int newPos)
{
    if (!m_loaded || oldPos == newPos)
        return;
    // Both positions must lie within the list; equal positions have already returned without a
    // check.
    if (oldPos < 1 || oldPos > m_fields.size())
        throw Failure(notInRange + QLatin1String(": OldPos"));
    if (newPos < 1 || newPos > m_fields.size())
        throw Failure(notInRange + QLatin1String(": NewPos"));
    m_fields.move(oldPos - 1, newPos - 1);
    // Renumbers the checks to follow the move. Example: with oldPos 2 and newPos 4, the check of
    // field 2 becomes 4, and those of fields 3 and 4 become 2 and 3.
    for (RestructValCheck &check : m_valChecks) {
        if (check.fieldNumber == oldPos)
            check.fieldNumber = newPos;
        else if (oldPos < newPos && check.fieldNumber > oldPos && check.fieldNumber <= newPos)
            --check.fieldNumber;
        else if (newPos < oldPos && check.fieldNumber >= newPos && check.fieldNumber < oldPos)
            ++check.fieldNumber;
    }
}

void TRestructure::DropField(int pos)
{
    if (!m_loaded)
        return;
    if (pos < 1 || pos > m_fields.size())
        throw Failure(notInRange);
    // The dropped field's check gets number 0, so it matches no field and describeNewStructure
    // skips it; later checks move down one.
    m_fields.removeAt(pos - 1);
    for (RestructValCheck &check : m_valChecks) {
        if (check.fieldNumber == pos)
            check.fieldNumber = 0;
        else if (check.fieldNumber > pos)
            --check.fieldNumber;
    }
}

void TRestructure::ChangeField(int pos, bool withValCheck)
{
    if (!m_loaded)
        return;
    if (!FieldTypeAppropriate()) {
        if (OnFieldInappropriate)
            OnFieldInappropriate(*this, m_field);
        return;
    }
    if (pos < 1 || pos > m_fields.size())
        throw Failure(notInRange);
    const RestructField changed = fieldFromDesc();
    // Only the name, type and sizes change; the field's number, and with it the column its rows
    // come from, is kept.
    RestructField &field = m_fields[pos - 1];
    field.name = changed.name;
    field.type = changed.type;
    field.subType = changed.subType;
    field.size = changed.size;
    field.decimals = changed.decimals;
    // A field added in this snapshot stays Add; a loaded field becomes Modify.
    if (field.op != RestructOp::Add)
        field.op = RestructOp::Modify;
    if (withValCheck)
        ChangeValCheck(m_field.Name);
}

bool TRestructure::checkWanted(const RestructField &field) const
{
    const TValCheckDesc &v = m_valCheck;
    // Required, or a lookup that names both a database and a table, always wants a check.
    if (v.Required || (!v.LookupDatabaseName.isEmpty() && !v.LookupTableName.isEmpty()))
        return true;
    const TdBasePxFieldType type = pxOfField(field);
    // For pxAlpha..pxTimestamp, any of minimum, maximum, default or picture wants a check; a
    // logical field wants one only for a default, an autoincrement only for a minimum, and other
    // types never.
    if (isBetween(type, pxAlpha, pxTimestamp))
        return !v.MinimumValue.isEmpty() || !v.MaximumValue.isEmpty() || !v.DefaultValue.isEmpty() || !v.Picture.isEmpty();
    if (type == pxLogical)
        return !v.DefaultValue.isEmpty();
    if (type == pxAutoincrement)
        return !v.MinimumValue.isEmpty();
    return false;
}

RestructValCheck TRestructure::checkFromDesc(const RestructField &field) const
{
    const TValCheckDesc &v = m_valCheck;
    const TdBasePxFieldType type = pxOfField(field);
    RestructValCheck check;
    check.required = v.Required;
    // Parts a type cannot hold are skipped: logical takes no minimum or maximum, autoincrement no
    // maximum or default. Unlike in load(), a value that does not convert throws here.
    if (type != pxLogical)
        check.minimum = checkValue(field, v.MinimumValue);
    if (type != pxLogical && type != pxAutoincrement)
        check.maximum = checkValue(field, v.MaximumValue);
    if (type != pxAutoincrement)
        check.defaultValue = checkValue(field, v.DefaultValue);
    // The picture is cut to its first 175 characters.
    check.picture = v.Picture.left(175);
    if (!v.LookupTableName.isEmpty()) {
        const bool all = v.LookupType == ltAllCorresponding;
        // Fill-no-help access gives 2 with all corresponding and 1 without; any other access gives
        // 4 with all corresponding and 3 without.
        check.lookupKind = v.LookupAccess == laFillNoHelp ? (all ? 2 : 1) : (all ? 4 : 3);
        const QString database = v.LookupDatabaseName.isEmpty() ? m_databaseName : v.LookupDatabaseName;
        // The lookup path is the lookup database's folder with native separators and one trailing
        // separator, followed by the table name; an empty lookup database means this table's own.
        QString directory = QDir::toNativeSeparators(m_session.folderOf(database));
        if (!directory.endsWith(QDir::separator()))
            directory += QDir::separator();
        check.lookupTable = directory + v.LookupTableName;
    }
    return check;
}

void TRestructure::AddValCheck(const QString &fieldName)
{
    if (!m_loaded)
        return;
    const int number = FieldNumber(fieldName);
    if (number == 0)
        return;
    // A field that already has a check has it changed instead of getting a second one.
    if (valCheckIndex(number) >= 0) {
        ChangeValCheck(fieldName);
        return;
    }
    const RestructField &field = m_fields.at(number - 1);
    // New checks are added only for Paradox tables, and only when the descriptor asks for one.
    if (m_tableType.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) != 0 || !checkWanted(field))
        return;
    RestructValCheck check = checkFromDesc(field);
    check.fieldNumber = number;
    check.op = RestructOp::Add;
    m_valChecks.append(check);
}

void TRestructure::ChangeValCheck(const QString &fieldName)
{
    if (!m_loaded)
        return;
    const int number = FieldNumber(fieldName);
    if (number == 0)
        return;
    const int at = valCheckIndex(number);
    // No entry and wanted adds one, an entry no longer wanted is dropped, and otherwise the entry
    // is replaced.
    const bool wanted = checkWanted(m_fields.at(number - 1));
    if (at < 0) {
        if (wanted)
            AddValCheck(fieldName);
        return;
    }
    if (!wanted) {
        DropValCheck(fieldName);
        return;
    }
    RestructValCheck check = checkFromDesc(m_fields.at(number - 1));
    check.fieldNumber = number;
    // A check added in this snapshot stays Add, so it is not taken for a change to a stored one.
    check.op = m_valChecks.at(at).op == RestructOp::Add ? RestructOp::Add : RestructOp::Modify;
    m_valChecks[at] = check;
}

void TRestructure::DropValCheck(const QString &fieldName)
{
    if (!m_loaded)
        return;
    const int at = valCheckIndex(FieldNumber(fieldName));
    if (at < 0)
        return;
    // The entry is replaced by a Modify check with no parts instead of being removed, so the
    // rebuild writes the field with every check part empty.
    RestructValCheck cleared;
    cleared.fieldNumber = m_valChecks.at(at).fieldNumber;
    cleared.op = RestructOp::Modify;
    m_valChecks[at] = cleared;
}

void TRestructure::AddRefInt(const QString &name, const QString &indexName)
{
    std::shared_ptr<const db::TableInfo> master;
    try {
        // The master's description comes from the engine for the master database's folder; a
        // Failure becomes couldNotOpen with the engine's message.
        master = m_session.engine().table(m_session.folderOf(m_refInt.MasterDatabaseName()), m_refInt.MasterTableName);
    } catch (const Failure &f) {
        throw Failure(couldNotOpen + QLatin1String("\r\n") + f.message());
    }
    const db::IndexDef *primary = master->primaryIndex();
    if (!primary)
        throw Failure(QStringLiteral("Master table does not have a primary index!"));

    RestructRefInt link;
    link.name = name;
    // The link names its master by file name only, without the folder.
    link.masterTable = QFileInfo(master->fileName).fileName();
    link.modifyRule = m_refInt.ModifyOperation;
    link.deleteRule = m_refInt.DeleteOperation;
    link.masterFields = primary->fieldList();
    const RestructIndex *detail = nullptr;
    // The last index whose name matches case-insensitively wins; an unnamed index never matches.
    for (const RestructIndex &index : std::as_const(m_indexes)) {
        if (!index.def.name.isEmpty() && index.def.name.compare(indexName, Qt::CaseInsensitive) == 0)
            detail = &index;
    }
    // Checked here rather than at Execute, so the caller learns which call was wrong.
    if (!detail)
        throw Failure(QStringLiteral("Index does not exist: %1 in table %2").arg(indexName, m_tableName));
    // Only the field counts of the detail index and the master key are compared; names and types
    // are not.
    if (detail->fieldNumbers.size() != link.masterFields.size())
        throw Failure(QStringLiteral("Index %1 does not match the primary key of %2").arg(indexName, link.masterTable));
    link.detailFieldNumbers = detail->fieldNumbers;
    link.op = RestructOp::Add;
    m_refInts.append(link);
}

void TRestructure::DropRefInt(const QString &name)
{
    // Only the first link with the name is marked. It stays in the list, so its master is still
    // told in tellMasters().
    for (RestructRefInt &link : m_refInts) {
        if (link.name.compare(name, Qt::CaseInsensitive) == 0) {
            link.op = RestructOp::Drop;
            return;
        }
    }
    throw Failure(QStringLiteral("Referential integrity not found!"));
}

void TRestructure::Execute()
{
    if (!m_loaded)
        throw Failure(couldNotOpenExclusive);
    // The table is closed and reopened exclusively for the rebuild; if the open fails, exclusivity
    // is turned off again.
    m_table->Close();
    m_table->setExclusive(true);
    try {
        m_table->Open();
    } catch (const Failure &f) {
        m_table->setExclusive(false);
        throw Failure(couldNotOpenExclusive + QLatin1String("\r\n") + f.message());
    }

    // Sorted again because edits may have left checks out of field order.
    std::stable_sort(m_valChecks.begin(), m_valChecks.end(),
                     [](const RestructValCheck &a, const RestructValCheck &b) { return a.fieldNumber < b.fieldNumber; });

    // The primary key is always the leading fields, as many as PrimaryIndexFieldCount.
    int primary = -1;
    // When several indexes are primary, the last one in the list is used.
    for (int i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes.at(i).def.options & db::ixPrimary)
            primary = i;
    }
    // A key count with no primary index adds one, marked Add; its fields are set just below.
    if (primary < 0 && m_primaryIndexFieldCount > 0) {
        RestructIndex index;
        index.def.options = db::ixPrimary | db::ixUnique;
        index.op = RestructOp::Add;
        m_indexes.append(index);
        primary = int(m_indexes.size()) - 1;
    }
    if (primary >= 0) {
        RestructIndex &index = m_indexes[primary];
        QStringList keys;
        // Example: a count of 2 with fields A, B, C gives "A;B"; the count never reaches past the
        // last field.
        for (int i = 0; i < m_primaryIndexFieldCount && i < m_fields.size(); ++i)
            keys.append(m_fields.at(i).name);
        index.def.fields = keys.join(QLatin1Char(';'));
        // A count of 0 drops a stored primary index; an index added here stays Add.
        if (index.op != RestructOp::Add)
            index.op = m_primaryIndexFieldCount == 0 ? RestructOp::Drop : RestructOp::Modify;
    }

    try {
        // On any exception the table is closed and exclusivity turned off before the exception
        // goes on.
        rebuild();
    } catch (...) {
        m_table->Close();
        m_table->setExclusive(false);
        throw;
    }
    m_table->setExclusive(false);
    // After success the snapshot is read again, so operations and numbers match the rebuilt table.
    discard();
    load();
}

namespace {

struct Lookup
{
    QString field;
    int kind;
    QString path;
};

// The snapshot in the engine's terms.
struct NewStructure
{
    QList<db::FieldDef> fields;
    QList<Lookup> lookups;
    QList<db::IndexDef> indexes;
    QList<db::RefLink> storedLinks;
    QStringList masters;    // every master named, those of dropped links too
};

// The fields with their checks, the indexes and the links of the snapshot of restructure,
// for the table old.
NewStructure describeNewStructure(const TRestructure &restructure, const db::TableInfo &old)
{
    NewStructure structure;
    QList<db::FieldDef> &fields = structure.fields;
    QList<Lookup> &lookups = structure.lookups;
    QList<db::IndexDef> &indexes = structure.indexes;
    QList<db::RefLink> &storedLinks = structure.storedLinks;
    QStringList &masters = structure.masters;
    const QList<RestructField> &m_fields = restructure.fieldDescs();
    // A field whose type has no engine type fails the whole rebuild before anything is written.
    for (const RestructField &field : std::as_const(m_fields)) {
        db::FieldDef def = engineDef(field);
        if (def.type == FieldType::Unknown)
            throw Failure(QStringLiteral("Field %1: its type does not suit table %2").arg(field.name, old.tableName));
        fields.append(def);
    }
    for (const RestructValCheck &check : restructure.valCheckDescs()) {
        // Checks with number 0 or a number past the field list are skipped, and so are Drop
        // checks.
        if (check.fieldNumber < 1 || check.fieldNumber > fields.size() || check.op == RestructOp::Drop)
            continue;
        db::FieldDef &def = fields[check.fieldNumber - 1];
        def.required = check.required;
        def.minValue = checkText(check.minimum);
        def.maxValue = checkText(check.maximum);
        def.defaultValue = checkText(check.defaultValue);
        def.picture = check.picture;
        if (!check.lookupTable.isEmpty())
            lookups.append(Lookup{def.name, check.lookupKind, check.lookupTable});
    }
    // Finds the current name of the field loaded under a number; 0, or a number no field has,
    // gives an empty name.
    auto nameOfNumber = [&m_fields](int number) -> QString {
        for (const RestructField &field : std::as_const(m_fields)) {
            if (number > 0 && field.number == number)
                return field.name;
        }
        return QString();
    };
    for (const RestructIndex &index : restructure.indexDescs()) {
        if (index.op == RestructOp::Drop)
            continue;
        db::IndexDef def = index.def;
        // A primary index keeps the field names Execute() set; only secondary indexes are mapped
        // through field numbers.
        if (!(def.options & db::ixPrimary)) {
            // A secondary index goes with any of its fields; it follows renamed ones.
            QStringList keys;
            for (int number : index.fieldNumbers)
                keys.append(nameOfNumber(number));
            if (keys.contains(QString()))
                continue;
            def.fields = keys.join(QLatin1Char(';'));
        }
        indexes.append(def);
    }
    for (const RestructRefInt &link : restructure.refIntDescs()) {
        // Masters are collected before the Drop test, so a master whose link was dropped is still
        // told it lost this dependent.
        if (!masters.contains(link.masterTable, Qt::CaseInsensitive))
            masters.append(link.masterTable);
        if (link.op == RestructOp::Drop)
            continue;
        QStringList detail;
        for (int number : link.detailFieldNumbers)
            detail.append(nameOfNumber(number));
        // Detail fields that are empty, unresolved or of the wrong count fail the rebuild.
        if (detail.isEmpty() || detail.contains(QString()) || detail.size() != link.masterFields.size())
            throw Failure(QStringLiteral("Referential integrity %1: its fields do not match the key of %2")
                              .arg(link.name, link.masterTable));
        db::RefLink stored;
        stored.name = link.name;
        stored.masterTable = link.masterTable;
        // The detail table is named by the old table's file name, which the rebuilt table takes
        // over.
        stored.detailTable = QFileInfo(old.fileName).fileName();
        stored.cascadeModify = link.modifyRule == urCascade;
        stored.cascadeDelete = link.deleteRule == urCascade;
        stored.masterFields = link.masterFields;
        stored.detailFields = detail;
        storedLinks.append(stored);
    }
    return structure;
}

// The rows of old converted to fields; existing rows are kept as they are even where a new
// check would refuse them, only new writes are checked.
QList<QVariantList> convertedRows(db::sqlite::Connection &connection, const db::TableInfo &old,
                                  const QList<RestructField> &m_fields, const QList<db::FieldDef> &fields)
{
    QList<QVariantList> rows;
    {
        // Rows are read in rowid order, so they keep their order through the rebuild.
        db::sqlite::Statement select(connection, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(old.sqlRef));
        while (select.next()) {
            QVariantList row;
            row.reserve(fields.size());
            for (int i = 0; i < m_fields.size(); ++i) {
                // Each new field takes its value from the old column of its loaded number; a
                // number outside the old fields gives an invalid value.
                const int from = m_fields.at(i).number - 1;
                if (from < 0 || from >= old.fields.size()) {
                    row.append(QVariant());
                    continue;
                }
                const QVariant value = db::fromStorage(old.fields.at(from).type, select.value(from));
                try {
                    row.append(db::convertForField(fields.at(i), value));
                } catch (const Failure &f) {
                    // Example: a bad value in the third row gives "Record 3 of <table>:
                    // <message>".
                    throw Failure(QStringLiteral("Record %1 of %2: %3").arg(rows.size() + 1).arg(old.tableName, f.message()));
                }
            }
            rows.append(row);
        }
    }
    // A new autoincrement field numbers the existing rows.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).type != FieldType::AutoInc)
            continue;
        // Numbering continues after the largest value present. Example: 4, no value, 7, no value
        // become 4, 8, 7, 9.
        int next = 0;
        for (const QVariantList &row : std::as_const(rows))
            next = std::max(next, row.at(i).toInt());
        for (QVariantList &row : rows) {
            if (!row.at(i).isValid())
                row[i] = ++next;
        }
    }
    return rows;
}

// Fills the scratch table with rows, the old table's properties, the lookups and links, then
// adds the indexes: a unique one then fails on the rows it would refuse.
void fillScratch(db::Engine &engine, db::sqlite::Connection &connection, const QString &where,
                 const QString &scratchName, const db::TableInfo &old, const db::TableInfo &scratch,
                 const NewStructure &structure, const QList<QVariantList> &rows)
{
    const QList<db::FieldDef> &fields = structure.fields;
    const QList<Lookup> &lookups = structure.lookups;
    const QList<db::IndexDef> &indexes = structure.indexes;
    const QList<db::RefLink> &storedLinks = structure.storedLinks;
    // Pending engine writes are committed before this transaction is opened.
    engine.commitWrites();
    const QString schema = schemaOf(scratch);
    {
        db::sqlite::Transaction transaction(connection);
        QStringList marks;
        for (int i = 0; i < fields.size(); ++i)
            marks.append(QStringLiteral("?"));
        // One placeholder per field; the statement is reused through reset() for every row.
        db::sqlite::Statement insert(connection, QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                                     .arg(scratch.sqlRef, marks.join(QLatin1Char(','))));
        for (const QVariantList &row : std::as_const(rows)) {
            for (int i = 0; i < fields.size(); ++i)
                insert.bind(i + 1, db::toStorage(fields.at(i).type, row.at(i)));
            insert.exec();
            insert.reset();
        }
        db::sqlite::Statement prop(connection, QStringLiteral("UPDATE %1.table_info SET value = ? WHERE key = ?").arg(schema));
        db::sqlite::Statement oldProp(connection, QStringLiteral("SELECT value FROM %1.table_info WHERE key = ?")
                                                      .arg(schemaOf(old)));
        // The type, level and name properties are copied from the old table; a key the old table
        // lacks keeps the scratch table's value.
        for (const char *key : {"type", "level", "name"}) {
            oldProp.bindText(1, QLatin1String(key));
            if (oldProp.next()) {
                prop.bindText(1, oldProp.text(0));
                prop.bindText(2, QLatin1String(key));
                prop.exec();
                prop.reset();
            }
            oldProp.reset();
        }
        // The lookup table is created only when some check has a lookup, which load() then finds
        // through hasTable().
        if (!lookups.isEmpty()) {
            connection.exec(QStringLiteral("CREATE TABLE %1.%2 (field TEXT, kind INTEGER, table_path TEXT)")
                                .arg(schema, quoteIdentifier(lookupTable)));
            db::sqlite::Statement add(connection, QStringLiteral("INSERT INTO %1.%2 VALUES (?, ?, ?)")
                                                      .arg(schema, quoteIdentifier(lookupTable)));
            for (const Lookup &lookup : std::as_const(lookups)) {
                add.bindText(1, lookup.field);
                add.bindInt(2, lookup.kind);
                add.bindText(3, lookup.path);
                add.exec();
                add.reset();
            }
        }
        // The links are stored in the same transaction, so rows, properties, lookups and links are
        // committed together.
        db::setDependencies(engine, scratch, storedLinks);
        transaction.commit();
    }
    // Indexes after the rows: a unique one then fails on the rows it would refuse.
    for (const db::IndexDef &index : std::as_const(indexes)) {
        try {
            engine.addIndex(where, scratchName, index);
        } catch (const Failure &f) {
            const QString shown = index.options & db::ixPrimary ? QStringLiteral("primary index")
                                                                : QStringLiteral("index %1").arg(index.name);
            // A key violation is reported with the index and the old table's name; other messages
            // get the scratch name replaced by the old one.
            if (f.message().startsWith(QLatin1String("Key violation")))
                throw Failure(QStringLiteral("Key violation: %1 of %2").arg(shown, old.tableName));
            throw Failure(QString(f.message()).replace(scratch.tableName, old.tableName));
        }
    }
}

// The masters learn of their dependents, so that they refuse or carry over deletes and key changes.
void tellMasters(db::Engine &engine, db::sqlite::Connection &connection, const QString &where,
                 const db::TableInfo &old, const NewStructure &structure)
{
    const QList<db::RefLink> &storedLinks = structure.storedLinks;
    for (const QString &masterName : std::as_const(structure.masters)) {
        const std::shared_ptr<const db::TableInfo> master = engine.table(where, masterName);
        // Only working tables record dependents; other masters are skipped.
        if (master->kind != db::TableInfo::Kind::Working)
            continue;
        QList<db::RefLink> ofMaster;
        for (const db::RefLink &link : std::as_const(storedLinks)) {
            if (link.masterTable.compare(masterName, Qt::CaseInsensitive) == 0)
                ofMaster.append(link);
        }
        engine.commitWrites();
        db::sqlite::Transaction transaction(connection);
        // Each master gets every link of this table to it, or none when all of them were dropped.
        db::setDependents(engine, *master, QFileInfo(old.fileName).fileName(), ofMaster);
        transaction.commit();
    }
}

} // namespace

void TRestructure::rebuild()
{
    db::Engine &engine = m_session.engine();
    db::sqlite::Connection &connection = engine.connection();
    const QString where = folder();
    const std::shared_ptr<const db::TableInfo> old = engine.table(where, m_tableName);
    // Only a writable working table can be rebuilt.
    if (old->readOnly || old->kind != db::TableInfo::Kind::Working)
        throw Failure(couldNotOpenExclusive + QLatin1String("\r\n")
                      + QStringLiteral("%1 is read-only").arg(QDir::toNativeSeparators(old->fileName)));

    const NewStructure structure = describeNewStructure(*this, *old);
    // All rows are converted in memory before the scratch table exists, so a conversion Failure
    // leaves nothing to clean up.
    const QList<QVariantList> rows = convertedRows(connection, *old, m_fields, structure.fields);

    // The new table under a scratch name, filled in one transaction.
    const QString scratchName = QStringLiteral("~rs_%1").arg(old->tableName);
    engine.createTable(where, scratchName, structure.fields, {});
    const std::shared_ptr<const db::TableInfo> scratch = engine.table(where, scratchName);
    // Called on every way out, success included.
    auto dropScratch = [&] {
        try {
            engine.deleteTable(where, scratchName);
        } catch (const Failure &) {
            // Left behind, it is replaced by the next restructure of the table.
        }
    };
    try {
        fillScratch(engine, connection, where, scratchName, *old, *scratch, structure, rows);
        tellMasters(engine, connection, where, *old, structure);
    } catch (...) {
        dropScratch();
        throw;
    }

    // Swap the files. The original is copied aside first, so that a failed swap can put it back.
    m_table->Close();
    engine.commitWrites();
    const QString original = old->fileName;
    const QString scratchFile = scratch->fileName;
    const QString backup = original + backupSuffix;
    // A stale backup is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(backup);
    if (!QFile::copy(original, backup)) {
        dropScratch();
        throw Failure(QStringLiteral("Cannot copy %1 aside").arg(QDir::toNativeSeparators(original)));
    }
    try {
        // If the old table cannot be deleted, the backup is removed and the scratch table dropped;
        // the original is untouched.
        engine.deleteTable(where, m_tableName);
    } catch (...) {
        QFile::remove(backup);
        dropScratch();
        throw;
    }
    // If the scratch file cannot take the original's place, the partial file is removed and the
    // backup copied back.
    if (!QFile::copy(scratchFile, original)) {
        QFile::remove(original);
        QFile::copy(backup, original);
        QFile::remove(backup);
        dropScratch();
        throw Failure(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(original)));
    }
    // On success the original path holds the rebuilt table, and the backup and scratch table are
    // removed.
    QFile::remove(backup);
    dropScratch();
}
