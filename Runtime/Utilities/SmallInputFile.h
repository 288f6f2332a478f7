// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small input files named by the user (a boot configuration, a tap script, a device profile): read only when they
// are regular files of a bounded size. A folder opens fine and reads as nothing, a pipe's open waits for a writer
// and a device may never end, so each is refused with a reason instead. Any thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

/// An open small input file, or why there is none.
struct SmallInputFile
{
    std::FILE* file = nullptr; // open for reading on success; the caller closes it
    size_t size = 0;           // its size in bytes
    bool missing = false;      // the path names nothing (reason says so too)
    char reason[128] = "";     // on failure: what follows the path in a message ("is not a regular file")
};

/// Opens `path` when it is a regular file of at most `maxBytes` bytes; false with `out->reason` filled otherwise.
/// Allocates nothing, so it serves before the memory manager is set up.
bool OpenSmallInputFile(const char* path, size_t maxBytes, SmallInputFile* out);

/// Reads such a file whole into `outText`; false with `outError` = "'PATH' REASON" otherwise.
bool ReadSmallInputFile(const std::string& path, size_t maxBytes, std::string* outText, std::string* outError);
