#pragma once

#include "db/fielddefs.h"

#include <QVariant>

namespace db {

class Dataset;

// One column of an open dataset, reading and writing the current record.
class Field
{
public:
    Field(Dataset &dataset, int index, const FieldDef &def);

    QString FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    int Index() const { return m_index; }
    bool Required() const { return m_def.required; }
    const FieldDef &def() const { return m_def; }

    QVariant Value() const;                 // typed as fielddefs.h lists; invalid when NULL
    bool IsNull() const;
    QString AsString() const;               // NULL reads empty
    int AsInteger() const;                  // NULL reads 0; throws Failure on text that is no number
    double AsFloat() const;
    double AsCurrency() const;
    double AsDateTime() const;              // days since 30 December 1899; NULL reads 0
    bool AsBoolean() const;

    // Setters need the dataset in edit or insert mode; they throw Failure otherwise
    // or when the value does not suit the field. Texts are cut to the field's size,
    // an empty text becomes NULL.
    void setValue(const QVariant &value);
    void setAsString(const QString &value) { setValue(QVariant(value)); }
    void setAsInteger(int value) { setValue(QVariant(value)); }
    void setAsFloat(double value) { setValue(QVariant(value)); }
    void setAsCurrency(double value) { setValue(QVariant(value)); }
    void setAsDateTime(double value);
    void setAsBoolean(bool value) { setValue(QVariant(value)); }
    void Clear() { setValue(QVariant()); }

private:
    Dataset &m_dataset;
    int m_index;
    FieldDef m_def;
};

// How a value shows as text: numbers with up to 15 significant digits and a point,
// dates YYYY-MM-DD, times HH:MM:SS, timestamps both, each with .mmm only when the
// milliseconds are not zero, logicals True/False.
QString displayText(const QVariant &value);
// A value read as Field::AsInteger and Field::AsFloat read it: NULL reads 0, text that is no
// number throws Failure naming `field`.
int valueAsInteger(const QVariant &value, const QString &field);
double valueAsFloat(const QVariant &value, const QString &field);

} // namespace db
