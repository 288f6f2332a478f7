// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveReadFile.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"

namespace
{
// Copies the nodes of mounted archives into one sorted map and answers path queries from it. Mount
// fills the map and registers the reader; later calls reduce a path to a key with KeyOfLocked and
// look it up with FindLocked, and Open wraps the result in an ArchiveReadFile with its own reader
// reference. The reader list and both maps change together under m_Mutex, which callers of the
// methods ending in Locked must already hold. Operations that would modify content just return
// false.
template <typename T> struct ArchiveMapAllocator
{
    using value_type = T;
    explicit ArchiveMapAllocator(MemLabelId label) : m_Label(label) {}
    // std::map rebinds the allocator to its internal node type, so the label has to survive the
    // conversion.
    template <typename U> ArchiveMapAllocator(const ArchiveMapAllocator<U>& other) : m_Label(other.m_Label) {}
    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(m_Label, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(m_Label, pointer); }
    template <typename U> bool operator==(const ArchiveMapAllocator<U>&) const { return true; }

    MemLabelId m_Label;
};

struct ArchiveEntry
{
    ArchiveStorageReader* reader; // the reference is held by the archives-by-path map
    ArchiveNode node;
};

// Enumerate depends on the sorted order to walk a folder as one run of keys. Inserting other keys
// does not move an element, but mounting the same key again overwrites its value in place.
template <typename Value>
using ArchiveKeyMap =
    std::map<core::string, Value, std::less<core::string>, ArchiveMapAllocator<std::pair<const core::string, Value>>>;

// strncmp stops at the end of a shorter text, so its length need not be known. An empty prefix
// matches any text.
bool ArchivePathBeginsWith(const char* text, const core::string& prefix)
{
    return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// The size test comes first because memcmp would otherwise read past the end of a shorter text.
bool ArchivePathBeginsWith(const core::string& text, const core::string& prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Open stores the pointer as an IFile*, so it is taken back as that type before the downcast. A
// null state, meaning nothing is open, stays null.
ArchiveReadFile* OpenArchiveFileOf(FilePathEntry& entry)
{
    return static_cast<ArchiveReadFile*>(static_cast<IFile*>(entry.m_OpenState));
}
} // namespace

// Defined here so that the header needs only a forward declaration and no map types.
struct ArchiveFileSystemMaps
{
    explicit ArchiveFileSystemMaps(MemLabelId label)
        : entries(ArchiveMapAllocator<std::pair<const core::string, ArchiveEntry>>(label)),
          archivesByPath(ArchiveMapAllocator<std::pair<const core::string, ArchiveStorageReader*>>(label))
    {
    }

    ArchiveKeyMap<ArchiveEntry> entries;                 // byte-wise key order
    ArchiveKeyMap<ArchiveStorageReader*> archivesByPath; // one reference to each reader
};

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* mountPoint)
    : m_MountPoint(mountPoint != nullptr ? mountPoint : "", label), m_Readers(label), m_Maps(nullptr), m_Label(label)
{
    // Without the slash, what follows the mount point in a path starts with "/", which KeyOfLocked
    // removes: "arc:/" is kept as "arc:".
    if (!m_MountPoint.empty() && m_MountPoint[m_MountPoint.size() - 1] == '/')
        m_MountPoint.erase(m_MountPoint.size() - 1);
    m_Maps = KORVA_NEW(ArchiveFileSystemMaps, label)(label);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Only this map holds references. m_Readers lists the same pointers, so releasing through it
    // as well would release each reader twice.
    for (auto& archive : m_Maps->archivesByPath)
        archive.second->Release();
    KORVA_DELETE(m_Maps, m_Label);
}

bool ArchiveFileSystem::Mount(const char* archivePath, const char* prefix)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    // Runs before the mutex is taken; the reader is in no container yet, so other threads cannot
    // reach it through the handler.
    if (reader->Initialize(FilePathEntry(archivePath), 0, true) != kArchiveReadSuccess)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(prefix != nullptr ? prefix : "");
    {
        Mutex::ScopedLock lock(m_Mutex);
        core::string path(archivePath, m_Label);
        // On success the map takes over the creation reference. A duplicate path is detected
        // before the reader list or the entries change, so dropping the new reader undoes
        // everything. The test compares the path text exactly.
        if (!m_Maps->archivesByPath.emplace(path, reader).second)
        {
            reader->Release();
            return false;
        }
        reader->SetParentFolder(GetPathParent(path));
        m_Readers.push_back(reader);
        for (const ArchiveNode& node : reader->GetNodes())
        {
            // Prefix and node path are joined without a separator, so the reader's prefix must
            // bring its own: "dlc/" and "a.txt" give "dlc/a.txt".
            core::string key(reader->GetMountPrefix(), m_Label);
            key += node.m_Path;
            m_Maps->entries.insert_or_assign(key, ArchiveEntry{reader, node});
        }
    }
    // Closed until an entry is opened.
    reader->CloseFileIfUnused();
    return true;
}

