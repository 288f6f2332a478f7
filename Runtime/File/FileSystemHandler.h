// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handler interface of the virtual file system. FileAccessorHandler serves open files;
// FileSystemHandler adds the path operations. Every operation a handler does not support answers
// false, 0 or an empty string; the defaults here also record kFileErrorNotSupported where they get
// an entry. Handlers hold no file-system lock: each protects its own state.
#pragma once

#include <cstdint>

#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/StringFwd.h"

class FilePathEntry;
class FileEntryInfoArray;

class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    virtual ~FileAccessorHandler() = default;
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;

    /// Opens the entry's path in `mode` (FileOpenMode); on success stores the open state in the entry
    /// and sets its handler and serving handler to the handler that opened it. `flags` is unused.
    virtual bool Open(FilePathEntry& entry, int mode, int flags) = 0;
    /// Reads up to `size` bytes at `position`; the position moves past the bytes read.
    virtual bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead);
    virtual bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead);
    virtual bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten);
    virtual bool Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten);
    /// Releases the open state and clears it in the entry; tolerates a second call.
    virtual bool Close(FilePathEntry& entry) = 0;
    /// `origin` is a FileSeekOrigin; true when the new position is valid.
    virtual bool Seek(FilePathEntry& entry, uint64_t offset, int origin);
    virtual uint64_t Position(FilePathEntry& entry);
    virtual bool Truncate(FilePathEntry& entry, uint64_t size);
    /// Length of the open file, or of the file at the path when not open; 0 when unknown.
    virtual uint64_t Size(FilePathEntry& entry);
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool ClaimsPath(const char* path);
    virtual core::string ToAbsolute(const char* path);
    virtual bool IsAbsolute(const char* path);
    /// Sets the entry's handler and serving handler to this handler.
    virtual void BindEntry(FilePathEntry& entry);
    /// Called when an entry stops referring to this handler.
    virtual void DetachEntry(FilePathEntry& entry);
    virtual const char* GetName() = 0;
    /// Puts the parent folder of the path into `out`; true when there is one.
    virtual bool GetParent(const char* path, core::string& out);
    /// A pointer into `path` after its last separator, or null.
    virtual const char* GetLastComponent(const char* path);
    virtual bool IsDirectory(const char* path);
    virtual bool HasFlag4(FilePathEntry& entry);
    virtual bool IsSymLink(const char* path);
    virtual bool IsReadOnly(FilePathEntry& entry);
    /// Ticks (FileSystemTypes.h); 0 when unknown.
    virtual uint64_t GetLastModified(FilePathEntry& entry);
    /// The file, or a file in the folder, is locked or in use.
    virtual bool IsLocked(FilePathEntry& entry);
    virtual bool Reserved26(const char* path, int value);
    virtual bool SetFileFlags(const char* path, uint32_t mask, uint32_t value);
    /// An empty file; false when something exists at the path.
    virtual bool CreateFile(const char* path);
    /// One folder; parents must exist.
    virtual bool CreateDirectory(FilePathEntry& entry);
    virtual bool Delete(const char* path, bool recursive);
    virtual bool DeleteRecursive(FilePathEntry& entry);
    /// Re-targets `outEntry` to the fully resolved path.
    virtual bool ResolveSymLinks(const char* path, FilePathEntry& outEntry);
    /// `operation` is a FileLockOperation; never waits.
    virtual bool Lock(FilePathEntry& entry, int operation);
    virtual bool SetReadOnly(FilePathEntry& entry, bool readOnly);
    virtual bool Copy(const char* from, const char* to);
    virtual bool Move(FilePathEntry& from, const char* to);
    virtual FileReserved128 Reserved37(const char* path);
    virtual bool ExistsIfFlagClear(const char* path, int flags);
    /// Where the file's bytes lie unchanged inside a real file; false when nowhere (e.g. compressed).
    virtual bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize);
    /// Appends the folder's entries that pass `flags` (FileEnumerateFlags). `byteCounter` is used only
    /// in size mode.
    virtual bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags);
    virtual bool Touch(const char* path);
    virtual bool Exists(const char* path);
    virtual bool Reserved43(FilePathEntry& entry);
    /// This handler's ToAbsolute may be applied to the path.
    virtual bool CanMakeAbsolute(const char* path);
    /// The operating-system path behind the path; empty when there is none.
    virtual core::string ToLocalPath(const char* path);
};
