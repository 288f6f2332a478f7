// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/MemoryFileSystem.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Keeps a tree of files and folders in memory as a sorted map from lower-cased, root-relative path
// to entry. A folder is an entry without data, and its contents are found by key prefix. Opening
// for writing marks the entry until Close, so it has one writer at a time; Copy shares storage,
// which the next open for writing duplicates. m_Mutex guards the map and its entries, and the
// helpers ending in Locked expect the caller to hold it. Open files keep their own storage
// reference, so their bytes outlive a deleted entry.
enum MemoryFileState : int32_t
{
    kMemoryFileReading = 1,
    kMemoryFileWriting = 2,
    kMemoryFileIdle = 8,
};

template <typename T> struct MemoryFileMapAllocator
{
    using value_type = T;
    MemoryFileMapAllocator() = default;
    template <typename U> MemoryFileMapAllocator(const MemoryFileMapAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemFile, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemFile, pointer); }
    // The allocator has no state, so memory taken through one instance may be freed through
    // another.
    template <typename U> bool operator==(const MemoryFileMapAllocator<U>&) const { return true; }
};

bool BeginsWith(const core::string& text, const core::string& prefix)
{
    // The size test comes first so that memcmp never reads past a shorter text. An empty prefix
    // matches everything, which Enumerate uses for the root.
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// `inner` lies inside the folder `outer` (the root, whose key is empty, holds everything).
bool LiesInside(const core::string& inner, const core::string& outer)
{
    if (outer.empty())
        return !inner.empty();
    // The slash test separates children from siblings: "a/b" lies inside "a", "ab" does not.
    return inner.size() > outer.size() && inner[outer.size()] == '/' && BeginsWith(inner, outer);
}

core::string WithSlashes(const char* path)
{
    core::string copy(path != nullptr ? path : "", kMemFile);
    for (char& c : copy)
    {
        if (c == '\\')
            c = '/';
    }
    return copy;
}

MemoryFile* OpenMemoryFileOf(FilePathEntry& entry)
{
    // Open stores the state as an IFile pointer, so it has to be cast back through IFile before
    // the step down to MemoryFile. An entry that is not open gives null.
    return static_cast<MemoryFile*>(static_cast<IFile*>(entry.m_OpenState));
}
} // namespace

// One file or folder of the tree. Null data is the only mark of a folder, so code that takes the
// data away must supply new data or erase the entry.
struct MemoryFileEntry
{
    MemoryFileData* data = nullptr; // one reference; null for a folder
    uint64_t lastModified = 0;
    int32_t state = kMemoryFileIdle;
    int32_t writers = 0; // open files writing this entry's data (at most one); the state is Writing while set
    uint32_t flags = 0;
    bool copyOnWrite = false;             // the data is shared with another entry: duplicate it before writing
    core::string displayPath{kMemString}; // the path as first spelled, when that differs from the key

    ~MemoryFileEntry()
    {
        // This drops the entry's reference only; files still open on the storage keep it alive.
        if (data != nullptr)
            data->Release();
    }
};

struct MemoryFileEntryMap
{
    using Map = std::map<core::string, MemoryFileEntry*, std::less<core::string>,
                         MemoryFileMapAllocator<std::pair<const core::string, MemoryFileEntry*>>>;
    // Delete, Move and Enumerate need the sorted order, which puts keys with a common prefix side
    // by side. They start at "a/" rather than just after "a", because "a.txt" sorts between "a"
    // and "a/b".
    Map map;
};

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Entries(nullptr), m_Root(root != nullptr ? root : "", kMemFile)
{
    // Without its trailing slash the root can be joined with "/" and a relative path without
    // doubling the slash.
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.erase(m_Root.size() - 1);
    m_Entries = KORVA_NEW(MemoryFileEntryMap, kMemFile)();
    // The root folder is the entry with the empty key. It must stay for the life of the map:
    // lookups of the root and the first step of Enumerate count on it.
    m_Entries->map.emplace(core::string(kMemFile), KORVA_NEW(MemoryFileEntry, kMemFile)());
}

MemoryFileSystem::~MemoryFileSystem()
{
    // The map holds bare pointers, so the entries must be deleted before it.
    for (auto& item : m_Entries->map)
        KORVA_DELETE(item.second, kMemFile);
    KORVA_DELETE(m_Entries, kMemFile);
}

