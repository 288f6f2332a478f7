// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Opening files on demand and turning stored objects into live ones: produce an unregistered object under its
// instance ID, read it (and run the threaded after-load hook) into the integration table, then register and
// awaken it on the main thread in bucket order.
#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/ResourceImage.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringComparison.h"

// Declared but not defined here: the code below needs these classes only as TypeOf arguments in
// class checks.
class ScriptBehaviour;
class ScriptAsset;

namespace
{
// Written with release and read with acquire, so a thread producing objects that sees the binder
// also sees what was set up before it was installed. While it is null, behaviours are produced
// without being bound to a script.
std::atomic<LoadedScriptBinder> s_LoadedScriptBinder{nullptr};

// Built-in resource files get their objects' hide flags written directly.
bool IsBuiltinResourcePath(const core::string& path)
{
    return StrICmp(path.c_str(), kDefaultResourcesPath) == 0 || StrICmp(path.c_str(), "library/korva editor resources") == 0;
}

// Companion resource images, by slot: the third slot stays empty.
constexpr const char* kResourceImageExtensions[] = {"resG", "res"};
// The loop in OpenFileEntry runs to kResourceImageSlotCount - 1 and indexes this table, so a slot
// count changed alone would read past its end.
static_assert(std::size(kResourceImageExtensions) == kResourceImageSlotCount - 1);
// Alignment to 4 leaves the two lowest address bits zero. An object at 0x1040 with both flags set
// is stored as 0x1043, and masking out the value 3 gives 0x1040 back.
static_assert(alignof(Object) >= 4, "integration entries keep two flags in the low bits of an object's address");
} // namespace

void SetLoadedScriptBinder(LoadedScriptBinder binder)
{
    s_LoadedScriptBinder.store(binder, std::memory_order_release);
}

// Opens lazily and leaves an already open file alone. The index goes straight into the table, so
// -1 must be filtered out before the call, as GetSerializedFile and GetFileIfObjectAvailable do.
// An empty path or a missing file returns the slot with a null file and its last loadResult
// unchanged.
FileEntry& PersistentManager::OpenFileEntry(int fileIndex)
{
    FileEntry& entry = m_Files[fileIndex];
    if (entry.file != nullptr)
        return entry;
    const core::string path = GetFilePath(fileIndex);
    if (path.empty())
        return entry;
    const core::string resolved = ResolvePath(path);
    // A missing file is not an error here: it may be written later, and the next request tries again.
    if (!IsFileCreated(resolved))
        return entry;

    // The path as first given is tested, not the resolved one, so a built-in file stays built-in
    // when a redirect sends it elsewhere.
    const TransferFlags options = IsBuiltinResourcePath(path) ? kTransferBuiltinResource : kNoTransferFlags;
    entry.file = KORVA_NEW(SerializedAssetFile, kMemSerialization)(kMemSerialization);
    // Zeroed first, so an image whose file does not exist, and the last slot, reach Open as null.
    // The images are looked for beside the resolved file, so they follow a redirect together with
    // it.
    ResourceImage* images[kResourceImageSlotCount] = {};
    for (int slot = 0; slot < kResourceImageSlotCount - 1; ++slot)
    {
        const core::string imagePath = AppendPathExtension(resolved, kResourceImageExtensions[slot]);
        if (IsFileCreated(imagePath))
            images[slot] = KORVA_NEW(ResourceImage, kMemFile)(imagePath);
    }
    // Kept to tell a repeated failure from a new one. A file that is too new on the first request
    // changes the result from 0 and is logged; the second request finds the same result and stays
    // silent.
    const int previousResult = entry.loadResult;
    entry.loadResult = entry.file->Open(resolved, images, kSerializedFileCacheBlockSize, false, options, 0, -1);
    if (entry.loadResult != kSerializedFileOpenOK)
    {
        // Named once per outcome (every later request tries the file again); a file too large has said so.
        if (entry.loadResult != previousResult && entry.loadResult != kSerializedFileOpenTooLarge)
            KORVA_ERROR("The file '%s' could not be read: %s", resolved.c_str(),
                        entry.loadResult == kSerializedFileOpenTooNew
                            ? "its serialized file version is newer than this player reads"
                            : "it is empty, truncated or not a serialized file");
        // Only the file goes; loadResult stays in the slot, because GetLoadErrorMessage builds its
        // text from it and the next failure is compared with it.
        entry.file->Release();
        entry.file = nullptr;
        return entry;
    }
    // Runs after entry.file is set, since the translation maps are built from the external
    // references of the opened file. Until then, file IDs read from this file could not be
    // translated to file indices.
    RegisterExternals(fileIndex);
    // Registering may have added file slots and moved the table.
    return m_Files[fileIndex];
}

