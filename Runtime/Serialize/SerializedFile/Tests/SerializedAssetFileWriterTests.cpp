// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"

#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds small files with SerializedAssetFileWriter and checks the raw bytes and the logged
// messages directly, without a reader in between. Both tests call AddType first, because
// AddObjectData takes the index it returns, and then add objects by local ID. Header words are
// stored big-endian whatever the object data uses, so the helper here decodes them; it needs four
// readable bytes from the offset on.
uint32_t BigEndianWord(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
           bytes[offset + 3];
}
} // namespace

TEST(SerializedAssetFileWriter, HeaderDescribesTheLayoutAndDataIsAligned)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    SerializedType entry;
    entry.m_Type = TypeOf<SerializedFileTestObject>();
    const int32_t index = writer.AddType(entry);
    ASSERT_TRUE(writer.AddObjectData(1, index, "abc", 3));
    ASSERT_TRUE(writer.AddObjectData(2, index, "defgh", 5));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.Write(bytes));

    const uint32_t metadataSize = BigEndianWord(bytes, 0);
    const uint32_t dataOffset = BigEndianWord(bytes, 12);
    EXPECT_EQ(BigEndianWord(bytes, 4), bytes.size());
    EXPECT_EQ(BigEndianWord(bytes, 8), kSerializedFileWriteVersion);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(dataOffset % kSerializedObjectAlignment, 0u);
    EXPECT_GE(dataOffset, kSerializedFileHeaderSize + metadataSize);
    // The metadata begins at byte 20 with the version text, and the string constructor stops at
    // its null terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 20), kSerializedFileEngineVersion);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + dataOffset, 3), "abc");
    // "abc" fills three bytes, yet the second object starts one whole alignment step after the
    // first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + dataOffset + kSerializedObjectAlignment, 5), "defgh");
    // The last object gets no padding, so the file ends right after the five bytes of "defgh".
    EXPECT_EQ(bytes.size(), dataOffset + kSerializedObjectAlignment + 5);
}

TEST(SerializedAssetFileWriter, RefusesObjectsOutOfOrderOrOfUnknownTypes)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    SerializedType entry;
    entry.m_Type = TypeOf<SerializedFileTestObject>();
    const int32_t index = writer.AddType(entry);
    ASSERT_TRUE(writer.AddObjectData(5, index, "abcd", 4));
    LogCapture log;
    EXPECT_FALSE(writer.AddObjectData(5, index, "abcd", 4));
    EXPECT_TRUE(log.Contains("Serialized file objects must be added in ascending local ID order (5 after 5)")) << log.Text();
    // With one entry added, index 0 is the valid one and 1 is the first out of range.
    EXPECT_FALSE(writer.AddObjectData(6, 1, "abcd", 4));
    EXPECT_TRUE(log.Contains("Serialized file object 6 names type entry 1 of 1")) << log.Text();

    writer.SetBigEndian(true);
    SerializedFileTestObject object(kMemBaseObject);
    // ID 7 keeps the ascending order, so the refusal comes from the byte order alone.
    EXPECT_FALSE(writer.AddObject(7, object));
    EXPECT_TRUE(log.Contains("Serialized file object 7: big-endian object data is not written")) << log.Text();
}
