#pragma once

#include "takeoff/registrystore.h"

#include <QHash>
#include <QStringList>

#include <optional>

// A registry held in memory. The file stores load their files into it; tests fill it
// directly. Folder values are taken as they are.
class MemoryRegistryStore : public RegistryStore
{
public:
    // Key paths as written in the registry (backslashes, any case). One leading and
    // one trailing backslash are ignored; an empty component makes the path invalid.
    static std::optional<QStringList> splitKeyPath(const QString &path);

    // Creates the key with its parents; false for an invalid path.
    bool createKey(TRegRoots root, const QString &path);
    // Creates the key when needed, then stores a string value.
    void setString(TRegRoots root, const QString &path, const QString &name,
                   const QString &value);
    // Deletes the key with every key below it.
    void deleteKey(TRegRoots root, const QString &path);
    void deleteValue(TRegRoots root, const QString &path, const QString &name);
    // Exactly this path, without the 32-bit view's redirection.
    bool hasKey(TRegRoots root, const QString &path) const;

    std::unique_ptr<RegistryKey> openKey(TRegRoots root, const QString &path,
                                         bool canCreate) override;
    LocalFolder localFolder(const QString &value) const override;
    QString description() const override;

    // What openKey tries, in order: for HKEY_LOCAL_MACHINE\SOFTWARE\X first
    // SOFTWARE\Wow6432Node\X, then the path itself.
    static QStringList viewPaths(TRegRoots root, const QString &path);

private:
    struct Value
    {
        QString name;
        QString data;
    };
    struct Key
    {
        QString path;
        QHash<QString, Value> values; // by case-folded name
    };
    class OpenKey;

    static QString foldedKey(TRegRoots root, const QStringList &parts);
    const Key *findKey(const QString &folded) const;

    QHash<QString, Key> m_keys; // by root and case-folded path
};
