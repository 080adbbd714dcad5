/*
 * Maps each FieldType to the word that names it in a declared SQLite column type and to that
 * column's affinity, and converts values between what a caller hands a field, what the field holds
 * and what SQLite stores. convertForField turns an incoming value into the field's Qt type,
 * toStorage turns that into the stored form, and fromStorage reads it back. All three go through
 * the text shapes that parseDateTime, parseTime and dateTimeText share. toDateTimeNumber and
 * fromDateTimeNumber translate between those values and a day count anchored at dateTimeEpoch.
 */
#include "db/fielddefs.h"

#include "base/failure.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace db {

namespace {

// One row of the type table: the word written first in the declared type, the SQLite affinity
// written after it, and whether a size in parentheses may follow.
struct TypeInfo
{
    FieldType type;
    const char *name;
    const char *affinity;
    bool sized;
};

// Lists each storable type once; Unknown has no row, so info returns null for it.
// parseDeclaredType looks rows up by name, so the names must stay distinct.
const TypeInfo typeInfos[] = {
    {FieldType::String, "ALPHA", "TEXT", true},
    {FieldType::SmallInt, "SHORT", "INTEGER", false},
    {FieldType::Integer, "LONG", "INTEGER", false},
    {FieldType::AutoInc, "AUTOINC", "INTEGER", false},
    {FieldType::Float, "NUMBER", "REAL", false},
    {FieldType::Currency, "MONEY", "REAL", false},
    {FieldType::Bcd, "BCD", "REAL", true},
    {FieldType::Date, "DATE", "TEXT", false},
    {FieldType::Time, "TIME", "TEXT", false},
    {FieldType::DateTime, "TIMESTAMP", "TEXT", false},
    {FieldType::Boolean, "LOGICAL", "INTEGER", false},
    {FieldType::Memo, "MEMO", "TEXT", true},
    {FieldType::FmtMemo, "FMTMEMO", "TEXT", true},
    {FieldType::Blob, "BINARY", "BLOB", true},
    {FieldType::Ole, "OLE", "BLOB", true},
    {FieldType::Graphic, "GRAPHIC", "BLOB", true},
    {FieldType::Bytes, "BYTES", "BLOB", true},
};

// Linear search over the 17 rows; null for a type that has none, which is Unknown.
const TypeInfo *info(FieldType type)
{
    for (const TypeInfo &i : typeInfos) {
        if (i.type == type)
            return &i;
    }
    return nullptr;
}

// [[noreturn]] lets a branch such as the Boolean text case of convertForField end after calling it
// without a return.
[[noreturn]] void badValue(const FieldDef &def, const QVariant &value)
{
    throw Failure(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), def.name));
}

// Declared ahead because parseDateTime uses it for the part after the date.
QTime parseTime(const QString &text);

