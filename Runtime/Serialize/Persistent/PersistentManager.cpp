// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// File table, path remaps, translation maps and instance-ID translation of the persistent manager.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/StringComparison.h"

// Translates between three ways of naming a stored object: an instance ID, a global file index
// with a local ID, and a file ID relative to one particular file. The remapper links the first
// two, while a pair of sorted maps per file links global indices and file IDs in both directions.
// RegisterExternals fills those maps from an open file, writing extends them on demand, and
// unloading clears them. The active read and write files tell translations which file a relative
// reference belongs to. The file mutex guards the shared tables, and methods here call each other
// while holding it, so it has to be recursive.
void LoadProgress::Step()
{
    // Clamped so that extra steps cannot push the reported value past the end.
    done = std::min(done + 1.0f, total);
    // With scale 0.5 and total 4, the second step reports 2 * 0.5 / 4 = 0.25. A total of zero
    // reports 1 instead of dividing by zero.
    if (progressOut != nullptr)
        *progressOut = total == 0.0f ? 1.0f : done * scale / total;
}

PersistentManager::PersistentManager(MemLabelId label)
    : m_Files(label), m_GlobalToLocal(label), m_LocalToGlobal(label),
      m_Remapper(KORVA_NEW(InstanceIDRemapper, kMemSerialization)()), m_PathRemaps(label), m_IntegrationTable(label),
      m_MemLabel(label)
{
}

// Destroyed-object records are dropped along with the files, and the remapper, which this class
// owns, goes last.
PersistentManager::~PersistentManager()
{
    Mutex::ScopedLock lock(m_FileMutex);
    for (FileEntry& entry : m_Files)
        CloseFileEntry(entry, true);
    KORVA_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
}

// The file mutex is taken before the integration mutex, and Unlock releases them in reverse. Code
// needing both must keep this order, or two threads can each wait for the mutex the other holds.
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

// The three arrays grow together because one file index addresses all of them. Growing may move
// the elements, so references into these arrays do not survive this call.
void PersistentManager::AddFileSlot()
{
    Mutex::ScopedLock lock(m_FileMutex);
    m_Files.push_back(FileEntry());
    m_GlobalToLocal.emplace_back(m_MemLabel);
    m_LocalToGlobal.emplace_back(m_MemLabel);
}

// Keeps the map sorted by key with no duplicates, which the binary searches rely on. Setting key 3
// in a map with keys 1 and 4 inserts between them; setting key 4 overwrites its value.
void PersistentManager::SetMapValue(SortedIntMap& map, int32_t key, int32_t value)
{
    IntPair* position =
        std::lower_bound(map.begin(), map.end(), key, [](const IntPair& pair, int32_t k) { return pair.first < k; });
    if (position != map.end() && position->first == key)
        position->second = value;
    else
        map.insert(position, IntPair(key, value));
}

// Returns -1 for a missing key, which cannot be confused with a stored value because file indices
// and file IDs start at 0.
int PersistentManager::LookupMapValue(const SortedIntMap& map, int32_t key)
{
    const IntPair* position =
        std::lower_bound(map.begin(), map.end(), key, [](const IntPair& pair, int32_t k) { return pair.first < k; });
    return position != map.end() && position->first == key ? position->second : -1;
}

// An index outside the table, including the -1 that stands for no active file, gives -1 just like
// an unknown file ID.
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

// Returns the first position whose path is not less than `path`, ignoring case. That can be the
// end of the array or a different path, so callers must compare before treating it as a match;
// otherwise it is the place to insert.
size_t PersistentManager::FindRemapPosition(const char* path) const
{
    const PathRemap* position =
        std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                         [](const PathRemap& remap, const char* p) { return StrICmp(remap.path.c_str(), p) < 0; });
    return static_cast<size_t>(position - m_PathRemaps.begin());
}

// An empty replacement removes the redirect, if there is one. To change an existing redirect it
// must be removed first.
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
    // A replacement is returned exactly as registered and is not looked up again, so redirects do
    // not chain. Only paths without a redirect are made absolute.
    if (position < m_PathRemaps.size() && StrICmp(m_PathRemaps[position].path.c_str(), path.c_str()) == 0)
        return m_PathRemaps[position].replacement;
    return MakeAbsolutePath(path);
}

