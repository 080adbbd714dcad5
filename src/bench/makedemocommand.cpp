/*
 * Parses the make-demo command line into demo installation options and a target folder, writes the
 * installation, and prints where its parts went along with the main project's counts and the
 * elapsed seconds. Options and the folder may come in any order. takeNumber range-checks each
 * numeric option and moves the loop index past its value. Exit code 2 means a usage error, 1 a
 * Failure thrown while writing, and 0 success.
 */
#include "cli/commands.h"

#include "base/failure.h"
#include "demo/demoinstallation.h"

#include <QDir>
#include <QElapsedTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Reads the number after an option; false (with a message) when it is missing or not a number.
bool takeNumber(const QStringList &args, int &i, qint64 minimum, qint64 maximum, qint64 &value,
                QTextStream &err)
{
    const QString option = args.at(i);
    // Checked before advancing i, so an option at the end without a value is reported by name.
    if (i + 1 >= args.size()) {
        err << "make-demo: " << option << " needs a number\n";
        return false;
    }
    bool ok = false;
    // The pre-increment leaves i on the value, so the caller's loop goes on with the argument
    // after it.
    const qint64 v = args.at(++i).toLongLong(&ok);
    if (!ok || v < minimum || v > maximum) {
        err << "make-demo: " << option << " needs a whole number from " << minimum << " to " << maximum
            << ", not \"" << args.at(i) << "\"\n";
        return false;
    }
    value = v;
    return true;
}

} // namespace

int makeDemo(const QStringList &args, QTextStream &out, QTextStream &err)
{
    demo::DemoInstallation::Options options;
    QString dir;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        qint64 value = 0;
        if (a == "--projects"_L1) {
            if (!takeNumber(args, i, 1, 99, value, err))
                return 2;
            options.projects = int(value);
        } else if (a == "--lines"_L1) {
            // A million lines already make about a gigabyte of tables, held in memory while written.
            if (!takeNumber(args, i, 1, 1000000, value, err))
                return 2;
            options.lines = int(value);
        } else if (a == "--seed"_L1) {
            // The seed is read as a signed number, so only 0 up to the largest qint64 is accepted
            // before the unsigned cast.
            if (!takeNumber(args, i, 0, std::numeric_limits<qint64>::max(), value, err))
                return 2;
            options.seed = quint64(value);
        } else if (a.startsWith("--"_L1)) {
            err << "make-demo: unknown option " << a << "\n";
            return 2;
        } else if (dir.isEmpty()) {
            dir = a;
        } else {
            err << "make-demo: one folder only (" << dir << ", " << a << ")\n";
            return 2;
        }
    }
    if (dir.isEmpty()) {
        err << "usage: outbridge-cli make-demo DIR [--projects N] [--lines N] [--seed N]\n";
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    // The timer runs from just before the write until the seconds line, so it measures the write
    // and the printing of its result.
    try {
        const demo::DemoInstallation::Result result = demo::DemoInstallation::write(dir, options);
        out << "data folder: " << QDir::toNativeSeparators(result.dataPath) << "\n"
            << "DATAPATH: " << result.windowsDataPath << "\n"
            << "registry: " << QDir::toNativeSeparators(result.registryFile) << "\n";
        for (const QString &folder : result.projectFolders)
            out << "project: " << QDir::toNativeSeparators(folder) << "\n";
        out << "main project: " << result.main.lines << " takeoff lines, " << result.main.options
            << " option values, " << result.main.costs << " cost lines, " << result.main.locations
            << " locations, " << result.main.phases << " phases\n"
            << "seconds: " << QString::number(double(timer.elapsed()) / 1000.0, 'f', 2) << "\n";
    } catch (const Failure &f) {
        err << "make-demo: " << f.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace cli
