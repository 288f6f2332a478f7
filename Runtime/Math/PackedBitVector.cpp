// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
// Writes values least significant bit first into a zero-filled byte array.
struct PackedBitWriter
{
    // Must already be zeroed and long enough for all bits to come: Write ORs into it and checks no
    // bounds.
    uint8_t* bytes;
    uint64_t bitPosition = 0;

    // Splits the value at byte boundaries, low bits first. With bitPosition 6 and the 5-bit value
    // 19 (binary 10011), the first pass puts the low bits 11 into bits 6 and 7 of byte 0, the
    // second puts 100 into bits 0 to 2 of byte 1, and the position ends at 11. A bitCount of 0
    // writes nothing; more than 32 would shift past the width of value.
    void Write(uint32_t value, int bitCount)
    {
        for (int written = 0; written < bitCount;)
        {
            const uint64_t byteIndex = bitPosition >> 3;
            const int bitInByte = static_cast<int>(bitPosition & 7);
            const int take = std::min(bitCount - written, 8 - bitInByte);
            // The mask drops bits above the field, which would otherwise be ORed into the space of
            // the next value.
            const uint32_t part = (value >> written) & ((1u << take) - 1u);
            bytes[byteIndex] = static_cast<uint8_t>(bytes[byteIndex] | (part << bitInByte));
            written += take;
            bitPosition += static_cast<uint64_t>(take);
        }
    }
};

// Reverses PackedBitWriter, so it must be asked for the same bit counts in the same order. It
// checks no bounds; callers compare the byte count with the items first.
struct PackedBitReader
{
    const uint8_t* bytes;
    uint64_t bitPosition = 0;

    uint32_t Read(int bitCount)
    {
        uint32_t value = 0;
        for (int read = 0; read < bitCount;)
        {
            const uint64_t byteIndex = bitPosition >> 3;
            const int bitInByte = static_cast<int>(bitPosition & 7);
            const int take = std::min(bitCount - read, 8 - bitInByte);
            const uint32_t part = (static_cast<uint32_t>(bytes[byteIndex]) >> bitInByte) & ((1u << take) - 1u);
            // Each later piece holds higher bits, so it moves up by the number of bits already
            // read.
            value |= part << read;
            read += take;
            bitPosition += static_cast<uint64_t>(take);
        }
        return value;
    }
};

// True when bits [firstItem * bitSize, (firstItem + itemCount) * bitSize) lie inside `byteCount` bytes.
bool PackedBitRangeStored(uint64_t firstItem, uint64_t itemCount, int bitSize, size_t byteCount)
{
    // Callers keep bitSize at 32 or less and item counts within 32 bits, so the 64-bit product
    // cannot overflow. The end rounds up to whole bytes: three 9-bit items end at bit 27 and need
    // 4 bytes.
    const uint64_t endBit = (firstItem + itemCount) * static_cast<uint64_t>(bitSize);
    return (endBit + 7) / 8 <= byteCount;
}

// Bits of the component stored right after the largest one: 9; the two others: 10.
int PackedQuatComponentBits(int component, int largest)
{
    // The modulo wraps around: when w (3) is the largest, x (0) gets the 9 bits.
    return component == (largest + 1) % 4 ? 9 : 10;
}

// 3 tag bits plus 9 + 10 + 10 component bits fill exactly 32, so every record starts on a byte
// boundary.
constexpr uint32_t kPackedQuatBytes = 4;
} // namespace

