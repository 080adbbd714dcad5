#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace demo {

// Writes one sample Quantra project folder: every table the program reads, as
// Paradox files, with a millwork takeoff drawn from a seed. The same setup gives
// the same bytes. The takeoff is streamed to the table files, so a project of
// hundreds of thousands of lines needs little memory.
class DemoProject
{
public:
    enum class Kind { Residential, School, Clinic, Library };

    struct Setup
    {
        QString title;                   // the project's title (its LongName)
        Kind kind = Kind::Residential;
        int lines = 300;                 // takeoff lines to write
        quint64 seed = 1;
        QDate startDate = QDate(2024, 3, 4);
        bool withCostType = true;        // false writes an older TOFF_CST.db without COSTTYPE
        QString estimator;               // empty: P_ESTIMATOR stays NULL
        QString tableVersion;            // empty: TABLE_VER stays NULL
        bool closingTimeKnown = true;    // false: CLOSING_TIME stays NULL
        bool secondContact = true;       // false: LINK_CONTACT2 stays NULL
        bool danglingThirdContact = false;   // LINK_CONTACT3 names no Client row
    };

    struct Counts
    {
        qint64 lines = 0;
        qint64 options = 0;
        qint64 costs = 0;
        int locations = 0;
        int phases = 0;
    };

    // Writes the tables into folder, which must exist; replaces tables of the same name.
    // Throws Failure when a table cannot be written.
    static Counts write(const QString &folder, const Setup &setup);
};

// Sets the modification stamp that the table writer puts into a .db header to a
// fixed time, so that the same seed writes the same bytes. Throws Failure.
void setTableStamp(const QString &folder, const QString &fileName, const QDateTime &stamp);

} // namespace demo
