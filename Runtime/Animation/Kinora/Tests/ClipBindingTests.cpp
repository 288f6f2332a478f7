// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ClipBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/Math/EulerAngles.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// One value of each kind bound to samples; index arrays live in the fixture.
struct BindingWorld : ValueArrayWorld
{
    // Each index is the first sample of a value and -1 means not bound. `order` and `isReference`
    // are no indices: they say how the Euler angles and the integer sample are to be read.
    int16_t position = -1, quaternion = -1, euler = -1, order = 0, scale = -1, floatIndex = -1, intIndex = -1, isReference = 0;
    ClipBinding binding;
    ValueArray* defaults;
    ValueArray* values;
    ValueMask* mask;

    // The base is built with one value of each kind, so slot 0 is the only slot used in every
    // array.
    BindingWorld() : ValueArrayWorld({kKindPosition, kKindRotation, kKindScale, kKindFloat, kKindInt})
    {
        // The binding keeps the addresses of this object's own fields. A test can rebind a value
        // by assigning the field, but a copied BindingWorld would still point into the object it
        // was copied from.
        binding.m_PositionIndex = &position;
        binding.m_QuaternionIndex = &quaternion;
        binding.m_EulerIndex = &euler;
        binding.m_EulerOrder = &order;
        binding.m_ScaleIndex = &scale;
        binding.m_FloatIndex = &floatIndex;
        binding.m_IntIndex = &intIndex;
        binding.m_IntIsReference = &isReference;
        defaults = Values();
        // These differ from the samples used in most tests, so a fallback is easy to recognise: an
        // integer of 77 means that no sample was taken.
        defaults->m_PositionValues[0] = float4(1, 2, 3, 0);
        defaults->m_FloatValues[0] = 4.0f;
        defaults->m_IntValues[0] = 77;
        values = Values();
        mask = Mask();
    }
    // `defaultFlag` is the mask flag given to values that are not bound, and `stride` matters only
    // to reference integers. No write mask is passed, so every kind is filled.
    void Fill(const std::vector<float>& samples, bool defaultFlag = false, uint32_t stride = 4)
    {
        SampleToValueArray(*defaults, samples.data(), binding, stride, *values, *mask, defaultFlag, nullptr);
    }
};

TEST(ClipBinding, BoundValuesComeFromSamplesAndUnboundOnesFromTheDefaults)
{
    BindingWorld world;
    // A position takes three samples, 0 to 2, so the float follows at 3 and the integer at 4.
    world.position = 0;
    world.floatIndex = 3;
    world.intIndex = 4;
    world.Fill({1.5f, 2.5f, 3.5f, 9.0f, -2.75f});
    EXPECT_EQ(world.values->m_PositionValues[0], float4(1.5f, 2.5f, 3.5f, 0.0f));
    EXPECT_EQ(world.mask->m_PositionValues[0], 1);
    EXPECT_EQ(world.values->m_FloatValues[0], 9.0f);
    EXPECT_EQ(world.values->m_IntValues[0], -2); // truncated toward zero
    // Index -1 with default flag 0: the default, unmarked.
    EXPECT_EQ(world.values->m_QuaternionValues[0], QuaternionIdentity());
    EXPECT_EQ(world.mask->m_QuaternionValues[0], 0);
    EXPECT_EQ(world.values->m_ScaleValues[0], float4(1, 1, 1, 0));
    EXPECT_EQ(world.mask->m_ScaleValues[0], 0);
    // The same fill with default flag 1: the scale is still the default, but it is now marked as
    // written.
    world.Fill({1.5f, 2.5f, 3.5f, 9.0f, -2.75f}, true);
    EXPECT_EQ(world.mask->m_ScaleValues[0], 1);
}

