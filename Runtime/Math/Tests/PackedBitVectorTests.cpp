// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/PackedBitVector.h"

namespace
{
// Tests the bit-packed storage of floats, integers and quaternions, then the compressed rotation
// curve built from them. The tests pack known input, check the stored bits and sizes, and unpack
// again to measure what was lost. Others alter the public fields of a packed record so that its
// counts, bit size and data disagree, and expect unpacking to return false. The curve tests rely
// on the same vectors: times are packed as integers, values as quaternions and slopes as floats.
std::vector<float> UnpackAll(const PackedFloatVector& packed)
{
    std::vector<float> values(packed.m_NumItems, -99.0f);
    EXPECT_TRUE(packed.UnpackFloats(values.data(), 1, sizeof(float), 0, -1));
    return values;
}

KeyframeTpl<Quaternionf> QuatKey(float time, const Quaternionf& value, const Quaternionf& inSlope, const Quaternionf& outSlope)
{
    KeyframeTpl<Quaternionf> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurveQuat QuatCurve(std::initializer_list<KeyframeTpl<Quaternionf>> keys)
{
    AnimationCurveQuat curve(kMemDynamicArray);
    for (const auto& key : keys)
        curve.AddKey(key);
    return curve;
}

const Quaternionf kIdentity(0, 0, 0, 1);
const Quaternionf kZero(0, 0, 0, 0);
} // namespace

// A zero range means the start value alone describes each item, so the 8 bits asked for are
// dropped and no data is stored.
TEST(PackedFloatVector, EqualValuesStoreNoBitsAndUnpackToTheStart)
{
    const float values[] = {1, 1, 1};
    PackedFloatVector packed;
    packed.PackFloats(values, 1, sizeof(float), 3, 8, false);
    EXPECT_EQ(packed.m_Range, 0.0f);
    EXPECT_EQ(packed.m_BitSize, 0);
    EXPECT_TRUE(packed.m_Data.empty());
    EXPECT_EQ(UnpackAll(packed), (std::vector<float>{1, 1, 1}));
}

// The top code is 2^8 - 1 = 255 and stands for start plus range, so both ends of the range come
// back without error.
TEST(PackedFloatVector, EightBitsCoverTheRangeExactlyAtItsEnds)
{
    const float values[] = {0, 1};
    PackedFloatVector packed;
    packed.PackFloats(values, 1, sizeof(float), 2, 8, false);
    ASSERT_EQ(packed.m_Data.size(), 2u);
    EXPECT_EQ(packed.m_Data[0], 0);
    EXPECT_EQ(packed.m_Data[1], 255);
    EXPECT_EQ(UnpackAll(packed), (std::vector<float>{0, 1}));
}

TEST(PackedFloatVector, BitCountIsAdjustedByTheRangeAndClampedTo24)
{
    const float values[] = {0, 10};
    PackedFloatVector adjusted;
    adjusted.PackFloats(values, 1, sizeof(float), 2, 4, true);
    // With adjustment on, the range of 10 raises the requested 4 bits to 8.
    EXPECT_EQ(adjusted.m_BitSize, 8);
    PackedFloatVector wide;
    wide.PackFloats(values, 1, sizeof(float), 2, 30, false);
    EXPECT_EQ(wide.m_BitSize, 24);
    // Two items of 24 bits make 48 bits, or 6 bytes.
    EXPECT_EQ(wide.m_Data.size(), 6u);
}

TEST(PackedFloatVector, ChunksAreStridedAndUnpackFromAnItem)
{
    // Two floats of each 3-float chunk; the third is not packed.
    const float source[] = {0, 1, 100, 2, 3, -100, 4, 5, 100};
    PackedFloatVector packed;
    // The arguments are 2 floats per chunk, the byte distance between chunks, and 3 chunks. A
    // range of 5 shows that the skipped 100 and -100 did not enter the minimum and maximum.
    packed.PackFloats(source, 2, 3 * sizeof(float), 3, 16, false);
    EXPECT_EQ(packed.m_NumItems, 6u);
    EXPECT_EQ(packed.m_Start, 0.0f);
    EXPECT_EQ(packed.m_Range, 5.0f);

    float dest[6] = {-1, -1, -1, -1, -1, -1};
    // The start counts items while the last argument counts chunks. Starting at item 2 skips 0 and
    // 1, then two chunks deliver 2, 3 and 4, 5. dest[2] lies in the gap of the stride and keeps
    // its -1. One step of 16 bits over a range of 5 is about 0.00008, within the tolerance.
    ASSERT_TRUE(packed.UnpackFloats(dest, 2, 3 * sizeof(float), 2, 2));
    EXPECT_NEAR(dest[0], 2, 1e-4);
    EXPECT_NEAR(dest[1], 3, 1e-4);
    EXPECT_EQ(dest[2], -1);
    EXPECT_NEAR(dest[3], 4, 1e-4);
    EXPECT_NEAR(dest[4], 5, 1e-4);
}

TEST(PackedFloatVector, ShortDataIsRefusedWithoutWriting)
{
    const float values[] = {0, 1, 2, 3};
    PackedFloatVector packed;
    packed.PackFloats(values, 1, sizeof(float), 4, 8, false);
    // Four 8-bit items need 4 bytes. With 3 left the call must fail before the first write, not
    // after the items that would still fit.
    packed.m_Data.resize_uninitialized(3);
    float dest[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(packed.UnpackFloats(dest, 1, sizeof(float), 0, -1));
    EXPECT_EQ(dest[0], -1);
    EXPECT_FALSE(packed.UnpackFloats(dest, 1, sizeof(float), 2, 3)); // past m_NumItems
}

TEST(PackedFloatVector, StoredBitSizesPastThirtyTwoAreRefused)
{
    // A damaged record: one item of 97 bits, with the 13 bytes that bit size claims.
    PackedFloatVector packed;
    packed.m_NumItems = 1;
    packed.m_Range = 1.0f;
    packed.m_BitSize = 97;
    // 97 bits round up to 13 bytes, so the data is long enough and the refusal has to come from
    // the bit size itself.
    packed.m_Data.resize_initialized(13, 0xFF);
    float value = -1;
    EXPECT_FALSE(packed.UnpackFloats(&value, 1, sizeof(float), 0, 1));
    EXPECT_EQ(value, -1);
    // 32 bits is the widest a value is read with: all ones is the top of the range.
    packed.m_BitSize = 32;
    EXPECT_TRUE(packed.UnpackFloats(&value, 1, sizeof(float), 0, 1));
    EXPECT_EQ(value, 1.0f);
}

TEST(PackedIntVector, PacksWithTheLargestValuesBitCount)
{
    const uint32_t zeros[] = {0, 0};
    PackedIntVector empty;
    empty.PackInts(zeros, 2);
    EXPECT_EQ(empty.m_BitSize, 0);
    EXPECT_TRUE(empty.m_Data.empty());

    const uint16_t values[] = {5, 1, 7};
    PackedIntVector packed;
    packed.PackInts(values, 3);
    EXPECT_EQ(packed.m_BitSize, 3);
    ASSERT_EQ(packed.m_Data.size(), 2u);
    // Items are laid from the lowest bit up: 5 | 1 << 3 | 7 << 6 = 461 = 0x1CD, so the first byte
    // is 0xCD and the ninth bit spills into the second.
    EXPECT_EQ(packed.m_Data[0], 0xCD);
    EXPECT_EQ(packed.m_Data[1], 0x01);
    uint16_t back[3] = {};
    ASSERT_TRUE(packed.UnpackInts(back));
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[2], 7);
}

TEST(PackedIntVector, FullWidthValuesRoundTripAndShortDataIsRefused)
{
    const uint32_t values[] = {0xFFFFFFFFu, 0x80000001u, 3};
    PackedIntVector packed;
    packed.PackInts(values, 3);
    EXPECT_EQ(packed.m_BitSize, 32);
    uint32_t back[3] = {};
    ASSERT_TRUE(packed.UnpackInts(back));
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(back[2], values[2]);

    // Four items of 32 bits need 16 bytes, but only 12 are stored.
    packed.m_NumItems = 4;
    EXPECT_FALSE(packed.UnpackInts(back));
    // The count is put back so that the bit size is the only field that differs from the good
    // record.
    packed.m_NumItems = 3;
    packed.m_BitSize = 40;
    EXPECT_FALSE(packed.UnpackInts(back));
}

TEST(PackedQuatVector, IdentityStoresTagThreeAndComesBackNearlyExact)
{
    PackedQuatVector packed;
    packed.PackQuats(&kIdentity, 1);
    ASSERT_EQ(packed.m_Data.size(), 4u);
    // Assembles the 32 bits from four bytes, lowest first: a 3-bit tag, then 9, 10 and 10 bits for
    // the three components that are kept.
    const uint32_t bits =
        packed.m_Data[0] | packed.m_Data[1] << 8 | packed.m_Data[2] << 16 | static_cast<uint32_t>(packed.m_Data[3]) << 24;
    EXPECT_EQ(bits & 7u, 3u);
    EXPECT_EQ((bits >> 3) & 0x1FFu, 255u);  // x: the component after w, 9 bits
    EXPECT_EQ((bits >> 12) & 0x3FFu, 511u); // y
    EXPECT_EQ((bits >> 22) & 0x3FFu, 511u); // z

    Quaternionf back;
    ASSERT_TRUE(packed.UnpackQuats(&back));
    // Zero has no exact code. It falls at 255.5 of 511 in 9 bits and is stored as 255, which reads
    // back as about -0.002; in 10 bits it is 511 of 1023. The largest component is rebuilt from
    // the other three, so w ends slightly below 1.
    const float x = static_cast<float>(255.0 / 255.5 - 1.0);
    const float y = static_cast<float>(511.0 / 511.5 - 1.0);
    EXPECT_EQ(back.x, x);
    EXPECT_EQ(back.y, y);
    EXPECT_EQ(back.z, y);
    EXPECT_LT(back.w, 1.0f);
    EXPECT_NEAR(back.w, 1.0f, 1e-5);
}

TEST(PackedQuatVector, StoredComponentsBeyondTheUnitSphereGiveAZeroLargestComponent)
{
    // Every stored component at its maximum (1.0 each, squares summing to 3): the radicand of the largest
    // component is negative. Tag 3 (w) and tag 7 (w, negative).
    for (uint8_t tag : {3, 7})
    {
        SCOPED_TRACE(tag);
        PackedQuatVector packed;
        packed.m_NumItems = 1;
        packed.m_Data.resize_initialized(4, 0xFF);
        // Only the low three bits carry the tag; 0xF8 keeps the component bits of this byte at
        // one. Tag 3 gives 0xFB and tag 7 gives 0xFF.
        packed.m_Data[0] = static_cast<uint8_t>(0xF8 | tag);
        Quaternionf back;
        ASSERT_TRUE(packed.UnpackQuats(&back));
        EXPECT_EQ(back.x, 1.0f);
        EXPECT_EQ(back.y, 1.0f);
        EXPECT_EQ(back.z, 1.0f);
        EXPECT_EQ(back.w, 0.0f) << "not NaN";
    }
}

TEST(PackedQuatVector, TagsNameTheLargestComponentAndItsSign)
{
    // Pairs an input with its expected tag. The low two bits index the largest component by
    // magnitude, x = 0 to w = 3, and 4 is added when it is negative: -0.9 in y gives 1 + 4 = 5.
    // With four equal components the first one wins, giving 0.
    struct Case
    {
        Quaternionf value;
        uint32_t tag;
    };
    const Case cases[] = {
        {Quaternionf(0, 0, 0, -1), 7},
        {Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 0},
        {Quaternionf(0.1f, -0.9f, 0.3f, 0.3f), 5},
        {Quaternionf(0.1f, 0.1f, 0.98f, 0.14f), 2},
    };
    for (const Case& c : cases)
    {
        PackedQuatVector packed;
        packed.PackQuats(&c.value, 1);
        EXPECT_EQ(packed.m_Data[0] & 7u, c.tag);
        Quaternionf back;
        ASSERT_TRUE(packed.UnpackQuats(&back));
        EXPECT_NEAR(back.x, c.value.x, 0.01f);
        EXPECT_NEAR(back.y, c.value.y, 0.01f);
        EXPECT_NEAR(back.z, c.value.z, 0.01f);
        EXPECT_NEAR(back.w, c.value.w, 0.01f);
    }
    PackedQuatVector shortData;
    shortData.PackQuats(&cases[0].value, 1);
    // Each quaternion takes 4 bytes, so a count of two needs 8 where 4 are stored.
    shortData.m_NumItems = 2;
    Quaternionf two[2];
    EXPECT_FALSE(shortData.UnpackQuats(two));
}

TEST(CompressedAnimationCurve, KeysPackHundredthsAndComeBack)
{
    const Quaternionf slope(0.1f, 0.2f, -0.3f, 0.4f);
    const AnimationCurveQuat curve = QuatCurve({QuatKey(0.0f, kIdentity, slope, slope), QuatKey(0.5f, kIdentity, kZero, kZero),
                                                QuatKey(1.0f, Quaternionf(0, 0, 0, -1), slope, slope)});
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(core::string("Hips/Spine"), curve);
    uint32_t times[3] = {};
    ASSERT_TRUE(compressed.m_Times.UnpackInts(times));
    // Times are kept as differences in hundredths of a second: 0, 0.5 and 1.0 become 0, 50 and 50.
    // The largest, 50, needs 6 bits. Decompression adds them up again, so a key's time depends on
    // the ones before it.
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(times[1], 50u);
    EXPECT_EQ(times[2], 50u);
    EXPECT_EQ(compressed.m_Times.m_BitSize, 6);
    // In and out slopes agree on each key, so one set of four floats per key is enough: 3 * 4 =
    // 12.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u);
    // Byte 8 begins the third quaternion. Its tag 7 keeps the sign of w = -1, which matters
    // because neighbouring keys are interpolated by component sign.
    EXPECT_EQ(compressed.m_Values.m_Data[8] & 7u, 7u);

    core::string path;
    AnimationCurveQuat back(kMemDynamicArray);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_EQ(path, core::string("Hips/Spine"));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_EQ(back.m_Curve[1].time, 0.5f);
    EXPECT_EQ(back.m_Curve[2].time, 1.0f);
    EXPECT_NEAR(back.m_Curve[2].value.w, -1.0f, 1e-5);
    // The slopes span -0.3 to 0.4, a range of 0.7, and 63 is the top 6-bit code, so the tolerance
    // is one step.
    EXPECT_NEAR(back.m_Curve[0].inSlope.z, -0.3f, 0.7f / 63);
    EXPECT_EQ(back.m_Curve[0].outSlope.z, back.m_Curve[0].inSlope.z);
    // The keys come back unweighted, with weights of one third.
    EXPECT_EQ(back.m_Curve[1].weightedMode, kWeightedNone);
    EXPECT_EQ(back.m_Curve[1].outWeight.w, 0.33333334f);
}

TEST(CompressedAnimationCurve, OneDifferingOutSlopeKeepsEightSlopesPerKey)
{
    const Quaternionf slope(0.5f, 0, 0, 0);
    const AnimationCurveQuat curve = QuatCurve({QuatKey(0, kIdentity, kZero, kZero), QuatKey(1, kIdentity, kZero, slope)});
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(core::string(), curve);
    // A single key whose out slope differs makes the whole curve store both sets: 2 keys * 8
    // floats = 16. The choice is made per curve, not per key.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 16u);

    core::string path;
    AnimationCurveQuat back(kMemDynamicArray);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_EQ(back.m_Curve[1].inSlope.x, 0.0f);
    EXPECT_EQ(back.m_Curve[1].outSlope.x, 0.5f);
}

TEST(CompressedAnimationCurve, EqualSlopesStoreNoBits)
{
    const AnimationCurveQuat curve = QuatCurve({QuatKey(0, kIdentity, kZero, kZero), QuatKey(1, kIdentity, kZero, kZero)});
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(core::string(), curve);
    // The item count still says 4 floats per key although no data is held; decompression needs it
    // to tell one set of slopes from two.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 8u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 0);
    EXPECT_TRUE(compressed.m_Slopes.m_Data.empty());
}

TEST(CompressedAnimationCurve, NegativeTimesComeBackShiftedToZero)
{
    AnimationCurveQuat curve = QuatCurve({QuatKey(-0.5f, kIdentity, kZero, kZero), QuatKey(0.5f, kIdentity, kZero, kZero)});
    curve.m_PreInfinity = kRepeat;
    curve.m_PostInfinity = kPingPong;
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(core::string(), curve);
    core::string path;
    AnimationCurveQuat back(kMemDynamicArray);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    // Only the spacing of the keys survives. The first key moves from -0.5 to 0 and the second
    // from 0.5 to 1, while the infinity modes are kept.
    EXPECT_EQ(back.m_Curve[0].time, 0.0f);
    EXPECT_EQ(back.m_Curve[1].time, 1.0f);
    EXPECT_EQ(back.m_PreInfinity, kRepeat);
    EXPECT_EQ(back.m_PostInfinity, kPingPong);
}

TEST(CompressedAnimationCurve, InconsistentRecordsLeaveAnEmptyCurve)
{
    const AnimationCurveQuat curve = QuatCurve({QuatKey(0, kIdentity, kZero, kZero), QuatKey(1, kIdentity, kZero, kZero)});
    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(core::string(), curve);
    core::string path;
    // Starts with a key in it, so the count of zero below proves that a failed call clears the
    // caller's curve.
    AnimationCurveQuat back = QuatCurve({QuatKey(3, kIdentity, kZero, kZero)});

    CompressedAnimationCurve valuesMissing = compressed;
    valuesMissing.m_Values.m_NumItems = 1;
    EXPECT_FALSE(valuesMissing.DecompressQuatCurve(path, back));
    EXPECT_EQ(back.GetKeyCount(), 0);

    CompressedAnimationCurve slopesOdd = compressed;
    // Two keys allow 8 slope floats, or 16 with separate out slopes; 5 fits neither.
    slopesOdd.m_Slopes.m_NumItems = 5;
    EXPECT_FALSE(slopesOdd.DecompressQuatCurve(path, back));

    CompressedAnimationCurve timesShort = compressed;
    // The differences 0 and 100 need 7 bits each, 2 bytes in total. Claiming 20 bits each asks for
    // 5 bytes.
    timesShort.m_Times.m_BitSize = 20;
    EXPECT_FALSE(timesShort.DecompressQuatCurve(path, back));
}
