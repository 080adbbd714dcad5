#pragma once

namespace db { class Session; }
class TakeoffState;

// Fills FullName, Title, Mobile and Email of takeoff.env from Quantra's user table
// (Users.db in the data folder's System folder), looking UserName up by the first
// field of the table's primary index. A user table with one column gives FullName =
// UserName and empties the rest; a user found without a full name gets UserName as
// FullName; a user not found leaves the four fields as they were. A table that cannot
// be read is shown through takeoff.notify() and logged; the fields stay as they were.
void FillmyUser(db::Session &session, TakeoffState &takeoff);
