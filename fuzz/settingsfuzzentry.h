#pragma once

// The entry point of the settings reader's fuzz target (the INI file and the run log's text
// encoding), kept in a header so that the libFuzzer target and the seed-replay test run the
// very same code. The input is the file's bytes.

#include "base/settings/inifile.h"
#include "base/codepage.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

inline int settingsFuzzOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini(QStringLiteral("fuzz.ini"), bytes);
    // Every section and key reads, each through the typed readers too.
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, -1);
            (void)ini.readBool(section, key, false);
        }
    }
    // The program's own keys are written over whatever the file holds, and the text it would save
    // reads back the same.
    ini.writeString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox"), QStringLiteral("/home/\u041f\u0451\u0442\u0440/MVInbox"));
    ini.writeInteger(QStringLiteral("SYSTEM"), QStringLiteral("NodeTrunc"), 12);
    ini.writeBool(QStringLiteral("OPTIONS"), QStringLiteral("INCMILELOG"), true);
    const QString text = ini.text();
    const QByteArray saved = encodeAnsiOrUtf8(text);
    // Lone surrogates (from a damaged UTF-16 file) have no UTF-8 form.
    if (text.isValidUtf16() && decodeAnsiOrUtf8(saved) != text)
        __builtin_trap();
    const IniFile again(QStringLiteral("fuzz.ini"), saved);
    if (again.readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox"))
        != ini.readString(QStringLiteral("MICROVELLUM"), QStringLiteral("Inbox")))
        __builtin_trap();
    (void)decodeAnsiOrUtf8(bytes);
    return 0;
}