// The returned pointer is borrowed: no reference is added for the caller, and the slot can be
// closed by another thread once fileMutex is free. Code that goes on using the file keeps the
// mutex and says so in flags.
SerializedAssetFile* PersistentManager::GetSerializedFile(int fileIndex, LockFlags flags)
{
    if (fileIndex == -1)
        return nullptr;
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    return OpenFileEntry(fileIndex).file;
}

SerializedAssetFile* PersistentManager::GetSerializedFileByPath(const core::string& path, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    return GetSerializedFile(FindOrAddPath(path, true), lock.Held());
}

// Two conditions make an object available: the file lists it, and its local ID is not among the
// slot's destroyed records. These records are kept apart from the file, so the file alone would
// still offer a destroyed object.
SerializedAssetFile* PersistentManager::GetFileIfObjectAvailable(int fileIndex, int64_t localID, LockFlags flags)
{
    if (fileIndex == -1)
        return nullptr;
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    const FileEntry& entry = OpenFileEntry(fileIndex);
    if (entry.file == nullptr || !entry.file->HasObject(localID))
        return nullptr;
    if (entry.destroyedLocalIDs != nullptr &&
        std::find(entry.destroyedLocalIDs->begin(), entry.destroyedLocalIDs->end(), localID) != entry.destroyedLocalIDs->end())
        return nullptr;
    return entry.file;
}

// Tries to open the file again, so the answer reflects its present state. A file that has never
// existed leaves the result at 0 and gives an empty string, as does one that is too large.
core::string PersistentManager::GetLoadErrorMessage(const core::string& path)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const int result = OpenFileEntry(FindOrAddPath(path, true)).loadResult;
    if (result == kSerializedFileOpenTooNew)
        return core::FormatString(
            "Failed to load '%s' because its serialized file version is higher than what this version of Korva supports.",
            path.c_str());
    if (result == kSerializedFileOpenInvalid)
        return core::FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    return core::string();
}

// Appends to outIDs and filters only what it appended. If outIDs holds 2 on entry, the file lists
// 1, 2, 3 and local ID 2 is destroyed, the result is 2, 1, 3: the first 2 belongs to the caller
// and stays.
void PersistentManager::ListFileObjectsLocked(int fileIndex, dynamic_array<int64_t>& outIDs)
{
    const FileEntry& entry = OpenFileEntry(fileIndex);
    if (entry.file == nullptr)
        return;
    const size_t first = outIDs.size();
    entry.file->ListCreatableObjects(outIDs);
    if (entry.destroyedLocalIDs == nullptr)
        return;
    const dynamic_array<int64_t>& destroyed = *entry.destroyedLocalIDs;
    int64_t* end =
        std::remove_if(outIDs.begin() + first, outIDs.end(),
                       [&destroyed](int64_t id) { return std::find(destroyed.begin(), destroyed.end(), id) != destroyed.end(); });
    // remove_if moves the survivors forward in their old order, which keeps them ascending, and
    // this cuts off the leftovers. The array can only shrink here, so no element is left
    // uninitialized.
    outIDs.resize_uninitialized(static_cast<size_t>(end - outIDs.begin()));
}

void PersistentManager::ListFileObjects(const core::string& path, dynamic_array<int64_t>& outIDs)
{
    Mutex::ScopedLock lock(m_FileMutex);
    ListFileObjectsLocked(FindOrAddPath(path, true), outIDs);
}

