#pragma once
#include "base/text.h"
#include "model/report.h"
