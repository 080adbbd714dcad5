/*
 * Keeps a registry tree in memory as numbered nodes. splitKeyPath turns a backslash path into
 * components, and findNode walks or builds the chain of (parent, case-folded name) links that
 * starts at a root's node. The mutators store or remove values keyed by (node, folded name).
 * Deleting a key only unlinks it and marks its node, so node numbers are never reused. openKey
 * tries the paths that viewPaths lists and returns OpenKey handles that read through the store.
 */
#include "takeoff/memoryregistrystore.h"

namespace {

// Names compare by Unicode case folding, so "Software" and "SOFTWARE" reach the same key or value.
QString foldedName(const QString &name)
{
    return name.toCaseFolded();
}

} // namespace

// An open key names its node; a key deleted meanwhile is unlinked, and reads through it then
// find what the node still holds, as a handle to a deleted Windows key would.
class MemoryRegistryStore::OpenKey : public RegistryKey
{
public:
    // The handle keeps a reference to the store, so the store must outlive it; values written
    // after opening are seen through it.
    OpenKey(const MemoryRegistryStore &store, int node)
        : m_store(store)
        , m_node(node)
    {}

    bool valueExists(const QString &name) const override
    {
        return m_store.isLive(m_node) && m_store.m_values.contains(Name{m_node, foldedName(name)});
    }

    QString readString(const QString &name) const override
    {
        if (!m_store.isLive(m_node))
            return QString();
        return m_store.m_values.value(Name{m_node, foldedName(name)});
    }

private:
    const MemoryRegistryStore &m_store;
    int m_node;
};

// Example: "\A\B\" gives [A, B], "\" gives an empty list (the root itself), and A, two
// backslashes, B gives nullopt because of its empty middle component.
std::optional<QStringList> MemoryRegistryStore::splitKeyPath(const QString &path)
{
    QString p = path;
    if (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    if (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.isEmpty())
        return QStringList();
    QStringList parts = p.split(QLatin1Char('\\'));
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
    }
    return parts;
}

int MemoryRegistryStore::findNode(TRegRoots root, const QStringList &parts) const
{
    // A root that was never written to has no node yet, so every path under it gives -1; an empty
    // parts list returns the root's own node.
    int node = m_roots.value(static_cast<int>(root), -1);
    for (const QString &part : parts) {
        if (node < 0)
            return -1;
        node = m_children.value(Name{node, foldedName(part)}, -1);
    }
    return node;
}

// Node numbers are indices into m_deleted and only grow.
int MemoryRegistryStore::newNode()
{
    m_deleted.push_back(false);
    return int(m_deleted.size()) - 1;
}

int MemoryRegistryStore::findNode(TRegRoots root, const QStringList &parts, bool create)
{
    if (!create)
        return std::as_const(*this).findNode(root, parts);
    auto rootIt = m_roots.find(static_cast<int>(root));
    if (rootIt == m_roots.end())
        rootIt = m_roots.insert(static_cast<int>(root), newNode());
    int node = *rootIt;
    for (const QString &part : parts) {
        Name link{node, foldedName(part)};
        const auto child = m_children.constFind(link);
        if (child != m_children.cend()) {
            node = *child;
            continue;
        }
        const int created = newNode();
        m_children.insert(std::move(link), created);
        node = created;
    }
    return node;
}

bool MemoryRegistryStore::createKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return false;
    findNode(root, *parts, true);
    return true;
}

void MemoryRegistryStore::setString(TRegRoots root, const QString &path, const QString &name,
                                    const QString &value)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const int node = findNode(root, *parts, true);
    m_values.insert(Name{node, foldedName(name)}, value);
}

void MemoryRegistryStore::deleteKey(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    // The parent is looked up without creating it, so deleting under a missing key changes
    // nothing.
    const int parent = findNode(root, parts->mid(0, parts->size() - 1));
    if (parent < 0)
        return;
    const int node = m_children.take(Name{parent, foldedName(parts->constLast())});
    // The keys below it become unreachable with it; an open handle reads no values.
    if (node > 0)
        m_deleted[size_t(node)] = true;
}

void MemoryRegistryStore::deleteValue(TRegRoots root, const QString &path, const QString &name)
{
    const auto parts = splitKeyPath(path);
    if (!parts || parts->isEmpty())
        return;
    const int node = findNode(root, *parts);
    if (node >= 0)
        m_values.remove(Name{node, foldedName(name)});
}

bool MemoryRegistryStore::hasKey(TRegRoots root, const QString &path) const
{
    const auto parts = splitKeyPath(path);
    return parts && !parts->isEmpty() && findNode(root, *parts) >= 0;
}

QStringList MemoryRegistryStore::viewPaths(TRegRoots root, const QString &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return {};
    QStringList paths;
    // Only paths at least two deep are redirected, so SOFTWARE itself and anything already under
    // Wow6432Node are tried as given. Example: SOFTWARE\X gives SOFTWARE\Wow6432Node\X, then
    // SOFTWARE\X.
    if (root == TRegRoots::LOCAL_MACHINE && parts->size() >= 2
        && parts->at(0).compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0
        && parts->at(1).compare(QLatin1String("Wow6432Node"), Qt::CaseInsensitive) != 0) {
        QStringList redirected = *parts;
        redirected.insert(1, QStringLiteral("Wow6432Node"));
        paths << redirected.join(QLatin1Char('\\'));
    }
    paths << parts->join(QLatin1Char('\\'));
    return paths;
}

std::unique_ptr<RegistryKey> MemoryRegistryStore::openKey(TRegRoots root, const QString &path,
                                                          bool canCreate)
{
    const QStringList candidates = viewPaths(root, path);
    for (const QString &candidate : candidates) {
        const int node = std::as_const(*this).findNode(root, *splitKeyPath(candidate));
        // The empty path finds the root's node but is skipped, so a root itself is never opened.
        if (node >= 0 && !splitKeyPath(candidate)->isEmpty())
            return std::make_unique<OpenKey>(*this, node);
    }
    // When no candidate exists, only the last one, the unredirected path, is created. Example:
    // opening SOFTWARE\X with canCreate on an empty store creates SOFTWARE\X.
    if (!canCreate || candidates.isEmpty() || !createKey(root, candidates.constLast()))
        return nullptr;
    return std::make_unique<OpenKey>(*this, findNode(root, *splitKeyPath(candidates.constLast()), true));
}

LocalFolder MemoryRegistryStore::localFolder(const QString &value) const
{
    return LocalFolder{value, QString()};
}

QString MemoryRegistryStore::description() const
{
    return QStringLiteral("registry held in memory");
}
