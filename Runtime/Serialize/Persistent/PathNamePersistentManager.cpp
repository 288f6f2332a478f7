// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"

#include <atomic>

#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Stored with release and loaded with acquire ordering, so a thread that sees the pointer also
// sees the fully constructed manager.
std::atomic<PathNamePersistentManager*> s_PersistentManager{nullptr};
}

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label), m_Paths(label) {}

PathNamePersistentManager::~PathNamePersistentManager() = default;

// The returned index addresses both m_Paths here and the base class's file table, so each new path
// must add exactly one slot to each. Slots are not removed here, which keeps handed-out indices
// valid. An unknown path gives -1 when `create` is false.
int PathNamePersistentManager::FindOrAddPath(const core::string& path, bool create)
{
    core::string key = core::ToLower(path);
    const auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_Paths.size());
    m_PathToIndex.emplace(std::move(key), index);
    m_Paths.push_back(path);
    AddFileSlot();
    return static_cast<int>(m_Paths.size()) - 1;
}

int PathNamePersistentManager::FindOrAddExternal(const ExternalFileReference& reference, bool create)
{
    // The player identifies files by path alone; the GUID and type are carried, not compared.
    return FindOrAddPath(reference.m_Path, create);
}

// Only the path is filled in; the other members keep their defaults, in line with files being
// identified by path alone.
ExternalFileReference PathNamePersistentManager::GetExternalFileReference(int fileIndex)
{
    ExternalFileReference reference;
    reference.m_Path = GetFilePath(fileIndex);
    return reference;
}

core::string PathNamePersistentManager::GetFilePath(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_Paths.size()))
        return core::string();
    return m_Paths[fileIndex];
}

PathNamePersistentManager* GetPersistentManager()
{
    return s_PersistentManager.load(std::memory_order_acquire);
}

// CreatePersistentManager must have run, since the manager pointer is used without a null test.
void RegisterBuiltinPathRemaps(const core::string& applicationFolder)
{
    PathNamePersistentManager* manager = GetPersistentManager();
    manager->SetPathRemap("library/korva default resources", JoinPath(applicationFolder, "Data/korva default resources"));
    // Remap lookup ignores case, so any spelling of this path resolves to the mixed-case one given
    // as the replacement, which ResolvePath returns as it stands.
    manager->SetPathRemap(core::ToLower("Resources/korva_builtin_extra"), "Resources/korva_builtin_extra");
}

PathNamePersistentManager* CreatePersistentManager()
{
    PathNamePersistentManager* manager = KORVA_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
    s_PersistentManager.store(manager, std::memory_order_release);
    // From here the object model resolves IDs through this manager, so it is installed only once
    // construction is complete.
    SetPersistentObjectStore(manager);
    RegisterBasicTypeConversions(&GetTypeForClassID);
    return manager;
}

void DestroyPersistentManager()
{
    // The exchange empties the global first, so GetPersistentManager already returns null while
    // the manager is being torn down, and a second call finds nothing to destroy.
    PathNamePersistentManager* manager = s_PersistentManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    SetPersistentObjectStore(nullptr);
    KORVA_DELETE(manager, kMemManager);
}
