#pragma once

#include <QString>

class QFileDevice;

// Makes what was written to an open file durable: the system's cache is written to the disk
// (fsync), so that a power cut after this leaves the bytes in place. Returns an empty text on
// success, else the system's reason.
QString SyncToDisk(QFileDevice &file);

// The same for a folder's entries (a file just created in it), where the system has such a
// thing; an empty text also where it has not.
QString SyncFolderToDisk(const QString &folder);
