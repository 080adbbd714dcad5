/*
 * Wraps QCommandLineParser so that the program and each subcommand share the same help, version
 * and usage-error handling. Callers register options, positionals, exit statuses and help sections
 * first, then call handle or parse with the arguments. parse takes the parser's verdict, then
 * refuses repeated options and surplus positionals, leaving any message in m_error. helpText
 * replaces the parser's first line with this object's own usage line and appends the sections and
 * exit statuses through table.
 */
#include "base/commandline.h"

#include "base/buildinfo.h"

#include <QTextStream>

#include <algorithm>
#include <limits>

namespace {

const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");

QString dashed(const QString &name)
{
    return QStringLiteral("--") + name;
}

// "  name   text" lines with the texts in one column, as QCommandLineParser sets its options.
QString table(const QList<std::pair<QString, QString>> &entries)
{
    // width is the longest name. Each name is padded to width + 2, and each continuation line of a
    // text is indented by width + 4 so it sits under the first. For names "a" and "abc", width is
    // 3, giving "  a    text" and "  abc  text".
    qsizetype width = 0;
    for (const auto &[name, text] : entries)
        width = std::max(width, name.size());
    QString lines;
    for (const auto &[name, text] : entries) {
        const QString indent = QString(width + 4, QLatin1Char(' '));
        QString body = text;
        body.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        lines += QStringLiteral("  ") + name.leftJustified(width + 2) + body + QLatin1Char('\n');
    }
    return lines;
}

} // namespace

CommandLine::CommandLine(const QString &program, const QString &command)
    : m_program(program), m_command(command)
{
    // A single-dash word such as -db is read as the long option --db, not as the letters d and b.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), HelpName}, QStringLiteral("Shows this help.")));
    // Only the program itself registers --version, so parse checks m_command before asking about
    // it.
    if (m_command.isEmpty())
        m_parser.addOption(QCommandLineOption({QStringLiteral("v"), VersionName},
                                              QStringLiteral("Shows the program's version.")));
}

void CommandLine::setSynopsis(const QString &synopsis)
{
    m_synopsis = synopsis;
}

void CommandLine::setDescription(const QString &description)
{
    m_parser.setApplicationDescription(description);
}

void CommandLine::addValueOption(const QString &name, const QString &valueName, const QString &description)
{
    m_parser.addOption(QCommandLineOption(name, description, valueName));
    // The names are kept so that parse can refuse an option given more than once.
    m_valueOptions.append(name);
}

void CommandLine::addSwitch(const QString &name, const QString &description)
{
    m_parser.addOption(QCommandLineOption(name, description));
    m_switches.append(name);
}

void CommandLine::addPositional(const QString &name, const QString &description, const QString &syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
    // parse compares the given positionals with this count to name the first surplus one.
    ++m_positionals;
}

void CommandLine::setRestToCommand()
{
    m_restToCommand = true;
    // After the first positional, later dashed words reach the subcommand as positionals instead
    // of being parsed here, and parse skips its surplus check.
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

void CommandLine::addExitStatus(int status, const QString &meaning)
{
    m_exitStatuses.append({status, meaning});
}

void CommandLine::addSection(const QString &title, const QList<std::pair<QString, QString>> &entries)
{
    m_sections.append({title, entries});
}

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    // Cleared so that an earlier parse's message does not outlive a later run that succeeds or
    // ends in help.
    m_error.clear();
    // The parser takes the first argument for the program's name.
    const bool parsed = m_parser.parse(QStringList{m_program} + arguments);
    // Help and version win over a mistake elsewhere on the line: asking for help after a
    // failed command is what people do.
    if (m_parser.isSet(HelpName))
        return Outcome::Help;
    if (m_command.isEmpty() && m_parser.isSet(VersionName))
        return Outcome::Version;
    if (!parsed) {
        m_error = m_parser.errorText();
        return Outcome::UsageError;
    }
    // A value given twice is a mistake in a script, not a choice of the last one.
    for (const QString &name : std::as_const(m_valueOptions)) {
        if (m_parser.values(name).size() > 1) {
            m_error = dashed(name) + QStringLiteral(" is given twice");
            return Outcome::UsageError;
        }
    }
    // optionNames lists a name once per occurrence, so a switch given twice appears twice.
    const QStringList given = m_parser.optionNames();
    for (const QString &name : std::as_const(m_switches)) {
        if (given.count(name) > 1) {
            m_error = dashed(name) + QStringLiteral(" is given twice");
            return Outcome::UsageError;
        }
    }
    const QStringList positionals = m_parser.positionalArguments();
    // With two positionals declared, a third argument is reported by name: positionals.at(2) is
    // the first extra one.
    if (!m_restToCommand && positionals.size() > m_positionals) {
        m_error = QStringLiteral("unexpected argument ") + positionals.at(m_positionals);
        return Outcome::UsageError;
    }
    return Outcome::Run;
}

