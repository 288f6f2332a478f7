// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Value arrays: the animated and parameter values that clip evaluation, mixers, layer mixers and state machines
// hand to each other, described by a ValueArrayConstant of {ID, kind, index} entries; with the masks that mark
// which values a step wrote and the per-value weights of a mixer. Relocatable records (count + OffsetPtr per
// section). Creation and release go through a caller's RuntimeBaseAllocator; every other operation allocates
// nothing, takes no lock and touches only its arguments (one evaluation job at a time).
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
/// Codes of ValueConstant::m_Type. Codes 2 and 5 have no storage; every operation skips them.
enum ValueKind : uint32_t
{
    kKindFloat = 1,
    kKindInt = 3,
    kKindBool = 4,
    kKindPosition = 6,
    kKindRotation = 7,
    kKindScale = 8,
    kKindTrigger = 9, // stored with the bools
    kKindNone = 10,   // a freshly constructed entry
};

struct ValueConstant
{
    uint32_t m_ID = 0; // name hash, 0 for none
    uint32_t m_Type = kKindNone;
    uint32_t m_Index = 0; // inside the array of its storage kind
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;
};

/// Values by storage kind. Defaults: positions 0, rotations (0, 0, 0, 1), scales (1, 1, 1, 0), the rest 0.
struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;

    static const char* GetTypeString() { return "ValueArray"; }
    /// Blob writing (BlobWriteTransfer and its size pass).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// Which values are present or written: position, rotation, scale, float, integer (bools are never masked).
struct ValueMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
};

/// Accumulated weight per value. The record lists integers before floats; the single buffer behind it holds
/// position, rotation, scale, float, integer weights in that order.
struct ValueWeights
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

/// `count` entries {0, type, position}; null when the allocator fails. Free with FreeValueConstantArray.
ValueArrayConstant* AllocValueConstantOfType(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator);
/// A constant of the first `count` entries of `source`; null when the allocator fails.
ValueArrayConstant* CloneValueConstantArray(const ValueConstant* source, uint32_t count, RuntimeBaseAllocator& allocator);
/// Null is ignored.
void FreeValueConstantArray(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
/// Position of the first entry with that ID; -1 when none or the constant is null.
int32_t LookupValueId(const ValueArrayConstant* constant, uint32_t id);

/// One block (alignment 64) holding the header and every section, filled with the defaults; null when the
/// allocator fails. A null constant gives an empty array.
ValueArray* AllocValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
/// The same with the float values only.
ValueArray* AllocFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
/// Null is ignored.
void FreeValueArray(ValueArray* values, RuntimeBaseAllocator& allocator);

/// Per kind, min(source count, destination count) values.
void CopyAllValues(const ValueArray& source, ValueArray& destination);
void CopyAllFloats(const ValueArray& source, ValueArray& destination);
/// For each destination entry i with map[i] != -1: copies source entry map[i] when the kinds match.
void CopyValuesThroughMap(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                          const ValueArrayConstant& destinationConstant, ValueArray& destinationValues, const int32_t* map);
/// For each source entry i with map[i] != -1: copies it into destination entry map[i] when the kinds match.
void CopyValuesThroughSourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                                const ValueArrayConstant& destinationConstant, ValueArray& destinationValues, const int32_t* map);

/// Header and one zeroed flag buffer; null when the allocator fails.
ValueMask* AllocValueMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
void FreeValueMask(ValueMask* mask, RuntimeBaseAllocator& allocator);
/// Header and one zeroed weight buffer; null when the allocator fails.
ValueWeights* AllocValueWeights(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
void ResetValueWeights(ValueWeights& weights);
void FreeValueWeights(ValueWeights* weights, RuntimeBaseAllocator& allocator);
} // namespace kinora
