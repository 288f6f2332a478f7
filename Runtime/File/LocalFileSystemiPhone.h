// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The local handler of the player: POSIX file operations, with the application folders taken from
// the application shell and file flags that mark files to be excluded from device backup.
#pragma once

#include "Runtime/File/LocalFileSystemPosix.h"

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    /// Flags 1 or 8 in the mask (with 1 or 8 in the value, or 8 in the mask) set or remove the
    /// backup-exclusion attribute and answer whether that worked; anything else answers true.
    bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) override;

    /// The application bundle.
    core::string GetApplicationPath() override;
    /// The bundle itself: its "Data" folder lies directly inside it.
    core::string GetApplicationContentsPath() override;
    core::string GetCachesPath() override;
    core::string GetUserLibraryPath() override;
};
