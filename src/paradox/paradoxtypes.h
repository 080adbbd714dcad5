#pragma once

#include <QList>
#include <QString>

namespace paradox {

// Field type codes as they stand in a table's field descriptors.
enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0;        // bytes in the record (for Alpha the text length; BCD: the digits after the point;
                         // memo and blob fields: leader + 10, where the writer reads 0 as the smallest
                         // and 1 to 9 as the leader alone)
};

// Values as the reader hands them out and the writer takes them (QVariant):
//   NULL (all-zero field, empty Alpha)           -> invalid QVariant()
//   Alpha, Memo, FormattedMemo                   -> QString
//   Short, Long, AutoInc                         -> int
//   Number, Money, Bcd                           -> double
//   Logical                                      -> bool
//   Date                                         -> QDate
//   Time                                         -> QTime (milliseconds kept)
//   Timestamp                                    -> QDateTime in Qt::UTC holding the stored wall-clock value
//                                                   (no time zone applies; milliseconds kept). The writer
//                                                   stores date() and time() of any QDateTime as they are.
//   Bytes, Blob, Ole                             -> QByteArray
//   Graphic                                      -> QByteArray without the 8-byte graphic prefix

QString fieldTypeName(FieldType type);

// Whether the field's value lives in the .mb file, the record holding only its leader and
// blob pointer (memo, formatted memo, binary, OLE, graphic).
bool isBlobType(FieldType type);

} // namespace paradox
