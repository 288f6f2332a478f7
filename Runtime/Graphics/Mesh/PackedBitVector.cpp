// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{
// Writes values least significant bit first into a zero-filled byte array.
struct PackedBitWriter
{
    // Not owned. The caller sizes it for all the bits to be written, since Write does not check
    // the end.
    uint8_t* bytes;
    uint64_t bitPosition = 0;

    // Splits the value at byte borders. With bitPosition at 6, writing 5 in 3 bits puts its low
    // two bits, 01, at the top of the current byte (0x40) and the remaining 1 at the bottom of the
    // next. A width of 0 writes nothing.
    void Write(uint32_t value, int bitCount)
    {
        for (int written = 0; written < bitCount;)
        {
            const uint64_t byteIndex = bitPosition >> 3;
            const int bitInByte = static_cast<int>(bitPosition & 7);
            const int take = std::min(bitCount - written, 8 - bitInByte);
            const uint32_t part = (value >> written) & ((1u << take) - 1u);
            // Combines with OR to keep the neighbouring value's bits in a shared byte, which is
            // why the array has to start out zero.
            bytes[byteIndex] = static_cast<uint8_t>(bytes[byteIndex] | (part << bitInByte));
            written += take;
            bitPosition += static_cast<uint64_t>(take);
        }
    }
};

struct PackedBitReader
{
    const uint8_t* bytes;
    uint64_t bitPosition = 0;

    // Undoes PackedBitWriter::Write step by step, so values must be read in the order and widths
    // they were written. It does not check the end either: callers test the stored size first.
    uint32_t Read(int bitCount)
    {
        uint32_t value = 0;
        for (int read = 0; read < bitCount;)
        {
            const uint64_t byteIndex = bitPosition >> 3;
            const int bitInByte = static_cast<int>(bitPosition & 7);
            const int take = std::min(bitCount - read, 8 - bitInByte);
            const uint32_t part = (static_cast<uint32_t>(bytes[byteIndex]) >> bitInByte) & ((1u << take) - 1u);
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
    // Computed in 64 bits and rounded up to whole bytes: three items of 7 bits end at bit 21 and
    // need 3 bytes.
    const uint64_t endBit = (firstItem + itemCount) * static_cast<uint64_t>(bitSize);
    return (endBit + 7) / 8 <= byteCount;
}

// Bits of the component stored right after the largest one: 9; the two others: 10.
int PackedQuatComponentBits(int component, int largest)
{
    // The modulo wraps: when component 3 is the largest, component 0 gets 9 bits. Packing and
    // unpacking both ask here, so their widths agree.
    return component == (largest + 1) % 4 ? 9 : 10;
}

// 3 tag bits, 9 bits and twice 10 bits make exactly 32, so each quaternion starts on a byte
// border.
constexpr uint32_t kPackedQuatBytes = 4;
} // namespace

// Stores each float as a step between the smallest and largest value. Chunks are `chunkStride`
// bytes apart, so one member can be packed out of an array of larger structures. The range is
// shared by all items: a single outlier makes the steps coarser for the rest.
void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int chunkCount, int bitSize,
                                   bool adjustBitSize)
{
    auto itemAt = [&](int chunk, int item) {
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
        // Here `bitSize` means the precision for a range of 1, and wider ranges get more bits to
        // keep the step similar: a range of 10 has a log2 of about 3.3 and adds 4. Ranges of 1 or
        // less add none.
        const int extraBits = static_cast<int>(std::ceil(std::log2(m_Range)));
        if (extraBits > 0)
            bitSize += extraBits;
    }
    m_Start = minimum;
    m_NumItems = static_cast<uint32_t>(itemCountInChunk * chunkCount);
    // Equal values need no bits, as m_Start alone restores them. The cap of 24 keeps every quantum
    // exactly representable in a float.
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
            // Rounds to the nearest step. The cap matters at 24 bits: 16777215 + 0.5 rounds up to
            // 16777216 as a float, which would need a 25th bit.
            const uint32_t quantum = std::min(static_cast<uint32_t>(maxQuantumF * unit + 0.5f), maxQuantum);
            writer.Write(quantum, m_BitSize);
        }
}