core::string MemoryFileSystem::DisplayPathOf(const char* path) const
{
    const char* rest = path != nullptr ? path : "";
    if (!m_Root.empty())
    {
        // The root may stand anywhere in the path, and the text up to its end is cut. With root
        // "R", "R/Dir/File/" becomes "Dir/File". A path without the root is taken as relative to
        // it.
        if (const char* found = std::strstr(rest, m_Root.c_str()))
            rest = found + m_Root.size();
    }
    while (*rest == '/')
        ++rest;
    size_t length = std::strlen(rest);
    if (length > 0 && rest[length - 1] == '/')
        --length;
    return core::string(rest, length, kMemFile);
}

core::string MemoryFileSystem::KeyOf(const char* path) const
{
    core::string key = DisplayPathOf(path);
    for (char& c : key)
    {
        // Only ASCII letters are folded; other bytes must match exactly. The length does not
        // change, which lets Move cut a display path at the length of a key.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

// The result is borrowed and good only while the mutex is held, since another thread may then
// erase the entry.
MemoryFileEntry* MemoryFileSystem::FindLocked(const core::string& key)
{
    auto found = m_Entries->map.find(key);
    return found != m_Entries->map.end() ? found->second : nullptr;
}

// `asFolder` matters only for a new entry; an existing one is returned whichever kind it is.
// Parent folders are not created. Copy and Move pass true to get an entry without data, then
// attach the storage they already have.
MemoryFileEntry* MemoryFileSystem::FindOrCreateLocked(const char* path, bool asFolder)
{
    core::string key = KeyOf(path);
    auto found = m_Entries->map.find(key);
    if (found != m_Entries->map.end())
        return found->second;
    MemoryFileEntry* entry = KORVA_NEW(MemoryFileEntry, kMemFile)();
    if (!asFolder)
        entry->data = KORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    core::string display = DisplayPathOf(path);
    // An empty displayPath means that the key is already the right spelling; Enumerate and Move
    // read it that way.
    if (display != key)
        entry->displayPath = display;
    m_Entries->map.emplace(key, entry);
    return entry;
}

void MemoryFileSystem::EraseLocked(const core::string& key)
{
    auto found = m_Entries->map.find(key);
    if (found == m_Entries->map.end())
        return;
    KORVA_DELETE(found->second, kMemFile);
    m_Entries->map.erase(found);
}

bool MemoryFileSystem::Open(FilePathEntry& entry, int mode, int)
{
    MemoryFile* file = nullptr;
    {
        Mutex::ScopedLock lock(m_Mutex);
        if (mode == kFileModeRead)
        {
            MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
            // A file being written cannot be opened for reading. The reverse is allowed: a writer
            // may join open readers, who see its changes unless the storage is duplicated first.
            if (item != nullptr && item->state != kMemoryFileWriting)
            {
                item->state = kMemoryFileReading;
                // A folder has no data: the file gets empty storage of its own.
                file = KORVA_NEW(MemoryFile, kMemFile)(kMemFile, item->data, mode);
            }
        }
        else if (mode == kFileModeWrite || mode == kFileModeReadWrite || mode == kFileModeAppend)
        {
            MemoryFileEntry* item = FindOrCreateLocked(entry.m_Path, false);
            // Folders and files that already have a writer are refused; open readers are no
            // obstacle.
            if (item->data != nullptr && item->writers == 0)
            {
                // This must happen before the truncation below, or writing to a copy would empty
                // its source too. Files already open for reading stay on the old storage.
                if (item->copyOnWrite)
                {
                    MemoryFileData* own = item->data->Clone();
                    item->data->Release();
                    item->data = own;
                    item->copyOnWrite = false;
                }
                item->state = kMemoryFileWriting;
                ++item->writers;
                file = KORVA_NEW(MemoryFile, kMemFile)(kMemFile, item->data, mode);
                // Write mode starts from an empty file, append mode at the end of the content;
                // read-write keeps the content and starts at 0.
                const bool positioned = mode == kFileModeWrite    ? file->SetLength(0)
                                        : mode == kFileModeAppend ? file->Seek(0, kFileSeekEnd)
                                                                  : true;
                if (!positioned)
                {
                    // Closing comes first so that the file's reference is gone before the count is
                    // read: a count of 1 then means only the entry holds the storage. The closed
                    // file is deleted below and the open fails.
                    file->Close();
                    --item->writers;
                    item->state = item->data->GetRefCount() == 1 ? kMemoryFileIdle : kMemoryFileReading;
                }
            }
        }
    }
    if (file != nullptr && file->IsOpen())
    {
        BindEntry(entry);
        entry.m_OpenState = static_cast<IFile*>(file);
        return true;
    }
    KORVA_DELETE(file, kMemFile);
    entry.m_ErrorCode = kFileErrorOther;
    return false;
}

bool MemoryFileSystem::Close(FilePathEntry& entry)
{
    bool wasWriting = false;
    if (MemoryFile* file = OpenMemoryFileOf(entry))
    {
        // The mode has to be read before the file is deleted.
        wasWriting = file->GetMode() != kFileModeRead;
        // The file must release its storage before the count below is read; otherwise the last
        // close would see 2 references and leave the entry marked as reading.
        KORVA_DELETE(file, kMemFile);
        entry.m_ErrorCode = kFileErrorNone;
        entry.m_OpenState = nullptr;
    }
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
    // The entry may have been deleted or moved while the file was open; there is then no state to
    // update.
    if (item == nullptr)
        return true;
    // The writers are counted, not the holders of the storage: readers still open do not keep the file
    // open for writing once its writer is gone.
    if (wasWriting && item->writers > 0)
        --item->writers;
    // With one reader left the count is 2 (entry and reader) and the state is Reading. A copy that
    // shares the storage counts as well, so Reading can appear with no file open; it refuses no
    // operation, only Writing does.
    if (item->writers == 0)
        item->state = item->data == nullptr || item->data->GetRefCount() == 1 ? kMemoryFileIdle : kMemoryFileReading;
    return true;
}

uint64_t MemoryFileSystem::Size(FilePathEntry& entry)
{
    // An open file answers from its own storage, which may differ from the entry's after a delete,
    // move or copy.
    if (MemoryFile* file = OpenMemoryFileOf(entry))
        return file->Size();
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
    return item != nullptr && item->data != nullptr ? item->data->Size() : 0;
}

bool MemoryFileSystem::ClaimsPath(const char* path)
{
    // The root may occur anywhere in the path, matching how DisplayPathOf cuts it; an empty root
    // claims every non-null path.
    return path != nullptr && std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Root, core::string(path != nullptr ? path : ""));
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::GetParent(const char* path, core::string& out)
{
    out = GetPathParent(core::string(path));
    Mutex::ScopedLock lock(m_Mutex);
    // `out` is filled in even when the answer is false, which means that the parent has no entry.
    return FindLocked(KeyOf(out.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // Backslashes count only when the path has no "/" at all. The result points into `path`, so it
    // lives no longer than that string, and `path` must not be null.
    if (slash == nullptr)
        slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

bool MemoryFileSystem::IsDirectory(const char* path)
{
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(path));
    return item != nullptr && item->data == nullptr;
}

bool MemoryFileSystem::HasFlag4(FilePathEntry& entry)
{
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
    return item != nullptr && (item->flags & kFileFlag4) != 0;
}

bool MemoryFileSystem::IsSymLink(const char*)
{
    return false;
}

uint64_t MemoryFileSystem::GetLastModified(FilePathEntry& entry)
{
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
    return item != nullptr ? item->lastModified : 0;
}

bool MemoryFileSystem::IsLocked(FilePathEntry& entry)
{
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(entry.m_Path));
    return item != nullptr && item->data != nullptr && item->state == kMemoryFileWriting;
}

bool MemoryFileSystem::SetFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    Mutex::ScopedLock lock(m_Mutex);
    MemoryFileEntry* item = FindLocked(KeyOf(path));
    if (item == nullptr)
        return false;
    // Flags outside the mask survive: flags 5 with mask 6 and value 2 keep 1 and become 3.
    item->flags = value | (item->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(const char* path)
{
    Mutex::ScopedLock lock(m_Mutex);
    if (FindLocked(KeyOf(path)) != nullptr)
        return false;
    // The parent folder need not exist. Both steps run under one lock, so two callers cannot both
    // create the file.
    FindOrCreateLocked(path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FilePathEntry& entry)
{
    Mutex::ScopedLock lock(m_Mutex);
    if (FindLocked(KeyOf(entry.m_Path)) != nullptr)
    {
        entry.m_ErrorCode = kFileErrorAlreadyExists;
        return false;
    }
    FindOrCreateLocked(entry.m_Path, true);
    entry.m_ErrorCode = kFileErrorNone;
    return true;
}

bool MemoryFileSystem::Delete(const char* path, bool recursive)
{
    Mutex::ScopedLock lock(m_Mutex);
    const core::string key = KeyOf(path);
    // The root folder must never be removed, as the map relies on its entry.
    if (key.empty())
        return false;
    MemoryFileEntry* item = FindLocked(key);
    if (item == nullptr)
        return false;
    if (item->data == nullptr)
    {
        // The folder's contents are the keys that begin with its key and a "/"; keys that merely
        // begin with the folder's name (siblings such as "a.txt" next to "a") are not.
        core::string prefix = key + "/";
        auto inside = m_Entries->map.lower_bound(prefix);
        // This is tested before anything is erased, so a refused delete leaves the folder whole.
        if (!recursive && inside != m_Entries->map.end() && BeginsWith(inside->first, prefix))
            return false;
        while (inside != m_Entries->map.end() && BeginsWith(inside->first, prefix))
        {
            KORVA_DELETE(inside->second, kMemFile);
            // Erasing invalidates the iterator, so the walk goes on from the one that erase
            // returns.
            inside = m_Entries->map.erase(inside);
        }
    }
    EraseLocked(key);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FilePathEntry&)
{
    return false;
}

bool MemoryFileSystem::ResolveSymLinks(const char*, FilePathEntry&)
{
    return false;
}

bool MemoryFileSystem::Lock(FilePathEntry&, int)
{
    Mutex::ScopedLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(const char* from, const char* to)
{
    Mutex::ScopedLock lock(m_Mutex);
    const core::string sourceKey = KeyOf(from);
    MemoryFileEntry* source = FindLocked(sourceKey);
    if (source == nullptr || source->data == nullptr || source->state == kMemoryFileWriting)
        return false;
    // Copying a file onto itself, even in other letter case, succeeds at once and avoids marking
    // it for a needless duplicate.
    if (KeyOf(to) == sourceKey)
        return true;
    MemoryFileEntry* target = FindOrCreateLocked(to, true);
    if (target->state == kMemoryFileWriting)
        return false;
    // No bytes are copied here; the target gets its own reference to the source's storage. Files
    // open on the target's former storage keep reading that.
    source->data->AddRef();
    if (target->data != nullptr)
        target->data->Release();
    target->data = source->data;
    // Both sides are marked, so whichever is written first gets bytes of its own and the other
    // keeps the copied content.
    target->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

bool MemoryFileSystem::Move(FilePathEntry& from, const char* to)
{
    Mutex::ScopedLock lock(m_Mutex);
    const core::string sourceKey = KeyOf(from.m_Path);
    const core::string targetKey = KeyOf(to);
    MemoryFileEntry* source = FindLocked(sourceKey);
    MemoryFileEntry* target = FindLocked(targetKey);
    // The root cannot be moved. Paths that differ only in letter case have the same key, so such a
    // rename is refused.
    if (sourceKey.empty() || source == nullptr || source == target)
        return false;
    // An existing file is replaced, but a folder or a file being written is not.
    if (target != nullptr && (target->data == nullptr || target->state == kMemoryFileWriting))
        return false;
    // A folder cannot move into itself; a file with entries under its name cannot take the folder
    // those entries would move from.
    if (LiesInside(targetKey, sourceKey) || LiesInside(sourceKey, targetKey))
        return false;

    // The keys are gathered first because the moving loop inserts into and erases from the map it
    // would otherwise be walking.
    dynamic_array<core::string> items(kMemFile);
    items.push_back(sourceKey);
    if (source->data == nullptr)
    {
        const core::string prefix = sourceKey + "/";
        for (auto inside = m_Entries->map.lower_bound(prefix);
             inside != m_Entries->map.end() && BeginsWith(inside->first, prefix); ++inside)
            items.push_back(inside->first);
    }
    for (const core::string& key : items)
    {
        // All entries are checked before the first one moves, so a refusal leaves the tree
        // unchanged.
        if (FindLocked(key)->state == kMemoryFileWriting)
            return false;
    }

    // Keys separate folders with "/" only, so backslashes in the target must be turned before the
    // new paths are built.
    const core::string targetPath = WithSlashes(to);
    for (const core::string& key : items)
    {
        MemoryFileEntry* item = FindLocked(key);
        const core::string& spelled = item->displayPath.empty() ? key : item->displayPath;
        // Only the part below the source is kept, in its first spelling. Moving "dir" to "New", an
        // entry shown as "Dir/Sub/File" loses its first 3 characters and "/Sub/File" is joined to
        // "New".
        const core::string newPath = JoinPath(targetPath, spelled.substr(sourceKey.size()));
        MemoryFileEntry* moved = FindOrCreateLocked(newPath.c_str(), true);
        if (moved->data != nullptr)
            moved->data->Release();
        moved->data = item->data;
        // The reference now belongs to `moved`. If it stayed here, EraseLocked would release it
        // through the destructor and leave `moved` with a count too low.
        item->data = nullptr;
        moved->lastModified = item->lastModified;
        moved->flags = item->flags;
        moved->copyOnWrite = item->copyOnWrite;
        EraseLocked(key);
    }
    return true;
}

FileReserved128 MemoryFileSystem::Reserved37(const char*)
{
    return FileReserved128();
}

bool MemoryFileSystem::ExistsIfFlagClear(const char*, int)
{
    return false;
}

bool MemoryFileSystem::GetUnderlyingFile(const char*, core::string&, uint64_t&, uint64_t&)
{
    return false;
}

bool MemoryFileSystem::Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*&, int flags)
{
    // Results follow the caller's form: they carry the root when `path` begins with it and are
    // relative otherwise.
    const bool absolute = IsAbsolute(path);
    Mutex::ScopedLock lock(m_Mutex);
    const core::string key = KeyOf(path);
    auto item = m_Entries->map.begin();
    core::string prefix(kMemFile);
    if (key.empty())
    {
        // The empty key sorts before all others, so the root is the first item and one step keeps
        // it out of its own listing.
        ++item; // past the root folder itself
    }
    else
    {
        if (FindLocked(key) == nullptr)
            return false;
        prefix = key + "/";
        // Starting at the prefix leaves out the folder itself. The path of a file passes the check
        // above and gives success with no results.
        item = m_Entries->map.lower_bound(prefix);
    }
    for (; item != m_Entries->map.end() && BeginsWith(item->first, prefix); ++item)
    {
        // A further slash marks a deeper level: under "a/", "a/b" is listed and "a/b/c" is
        // skipped.
        if (!recursive && std::strchr(item->first.c_str() + prefix.size(), '/') != nullptr)
            continue;
        const MemoryFileEntry& entry = *item->second;
        core::string reported = entry.displayPath.empty() ? item->first : entry.displayPath;
        if (absolute)
            reported = m_Root + "/" + reported;
        const bool isDirectory = entry.data == nullptr;
        if (IsExcludedFromEnumeration(GetLastComponent(reported.c_str()), isDirectory, false, flags))
            continue;
        // Results are added to whatever `out` already holds.
        FileEntryInfo& info = out.push_back();
        // Longer paths are cut to kFilePathMaxLength characters, which leaves the terminator as
        // the one after them; info.path must have room for both.
        const size_t length = reported.size() < size_t(kFilePathMaxLength) ? reported.size() : size_t(kFilePathMaxLength);
        std::memcpy(info.path, reported.c_str(), length);
        info.path[length] = '\0';
        info.lastModified = entry.lastModified;
        info.isDirectory = isDirectory;
    }
    return true;
}

bool MemoryFileSystem::Touch(const char*)
{
    Mutex::ScopedLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Exists(const char* path)
{
    Mutex::ScopedLock lock(m_Mutex);
    // Folders count as well as files, and so does the root.
    return FindLocked(KeyOf(path)) != nullptr;
}
