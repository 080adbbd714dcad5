#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QTextStream;

// The command-line conventions both programs share, over QCommandLineParser: "-h, --help" and
// "-v, --version", options as "--name VALUE" or "--name=VALUE", each value option at most once,
// a help text that ends with the exit statuses, and usage errors as "<command>: <what>" followed
// by the usage line.
class CommandLine
{
public:
    enum class Outcome { Run, Help, Version, UsageError };

    // program names the executable ("outbridge-cli"); command is the subcommand ("export"), empty
    // for the program itself. Only a program answers --version.
    explicit CommandLine(const QString &program, const QString &command = QString());

    // What follows the command's name in the usage line: "[options] --db FOLDER \"SQL\"".
    void setSynopsis(const QString &synopsis);
    void setDescription(const QString &description);
    void addValueOption(const QString &name, const QString &valueName, const QString &description);
    void addSwitch(const QString &name, const QString &description);
    // Positional arguments are optional to the parser; the command says which it needs.
    void addPositional(const QString &name, const QString &description, const QString &syntax = QString());
    // Everything from the first positional argument on is left to it (a program's subcommand).
    void setRestToCommand();
    void addExitStatus(int status, const QString &meaning);
    // Another section of the help text, after the arguments ("Commands:").
    void addSection(const QString &title, const QList<std::pair<QString, QString>> &entries);

    // arguments are those after the command's name (after the program's name for a program).
    Outcome parse(const QStringList &arguments);
    // Parses, answers --help and --version on out and usage errors on err. Returns the status to
    // end with, or nothing when the command is to run.
    std::optional<int> handle(const QStringList &arguments, QTextStream &out, QTextStream &err, int usageStatus);

    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QStringList positionalArguments() const { return m_parser.positionalArguments(); }
    // The option's value as a whole number from minimum to maximum; nothing, with a message in
    // error, when it is not one.
    std::optional<qint64> number(const QString &name, qint64 minimum, qint64 maximum, QString &error) const;

    QString errorText() const { return m_error; }
    QString helpText() const;
    // "outbridge-cli 1.5.0.0"
    QString versionText() const;
    // "usage: outbridge-cli export [options] ..."
    QString usageLine() const;
    // Writes "<command>: message", the usage line and where the help is; returns usageStatus.
    int usageError(const QString &message, QTextStream &err, int usageStatus) const;

private:
    QString commandName() const;

    QCommandLineParser m_parser;
    QString m_program;
    QString m_command;
    QString m_synopsis;
    QStringList m_valueOptions;
    QStringList m_switches;
    int m_positionals = 0;
    bool m_restToCommand = false;
    QList<std::pair<int, QString>> m_exitStatuses;
    QList<std::pair<QString, QList<std::pair<QString, QString>>>> m_sections;
    QString m_error;
};
