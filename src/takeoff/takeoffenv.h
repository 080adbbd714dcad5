#pragma once

#include "takeoff/takeoffrec.h"

// The program's one takeoff record, alive for the whole run. Owned here; everything
// else reads and writes it through this reference.
TTakeoffRec &TakeoffEnv();
