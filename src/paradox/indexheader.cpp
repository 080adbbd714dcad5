#include "paradox/indexheader.h"

#include "base/codepage.h"
#include "paradox/paradoxformat.h"

#include <QFile>

#include <cstring>

namespace paradox {

IndexHeader IndexHeader::read(const QString &fileName, int codePage)
{
    IndexHeader header;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray bytes = file.readAll();
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() < 0x78)
        return header;
    const int headerSize = format::le16(h + 2);
    const int fileType = h[4];
    const int fieldCount = format::le16(h + 0x21);
    const int version = h[0x39];
    if (headerSize > bytes.size() || headerSize < 0x78 || (fileType != 3 && fileType != 5 && fileType != 6 && fileType != 8)
        || fieldCount <= 0 || fieldCount > 255 || version < 3 || version > 12)
        return header;
    const int fileVersion = version >= 12 ? 70 : (version >= 5 ? 40 : 30);
    qint64 pos = (fileVersion >= 40 ? 0x78 : 0x58) + qint64(fieldCount) * 2 + 4 + qint64(fieldCount) * 4
        + format::tableNameLength(fileVersion);
    const CodePage decoder(codePage);
    QStringList names;
    for (int i = 0; i < fieldCount; ++i) {
        if (pos >= headerSize)
            return header;
        const auto *start = h + pos;
        const auto *end = static_cast<const uchar *>(std::memchr(start, 0, size_t(headerSize - pos)));
        if (!end || end == start)
            return header;
        names << decoder.decode(reinterpret_cast<const char *>(start), end - start);
        pos = end - h + 1;
    }
    header.fieldNumber = h[0x15];
    header.names = names;
    return header;
}

} // namespace paradox
