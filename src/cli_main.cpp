#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void usage(QTextStream &err)
{
    err << "usage: outbridge-cli COMMAND [ARGS]\n"
           "  make-demo DIR [--projects N] [--lines N] [--seed N]\n"
           "      write a sample Quantra installation into DIR\n"
           "  query --db FOLDER \"SQL\"\n"
           "      run one statement over the Paradox tables of FOLDER, print CSV\n"
           "  bench [--lines N]\n"
           "      time the table reader and the working-table queries\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("outbridge-cli"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        usage(err);
        return 2;
    }
    const QString command = args.takeFirst();
    int status = 2;
    if (command == QLatin1String("make-demo"))
        status = cli::makeDemo(args, out, err);
    else if (command == QLatin1String("query"))
        status = cli::query(args, out, err);
    else if (command == QLatin1String("bench"))
        status = cli::bench(args, out, err);
    else
        usage(err);
    out.flush();
    err.flush();
    return status;
}
