#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in the Windows ANSI code page 1252, the encoding of the program's INI file.
// Coded here rather than through ICU so that every Qt build reads the same bytes.

QString decodeAnsi(QByteArrayView bytes);
// Characters outside code page 1252 become "?", as the Windows conversion does.
QByteArray encodeAnsi(QStringView text);
