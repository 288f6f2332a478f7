// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A path bound to the file-system handler that claims it. A fixed-size value with the path inline,
// so clients keep entries on the stack; one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/StringFwd.h"

class FileAccessor;
class FileAccessorHandler;
class FileSystemHandler;

class FilePathEntry
{
public:
    /// An empty entry: empty path, no handler; every forwarded operation answers false or 0.
    FilePathEntry();
    /// The entry of `path` ("\\" turned into "/"), bound through the file system. A path longer than 1039
    /// characters is refused: logged, left empty and unbound, error code kFileErrorPathTooLong.
    explicit FilePathEntry(const char* path);
    /// Copies path and handlers, clears open state and error code, and binds the copy.
    FilePathEntry(const FilePathEntry& other);
    FilePathEntry& operator=(const FilePathEntry& other);
    /// Lets the handler detach the entry.
    ~FilePathEntry();

    /// Re-targets the entry: detaches, clears, stores and normalises the path, binds again.
    void SetPath(const char* path);
    const char* GetPath() const { return m_Path; }

    bool Exists() const;
    bool IsDirectory() const;
    /// IsDirectory and Exists both true.
    bool DirectoryExists() const;
    bool CreateFile();
    /// One folder; parents must exist. The error code tells why it failed.
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetFileFlags(uint32_t mask, uint32_t value);
    bool IsLocked();
    /// Where the bytes lie unchanged inside a real file. The entry must be bound.
    bool GetUnderlyingFile(core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize);
    /// Size through the serving handler; 0 when unknown.
    uint64_t Size();
    /// Takes or releases an advisory lock (FileLockOperation). On success with an accessor given, the
    /// accessor becomes a copy of this entry and takes over the open, locked file.
    bool Lock(int operation, FileAccessor* accessor);

    // The record's fields; handlers read and write them directly.
    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_Handler;          // claimed the path; not owned
    FileAccessorHandler* m_ServingHandler; // serves open-file operations; not owned
    void* m_OpenState;                     // owned by the serving handler; null when not open
    int32_t m_ErrorCode;                   // FileErrorCode of the last operation that recorded one

private:
    void Detach();
    void Bind();
};
