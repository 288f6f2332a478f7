// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"

// Produces the predictable bytes that the stream tests read and write, cuts them into blocks, and
// runs the file services for tests that need real files. Byte i depends only on i, so a test can
// work out the expected value at a position without keeping the source data.
uint64_t PatternValue(uint64_t position, int width)
{
    uint64_t value = 0;
    // Lower positions go to lower bits: PatternValue(0, 2) joins bytes 3 and 10 into 3 + 10 * 256
    // = 2563. The width may be at most 8, or the shift leaves the 64 bits.
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(PatternByte(position + i)) << (8 * i);
    return value;
}

std::vector<uint8_t> PatternBytes(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = PatternByte(i);
    return bytes;
}

namespace
{
// Returns pointers into the given vector, so it must outlive them and not reallocate. Ten bytes in
// blocks of 4 start at 0, 4 and 8, the last block holding two. The block size must be above zero,
// or the loop never advances.
std::vector<const uint8_t*> CutIntoBlocks(const std::vector<uint8_t>& bytes, uint64_t blockSize)
{
    std::vector<const uint8_t*> blocks;
    for (uint64_t start = 0; start < bytes.size(); start += blockSize)
        blocks.push_back(bytes.data() + start);
    return blocks;
}
} // namespace

// Relies on the declaration order of the members: the blocks point into m_Bytes, not into the
// moved-from parameter, and the provider takes the finished block table.
BlockedBytes::BlockedBytes(std::vector<uint8_t> bytes, uint64_t blockSize)
    : m_Bytes(std::move(bytes)), m_Blocks(CutIntoBlocks(m_Bytes, blockSize)),
      m_Provider(m_Blocks.data(), static_cast<int32_t>(m_Bytes.size()), blockSize)
{
}

std::vector<uint8_t> WrittenBytes(const BlockMemoryCacheWriter& writer)
{
    std::vector<uint8_t> bytes(writer.GetLength());
    MemoryCacherReadBlocks reader(writer.GetBlocks(), static_cast<int32_t>(writer.GetLength()), writer.GetBlockSize());
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

void TransferFileTest::SetUp()
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // created.
    char pattern[] = "/tmp/korva-transfer-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    CreateFileSystem();
    CreateAsyncReadManager();
}

void TransferFileTest::TearDown()
{
    // Services stop in the reverse order of SetUp, before the folder is removed.
    DestroyAsyncReadManager();
    DestroyFileSystem();
    std::error_code error;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the teardown.
    std::filesystem::remove_all(m_Root, error);
}

void TransferFileTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::ofstream out(PathOf(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TransferFileTest::PatchFile(const std::string& name, uint64_t offset, const std::vector<uint8_t>& bytes) const
{
    // Opening for both input and output keeps the existing contents; output alone would truncate
    // the file. It also means that the file must already exist.
    std::fstream file(PathOf(name), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
