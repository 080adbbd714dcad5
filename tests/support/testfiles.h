#pragma once

#include <QByteArray>
#include <QString>

// Whole files, for the tests' fixtures and results.

// The file's bytes; empty when it cannot be read, so a missing result compares as empty.
QByteArray readFile(const QString &fileName);

// Writes the bytes as the whole file, making its folder first. A file that cannot be opened
// or written in full fails the running test.
void writeFile(const QString &fileName, const QByteArray &bytes = QByteArray());

// What a program printed, as text whose lines end in a line feed on every platform (Windows
// writes a text stream's line ends as CR LF).
inline QString printedText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
