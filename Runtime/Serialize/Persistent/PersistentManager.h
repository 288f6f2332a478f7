// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide registry of serialized asset files and of the objects stored in them. It gives every file
// path a stable file index, redirects paths before files open, translates between the file IDs written inside
// a file and its own file indices, and ties each persistent object's instance ID to where it is stored
// (InstanceIDRemapper). It opens files on demand, reads objects into new instances on the calling thread and
// integrates them (registration and after-load hook) on the main thread, and closes files again when they
// are no longer needed. The object model reaches it through IPersistentObjectStore.
//
// Locks, always taken in this order: fileMutex (file table, paths, remaps, translation maps, remapper and all
// object reads), integrationMutex (the integration table), then the object registry lock. keptPathsMutex is
// taken alone or inside fileMutex. All three are recursive.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class AwakeAfterLoadQueue;
class Object;
class SerializedAssetFile;
struct ExternalFileReference;
struct Type;

// Which of the manager's mutexes a caller already holds. An operation taking LockFlags locks each mutex whose
// bit is clear, passes the bits on with its own locks added, and on exit releases only what it locked.
using LockFlags = uint32_t;
inline constexpr LockFlags kLockFlagNone = 0;
inline constexpr LockFlags kLockFileMutex = 1u << 0;
inline constexpr LockFlags kLockIntegrationMutex = 1u << 1;

// One slot of the file table; slots are never removed, so a file index stays valid for the manager's life.
struct FileEntry
{
    SerializedAssetFile* file = nullptr;                 // holds one reference; null while closed
    dynamic_array<int64_t>* destroyedLocalIDs = nullptr; // local IDs of destroyed objects; null until the first
    int32_t loadResult = 0;                              // result of the last open attempt (0 success)
};

// An object produced for loading, waiting to be read (loadRequested), read (completed) and integrated. The table
// that holds it is keyed by the object's instance ID.
// The two flags live in the low bits of the object's address (objects are at least 8-byte aligned), so a table
// bucket takes 16 bytes instead of 24: the table is as large as the load, which makes it part of the loading peak.
class IntegrationEntry
{
public:
    explicit IntegrationEntry(Object* object = nullptr) : m_Bits(reinterpret_cast<uintptr_t>(object)) {}
    Object* object() const { return reinterpret_cast<Object*>(m_Bits & ~kFlagBits); }
    bool completed() const { return (m_Bits & kCompleted) != 0; }
    bool loadRequested() const { return (m_Bits & kLoadRequested) != 0; }
    void SetCompleted() { m_Bits |= kCompleted; }
    void SetLoadRequested(bool requested) { m_Bits = requested ? m_Bits | kLoadRequested : m_Bits & ~kLoadRequested; }

private:
    static constexpr uintptr_t kCompleted = 1;
    static constexpr uintptr_t kLoadRequested = 2;
    static constexpr uintptr_t kFlagBits = kCompleted | kLoadRequested;
    uintptr_t m_Bits;
};

// Progress of a list load, advanced once per object.
struct LoadProgress
{
    using Callback = void (*)(Object* object, void* userData);
    struct CallbackEntry
    {
        Callback function;
        void* userData;
    };

    float* progressOut = nullptr; // may be null
    float scale = 1.0f;           // value written when all objects are done
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<CallbackEntry> callbacks{kMemSerialization};

    /// done += 1 (at most total), then *progressOut = done * scale / total (1 when total is 0).
    void Step();
};

// Option bits of LoadFileObjects.
inline constexpr uint32_t kLoadFilePreallocateIDs = 1u << 0; // contiguous ID range, non-persistent objects (scenes)

class PersistentManager : public IPersistentObjectStore
{
public:
    /// An empty manager whose file table and integration table allocate under `label`.
    explicit PersistentManager(MemLabelId label);
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;
    /// Closes every file (dropping destroyed-object records) and frees the remapper. Objects waiting for
    /// integration are not touched.
    virtual ~PersistentManager();

    // File identity, provided by the concrete manager. The caller holds fileMutex.
    /// The file index of an external reference's file; -1 when absent and `create` is false.
    virtual int FindOrAddExternal(const ExternalFileReference& reference, bool create) = 0;
    /// The file index of `path`; -1 when absent and `create` is false.
    virtual int FindOrAddPath(const core::string& path, bool create) = 0;
    /// The path of a file index as first given; empty for an index the manager does not have.
    virtual core::string GetFilePath(int fileIndex) = 0;
    /// The external reference under which other files name this file.
    virtual ExternalFileReference GetExternalFileReference(int fileIndex) = 0;

