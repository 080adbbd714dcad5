#pragma once

#include <QString>

struct TAppRec;

// What the preferences dialog holds when the user leaves it with OK.
struct TPreferenceValues
{
    bool FlatLocation = false;
    double NodeTrunc = 12;      // the number edit's value, not yet truncated
    bool MustHaveExport = false;
    bool IncLabor = false;
    bool IncLaborL1 = false;
    bool IncMaterial = false;
    int ContactIndex = -1;      // selected entry of the contact type list (0 ... 3); -1 none
    bool AutoFE = false;
    QString FE_Left;
    QString FE_Right;
    QString Inbox;              // the inbox edit's text, as typed or browsed
    bool SaveLog = false;
    bool ShowXml = false;
    bool INCMILELOG = false;
    bool INCREFLOG = false;
    int MileIndex = -1;         // selected milestone entry; -1 when typed text selects none
};

enum class InboxChange {
    Unchanged,   // the edit still showed the inbox folder
    Existing,    // a new inbox folder that was already there
    Created,     // a new inbox folder, created with its missing parents
    Failed,      // could not be created: the default inbox folder is used instead
};

struct PreferencesOutcome
{
    // A setting the working tables are built from changed: the project must be opened again.
    bool reopenProject = false;
    InboxChange inbox = InboxChange::Unchanged;
    QString inboxError;         // the system's reason, when the inbox could not be created
    QString refusedInbox;       // the folder that could not be created

    // "Path created: <folder>"; or "Unable to create folder", CR LF, the folder and the
    // reason, and the folder used instead; empty when there is nothing to tell.
    QString inboxMessage(const TAppRec &appRec) const;
};

// The inbox folder below parent: parent without its trailing separator, then "MVInbox".
QString InboxBelow(const QString &parent);

// The number edit's value as NodeTrunc: truncated to a whole number, 10 outside 8 ... 24.
int NodeTruncFrom(double value);

// Creates folder with all its missing parents. False with the system's reason when it cannot.
bool CreateFolderPath(const QString &folder, QString *reason);

// Stores the dialog's values into appRec, the way Edit > Preferences applies them on OK,
// and creates a newly chosen inbox folder. Nothing is shown here: the caller reports the
// inbox outcome and re-opens the project when asked to.
PreferencesOutcome ApplyPreferences(TAppRec &appRec, const TPreferenceValues &values);