TEST(ClipBinding, TheWriteMaskAndThePartialFillsLeaveOtherValuesAlone)
{
    // Samples 0 to 2 are the position, 3 the float and 4 to 6 the scale.
    const std::vector<float> samples = {1.5f, 2.5f, 3.5f, 9.0f, 0.5f, 0.25f, 2.0f};
    // -7 is found neither in the samples nor in the defaults, so it proves that a value was not
    // written at all, not even with its default.
    const float4 untouched(-7, -7, -7, 0);
    // Binds position, float and scale before planting the marker values. A transform left alone
    // later is then due to the function or its mask, not to a missing binding.
    auto fresh = [&](BindingWorld& world)
    {
        world.position = 0;
        world.floatIndex = 3;
        world.scale = 4;
        world.values->m_PositionValues[0] = untouched;
        world.values->m_ScaleValues[0] = untouched;
        world.values->m_FloatValues[0] = -7.0f;
    };

    // A write mask with only the float flag set: the transforms are skipped; integers are always filled.
    BindingWorld masked;
    fresh(masked);
    // Decides what may be written, unlike `masked.mask`, which records what was written; a skipped
    // position leaves its flag there at 0.
    ValueMask* writeMask = masked.Mask();
    writeMask->m_FloatValues[0] = 1;
    SampleToValueArray(*masked.defaults, samples.data(), masked.binding, 4, *masked.values, *masked.mask, false, writeMask);
    EXPECT_EQ(masked.values->m_PositionValues[0], untouched);
    EXPECT_EQ(masked.mask->m_PositionValues[0], 0);
    EXPECT_EQ(masked.values->m_FloatValues[0], 9.0f);
    // The integer is not bound, so it gets its default, although its own flag in the write mask
    // was not set.
    EXPECT_EQ(masked.values->m_IntValues[0], 77);

    BindingWorld floats;
    fresh(floats);
    // Runs without a write mask, so the position stays as it was because this function handles
    // floats only.
    SampleToFloatValues(*floats.defaults, samples.data(), floats.binding, 4, *floats.values, *floats.mask, false, nullptr);
    EXPECT_EQ(floats.values->m_FloatValues[0], 9.0f);
    EXPECT_EQ(floats.mask->m_FloatValues[0], 1);
    EXPECT_EQ(floats.values->m_PositionValues[0], untouched);

    // The root transform without its scale part: position and rotation only.
    BindingWorld root;
    fresh(root);
    // Overlaps the float and scale samples, making the raw quaternion (9, 0.5, 0.25, 2). Its
    // squared length is 81 + 0.25 + 0.0625 + 4 = 85.3125, the number used to normalise it below.
    root.quaternion = 3;
    // The first three arguments choose the position, rotation and scale slots. The scale is bound
    // to sample 4, so only the -1 given here keeps it untouched.
    SampleRootTransform(0, 0, -1, *root.defaults, samples.data(), root.binding, *root.values, *root.mask, false);
    EXPECT_EQ(root.values->m_PositionValues[0], float4(1.5f, 2.5f, 3.5f, 0.0f));
    EXPECT_TRUE(Near(root.values->m_QuaternionValues[0], float4(9.0f, 0.5f, 0.25f, 2.0f) * (1.0f / std::sqrt(85.3125f))));
    EXPECT_EQ(root.mask->m_QuaternionValues[0], 1);
    EXPECT_EQ(root.values->m_ScaleValues[0], untouched);
    EXPECT_EQ(root.values->m_FloatValues[0], -7.0f);
}

