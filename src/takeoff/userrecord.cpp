/*
 * Looks the run's user up in the user table of the data folder's System folder and copies the
 * user's contact fields into the takeoff environment, logging the folder it opens.
 */
#include "takeoff/userrecord.h"
#include "base/failure.h"
#include "takeoff/foldercase.h"
#include "takeoff/takeoffenv.h"
#include "db/table.h"

void FillmyUser(db::Session &session, TakeoffState &takeoff)
{
    TTakeoffRec &env = takeoff.env;
    db::Table table(session);
    const QString databaseName = SystemFolder(env.DataPath);
    table.setDatabaseName(databaseName);
    takeoff.log(QStringLiteral("FillmyUser DataBaseName = ") + databaseName);
    table.setTableName(QStringLiteral("Users.db"));
    try {
        table.Open();
        table.First();
        // Fewer than two columns leaves no contact fields to read, so the user name stands in for
        // the full name.
        if (table.FieldCount() < 2) {
            env.FullName = env.UserName;
            env.Title.clear();
            env.Mobile.clear();
            env.Email.clear();
        } else if (table.FindKey(QVariant(env.UserName))) {
            // Read all four before storing any, so a missing column changes nothing.
            const QString fullName = table.FieldByName(QStringLiteral("Fullname")).AsString();
            const QString title = table.FieldByName(QStringLiteral("Title")).AsString();
            const QString mobile = table.FieldByName(QStringLiteral("Mobile")).AsString();
            const QString email = table.FieldByName(QStringLiteral("Email")).AsString();
            env.FullName = fullName.isEmpty() ? env.UserName : fullName;
            env.Title = title;
            env.Mobile = mobile;
            env.Email = email;
        }
        table.Close();
    } catch (const Failure &f) {
        // Closed in the failure path too, so a table that failed part-way is not left open; the
        // message goes both to the user and to the log.
        table.Close();
        takeoff.notify(f.message());
        takeoff.log(QStringLiteral("FillmyUser ") + f.message());
    }
}