void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int chunkCount, int bitSize,
                                   bool adjustBitSize)
{
    // chunkStride counts bytes, not floats, so items can sit inside larger structures: with a
    // stride of 32, item 1 of chunk 2 is at byte 2 * 32 + 4 = 68.
    auto itemAt = [&](int chunk, int item)
    {
        const auto* chunkBytes = reinterpret_cast<const uint8_t*>(data) + static_cast<ptrdiff_t>(chunk) * chunkStride;
        return reinterpret_cast<const float*>(chunkBytes)[item];
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int chunk = 0; chunk < chunkCount; ++chunk)
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            minimum = std::min(minimum, itemAt(chunk, item));
            maximum = std::max(maximum, itemAt(chunk, item));
        }

    m_Range = maximum - minimum;
    if (adjustBitSize && m_Range > 0.0f)
    {
        // Wider ranges get more bits to keep the step size about the same: a range of 10 has log2
        // of about 3.32, so 10 bits become 14. A range of 1 or less gives no positive result and
        // leaves bitSize alone.
        const int extraBits = static_cast<int>(std::ceil(std::log2(m_Range)));
        if (extraBits > 0)
            bitSize += extraBits;
    }
    m_Start = minimum;
    m_NumItems = static_cast<uint32_t>(itemCountInChunk * chunkCount);
    // Constant data needs no bits, since m_Start alone restores it. The cap of 24 matches float's
    // 24 significant bits, so the largest quantum still converts to float exactly.
    m_BitSize = minimum == maximum ? 0 : static_cast<uint8_t>(std::clamp(bitSize, 0, 24));
    m_Data.clear();
    m_Data.resize_initialized((static_cast<size_t>(m_BitSize) * m_NumItems + 7) / 8, 0);
    if (bitSize == 0 || minimum == maximum)
        return;

    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint32_t maxQuantum = (1u << m_BitSize) - 1u;
    const float maxQuantumF = static_cast<float>(maxQuantum);
    PackedBitWriter writer{m_Data.data()};
    for (int chunk = 0; chunk < chunkCount; ++chunk)
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            const float unit = std::clamp((itemAt(chunk, item) - m_Start) * scale, 0.0f, 1.0f);
            // Adding 0.5 rounds to the nearest step: with 8 bits, a unit of 0.25 gives 63.75 + 0.5
            // and is stored as 64. The min is needed at 24 bits, where 16777215 + 0.5 rounds in
            // float to 16777216, one past the field.
            const uint32_t quantum = std::min(static_cast<uint32_t>(maxQuantumF * unit + 0.5f), maxQuantum);
            writer.Write(quantum, m_BitSize);
        }
}

bool PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int chunkCount) const
{
    // A stored bit size past 32 is damage (packing writes at most 24): values are read into 32 bits.
    if (start < 0 || itemCountInChunk < 0 || static_cast<uint32_t>(start) > m_NumItems || m_BitSize > 32)
        return false;
    // Items that do not fill a whole chunk are left out: 10 items from start 1 with 4 per chunk
    // give 2 chunks. The zero test avoids a division by zero.
    if (chunkCount == -1)
        chunkCount = itemCountInChunk == 0 ? 0 : static_cast<int>((m_NumItems - static_cast<uint32_t>(start)) / itemCountInChunk);
    if (chunkCount < 0)
        return false;
    const uint64_t itemCount = static_cast<uint64_t>(itemCountInChunk) * static_cast<uint64_t>(chunkCount);
    // m_NumItems and m_Data are separate stored fields, so both must cover the requested items
    // before the first read.
    if (static_cast<uint64_t>(start) + itemCount > m_NumItems ||
        !PackedBitRangeStored(start, itemCount, m_BitSize, m_Data.size()))
        return false;

    // The shift is done in 64 bits because a stored size of 32 is accepted, and a 32-bit shift by
    // 32 is undefined.
    const double scale = m_BitSize > 0 ? static_cast<double>(m_Range) / static_cast<double>((uint64_t(1) << m_BitSize) - 1u)
                                       : static_cast<double>(m_Range);
    // Items have a fixed width, so reading can begin at any one of them: item 3 at 10 bits starts
    // at bit 30.
    PackedBitReader reader{m_Data.data(), static_cast<uint64_t>(start) * m_BitSize};
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        auto* chunkFloats =
            reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(data) + static_cast<ptrdiff_t>(chunk) * chunkStride);
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            const uint32_t quantum = m_BitSize > 0 ? reader.Read(m_BitSize) : 0u;
            chunkFloats[item] = static_cast<float>(scale * quantum + static_cast<double>(m_Start));
        }
    }
    return true;
}