    /// Locks fileMutex for bit 0, then integrationMutex for bit 1. Any thread.
    void Lock(LockFlags flags);
    /// Unlocks integrationMutex for bit 1, then fileMutex for bit 0.
    void Unlock(LockFlags flags);

    /// Redirects `path` (any ASCII case) to `replacement` before a file opens; an existing redirect is kept. An
    /// empty replacement removes the redirect. Any thread.
    void SetPathRemap(const core::string& path, const core::string& replacement);
    /// The redirect of `path`, else its absolute form. Any thread.
    core::string ResolvePath(const core::string& path);

    /// Rebuilds the translation maps of file `fileIndex` from its external references; run after it opened.
    /// May add file slots. The caller holds fileMutex.
    void RegisterExternals(int fileIndex);

    /// The ID of the object with `localID` in the file `path`, allocated on first sight; the file is neither
    /// opened nor checked. Any thread.
    InstanceID PathAndLocalIDToInstanceID(const char* path, int64_t localID) override;
    /// The ID of a reference written inside file `fileIndex` (-1: the file being read); 0 for a null reference or
    /// a file ID the file does not know. Any thread.
    void LocalReferenceToInstanceID(int fileIndex, const LocalFileReference& reference, InstanceID* outID, LockFlags flags);
    /// The reference to `id` relative to the file being written; {0, 0} for 0, unknown IDs, or when no file is
    /// being written. Any thread.
    void InstanceIDToLocalReference(InstanceID id, LocalFileReference* outReference);

    /// The remapper; the caller holds fileMutex.
    InstanceIDRemapper& GetRemapper() { return *m_Remapper; }
    /// The number of file slots; the caller holds fileMutex.
    int GetFileCount() const { return static_cast<int>(m_Files.size()); }
    /// The file-ID to file-index map entry of file `fileIndex`, or -1; the caller holds fileMutex.
    int LookupLocalToGlobal(int fileIndex, int fileID) const;
    /// The global-to-file-ID map entry of file `fileIndex`, or -1; the caller holds fileMutex.
    int LookupGlobalToLocal(int fileIndex, int globalIndex) const;

    // Opening files and loading objects.
    /// The slot of `fileIndex` with its file opened on first use (null file when it does not exist or cannot be
    /// opened; the next call tries again). The reference is valid until file slots are added. The caller holds
    /// fileMutex.
    FileEntry& OpenFileEntry(int fileIndex);
    /// The opened file of an index; null for -1 or when it cannot be opened. Any thread.
    SerializedAssetFile* GetSerializedFile(int fileIndex, LockFlags flags);
    /// GetSerializedFile of the path's index (the path is added when new). Any thread.
    SerializedAssetFile* GetSerializedFileByPath(const core::string& path, LockFlags flags);
    /// The file when it holds `localID` and that object was not destroyed, else null. Any thread.
    SerializedAssetFile* GetFileIfObjectAvailable(int fileIndex, int64_t localID, LockFlags flags);
    /// Why the file of `path` could not be opened; empty when there is nothing to report. Any thread.
    core::string GetLoadErrorMessage(const core::string& path);
    /// The local IDs of the file's creatable, not destroyed objects, ascending; nothing when it cannot be opened.
    void ListFileObjects(const core::string& path, dynamic_array<int64_t>& outIDs);
    /// ListFileObjects with each object's stored class.
    void ListFileObjectsWithTypes(const core::string& path, dynamic_array<int64_t>& outIDs, dynamic_array<const Type*>& outTypes);
    /// The class of the stored object of `id` without loading it; null when unknown. Any thread.
    const Type* GetSerializedTypeOfInstanceID(InstanceID id);

