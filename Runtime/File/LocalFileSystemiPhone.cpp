// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/LocalFileSystemiPhone.h"

#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/BasicString.h"

// Takes the application folders from the application shell and turns two file flags into the
// backup-exclusion attribute; all other file work is inherited from the POSIX handler.
bool LocalFileSystemiPhone::SetFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    const uint32_t backupFlags = kFileFlagExcludeFromBackup | kFileFlagDontBackup;
    if ((mask & backupFlags) == 0)
        return true;
    const bool exclude = (value & backupFlags) != 0;
    // Clearing needs kFileFlagDontBackup in the mask: mask 1 with value 0 changes nothing and
    // still succeeds.
    if (!exclude && (mask & kFileFlagDontBackup) == 0)
        return true;
    return SetExcludedFromBackup(path, exclude);
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return GetAppBundlePath();
}

core::string LocalFileSystemiPhone::GetApplicationContentsPath()
{
    return GetApplicationPath();
}

core::string LocalFileSystemiPhone::GetCachesPath()
{
    return GetAppCachesPath();
}

core::string LocalFileSystemiPhone::GetUserLibraryPath()
{
    return GetAppLibraryPath();
}
