// Part of the bench only, never of the libraries the program ships: pxlib is a second
// reader for the benchmark, not something the program reads Quantra's tables with.
#include "devtools/bench/pxlibbench.h"

#ifdef OUTBRIDGE_HAVE_PXLIB

#include "base/failure.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

// Closes, then frees, a pxlib document; unique_ptr calls it only for a non-null pointer, so a
// failed PX_new2 needs no cleanup.
struct DocDeleter
{
    void operator()(pxdoc_t *doc) const
    {
        PX_close(doc);
        PX_delete(doc);
    }
};
struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

// Error callback that drops pxlib's messages; failures are detected instead through the return
// values checked in decodeWithPxlib.
void ignoreError(pxdoc_t *, int, const char *, void *) {}

qint64 decodeWithPxlib(const QString &dbFile, double &checksum)
{
    // pxlib opens files for writing even to read them: hand it a read-only stream.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(dbFile).constData(), "rb"));
    if (!file)
        throw Failure(QStringLiteral("%1: cannot be opened").arg(QDir::toNativeSeparators(dbFile)));
    // Declared after file so it is destroyed first: the document is closed before its stream,
    // whichever throw leaves the function.
    std::unique_ptr<pxdoc_t, DocDeleter> doc(PX_new2(ignoreError, nullptr, nullptr, nullptr));
    if (!doc || PX_open_fp(doc.get(), file.get()) < 0)
        throw Failure(QStringLiteral("%1: pxlib cannot open it").arg(QDir::toNativeSeparators(dbFile)));
    pxdoc_t *d = doc.get();
    const int fieldCount = PX_get_num_fields(d);
    const int recordCount = PX_get_num_records(d);
    const pxfield_t *fields = PX_get_fields(d);
    // One buffer, sized from the table header's record size, is reused for every record.
    std::vector<char> record(size_t(d->px_head->px_recordsize));
    for (int r = 0; r < recordCount; ++r) {
        if (!PX_get_record(d, r, record.data()))
            throw Failure(QStringLiteral("%1: pxlib cannot read record %2").arg(dbFile).arg(r + 1));
        // Fields lie back to back in the record, so p walks it by each field's declared length,
        // also for types the switch skips.
        char *p = record.data();
        for (int i = 0; i < fieldCount; ++i) {
            const int len = fields[i].px_flen;
            switch (fields[i].px_ftype) {
            case pxfAlpha: {
                char *text = nullptr;
                if (PX_get_data_alpha(d, p, len, &text) > 0 && text) {
                    // Text adds only its length to the checksum; the string was allocated by pxlib
                    // and goes back through the document's own free function.
                    checksum += double(std::strlen(text));
                    d->free(d, text);
                }
                break;
            }
            case pxfShort: {
                short v = 0;
                if (PX_get_data_short(d, p, len, &v) > 0)
                    checksum += v;
                break;
            }
            case pxfLong:
            case pxfAutoInc:
            case pxfDate:
            case pxfTime: {
                long v = 0;
                if (PX_get_data_long(d, p, len, &v) > 0)
                    checksum += double(v);
                break;
            }
            case pxfNumber:
            case pxfCurrency:
            case pxfTimestamp: {
                double v = 0;
                if (PX_get_data_double(d, p, len, &v) > 0)
                    checksum += v;
                break;
            }
            case pxfLogical: {
                char v = 0;
                if (PX_get_data_byte(d, p, len, &v) > 0)
                    checksum += v;
                break;
            }
            // Any other field type adds nothing to the checksum but is still stepped over by its
            // length.
            default:
                break;
            }
            p += len;
        }
    }
    return recordCount;
}

} // namespace

// Returns the decoder when pxlib is compiled in; the other branch returns null so callers can tell
// the second reader is absent.
cli::PxlibDecoder cli::pxlibDecoder()
{
    return &decodeWithPxlib;
}

#else

cli::PxlibDecoder cli::pxlibDecoder()
{
    return nullptr;
}

#endif
