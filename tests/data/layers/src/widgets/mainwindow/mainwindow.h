#pragma once
#include "widgets/controls/button.h"
#include "base/text.h"
#include "model/job.h"