void PersistentManager::ListFileObjectsWithTypes(const core::string& path, dynamic_array<int64_t>& outIDs,
                                                 dynamic_array<const Type*>& outTypes)
{
    Mutex::ScopedLock lock(m_FileMutex);
    const int fileIndex = FindOrAddPath(path, true);
    const size_t first = outIDs.size();
    ListFileObjectsLocked(fileIndex, outIDs);
    // The file may be null here, but then nothing was appended and the loop below does not run.
    // The slot is indexed afresh because opening the file may have moved the table.
    const FileEntry& entry = m_Files[fileIndex];
    for (size_t i = first; i < outIDs.size(); ++i)
        outTypes.push_back(entry.file->GetTypeOfObject(outIDs[i]));
}

// Needs no object to be created, but may open the file. Destroyed records are not consulted, so a
// stored object recorded as destroyed still reports its class; IsObjectAvailable is the check that
// honours them.
const Type* PersistentManager::GetSerializedTypeOfInstanceID(InstanceID id)
{
    Mutex::ScopedLock lock(m_FileMutex);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return nullptr;
    SerializedAssetFile* file = GetSerializedFile(reference.fileIndex, kLockFileMutex);
    return file != nullptr ? file->GetTypeOfObject(reference.localID) : nullptr;
}

// The outputs are written only when a class is found and are otherwise left as the caller set
// them. The path reported is the one first given for the file, not its redirect.
const Type* PersistentManager::FindStoredObjectType(InstanceID id, core::string* outPath, int64_t* outLocalID)
{
    Mutex::ScopedLock lock(m_FileMutex);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return nullptr;
    SerializedAssetFile* file = GetSerializedFile(reference.fileIndex, kLockFileMutex);
    const Type* type = file != nullptr ? file->GetTypeOfObject(reference.localID) : nullptr;
    if (type != nullptr)
    {
        *outPath = GetFilePath(reference.fileIndex);
        *outLocalID = reference.localID;
    }
    return type;
}

bool PersistentManager::IsObjectAvailable(InstanceID id)
{
    Mutex::ScopedLock lock(m_FileMutex);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return false;
    SerializedAssetFile* file = GetFileIfObjectAvailable(reference.fileIndex, reference.localID, kLockFileMutex);
    if (file == nullptr)
        return false;
    // An abstract class cannot be instantiated, so an object stored under one counts as
    // unavailable even though the file lists it.
    const Type* type = file->GetTypeOfObject(reference.localID);
    return type != nullptr && !type->isAbstract;
}

// Returns the object whether or not it has been read, which is enough for code that only needs its
// address or class. FindCompletedObject is the stricter lookup.
Object* PersistentManager::FindEntryObject(InstanceID id, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
    const auto found = m_IntegrationTable.find(id);
    return found != m_IntegrationTable.end() ? found->second.object() : nullptr;
}

Object* PersistentManager::FindCompletedObject(InstanceID id)
{
    Mutex::ScopedLock lock(m_IntegrationMutex);
    const auto found = m_IntegrationTable.find(id);
    // An entry counts as completed only after its threaded after-load hook has returned, so an
    // object whose read is still under way is not handed out.
    return found != m_IntegrationTable.end() && found->second.completed() ? found->second.object() : nullptr;
}

size_t PersistentManager::GetIntegrationTableSize()
{
    Mutex::ScopedLock lock(m_IntegrationMutex);
    return m_IntegrationTable.size();
}

