// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

namespace
{
// Checks that a field reader gives the same values, positions and end-of-data failures from memory
// and from an open file. One writer produces the bytes, and a shared helper walks them in written
// order for both sources. A separate test covers fixed-size fields that run out of bytes.
class ArchiveFieldReaderTest : public FileTestFolder
{
};

// Reads the same fields from `reader`: u16, u32, u64, a long string, an empty string, then a string cut
// off by the end of the data.
void ExpectFields(ArchiveFieldReader& reader, const std::string& longText)
{
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    core::string text;
    ASSERT_TRUE(reader.ReadU16(&u16));
    EXPECT_EQ(u16, 0x0102u);
    ASSERT_TRUE(reader.ReadU32(&u32));
    EXPECT_EQ(u32, 0x03040506u);
    ASSERT_TRUE(reader.ReadU64(&u64));
    EXPECT_EQ(u64, 0x0708090A0B0C0D0Eull);
    ASSERT_TRUE(reader.ReadString(&text));
    EXPECT_EQ(std::string(text.c_str()), longText);
    // 14 is the 2 + 4 + 8 bytes of the integers, so 150 characters put the position at 165.
    EXPECT_EQ(reader.Position(), 14 + longText.size() + 1); // right after the NUL, not after the chunk
    ASSERT_TRUE(reader.ReadString(&text));
    EXPECT_EQ(std::string(text.c_str()), "");
    ASSERT_TRUE(reader.ReadString(&text));
    EXPECT_EQ(std::string(text.c_str()), "tail");
    // The unterminated "tail" was still returned; with no bytes left the read fails, unlike the
    // empty string above, which had its NUL.
    EXPECT_FALSE(reader.ReadString(&text));
    EXPECT_FALSE(reader.ReadU32(&u32));
}
} // namespace

TEST_F(ArchiveFieldReaderTest, ReadsBigEndianFieldsAndStringsFromFileAndMemoryAlike)
{
    const std::string longText = ArchiveTest::MakePayload(150, 1); // spans three 64-byte chunks
    ArchiveTest::ByteWriter writer;
    writer.U16(0x0102).U32(0x03040506).U64(0x0708090A0B0C0D0Eull).String(longText).String("").Bytes("tail");
    WriteFile("fields.bin", writer.m_Bytes);

    ArchiveFieldReader memory(writer.m_Bytes.data(), writer.m_Bytes.size());
    // A failed ASSERT inside the helper leaves only the helper, so the file half below still runs.
    ExpectFields(memory, longText);

    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("fields.bin").c_str(), 0, 0));
    ArchiveFieldReader fromFile(file);
    ExpectFields(fromFile, longText);
}

TEST_F(ArchiveFieldReaderTest, FixedFieldsNeedEveryByte)
{
    const char bytes[] = {1, 2, 3};
    ArchiveFieldReader reader(bytes, sizeof(bytes));
    uint32_t value = 0;
    EXPECT_FALSE(reader.ReadU32(&value));
    // Seeking sets a known position after the failed read; bytes 2 and 3 then form 0x0203.
    ASSERT_TRUE(reader.Seek(1));
    uint16_t shortValue = 0;
    EXPECT_TRUE(reader.ReadU16(&shortValue));
    EXPECT_EQ(shortValue, 0x0203u);
    // Seeking past the 3 bytes succeeds; only the read that follows fails.
    ASSERT_TRUE(reader.Seek(100));
    EXPECT_FALSE(reader.ReadU16(&shortValue));
}
