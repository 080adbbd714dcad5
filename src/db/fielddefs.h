#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QVariant>

namespace db {

// The field types a table can hold. Working tables are Paradox-level tables, so each
// maps onto one Paradox field type; the declared column type in the store names it.
enum class FieldType {
    Unknown,     // a computed query column: typed by each value
    String,      // Paradox Alpha, sized
    SmallInt,    // Short
    Integer,     // Long
    AutoInc,
    Float,       // Number
    Currency,    // Money
    Bcd,
    Date,
    Time,
    DateTime,    // Timestamp
    Boolean,     // Logical
    Memo,
    FmtMemo,
    Blob,
    Ole,
    Graphic,
    Bytes,
};

struct FieldDef
{
    // Written as a list of the first few members ({name, type, size}) all over; the rest
    // then keep their defaults.
    FieldDef(QString name = QString(), FieldType type = FieldType::String, int size = 0, bool required = false,
             QString minValue = QString(), QString maxValue = QString(), QString defaultValue = QString(),
             QString picture = QString())
        : name(std::move(name))
        , type(type)
        , size(size)
        , required(required)
        , minValue(std::move(minValue))
        , maxValue(std::move(maxValue))
        , defaultValue(std::move(defaultValue))
        , picture(std::move(picture))
    {}

    QString name;
    FieldType type = FieldType::String;
    int size = 0;             // String and Bytes: characters/bytes; Bcd: digits after the point; memos: part kept in the record
    bool required = false;
    // Validity checks, as text in the field's type ("TODAY"/"NOW" for dates); empty when absent.
    QString minValue;
    QString maxValue;
    QString defaultValue;
    QString picture;

    bool operator==(const FieldDef &other) const = default;
};

enum IndexOption {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
};

struct IndexDef
{
    QString name;             // the primary index may be unnamed
    QString fields;           // field names joined by ";"
    int options = 0;          // IndexOption flags

    QStringList fieldList() const;
    bool operator==(const IndexDef &other) const = default;
};

QString fieldTypeName(FieldType type);             // "ALPHA", "SHORT", ... as in the declared column type
// The declared column type stored in SQLite, e.g. "ALPHA TEXT(40)"; its second word gives the column affinity.
QString declaredType(const FieldDef &def);
// Reads a declared type back; Unknown when it is not one of ours.
FieldDef parseDeclaredType(const QString &declared);

bool isTextType(FieldType type);
bool isNumericType(FieldType type);
bool isIntegerType(FieldType type);
bool isBinaryType(FieldType type);

// A value converted to what the field holds (QString, int, double, bool, QDate, QTime,
// QDateTime, QByteArray), strings cut to the field's size; an empty string or byte
// array becomes NULL (invalid QVariant). Throws Failure naming the field when the
// value does not convert.
QVariant convertForField(const FieldDef &def, const QVariant &value);

// A date, time or date-time value as text, the way SQLite stores it and the program shows
// it: "yyyy-MM-dd", "HH:mm:ss" (".zzz" added when there are milliseconds), or both with a
// space between. A null string for a value of any other type.
QString dateTimeText(const QVariant &value);

// The value as stored in SQLite: dates and times as ISO text, logicals as 0/1.
QVariant toStorage(FieldType type, const QVariant &value);
// A stored value read back into the field's type.
QVariant fromStorage(FieldType type, const QVariant &stored);

// Dates and times the way the original engine hands them out: days since 30 December 1899,
// the time of day as the fraction (before that day the fraction still counts forward from
// midnight: -1.25 is 29 December 1899, 06:00).
double toDateTimeNumber(const QVariant &value);
// In Qt::UTC, to the millisecond, never past the end of its day; invalid for a number that
// is no date (NaN, infinite, beyond some 8,000 years).
QDateTime fromDateTimeNumber(double days);

} // namespace db
