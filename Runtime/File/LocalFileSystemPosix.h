// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The local disk through POSIX calls: serves every path no mounted handler claims. Holds no lock:
// operations on different entries run in parallel and rely on the operating system. Interrupted
// system calls are retried; every failing call that records an error maps errno to FileErrorCode.
#pragma once

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

// Common base of the local handlers; adds nothing.
class LocalFileSystemHandler : public FileSystemHandler
{
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    LocalFileSystemPosix();
    ~LocalFileSystemPosix() override;

    bool Open(FilePathEntry& entry, int mode, int flags) override;
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead) override;
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten) override;
    bool Close(FilePathEntry& entry) override;
    bool Seek(FilePathEntry& entry, uint64_t offset, int origin) override;
    /// UINT64_MAX when the descriptor position cannot be read.
    uint64_t Position(FilePathEntry& entry) override;
    /// By path, not by descriptor.
    bool Truncate(FilePathEntry& entry, uint64_t size) override;
    /// By path, not by descriptor; 0 when the status query fails.
    uint64_t Size(FilePathEntry& entry) override;

    bool ClaimsPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    const char* GetName() override { return "Local"; }
    bool GetParent(const char* path, core::string& out) override;
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const char* path) override;
    bool HasFlag4(FilePathEntry& entry) override;
    bool IsSymLink(const char* path) override;
    bool IsReadOnly(FilePathEntry& entry) override;
    uint64_t GetLastModified(FilePathEntry& entry) override;
    bool IsLocked(FilePathEntry& entry) override;
    bool SetFileFlags(const char* path, uint32_t mask, uint32_t value) override;
    bool CreateFile(const char* path) override;
    bool CreateDirectory(FilePathEntry& entry) override;
    bool Delete(const char* path, bool recursive) override;
    bool ResolveSymLinks(const char* path, FilePathEntry& outEntry) override;
    bool Lock(FilePathEntry& entry, int operation) override;
    bool SetReadOnly(FilePathEntry& entry, bool readOnly) override;
    bool Copy(const char* from, const char* to) override;
    bool Move(FilePathEntry& from, const char* to) override;
    bool ExistsIfFlagClear(const char* path, int flags) override;
    bool GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize) override;
    bool Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags) override;
    bool Touch(const char* path) override;
    bool Exists(const char* path) override;
    bool CanMakeAbsolute(const char* path) override;
    core::string ToLocalPath(const char* path) override;

    // Folders and disk of the application.
    /// The application's path; nothing sets it for the plain POSIX handler: empty.
    virtual core::string GetApplicationPath();
    virtual core::string GetApplicationContentsPath();
    core::string GetManagedPath();
    core::string GetDataPath();
    core::string GetApplicationFolder();
    /// The user library's "Caches" folder, created when missing; empty without a user library.
    virtual core::string GetCachesPath();
    virtual core::string GetUserLibraryPath();
    /// "$HOME/.config/korva3d", created (0700) when missing; empty without HOME.
    core::string GetUserConfigPath();
    /// Always empty for POSIX.
    core::string GetLastErrorText();
    int Reserved55() { return 0; }
    /// Bytes available to unprivileged users on the path's file system; false (printed) on failure.
    bool GetFreeSpace(const char* path, uint64_t& outBytes);

    /// $HOME, else the home of the current user's record; cached once found. Any thread.
    core::string GetHomeFolder();

private:
    bool EnumerateFolder(const core::string& folder, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags);

    core::string m_HomeFolder;
    Mutex m_HomeFolderMutex;
};

/// The FileErrorCode of an errno value.
int MapErrnoToFileError(int error);
