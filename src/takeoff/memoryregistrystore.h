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
    // The keys form a tree: each node is a number, linked to its parent by its own name
    // only, and the links and values of all nodes live in two tables of the store. A file
    // with keys nested thousands deep, or millions of keys, costs memory in proportion to its
    // size: no node holds tables of its own. A deleted key is unlinked from its parent and
    // marked, so that nothing is destroyed recursively.
    struct Name
    {
        int node;       // the parent of a link; the owner of a value
        QString folded; // case-folded name
        bool operator==(const Name &other) const { return node == other.node && folded == other.folded; }
    };
    friend size_t qHash(const Name &name, size_t seed) { return qHashMulti(seed, name.node, name.folded); }
    class OpenKey;

    // The node of a path (parts below the root), or -1; with create, made with its parents.
    int findNode(TRegRoots root, const QStringList &parts, bool create);
    int findNode(TRegRoots root, const QStringList &parts) const;
    bool isLive(int node) const { return node >= 0 && size_t(node) < m_deleted.size() && !m_deleted[size_t(node)]; }
    int newNode();

    QHash<Name, int> m_children;        // (parent, name) -> child node
    QHash<Name, QString> m_values;      // (node, value name) -> data
    std::vector<bool> m_deleted;        // by node
    QHash<int, int> m_roots;            // root -> node
};
