#pragma once

#include <QFile>
#include <QString>

// True when this user writes to the write-protected file all the same: the Unix superuser
// does, also when Windows programs run for it under Wine. Tests of refused writes skip then.
inline bool writesDespiteProtection(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}