TEST(ClipBinding, AZeroQuaternionSampleFillsTheIdentity)
{
    BindingWorld world;
    world.quaternion = 0;
    // A quaternion of length zero cannot be normalised, so the identity takes its place. The
    // default is the identity too; the mask flag of 1 is what shows that the value counts as
    // sampled.
    world.Fill({0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(world.values->m_QuaternionValues[0], QuaternionIdentity());
    EXPECT_EQ(world.mask->m_QuaternionValues[0], 1);
    // The length is 5, so 3 and 4 become 0.6 and 0.8.
    world.Fill({0.0f, 0.0f, 3.0f, 4.0f});
    EXPECT_TRUE(Near(world.values->m_QuaternionValues[0], float4(0, 0, 0.6f, 0.8f)));
}

TEST(ClipBinding, ReferenceIntegersReadOnlyInsideTheTable)
{
    const int32_t entries[] = {100, 200, 300, 400};
    // The size is in bytes, 16 here, because the lookup works with byte offsets and not with entry
    // numbers.
    const ClipReferenceTable table{reinterpret_cast<const uint8_t*>(entries), sizeof(entries)};
    struct Case
    {
        const char* name;
        float sample;
        uint32_t stride;
        int32_t expected;
        uint8_t flag;
    };
    // The offset is sample times stride. 3 * 4 = 12 still leaves the four bytes of the last entry,
    // while 4 * 4 = 16 is already outside. 3.0e9 * 64 does not fit in 32 bits, so a wrapped
    // product could look like a valid offset. Converting a NaN or an out-of-range float to an
    // integer is undefined in C++, so such samples need a check before the conversion.
    const Case cases[] = {
        {"sample 2, stride 4: byte offset 8", 2.0f, 4, 300, 1},
        {"the last entry", 3.0f, 4, 400, 1},
        {"one past the end", 4.0f, 4, 77, 0},
        {"far outside", 1.0e9f, 4, 77, 0},
        {"a stride that overflows 32 bits", 3.0e9f, 64, 77, 0},
        {"negative", -1.0f, 4, 77, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 4, 77, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BindingWorld world;
        world.intIndex = 0;
        world.isReference = 1;
        world.binding.m_ReferenceTable = &table;
        // The default flag is false, so a rejected sample ends as the default 77 with flag 0, just
        // like an integer that is not bound.
        world.Fill({c.sample}, false, c.stride);
        EXPECT_EQ(world.values->m_IntValues[0], c.expected);
        EXPECT_EQ(world.mask->m_IntValues[0], c.flag);
    }
}

TEST(ClipBinding, EulerFillAgreesWithTheCoreConversionForAllOrders)
{
    // Turns about one axis show a wrong sign or a swapped axis, mixed angles show a wrong order,
    // and the last row goes beyond a full turn.
    const float4 angles[] = {{30, 0, 0, 0},   {0, -45, 0, 0},     {0, 0, 60, 0},
                             {10, 20, 30, 0}, {-170, 85, 120, 0}, {400, -300, 725, 0}};
    for (int order = 0; order < 6; ++order)
        for (const float4& degrees : angles)
        {
            // The core conversion takes radians, the function under test degrees.
            const float k = 3.14159265f / 180.0f;
            const Quaternionf expected =
                EulerToQuaternion(Vector3f(degrees.x * k, degrees.y * k, degrees.z * k), static_cast<RotationOrder>(order));
            float4 q = EulerDegreesToQuaternion(degrees, order);
            // One rotation has two quaternions.
            if (q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0.0f)
                q = -q;
            EXPECT_TRUE(Near(q, float4(expected.x, expected.y, expected.z, expected.w), 1e-5f))
                << "order " << order << " angles " << degrees.x << " " << degrees.y << " " << degrees.z;
        }
    // 6 is just past the six orders, 0 to 5, and gives the identity.
    EXPECT_EQ(EulerDegreesToQuaternion(float4(10, 20, 30, 0), 6), QuaternionIdentity());
}

TEST(ClipBinding, DeltaValuesUseTheReferencePoseOrTheStart)
{
    BindingWorld world;
    world.position = 0;
    world.floatIndex = 3;
    // The delta functions skip values whose flag is clear, so everything is marked first.
    FillMask(*world.mask, true);
    // Each pair is the start and stop of one sample. The position reads pairs 0 to 2 and the float
    // pair 3, the same indices as for samples.
    ValueDelta deltas[4] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
    float referencePose[4] = {-1, -2, -3, -4};
    ClipMuscleConstant constant;
    constant.m_ValueArrayCount = 4;
    // The constant only points at these local arrays, so they have to exist for as long as it is
    // used.
    constant.m_ValueArrayDelta.Set(deltas);
    ValueArray* start = world.Values();
    ValueArray* stop = world.Values();
    ValueArray* reference = world.Values();
    ClipDeltaToValueArrays(constant, world.binding, *world.mask, *start, *stop, *reference);
    EXPECT_EQ(start->m_PositionValues[0], float4(1, 2, 3, 0));
    EXPECT_EQ(stop->m_PositionValues[0], float4(10, 20, 30, 0));
    EXPECT_EQ(reference->m_PositionValues[0], float4(1, 2, 3, 0)); // no reference pose: the start
    EXPECT_EQ(reference->m_FloatValues[0], 4.0f);

    constant.m_ValueArrayReferencePoseCount = 4;
    constant.m_ValueArrayReferencePose.Set(referencePose);
    ClipDeltaToValueArrays(constant, world.binding, *world.mask, *start, *stop, *reference);
    // With a pose present, samples 0 to 2 of that pose replace the start; the stop does not depend
    // on it.
    EXPECT_EQ(reference->m_PositionValues[0], float4(-1, -2, -3, 0));
    EXPECT_EQ(stop->m_FloatValues[0], 40.0f);
    // A float whose mask flag is clear keeps what it had.
    world.mask->m_FloatValues[0] = 0;
    stop->m_FloatValues[0] = -5.0f;
    ClipDeltaToFloatValues(constant, world.binding, *world.mask, *start, *stop, *reference);
    EXPECT_EQ(stop->m_FloatValues[0], -5.0f);
    // Setting the flag again and repeating the call shows that the flag alone held the value back.
    world.mask->m_FloatValues[0] = 1;
    ClipDeltaToFloatValues(constant, world.binding, *world.mask, *start, *stop, *reference);
    EXPECT_EQ(stop->m_FloatValues[0], 40.0f);
    EXPECT_EQ(reference->m_FloatValues[0], -4.0f);

    xform rootStart, rootStop, rootReference;
    ClipDeltaRootTransform(0, 0, -1, constant, world.binding, *world.mask, rootStart, rootStop, rootReference);
    EXPECT_EQ(rootStop.t, float4(10, 20, 30, 0));
    EXPECT_EQ(rootStop.q, QuaternionIdentity()); // no rotation samples
    // Slot -1 asks for no scale, so the transform gets ones in all four components, unlike a
    // default scale in a value array, whose w is 0.
    EXPECT_EQ(rootStop.s, float4(1, 1, 1, 1));
}

TEST(ClipBinding, ResultsAndClipSetsComeBackWhole)
{
    ValueArrayWorld world({kKindPosition, kKindFloat});
    // The second flag asks for human poses. The last one leaves out the second pose, as the result
    // `c` shows below, which differs from `a` in that flag only.
    PlayableAnimationResult* a = AllocPlayableAnimationResult(world.constant, false, true, false, world.allocator);
    PlayableAnimationResult* b = AllocPlayableAnimationResult(world.constant, true, false, true, world.allocator);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->m_SecondHumanPose, nullptr);
    EXPECT_EQ(b->m_HumanPose, nullptr);
    EXPECT_NE(b->m_RootMotion, nullptr);
    a->m_Values->m_FloatValues[0] = 3.0f;
    a->m_ValueMask->m_FloatValues[0] = 1;
    a->m_RootMotion->m_Velocity = float4(1, 0, 0, 0);
    // Copies values, mask and root motion. The last flag, which selects the human poses, is off
    // because `b` has none.
    CopyPlayableAnimationResult(*a, *b, true, false, FullHumanPoseMask());
    EXPECT_EQ(b->m_Values->m_FloatValues[0], 3.0f);
    EXPECT_EQ(b->m_ValueMask->m_FloatValues[0], 1);
    EXPECT_EQ(b->m_RootMotion->m_Velocity, float4(1, 0, 0, 0));
    b->m_MotionFlag = 5;
    ResetResultRootMotion(*b);
    EXPECT_EQ(b->m_MotionFlag, 0u);
    EXPECT_EQ(b->m_RootMotion->m_Velocity, float4());

    // Human poses: both are copied where the destination has them; the reset clears them and the flag.
    PlayableAnimationResult* c = AllocPlayableAnimationResult(world.constant, false, true, true, world.allocator);
    ASSERT_EQ(c->m_SecondHumanPose, nullptr);
    a->m_HumanPose->m_DoFArray[7] = 0.5f;
    a->m_SecondHumanPose->m_DoFArray[7] = 0.25f;
    a->m_HumanPoseFlag = 3;
    PlayableAnimationResult* d = AllocPlayableAnimationResult(world.constant, false, true, false, world.allocator);
    CopyPlayableAnimationResult(*a, *d, false, true, FullHumanPoseMask());
    EXPECT_EQ(d->m_HumanPose->m_DoFArray[7], 0.5f);
    EXPECT_EQ(d->m_SecondHumanPose->m_DoFArray[7], 0.25f);
    // `c` has no second pose, so only the first one is copied.
    CopyHumanPoses(*a, *c);
    EXPECT_EQ(c->m_HumanPose->m_DoFArray[7], 0.5f);
    CopyPlayableAnimationResult(*a, *b, true, true, FullHumanPoseMask()); // b has no human poses
    ResetHumanPoses(*a);
    EXPECT_EQ(a->m_HumanPose->m_DoFArray[7], 0.0f);
    EXPECT_EQ(a->m_SecondHumanPose->m_DoFArray[7], 0.0f);
    EXPECT_EQ(a->m_HumanPoseFlag, 0u);
    // The four results were allocated one by one and are released the same way, through the
    // allocator they came from.
    for (PlayableAnimationResult* result : {a, b, c, d})
        FreePlayableAnimationResult(result, world.allocator);

    AnimatorClipSet* set = AllocAnimatorClipSet(2, world.allocator);
    // A new set starts with both indices at -1, so 0 can stand for a real index.
    EXPECT_EQ(set->m_FirstIndex, -1);
    EXPECT_EQ(set->m_SecondIndex, -1);
    // From here the set holds the index array and the value constant. The test does not free them
    // itself; it releases only the set.
    set->m_Clips[1].m_Binding.m_FloatIndex = static_cast<int16_t*>(world.allocator.Allocate(2, 2));
    set->m_ValueConstant = AllocValueConstantOfType(kKindFloat, 1, world.allocator);
    FreeAnimatorClipSet(set, world.allocator);
}
} // namespace
} // namespace KinoraTests
