// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/FileUtilities.h"

#include <algorithm>
#include <cstring>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Queries, creates, reads, writes, deletes and lists files and folders by path. Most functions
// build a short-lived path entry or accessor from the absolute path, use it and drop it, so
// nothing is remembered here between calls. Recursive folder creation climbs to the first existing
// parent and creates the lower levels on the way back, each through the variant that prints
// failures. Folder listings pass through a sorted insert, so several calls can fill one ordered
// list without duplicates.
void InsertSortedUnique(dynamic_array<core::string>& set, const core::string& value)
{
    // Finds the first element not less than value, so an equal one can only sit exactly there.
    // This holds only if the array is already sorted, so callers must pass in an empty or sorted
    // one.
    auto position = std::lower_bound(set.begin(), set.end(), value);
    if (position == set.end() || !(*position == value))
        set.insert(position, value);
}
} // namespace

core::string MakeAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToAbsolute(path.c_str()) : path;
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolute(path.c_str());
}

bool IsFileCreated(const core::string& path)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const core::string& path)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return entry.DirectoryExists();
}

bool CreateDirectory(const core::string& path, bool recursive)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    // A file that already occupies the path gives false, and nothing is created or replaced.
    if (entry.Exists())
        return entry.IsDirectory();
    return recursive ? CreateDirectoryRecursive(path) : entry.CreateDirectory();
}

bool CreateDirectoryRecursive(const core::string& path)
{
    // A folder whose path does not fit an entry can never be used: refuse it before creating any parent.
    const core::string absolute = MakeAbsolutePath(path);
    // The limit is inclusive and applies to the absolute form, because that is the text the
    // entries are built from.
    if (absolute.size() > size_t(kFilePathMaxLength))
    {
        KORVA_ERROR("Path is too long (%zu characters, at most %d): %.64s...", absolute.size(), kFilePathMaxLength,
                    absolute.c_str());
        return false;
    }
    // For a/b/c with only a present, this call first recurses for a/b, which finds a and creates
    // a/b; then a/b/c itself is created. An empty path has no parent to look for, which ends the
    // recursion.
    if (!path.empty())
    {
        core::string parent = GetPathParent(path);
        // A parent that cannot be created stops the whole chain; levels created before the failure
        // stay on disk.
        if (!IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
            return false;
    }
    return CreateDirectoryWithLog(path);
}

bool CreateDirectoryWithLog(const core::string& path)
{
    core::string absolute = MakeAbsolutePath(path);
    FilePathEntry entry(absolute.c_str());
    // A file in the way gives false without a console message; only a failed creation is printed.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    // Another thread may have created it between the test and the creation.
    if (entry.m_ErrorCode == kFileErrorAlreadyExists && entry.DirectoryExists())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    // Fetched before the current directory is asked for, so that call cannot change which error is
    // reported.
    core::string errorText = fileSystem != nullptr ? fileSystem->GetLastErrorText() : core::string();
    core::string current = GetCurrentDirectory();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(), current.c_str());
    return false;
}

bool CreateEmptyFile(const core::string& path)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    // An existing file keeps its contents and still counts as success.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

uint64_t GetFileLength(const core::string& path)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return entry.Size();
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(MakeAbsolutePath(path).c_str(), kFileModeRead, 0))
        return false;
    // A zero-byte read only tests that the file opens and closes; the offset is not checked and
    // the buffer is not touched.
    if (size == 0)
        return accessor.Close();
    uint64_t read = 0;
    // A short read is a failure: asking for 100 bytes where 60 remain gives false, though the
    // buffer may already have been written to.
    const bool ok = accessor.ReadAt(offset, size, buffer, read) && read == size;
    // Close stands first so that it runs even after a failed read; with the operands swapped, the
    // short-circuit would skip it.
    return accessor.Close() && ok;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(MakeAbsolutePath(path).c_str(), kFileModeWrite, 0))
        return false;
    uint64_t written = 0;
    // The data goes straight into the target file, so after a false result it may hold only part
    // of the bytes.
    const bool ok = accessor.Write(size, data, written) && written == size;
    return accessor.Close() && ok;
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return entry.SetFileFlags(mask, flags);
}

bool IsFileLocked(const core::string& path)
{
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return entry.IsLocked();
}

bool GetFolderContentsAtPath(const core::string& path, int flags, dynamic_array<core::string>& out, int mode,
                             const core::string& base)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    FileEntryInfoArray items(kMemFile);
    // The items are collected in a local array first, so a failed listing leaves the caller's
    // array untouched.
    if (!fileSystem->Enumerate(MakeAbsolutePath(path).c_str(), items, false, flags))
        return false;

    // The base argument affects the result only in the base-relative mode; full paths skip the
    // prefix step below.
    core::string prefix = mode == kFolderContentsRelativeToCurrentDirectory ? GetCurrentDirectory() : base;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const char* itemPath = items[i].path;
        if (mode != kFolderContentsFullPath)
            itemPath = SkipPathPrefix(itemPath, prefix.c_str(), prefix.size(), true);
        InsertSortedUnique(out, core::string(itemPath));
    }
    return true;
}

core::string GetCurrentDirectory()
{
    return FileSystem::GetCurrentDirectory();
}

core::string SetCurrentDirectory(const core::string& path)
{
    return FileSystem::SetCurrentDirectory(path.c_str());
}

core::string GetApplicationFolder()
{
    FileSystem* fileSystem = GetFileSystem();
    // The result is an empty string while there is no file system or it has no local handler.
    return fileSystem != nullptr && fileSystem->GetLocalFileSystem() != nullptr
               ? fileSystem->GetLocalFileSystem()->GetApplicationFolder()
               : core::string();
}

int64_t SecondsToFileTimeTicks(int64_t seconds)
{
    // 0 gives the epoch constant itself, 1 gives 10,000,000 ticks more, and negative seconds give
    // times before 1970.
    return seconds * kFileTimeTicksPerSecond + kFileTimeTicksAtUnixEpoch;
}
