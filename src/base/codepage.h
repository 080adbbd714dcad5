#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>

// Converts text between a Windows or DOS code page and Unicode: the text of Paradox tables,
// and the program's own files in the Windows ANSI code page 1252 (settings, run log, regedit
// files). Single-byte code pages decode through a 256-entry table, which keeps reading large
// tables fast. The code pages met most have built-in tables, used on every platform, so every
// build reads and writes the same bytes; others come from the platform's converter.
//
// A byte that a code page leaves undefined reads as the control character of the same value
// when it lies in 0x80..0x9F (as Windows reads code page 1252's five), so that text read and
// written back keeps it; elsewhere it reads as U+FFFD, which is never written.
class CodePage
{
public:
    // Unknown code pages fall back to 1252; number() then reports 1252.
    explicit CodePage(int number = 1252);

    int number() const { return m_number; }
    static bool isSupported(int number);

    QString decode(const char *data, qsizetype size) const;
    QString decode(QByteArrayView bytes) const { return decode(bytes.data(), bytes.size()); }
    // Each character the code page cannot hold becomes one '?'; *lossless tells whether any did.
    QByteArray encode(QStringView text, bool *lossless = nullptr) const;

private:
    bool load(int number);

    int m_number = 1252;
    bool m_singleByte = true;
    std::array<char16_t, 256> m_table {};
    QByteArray m_converterName;
};

// Text of the program's own files, in code page 1252.
QString decodeAnsi(QByteArrayView bytes);
QByteArray encodeAnsi(QStringView text, bool *lossless = nullptr);

// The program's own text files (settings, run log): code page 1252 whenever every character
// fits, as older copies of the program and stored files expect; otherwise UTF-8 behind a
// byte-order mark, so that no character is lost.
QByteArray encodeAnsiOrUtf8(QStringView text);
// Reads both: UTF-8 after its byte-order mark, code page 1252 otherwise.
QString decodeAnsiOrUtf8(QByteArrayView bytes);
