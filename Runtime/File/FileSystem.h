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
class HandlerChain;
class LocalFileSystemiPhone;
class MemoryFileSystem;

/// Makes the player data archive handler (allocated under `label`, mounted at `dataFolder`). Called
/// under the file system's exclusive lock, at most once per file system.
using PlayerDataArchiveFactory = FileSystemHandler* (*)(MemLabelId label, const char* dataFolder);

class FileSystem
{
public:
    /// Creates the local handler, which becomes both the local and the default handler, and the
    /// memory handler with the root "mem:/" (not mounted).
    explicit FileSystem(MemLabelId label);
    /// A file system that can never reach the disk: no local handler (GetLocalFileSystem() is null), and the
    /// memory handler ("mem:/", mounted) is also the default handler, so every path, whatever its text, is
    /// served from memory. For tools that hand outside-made paths to the file system (the fuzz harnesses).
    struct MemoryOnly
    {
    };
    FileSystem(MemLabelId label, MemoryOnly);
    /// Destroys the memory, player data archive and local handlers; unmounts nothing.
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /// The last mounted handler that claims the path, else the default handler; never null.
    FileSystemHandler* FindHandler(const char* path);
    /// False for null or an already mounted handler. Takes no ownership. Later mounts win.
    bool Mount(FileSystemHandler* handler);
    /// False when the handler is not mounted. Only when no entry bound to it is in use.
    bool Unmount(FileSystemHandler* handler);

    /// The local side of installing the player data archive. Null, silently, when nothing exists at
    /// `archivePath`. Otherwise prints "Loading player data from %s\n" and, the first time only, keeps
    /// the handler `createArchive` makes (owned) and makes a chain of the local handler and it (asked
    /// first) the default handler. Returns the player data archive handler, on which the caller
    /// mounts the archive. Any thread.
    FileSystemHandler* InstallPlayerDataArchiveHandler(const char* dataFolder, const char* archivePath,
                                                       PlayerDataArchiveFactory createArchive);
    /// Installs the player data archive: InstallPlayerDataArchiveHandler with an ArchiveFileSystem
    /// mounted at `dataFolder`, then mounts the archive at `archivePath` on it (no prefix). False,
    /// silently, when nothing exists at `archivePath`; false after printing "Failed to install Player
    /// data archive: %s!\n" when the archive cannot be mounted. Defined with the archive handler
    /// (VirtualFileSystem/ArchiveFileSystem/PlayerDataArchive.cpp). Any thread.
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);
    /// Null until the player data archive is installed; any thread.
    FileSystemHandler* GetPlayerDataArchiveHandler();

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

    /// Null in a memory-only file system.
    LocalFileSystemiPhone* GetLocalFileSystem() { return m_LocalHandler; }
    /// The memory handler ("mem:"); path lookup reaches it only once a client mounts it.
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryHandler; }

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemiPhone* m_LocalHandler;  // owned
    FileSystemHandler* m_PlayerDataArchive; // owned; null until installed
    HandlerChain* m_PlayerDataChain;        // owned; the default handler once the archive is installed
    MemoryFileSystem* m_MemoryHandler;      // owned
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
    MemLabelId m_Label;
};

/// Creates the process-wide file system (label File); runtime initialisation, main thread.
void CreateFileSystem();
/// Creates the process-wide file system in its memory-only form (see FileSystem::MemoryOnly); main thread.
void CreateMemoryOnlyFileSystem();
/// Destroys it; entries and accessors still alive must not be used afterwards. Runtime clean-up.
void DestroyFileSystem();
/// Null before creation and after destruction; any thread.
FileSystem* GetFileSystem();
