/*
 * Reads string values from the Windows registry through owned key handles. openKey resolves the
 * root, tries the 32-bit view and then the native view, and wraps the handle in a WindowsKey that
 * closes it on destruction. Folder values are taken as local paths with no mapping.
 */
#include "takeoff/windowsregistrystore.h"

#ifdef Q_OS_WIN

#include <QDir>

#include <qt_windows.h>

namespace {

// The pointer aims into s's own buffer, so it is valid only while s lives; temporaries passed in a
// call last until the call returns.
LPCWSTR wide(const QString &s)
{
    return reinterpret_cast<LPCWSTR>(s.utf16());
}

HKEY rootHandle(TRegRoots root)
{
    switch (root) {
    case TRegRoots::CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case TRegRoots::CURRENT_USER: return HKEY_CURRENT_USER;
    case TRegRoots::LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case TRegRoots::USERS: return HKEY_USERS;
    case TRegRoots::PERFORMANCE_DATA: return HKEY_PERFORMANCE_DATA;
    case TRegRoots::CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    case TRegRoots::DYN_DATA: return HKEY_DYN_DATA;
    }
    // Reached only for a value outside the enumerators.
    return HKEY_LOCAL_MACHINE;
}

class WindowsKey : public RegistryKey
{
public:
    explicit WindowsKey(HKEY key) : m_key(key) {}
    ~WindowsKey() override { RegCloseKey(m_key); }
    // Copying is deleted so each handle is closed exactly once.
    WindowsKey(const WindowsKey &) = delete;
    WindowsKey &operator=(const WindowsKey &) = delete;

    bool valueExists(const QString &name) const override
    {
        DWORD type = 0;
        // Only string and expandable-string values count as present, so a value of another type
        // under the same name reads as missing.
        return RegQueryValueExW(m_key, wide(name), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS
               && (type == REG_SZ || type == REG_EXPAND_SZ);
    }

    QString readString(const QString &name) const override
    {
        DWORD type = 0;
        DWORD size = 0;
        // The first query only asks for the size in bytes.
        if (RegQueryValueExW(m_key, wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS
            || (type != REG_SZ && type != REG_EXPAND_SZ))
            return QString();
        // The value may change between the two calls: retry while it grows.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Two spare zero bytes keep the text terminated even when the stored value lacks its
            // terminator.
            QByteArray buffer(qsizetype(size) + 2, '\0');
            DWORD got = size;
            const LONG rc = RegQueryValueExW(m_key, wide(name), nullptr, &type,
                                             reinterpret_cast<LPBYTE>(buffer.data()), &got);
            if (rc == ERROR_MORE_DATA) {
                // On ERROR_MORE_DATA got holds the size now needed; after four such rounds the
                // read gives up with an empty string.
                size = got;
                continue;
            }
            if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
                return QString();
            QString s = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.constData()),
                                           qsizetype(got / sizeof(wchar_t)));
            while (s.endsWith(QChar(0)))
                s.chop(1);
            return s;
        }
        return QString();
    }

private:
    HKEY m_key;
};

} // namespace

std::unique_ptr<RegistryKey> WindowsRegistryStore::openKey(TRegRoots root, const QString &path,
                                                           bool canCreate)
{
    QString p = path;
    // A leading backslash is dropped so "\Software\X" and "Software\X" open the same key.
    if (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    const HKEY base = rootHandle(root);
    for (const REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(0)}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(base, wide(p), 0, KEY_READ | view, &key) == ERROR_SUCCESS)
            return std::make_unique<WindowsKey>(key);
    }
    if (canCreate) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(base, wide(p), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WOW64_32KEY, nullptr, &key, nullptr) == ERROR_SUCCESS)
            return std::make_unique<WindowsKey>(key);
    }
    return nullptr;
}

LocalFolder WindowsRegistryStore::localFolder(const QString &value) const
{
    return LocalFolder{value, QString()};
}

QString WindowsRegistryStore::description() const
{
    return QStringLiteral("Windows registry");
}

#endif
