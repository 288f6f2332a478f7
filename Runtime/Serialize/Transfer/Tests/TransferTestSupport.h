// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support for the streams and binary transfers: byte sources cut into blocks, the bytes a memory
// writer holds, and a temporary folder with the file system and the asynchronous read service running.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"

/// Byte i of the test pattern.
inline uint8_t PatternByte(uint64_t i)
{
    return static_cast<uint8_t>(i * 7 + 3);
}
/// The little-endian value of `width` pattern bytes starting at `position`.
uint64_t PatternValue(uint64_t position, int width);
std::vector<uint8_t> PatternBytes(size_t length);

/// Bytes in memory, presented as blocks of `blockSize` through a MemoryCacherReadBlocks.
class BlockedBytes
{
public:
    BlockedBytes(std::vector<uint8_t> bytes, uint64_t blockSize);
    MemoryCacherReadBlocks& Provider() { return m_Provider; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<const uint8_t*> m_Blocks;
    MemoryCacherReadBlocks m_Provider;
};

/// Everything the writer recorded up to its length.
std::vector<uint8_t> WrittenBytes(const BlockMemoryCacheWriter& writer);

/// The bytes the binary writer stores for `value` as a field named `name`.
template <class T> std::vector<uint8_t> BinaryWrittenBytes(T& value, const char* name = "value")
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.GetStream().Init(memory);
    transfer.Transfer(value, name);
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

/// A fresh file system, the asynchronous read service and an empty temporary folder.
class TransferFileTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
    /// Overwrites bytes of an existing file in place (the file stays the same, as do open handles to it).
    void PatchFile(const std::string& name, uint64_t offset, const std::vector<uint8_t>& bytes) const;

    std::string m_Root;
};
