// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers of the animation runtime's tests: a counting allocator over the heap (one owner, one thread), an
// allocator that refuses everything, and float4/xform comparisons with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

namespace KinoraTests
{
/// Counts allocations and frees; memory comes from the system heap, 16-aligned or more.
class CountingAllocator final : public RuntimeBaseAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++m_Allocations;
        const size_t effective = alignment < 16 ? 16 : alignment;
        const size_t rounded = (size + effective - 1) / effective * effective;
        return std::aligned_alloc(effective, rounded == 0 ? effective : rounded);
    }
    void Deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            ++m_Frees;
        std::free(pointer);
    }
    int m_Allocations = 0;
    int m_Frees = 0;
};

/// Answers null to every request.
class RefusingAllocator final : public RuntimeBaseAllocator
{
public:
    void* Allocate(size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
};

inline ::testing::AssertionResult Near(const kinora::float4& a, const kinora::float4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                                 << ", " << b.y << ", " << b.z << ", " << b.w << ") lane " << i;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const kinora::xform& a, const kinora::xform& b, float tolerance = 1e-5f)
{
    if (auto r = Near(a.t, b.t, tolerance); !r)
        return r << " in t";
    if (auto r = Near(a.q, b.q, tolerance); !r)
        return r << " in q";
    if (auto r = Near(a.s, b.s, tolerance); !r)
        return r << " in s";
    return ::testing::AssertionSuccess();
}

/// The unit rotation of `angle` radians about the vertical axis.
inline kinora::float4 YawRotation(float angle) { return {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)}; }
} // namespace KinoraTests
