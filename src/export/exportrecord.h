#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <vector>

// What one export of a phase sent, kept to tell the next export what changed: every product by
// its takeoff line with the values the file carries for it, and the phase's material and labor
// totals. Values are the texts the file holds (numbers as written, so a difference that the
// file does not show is none).
//
// A product's values are a list of fields, each a key and a value, packed one after another
// (see appendRecordField). Keys name where the value stands: "Quantity", "Location", or for
// the repeated parts a group and its name joined by KeySeparator: "Prompt", name; "Material",
// name, link; "Labor" likewise. A material or labor line is one field: its members ("Qty",
// "Cost", ...) each as the element's name, MemberNameEnd and its text, separated by
// MemberSeparator, which keeps the record of a line with many cost lines small.
struct ExportRecord
{
    static constexpr char KeySeparator = '\x1f';
    static constexpr char MemberSeparator = '\x1e';
    static constexpr char MemberNameEnd = '\x1d';

    struct Product
    {
        qint64 line = 0;          // the takeoff line (ItemNumber)
        int chunk = 0;            // where its fields are
        qsizetype offset = 0;
        qsizetype size = 0;
    };

    // Products are packed one after another into chunks of about ChunkSize bytes, each
    // product as its line and the size of its fields (varints, the line zigzag-coded) and
    // then the fields: the form the history stores, a chunk at a time.
    static constexpr qsizetype ChunkSize = 1 << 20;

    QDateTime exportedAt;          // when the file was written (UTC); for a preview, when it was taken
    int phaseLink = -1;
    QString phaseName;
    QString projectTitle;
    QString fileName;              // the file written; empty for a preview
    bool hasMaterials = false;     // the products carried their material lines
    bool hasLabors = false;        // ... and their labor lines
    std::vector<QByteArray> chunks;
    std::vector<Product> products;
    QByteArray totals;             // the fields of the phase's totals
    // Why this record cannot be compared (a product without its takeoff line, a value the
    // recorder could not place); empty when it can.
    QString problem;

    QByteArrayView fields(const Product &product) const
    {
        return QByteArrayView(chunks[size_t(product.chunk)]).sliced(product.offset, product.size);
    }
    // Appends a product. Returns true when that filled the chunk: the next product starts a new one.
    bool addProduct(qint64 line, QByteArrayView fields);
    // Appends a chunk as addProduct packs them (one the history stored). False, adding
    // nothing, when it is not a whole list of products.
    bool addChunk(QByteArray chunk);
    qsizetype packedSize() const;

    // A chunk as the history stores it (zlib at its fastest level), and back; unpack gives
    // an empty array for a damaged one (zlib checks its own sum).
    static QByteArray pack(const QByteArray &chunk);
    static QByteArray unpack(const QByteArray &packed);
};

// One field of a packed list.
struct RecordField
{
    QByteArrayView key;
    QByteArrayView value;
};

// Appends key and value (their lengths first) to a packed list of fields.
void appendRecordField(QByteArray &to, QByteArrayView key, QByteArrayView value);
// Reads a packed list into fields (replacing what it held). False when data is not a whole
// list: a damaged record.
bool readRecordFields(QByteArrayView data, std::vector<RecordField> &fields);

// Unsigned numbers in 7-bit groups, the low group first: one byte below 128.
void appendVarint(QByteArray &to, quint64 value);
// Reads one at pos and moves pos past it; false when data ends inside it or it is too long.
bool readVarint(QByteArrayView data, qsizetype &pos, quint64 &value);
