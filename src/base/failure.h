#pragma once

#include <QString>

#include <stdexcept>

// The one exception type of the core library. The message names the table, file
// or step that failed; callers append it to their own text.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
