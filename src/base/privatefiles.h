#pragma once

#include <QString>

class QFile;

// The program's private files (write-back backups and records, the logs) and their folders
// are the user's alone: folders 0700, files 0600, never reached through a link, and a record
// is trusted only when it lies, as this user's own file, in such a folder. Off Unix the system's
// own protection of the user's folders stands; the checks say yes there.

// Why folder is not one only this user can write: a link at its name, not a folder, another
// user's, or open to others for writing. Empty when it is (or when it is missing and missingOk).
QString PrivateFolderProblem(const QString &folder, bool missingOk = false);

// Why fileName is not this user's own regular file that only they can write; empty when it is.
QString PrivateFileProblem(const QString &fileName);

// Makes folder with its missing parents, each new one 0700. Throws Failure naming the folder
// when it cannot, or when folder itself is not one only this user can write (see above).
void MakePrivateFolder(const QString &folder);

// Opens fileName for writing, 0600 when it is created, never through a link at its name;
// exclusive: a file already there is refused. Returns an empty text on success, else why.
QString CreatePrivateFile(QFile &file, const QString &fileName, bool exclusive = true);