// Creates the instance under its final ID but reads none of its data. A script behaviour is bound
// to its script here, before the read. Null means that the file has no information on the object
// or that its class could not be created; no entry is made in either case.
Object* PersistentManager::ProduceObject(SerializedAssetFile& file, int fileIndex, int64_t localID, InstanceID id,
                                         LockFlags flags)
{
    const Type* type = nullptr;
    LocalFileReference script;
    MemLabelId label = kMemBaseObject;
    if (!file.GetObjectInfo(localID, &type, &script, &label))
        return nullptr;
    Object* object = Object::CreateByType(TypeOf<Object>(), type, id, label, kCreateObjectFromLoadingThread);
    if (object == nullptr)
    {
        if (type != nullptr)
            KORVA_ERROR("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even "
                        "though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                        type->persistentTypeID);
        else
            KORVA_ERROR("Could not produce class with NULL type.");
        return nullptr;
    }

    if (script.m_PathID != 0 && object->Is(TypeOf<ScriptBehaviour>()))
    {
        InstanceID scriptID = kInstanceIDNone;
        // The file index is passed explicitly because -1 would mean the file being read. During
        // production that may be another file, whose object refers to this one, or none at all,
        // since m_ActiveReadFile is set only after this method has returned.
        LocalReferenceToInstanceID(fileIndex, script, &scriptID, flags);
        // The script may be waiting in the table (read in the same batch) or already live.
        Object* scriptObject = FindEntryObject(scriptID, flags);
        if (scriptObject == nullptr || !scriptObject->Is(TypeOf<ScriptAsset>()))
        {
            scriptObject = FindObjectInInstanceIDMap(scriptID);
            if (scriptObject != nullptr && !scriptObject->Is(TypeOf<ScriptAsset>()))
                scriptObject = nullptr;
        }
        // The binder is called even when no script object was found, so the behaviour still
        // receives the script's ID.
        if (LoadedScriptBinder binder = s_LoadedScriptBinder.load(std::memory_order_acquire))
            binder(*object, scriptID, scriptObject);
    }
    return object;
}

// Keeps the table at one entry per ID. An existing entry can have its load flag set here but never
// cleared, so a mere reference to an object does not undo an earlier load request. The returned
// pointer is good only until the table changes. The caller already holds fileMutex, which
// production may need and which must come before integrationMutex.
IntegrationEntry* PersistentManager::FindOrProduceEntry(SerializedAssetFile& file, int fileIndex, int64_t localID, InstanceID id,
                                                        bool requestLoad, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
    auto found = m_IntegrationTable.find(id);
    if (found != m_IntegrationTable.end())
    {
        if (requestLoad)
            found->second.SetLoadRequested(true);
        return &found->second;
    }
    Object* object = ProduceObject(file, fileIndex, localID, id, lock.Held());
    if (object == nullptr)
        return nullptr;
    // The entry is made only after production has succeeded, so a class that cannot be created
    // leaves no entry with a null object behind.
    IntegrationEntry entry(object);
    entry.SetLoadRequested(requestLoad);
    return &m_IntegrationTable.insert(id, entry).first->second;
}

// The hook runs before the completed flag is set, and integrationMutex is held across both.
// Another thread therefore cannot take the object for integration while its hook is still running.
void PersistentManager::CompleteEntry(InstanceID id, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
    auto found = m_IntegrationTable.find(id);
    if (found == m_IntegrationTable.end())
        return;
    found->second.object()->AwakeAfterLoadThreaded();
    // Re-found: the hook may have produced entries and moved the table.
    found = m_IntegrationTable.find(id);
    if (found != m_IntegrationTable.end())
        found->second.SetCompleted();
}

// Callers hold fileMutex, because the entry step takes integrationMutex before the scope below
// asks for fileMutex. With a null file the object's availability is checked first; a file passed
// in skips that check, destroyed records included. Returns null before any read when the object is
// unavailable or cannot be produced.
Object* PersistentManager::ReadObjectIntoEntry(InstanceID id, const GlobalFileReference& reference, SerializedAssetFile* file,
                                               bool persistent, LockFlags flags)
{
    if (file == nullptr)
    {
        file = GetFileIfObjectAvailable(reference.fileIndex, reference.localID, flags);
        if (file == nullptr)
            return nullptr;
    }
    // The load is marked as requested before the read starts, which settles circular references.
    // If A refers to B and B back to A, reading A produces B unread; when B is read later, its
    // reference finds A's entry, and A is not read a second time.
    IntegrationEntry* entry = FindOrProduceEntry(*file, reference.fileIndex, reference.localID, id, true, flags);
    if (entry == nullptr)
        return nullptr;
    // Reading may add entries (references produced on the way), which moves the table: keep the object only.
    Object* object = entry->object();

    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    // References in the stored data carry file IDs that mean something only relative to this file,
    // and LocalReferenceToInstanceID resolves them against this index when it is given -1.
    m_ActiveReadFile = reference.fileIndex;
    TypeTree* storedTree = nullptr;
    bool guidedRead = false;
    file->ReadObject(reference.localID, 1, persistent, &storedTree, &guidedRead, *object);
    // Cleared before the after-load hook runs, because LoadObject takes any other value as a read
    // in progress and refuses to load.
    m_ActiveReadFile = -1;
    CompleteEntry(id, lock.Held());
    return object;
}

// Both mutexes are held from the first lookup to the insertion, so two threads cannot produce the
// same ID twice. Since the object is only produced, a long chain of references does not nest
// reads: each new object waits with its load flag clear until LoadPendingObjects reaches it.
Object* PersistentManager::GetOrProduceObject(InstanceID id, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockFileMutex | kLockIntegrationMutex, flags);
    if (Object* live = FindObjectInInstanceIDMap(id))
        return live;
    if (Object* waiting = FindEntryObject(id, lock.Held()))
        return waiting;
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return nullptr;
    SerializedAssetFile* file = GetFileIfObjectAvailable(reference.fileIndex, reference.localID, lock.Held());
    if (file == nullptr)
        return nullptr;
    IntegrationEntry* entry = FindOrProduceEntry(*file, reference.fileIndex, reference.localID, id, false, lock.Held());
    return entry != nullptr ? entry->object() : nullptr;
}

