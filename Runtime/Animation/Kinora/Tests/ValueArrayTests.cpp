// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ValueArray.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

// Checks the value array functions against small constants: creation with defaults, lookup by ID,
// prefix and mapped copies, cloning, weight reset and failed allocation. Each test builds a
// ValueArrayWorld from a list of kinds and draws arrays, masks or weights for that list from it.
// Arrays drawn from one world are separate, so a test can fill one as the source and check another
// that still holds its defaults.
TEST(ValueArray, AnEmptyConstantGivesSixZeroCountsAndNullPointers)
{
    ValueArrayWorld world({});
    const ValueArray* values = world.Values();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_PositionCount + values->m_QuaternionCount + values->m_ScaleCount + values->m_FloatCount +
                  values->m_IntCount + values->m_BoolCount,
              0u);
    EXPECT_TRUE(values->m_PositionValues.IsNull());
    EXPECT_TRUE(values->m_QuaternionValues.IsNull());
    EXPECT_TRUE(values->m_ScaleValues.IsNull());
    EXPECT_TRUE(values->m_FloatValues.IsNull());
    EXPECT_TRUE(values->m_IntValues.IsNull());
    EXPECT_TRUE(values->m_BoolValues.IsNull());
    // Passing null must simply return; there is no value to check afterwards.
    FreeValueArray(nullptr, world.allocator);
}

TEST(ValueArray, KindsCountIntoTheirSectionsWithDefaults)
{
    // Bool and trigger share the bool section; kinds 2 and 5 take no slot.
    ValueArrayWorld world({kKindBool, kKindTrigger, 2, 5, kKindPosition, kKindRotation, kKindScale, kKindFloat, kKindInt});
    // Read after the world has built its constant, so the difference below covers the Values()
    // call alone.
    const int allocationsBefore = world.allocator.m_Allocations;
    ValueArray* values = world.Values();
    EXPECT_EQ(world.allocator.m_Allocations, allocationsBefore + 1); // one block
    EXPECT_EQ(values->m_BoolCount, 2u);
    EXPECT_EQ(values->m_PositionCount, 1u);
    EXPECT_EQ(values->m_QuaternionCount, 1u);
    EXPECT_EQ(values->m_ScaleCount, 1u);
    EXPECT_EQ(values->m_FloatCount, 1u);
    EXPECT_EQ(values->m_IntCount, 1u);
    // The header sits at the start of the block, so its address shows the block's alignment of 64;
    // the position section needs 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_PositionValues.Get()) % 16, 0u);
    EXPECT_EQ(values->m_QuaternionValues[0], float4(0, 0, 0, 1));
    EXPECT_EQ(values->m_ScaleValues[0], float4(1, 1, 1, 0));
    EXPECT_EQ(values->m_PositionValues[0], float4());

    // The constant also lists a position, yet the array made here must not reserve a slot for it.
    ValueArray* floatsOnly = AllocFloatValueArray(world.constant, world.allocator);
    EXPECT_EQ(floatsOnly->m_FloatCount, 1u);
    EXPECT_EQ(floatsOnly->m_PositionCount, 0u);
    FreeValueArray(floatsOnly, world.allocator);

    ValueMask* mask = world.Mask();
    // One slot for each of the five masked kinds; the bool and the trigger add nothing to the sum.
    EXPECT_EQ(mask->m_PositionCount + mask->m_QuaternionCount + mask->m_ScaleCount + mask->m_FloatCount + mask->m_IntCount, 5u);
    EXPECT_EQ(mask->m_IntValues[0], 0);
    ValueWeights* weights = world.Weights();
    EXPECT_EQ(weights->m_IntCount, 1u);
    // The buffer holds floats before integers even though the record lists integers first.
    EXPECT_EQ(weights->m_IntValues.Get(), weights->m_FloatValues.Get() + 1);
}

TEST(ValueArray, LookupFindsTheFirstEntryAndAnswersMinusOneOtherwise)
{
    ValueArrayWorld world({kKindFloat, kKindFloat});
    // With a duplicate ID the scan from the front must stop at entry 0.
    world.constant->m_ValueArray[1].m_ID = 100; // same as entry 0
    EXPECT_EQ(LookupValueId(world.constant, 100), 0);
    EXPECT_EQ(LookupValueId(world.constant, 7), -1);
    EXPECT_EQ(LookupValueId(nullptr, 100), -1);
}

