#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in the Windows ANSI code page 1252, the encoding of the program's INI file.
// Coded here rather than through ICU so that every Qt build reads the same bytes.

QString decodeAnsi(QByteArrayView bytes);
// Characters outside code page 1252 become "?", as the Windows conversion does; *lossless
// (when given) tells whether every character was in the code page.
QByteArray encodeAnsi(QStringView text, bool *lossless = nullptr);

// The program's own text files (settings, run log): code page 1252 whenever every character
// fits, as older copies of the program and stored files expect; otherwise UTF-8 behind a
// byte-order mark, so that no character is lost.
QByteArray encodeAnsiOrUtf8(QStringView text);
// Reads both: UTF-8 after its byte-order mark, code page 1252 otherwise.
QString decodeAnsiOrUtf8(QByteArrayView bytes);
