// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Limits, codes and flags shared by the file system, its handlers and their clients.
#pragma once

#include <cstdint>

// A path buffer holds at most 1039 characters and a NUL; longer paths are refused (never cut).
inline constexpr int kFilePathBufferSize = 1040;
inline constexpr int kFilePathMaxLength = kFilePathBufferSize - 1;

// Error codes recorded into a FilePathEntry.
enum FileErrorCode : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAlreadyExists = 7,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorOther = 14,
    kFileErrorNotSupported = 15,
    kFileErrorPathTooLong = 16, // the path does not fit an entry; nothing was done
};

// Open modes; the local handler treats any other value as read.
enum FileOpenMode : int
{
    kFileModeRead = 0,      // an existing file
    kFileModeWrite = 1,     // create, or truncate an existing file to length 0
    kFileModeReadWrite = 2, // an existing file; the local handler creates a missing one
    kFileModeAppend = 3,    // create if missing, write at the end
};

// Seek origins. For kFileSeekEnd the local handler goes to end + offset.
enum FileSeekOrigin : int
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// Advisory lock operations, always tried without waiting.
enum FileLockOperation : int
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

// File flags (a 32-bit mask and value). 1 and 8 both mean: exclude from device backup.
enum FileFlags : uint32_t
{
    kFileFlagExcludeFromBackup = 1,
    kFileFlag4 = 4, // reported by HasFlag4; only the memory handler keeps it
    kFileFlagDontBackup = 8,
};

// Enumeration filter flags; 0 keeps everything.
enum FileEnumerateFlags : int
{
    kEnumerateSkipHiddenFiles = 0x2,   // files whose name begins with "."
    kEnumerateSkipHiddenFolders = 0x4, // folders whose name begins with "."
    kEnumerateSkipFiles = 0x8,         // files that are not hidden
    kEnumerateSkipFolders = 0x10,      // folders that are not hidden
    kEnumerateSkipSystemNames = 0x20,  // names beginning with ".", "cvs" in any case, names ending with "~"
    kEnumerateSkipTmpFiles = 0x40,     // files (not folders) whose name ends with ".tmp" in any case
    kEnumerateSizeOnly = 0x80,         // list nothing; add the sizes of regular files to the byte counter
};

// Time stamps: 100-nanosecond ticks since 1 January of year 1.
inline constexpr int64_t kFileTimeTicksPerSecond = 10000000;
inline constexpr int64_t kFileTimeTicksAtUnixEpoch = 621355968000000000;

// The 16-byte answer of the reserved query no handler implements.
struct FileReserved128
{
    uint64_t low = 0;
    uint64_t high = 0;
    bool IsZero() const { return low == 0 && high == 0; }
};
static_assert(sizeof(FileReserved128) == 16);