TEST(ValueArray, CopyAllValuesCopiesTheCommonPrefix)
{
    ValueArrayWorld small({kKindFloat, kKindInt});
    ValueArrayWorld large({kKindFloat, kKindFloat, kKindInt, kKindInt});
    ValueArray* source = large.Values();
    source->m_FloatValues[0] = 1.0f;
    source->m_FloatValues[1] = 2.0f;
    source->m_IntValues[0] = 3;
    source->m_IntValues[1] = 4;
    ValueArray* destination = small.Values();
    // Each section copies min(2, 1) = 1 value, so 2.0 and 4 stay behind.
    CopyAllValues(*source, *destination);
    EXPECT_EQ(destination->m_FloatValues[0], 1.0f);
    EXPECT_EQ(destination->m_IntValues[0], 3);

    // A fresh array, so its second float is still the default 0 when the copy ends after one
    // value.
    ValueArray* back = large.Values();
    CopyAllValues(*destination, *back);
    EXPECT_EQ(back->m_FloatValues[0], 1.0f);
    EXPECT_EQ(back->m_FloatValues[1], 0.0f); // beyond the smaller array: untouched
}

TEST(ValueArray, ClonedConstantsFloatCopiesAndWeightResets)
{
    ValueArrayWorld world({kKindFloat, kKindInt, kKindFloat});
    // An ID set by hand shows that the clone takes whole entries, not just their kinds.
    world.constant->m_ValueArray[2].m_ID = 42;
    ValueArrayConstant* clone = CloneValueConstantArray(world.constant->m_ValueArray.Get(), 3, world.allocator);
    ASSERT_EQ(clone->m_Count, 3u);
    EXPECT_EQ(clone->m_ValueArray[1].m_Type, static_cast<uint32_t>(kKindInt));
    EXPECT_EQ(clone->m_ValueArray[2].m_ID, 42u);
    EXPECT_EQ(clone->m_ValueArray[2].m_Index, 1u); // the second float
    // The clone owns its entries, which is why it can be freed while the world's constant stays in
    // use.
    EXPECT_NE(clone->m_ValueArray.Get(), world.constant->m_ValueArray.Get());
    FreeValueConstantArray(clone, world.allocator);

    // The float copy leaves the integers alone.
    ValueArray* source = world.Values();
    source->m_FloatValues[1] = 2.5f;
    source->m_IntValues[0] = 9;
    ValueArray* destination = world.Values();
    CopyAllFloats(*source, *destination);
    EXPECT_EQ(destination->m_FloatValues[1], 2.5f);
    EXPECT_EQ(destination->m_IntValues[0], 0);

    ValueWeights* weights = world.Weights();
    // Integer values have float weights too, hence the 0.25 in an integer section.
    weights->m_FloatValues[1] = 0.5f;
    weights->m_IntValues[0] = 0.25f;
    ResetValueWeights(*weights);
    EXPECT_EQ(weights->m_FloatValues[1], 0.0f);
    EXPECT_EQ(weights->m_IntValues[0], 0.0f);
}

TEST(ValueArray, CopiesThroughMapsSkipDifferentKinds)
{
    ValueArrayWorld from({kKindFloat, kKindInt, kKindTrigger});
    ValueArrayWorld to({kKindInt, kKindFloat, kKindBool});
    ValueArray* source = from.Values();
    source->m_FloatValues[0] = 5.0f;
    source->m_IntValues[0] = 9;
    source->m_BoolValues[0] = 1;
    ValueArray* destination = to.Values();
    // Entry 0 of `to` is an int and takes entry 1 of `from`; entry 1 is a float and takes entry 0.
    // Entry 2 pairs a bool with a trigger.
    const int32_t map[] = {1, 0, 2}; // destination entry -> source entry
    CopyValuesThroughMap(*from.constant, *source, *to.constant, *destination, map);
    EXPECT_EQ(destination->m_IntValues[0], 9);
    EXPECT_EQ(destination->m_FloatValues[0], 5.0f);
    EXPECT_EQ(destination->m_BoolValues[0], 0); // trigger and bool are different kinds

    ValueArray* reverse = from.Values();
    // Read from the other side: the int in entry 0 of `to` goes to entry 1 of `from`, the float to
    // entry 0, and -1 leaves the bool out.
    const int32_t sourceMap[] = {1, 0, -1}; // destination entry per entry of `to`
    CopyValuesThroughSourceMap(*to.constant, *destination, *from.constant, *reverse, sourceMap);
    EXPECT_EQ(reverse->m_FloatValues[0], 5.0f);
    EXPECT_EQ(reverse->m_IntValues[0], 9);
}

TEST(ValueArray, ARefusingAllocatorGivesNullAndKeepsNothing)
{
    ValueArrayWorld world({kKindFloat});
    RefusingAllocator refusing;
    // Creation reports a failed allocation as null, so callers have to test the result before
    // using it.
    EXPECT_EQ(AllocValueArray(world.constant, refusing), nullptr);
    EXPECT_EQ(AllocValueMask(world.constant, refusing), nullptr);
    EXPECT_EQ(AllocValueConstantOfType(kKindFloat, 3, refusing), nullptr);
}
} // namespace
} // namespace KinoraTests
