#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Where the user left the program's windows, kept between runs in the settings file in a
// section of the program's own, "Outbridge:Window". No project folder can be named so (a
// colon is not allowed in a folder name), so it never meets a project's section, and its keys
// are none of the settings' keys.
struct WindowPlaces
{
    QByteArray mainGeometry;            // the main window's size, place and state
    QByteArray exportGeometry;          // the export window's size and place
    QString lastProject;                // the title of the project open when the program ended
    QString projectListOrder;           // the project list's order, "LONGNAME DESC, SHORTNAME ASC"
    QMap<QString, QList<int>> columns;  // per grid (its object name) its column widths

    static const QString Section;
};

// What the settings file holds; nothing (no error) for a missing or unreadable file, and
// values that do not read as what they should be are left out.
WindowPlaces ReadWindowPlaces(const QString &settingsFile);
// Writes the places into the file, leaving every other section and key as it is. Throws
// Failure when the file cannot be written.
void WriteWindowPlaces(const QString &settingsFile, const WindowPlaces &places);
