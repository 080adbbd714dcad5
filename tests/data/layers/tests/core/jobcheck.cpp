#include "model/job.h"
#include "base/text.h"
#include "widgets/controls/button.h"
