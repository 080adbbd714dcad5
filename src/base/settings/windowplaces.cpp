/*
 * Reads and writes the window places in the settings file's own section through IniFile.
 * ReadWindowPlaces returns an empty WindowPlaces when the section is missing, decodes both
 * geometries from base64, and keeps a grid's column widths only when every part is a positive
 * whole number. WriteWindowPlaces loads the whole file, writes each place over its key or appends
 * it, and saves only when IniFile reports a change.
 */
#include "base/settings/windowplaces.h"

#include "base/settings/inifile.h"

#include <QStringList>

const QString WindowPlaces::Section = QStringLiteral("Outbridge:Window");

namespace {

const QString mainWindowKey = QStringLiteral("MainWindow");
const QString exportWindowKey = QStringLiteral("ExportWindow");
const QString lastProjectKey = QStringLiteral("LastProject");
const QString orderKey = QStringLiteral("ProjectListOrder");
const QString columnsPrefix = QStringLiteral("Columns.");

} // namespace

WindowPlaces ReadWindowPlaces(const QString &settingsFile)
{
    WindowPlaces places;
    // An unreadable file reads as empty, so the section test below returns the empty places
    // without any error.
    const IniFile ini(settingsFile);
    const QString &section = WindowPlaces::Section;
    if (!ini.sectionExists(section))
        return places;
    // A missing key gives the empty text, which decodes to an empty geometry.
    places.mainGeometry = QByteArray::fromBase64(ini.readString(section, mainWindowKey).toLatin1());
    places.exportGeometry = QByteArray::fromBase64(ini.readString(section, exportWindowKey).toLatin1());
    places.lastProject = ini.readString(section, lastProjectKey);
    places.projectListOrder = ini.readString(section, orderKey);
    for (const QString &key : ini.keys(section)) {
        // The prefix matches without regard to case; the grid name is the key's rest with its own
        // spelling.
        if (!key.startsWith(columnsPrefix, Qt::CaseInsensitive))
            continue;
        QList<int> widths;
        bool good = true;
        // Empty parts are skipped, so "80,,120" gives two widths; in "80, x" the "x" fails toInt,
        // so the whole grid is left out.
        for (const QString &part : ini.readString(section, key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int width = part.trimmed().toInt(&ok);
            good = good && ok && width > 0;
            widths.append(width);
        }
        if (good && !widths.isEmpty())
            places.columns.insert(key.mid(columnsPrefix.size()), widths);
    }
    return places;
}

void WriteWindowPlaces(const QString &settingsFile, const WindowPlaces &places)
{
    IniFile ini(settingsFile);
    const QString &section = WindowPlaces::Section;
    ini.writeString(section, mainWindowKey, QString::fromLatin1(places.mainGeometry.toBase64()));
    // An empty export geometry leaves any stored one in place instead of clearing it.
    if (!places.exportGeometry.isEmpty())
        ini.writeString(section, exportWindowKey, QString::fromLatin1(places.exportGeometry.toBase64()));
    ini.writeString(section, lastProjectKey, places.lastProject);
    ini.writeString(section, orderKey, places.projectListOrder);
    for (auto it = places.columns.cbegin(); it != places.columns.cend(); ++it) {
        QStringList parts;
        for (int width : it.value())
            parts << QString::number(width);
        ini.writeString(section, columnsPrefix + it.key(), parts.join(QLatin1Char(',')));
    }
    // Without a change the file is not rewritten; a failing save throws Failure to the caller.
    if (ini.isModified())
        ini.save();
}
