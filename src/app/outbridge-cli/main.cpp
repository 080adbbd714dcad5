/*
 * Starts a console Qt application with its name and version set, passes every argument after the
 * program name to cli::run, flushes both streams and returns run's status.
 */
#include "cli/commands.h"

#include "base/buildinfo.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("outbridge-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OUTBRIDGE_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = cli::run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
