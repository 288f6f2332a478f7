// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Fixture that turns clips into a binding set and owns both. A test makes clips with MakeClip or
// by hand, passes them to Build, then checks the curve counts, the constant values and the index
// tables of the result. m_Set holds one set at a time, so a test that builds in a loop destroys
// the set and clears m_Set before the next Build.
class AnimationSetBindingsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The set goes before the clips it was built from. m_Set is null here when a looping test
        // has destroyed its last set; after an ASSERT that ended a test early it still holds one.
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }

    // A clip holding `constant` on path "Still" for its whole length and a moving position on path "Moving".
    AnimationClip* MakeClip(const Vector3f& constant)
    {
        AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
        // Clips stay registered until TearDown, so a loop that makes new clips on each pass keeps
        // the earlier ones alive too.
        m_Objects.push_back(clip);
        AnimationCurveVec3 still(kMemAnimation);
        still.AddKey(KeyframeTpl<Vector3f>(0.0f, constant));
        still.AddKey(KeyframeTpl<Vector3f>(1.0f, constant));
        clip->AddPositionCurve(still, "Still");
        AnimationCurveVec3 moving(kMemAnimation);
        moving.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        moving.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 0.0f)));
        clip->AddPositionCurve(moving, "Moving");
        return clip;
    }

    // Builds a set from the clips in the given order; entry i of the list is read back as
    // m_Clips[i]. It overwrites m_Set without destroying the set held there, so the caller must
    // have done that.
    AnimationSetBindings* Build(std::initializer_list<AnimationClip*> clips)
    {
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
        {
            // A null entry has no muscle clip to prepare, but it still goes into the list so that
            // the clips after it keep their positions.
            if (clip != nullptr)
                clip->EnsureMuscleClip();
            list.push_back(clip);
        }
        m_Set = BuildAnimationSetBindings(list, m_Allocator);
        return m_Set;
    }

    kinora::memory::HeapAllocator m_Allocator{kMemAnimation};
    AnimationSetBindings* m_Set = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AnimationSetBindingsTest, ConstantTransformCurvesStayConstantWithinTheTolerance)
{
    // Near 3 a float moves in steps of about 2.4e-7. 3.0000005f is two steps away and still counts
    // as constant, while 3.00001f, about 1e-5 away, does not.
    const struct
    {
        float secondZ;
        bool constant;
    } cases[] = {{3.0f, true}, {3.0000005f, true}, {3.00001f, false}};
    for (const auto& c : cases)
    {
        AnimationSetBindings* set = Build({MakeClip(Vector3f(1.0f, 2.0f, 3.0f)), MakeClip(Vector3f(1.0f, 2.0f, c.secondZ))});
        ASSERT_NE(set, nullptr);
        // The two clips hold two curves each, but curves on the same path share one entry, which
        // gives 2 and not 4.
        ASSERT_EQ(set->transformCurveCount, 2u);
        const uint32_t still = AnimationBindingHash("Still");
        const uint32_t moving = AnimationBindingHash("Moving");
        if (c.constant)
        {
            // The varying curve sorts first; the constant one follows with its three values.
            EXPECT_EQ(set->animatedTransformCount, 1);
            EXPECT_EQ(set->transformCurves[0].path, moving);
            EXPECT_EQ(set->transformCurves[1].path, still);
            ASSERT_EQ(set->constantValueCount, 3u);
            EXPECT_EQ(set->constantValues[0], 1.0f);
            EXPECT_EQ(set->constantValues[1], 2.0f);
            // This holds exactly even when the second clip has 3.0000005f, so the stored value is
            // the first clip's.
            EXPECT_EQ(set->constantValues[2], 3.0f);
        }
        else
        {
            // A difference in z alone makes the whole position varying: the equal x and y are not
            // stored as constants either.
            EXPECT_EQ(set->animatedTransformCount, 2) << c.secondZ;
            EXPECT_EQ(set->constantValueCount, 0u);
        }
        // Every clip maps both positions; no "GravityWeight" curve stores -1.
        for (uint32_t i = 0; i < 2; ++i)
        {
            const kinora::ClipBinding& tables = set->clipSet->m_Clips[i].m_Binding;
            EXPECT_NE(tables.m_PositionIndex[0], -1);
            EXPECT_NE(tables.m_PositionIndex[1], -1);
        }
        EXPECT_EQ(set->clipSet->m_FirstIndex, -1);
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        // Without this, TearDown would destroy the same set a second time.
        m_Set = nullptr;
    }
}

