/*
 * Reads and writes Paradox tables through pxlib, so tests can check the program's own Paradox code
 * against a second implementation. read maps each pxlib field to a paradox::FieldDef, then cuts
 * every record into fields by their lengths and turns each into a QVariant. write does the
 * reverse: it builds pxlib's field array, creates the file and packs each row into a zeroed record
 * buffer. pxlib errors reach the Failure text through lastError, which onError fills and newDoc
 * clears. Without OUTBRIDGE_HAVE_PXLIB, both read and write throw and isAvailable returns false.
 */
#include "pxlibtable.h"

#include "base/failure.h"
#include "base/codepage.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef OUTBRIDGE_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace pxlib {

namespace {

// Paradox dates count days from a day zero; adding this Julian day number gives QDate's Julian day
// and subtracting converts back, so a stored date of 1 reads as QDate::fromJulianDay(1721426).
constexpr qint64 JulianDayOfDayZero = 1721425;
// Timestamps are milliseconds counted from the same day zero; this splits them into a day and a
// time of day.
constexpr qint64 MSecsPerDay = 86400000;

#ifdef OUTBRIDGE_HAVE_PXLIB
struct DocDeleter
{
    // Runs PX_close and then PX_delete whenever a Doc goes out of scope, so a throw in read or
    // write still releases the document.
    void operator()(pxdoc_t *doc) const
    {
        PX_close(doc);
        PX_delete(doc);
    }
};
using Doc = std::unique_ptr<pxdoc_t, DocDeleter>;

struct FileCloser
{
    void operator()(FILE *f) const { std::fclose(f); }
};

// pxlib reports errors through this handler; the last message goes into the Failure.
thread_local QString lastError;
// Keeps only the message text; a later error overwrites an earlier one, so a Failure reports the
// last one pxlib raised.
void onError(pxdoc_t *, int, const char *message, void *)
{
    lastError = QString::fromLocal8Bit(message);
}

Doc newDoc()
{
    // Cleared so a Failure built for this document does not show an error left on this thread by
    // an earlier one.
    lastError.clear();
    Doc doc(PX_new2(onError, nullptr, nullptr, nullptr));
    if (!doc)
        throw Failure(QStringLiteral("pxlib: cannot create a document"));
    return doc;
}
#endif

} // namespace

bool isAvailable()
{
#ifdef OUTBRIDGE_HAVE_PXLIB
    return true;
#else
    return false;
#endif
}

Table read(const QString &dbFile, int codePage)
{
    Table table;
#ifdef OUTBRIDGE_HAVE_PXLIB
    // Declared before doc so that, with locals destroyed in reverse order, the document is closed
    // before the FILE it reads from.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(dbFile).constData(), "rb"));
    if (!file)
        throw Failure(QStringLiteral("%1: cannot open").arg(dbFile));
    Doc doc = newDoc();
    if (PX_open_fp(doc.get(), file.get()) < 0)
        throw Failure(QStringLiteral("%1: pxlib: %2").arg(dbFile, lastError));
    pxdoc_t *d = doc.get();
    const CodePage cp(codePage);
    const int fieldCount = PX_get_num_fields(d);
    const int recordCount = PX_get_num_records(d);
    pxfield_t *fields = PX_get_fields(d);
    // Version and code page come from the file's header, not from the codePage argument, which
    // only decodes text.
    table.fileVersion = d->px_head->px_fileversion;
    table.codePage = d->px_head->px_doscodepage;
    for (int i = 0; i < fieldCount; ++i) {
        paradox::FieldDef def;
        def.name = cp.decode(fields[i].px_fname, qsizetype(std::strlen(fields[i].px_fname)));
        def.type = paradox::FieldType(uchar(fields[i].px_ftype));
        // For BCD fields the size kept is px_fdc rather than the byte length; every other type
        // keeps px_flen.
        def.size = def.type == paradox::FieldType::Bcd ? fields[i].px_fdc : fields[i].px_flen;
        table.fields.append(def);
    }
    // One buffer sized from the header serves every record; PX_get_record overwrites it each time.
    QByteArray record(d->px_head->px_recordsize, '\0');
    for (int r = 0; r < recordCount; ++r) {
        if (!PX_get_record(d, r, record.data()))
            throw Failure(QStringLiteral("%1: pxlib cannot read record %2: %3").arg(dbFile).arg(r).arg(lastError));
        QVariantList values;
        // Fields lie back to back in the record, so each starts where the previous one ended:
        // lengths 10, 2 and 4 give offsets 0, 10 and 12.
        int offset = 0;
        for (int i = 0; i < fieldCount; ++i) {
            char *p = record.data() + offset;
            const int len = fields[i].px_flen;
            offset += len;
            // Stays an invalid QVariant when pxlib's getter returns 0 or less, or when the type
            // has no case below.
            QVariant value;
            switch (paradox::FieldType(uchar(fields[i].px_ftype))) {
            case paradox::FieldType::Alpha: {
                char *text = nullptr;
                if (PX_get_data_alpha(d, p, len, &text) > 0 && text) {
                    value = cp.decode(text, qsizetype(std::strlen(text)));
                    // pxlib allocated the text, so it goes back through the document's own free
                    // function once decoded.
                    d->free(d, text);
                }
                break;
            }
            case paradox::FieldType::Short: {
                short v = 0;
                if (PX_get_data_short(d, p, len, &v) > 0)
                    value = int(v);
                break;
            }
            case paradox::FieldType::Long:
            case paradox::FieldType::AutoInc: {
                long v = 0;
                if (PX_get_data_long(d, p, len, &v) > 0)
                    value = int(v);
                break;
            }
            case paradox::FieldType::Number:
            case paradox::FieldType::Money: {
                double v = 0;
                if (PX_get_data_double(d, p, len, &v) > 0)
                    value = v;
                break;
            }
            case paradox::FieldType::Logical: {
                char v = 0;
                if (PX_get_data_byte(d, p, len, &v) > 0)
                    value = v != 0;
                break;
            }
            case paradox::FieldType::Date: {
                long v = 0;
                if (PX_get_data_long(d, p, len, &v) > 0)
                    value = QDate::fromJulianDay(v + JulianDayOfDayZero);
                break;
            }
            case paradox::FieldType::Timestamp: {
                double v = 0;
                if (PX_get_data_double(d, p, len, &v) > 0) {
                    // Adds 0.5 before truncating, so 86399999.6 becomes 86400000: day 1 after day
                    // zero at 00:00:00.000 rather than 23:59:59.999.
                    const qint64 ms = qint64(v + 0.5);
                    value = QDateTime(QDate::fromJulianDay(ms / MSecsPerDay + JulianDayOfDayZero),
                                      QTime::fromMSecsSinceStartOfDay(int(ms % MSecsPerDay)), Qt::UTC);
                }
                break;
            }
            default:
                break;
            }
            values.append(value);
        }
        table.records.append(values);
    }
#else
    Q_UNUSED(dbFile);
    Q_UNUSED(codePage);
    throw Failure(QStringLiteral("pxlib is not available"));
#endif
    return table;
}

