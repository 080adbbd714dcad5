#pragma once

#include "takeoff/registrystore.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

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
    // The keys form a tree, each node holding its own name only: a file with keys nested
    // thousands deep costs memory in proportion to its size, not to the square of the depth.
    // Nodes live in one list and are never freed before the store (a deleted key is unlinked
    // from its parent), so that nothing is destroyed recursively.
    struct Key
    {
        QHash<QString, int> children;   // by case-folded name: index into m_nodes
        QHash<QString, Value> values;   // by case-folded name
    };
    class OpenKey;

    // The node of a path (parts below the root), or -1; with create, made with its parents.
    int findNode(TRegRoots root, const QStringList &parts, bool create);
    int findNode(TRegRoots root, const QStringList &parts) const;
    const Key *keyAt(int node) const { return node >= 0 && node < int(m_nodes.size()) ? &m_nodes[node] : nullptr; }

    std::vector<Key> m_nodes;
    QHash<int, int> m_roots;            // root -> node
};
