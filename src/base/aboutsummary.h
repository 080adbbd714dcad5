#pragma once

#include <QStringList>

struct TAppRec;
struct TTakeoffRec;

// The about box's summary of the folders and settings in force, 34 lines. jobContactName is
// the Name of the open project's contact numbered ContactType.
QStringList AboutSummaryLines(const TAppRec &appRec, const TTakeoffRec &takeoffEnv,
                              const QString &jobContactName);
