// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An animation set bound below a Transform tree and its values written back: node value indices, same-named
// siblings, rotations stored normalised, and curves whose path names no Transform.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace AnimatorTransformBindingsTests
{
namespace
{
// Builds a curve with two keys, at 0 and 1 second. Passing the same value twice gives a curve that
// holds constant, which the constant-curve test relies on.
template <typename T> AnimationCurveTpl<T> RampCurve(const T& first, const T& last)
{
    AnimationCurveTpl<T> curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<T>(0.0f, first));
    curve.AddKey(KeyframeTpl<T>(1.0f, last));
    return curve;
}

// Fixture that owns everything a binding needs. A test builds a Transform tree with Node, adds
// curves to a clip from NewClip, and calls Bind, which fills m_Set from the clip and m_Bindings
// from the set, the tree and an avatar. The test then changes values in m_Bindings, writes them
// back with WriteTransformCurveValues and reads the Transforms.
class TransformBindingTest : public testing::Test
{
protected:
    // gtest runs this after a failed ASSERT too, so a test that stops early still gives its
    // objects back.
    void TearDown() override { Release(); }
    /// Frees everything a test built, so a table of cases can build again.
    void Release()
    {
        // Dependents go first: the bindings were made from the set and the tree, and the set from
        // the clips, so the clips are deleted last.
        DestroyControllerBindings(m_Bindings, m_Heap);
        DestroyAnimationSetBindings(m_Set, m_Heap);
        // The avatar was built from the skeleton and pose, which this fixture holds separately and
        // frees after it. Tests using GenericAvatar leave both null.
        if (m_Avatar != nullptr)
            kinora::FreeBuiltAvatarConstant(m_Avatar, m_Heap);
        kinora::FreeSkeletonPose(m_Pose, m_Heap);
        kinora::FreeSkeleton(m_Skeleton, m_Heap);
        if (m_Root != nullptr)
            DestroyObjectWithRules(&m_Root->GetGameObject(), true);
        for (Object* clip : m_Clips)
            DeleteObjectInstance(clip);
        // Clearing the members lets Release run twice, as in the table test, where it runs before
        // each build and again from TearDown.
        m_Bindings = nullptr;
        m_Set = nullptr;
        m_Avatar = nullptr;
        m_Pose = nullptr;
        m_Skeleton = nullptr;
        m_Root = nullptr;
        m_Clips.clear();
    }
    // Makes a GameObject and returns its Transform. A null parent gives a root. Release destroys
    // the tree through m_Root alone, so other nodes have to hang below it.
    Transform* Node(const char* name, Transform* parent)
    {
        GameObject* gameObject = CreateGameObject(core::string(name), true, 0, "Transform", nullptr);
        auto* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        if (parent != nullptr)
            transform->SetParent(parent, false);
        return transform;
    }
    // The clip is recorded in m_Clips, so the fixture deletes it and the test must not.
    AnimationClip* NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip);
        return clip;
    }
    /// An avatar whose skeleton is the root and "Body" below it.
    const kinora::AvatarConstant& SkeletonAvatar()
    {
        m_Skeleton = kinora::AllocSkeleton(2, 0, m_Heap);
        // A parent of -1 marks the root; node 1 names node 0 as its parent.
        m_Skeleton->m_Node.Get()[0].m_ParentId = -1;
        m_Skeleton->m_Node.Get()[1].m_ParentId = 0;
        m_Skeleton->m_ID.Get()[0] = 0;
        // The node is identified by the same hash that Slot computes for a curve path, which lets
        // "Body" in a clip and skeleton node 1 meet.
        m_Skeleton->m_ID.Get()[1] = AnimationBindingHash("Body");
        m_Pose = kinora::AllocSkeletonPose(*m_Skeleton, m_Heap);
        // One pose serves for both pose arguments, so there is a single m_Pose to free.
        m_Avatar = kinora::BuildAvatarConstant(m_Skeleton, m_Pose, m_Pose, nullptr, nullptr, -1, kinora::XformIdentity(), m_Heap);
        return *m_Avatar;
    }
    // An avatar without skeleton or pose, for tests that look only at curves and Transforms and
    // not at the node map.
    const kinora::AvatarConstant& GenericAvatar()
    {
        m_Avatar = kinora::BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, kinora::XformIdentity(), m_Heap);
        return *m_Avatar;
    }
    // Binds one clip to the tree below m_Root, which must be set beforehand. It returns void
    // because ASSERT_NE may only be used in void functions.
    void Bind(AnimationClip* clip, const kinora::AvatarConstant& avatar, bool allowConstantOptimization = false)
    {
        // The muscle clip has to exist before the animation set is built from this clip.
        clip->EnsureMuscleClip();
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        clips.push_back(clip);
        m_Set = BuildAnimationSetBindings(clips, m_Heap);
        ASSERT_NE(m_Set, nullptr);
        m_Bindings = BindControllerToHierarchy(*m_Set, *m_Root, avatar, allowConstantOptimization, m_Heap);
        ASSERT_NE(m_Bindings, nullptr);
    }
    /// The value slot of the transform curve of `path` among the curves of its kind.
    int32_t Slot(const char* path, uint32_t attribute) const
    {
        // Curves are compared by path hash, so the path must be spelled as it was when the curve
        // was added.
        const uint32_t hash = AnimationBindingHash(path);
        int32_t slot = 0;
        for (uint64_t i = 0; i < m_Set->transformCurveCount; ++i)
        {
            const TransformCurveTarget& curve = m_Set->transformCurves[i];
            // Curves of another kind do not advance the count, because positions, rotations and
            // scales each have their own value array. With curves position, rotation, rotation,
            // the last one has slot 1.
            if (curve.attribute != attribute)
                continue;
            if (curve.path == hash)
                return slot;
            ++slot;
        }
        // No curve of this kind has the path. Callers check for -1 before using the slot as an
        // index.
        return -1;
    }

    // Declared ahead of the pointers whose blocks come from it; Release passes it back to each
    // free function.
    kinora::memory::HeapAllocator m_Heap{kMemAnimation};
    Transform* m_Root = nullptr;
    std::vector<Object*> m_Clips;
    kinora::Skeleton* m_Skeleton = nullptr;
    kinora::SkeletonPose* m_Pose = nullptr;
    kinora::AvatarConstant* m_Avatar = nullptr;
    AnimationSetBindings* m_Set = nullptr;
    ControllerBindings* m_Bindings = nullptr;
};

