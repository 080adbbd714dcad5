#pragma once

#include <QString>

// Turns a project and phase title into a name for the export file: a leading digit gets
// an underscore in front, blanks and the punctuation ! # $ % & ' ( ) * + , - . / : < = > @ ^
// become underscores, and runs of underscores shrink to one. Everything else stays.
QString SafeName(const QString &text);

// "Yes" or "No".
QString YesNoStr(bool flag);
