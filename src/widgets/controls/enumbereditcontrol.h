#pragma once

#include "base/failure.h"

// Raised by the number edit control's property setters for a setting it cannot take.
class ENumberEditControl : public Failure
{
public:
    using Failure::Failure;
};
