// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Convenience operations on files and folders through the virtual file system. Each makes its path
// absolute first and works on a FilePathEntry of the result. Locking is the file system's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

enum FolderContentsMode : int
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPath = 2,
};

/// FileSystem::ToAbsolute of the path (the path itself while no file system exists).
core::string MakeAbsolutePath(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
/// Something exists at the path and it is not a folder.
bool IsFileCreated(const core::string& path);
/// A folder exists at the path.
bool IsDirectoryCreated(const core::string& path);
/// An existing entry answers whether it is a folder; otherwise creates the folder (with missing
/// parents when `recursive`).
bool CreateDirectory(const core::string& path, bool recursive);
/// Creates the parents first, outermost first. Failures are printed to the console; false.
bool CreateDirectoryRecursive(const core::string& path);
/// Creates one folder; a folder that appears meanwhile counts as success. Failures are printed.
bool CreateDirectoryWithLog(const core::string& path);
/// True when a file already exists or an empty one was created; false for a folder.
bool CreateEmptyFile(const core::string& path);
/// False when nothing exists at the path.
bool DeleteFileOrDirectory(const core::string& path, bool recursive);
uint64_t GetFileLength(const core::string& path);
/// Reads exactly `size` bytes at `offset`; false when the file is shorter or cannot be opened.
bool ReadFromFile(const core::string& path, void* buffer, uint64_t offset, uint64_t size);
/// Creates or truncates the file and writes the bytes; false unless all were written.
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);
/// Forwards to the path's handler (flags 1 and 8 mark a file to be excluded from device backup).
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags);
/// A file that cannot be opened or exclusively locked right now, or a folder holding one.
bool IsFileLocked(const core::string& path);
/// Adds the folder's items to `out` (kept sorted and unique): relative to the current directory,
/// to `base`, or as full paths (FolderContentsMode). False, adding nothing, when the folder cannot
/// be listed.
bool GetFolderContentsAtPath(const core::string& path, int flags, dynamic_array<core::string>& out, int mode,
                             const core::string& base);
core::string GetCurrentDirectory();
/// Stores up to 1039 characters; returns the previous current directory.
core::string SetCurrentDirectory(const core::string& path);
/// The folder that holds the application (the local handler's application folder).
core::string GetApplicationFolder();
/// Seconds since 1970-01-01 as 100-nanosecond ticks since 0001-01-01.
int64_t SecondsToFileTimeTicks(int64_t seconds);