// An ID that does not resolve becomes a kInstanceIDNone record instead of being dropped, so there
// is still one record per input ID and LoadObjects can advance its progress for each. Sorting by
// reference groups the reads of one file.
void PersistentManager::ResolveAndSortReferences(const InstanceID* ids, size_t count, dynamic_array<ReferenceRecord>& outRecords,
                                                 bool sort)
{
    outRecords.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        ReferenceRecord& record = outRecords[i];
        record.id = ids[i];
        if (!m_Remapper->InstanceIDToGlobalReference(ids[i], &record.reference))
            record.id = kInstanceIDNone;
    }
    if (sort)
        std::stable_sort(outRecords.begin(), outRecords.end(),
                         [](const ReferenceRecord& a, const ReferenceRecord& b) { return a.reference < b.reference; });
}

// Reads objects that were produced but not requested, in passes, because each pass can produce
// more. If A was read and refers to B, and B to C, the first pass reads B and produces C, the
// second reads C, and the third finds nothing and returns.
void PersistentManager::LoadPendingObjects(LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    dynamic_array<ReferenceRecord> records(kMemTempAlloc);
    for (;;)
    {
        pending.clear();
        {
            // The IDs are copied out before any read, since a read can insert entries and move the
            // table under the iteration.
            PersistentManagerScopedLock integration(*this, kLockIntegrationMutex, lock.Held());
            for (const auto& item : m_IntegrationTable)
                if (!item.second.loadRequested())
                    pending.push_back(item.first);
        }
        if (pending.empty())
            return;
        ResolveAndSortReferences(pending.data(), pending.size(), records, true);
        for (const ReferenceRecord& record : records)
        {
            if (record.id == kInstanceIDNone)
                continue;
            if (ReadObjectIntoEntry(record.id, record.reference, nullptr, true, lock.Held()) == nullptr)
            {
                // The object cannot be read after all (its file went away): drop the produced object so the
                // loop does not come back to it.
                PersistentManagerScopedLock integration(*this, kLockIntegrationMutex, lock.Held());
                const auto found = m_IntegrationTable.find(record.id);
                // The flag is set as soon as a read gets its entry, so a clear flag means that the
                // read never began. Only such an object, which was never registered, may be
                // deleted here.
                if (found != m_IntegrationTable.end() && !found->second.loadRequested())
                {
                    DeleteUnregisteredObject(found->second.object());
                    EraseIntegrationEntry(found);
                }
            }
        }
    }
}

// Tests loadRequested rather than completed, so an object whose read has begun is returned instead
// of read again, while one that was merely produced goes on to be read. The table is checked in
// its own scope so that integrationMutex is released before fileMutex is taken. Live objects are
// not looked for here.
Object* PersistentManager::LoadObjectWithoutIntegration(InstanceID id, LockFlags flags)
{
    {
        PersistentManagerScopedLock integration(*this, kLockIntegrationMutex, flags);
        const auto found = m_IntegrationTable.find(id);
        if (found != m_IntegrationTable.end() && found->second.loadRequested())
            return found->second.object();
    }
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    GlobalFileReference reference;
    if (!m_Remapper->InstanceIDToGlobalReference(id, &reference))
        return nullptr;
    return ReadObjectIntoEntry(id, reference, nullptr, true, lock.Held());
}