// Dates and times carry no zone: they are built in UTC so that no daylight-saving gap can shift them.
QDateTime parseDateTime(const QString &text)
{
    // The first space or 'T' splits date from time, so "yyyy-MM-dd HH:mm" and "yyyy-MM-ddTHH:mm"
    // read alike; with no split the whole text is the date and the time is midnight.
    const QString t = text.trimmed();
    const qsizetype split = t.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    // Only the strict yyyy-MM-dd form is accepted; any other date text makes the whole value
    // invalid.
    const QDate date = QDate::fromString(split < 0 ? t : t.left(split), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QDateTime();
    QTime time(0, 0);
    if (split >= 0) {
        time = parseTime(t.mid(split + 1));
        // A time part that is present but does not parse invalidates the whole value instead of
        // falling back to midnight.
        if (!time.isValid())
            return QDateTime();
    }
    return QDateTime(date, time, Qt::UTC);
}

QTime parseTime(const QString &text)
{
    const QString t = text.trimmed();
    // Formats are tried from longest to shortest, so text with milliseconds is read in full; the H
    // forms take a one-digit hour such as 9:05.
    for (const char *format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    // Invalid when no format fits; fromStorage reads that as NULL, convertForField as a bad value.
    return QTime();
}

// Day 0 of the day-count numbers: toDateTimeNumber counts days from it and fromDateTimeNumber adds
// days to it.
const QDate dateTimeEpoch(1899, 12, 30);

} // namespace

// Pieces are split on ';', empty pieces dropped and each trimmed: "Name; City;" gives Name and
// City.
QStringList IndexDef::fieldList() const
{
    QStringList list;
    for (const QString &f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        list.append(f.trimmed());
    return list;
}

// A type with no row (Unknown) reads "UNKNOWN".
QString fieldTypeName(FieldType type)
{
    const TypeInfo *i = info(type);
    return i ? QString::fromLatin1(i->name) : QStringLiteral("UNKNOWN");
}

// The size is appended only for sized types with a size above 0: a Bcd of size 2 gives "BCD
// REAL(2)", while an Integer gives "LONG INTEGER" whatever its size.
QString declaredType(const FieldDef &def)
{
    const TypeInfo *i = info(def.type);
    // Unknown has no row, so a computed column cannot be declared and throws here.
    if (!i)
        throw Failure(QStringLiteral("Field '%1' has no storable type").arg(def.name));
    QString decl = QString::fromLatin1(i->name) + QLatin1Char(' ') + QString::fromLatin1(i->affinity);
    if (i->sized && def.size > 0)
        decl += QStringLiteral("(%1)").arg(def.size);
    return decl;
}

// The pattern takes the first word as the type name, skips one optional second word (the affinity)
// and reads an optional number in parentheses as the size. The name is upper-cased before lookup,
// so "bcd real(2)" gives Bcd with size 2; an unknown first word leaves Unknown and size 0.
FieldDef parseDeclaredType(const QString &declared)
{
    FieldDef def;
    def.type = FieldType::Unknown;
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\w+)(?:\\s+\\w+)?\\s*(?:\\(\\s*(\\d+)\\s*\\))?"));
    const QRegularExpressionMatch m = pattern.match(declared);
    if (!m.hasMatch())
        return def;
    const QString name = m.captured(1).toUpper();
    for (const TypeInfo &i : typeInfos) {
        if (name == QLatin1String(i.name)) {
            def.type = i.type;
            // With no size written captured(2) is empty, and toInt of an empty string gives 0.
            def.size = m.captured(2).toInt();
            break;
        }
    }
    return def;
}

bool isTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FmtMemo;
}

bool isIntegerType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::AutoInc;
}

// Numeric means the three integer types plus Float, Currency and Bcd; Boolean and the date types
// are not numeric here.
bool isNumericType(FieldType type)
{
    return isIntegerType(type) || type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd;
}

bool isBinaryType(FieldType type)
{
    return type == FieldType::Blob || type == FieldType::Ole || type == FieldType::Graphic || type == FieldType::Bytes;
}