// File ID n stands for entry n - 1 of the external list, because file ID 0 is reserved for the
// file itself. The file at `fileIndex` must be open.
void PersistentManager::RegisterExternals(int fileIndex)
{
    const int32_t count = m_Files[fileIndex].file->GetExternalReferenceCount();
    for (int32_t n = 1; n <= count; ++n)
    {
        // FindOrAddExternal may add slots and move the file table: the file is fetched by index each time.
        const int globalIndex = FindOrAddExternal(m_Files[fileIndex].file->GetExternalReference(n - 1), true);
        SetMapValue(m_GlobalToLocal[fileIndex], globalIndex, n);
        SetMapValue(m_LocalToGlobal[fileIndex], n, globalIndex);
    }
    // Written after the externals, so that if the file lists itself, its own index still maps to
    // file ID 0 when references are written.
    SetMapValue(m_GlobalToLocal[fileIndex], fileIndex, 0);
    SetMapValue(m_LocalToGlobal[fileIndex], 0, fileIndex);
}

// Neither the file nor the object has to exist: an unknown path gets a slot and an unknown pair
// gets an ID, without opening anything.
InstanceID PersistentManager::PathAndLocalIDToInstanceID(const char* path, int64_t localID)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const int index = FindOrAddPath(core::string(path), true);
    return m_Remapper->GlobalReferenceToInstanceID(GlobalFileReference{index, localID});
}