void PersistentManager::EraseIntegrationEntry(core::hash_map<InstanceID, IntegrationEntry>::iterator entry)
{
    m_IntegrationTable.erase(entry);
    if (m_IntegrationTable.empty())
        m_IntegrationTable.clear();
}

Object* PersistentManager::TakeCompletedEntry(InstanceID id)
{
    // The caller holds integrationMutex.
    const auto found = m_IntegrationTable.find(id);
    if (found == m_IntegrationTable.end() || !found->second.completed())
        return nullptr;
    Object* object = found->second.object();
    EraseIntegrationEntry(found);
    // Registered while integrationMutex is still held. Were it released between the erase and this
    // call, GetOrProduceObject on another thread could find the object neither live nor waiting
    // and produce a second instance under the same ID.
    Object::RegisterInstanceLocked(object);
    return object;
}

Object* PersistentManager::LoadObject(InstanceID id)
{
    // A completed object needs only integrationMutex, so this path does not wait for a thread that
    // holds fileMutex for a long load. It integrates just this object, whereas the path below
    // integrates the whole table.
    m_IntegrationMutex.Lock();
    Object* completed = TakeCompletedEntry(id);
    m_IntegrationMutex.Unlock();
    if (completed != nullptr)
    {
        // Repaired, then awakened, with whatever its repair awakens.
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        queue.Add(completed);
        queue.CheckConsistency();
        queue.AwakeLoadedObjects();
        return completed;
    }

    Mutex::ScopedLock lock(m_FileMutex);
    // fileMutex is recursive: only this very thread can get here while a read is in progress.
    if (m_ActiveReadFile != -1)
    {
        KORVA_ERROR("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
                    "classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObjectWithoutIntegration(id, kLockFileMutex);
    if (object != nullptr)
        LoadAndIntegrateAll(kLockFileMutex);
    return object;
}

// Does not test the completed flag, so pending reads must be finished first; LoadAndIntegrateAll
// and LoadFileCompletely both see to that.
void PersistentManager::IntegrateAllObjects()
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    {
        Mutex::ScopedLock lock(m_IntegrationMutex);
        for (const auto& item : m_IntegrationTable)
            if (item.second.object() != nullptr)
                queue.Add(item.second.object());
        core::hash_map<InstanceID, IntegrationEntry> empty(m_MemLabel);
        // Swapping empties the table at once and frees its old storage at the end of this scope.
        // The hooks below can then add entries for new objects without disturbing the ones being
        // integrated.
        m_IntegrationTable.swap(empty);
    }
    // All objects are registered before the first one is awakened, so a hook can find any other
    // object of the batch by its ID.
    queue.RegisterObjects();
    queue.CheckConsistency();
    queue.AwakeLoadedObjects();
}

// Loops because awakening objects can put new ones into the table. The caller holds fileMutex and
// says so in flags, as LoadObject does; LoadPendingObjects would otherwise take it after
// integrationMutex, against the lock order.
void PersistentManager::LoadAndIntegrateAll(LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
    while (!m_IntegrationTable.empty())
    {
        LoadPendingObjects(lock.Held());
        IntegrateAllObjects();
    }
}

// Overwrites IDs in place and keeps the array's length, because LoadFileObjects pairs each ID with
// the local ID at the same position. With 12 waiting and 14 live, the list 10, 12, 14 keeps 10 and
// has kInstanceIDNone in the other two places.
void PersistentManager::FilterLoadedIDs(InstanceID* ids, size_t count, LockFlags flags)
{
    {
        PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
        for (size_t i = 0; i < count; ++i)
            if (m_IntegrationTable.contains(ids[i]))
                ids[i] = kInstanceIDNone;
    }
    ClearLoadedInstanceIDs(ids, count);
}

void PersistentManager::LoadObjects(const InstanceID* ids, size_t count, LoadProgress& progress, bool sortByFile)
{
    if (count == 0)
        return;
    Mutex::ScopedLock lock(m_FileMutex);
    dynamic_array<InstanceID> copy(kMemTempAlloc);
    // Copied because the filter overwrites entries and the caller's list is constant.
    copy.assign(ids, ids + count);
    FilterLoadedIDs(copy.data(), count, kLockFileMutex);
    dynamic_array<ReferenceRecord> records(kMemTempAlloc);
    ResolveAndSortReferences(copy.data(), count, records, sortByFile);
    for (const ReferenceRecord& record : records)
    {
        // Counted before the skip, so objects already loaded still move the progress and it can
        // reach its total.
        progress.Step();
        if (record.id == kInstanceIDNone)
            continue;
        if (Object* object = ReadObjectIntoEntry(record.id, record.reference, nullptr, true, kLockFileMutex))
            for (const LoadProgress::CallbackEntry& callback : progress.callbacks)
                callback.function(object, callback.userData);
    }
    // Objects reached only through references are read here. They neither advance the progress nor
    // trigger its callbacks.
    LoadPendingObjects(kLockFileMutex);
}

bool PersistentManager::LoadFileObjects(const core::string& path, const int64_t* localIDs, InstanceID* outIDs, int count,
                                        uint32_t options, LoadProgress& progress, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockFileMutex, flags);
    const int fileIndex = FindOrAddPath(path, true);
    SerializedAssetFile* file = GetSerializedFile(fileIndex, lock.Held());
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> listedIDs(kMemTempAlloc);
    dynamic_array<InstanceID> listedOut(kMemTempAlloc);
    // The count is known only now, so it is added to the progress total here; with an explicit
    // count the total is left as the caller set it. For 120 listed objects a total of 0 becomes
    // 120, and each step adds 1/120 of the scale.
    if (count == -1)
    {
        ListFileObjectsLocked(fileIndex, listedIDs);
        count = static_cast<int>(listedIDs.size());
        progress.total += static_cast<float>(count);
        listedOut.resize_initialized(listedIDs.size(), kInstanceIDNone);
        localIDs = listedIDs.data();
        outIDs = listedOut.data();
    }
    else if (outIDs == nullptr)
    {
        listedOut.resize_initialized(static_cast<size_t>(count), kInstanceIDNone);
        outIDs = listedOut.data();
    }

    const bool preallocate = (options & kLoadFilePreallocateIDs) != 0;
    if (preallocate)
    {
        int64_t highest = 0;
        // The range has to reach the highest local ID, not just the number of objects: local IDs
        // 1, 2 and 900 need a range up to 900 although only three objects are read.
        for (int k = 0; k < count; ++k)
            highest = std::max(highest, localIDs[k]);
        KORVA_FAIL_COND_V(!m_Remapper->PreallocateRange(fileIndex, highest), true,
                          "'%s': local ID %lld is too large for a contiguous instance-ID range", path.c_str(),
                          static_cast<long long>(highest));
        for (int k = 0; k < count; ++k)
            outIDs[k] = m_Remapper->GlobalReferenceToInstanceID(GlobalFileReference{fileIndex, localIDs[k]});
    }
    else
    {
        for (int k = 0; k < count; ++k)
            outIDs[k] = m_Remapper->GlobalReferenceToInstanceID(GlobalFileReference{fileIndex, localIDs[k]});
        // Only this branch filters; with a preallocated range every listed object goes on to be
        // read. An object already live or waiting comes back to the caller as kInstanceIDNone.
        FilterLoadedIDs(outIDs, static_cast<size_t>(count), lock.Held());
    }

    {
        // Sized once for the whole file: a table doubled while the load inserts leaves each smaller table freed
        // in the loading thread's heap.
        const size_t toRead =
            static_cast<size_t>(std::count_if(outIDs, outIDs + count, [](InstanceID id) { return id != kInstanceIDNone; }));
        PersistentManagerScopedLock integration(*this, kLockIntegrationMutex, lock.Held());
        // Room is made for the entries already waiting as well: 30 waiting and 500 to read reserve
        // 530. Objects produced through references are not included and can still make the table
        // grow.
        m_IntegrationTable.reserve(m_IntegrationTable.size() + toRead);
    }
    for (int k = 0; k < count; ++k)
    {
        progress.Step();
        if (outIDs[k] == kInstanceIDNone)
            continue;
        // Passing the open file skips the availability check for each object. IDs listed above
        // were already filtered against the destroyed records; local IDs given by the caller are
        // read without that check.
        Object* object =
            ReadObjectIntoEntry(outIDs[k], GlobalFileReference{fileIndex, localIDs[k]}, file, !preallocate, lock.Held());
        if (object != nullptr)
            for (const LoadProgress::CallbackEntry& callback : progress.callbacks)
                callback.function(object, callback.userData);
    }
    // Runs before the range is reset, so the references met in these last reads are still
    // translated with the preallocated range in force.
    LoadPendingObjects(lock.Held());
    if (preallocate)
        m_Remapper->ResetRange();
    return false;
}

