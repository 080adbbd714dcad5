#pragma once

#include <QDir>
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

// Whether two names name one file as this platform's file names compare: separators alike
// and, on Windows, without regard to case (where a folder is found in whatever case it
// was asked for).
inline bool samePath(const QString &a, const QString &b)
{
    const QString x = QDir::fromNativeSeparators(a);
    const QString y = QDir::fromNativeSeparators(b);
#ifdef Q_OS_WIN
    return x.compare(y, Qt::CaseInsensitive) == 0;
#else
    return x == y;
#endif
}

} // namespace testpaths