// One clip has a rotation for a missing "Ghost" and one for "Body". The unbound curve keeps its
// place in the value array, so Body's index must be the one counted over both.
TEST_F(TransformBindingTest, ACurveWithoutTransformIsReportedAndSkippedWhileTheOthersKeepTheirSlots)
{
    m_Root = Node("Model", nullptr);
    Transform* body = Node("Body", m_Root);
    AnimationClip* clip = NewClip();
    clip->AddRotationCurve(RampCurve(Quaternionf(0, 0, 0, 1), Quaternionf(1, 0, 0, 0)), "Ghost");
    clip->AddRotationCurve(RampCurve(Quaternionf(0, 0, 0, 1), Quaternionf(0, 1, 0, 0)), "Body");
    // The capture starts before Bind because the message is logged while binding.
    LogCapture log;
    Bind(clip, SkeletonAvatar());
    EXPECT_TRUE(log.Contains("names no Transform below 'Model'; its curve is not written")) << log.Text();

    // The node map names Body's slot, counted past the unbound curve's; the root node has none.
    ASSERT_NE(m_Bindings->values->nodeIndices, nullptr);
    const int32_t bodySlot = Slot("Body", kTransformAttributeRotation);
    // Without this check a missing curve would give -1, the same value an unmapped node has, and
    // the next comparison could pass for the wrong reason.
    ASSERT_NE(bodySlot, -1);
    EXPECT_EQ(m_Bindings->values->nodeIndices[1].m_RotationIndex, bodySlot);
    EXPECT_EQ(m_Bindings->values->nodeIndices[0].m_RotationIndex, -1);

    kinora::ValueArray& values = *m_Bindings->values->values;
    // Every rotation slot is filled, so the write-back check does not depend on which slot Body
    // got. The value has length 1 (0.36 + 0.64), so it is already normalised.
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        values.m_QuaternionValues[i] = {0.0f, 0.0f, 0.6f, 0.8f};
    WriteTransformCurveValues(*m_Bindings, values, nullptr, 0);
    EXPECT_EQ(body->GetLocalRotation(), Quaternionf(0.0f, 0.0f, 0.6f, 0.8f));
}

