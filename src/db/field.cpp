/*
 * Converts dataset values between QVariant and the types callers ask for. displayText turns a
 * value into text, and valueAsInteger and valueAsFloat turn it into numbers, throwing Failure
 * naming the field when a string does not parse. Each Field reads through its Dataset, which first
 * checks that it is active. Writes pass through convertForField before they reach
 * Dataset::setValue.
 */
#include "db/field.h"

#include "base/failure.h"
#include "db/dataset.h"
#include "db/fielddefs.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace db {

QString displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Negative zero also compares equal to 0.0, so it prints as "0" rather than "-0"; 15
        // significant digits make 0.1+0.2 print as "0.3".
        return d == 0.0 ? QStringLiteral("0") : QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return dateTimeText(value);
    case QMetaType::QByteArray:
        // Each byte becomes one character, as Latin-1.
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

Field::Field(Dataset &dataset, int index, const FieldDef &def)
    : m_dataset(dataset)
    , m_index(index)
    , m_def(def)
{
}

QVariant Field::Value() const
{
    m_dataset.checkActive();
    return m_dataset.fieldValue(m_index);
}

bool Field::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString Field::AsString() const
{
    return displayText(Value());
}

int valueAsInteger(const QVariant &v, const QString &field)
{
    // A null or invalid value reads as 0 rather than failing; valueAsFloat and AsBoolean treat it
    // alike.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
        // Rounds half away from zero: 2.5 gives 3, and -2.5 gives -3.
        return int(std::llround(v.toDouble()));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (!ok)
            throw Failure(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(v.toString(), field));
        return n;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        // The conversion to int truncates the fraction, dropping the time of day.
        return int(toDateTimeNumber(v));
    default:
        return int(v.toLongLong());
    }
}

double valueAsFloat(const QVariant &v, const QString &field)
{
    if (!v.isValid() || v.isNull())
        return 0.0;
    switch (v.typeId()) {
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw Failure(QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(v.toString(), field));
        return d;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return toDateTimeNumber(v);
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    default:
        return v.toDouble();
    }
}

int Field::AsInteger() const
{
    return valueAsInteger(Value(), m_def.name);
}

double Field::AsFloat() const
{
    return valueAsFloat(Value(), m_def.name);
}

double Field::AsCurrency() const
{
    // Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
    return std::round(AsFloat() * 10000.0) / 10000.0;
}

double Field::AsDateTime() const
{
    return toDateTimeNumber(Value());
}

bool Field::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toUpper();
        // Any other string, "no" or "false" included, reads as false.
        return t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("YES") || t == QLatin1String("1");
    }
    return v.toBool();
}

void Field::setValue(const QVariant &value)
{
    // The value is coerced to this field's declared type before the dataset stores it.
    m_dataset.setValue(m_index, convertForField(m_def, value));
}

void Field::setAsDateTime(double value)
{
    setValue(QVariant(fromDateTimeNumber(value)));
}

} // namespace db
