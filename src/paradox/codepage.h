#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>

namespace paradox {

// Converts table text between a Windows or DOS code page and Unicode. Single-byte code
// pages decode through a 256-entry table (built once from the platform's converter, or
// from built-in tables where the platform has none), which keeps reading large tables fast.
class CodePage
{
public:
    // Unknown code pages fall back to 1252; number() then reports 1252.
    explicit CodePage(int number = 1252);

    int number() const { return m_number; }
    static bool isSupported(int number);

    QString decode(const char *data, qsizetype size) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), bytes.size()); }
    // Characters the code page cannot hold become '?'; *lossless tells whether any did.
    QByteArray encode(const QString &text, bool *lossless = nullptr) const;

private:
    bool load(int number);

    int m_number = 1252;
    bool m_singleByte = true;
    std::array<char16_t, 256> m_table {};
    QByteArray m_converterName;
};

} // namespace paradox