// Reads `chunkCount` chunks beginning at item `start`, which counts single floats, not chunks.
// Nothing is written to `data` when the result is false.
bool PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int chunkCount) const
{
    if (start < 0 || itemCountInChunk < 0 || static_cast<uint32_t>(start) > m_NumItems)
        return false;
    // -1 asks for as many whole chunks as are left: 10 items from start 1 in chunks of 4 give 2,
    // and the last item is not read.
    if (chunkCount == -1)
        chunkCount = itemCountInChunk == 0 ? 0 : static_cast<int>((m_NumItems - static_cast<uint32_t>(start)) / itemCountInChunk);
    if (chunkCount < 0)
        return false;
    const uint64_t itemCount = static_cast<uint64_t>(itemCountInChunk) * static_cast<uint64_t>(chunkCount);
    // The item count and the byte array are checked separately, since loaded data may claim more
    // items than its bytes hold.
    if (static_cast<uint64_t>(start) + itemCount > m_NumItems || !PackedBitRangeStored(start, itemCount, m_BitSize, m_Data.size()))
        return false;

    // With 8 bits and a range of 1 a step is 1/255, so quantum 128 becomes about 0.502 above
    // m_Start. With 0 bits the quantum is always 0 and every item becomes m_Start.
    const double scale = m_BitSize > 0 ? static_cast<double>(m_Range) / static_cast<double>((1u << m_BitSize) - 1u)
                                       : static_cast<double>(m_Range);
    PackedBitReader reader{m_Data.data(), static_cast<uint64_t>(start) * m_BitSize};
    for (int chunk = 0; chunk < chunkCount; ++chunk)
    {
        auto* chunkFloats = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(data) + static_cast<ptrdiff_t>(chunk) * chunkStride);
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            const uint32_t quantum = m_BitSize > 0 ? reader.Read(m_BitSize) : 0u;
            chunkFloats[item] = static_cast<float>(scale * quantum + static_cast<double>(m_Start));
        }
    }
    return true;
}

// Every item gets the width of the largest one: a largest value of 5 has 29 leading zeros and
// needs 3 bits. If all are zero, no bytes are stored and the count alone restores them. A negative
// count packs as empty.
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

template <typename T> bool PackedIntVector::UnpackInts(T* data) const
{
    // The reader assembles values in 32 bits, so a wider stored width is refused before anything
    // is read.
    if (m_BitSize > 32 || !PackedBitRangeStored(0, m_NumItems, m_BitSize, m_Data.size()))
        return false;
    PackedBitReader reader{m_Data.data()};
    // `data` needs room for m_NumItems values.
    for (uint32_t i = 0; i < m_NumItems; ++i)
        data[i] = static_cast<T>(reader.Read(m_BitSize));
    return true;
}

// The template bodies live in this source file, so another element type needs its own
// instantiation here to link.
template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, int);
template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, int);
template bool PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;
template bool PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;

// Drops the component with the largest magnitude and stores its index and sign instead;
// UnpackQuats recovers it from unit length, so the input must be normalised.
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
        int largest = 0;
        // The comparisons are strict, so on a tie the lower component index wins.
        if (aw > std::max({az, ax, ay}))
            largest = 3;
        else if (az > std::max(ax, ay))
            largest = 2;
        else if (ay > ax)
            largest = 1;
        // The index takes the low two bits and the sign the third: a negative w gives 3 | 4 = 7.
        writer.Write(static_cast<uint32_t>(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = PackedQuatComponentBits(k, largest);
            const float maxQuantum = static_cast<float>((1u << bits) - 1u);
            // Maps -1..1 onto the full width; the clamp keeps slightly longer input from spilling
            // into the neighbour's bits.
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
            // The inverse mapping: for 10 bits half the range is 511.5, so quantum 0 gives -1 and
            // 1023 gives 1.
            const double halfRange = static_cast<double>((1u << bits) - 1u) * 0.5;
            q[k] = static_cast<float>(static_cast<double>(reader.Read(bits)) / halfRange - 1.0);
            sumOfSquares += q[k] * q[k];
        }
        // In a unit quaternion the three smaller components have squares summing to at most 0.75,
        // which keeps the root real and well away from zero.
        q[largest] = std::sqrt(1.0f - sumOfSquares);
        if (tag & 4u)
            q[largest] = -q[largest];
        data[i] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}