TEST_F(AnimationSetBindingsTest, ACurveConstantInOneClipAndAnimatedInAnotherIsVarying)
{
    // Both clip orders must give the same counts, so neither the first nor the last clip alone may
    // decide whether a curve is constant.
    for (bool animatedFirst : {false, true})
    {
        SCOPED_TRACE(animatedFirst ? "animated clip first" : "constant clip first");
        AnimationClip* constant = MakeClip(Vector3f(1.0f, 2.0f, 3.0f));
        AnimationClip* animated = CreateAnimationTestObject<AnimationClip>();
        m_Objects.push_back(animated);
        AnimationCurveVec3 still(kMemAnimation);
        // The first key equals the other clip's constant (1, 2, 3); only the second key, with x =
        // 4, shows that the curve moves. "Moving" exists in the constant clip alone, and the set
        // still counts it.
        still.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
        still.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4.0f, 2.0f, 3.0f)));
        animated->AddPositionCurve(still, "Still");
        AnimationSetBindings* set = animatedFirst ? Build({animated, constant}) : Build({constant, animated});
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->transformCurveCount, 2u);
        EXPECT_EQ(set->animatedTransformCount, 2);
        EXPECT_EQ(set->constantValueCount, 0u);
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        m_Set = nullptr;
    }
}

TEST_F(AnimationSetBindingsTest, FloatAndObjectReferenceCurvesGetTheirOwnIndexSpaces)
{
    AnimationClip* clip = MakeClip(Vector3f(0.0f, 0.0f, 0.0f));
    AnimationCurve weight(kMemAnimation);
    weight.AddKey(Keyframe(0.0f, 0.0f));
    weight.AddKey(Keyframe(1.0f, 1.0f));
    const Type* animator = GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID);
    clip->AddFloatCurve(weight, "", animator, "GravityWeight", 0);
    PPtrCurve& swap = clip->m_PPtrCurves.emplace_back();
    swap.attribute = "m_Sprite";
    swap.type = animator;
    // The only key holds an empty reference, and the curve still gets an object reference binding.
    swap.curve.push_back({0.0f, PPtr<Object>()});
    AnimationSetBindings* set = Build({clip, nullptr});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->floatCurveCount, 1u);
    EXPECT_EQ(set->pptrCurveCount, 1u);
    // The layout numbers floats, then object references (discrete), then transforms.
    const kinora::ValueArrayConstant& layout = *set->clipSet->m_ValueConstant;
    // One float, one object reference and two positions make 4: a position counts as one value
    // here, not as three.
    ASSERT_EQ(layout.m_Count, 4u);
    EXPECT_EQ(layout.m_ValueArray.Get()[0].m_Type, kinora::kKindFloat);
    EXPECT_EQ(layout.m_ValueArray.Get()[1].m_Type, kinora::kKindInt);
    // m_Index counts within a kind: the reference is entry 1 of the layout but index 0 among the
    // ints.
    EXPECT_EQ(layout.m_ValueArray.Get()[1].m_Index, 0u);
    // The "GravityWeight" curve is the first float, so its index is 0 where a set without that
    // curve has -1.
    EXPECT_EQ(set->clipSet->m_FirstIndex, 0);
    const kinora::ClipBinding& tables = set->clipSet->m_Clips[0].m_Binding;
    EXPECT_NE(tables.m_IntIndex[0], -1);
    EXPECT_EQ(tables.m_IntIsReference[0], 1);
    EXPECT_NE(tables.m_FloatIndex[0], -1);
    // The missing clip binds nothing.
    EXPECT_EQ(set->clipSet->m_Clips[1].m_Clip, nullptr);
    EXPECT_EQ(set->clipSet->m_Clips[1].m_Binding.m_PositionIndex, nullptr);
    EXPECT_EQ(set->clipSet->m_Clips[1].m_BuilderData, 0u);
}

TEST_F(AnimationSetBindingsTest, AClipWithMoreValuesThanSixteenBitTablesReachIsRefused)
{
    AnimationClip* large = MakeClip(Vector3f(0.0f, 0.0f, 0.0f));
    large->SetName("Large");
    // Prepared before the loop so that the extra bindings are appended to those of the two
    // positions. The expected 32774 is 2 positions of 3 values plus 32768 floats, so the appended
    // bindings must also survive the second EnsureMuscleClip call, made in Build.
    large->EnsureMuscleClip();
    // Float bindings past the 32767 values a 16-bit table can address.
    for (uint32_t i = 0; i < 32768; ++i)
    {
        GenericBinding binding;
        // A different path for each i keeps the bindings distinct, as attribute and type are the
        // same throughout.
        binding.path = i + 1;
        binding.attribute = 77;
        binding.typeID = 114;
        large->m_ClipBindingConstant.genericBindings.push_back(binding);
    }
    AnimationClip* small = MakeClip(Vector3f(0.0f, 0.0f, 0.0f));
    LogCapture log;
    AnimationSetBindings* set = Build({large, small});
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(log.Contains("Animation Clip Large has 32774 values, more than the 32767 a clip set can address")) << log.Text();
    // The refused clip has no float table and a zero m_BuilderData, but the set is still built and
    // the small clip beside it keeps its tables.
    EXPECT_EQ(set->clipSet->m_Clips[0].m_Binding.m_FloatIndex, nullptr);
    EXPECT_EQ(set->clipSet->m_Clips[0].m_BuilderData, 0u);
    EXPECT_NE(set->clipSet->m_Clips[1].m_Binding.m_PositionIndex, nullptr);
    // Its values run to the end of the moving position; the constant one after it is not counted.
    EXPECT_EQ(set->clipSet->m_Clips[1].m_BuilderData, 3u);
}
