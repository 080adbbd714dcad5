#pragma once
// A window header without any Qt Widgets include is still a window.
#include "widgets/export/exportbutton.h"