bool PersistentManager::LoadFileCompletely(const core::string& path)
{
    Mutex::ScopedLock lock(m_FileMutex);
    LoadProgress progress;
    const bool result = LoadFileObjects(path, nullptr, nullptr, -1, 0, progress, kLockFileMutex);
    // Runs even when the file could not be opened, so objects that were already waiting in the
    // table are integrated in either case.
    IntegrateAllObjects();
    return result;
}

// Works in two passes, counting per bucket and then moving. IDs without an entry are skipped. An
// ID listed twice is counted twice but moved once, since its entry is gone by then, which only
// reserves a little too much. The completed flag is not tested, so the caller makes sure that the
// objects have been read.
void PersistentManager::ExtractObjects(const InstanceID* ids, size_t count, AwakeAfterLoadQueue& queue, LockFlags flags)
{
    PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
    // Each bucket reserves room for the objects of its own classes only: reserving every bucket for the whole
    // count cost a large scene 17 items per object while it loaded.
    size_t bucketCounts[AwakeAfterLoadQueue::kBucketCount] = {};
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = m_IntegrationTable.find(ids[i]);
        if (found != m_IntegrationTable.end() && found->second.object() != nullptr)
            ++bucketCounts[GetAwakeBucket(found->second.object()->GetType())];
    }
    // Starts at 1: bucket 0 gets no reservation and grows as objects are added. The items already
    // in the queue are included in each new capacity.
    for (int bucket = 1; bucket < AwakeAfterLoadQueue::kBucketCount; ++bucket)
        queue.ReserveBucket(bucket, queue.GetItemCount(bucket) + bucketCounts[bucket]);
    for (size_t i = 0; i < count; ++i)
    {
        const auto found = m_IntegrationTable.find(ids[i]);
        if (found == m_IntegrationTable.end())
            continue;
        if (found->second.object() != nullptr)
            queue.Add(found->second.object());
        EraseIntegrationEntry(found);
    }
}