TEST_F(TransformBindingTest, AZeroRotationIsWrittenAsTheIdentity)
{
    m_Root = Node("Model", nullptr);
    Transform* body = Node("Body", m_Root);
    // A start rotation other than the identity shows two things: that binding reads the scene's
    // value as the default, and that the later write really changes the Transform.
    body->SetLocalRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    AnimationClip* clip = NewClip();
    clip->AddRotationCurve(RampCurve(Quaternionf(0, 0, 0, 1), Quaternionf(0, 1, 0, 0)), "Body");
    Bind(clip, GenericAvatar());
    kinora::ValueArray& values = *m_Bindings->values->values;
    ASSERT_EQ(values.m_QuaternionCount, 1u);
    EXPECT_EQ(values.m_QuaternionValues[0].y, 0.6f) << "the default is the scene's value";
    // A quaternion of length zero cannot be normalised by division, so the writer has to choose a
    // result; the test fixes it as the identity.
    values.m_QuaternionValues[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    WriteTransformCurveValues(*m_Bindings, values, nullptr, 0);
    EXPECT_EQ(body->GetLocalRotation(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

// Both children have the path "Arm" and so the same hash. The one created first gets the curve,
// and the other keeps its position.
TEST_F(TransformBindingTest, OfSameNamedSiblingsTheFirstTakesTheCurve)
{
    m_Root = Node("Model", nullptr);
    Transform* first = Node("Arm", m_Root);
    Transform* second = Node("Arm", m_Root);
    AnimationClip* clip = NewClip();
    clip->AddPositionCurve(RampCurve(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Arm");
    Bind(clip, GenericAvatar());
    ASSERT_EQ(m_Bindings->transformCurveCount, 1u);
    EXPECT_EQ(m_Bindings->transformCurves[0].targetObject, first);
    kinora::ValueArray& values = *m_Bindings->values->values;
    values.m_PositionValues[0] = {5.0f, 0.0f, 0.0f, 0.0f};
    WriteTransformCurveValues(*m_Bindings, values, nullptr, 0);
    EXPECT_EQ(first->GetLocalPosition(), Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(second->GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(TransformBindingTest, TrailingConstantCurvesThatMatchTheSceneAreNotWritten)
{
    // "Arm" is animated; "Leg" holds a constant position against its scene position (1, 2, 3).
    struct Case
    {
        float offset; // of the constant from the scene's z
        bool dropped; // within the tolerance of 0.00001
    };
    // The first offset, 0.000005, is below the tolerance and the second, 0.0001, is above it.
    // Floats near 3 are about 0.0000002 apart, so even the small offset survives the addition to
    // z.
    for (const Case& c : {Case{0.000005f, true}, Case{0.0001f, false}})
    {
        SCOPED_TRACE(c.offset);
        // Each case needs a new tree and clip; on the first pass there is nothing to free yet.
        Release();
        m_Root = Node("Model", nullptr);
        Node("Arm", m_Root);
        Transform* leg = Node("Leg", m_Root);
        leg->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        AnimationClip* clip = NewClip();
        clip->AddPositionCurve(RampCurve(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Arm");
        const Vector3f held(1.0f, 2.0f, 3.0f + c.offset);
        clip->AddPositionCurve(RampCurve(held, held), "Leg");
        Bind(clip, GenericAvatar(), true);
        // The set itself is the same in both cases: two curves, one of them animated. Leaving out
        // the constant one is decided when binding to the scene.
        ASSERT_EQ(m_Set->animatedTransformCount, 1);
        ASSERT_EQ(m_Set->transformCurveCount, 2u);
        EXPECT_EQ(m_Bindings->transformCurveCount, c.dropped ? 1u : 2u);
        EXPECT_EQ(m_Bindings->writesOnlyAnimatedTransforms, c.dropped);
        // A dropped curve also loses its value slot, so the position array shrinks from 2 to 1
        // along with the curve list.
        EXPECT_EQ(m_Bindings->values->values->m_PositionCount, c.dropped ? 1u : 2u);
    }
}

// Arm has a position and a scale curve, Leg a position curve. Destroying Arm must clear both of
// its entries and leave Leg's one.
TEST_F(TransformBindingTest, ADestroyedTargetClearsExactlyItsEntries)
{
    m_Root = Node("Model", nullptr);
    Transform* arm = Node("Arm", m_Root);
    Transform* leg = Node("Leg", m_Root);
    AnimationClip* clip = NewClip();
    clip->AddPositionCurve(RampCurve(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Arm");
    clip->AddPositionCurve(RampCurve(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Leg");
    clip->AddScaleCurve(RampCurve(Vector3f(1, 1, 1), Vector3f(2, 2, 2)), "Arm");
    Bind(clip, GenericAvatar());
    // From here on arm is used only as an address to compare with, not read through.
    DestroyObjectWithRules(&arm->GetGameObject(), true);
    int aimedAtLeg = 0;
    for (uint32_t i = 0; i < m_Bindings->transformCurveCount; ++i)
    {
        EXPECT_NE(m_Bindings->transformCurves[i].targetObject, static_cast<Object*>(arm));
        aimedAtLeg += m_Bindings->transformCurves[i].targetObject == leg ? 1 : 0;
    }
    EXPECT_EQ(aimedAtLeg, 1);
    kinora::ValueArray& values = *m_Bindings->values->values;
    // Arm's former slot gets a value as well, so the write has to pass over an entry that has no
    // target and still reach Leg.
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        values.m_PositionValues[i] = {3.0f, 0.0f, 0.0f, 0.0f};
    WriteTransformCurveValues(*m_Bindings, values, nullptr, 0);
    EXPECT_EQ(leg->GetLocalPosition(), Vector3f(3.0f, 0.0f, 0.0f));
}
} // namespace
} // namespace AnimatorTransformBindingsTests