// With the mount point "arc:", "arc:/dir/a.txt" becomes "dir/a.txt". A path that matches neither
// the mount point nor an archive folder is used as a key as it stands, and null becomes the empty
// key.
core::string ArchiveFileSystem::KeyOfLocked(const char* path) const
{
    const char* rest = path != nullptr ? path : "";
    if (ArchivePathBeginsWith(rest, m_MountPoint))
    {
        rest += m_MountPoint.size();
    }
    else
    {
        // The first match in mount order is stripped. It does not tie the lookup to that archive:
        // the key may belong to an entry of another one.
        for (ArchiveStorageReader* reader : m_Readers)
        {
            if (ArchivePathBeginsWith(rest, reader->GetParentFolder()))
            {
                rest += reader->GetParentFolder().size();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return core::string(rest, m_Label);
}

// The outputs are set only on success. The node pointer leads into the map, so it must be used or
// copied before m_Mutex is released.
bool ArchiveFileSystem::FindLocked(const char* path, ArchiveStorageReader** outReader, const ArchiveNode** outNode) const
{
    // A mounted archive's own file is the file on disk, never an entry that an archive lists under its name: the
    // reader reopens that file through the default handler chain, which asks this handler first.
    for (ArchiveStorageReader* reader : m_Readers)
    {
        if (path != nullptr && std::strcmp(path, reader->GetPathEntry().GetPath()) == 0)
            return false;
    }
    auto found = m_Maps->entries.find(KeyOfLocked(path));
    if (found == m_Maps->entries.end())
        return false;
    *outReader = found->second.reader;
    *outNode = &found->second.node;
    return true;
}

bool ArchiveFileSystem::Open(FilePathEntry& entry, int mode, int)
{
    if (mode != kFileModeRead)
        return false;
    Mutex::ScopedLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    if (!FindLocked(entry.m_Path, &reader, &node))
        return false;
    // Opens the archive file under the handler's mutex: a concurrent unmount cannot free the reader.
    IFile* file = KORVA_NEW(ArchiveReadFile, m_Label)(reader, *node);
    // Reached only after a successful lookup, so a refused open leaves the entry unbound and its
    // state untouched.
    BindEntry(entry);
    entry.m_OpenState = file;
    return true;
}

bool ArchiveFileSystem::Close(FilePathEntry& entry)
{
    ArchiveReadFile* file = OpenArchiveFileOf(entry);
    if (file == nullptr)
        return false;
    // The destructor gives back the file's use of the archive and its reader reference. Clearing
    // the state afterwards makes a second Close return false.
    KORVA_DELETE(file, m_Label);
    entry.m_OpenState = nullptr;
    entry.m_ErrorCode = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::Truncate(FilePathEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystem::Size(FilePathEntry& entry)
{
    // An open file answers from its own copy of the node, so a later mount that replaces the key
    // does not change its size.
    if (ArchiveReadFile* file = OpenArchiveFileOf(entry))
        return file->Size();
    Mutex::ScopedLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindLocked(entry.m_Path, &reader, &node) ? node->m_Size : 0;
}

bool ArchiveFileSystem::ClaimsPath(const char* path)
{
    if (path == nullptr)
        return false;
    // Needs no lock because the mount point is not changed after construction. A claimed path need
    // not name an existing entry.
    if (ArchivePathBeginsWith(path, m_MountPoint))
        return true;
    Mutex::ScopedLock lock(m_Mutex);
    for (ArchiveStorageReader* reader : m_Readers)
    {
        if (ArchivePathBeginsWith(path, reader->GetParentFolder()))
            return true;
    }
    return false;
}

core::string ArchiveFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_MountPoint, core::string(path != nullptr ? path : "", m_Label));
}

bool ArchiveFileSystem::IsAbsolute(const char* path)
{
    return ClaimsPath(path);
}

// The parent path is written to the output even when the result is false.
bool ArchiveFileSystem::GetParent(const char* path, core::string& out)
{
    out = GetPathParent(core::string(path != nullptr ? path : "", m_Label));
    Mutex::ScopedLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    return FindLocked(out.c_str(), &reader, &node);
}

const char* ArchiveFileSystem::GetLastComponent(const char* path)
{
    return path;
}

bool ArchiveFileSystem::IsDirectory(const char* path)
{
    Mutex::ScopedLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    // False for an unknown path as well as for a file.
    return FindLocked(path, &reader, &node) && (node->m_Flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::HasFlag4(FilePathEntry&)
{
    return false;
}

uint64_t ArchiveFileSystem::GetLastModified(FilePathEntry&)
{
    return 0;
}

bool ArchiveFileSystem::IsLocked(FilePathEntry&)
{
    return false;
}

bool ArchiveFileSystem::CreateDirectory(FilePathEntry&)
{
    return false;
}

bool ArchiveFileSystem::DeleteRecursive(FilePathEntry&)
{
    return false;
}

bool ArchiveFileSystem::Lock(FilePathEntry&, int)
{
    return false;
}

bool ArchiveFileSystem::GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize)
{
    ArchiveStorageReader* reader = nullptr;
    ArchiveNode node;
    {
        Mutex::ScopedLock lock(m_Mutex);
        const ArchiveNode* found = nullptr;
        if (!FindLocked(path, &reader, &found))
            return false;
        // Copied because a later mount may overwrite the map's node once the mutex is released.
        node = *found;
        reader->AddRef(); // kept alive should the archive be unmounted meanwhile
    }

    bool resolved = false;
    FilePathEntry archive(reader->GetPathEntry());
    core::string realPath(m_Label);
    uint64_t baseOffset = 0;
    uint64_t baseSize = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    // The last byte is inclusive: offset 100 and size 50 give 149, since 150 could already lie in
    // the next block or past the data. An empty entry uses its offset, so both lookups find the
    // same block.
    const uint64_t lastByte = node.m_Offset + (node.m_Size > 0 ? node.m_Size - 1 : 0);
    if (archive.m_Handler != nullptr && archive.GetUnderlyingFile(realPath, baseOffset, baseSize) &&
        reader->FindBlock(node.m_Offset, &first) && reader->FindBlock(lastByte, &last))
    {
        resolved = true;
        // One compressed block is enough to refuse, because the bytes on disk would then not be
        // the entry's bytes.
        for (uint32_t block = first; block <= last && resolved; ++block)
            resolved = reader->GetBlocks()[block].GetCompression() == kCompressionNone;
    }
    if (resolved)
    {
        outRealPath = realPath;
        // With base 0, data start 200, node offset 5000 and a first block at 4096 uncompressed and
        // 1500 compressed, the result is 200 + 5000 + 1500 - 4096 = 2604, which is 904 bytes into
        // that block. Stored blocks keep their size, so the range stays contiguous across them.
        outOffset = baseOffset + reader->GetDataStart() + node.m_Offset + reader->GetCompressedOffsets()[first] -
                    reader->GetUncompressedOffsets()[first];
        outSize = node.m_Size;
    }
    // Failure also passes through here, so the reference taken under the mutex is given back
    // either way. The outputs are then untouched.
    reader->Release();
    return resolved;
}

bool ArchiveFileSystem::Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*&, int flags)
{
    // Evaluated before the lock below because IsAbsolute takes the same mutex itself.
    const bool absolute = IsAbsolute(path);
    Mutex::ScopedLock lock(m_Mutex);
    core::string folder = KeyOfLocked(path);
    // KeyOfLocked strips only a leading slash, so this lets "dir/" and "dir" find the same key.
    if (!folder.empty() && folder[folder.size() - 1] == '/')
        folder.erase(folder.size() - 1);

    const ArchiveKeyMap<ArchiveEntry>& entries = m_Maps->entries;
    // Children of a folder are the keys that begin with the folder and a "/"; they are contiguous in
    // byte order (a sibling such as "name-x" sorts between "name" and "name/...").
    core::string childPrefix(folder, m_Label);
    ArchiveKeyMap<ArchiveEntry>::const_iterator it;
    // For the root the child prefix stays empty and matches every key.
    if (folder.empty())
    {
        if (entries.empty())
            return false;
        it = entries.begin();
    }
    else
    {
        // The folder must be an entry itself; one that appears only inside longer keys is not
        // found. A file's key passes and normally lists nothing.
        if (entries.find(folder) == entries.end())
            return false;
        childPrefix += "/";
        it = entries.lower_bound(childPrefix);
    }

    for (; it != entries.end() && ArchivePathBeginsWith(it->first, childPrefix); ++it)
    {
        const core::string& key = it->first;
        const char* rest = key.c_str() + childPrefix.size();
        // With the child prefix "a/", the key "a/b/c" leaves "b/c" and is skipped. The walk goes
        // on because direct children can follow deeper keys.
        if (!recursive && std::strchr(rest, '/') != nullptr)
            continue;
        const bool isDirectory = (it->second.node.m_Flags & kArchiveNodeDirectory) != 0;
        const char* slash = std::strrchr(key.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : key.c_str();
        if (flags != 0 && IsExcludedFromEnumeration(name, isDirectory, false, flags))
            continue;

        core::string reported(m_Label);
        if (absolute)
        {
            // The folder comes from each entry's own archive, so one listing can mix several
            // folders.
            reported = it->second.reader->GetParentFolder();
            reported += "/";
        }
        reported += key;
        FileEntryInfo& info = out.push_back();
        // Longer paths are cut, and the terminator lands at index kFilePathMaxLength at most.
        size_t length = std::min<size_t>(reported.size(), kFilePathMaxLength);
        std::memcpy(info.path, reported.c_str(), length);
        info.path[length] = '\0';
        info.isDirectory = isDirectory;
    }
    return true;
}

bool ArchiveFileSystem::Exists(const char* path)
{
    Mutex::ScopedLock lock(m_Mutex);
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    // Also false for the path of a mounted archive itself, which FindLocked refuses.
    return FindLocked(path, &reader, &node);
}