namespace
{
constexpr int kCompressedCurveSlopeBits = 6;
constexpr float kCompressedCurveDefaultWeight = 0.33333334f;

void CompressedCurveCopyQuat(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
} // namespace

// Packs times, values and slopes into three separate bit arrays that DecompressQuatCurve matches
// up again by their item counts. Key weights are not stored.
void CompressedAnimationCurve::CompressQuatCurve(const core::string& path, const AnimationCurveQuat& curve)
{
    const auto& keys = curve.m_Curve;
    const int count = static_cast<int>(keys.size());

    // Starts at zero, so a curve without negative times is not shifted: a first key at 2.0 is
    // stored as a step of 200.
    float earliest = 0.0f;
    for (const auto& key : keys)
        earliest = std::min(earliest, key.time);
    dynamic_array<uint32_t> timeSteps(kMemTempAlloc);
    timeSteps.resize_uninitialized(static_cast<size_t>(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        // Times beyond the 32-bit range of hundredths saturate rather than overflow the conversion.
        const float scaled = std::min((keys[i].time - earliest) * 100.0f, 4294967040.0f);
        const uint32_t hundredths = static_cast<uint32_t>(scaled);
        // Storing differences keeps the numbers small: times 0, 0.5 and 1.25 become steps 0, 50
        // and 75, which fit in 7 bits each. Keys must be in ascending time order, or the unsigned
        // difference wraps.
        timeSteps[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.PackInts(timeSteps.data(), count);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[i] = keys[i].value;
    m_Values.PackQuats(values.data(), count);

    // In-slopes of every key, then out-slopes; the second half is kept only when an out-slope differs.
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(static_cast<size_t>(count) * 8);
    bool outEqualsIn = true;
    for (int i = 0; i < count; ++i)
    {
        CompressedCurveCopyQuat(keys[i].inSlope, &slopes[static_cast<size_t>(i) * 4]);
        CompressedCurveCopyQuat(keys[i].outSlope, &slopes[static_cast<size_t>(count + i) * 4]);
        for (int c = 0; c < 4; ++c)
            outEqualsIn = outEqualsIn && slopes[static_cast<size_t>(i) * 4 + c] == slopes[static_cast<size_t>(count + i) * 4 + c];
    }
    // The item count doubles as the format flag: four floats per key mean that the out-slopes
    // equal the in-slopes, eight mean both are stored.
    const int slopeCount = outEqualsIn ? count * 4 : count * 8;
    // All slope components share one range and its 64 levels, so one steep key lowers the
    // precision of the others.
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), slopeCount, kCompressedCurveSlopeBits, false);

    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
    m_Path = path;
}

// Returns false with an empty curve and an untouched `path` when the arrays do not fit together or
// hold too few bytes; `path` is set only on success.
bool CompressedAnimationCurve::DecompressQuatCurve(core::string& path, AnimationCurveQuat& curve) const
{
    curve.m_Curve.clear();
    curve.InvalidateCache();
    const uint32_t count = m_Times.m_NumItems;
    const uint64_t slopeItems = m_Slopes.m_NumItems;
    // Checked before allocating, because the loop below indexes all three arrays by the key count
    // of the times.
    if (m_Values.m_NumItems != count || (slopeItems != 4ull * count && slopeItems != 8ull * count))
        return false;

    dynamic_array<uint32_t> timeSteps(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    timeSteps.resize_uninitialized(count);
    values.resize_uninitialized(count);
    slopes.resize_uninitialized(static_cast<size_t>(slopeItems));
    if (!m_Times.UnpackInts(timeSteps.data()) || !m_Values.UnpackQuats(values.data()) ||
        !m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float), 0, -1))
        return false;

    const bool hasOutSlopes = slopeItems == 8ull * count;
    curve.m_Curve.resize_uninitialized(count);
    double elapsedHundredths = 0.0;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto& key = curve.m_Curve[i];
        // Whole hundredths are summed in double and converted to seconds per key, so rounding
        // errors do not build up along the curve.
        elapsedHundredths += timeSteps[i];
        key.time = static_cast<float>(elapsedHundredths * 0.01);
        key.value = values[i];
        const float* in = &slopes[static_cast<size_t>(i) * 4];
        // Out-slopes begin after the in-slopes of all keys, hence the offset of `count` records.
        const float* out = hasOutSlopes ? &slopes[static_cast<size_t>(count + i) * 4] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        key.weightedMode = kWeightedNone;
        const Quaternionf weight(kCompressedCurveDefaultWeight, kCompressedCurveDefaultWeight, kCompressedCurveDefaultWeight,
                                 kCompressedCurveDefaultWeight);
        // Fills in a third for every component, with weighting switched off.
        key.inWeight = weight;
        key.outWeight = weight;
    }
    curve.m_PreInfinity = m_PreInfinity;
    curve.m_PostInfinity = m_PostInfinity;
    // Invalidated again now that the keys and infinity modes have been replaced.
    curve.InvalidateCache();
    path = m_Path;
    return true;
}
