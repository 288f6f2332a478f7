// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/WellKnownFolders.h"

#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Derives the data, documents and caches folders from the application's paths; the last two share
// a helper that creates a missing folder and answers with an empty path when the input is empty or
// creation fails.
core::string ExistingOrCreatedFolder(const core::string& folder)
{
    if (folder.empty())
        return core::string();
    if (IsDirectoryCreated(folder) || CreateDirectoryRecursive(folder))
        return folder;
    return core::string();
}
} // namespace

core::string GetDataFolder()
{
    return JoinPath(GetApplicationFolder(), core::string("Data"));
}

core::string GetDocumentsFolder()
{
    return ExistingOrCreatedFolder(GetAppDocumentsPath());
}

core::string GetCachesFolder()
{
    return ExistingOrCreatedFolder(GetAppCachesPath());
}
