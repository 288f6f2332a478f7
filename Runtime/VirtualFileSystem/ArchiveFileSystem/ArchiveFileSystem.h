// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The file-system handler that shows the entries of mounted archive files as read-only files and
// folders under a mount point (and under the folder of each mounted archive). An entry's key is the
// archive's mount prefix followed by the node path; later mounts replace entries with the same key.
// Any thread: the handler's mutex guards the mounted archives and the entry map and is taken before an
// archive's file mutex; open entries read through their archive's reader without it.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/OpenFileForwardingHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ArchiveStorageReader;
struct ArchiveNode;
struct ArchiveFileSystemMaps;

class ArchiveFileSystem : public OpenFileForwardingHandler<FileSystemHandler>
{
public:
    /// `mountPoint` loses one trailing "/". Allocations use `label`.
    ArchiveFileSystem(MemLabelId label, const char* mountPoint);
    /// Gives back its reference to every mounted archive; open entries keep theirs.
    ~ArchiveFileSystem() override;

    /// Reads the archive at `archivePath` (errors logged by the reader) and makes its entries visible
    /// under `prefix` (null: none). False when the archive cannot be read or the path is already
    /// mounted (the first mount stays). The archive file stays closed until an entry is opened.
    bool Mount(const char* archivePath, const char* prefix);

    /// Mode 0 only; false for any other mode or an unknown path, the error code left as it was.
    bool Open(FilePathEntry& entry, int mode, int flags) override;
    /// False when nothing was open.
    bool Close(FilePathEntry& entry) override;
    bool Truncate(FilePathEntry& entry, uint64_t size) override;
    /// The open entry's size, else the size of the entry at the path, else 0.
    uint64_t Size(FilePathEntry& entry) override;

    /// The path begins with the mount point or with the folder of a mounted archive.
    bool ClaimsPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    const char* GetName() override { return "Archive"; }
    /// True when the parent is an entry.
    bool GetParent(const char* path, core::string& out) override;
    /// The whole path.
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const char* path) override;
    bool HasFlag4(FilePathEntry& entry) override;
    uint64_t GetLastModified(FilePathEntry& entry) override;
    bool IsLocked(FilePathEntry& entry) override;
    bool CreateDirectory(FilePathEntry& entry) override;
    bool DeleteRecursive(FilePathEntry& entry) override;
    bool Lock(FilePathEntry& entry, int operation) override;
    /// Only for an entry whose bytes all lie in stored blocks: the archive's real file, the entry's
    /// offset in it and its size.
    bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize) override;
    /// Keys in byte order; paths reported relative to the mount point, or under the archive's folder
    /// when `path` was absolute. Flags 8 and 16 drop all files or folders. The byte counter is unused.
    bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags) override;
    bool Exists(const char* path) override;

    const core::string& GetMountPoint() const { return m_MountPoint; }

private:
    // The entry key of a path: mount point or archive folder dropped, then one leading "/".
    core::string KeyOfLocked(const char* path) const;
    // The entry of the path and its archive; false when there is none, and for the file of a mounted archive.
    bool FindLocked(const char* path, ArchiveStorageReader** outReader, const ArchiveNode** outNode) const;

    core::string m_MountPoint;
    dynamic_array<ArchiveStorageReader*> m_Readers; // mount order; references held by the maps
    ArchiveFileSystemMaps* m_Maps;                  // owned
    mutable Mutex m_Mutex;
    MemLabelId m_Label;
};
