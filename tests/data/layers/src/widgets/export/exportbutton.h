#pragma once
#include "widgets/mainwindow/mainwindow.h"
#include "model/job.h"
#include "base/text.h"
