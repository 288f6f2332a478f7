// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Bit-packed numeric arrays, stored under the type name "PackedBitVector": floats quantised to a range,
// unsigned integers in the fewest bits that hold the largest, and unit quaternions in 32 bits each; and the
// compressed rotation curve built from them. Compressed meshes and animation clips share these records, so they
// live in the core library.
//
// Bits are written least significant first into a zero-filled byte array. Packing has no failure case; the
// unpack functions answer false and write nothing when the record's byte array is shorter than its item count
// and bit size need (a damaged file), so they never read outside the array.
// Threads: plain values, no shared state.
#pragma once

#include <cstdint>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    /// Packs `itemCountInChunk` floats from each of `chunkCount` chunks (chunk c starts at c * chunkStride bytes)
    /// with `bitSize` bits (at most 24 are stored); `adjustBitSize` adds ceil(log2(range)) bits for ranges above 2.
    void PackFloats(const float* data, int itemCountInChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    /// Writes `itemCountInChunk` floats into each of `chunkCount` destination chunks, starting at item `start`;
    /// chunkCount -1 unpacks every remaining chunk. False (nothing written) when the items are not all stored.
    bool UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int chunkCount) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    /// Packs `count` values with the number of significant bits of the largest one.
    template <typename T> void PackInts(const T* data, int count);
    /// Writes `m_NumItems` values; false (nothing written) when the byte array is too short.
    template <typename T> bool UnpackInts(T* data) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    /// Stores each quaternion in 32 bits: a 3-bit tag (largest component's index, +4 when negative) and the
    /// three other components in 9 or 10 bits.
    void PackQuats(const Quaternionf* data, int count);
    /// Writes `m_NumItems` quaternions; false (nothing written) when the byte array is too short.
    bool UnpackQuats(Quaternionf* data) const;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The compressed form of a rotation curve: key times in hundredths of a second (differences), packed
/// quaternions and 6-bit slopes (in-slopes only when every out-slope equals its in-slope).
struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = kClamp;
    int32_t m_PostInfinity = kClamp;
    core::string m_Path;

    /// Fills the record from a rotation curve and its path.
    void CompressQuatCurve(const core::string& path, const AnimationCurveQuat& curve);
    /// Rebuilds the keys, wrap modes and path; a curve compressed with negative times comes back starting at
    /// 0. False, with the curve emptied, when the record is inconsistent (item counts that disagree or data
    /// shorter than its items).
    bool DecompressQuatCurve(core::string& path, AnimationCurveQuat& curve) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

template <class TransferFunction> void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction> void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <class TransferFunction> void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

template <class TransferFunction> void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}