void PersistentManager::LocalReferenceToInstanceID(int fileIndex, const LocalFileReference& reference, InstanceID* outID,
                                                   LockFlags flags)
{
    // A path ID of 0 is the null reference, whatever its file ID, and is answered without taking
    // the lock.
    if (reference.m_PathID == 0)
    {
        *outID = kInstanceIDNone;
        return;
    }
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    // A file index of -1 means the file now being read. If there is none, a reference with file ID
    // 0 keeps global index -1, which the remapper turns into the null ID.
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

// The result is relative to the active write file, so the same ID can give different file IDs
// while different files are written. It also has a side effect: naming an object of a file not
// referenced so far adds that file to the external list.
void PersistentManager::InstanceIDToLocalReference(InstanceID id, LocalFileReference* outReference)
{
    Mutex::ScopedLock lock(m_FileMutex);
    *outReference = LocalFileReference();
    GlobalFileReference global;
    if (id == kInstanceIDNone || !m_Remapper->InstanceIDToGlobalReference(id, &global))
        return;
    // Without a file being written there is nothing the reference could be relative to: it stays null.
    if (m_ActiveWriteFile == -1 || m_Files[m_ActiveWriteFile].file == nullptr)
        return;
    int fileID = LookupMapValue(m_GlobalToLocal[m_ActiveWriteFile], global.fileIndex);
    if (fileID == -1)
    {
        SerializedAssetFile* file = m_Files[m_ActiveWriteFile].file;
        file->AddExternalReference(GetExternalFileReference(global.fileIndex));
        // The new external is the last in the list and file IDs count from 1, so the count is its
        // ID: a file with two externals gives the third file ID 3.
        fileID = file->GetExternalReferenceCount();
        // Both directions are recorded, so further references to the same file reuse this ID
        // instead of adding the external again.
        SetMapValue(m_GlobalToLocal[m_ActiveWriteFile], global.fileIndex, fileID);
        SetMapValue(m_LocalToGlobal[m_ActiveWriteFile], fileID, global.fileIndex);
    }
    outReference->m_FileID = fileID;
    outReference->m_PathID = global.localID;
}

void PersistentManager::MakeObjectUnpersistent(InstanceID id, int mode)
{
    Mutex::ScopedLock lock(m_FileMutex);
    // An object that is not loaded yields null and still loses its stored identity below; only a
    // loaded object that is already unpersistent needs no work.
    Object* object = FindObjectInInstanceIDMap(id);
    if (object != nullptr && !object->IsPersistent())
        return;
    // The record has to come before RemoveInstanceID, because it finds the object's file and local
    // ID through the very pair that call erases.
    if (mode == 1)
        RecordDestroyedObject(id);
    m_Remapper->RemoveInstanceID(id);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// May open the file, since the record is kept in its table entry. An ID without a stored location,
// or a file that cannot be opened, leaves no record.
void PersistentManager::RecordDestroyedObject(InstanceID id)
{
    Mutex::ScopedLock lock(m_FileMutex);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return;
    FileEntry& entry = OpenFileEntry(reference.fileIndex);
    if (entry.file == nullptr)
        return;
    // The list is created on first use, so null means the same as empty.
    if (entry.destroyedLocalIDs == nullptr)
        entry.destroyedLocalIDs = KORVA_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
    entry.destroyedLocalIDs->push_back(reference.localID);
}

// Closes the file but keeps its slot, so its index stays valid. The translation maps are not
// touched here; callers whose slot lives on clear them themselves.
void PersistentManager::CloseFileEntry(FileEntry& entry, bool dropDestroyedRecords)
{
    if (dropDestroyedRecords)
    {
        KORVA_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
    }
    if (entry.file != nullptr)
    {
        entry.file->Release();
        entry.file = nullptr;
    }
}

// Closes each open file except those holding destroyed-object records. Remapper pairs are left
// alone, so instance IDs of objects in closed files still lead back to the same file index and
// local ID.
void PersistentManager::UnloadUnusedFiles()
{
    Mutex::ScopedLock lock(m_FileMutex);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        FileEntry& entry = m_Files[i];
        if (entry.file == nullptr)
            continue;
        // A file that records destroyed objects stays open: closing it would forget them.
        if (entry.destroyedLocalIDs != nullptr && !entry.destroyedLocalIDs->empty())
        {
            ++kept;
            continue;
        }
        CloseFileEntry(entry, true);
        // These maps mirror the external list of the file just closed, so they must not outlive
        // it.
        m_GlobalToLocal[i].clear();
        m_LocalToGlobal[i].clear();
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void PersistentManager::UnloadFile(const core::string& path, bool dropDestroyedRecords)
{
    Mutex::ScopedLock lock(m_FileMutex);
    // Looked up without creating, so that unloading an unknown path does not add a slot for it.
    const int fileIndex = FindOrAddPath(path, false);
    if (fileIndex == -1 || m_Files[fileIndex].file == nullptr)
        return;
    CloseFileEntry(m_Files[fileIndex], dropDestroyedRecords);
    m_GlobalToLocal[fileIndex].clear();
    m_LocalToGlobal[fileIndex].clear();
    // The kept-paths mutex is taken inside the file mutex. Code holding it must not then wait for
    // the file mutex, or the two orders can deadlock.
    Mutex::ScopedLock keptLock(m_KeptPathsMutex);
    m_KeptPaths.erase(path);
}

// Takes only the kept-paths mutex, so a query does not have to wait for a thread that holds the
// file mutex during a long read.
bool PersistentManager::IsPathKept(const core::string& path)
{
    Mutex::ScopedLock lock(m_KeptPathsMutex);
    return m_KeptPaths.count(path) != 0;
}

// Reads the stored data into the existing object rather than a new one, so its instance ID and
// pointers to it remain valid. Returns false, with an error logged, when the object has no stored
// location or the file does not offer it.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    Mutex::ScopedLock lock(m_FileMutex);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(object->GetInstanceID(), &reference))
    {
        KORVA_ERROR_OBJECT(object->GetInstanceID(), "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedAssetFile* file = GetFileIfObjectAvailable(reference.fileIndex, reference.localID, kLockFileMutex);
    if (file == nullptr)
    {
        KORVA_ERROR_OBJECT(object->GetInstanceID(), "Trying to reload asset but can't find object on disk");
        return false;
    }
    // References inside the data are relative to this file, and FileReferenceToInstanceID resolves
    // them through this member. The file mutex stays held throughout, so no other thread can
    // change it under the lock during the read.
    m_ActiveReadFile = reference.fileIndex;
    TypeTree* storedTree = nullptr;
    bool guidedRead = false;
    file->ReadObject(reference.localID, 1, true, &storedTree, &guidedRead, *object);
    object->AwakeAfterLoadThreaded();
    // Cleared before the object is awakened, so that a relative reference translated from here on
    // is not resolved against this file by accident.
    m_ActiveReadFile = -1;
    AwakeObject(object, kAwakeModeFromFile);
    LoadAndIntegrateAll(kLockFileMutex);
    return true;
}
