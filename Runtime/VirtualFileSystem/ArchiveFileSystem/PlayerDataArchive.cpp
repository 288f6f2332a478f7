// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Installing the player data archive: the file system's local side (the handler chain) is in
// Runtime/File; the archive handler it installs lives here, so the function that names it does too.
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

namespace
{
FileSystemHandler* CreatePlayerDataArchive(MemLabelId label, const char* dataFolder)
{
    return KORVA_NEW(ArchiveFileSystem, label)(label, dataFolder);
}
} // namespace

bool FileSystem::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileSystemHandler* handler = InstallPlayerDataArchiveHandler(dataFolder, archivePath, CreatePlayerDataArchive);
    if (handler == nullptr)
        return false;
    // Another kind of handler here means the low-level installation was used with another factory.
    KORVA_FAIL_COND_V(std::strcmp(handler->GetName(), "Archive") != 0, false,
                      "The player data archive handler of this file system is not an archive handler");
    if (!static_cast<ArchiveFileSystem*>(handler)->Mount(archivePath, nullptr))
    {
        PrintConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}
