// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A case-insensitive tree of files and folders that live only in memory, under a root text such as
// "mem:". A path's key is the text after the root with leading "/" and one trailing "/" dropped, in
// lower case; the first spelling of a path is kept for enumeration. Parents are not required: every
// key stands alone. Files share reference-counted storage: open files keep it alive after the entry
// goes, and copies share it until one of them is opened for writing. Any thread: every path
// operation runs under the handler's mutex; open files go straight to their storage.
#pragma once

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/OpenFileForwardingHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

struct MemoryFileEntry;
struct MemoryFileEntryMap;

class MemoryFileSystem : public OpenFileForwardingHandler<FileSystemHandler>
{
public:
    /// `root` loses one trailing "/" ("mem:/" becomes "mem:"); the root folder exists from the start.
    explicit MemoryFileSystem(const char* root);
    /// Frees every entry and releases its storage; open files keep theirs.
    ~MemoryFileSystem() override;

    /// Mode 0 reads an existing file (not while it is open for writing); modes 1 to 3 create a missing
    /// file and need one that is neither a folder nor open for writing. Failure: error code 14.
    bool Open(FilePathEntry& entry, int mode, int flags) override;
    /// Always true; the file goes back to idle once no other open file holds its storage.
    bool Close(FilePathEntry& entry) override;
    /// `origin` 3 counts `offset` back from the end.
    /// The open file's length, else the length at the path; 0 for a folder or an unknown path.
    uint64_t Size(FilePathEntry& entry) override;

    /// The path contains the root anywhere.
    bool ClaimsPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    /// The path begins with the root.
    bool IsAbsolute(const char* path) override;
    const char* GetName() override { return "Memory"; }
    /// True when something exists at the parent.
    bool GetParent(const char* path, core::string& out) override;
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const char* path) override;
    bool HasFlag4(FilePathEntry& entry) override;
    bool IsSymLink(const char* path) override;
    /// Always 0: memory files keep no time.
    uint64_t GetLastModified(FilePathEntry& entry) override;
    /// A file that is open for writing.
    bool IsLocked(FilePathEntry& entry) override;
    /// All 32 bits are kept per file or folder; false when nothing exists at the path.
    bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) override;
    bool CreateFile(const char* path) override;
    /// Error code 7 when something exists at the path.
    bool CreateDirectory(FilePathEntry& entry) override;
    /// The root cannot be deleted; a folder with contents only when `recursive`.
    bool Delete(const char* path, bool recursive) override;
    bool DeleteRecursive(FilePathEntry& entry) override;
    bool ResolveSymLinks(const char* path, FilePathEntry& outEntry) override;
    bool Lock(FilePathEntry& entry, int operation) override;
    /// The target shares the source's bytes until either is opened for writing. False when the
    /// source is missing, a folder or open for writing, or the target is open for writing.
    bool Copy(const char* from, const char* to) override;
    /// Moves a file, or a folder with everything inside it. False when the source is missing or the
    /// root, the target is an existing folder, either lies inside the other, or any item involved is
    /// open for writing.
    bool Move(FilePathEntry& from, const char* to) override;
    FileReserved128 Reserved37(const char* path) override;
    bool ExistsIfFlagClear(const char* path, int flags) override;
    bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize) override;
    /// Paths are reported as first spelled, prefixed with the root when `path` was absolute. Flags
    /// 8 and 16 drop all files or folders; nothing is hidden. The byte counter is not used.
    bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags) override;
    bool Touch(const char* path) override;
    bool Exists(const char* path) override;

    const core::string& GetRoot() const { return m_Root; }

private:
    core::string KeyOf(const char* path) const;
    // The text after the root and its leading "/" with one trailing "/" dropped, as spelled.
    core::string DisplayPathOf(const char* path) const;
    MemoryFileEntry* FindLocked(const core::string& key);
    // The entry of the path, created when missing (a folder, or a file with new empty storage).
    MemoryFileEntry* FindOrCreateLocked(const char* path, bool asFolder);
    void EraseLocked(const core::string& key);

    MemoryFileEntryMap* m_Entries; // owned
    Mutex m_Mutex;
    core::string m_Root;
};