// The queue serves only to sort the objects into buckets; it is dropped without registering or
// awakening anything. The IDs come out from bucket 0 upwards, and since the entries stay in the
// table, IntegrateObject can later take them one at a time in that order.
void PersistentManager::ScheduleIntegration(dynamic_array<InstanceID>& list, LockFlags flags)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    {
        PersistentManagerScopedLock lock(*this, kLockIntegrationMutex, flags);
        for (const auto& item : m_IntegrationTable)
            if (item.second.object() != nullptr)
                queue.Add(item.second.object());
    }
    for (int bucket = 0; bucket < AwakeAfterLoadQueue::kBucketCount; ++bucket)
        for (size_t i = 0; i < queue.GetItemCount(bucket); ++i)
            list.push_back(queue.GetItem(bucket, i).instanceID);
}

// Returns at once instead of waiting, so the main thread is not held up by a loading thread. On
// success the mutex stays locked after the return, and the matching IntegrateObject call releases
// it.
bool PersistentManager::TryLockIntegration()
{
    return m_IntegrationMutex.TryLock();
}

void PersistentManager::IntegrateObject(InstanceID id)
{
    Object* object = TakeCompletedEntry(id);
    // Unlocked whether or not an object was taken, so each call needs its own successful
    // TryLockIntegration before it. Releasing before the awakening keeps the hook from blocking
    // threads that need the table. An entry not yet completed stays in the table for a later call.
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
        AwakeObject(object, kAwakeModeFromFile);
}
