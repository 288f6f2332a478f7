// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reads the fields of archive headers and directories: big-endian unsigned integers, fixed byte runs
// and NUL-ended strings, from an open file or from bytes in memory (a decoded block list). Positions are
// absolute in the source. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

class FileAccessor;

class ArchiveFieldReader
{
public:
    /// Reads through `file` from its current position; the file must outlive the reader.
    explicit ArchiveFieldReader(FileAccessor& file);
    /// Reads `size` bytes at `data`, which must outlive the reader; starts at position 0.
    ArchiveFieldReader(const void* data, size_t size);

    /// False when the source refuses the position.
    bool Seek(uint64_t position);
    uint64_t Position();

    /// Each fixed-size read succeeds only when exactly that many bytes arrive.
    bool ReadBytes(void* buffer, size_t size);
    bool ReadU16(uint16_t* outValue);
    bool ReadU32(uint32_t* outValue);
    bool ReadU64(uint64_t* outValue);
    /// Reads up to and including a NUL and leaves the position right after it. A string cut off by the
    /// end of the data (or a failed read) after at least one byte is accepted as what was read; false
    /// when not a single byte can be read.
    bool ReadString(core::string* outText);

private:
    bool ReadSome(void* buffer, size_t size, size_t* outCount);

    FileAccessor* m_File;  // not owned; null for a memory source
    const uint8_t* m_Data; // memory source, not owned
    uint64_t m_Size;
    uint64_t m_Position; // memory source only
};
