// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Records of a folder enumeration, collected in blocks of 32 so that records never move.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

struct FileEntryInfo
{
    char path[kFilePathBufferSize]; // full path as the handler reports it, cut to 1039 characters
    uint64_t lastModified;          // ticks; 0 where the handler keeps no time
    bool isDirectory;
    bool isSymLink;
    bool isHidden; // the name begins with "."
};

class FileEntryInfoArray
{
public:
    static constexpr size_t kBlockSize = 32;

    explicit FileEntryInfoArray(MemLabelId label = kMemFile);
    ~FileEntryInfoArray();
    FileEntryInfoArray(const FileEntryInfoArray&) = delete;
    FileEntryInfoArray& operator=(const FileEntryInfoArray&) = delete;

    /// Appends a zeroed record and returns it; earlier records keep their addresses.
    FileEntryInfo& push_back();
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    FileEntryInfo& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const FileEntryInfo& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    /// Drops every record and frees the blocks.
    void clear();

private:
    dynamic_array<FileEntryInfo*> m_Blocks;
    size_t m_Size;
    MemLabelId m_Label;
};

/// True when `flags` (FileEnumerateFlags) exclude an item named `name` (its last path component);
/// handlers that keep no hidden items pass `isHidden` false, so flags 8 and 16 drop all files or
/// folders. Size mode (0x80) excludes nothing here.
bool IsExcludedFromEnumeration(const char* name, bool isDirectory, bool isHidden, int flags);