QVariant convertForField(const FieldDef &def, const QVariant &value)
{
    // NULL in gives NULL out, and an empty string becomes NULL before any type is looked at, so ""
    // never fails a numeric or date field.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int typeId = value.typeId();
    const bool isText = typeId == QMetaType::QString;
    if (isText && value.toString().isEmpty())
        return QVariant();

    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FmtMemo: {
        QString text;
        // Doubles keep 15 significant digits; date-times are written space-separated without
        // milliseconds.
        if (typeId == QMetaType::Double)
            text = QString::number(value.toDouble(), 'g', 15);
        else if (typeId == QMetaType::QDate)
            text = value.toDate().toString(Qt::ISODate);
        else if (typeId == QMetaType::QDateTime)
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else
            text = value.toString();
        // Only String is cut to its size; Memo and FmtMemo keep their whole text whatever their
        // size.
        if (def.type == FieldType::String && def.size > 0 && text.size() > def.size)
            text.truncate(def.size);
        // A non-text value whose text is empty also ends as NULL.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc: {
        qint64 n = 0;
        bool ok = true;
        if (isText) {
            // Text must be a whole integer after trimming: "12" passes, "12.5" and "1e3" fail.
            n = value.toString().trimmed().toLongLong(&ok);
        } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            const double d = value.toDouble();
            ok = std::isfinite(d);
            // Doubles round half away from zero: 2.5 gives 3, -2.5 gives -3; NaN or infinity
            // fails.
            n = ok ? qint64(std::llround(d)) : 0;
        } else {
            n = value.toLongLong(&ok);
        }
        // SmallInt takes the 16-bit range, Integer and AutoInc the 32-bit range: 40000 fails a
        // SmallInt but fits an Integer.
        const qint64 low = def.type == FieldType::SmallInt ? -32768 : std::numeric_limits<qint32>::min();
        const qint64 high = def.type == FieldType::SmallInt ? 32767 : std::numeric_limits<qint32>::max();
        if (!ok || n < low || n > high)
            badValue(def, value);
        return QVariant(int(n));
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        bool ok = true;
        double d = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            badValue(def, value);
        // Currency keeps four decimal places: 1.23456 becomes round(12345.6) / 10000 = 1.2346.
        if (def.type == FieldType::Currency)
            d = std::round(d * 10000.0) / 10000.0;
        return QVariant(d);
    }
    case FieldType::Boolean: {
        // Text accepts TRUE, T, YES, 1 and FALSE, F, NO, 0 in any case; anything else throws.
        // Other types go through QVariant::toBool, so the number 2 is true.
        if (isText) {
            const QString t = value.toString().trimmed().toUpper();
            if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("YES") || t == QLatin1String("1"))
                return QVariant(true);
            if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("NO") || t == QLatin1String("0"))
                return QVariant(false);
            badValue(def, value);
        }
        return QVariant(value.toBool());
    }
    case FieldType::Date: {
        if (typeId == QMetaType::QDate)
            return value;
        if (typeId == QMetaType::QDateTime)
            return QVariant(value.toDateTime().date());
        // A number is a day count; the Date keeps only its day, so 1.75 gives the day after
        // dateTimeEpoch.
        if (typeId == QMetaType::Double || typeId == QMetaType::Int || typeId == QMetaType::LongLong)
            return QVariant(fromDateTimeNumber(value.toDouble()).date());
        // Any other value goes through its text, which must be yyyy-MM-dd with an optional time
        // that is then dropped.
        const QDateTime dt = parseDateTime(value.toString());
        if (!dt.isValid())
            badValue(def, value);
        return QVariant(dt.date());
    }
    case FieldType::Time: {
        if (typeId == QMetaType::QTime)
            return value;
        if (typeId == QMetaType::QDateTime)
            return QVariant(value.toDateTime().time());
        if (typeId == QMetaType::Double || typeId == QMetaType::Int || typeId == QMetaType::LongLong)
            return QVariant(fromDateTimeNumber(value.toDouble()).time());
        const QTime t = parseTime(value.toString());
        if (!t.isValid())
            badValue(def, value);
        return QVariant(t);
    }
    case FieldType::DateTime: {
        if (typeId == QMetaType::QDateTime)
            return value;
        // A date alone becomes midnight in UTC, the same zone parseDateTime builds in.
        if (typeId == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
        if (typeId == QMetaType::Double || typeId == QMetaType::Int || typeId == QMetaType::LongLong)
            return QVariant(fromDateTimeNumber(value.toDouble()));
        const QDateTime dt = parseDateTime(value.toString());
        if (!dt.isValid())
            badValue(def, value);
        return QVariant(dt);
    }
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Bytes: {
        // A value that is not a QByteArray is stored as its UTF-8 text; only Bytes is cut to its
        // size.
        QByteArray bytes = typeId == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        if (def.type == FieldType::Bytes && def.size > 0 && bytes.size() > def.size)
            bytes.truncate(def.size);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    case FieldType::Unknown:
        break;
    }
    // Unknown (a computed column) keeps the value as given.
    return value;
}

// parseTime's first two formats read both shapes back, so stored text round-trips to the
// millisecond.
QString dateTimeText(const QVariant &value)
{
    const auto timeText = [](const QTime &t) {
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    };
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return timeText(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeText(dt.time());
    }
    default:
        return QString();
    }
}

