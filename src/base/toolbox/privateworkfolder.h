#pragma once

#include <QString>
#include <QStringList>

// The working folder of one run: a folder of its own, created exclusively with owner-only
// rights and a unique name "<base>-<process id>-XXXXXX" under $XDG_RUNTIME_DIR (else the
// temporary folder), so that other users and other runs never see or share its files.
// The folder stays locked while the run lasts; a run that was killed leaves it behind, and the
// next start removes such folders: only those of this user, of this program's name pattern,
// whose process is gone and whose lock nobody holds.
class PrivateWorkFolder
{
public:
    PrivateWorkFolder() = default;
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder &) = delete;
    PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;

    // $XDG_RUNTIME_DIR when it names a folder, else the system's temporary folder.
    static QString defaultRoot();

    // Removes the stale folders of baseName under root, then creates this run's folder.
    // Returns false (with errorString()) when the folder cannot be created.
    bool create(const QString &root, const QString &baseName);
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    // Deletes the folder with everything in it, never following a symbolic link: a link
    // planted inside is removed, not what it points to. Also run by the destructor.
    void remove();

    // The stale folders of baseName under root, removed; returns their paths.
    static QStringList removeStale(const QString &root, const QString &baseName);

    // Deletes a folder tree without following links (the folder itself must not be a link).
    // Returns false when something could not be deleted.
    static bool removeTree(const QString &folder);

private:
    QString m_path;
    QString m_error;
    int m_lock = -1;
};