// The largest value sets the width for all: 300 needs 9 bits, so 300, 5 and 7 take 27 bits in 4
// bytes. All zeros give width 0 and an empty byte array, and a negative count packs as 0 items.
template <typename T> void PackedIntVector::PackInts(const T* data, int count)
{
    uint32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, static_cast<uint32_t>(data[i]));
    m_NumItems = static_cast<uint32_t>(std::max(count, 0));
    m_BitSize = static_cast<uint8_t>(largest == 0 ? 0 : 32 - std::countl_zero(largest));
    m_Data.clear();
    m_Data.resize_initialized((static_cast<size_t>(m_NumItems) * m_BitSize + 7) / 8, 0);
    PackedBitWriter writer{m_Data.data()};
    for (int i = 0; i < count; ++i)
        writer.Write(static_cast<uint32_t>(data[i]), m_BitSize);
}

// The caller must provide room for m_NumItems values. Width 0 reads no bytes and yields zeros; a
// stored value wider than T keeps only its low bits.
template <typename T> bool PackedIntVector::UnpackInts(T* data) const
{
    if (m_BitSize > 32 || !PackedBitRangeStored(0, m_NumItems, m_BitSize, m_Data.size()))
        return false;
    PackedBitReader reader{m_Data.data()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
        data[i] = static_cast<T>(reader.Read(m_BitSize));
    return true;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here.
template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, int);
template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, int);
template bool PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;
template bool PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;

// Expects unit quaternions: the largest component is not stored, and UnpackQuats rebuilds it from
// the other three and a length of 1.
void PackedQuatVector::PackQuats(const Quaternionf* data, int count)
{
    m_NumItems = static_cast<uint32_t>(std::max(count, 0));
    m_Data.clear();
    m_Data.resize_initialized(static_cast<size_t>(m_NumItems) * kPackedQuatBytes, 0);
    PackedBitWriter writer{m_Data.data()};
    for (int i = 0; i < count; ++i)
    {
        const float q[4] = {data[i].x, data[i].y, data[i].z, data[i].w};
        const float ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]), aw = std::fabs(q[3]);
        // The comparisons are strict, so on a tie the lowest index wins.
        int largest = 0;
        if (aw > std::max({az, ax, ay}))
            largest = 3;
        else if (az > std::max(ax, ay))
            largest = 2;
        else if (ay > ax)
            largest = 1;
        // For (0, 0, 0, -1) the index is 3 and the sign adds 4, giving tag 7.
        writer.Write(static_cast<uint32_t>(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = PackedQuatComponentBits(k, largest);
            const float maxQuantum = static_cast<float>((1u << bits) - 1u);
            // Maps -1..1 to 0..maxQuantum and drops the fraction: 0 in 10 bits gives 511.5, is
            // stored as 511 and unpacks to about -0.001.
            writer.Write(static_cast<uint32_t>(maxQuantum * std::clamp((q[k] + 1.0f) * 0.5f, 0.0f, 1.0f)), bits);
        }
    }
}

bool PackedQuatVector::UnpackQuats(Quaternionf* data) const
{
    if (static_cast<uint64_t>(m_NumItems) * kPackedQuatBytes > m_Data.size())
        return false;
    PackedBitReader reader{m_Data.data()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t tag = reader.Read(3);
        const int largest = static_cast<int>(tag & 3u);
        float q[4] = {};
        float sumOfSquares = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = PackedQuatComponentBits(k, largest);
            // Dividing by half the largest quantum and subtracting 1 brings 0 back to -1 and the
            // largest quantum back to exactly 1.
            const double halfRange = static_cast<double>((1u << bits) - 1u) * 0.5;
            q[k] = static_cast<float>(static_cast<double>(reader.Read(bits)) / halfRange - 1.0);
            sumOfSquares += q[k] * q[k];
        }
        // Quantisation (or a damaged record) can make the stored components' squares sum past 1; the largest
        // component is then 0 rather than the square root of a negative number.
        q[largest] = std::sqrt(std::max(0.0f, 1.0f - sumOfSquares));
        // The square root is never negative, so the sign comes from the tag. q and -q are the same
        // rotation, but component-wise blending between keys depends on the sign.
        if (tag & 4u)
            q[largest] = -q[largest];
        data[i] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}
