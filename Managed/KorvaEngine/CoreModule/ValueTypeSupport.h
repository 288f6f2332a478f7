// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers shared by the value types: Equals and GetHashCode, and the indexers of the vectors.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine
{
// The vector equality operators' tolerance on the squared distance: the float square of 1e-5.
inline constexpr float kVectorEqualityTolerance = 9.99999944e-11f;
// Below this length a vector normalises to zero.
inline constexpr float kVectorNormalizeThreshold = 1e-5f;

/// The float hash: its bit pattern, with -0 read as 0 and every NaN as one NaN, so that values equal under
/// the exact float equality (0 equals -0, NaN equals NaN) hash alike.
inline int32_t FloatHash(float value)
{
    if (value == 0.0f)
        return 0;
    if (std::isnan(value))
        return std::bit_cast<int32_t>(std::numeric_limits<float>::quiet_NaN());
    return std::bit_cast<int32_t>(value);
}

/// Exact float equality of the base library: NaN equals NaN, 0 equals -0.
inline bool FloatEquals(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

/// Shifts of the hash combinations, on signed 32-bit values (the right shift is arithmetic).
inline int32_t HashShiftLeft(int32_t value, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
}
inline int32_t HashShiftRight(int32_t value, int bits)
{
    return value >> bits;
}

/// The value data of `object` when it is a boxed value of exactly `klass`; null otherwise (also for null).
inline const void* UnboxIfClass(VelmirObject* object, const VelmirClass* klass)
{
    if (object == nullptr || klass == nullptr || VelmirObjectGetClass(object) != klass)
        return nullptr;
    return VelmirObjectUnbox(object);
}
/// The indexer of a vector: component `index` in the order of `members` (x, y, ...); an index outside raises
/// IndexOutOfRangeException with `message`.
template <class T, size_t N> float& VectorComponent(T& value, float T::*const (&members)[N], int32_t index, const char* message)
{
    if (index < 0 || index >= static_cast<int32_t>(N))
        RaiseIndexOutOfRangeException(message);
    return value.*members[index];
}
template <class T, size_t N>
float VectorComponent(const T& value, float T::*const (&members)[N], int32_t index, const char* message)
{
    return VectorComponent(const_cast<T&>(value), members, index, message);
}

} // namespace KorvaEngine