void write(const QString &dbFile, const QList<paradox::FieldDef> &fields, const QList<QVariantList> &records, int codePage)
{
#ifdef OUTBRIDGE_HAVE_PXLIB
    Doc doc = newDoc();
    pxdoc_t *d = doc.get();
    const CodePage cp(codePage);
    // pxlib takes ownership of the field array and the names and frees them with free().
    auto *pxFields = static_cast<pxfield_t *>(std::calloc(size_t(fields.size()), sizeof(pxfield_t)));
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArray name = cp.encode(fields[i].name);
        // One byte longer than the encoded name and zero-filled by calloc, so the copied name ends
        // in a NUL.
        pxFields[i].px_fname = static_cast<char *>(std::calloc(size_t(name.size()) + 1, 1));
        std::memcpy(pxFields[i].px_fname, name.constData(), size_t(name.size()));
        pxFields[i].px_ftype = char(fields[i].type);
        pxFields[i].px_flen = fields[i].size;
        pxFields[i].px_fdc = 0;
    }
    if (PX_create_file(d, pxFields, int(fields.size()), QFile::encodeName(dbFile).constData(), pxfFileTypNonIndexDB) < 0)
        throw Failure(QStringLiteral("%1: pxlib: %2").arg(dbFile, lastError));
    // Set once the file exists; PX_set_value takes the code page as a float.
    PX_set_value(d, "codepage", float(codePage));
    // The sum of the declared sizes, matching the offsets the loop below advances through.
    int recordSize = 0;
    for (const paradox::FieldDef &f : fields)
        recordSize += f.size;
    for (const QVariantList &values : records) {
        // A fresh zeroed buffer for each row, so fields skipped below keep all-zero bytes.
        QByteArray record(recordSize, '\0');
        int offset = 0;
        for (int i = 0; i < fields.size(); ++i) {
            char *p = record.data() + offset;
            const int len = fields[i].size;
            offset += len;
            const QVariant &v = values.at(i);
            // A null or invalid value writes nothing, leaving that field's bytes zero.
            if (!v.isValid() || v.isNull())
                continue;
            switch (fields[i].type) {
            case paradox::FieldType::Alpha: {
                QByteArray text = cp.encode(v.toString());
                // Cut to the field length so pxlib never gets more text than the field holds.
                text.truncate(len);
                PX_put_data_alpha(d, p, len, text.data());
                break;
            }
            case paradox::FieldType::Short:
                PX_put_data_short(d, p, len, short(v.toInt()));
                break;
            case paradox::FieldType::Long:
                PX_put_data_long(d, p, len, v.toInt());
                break;
            case paradox::FieldType::Number:
            case paradox::FieldType::Money:
                PX_put_data_double(d, p, len, v.toDouble());
                break;
            case paradox::FieldType::Logical:
                PX_put_data_byte(d, p, len, v.toBool() ? 1 : 0);
                break;
            case paradox::FieldType::Date:
                // Inverse of read's date conversion: QDate's Julian day minus day zero.
                PX_put_data_long(d, p, len, int(v.toDate().toJulianDay() - JulianDayOfDayZero));
                break;
            case paradox::FieldType::Timestamp: {
                const QDateTime dt = v.toDateTime();
                // Inverse of read's timestamp: days since day zero times MSecsPerDay plus the
                // milliseconds into the day, taken from the date-time as given.
                PX_put_data_double(d, p, len, double((dt.date().toJulianDay() - JulianDayOfDayZero) * MSecsPerDay
                                                     + dt.time().msecsSinceStartOfDay()));
                break;
            }
            default:
                // Types without a case here, AutoInc among them, stop the write rather than leave
                // the field empty.
                throw Failure(QStringLiteral("pxlib writer: field type %1 not handled").arg(int(fields[i].type)));
            }
        }
        if (PX_put_record(d, record.data()) < 0)
            throw Failure(QStringLiteral("%1: pxlib: %2").arg(dbFile, lastError));
    }
#else
    Q_UNUSED(dbFile);
    Q_UNUSED(fields);
    Q_UNUSED(records);
    Q_UNUSED(codePage);
    throw Failure(QStringLiteral("pxlib is not available"));
#endif
}

} // namespace pxlib
