// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/ApplicationShellFolders.h"

#include <climits>
#include <sys/xattr.h>
#include <unistd.h>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Works out the application's folders from two optional overrides, one for the bundle and one for
// the output folder, and falls back to the executable's folder or the working directory. The
// documents, library and caches paths are built from the output folder on each call, so a new
// override shows at once. Backup exclusion is separate and works on a file attribute.
constexpr char kDefaultOutputFolderName[] = "PlayerOutput";
// Linux keeps user attributes in the "user." namespace; the attribute name follows it.
constexpr char kBackupAttributeName[] = "user.com.apple.MobileBackup";

// The mutex guards both strings; an empty string means that no override is set.
struct ShellFolders
{
    Mutex mutex;
    core::string bundle;
    core::string output;
};

ShellFolders& GetShellFolders()
{
    static ShellFolders folders;
    return folders;
}

core::string ExecutableFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return core::string();
    return GetPathParent(core::string(path, size_t(length)));
}

core::string WorkingDirectory()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof(path)) != nullptr ? core::string(path) : core::string(".");
}
} // namespace

core::string GetAppBundlePath()
{
    ShellFolders& folders = GetShellFolders();
    Mutex::ScopedLock lock(folders.mutex);
    // Returned by value: the caller's copy stays valid after the lock is released.
    return folders.bundle.empty() ? ExecutableFolder() : folders.bundle;
}

void SetAppBundlePath(const char* path)
{
    ShellFolders& folders = GetShellFolders();
    Mutex::ScopedLock lock(folders.mutex);
    folders.bundle = core::string(path != nullptr ? path : "");
}

core::string GetPlayerOutputFolder()
{
    ShellFolders& folders = GetShellFolders();
    Mutex::ScopedLock lock(folders.mutex);
    // The default is computed per call, so it follows a change of the working directory.
    return folders.output.empty() ? JoinPath(WorkingDirectory(), core::string(kDefaultOutputFolderName)) : folders.output;
}

void SetPlayerOutputFolder(const char* path)
{
    ShellFolders& folders = GetShellFolders();
    Mutex::ScopedLock lock(folders.mutex);
    folders.output = core::string(path != nullptr ? path : "");
}

core::string GetAppDocumentsPath()
{
    // Takes no lock itself; GetPlayerOutputFolder does.
    return JoinPath(GetPlayerOutputFolder(), core::string("Documents"));
}

core::string GetAppLibraryPath()
{
    return JoinPath(GetPlayerOutputFolder(), core::string("Library"));
}

core::string GetAppCachesPath()
{
    return JoinPath(GetAppLibraryPath(), core::string("Caches"));
}

bool SetExcludedFromBackup(const char* path, bool excluded)
{
    if (excluded)
    {
        const unsigned char value = 1;
        return ::setxattr(path, kBackupAttributeName, &value, 1, 0) == 0;
    }
    // Removing an attribute the file does not have fails, so clearing twice gives false the second
    // time.
    return ::removexattr(path, kBackupAttributeName) == 0;
}
