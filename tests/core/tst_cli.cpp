/*
 * Runs the outbridge-cli program that testpaths::cli names with whole argument lists and checks
 * the exit status and the stream its text goes to. The arguments table pairs each list with its
 * expected status, whether the text belongs on standard output or standard error, and a piece of
 * that text; arguments also checks that the other stream stays empty and that a refused list
 * points to the help. The everyCommandHasHelp table names, for each command, options and exit
 * statuses its own help must mention, and the program's general help must list the command.
 * export, list-phases and list-projects refuse with 1, query, make-demo, bench and the program's
 * own options with 2.
 */
#include "testpaths.h"

#include "base/buildinfo.h"
#include "testfiles.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// The command line of outbridge-cli as a script meets it: which arguments run, which show the
// help or the version, and which are refused with what status and message.
class TstCli : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();
};

void TstCli::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("onStdout");   // the expected text on standard output, else on standard error
    QTest::addColumn<QString>("text");

    // The program name, OUTBRIDGE_VERSION from the build information and a newline, so the version
    // must end its line.
    const QString version = u"outbridge-cli "_s + QStringLiteral(OUTBRIDGE_VERSION) + u"\n"_s;
    // With no arguments the message and the usage line follow each other directly on standard
    // error.
    QTest::newRow("nothing") << QStringList{} << 2 << false << u"outbridge-cli: no command given\nusage: outbridge-cli"_s;
    QTest::newRow("unknown-command") << QStringList{u"no-such-command"_s} << 2 << false
                                     << u"unknown command \"no-such-command\"\nusage: outbridge-cli"_s;
    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << true << u"Usage: outbridge-cli [options] COMMAND"_s;
    QTest::newRow("help-short") << QStringList{u"-h"_s} << 0 << true << u"  list-phases"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << true << version;
    QTest::newRow("version-short") << QStringList{u"-v"_s} << 0 << true << version;
    // An option before any command is the program's own, so --fast is refused under the program's
    // name, not under query.
    QTest::newRow("program-option-unknown") << QStringList{u"--fast"_s, u"query"_s} << 2 << false
                                            << u"outbridge-cli: Unknown option 'fast'."_s;
    // After the command's name every option is the command's own.
    QTest::newRow("command-help") << QStringList{u"query"_s, u"--help"_s} << 0 << true
                                  << u"Usage: outbridge-cli query [options] --db FOLDER \"SQL\""_s;
    // query has no --version of its own, so after the command's name it is an unknown option of
    // query.
    QTest::newRow("command-version-unknown") << QStringList{u"query"_s, u"--version"_s} << 2 << false
                                             << u"query: Unknown option 'version'."_s;
    // --help after a bad option still shows the command's help with status 0 and nothing on
    // standard error.
    QTest::newRow("help-wins-over-a-mistake") << QStringList{u"export"_s, u"--fast"_s, u"--help"_s} << 0 << true
                                              << u"Usage: outbridge-cli export"_s;

    // export: its usage errors end with 1, as its 2 means "nothing exported".
    QTest::newRow("export-unknown-option") << QStringList{u"export"_s, u"--fast"_s} << 1 << false
                                           << u"export: Unknown option 'fast'.\nusage: outbridge-cli export"_s;
    // --project is the last argument, so it has no value to take.
    QTest::newRow("export-missing-value") << QStringList{u"export"_s, u"--phase"_s, u"PH1"_s, u"--project"_s} << 1
                                          << false << u"export: Missing value after '--project'."_s;
    QTest::newRow("export-no-project") << QStringList{u"export"_s, u"--phase"_s, u"PH1"_s} << 1 << false
                                       << u"export: --project is required"_s;
    // Given once with a separate value and once inline with =, both forms count towards the same
    // option.
    QTest::newRow("export-given-twice") << QStringList{u"export"_s, u"--project"_s, u"A"_s, u"--project=B"_s,
                                                       u"--phase"_s, u"PH1"_s}
                                        << 1 << false << u"export: --project is given twice"_s;
    QTest::newRow("export-switch-twice") << QStringList{u"export"_s, u"--project"_s, u"A"_s, u"--phase"_s, u"PH1"_s,
                                                        u"--write-back"_s, u"--write-back"_s}
                                         << 1 << false << u"export: --write-back is given twice"_s;
    // A switch such as --write-back takes no value, so an inline value is refused; the row matches
    // only the end of the message.
    QTest::newRow("export-switch-value") << QStringList{u"export"_s, u"--project"_s, u"A"_s, u"--phase"_s, u"PH1"_s,
                                                        u"--write-back=yes"_s}
                                         << 1 << false << u"Unexpected value after '--write-back'."_s;
    QTest::newRow("export-stray") << QStringList{u"export"_s, u"--project"_s, u"A"_s, u"--phase"_s, u"PH1"_s,
                                                 u"extra"_s}
                                  << 1 << false << u"export: unexpected argument extra"_s;
    // The value must be a whole number, and the refused value is quoted back.
    QTest::newRow("export-link-not-a-number") << QStringList{u"export"_s, u"--project"_s, u"A"_s,
                                                             u"--phase-link=x1"_s}
                                              << 1 << false << u"export: --phase-link needs a whole number, not \"x1\""_s;

    QTest::newRow("list-phases-no-project") << QStringList{u"list-phases"_s} << 1 << false
                                            << u"list-phases: --project is required"_s;
    QTest::newRow("list-projects-stray") << QStringList{u"list-projects"_s, u"extra"_s} << 1 << false
                                         << u"list-projects: unexpected argument extra"_s;

    // query refuses with 2 where export would use 1.
    QTest::newRow("query-no-db") << QStringList{u"query"_s, u"SELECT 1"_s} << 2 << false << u"query: --db is required"_s;
    QTest::newRow("query-no-statement") << QStringList{u"query"_s, u"--db"_s, u"."_s} << 2 << false
                                        << u"query: no statement given"_s;
    QTest::newRow("query-two-statements") << QStringList{u"query"_s, u"--db"_s, u"."_s, u"SELECT 1"_s, u"SELECT 2"_s}
                                          << 2 << false << u"query: unexpected argument SELECT 2"_s;
    // The inline form is read: the folder is looked at, and it is not there.
    QTest::newRow("query-inline-db") << QStringList{u"query"_s, u"--db=/no/such/folder"_s, u"--explain"_s,
                                                    u"SELECT 1"_s}
                                     << 1 << false << u"query: not a folder: "_s;

    QTest::newRow("make-demo-no-folder") << QStringList{u"make-demo"_s, u"--lines"_s, u"10"_s} << 2 << false
                                         << u"make-demo: no folder given"_s;
    QTest::newRow("make-demo-two-folders") << QStringList{u"make-demo"_s, u"a"_s, u"b"_s} << 2 << false
                                           << u"make-demo: unexpected argument b"_s;
    // The range is 1 to 99, so 100 is the first value past it.
    QTest::newRow("make-demo-projects-range") << QStringList{u"make-demo"_s, u"a"_s, u"--projects=100"_s} << 2
                                              << false
                                              << u"make-demo: --projects needs a whole number from 1 to 99, not \"100\""_s;
    // -1 is read as the value of --seed, not as an option; the text is matched only up to the
    // range's lower bound.
    QTest::newRow("make-demo-seed-negative") << QStringList{u"make-demo"_s, u"a"_s, u"--seed"_s, u"-1"_s} << 2 << false
                                             << u"--seed needs a whole number from 0 to"_s;

    // Zero lies below the range 1 to 1000000.
    QTest::newRow("bench-lines-zero") << QStringList{u"bench"_s, u"--lines"_s, u"0"_s} << 2 << false
                                      << u"bench: --lines needs a whole number from 1 to 1000000, not \"0\""_s;
    // Only load, build and open are accepted; export is not one of them.
    QTest::newRow("bench-stop-after") << QStringList{u"bench"_s, u"--stop-after"_s, u"export"_s} << 2 << false
                                      << u"bench: --stop-after takes \"load\", \"build\" or \"open\", not \"export\""_s;
}

