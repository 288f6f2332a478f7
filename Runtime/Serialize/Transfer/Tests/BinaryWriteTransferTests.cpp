// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"

namespace
{
// Drives a BinaryWriteTransfer into a BlockMemoryCacheWriter and compares the bytes produced with
// a table of exact layouts. Each table entry pairs a callback that transfers some values with the
// bytes it must leave behind. The helper below opens the stream on the memory, runs the callback,
// finishes the stream and only then collects the bytes, so one callback starts at position 0 of a
// fresh writer. The float helpers build the expected bytes from bit patterns.
std::vector<uint8_t> Written(const std::function<void(BinaryWriteTransfer&)>& write)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer(kDuplicateWriteFlags);
    transfer.GetStream().Init(memory);
    write(transfer);
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Shifting the bit pattern gives low byte first on any host: 1.0f is 0x3F800000 and appends 00 00
// 80 3F.
void AppendFloat(std::vector<uint8_t>& bytes, float value)
{
    const uint32_t word = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
        AppendFloat(bytes, value);
    return bytes;
}

struct LayoutCase
{
    const char* name;
    std::function<void(BinaryWriteTransfer&)> write;
    std::vector<uint8_t> expected;
};
} // namespace

TEST(BinaryWriteTransfer, StandardFormsHaveTheirExactLayouts)
{
    Hash128 hash;
    // With the low byte first, the two words spell 0 to 15 in order, so a swapped word or byte
    // would show in the comparison.
    hash.u64[0] = 0x0706050403020100ull;
    hash.u64[1] = 0x0F0E0D0C0B0A0908ull;
    std::vector<uint8_t> hashBytes;
    for (int i = 0; i < 16; ++i)
        hashBytes.push_back(static_cast<uint8_t>(i));

    const LayoutCase cases[] = {
        {"string of five",
         [](BinaryWriteTransfer& t)
         {
             // The count takes 4 bytes and the text 5, so three zeros bring position 9 up to 12.
             core::string s("hello");
             t.Transfer(s, "m_Name");
         },
         {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"empty string",
         [](BinaryWriteTransfer& t)
         {
             // Only the count is written; position 4 is already a multiple of four, so no padding
             // follows.
             core::string s;
             t.Transfer(s, "m_Name");
         },
         {0, 0, 0, 0}},
        {"Hash128",
         [&](BinaryWriteTransfer& t)
         {
             Hash128 h = hash;
             t.Transfer(h, "m_Hash");
         },
         hashBytes},
        {"AABB",
         [](BinaryWriteTransfer& t)
         {
             AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
             t.Transfer(box, "m_Bounds");
         },
         Floats({1, 2, 3, 4, 5, 6})},
        {"Vector2f, Vector3f, Quaternionf",
         [](BinaryWriteTransfer& t)
         {
             Vector2f v2(1, 2);
             Vector3f v3(3, 4, 5);
             Quaternionf q(6, 7, 8, 9);
             t.Transfer(v2, "a");
             t.Transfer(v3, "b");
             t.Transfer(q, "c");
         },
         Floats({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"bytes then int: the array aligns",
         [](BinaryWriteTransfer& t)
         {
             // The count and three elements end at 7, and one zero moves the integer to 8.
             dynamic_array<uint8_t> bytes{7, 8, 9};
             int32_t after = 0x01020304;
             t.Transfer(bytes, "m_Bytes");
             t.Transfer(after, "m_After");
         },
         {3, 0, 0, 0, 7, 8, 9, 0, 4, 3, 2, 1}},
        {"array of strings aligns each",
         [](BinaryWriteTransfer& t)
         {
             // Padding is applied per string: "a" takes 4 + 1 + 3 bytes, the empty one just its
             // count, which makes 16 with the outer count.
             std::vector<core::string> names{core::string("a"), core::string("")};
             t.Transfer(names, "m_Names");
         },
         {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}},
        {"map of pairs",
         [](BinaryWriteTransfer& t)
         {
             // The map iterates by key, so key 1 comes first although it is listed second. Pairs
             // are packed at 5 bytes each, and padding comes once at the end: 4 + 5 + 5 = 14, then
             // two zeros.
             std::map<int32_t, uint8_t> map{{2, 20}, {1, 10}};
             t.Transfer(map, "m_Map");
         },
         {2, 0, 0, 0, 1, 0, 0, 0, 10, 2, 0, 0, 0, 20, 0, 0}},
        {"typeless data pads to four",
         [](BinaryWriteTransfer& t)
         {
             uint8_t data[6] = {1, 2, 3, 4, 5, 6};
             int32_t size = 6;
             // The header writes the byte count and the second call the raw bytes, so they go in
             // this order; 4 + 6 = 10 is padded to 12.
             t.TransferTypelessDataHeader(size, "m_Data");
             t.TransferTypelessData(size, data);
         },
         {6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}},
        {"StreamingInfo",
         [](BinaryWriteTransfer& t)
         {
             StreamingInfo info;
             info.offset = 0x10;
             info.size = 0x20;
             info.path = "ab";
             t.TransferStreamingInfo("m_StreamData", info);
         },
         {0x10, 0, 0, 0, 0x20, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0}},
        {"bool and SInt64",
         [](BinaryWriteTransfer& t)
         {
             // The bool takes one byte with no padding after it, so the 64-bit value starts at the
             // unaligned position 1.
             bool flag = true;
             int64_t wide = -2;
             t.Transfer(flag, "m_Flag", kBoolByteMetaFlag);
             t.Transfer(wide, "m_Wide");
         },
         {1, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.write), c.expected);
    }
}
