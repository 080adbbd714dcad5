#pragma once
#include "base/text.h"
#include "widgets/mainwindow/mainwindow.h"
