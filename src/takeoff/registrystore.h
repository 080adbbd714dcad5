#pragma once

#include <QString>

#include <memory>

// The seven predefined registry roots, in the order HKEY_CLASSES_ROOT ... HKEY_DYN_DATA.
enum class TRegRoots {
    CLASSES_ROOT,
    CURRENT_USER,
    LOCAL_MACHINE,
    USERS,
    PERFORMANCE_DATA,
    CURRENT_CONFIG,
    DYN_DATA
};

// One open key of a registry store. Value names match without regard to case.
class RegistryKey
{
public:
    virtual ~RegistryKey() = default;
    // Only string values (plain or expandable) count; other types read as missing.
    virtual bool valueExists(const QString &name) const = 0;
    // Empty when the value is missing.
    virtual QString readString(const QString &name) const = 0;
};

// A folder named by a registry value, as this machine reaches it.
struct LocalFolder
{
    QString path;     // the local path; the value unchanged when it cannot be mapped
    QString problem;  // for the user: why the folder cannot be reached; empty when fine
};

// Where Quantra's registry keys are read from: the Windows registry, a Wine prefix's
// system.reg, or a regedit export file. Key paths match without regard to case.
// Quantra is a 32-bit program: under HKEY_LOCAL_MACHINE\SOFTWARE its keys are looked
// up in the 32-bit view (Wow6432Node) first, then in the native one.
class RegistryStore
{
public:
    virtual ~RegistryStore() = default;

    // nullptr when the key does not exist (and canCreate is false) or cannot be
    // opened or created. The file stores create keys in memory only, for the run.
    virtual std::unique_ptr<RegistryKey> openKey(TRegRoots root, const QString &path,
                                                 bool canCreate) = 0;
    // Maps a folder value (a Windows path) to a path on this machine.
    virtual LocalFolder localFolder(const QString &value) const = 0;
    // Which store this is, for the diagnostic log.
    virtual QString description() const = 0;
};
