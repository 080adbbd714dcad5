#pragma once

#include <QString>

class QWidget;

// Has the desktop open a document or folder with its default program (RunDocument). When the
// desktop cannot (no program is set up for it, no desktop at all), says so in a warning box
// naming the file, and in the diagnostic log. Returns whether the request was handed over.
bool OpenWithDesktop(QWidget *parent, const QString &path, const QString &workingFolder = QString());