std::optional<int> CommandLine::handle(const QStringList &arguments, QTextStream &out, QTextStream &err,
                                       int usageStatus)
{
    switch (parse(arguments)) {
    case Outcome::Help:
        out << helpText();
        // Help and version end with status 0; a usage error writes to err and ends with the
        // caller's usageStatus.
        return 0;
    case Outcome::Version:
        out << versionText() << '\n';
        return 0;
    case Outcome::UsageError:
        return usageError(m_error, err, usageStatus);
    case Outcome::Run:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> CommandLine::number(const QString &name, qint64 minimum, qint64 maximum, QString &error) const
{
    // parse has already refused a repeated value. An absent option gives an empty text, which
    // toLongLong rejects.
    const QString text = m_parser.value(name);
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok && v >= minimum && v <= maximum)
        return v;
    // Only a range of the full int span gets the short message. For example, --count with bounds 1
    // and 10 and the text "x" gives: --count needs a whole number from 1 to 10, not "x".
    const bool anyInt = minimum == std::numeric_limits<int>::min() && maximum == std::numeric_limits<int>::max();
    error = anyInt ? QStringLiteral("%1 needs a whole number, not \"%2\"").arg(dashed(name), text)
                   : QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                         .arg(dashed(name))
                         .arg(minimum)
                         .arg(maximum)
                         .arg(text);
    return std::nullopt;
}

QString CommandLine::commandName() const
{
    // "outbridge-cli export" for a subcommand, the program's name alone otherwise; the help text,
    // the usage line and the help hint all use it.
    return m_command.isEmpty() ? m_program : m_program + QLatin1Char(' ') + m_command;
}

QString CommandLine::helpText() const
{
    // The parser's own first line names the executable as it was started and puts the options
    // before the command; ours is the one the help of every command shows.
    QString text = m_parser.helpText();
    // Everything from the parser's first newline on is kept, and only its usage line is replaced.
    text = QStringLiteral("Usage: ") + commandName() + QLatin1Char(' ') + m_synopsis
        + text.mid(text.indexOf(QLatin1Char('\n')));
    // Extra sections follow the parser's options and arguments; the exit statuses always come
    // last.
    for (const auto &[title, entries] : m_sections)
        text += QLatin1Char('\n') + title + QStringLiteral(":\n") + table(entries);
    if (!m_exitStatuses.isEmpty()) {
        QList<std::pair<QString, QString>> statuses;
        for (const auto &[status, meaning] : m_exitStatuses)
            statuses.append({QString::number(status), meaning});
        text += QStringLiteral("\nExit status:\n") + table(statuses);
    }
    return text;
}

QString CommandLine::versionText() const
{
    return m_program + QLatin1Char(' ') + QStringLiteral(OUTBRIDGE_VERSION);
}

QString CommandLine::usageLine() const
{
    return QStringLiteral("usage: ") + commandName() + QLatin1Char(' ') + m_synopsis;
}

int CommandLine::usageError(const QString &message, QTextStream &err, int usageStatus) const
{
    // The prefix names only the subcommand when there is one, while the hint names the full
    // command to run with --help.
    err << (m_command.isEmpty() ? m_program : m_command) << ": " << message << '\n'
        << usageLine() << '\n'
        << "Run \"" << commandName() << " --help\" for the options.\n";
    return usageStatus;
}
