/*
 * Implements the make-demo command. It declares its options with defaults taken from a
 * default-constructed DemoInstallation::Options and lets CommandLine handle the arguments. Each
 * option that is set is range-checked into an Options value, then DemoInstallation::write is
 * called and the paths and counts it returns are printed. Argument problems end with status 2 and
 * a Failure from the writer ends with status 1. On success the output ends with the elapsed
 * seconds.
 */
#include "cli/commands.h"

#include "base/commandline.h"
#include "base/failure.h"
#include "devtools/demo/demoinstallation.h"

#include <QDir>
#include <QElapsedTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace cli {

int makeDemo(const QStringList &args, QTextStream &out, QTextStream &err)
{
    CommandLine commandLine(QString::fromLatin1(ProgramName), u"make-demo"_s);
    commandLine.setSynopsis(u"[options] DIR"_s);
    commandLine.setDescription(
        u"Writes a sample Quantra installation into DIR: a data folder with its System tables and\n"
        "projects, and a registry file that points the program at it (on Windows a .reg file to import\n"
        "with regedit). The same seed gives the same tables."_s);
    // Read only for the defaults shown in the help text; the values actually used come from
    // options below, which starts from the same defaults.
    const demo::DemoInstallation::Options defaults;
    commandLine.addValueOption(u"projects"_s, u"N"_s, u"Projects to write, 1 to 99 (default %1)."_s.arg(defaults.projects));
    commandLine.addValueOption(u"lines"_s, u"N"_s,
                               u"Takeoff lines of the main project, 1 to 1000000 (default %1)."_s.arg(defaults.lines));
    commandLine.addValueOption(u"seed"_s, u"N"_s, u"Seed of the generated values (default %1)."_s.arg(defaults.seed));
    commandLine.addPositional(u"DIR"_s, u"The folder to write into."_s);
    commandLine.addExitStatus(0, u"the installation was written"_s);
    commandLine.addExitStatus(1, u"writing it failed"_s);
    commandLine.addExitStatus(2, u"the arguments are wrong"_s);
    const int usageStatus = 2;
    // When handle returns a status, the command stops there with it; otherwise parsing succeeded
    // and the options can be read.
    if (const std::optional<int> status = commandLine.handle(args, out, err, usageStatus))
        return *status;

    demo::DemoInstallation::Options options;
    QString error;
    // A million lines already make about a gigabyte of tables, held in memory while written.
    const std::pair<const char *, std::pair<qint64, qint64>> ranges[] = {
        {"projects", {1, 99}}, {"lines", {1, 1000000}}, {"seed", {0, std::numeric_limits<qint64>::max()}}};
    for (const auto &[name, range] : ranges) {
        const QString option = QString::fromLatin1(name);
        if (!commandLine.isSet(option))
            continue;
        const std::optional<qint64> value = commandLine.number(option, range.first, range.second, error);
        if (!value)
            return commandLine.usageError(error, err, usageStatus);
        // The seed's upper bound is the qint64 maximum because number yields a qint64, so only the
        // lower half of the quint64 seed range can be given.
        if (option == "projects"_L1)
            options.projects = int(*value);
        else if (option == "lines"_L1)
            options.lines = int(*value);
        else
            options.seed = quint64(*value);
    }
    // value(0) gives an empty string when no positional argument was given, which the check below
    // turns into a usage error.
    const QString dir = commandLine.positionalArguments().value(0);
    if (dir.isEmpty())
        return commandLine.usageError(u"no folder given"_s, err, usageStatus);

    // The timer covers the whole write, since elapsed is read only after write has returned.
    QElapsedTimer timer;
    timer.start();
    try {
        const demo::DemoInstallation::Result result = demo::DemoInstallation::write(dir, options);
        out << "data folder: " << QDir::toNativeSeparators(result.dataPath) << "\n"
            << "DATAPATH: " << result.windowsDataPath << "\n"
            << "registry: " << QDir::toNativeSeparators(result.registryFile) << "\n";
#ifdef Q_OS_WIN
        out << "The program reads Quantra's keys from the registry: import them as an administrator with\n"
            << "    regedit /s \"" << QDir::toNativeSeparators(result.registryFile) << "\"\n";
#endif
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
