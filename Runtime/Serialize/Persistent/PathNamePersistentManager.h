// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The persistent manager of the player: it identifies serialized files by path name. Lookup ignores ASCII
// case; a path keeps the spelling it was first given.
#pragma once

#include <map>

#include "Runtime/Serialize/Persistent/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label);
    ~PathNamePersistentManager() override;

    int FindOrAddExternal(const ExternalFileReference& reference, bool create) override;
    int FindOrAddPath(const core::string& path, bool create) override;
    core::string GetFilePath(int fileIndex) override;
    ExternalFileReference GetExternalFileReference(int fileIndex) override;

private:
    using PathToIndexMap =
        std::map<core::string, int, std::less<core::string>, ManagerAllocator<std::pair<const core::string, int>>>;

    PathToIndexMap m_PathToIndex; // keys are ASCII lower-cased
    dynamic_array<core::string> m_Paths;
};

/// Creates the global manager, installs it as the object model's persistent store and registers the basic
/// type conversions of the type-tree reader. Main thread, at engine start-up before anything loads.
PathNamePersistentManager* CreatePersistentManager();
/// Destroys the global manager (nothing when there is none); main thread, at shutdown.
void DestroyPersistentManager();
/// The global manager, or null before CreatePersistentManager and after DestroyPersistentManager; any thread.
PathNamePersistentManager* GetPersistentManager();
/// Registers the two built-in path redirects the built-in resource files open through; main thread, right
/// after CreatePersistentManager.
void RegisterBuiltinPathRemaps(const core::string& applicationFolder);