    /// Reads and integrates the object of `id` and every object produced meanwhile; null when no file provides
    /// it, or when called while this thread reads an object (logged). Main thread.
    Object* LoadObject(InstanceID id) override;
    /// Reads the object of `id` into the integration table without integrating it; null when no file provides
    /// it. Any thread.
    Object* LoadObjectWithoutIntegration(InstanceID id, LockFlags flags);
    /// The live object of `id`, the one waiting in the integration table, or one produced now and read later by
    /// the pending loads; null when no file provides it. Never starts a read. Any thread.
    Object* GetOrProduceObject(InstanceID id, LockFlags flags);
    /// The object of a read, not yet integrated entry; null otherwise. Any thread.
    Object* FindCompletedObject(InstanceID id);
    /// Reads every listed object that is neither live nor waiting (sorted by file when `sortByFile`), then
    /// everything produced meanwhile; integration is left to the caller. Loading thread.
    void LoadObjects(const InstanceID* ids, size_t count, LoadProgress& progress, bool sortByFile);
    /// Reads the objects `localIDs` of `path` (count -1: all of them; `localIDs` and `outIDs` are then ignored)
    /// and writes their IDs to `outIDs` when given. Returns true when the file cannot be opened. Loading thread.
    bool LoadFileObjects(const core::string& path, const int64_t* localIDs, InstanceID* outIDs, int count, uint32_t options,
                         LoadProgress& progress, LockFlags flags);
    /// Reads and integrates every object of `path`; true when the file cannot be opened. Main thread.
    bool LoadFileCompletely(const core::string& path);
    /// Registers and awakens (mode 3) every object of the integration table, bucket by bucket. Main thread.
    void IntegrateAllObjects();
    /// Reads what is pending and integrates, until the table is empty. Main thread.
    void LoadAndIntegrateAll(LockFlags flags);
    /// Moves the objects of `ids` from the integration table into `queue`, neither registered nor awakened.
    void ExtractObjects(const InstanceID* ids, size_t count, AwakeAfterLoadQueue& queue, LockFlags flags);
    /// Appends the IDs of the waiting objects to `list` in awakening order; the entries stay. Loading thread.
    void ScheduleIntegration(dynamic_array<InstanceID>& list, LockFlags flags);
    /// Takes integrationMutex when no other thread holds it. Main thread.
    bool TryLockIntegration();
    /// With integrationMutex held from TryLockIntegration: registers and awakens the object of `id` when it was
    /// read, and releases the mutex. Main thread.
    void IntegrateObject(InstanceID id);
    /// The number of objects waiting in the integration table. Any thread.
    size_t GetIntegrationTableSize();

    // Unloading and destroyed objects.
    /// Forgets that `id` belongs to a file (mode 1 also records the object as destroyed) and clears the live
    /// object's persistent bit. Any thread.
    void MakeObjectUnpersistent(InstanceID id, int mode) override;
    /// Records the stored object of `id` as destroyed in its file, which then refuses to load it.
    void RecordDestroyedObject(InstanceID id);
    /// Releases the slot's file (and with `dropDestroyedRecords` its destroyed-object records); the slot stays.
    void CloseFileEntry(FileEntry& entry, bool dropDestroyedRecords);
    /// Closes every open file without destroyed-object records and prints how many were closed. Any thread.
    void UnloadUnusedFiles();
    /// Closes the file of `path` when it is open. Any thread.
    void UnloadFile(const core::string& path, bool dropDestroyedRecords);
    /// True when `path` is to stay open after a scene load (exact comparison). Any thread.
    bool IsPathKept(const core::string& path);
    /// Reads the stored data of a persistent object again into the same instance and awakens it; false (logged)
    /// when it is not stored in a file or no longer there. Main thread.
    bool ReloadFromDisk(Object* object);

    // IPersistentObjectStore
    Object* FindObjectBeingLoaded(InstanceID id) override { return FindCompletedObject(id); }
    Object* FindOrLoadObjectThreaded(InstanceID id, int heldLocks) override
    {
        return GetOrProduceObject(id, static_cast<LockFlags>(heldLocks));
    }
    bool IsObjectAvailable(InstanceID id) override;
    const Type* FindStoredObjectType(InstanceID id, core::string* outPath, int64_t* outLocalID) override;
    LocalFileReference InstanceIDToFileReference(InstanceID id) override;
    InstanceID FileReferenceToInstanceID(const LocalFileReference& reference) override;

protected:
    /// Appends an empty file slot and its two empty translation maps; for FindOrAddPath.
    void AddFileSlot();

    // One sorted int-to-int map: (key, value) pairs ascending by key, searched by binary search.
    using IntPair = std::pair<int32_t, int32_t>;
    using SortedIntMap = dynamic_array<IntPair>;
    static void SetMapValue(SortedIntMap& map, int32_t key, int32_t value);
    static int LookupMapValue(const SortedIntMap& map, int32_t key);

