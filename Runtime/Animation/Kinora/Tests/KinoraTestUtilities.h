// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers of the animation runtime's tests: a counting allocator over the heap (one owner, one thread), an
// allocator that refuses everything, and float4/xform comparisons with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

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
inline kinora::float4 YawRotation(float angle)
{
    return {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
}
} // namespace KinoraTests

#include <initializer_list>

#include "Runtime/Animation/Kinora/ValueArray.h"

namespace KinoraTests
{
/// A value constant of the given kinds (index = position within its storage kind) with its value arrays,
/// masks and weights, all from one counting allocator that checks at the end that everything came back.
struct ValueArrayWorld
{
    CountingAllocator allocator;
    kinora::ValueArrayConstant* constant = nullptr;

    explicit ValueArrayWorld(std::initializer_list<uint32_t> kinds)
    {
        constant = kinora::AllocValueConstantOfType(kinora::kKindNone, static_cast<uint32_t>(kinds.size()), allocator);
        uint32_t perKind[16] = {};
        uint32_t i = 0;
        for (uint32_t kind : kinds)
        {
            const uint32_t storage = kind == kinora::kKindTrigger ? kinora::kKindBool : kind;
            constant->m_ValueArray[i].m_Type = kind;
            constant->m_ValueArray[i].m_ID = 100 + i;
            constant->m_ValueArray[i].m_Index = perKind[storage]++;
            ++i;
        }
    }
    ~ValueArrayWorld()
    {
        Release();
        kinora::FreeValueConstantArray(constant, allocator);
        EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
    }
    kinora::ValueArray* Values() { return Track(kinora::AllocValueArray(constant, allocator)); }
    kinora::ValueMask* Mask() { return Track(kinora::AllocValueMask(constant, allocator)); }
    kinora::ValueWeights* Weights() { return Track(kinora::AllocValueWeights(constant, allocator)); }
    void Release()
    {
        for (kinora::ValueArray* v : m_Values)
            kinora::FreeValueArray(v, allocator);
        for (kinora::ValueMask* m : m_Masks)
            kinora::FreeValueMask(m, allocator);
        for (kinora::ValueWeights* w : m_Weights)
            kinora::FreeValueWeights(w, allocator);
        m_Values.clear();
        m_Masks.clear();
        m_Weights.clear();
    }

private:
    kinora::ValueArray* Track(kinora::ValueArray* v)
    {
        m_Values.push_back(v);
        return v;
    }
    kinora::ValueMask* Track(kinora::ValueMask* m)
    {
        m_Masks.push_back(m);
        return m;
    }
    kinora::ValueWeights* Track(kinora::ValueWeights* w)
    {
        m_Weights.push_back(w);
        return w;
    }
    std::vector<kinora::ValueArray*> m_Values;
    std::vector<kinora::ValueMask*> m_Masks;
    std::vector<kinora::ValueWeights*> m_Weights;
};
} // namespace KinoraTests
