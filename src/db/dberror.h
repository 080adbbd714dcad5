#pragma once

#include "base/failure.h"

namespace db {

// A failure with the engine's error code, for callers that react to one code.
class EngineError : public Failure
{
public:
    // A table that another dataset holds open cannot be restructured or opened exclusively.
    static constexpr int TableBusy = 10243;

    EngineError(int code, const QString &message)
        : Failure(message)
        , m_code(code)
    {}

    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace db
