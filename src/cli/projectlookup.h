#pragma once

#include "export/phasechoice.h"
#include "takeoff/projectlist.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QTextStream;

#include <optional>

// What the headless commands share: their options, the data folder and the project.
namespace cli {

// Options of the form "--name VALUE" or "--name=VALUE", and bare switches.
class CommandOptions
{
public:
    // valueOptions take a value, switches do not. Returns false with a message in error when an
    // argument is unknown, a value is missing, or an option is given twice.
    bool parse(const QStringList &args, const QStringList &valueOptions, const QStringList &switches,
               QString &error);
    bool has(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }

private:
    QHash<QString, QString> m_values;
};

// Quantra's data folder into TakeoffEnv(): given, or found as the program finds it at start
// (from the registry, then beside the executable). The registry's last user and the labels are
// read in both cases. Problems met in the registry are written to err as warnings.
void ResolveDataPath(const QString &given, QTextStream &err);

// The project with this title, compared as the project dialog's GetProject does (whole title,
// any case). Throws Failure when the project list cannot be read, no project has that title or
// its folder is missing.
TOpenRec FindProjectByTitle(const QString &dataPath, const QString &title);

} // namespace cli
