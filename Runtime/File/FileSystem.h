// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide virtual file system: picks the handler that serves a path, mounts handlers,
// converts paths to absolute form and keeps the current directory. Any thread may use it; its
// ReadWriteLock guards only the mounted list and the default handler.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class FileEntryInfoArray;
class FileSystemHandler;
class LocalFileSystemiPhone;

class FileSystem
{
public:
    /// Creates the local handler, which becomes both the local and the default handler.
    explicit FileSystem(MemLabelId label);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /// The last mounted handler that claims the path, else the default handler; never null.
    FileSystemHandler* FindHandler(const char* path);
    /// False for null or an already mounted handler. Takes no ownership. Later mounts win.
    bool Mount(FileSystemHandler* handler);
    /// False when the handler is not mounted. Only when no entry bound to it is in use.
    bool Unmount(FileSystemHandler* handler);
    /// Replaces the handler asked when no mounted handler claims a path (not owned; null restores the
    /// local handler). The player data archive installation puts its handler chain here.
    void SetDefaultHandler(FileSystemHandler* handler);

    /// Absolute form of the path: mounted handlers first, else the local handler ("~" expanded,
    /// relative paths joined to the current directory).
    core::string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);
    /// Appends the folder's records to `out` (never cleared); false when the handler cannot list it.
    bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, int flags);

    /// Stores up to 1039 characters of `path` as the process-wide current directory (initially
    /// empty); returns the previous one. Any thread.
    static core::string SetCurrentDirectory(const char* path);
    /// A copy of the current directory; any thread.
    static core::string GetCurrentDirectory();

    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();

    LocalFileSystemiPhone* GetLocalFileSystem() { return m_LocalHandler; }

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemiPhone* m_LocalHandler;  // owned
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
    MemLabelId m_Label;
};

/// Creates the process-wide file system (label File); runtime initialisation, main thread.
void CreateFileSystem();
/// Destroys it; entries and accessors still alive must not be used afterwards. Runtime clean-up.
void DestroyFileSystem();
/// Null before creation and after destruction; any thread.
FileSystem* GetFileSystem();