void TstCli::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(bool, onStdout);
    QFETCH(QString, text);

    QProcess p;
    p.start(testpaths::cli(), args);
    QVERIFY(p.waitForFinished(30000));
    const QString out = printedText(p.readAllStandardOutput());
    const QString err = printedText(p.readAllStandardError());
    // Text is found by contains, so each row names only a distinctive piece; on failure both
    // streams are printed.
    QVERIFY2((onStdout ? out : err).contains(text), qPrintable(out + err));
    // The other stream stays quiet: help is no error, and a refused command prints no result.
    QVERIFY2((onStdout ? err : out).isEmpty(), qPrintable(out + err));
    // A normal exit is checked first, since a crashed process has no exit code of its own to
    // compare.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    // A refused argument list points to the help; a failure of the command itself does not.
    if (!onStdout && QByteArray(QTest::currentDataTag()) != "query-inline-db")
        QVERIFY2(err.contains(u" --help\" for the options."_s), qPrintable(err));
}

void TstCli::everyCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("mentions");
    // Each mention is a substring of the help: option lines carry their placeholder, such as
    // <DIR>, and exit status lines start with two spaces, the code and two more spaces.
    QTest::newRow("export") << u"export"_s
                            << QStringList{u"--data-path <DIR>"_s, u"--phase-link <N>"_s, u"--settings <INI>"_s,
                                           u"--inbox <DIR>"_s, u"--user <NAME>"_s, u"--write-back"_s,
                                           u"  0  the file was written and the run was clean"_s, u"  2  nothing was exported"_s,
                                           u"  3  the file was written, with warnings"_s};
    QTest::newRow("list-projects") << u"list-projects"_s << QStringList{u"--data-path <DIR>"_s, u"  1  "_s};
    QTest::newRow("list-phases") << u"list-phases"_s << QStringList{u"--project <TITLE>"_s, u"--data-path <DIR>"_s};
    QTest::newRow("query") << u"query"_s << QStringList{u"--db <FOLDER>"_s, u"--explain"_s, u"  2  the arguments"_s};
    QTest::newRow("make-demo") << u"make-demo"_s
                               << QStringList{u"--projects <N>"_s, u"--lines <N>"_s, u"--seed <N>"_s, u"DIR"_s};
    QTest::newRow("bench") << u"bench"_s << QStringList{u"--lines <N>"_s, u"--stop-after <STEP>"_s};
}

void TstCli::everyCommandHasHelp()
{
    QFETCH(QString, command);
    QFETCH(QStringList, mentions);
    QProcess p;
    // The command's name followed by --help, the form that shows the command's own help.
    p.start(testpaths::cli(), {command, u"--help"_s});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString help = printedText(p.readAllStandardOutput());
    // Every command's help starts with Usage: outbridge-cli, the command and a space, and holds
    // the -h, --help option and an Exit status section whose first entry is 0.
    QVERIFY2(help.startsWith(u"Usage: outbridge-cli "_s + command + u" "_s), qPrintable(help));
    QVERIFY2(help.contains(u"-h, --help"_s) && help.contains(u"\nExit status:\n  0  "_s), qPrintable(help));
    for (const QString &mention : std::as_const(mentions))
        QVERIFY2(help.contains(mention), qPrintable(mention + u"\n"_s + help));
    // The program's help lists the command.
    p.start(testpaths::cli(), {u"--help"_s});
    QVERIFY(p.waitForFinished(30000));
    // In the general help each command starts a line after two spaces and is followed by a space.
    QVERIFY(printedText(p.readAllStandardOutput()).contains(u"\n  "_s + command + u" "_s));
}

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
