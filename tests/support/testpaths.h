#pragma once

#include <QString>

// Where the tests find their data, the shared sample tables and the headless command.
namespace testpaths {

inline QString testData(const QString &relative = QString())
{
    const QString root = QStringLiteral(OUTBRIDGE_TEST_DATA);
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

inline QString samples(const QString &relative = QString())
{
    const QString root = QStringLiteral(OUTBRIDGE_SAMPLES);
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

inline QString cli()
{
    return QStringLiteral(OUTBRIDGE_CLI);
}

} // namespace testpaths