    struct PathRemap
    {
        core::string path;
        core::string replacement;
    };
    static_assert(kIsTriviallyRelocatable<core::string>);

    template <typename T> struct ManagerAllocator
    {
        using value_type = T;
        ManagerAllocator() = default;
        template <typename U> ManagerAllocator(const ManagerAllocator<U>&) {}
        T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemManager, count * sizeof(T), alignof(T))); }
        void deallocate(T* pointer, size_t) { KORVA_FREE(kMemManager, pointer); }
        template <typename U> bool operator==(const ManagerAllocator<U>&) const { return true; }
    };
    using PathSet = std::set<core::string, std::less<core::string>, ManagerAllocator<core::string>>;

    dynamic_array<FileEntry> m_Files;
    dynamic_array<SortedIntMap> m_GlobalToLocal;
    dynamic_array<SortedIntMap> m_LocalToGlobal;
    InstanceIDRemapper* m_Remapper;
    dynamic_array<PathRemap> m_PathRemaps;
    int32_t m_ActiveReadFile = -1;
    int32_t m_ActiveWriteFile = -1;
    PathSet m_KeptPaths;
    core::hash_map<InstanceID, IntegrationEntry> m_IntegrationTable;
    Mutex m_FileMutex;
    Mutex m_IntegrationMutex;
    Mutex m_KeptPathsMutex;
    MemLabelId m_MemLabel;

private:
    struct ReferenceRecord
    {
        InstanceID id;
        GlobalFileReference reference;
    };

    Object* FindEntryObject(InstanceID id, LockFlags flags);
    IntegrationEntry* FindOrProduceEntry(SerializedAssetFile& file, int fileIndex, int64_t localID, InstanceID id,
                                         bool requestLoad, LockFlags flags);
    Object* ProduceObject(SerializedAssetFile& file, int fileIndex, int64_t localID, InstanceID id, LockFlags flags);
    Object* ReadObjectIntoEntry(InstanceID id, const GlobalFileReference& reference, SerializedAssetFile* file, bool persistent,
                                LockFlags flags);
    void CompleteEntry(InstanceID id, LockFlags flags);
    Object* TakeCompletedEntry(InstanceID id);
    /// Erases one entry, and frees the table's storage with its last entry: a scene's table is as large as its
    /// file and would otherwise stay allocated, empty, while the scene awakens and runs. The caller holds
    /// integrationMutex.
    void EraseIntegrationEntry(core::hash_map<InstanceID, IntegrationEntry>::iterator entry);
    void LoadPendingObjects(LockFlags flags);
    void FilterLoadedIDs(InstanceID* ids, size_t count, LockFlags flags);
    void ResolveAndSortReferences(const InstanceID* ids, size_t count, dynamic_array<ReferenceRecord>& outRecords, bool sort);
    void ListFileObjectsLocked(int fileIndex, dynamic_array<int64_t>& outIDs);

    // Index of the remap whose path equals `path` ignoring ASCII case, or of the first remap after it.
    size_t FindRemapPosition(const char* path) const;
};

// Locks what the caller does not hold for the lifetime of the scope.
class PersistentManagerScopedLock
{
public:
    PersistentManagerScopedLock(PersistentManager& manager, LockFlags wanted, LockFlags held)
        : m_Manager(manager), m_Locked(wanted & ~held), m_Held(held | wanted)
    {
        m_Manager.Lock(m_Locked);
    }
    ~PersistentManagerScopedLock() { m_Manager.Unlock(m_Locked); }
    PersistentManagerScopedLock(const PersistentManagerScopedLock&) = delete;
    PersistentManagerScopedLock& operator=(const PersistentManagerScopedLock&) = delete;

    /// The flags to pass on: the caller's plus what this scope locked.
    LockFlags Held() const { return m_Held; }

private:
    PersistentManager& m_Manager;
    const LockFlags m_Locked;
    const LockFlags m_Held;
};

/// Installed by the scripting layer: stores `scriptID` as a script behaviour's script reference and binds the
/// behaviour to `script` (null when the script is neither live nor waiting for integration). Called on the
/// reading thread while the behaviour is produced, with the manager's mutexes held.
using LoadedScriptBinder = void (*)(Object& behaviour, InstanceID scriptID, Object* script);
/// Null removes it; main thread, at scripting start-up and shutdown.
void SetLoadedScriptBinder(LoadedScriptBinder binder);