// Each date kind is coerced with toDate, toTime or toDateTime first, so a QDateTime handed to a
// Date field stores only its date. Logicals become a qint64 1 or 0 for the INTEGER affinity; all
// other types pass through unchanged.
QVariant toStorage(FieldType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Date:
        return dateTimeText(value.toDate());
    case FieldType::Time:
        return dateTimeText(value.toTime());
    case FieldType::DateTime:
        return dateTimeText(value.toDateTime());
    case FieldType::Boolean:
        return QVariant(qint64(value.toBool() ? 1 : 0));
    default:
        return value;
    }
}

// Each branch coerces the stored value, whose Qt type depends on what the column held, to the type
// convertForField gives the field.
QVariant fromStorage(FieldType type, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FmtMemo:
        return stored.typeId() == QMetaType::QString ? stored : QVariant(stored.toString());
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
        // Narrowed to int; convertForField keeps written values within the 32-bit range.
        return QVariant(int(stored.toLongLong()));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: {
        bool isNumber = false;
        const double number = stored.toDouble(&isNumber);
        // A text that is no number stays the text: read as 0 it would pass unseen into
        // sums and exports, which report it instead.
        if (!isNumber && stored.typeId() == QMetaType::QString)
            return stored;
        return QVariant(number);
    }
    case FieldType::Boolean:
        // Any non-zero stored number reads true.
        return QVariant(stored.toLongLong() != 0);
    case FieldType::Date: {
        // A Date stored with a time still reads back as the date alone; text that does not parse
        // reads NULL instead of throwing.
        const QDateTime dt = parseDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt.date()) : QVariant();
    }
    case FieldType::Time: {
        const QTime t = parseTime(stored.toString());
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case FieldType::DateTime: {
        const QDateTime dt = parseDateTime(stored.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Bytes:
        return QVariant(stored.toByteArray());
    case FieldType::Unknown:
        break;
    }
    return stored;
}

// A date counts whole days from dateTimeEpoch and a time is the fraction of a day: 06:00 gives
// 0.25, and two days after the epoch at 18:00 gives 2.75.
double toDateTimeNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return double(dateTimeEpoch.daysTo(value.toDate()));
    case QMetaType::QTime:
        return value.toTime().msecsSinceStartOfDay() / 86400000.0;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const double days = double(dateTimeEpoch.daysTo(dt.date()));
        const double fraction = dt.time().msecsSinceStartOfDay() / 86400000.0;
        // Before the epoch the fraction still counts forward from midnight, as the VCL encodes it.
        return days >= 0 ? days + fraction : days - fraction;
    }
    case QMetaType::QString: {
        // Text is tried as a date with optional time, then as a time alone: "06:00" gives 0.25,
        // and text that is neither gives 0.
        const QDateTime dt = parseDateTime(value.toString());
        if (dt.isValid())
            return toDateTimeNumber(QVariant(dt));
        const QTime t = parseTime(value.toString());
        return t.isValid() ? toDateTimeNumber(QVariant(t)) : 0.0;
    }
    default:
        return value.toDouble();
    }
}

QDateTime fromDateTimeNumber(double days)
{
    // Some 8,000 years either side of the epoch is as far as any date goes; beyond that (and
    // for NaN or infinity) the day count would overflow.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // The whole part picks the day and the absolute fraction the time, mirroring
    // toDateTimeNumber's sign rule: -2.5 gives two days before the epoch at 12:00.
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    // Rounding to the nearest millisecond can reach 86400000 for a fraction just below 1, which is
    // no valid time of day, so the time is capped at 23:59:59.999.
    const qint64 msecs = qint64(std::llround(fraction * 86400000.0));
    return QDateTime(dateTimeEpoch.addDays(qint64(whole)),
                     QTime::fromMSecsSinceStartOfDay(int(std::min<qint64>(msecs, 86400000 - 1))), Qt::UTC);
}

} // namespace db
