#include "model/job.h"
#include "model/gone.h"
