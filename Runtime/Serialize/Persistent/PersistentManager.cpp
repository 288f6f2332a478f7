// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// File table, path remaps, translation maps and instance-ID translation of the persistent manager.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>

#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/StringComparison.h"

void LoadProgress::Step()
{
    done = std::min(done + 1.0f, total);
    if (progressOut != nullptr)
        *progressOut = total == 0.0f ? 1.0f : done * scale / total;
}

PersistentManager::PersistentManager(MemLabelId label)
    : m_Files(label), m_GlobalToLocal(label), m_LocalToGlobal(label), m_Remapper(KORVA_NEW(InstanceIDRemapper, kMemSerialization)()),
      m_PathRemaps(label), m_IntegrationTable(label), m_MemLabel(label)
{
}

PersistentManager::~PersistentManager()
{
    Mutex::ScopedLock lock(m_FileMutex);
    KORVA_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
}

void PersistentManager::Lock(LockFlags flags)
{
    if (flags & kLockFileMutex)
        m_FileMutex.Lock();
    if (flags & kLockIntegrationMutex)
        m_IntegrationMutex.Lock();
}

void PersistentManager::Unlock(LockFlags flags)
{
    if (flags & kLockIntegrationMutex)
        m_IntegrationMutex.Unlock();
    if (flags & kLockFileMutex)
        m_FileMutex.Unlock();
}

void PersistentManager::AddFileSlot()
{
    Mutex::ScopedLock lock(m_FileMutex);
    m_Files.push_back(FileEntry());
    m_GlobalToLocal.emplace_back(m_MemLabel);
    m_LocalToGlobal.emplace_back(m_MemLabel);
}

void PersistentManager::SetMapValue(SortedIntMap& map, int32_t key, int32_t value)
{
    IntPair* position = std::lower_bound(map.begin(), map.end(), key, [](const IntPair& pair, int32_t k) { return pair.first < k; });
    if (position != map.end() && position->first == key)
        position->second = value;
    else
        map.insert(position, IntPair(key, value));
}

int PersistentManager::LookupMapValue(const SortedIntMap& map, int32_t key)
{
    const IntPair* position =
        std::lower_bound(map.begin(), map.end(), key, [](const IntPair& pair, int32_t k) { return pair.first < k; });
    return position != map.end() && position->first == key ? position->second : -1;
}

int PersistentManager::LookupLocalToGlobal(int fileIndex, int fileID) const
{
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_LocalToGlobal.size()))
        return -1;
    return LookupMapValue(m_LocalToGlobal[fileIndex], fileID);
}

int PersistentManager::LookupGlobalToLocal(int fileIndex, int globalIndex) const
{
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_GlobalToLocal.size()))
        return -1;
    return LookupMapValue(m_GlobalToLocal[fileIndex], globalIndex);
}

size_t PersistentManager::FindRemapPosition(const char* path) const
{
    const PathRemap* position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                                                 [](const PathRemap& remap, const char* p) { return StrICmp(remap.path.c_str(), p) < 0; });
    return static_cast<size_t>(position - m_PathRemaps.begin());
}

void PersistentManager::SetPathRemap(const core::string& path, const core::string& replacement)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const size_t position = FindRemapPosition(path.c_str());
    const bool exists = position < m_PathRemaps.size() && StrICmp(m_PathRemaps[position].path.c_str(), path.c_str()) == 0;
    if (replacement.empty())
    {
        if (exists)
            m_PathRemaps.erase(m_PathRemaps.begin() + position);
        return;
    }
    // The first redirect of a path wins; a second one is dropped.
    if (!exists)
        m_PathRemaps.insert(m_PathRemaps.begin() + position, PathRemap{path, replacement});
}

core::string PersistentManager::ResolvePath(const core::string& path)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const size_t position = FindRemapPosition(path.c_str());
    if (position < m_PathRemaps.size() && StrICmp(m_PathRemaps[position].path.c_str(), path.c_str()) == 0)
        return m_PathRemaps[position].replacement;
    return MakeAbsolutePath(path);
}

InstanceID PersistentManager::PathAndLocalIDToInstanceID(const char* path, int64_t localID)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const int index = FindOrAddPath(core::string(path), true);
    return m_Remapper->GlobalReferenceToInstanceID(GlobalFileReference{index, localID});
}

void PersistentManager::LocalReferenceToInstanceID(int fileIndex, const LocalFileReference& reference, InstanceID* outID, LockFlags flags)
{
    if (reference.m_PathID == 0)
    {
        *outID = kInstanceIDNone;
        return;
    }
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    const int file = fileIndex == -1 ? m_ActiveReadFile : fileIndex;
    int globalIndex = file;
    if (reference.m_FileID != 0)
    {
        // Outside a read (no file) every file ID is unknown: the reference is null.
        globalIndex = LookupLocalToGlobal(file, reference.m_FileID);
        if (globalIndex == -1)
        {
            *outID = kInstanceIDNone;
            return;
        }
    }
    *outID = m_Remapper->GlobalReferenceToInstanceID(GlobalFileReference{globalIndex, reference.m_PathID});
}

InstanceID PersistentManager::FileReferenceToInstanceID(const LocalFileReference& reference)
{
    InstanceID id = kInstanceIDNone;
    LocalReferenceToInstanceID(-1, reference, &id, kLockFlagNone);
    return id;
}

LocalFileReference PersistentManager::InstanceIDToFileReference(InstanceID id)
{
    LocalFileReference reference;
    InstanceIDToLocalReference(id, &reference);
    return reference;
}

void PersistentManager::InstanceIDToLocalReference(InstanceID id, LocalFileReference* outReference)
{
    Mutex::ScopedLock lock(m_FileMutex);
    *outReference = LocalFileReference();
    GlobalFileReference global;
    // No file is being written: there is no file the reference could be relative to.
    if (id == kInstanceIDNone || m_ActiveWriteFile == -1 || !m_Remapper->InstanceIDToGlobalReference(id, &global))
        return;
}
