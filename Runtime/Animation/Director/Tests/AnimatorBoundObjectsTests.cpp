// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What is bound to an Animator from outside its clips: the placeholder clip of its stream bindings, the warnings
// of stream bindings that cannot be resolved, and scene Transforms that are destroyed while bound.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimatorBoundObjects.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace AnimatorBoundObjectsTests
{
namespace
{
// Tests AnimatorBoundObjects on its own, without an Animator. Stream makes binding entries, Node
// makes scene objects and SkeletonAvatar makes a two-node avatar. The tests add these to m_Set and
// then ask for the placeholder clip, resolve the stream bindings, or destroy a bound object and
// run the scene passes. Init and Destroy enclose each test, and Destroy runs before the avatar,
// skeleton and scene objects are released. A test that destroys a scene object itself must null
// its slot in m_Transforms, since TearDown destroys the rest.
class AnimatorBoundObjectsTest : public testing::Test
{
protected:
    void SetUp() override { m_Set.Init(); }
    void TearDown() override
    {
        m_Set.Destroy();
        if (m_Avatar != nullptr)
            kinora::FreeBuiltAvatarConstant(m_Avatar, m_Heap);
        kinora::FreeSkeletonPose(m_Pose, m_Heap);
        kinora::FreeSkeleton(m_Skeleton, m_Heap);
        for (Transform* transform : m_Transforms)
            if (transform != nullptr)
                DestroyObjectWithRules(&transform->GetGameObject(), true);
    }
    // Builds an entry as a caller would: the path goes in both as a hash, for matching, and as
    // text, for the warnings. The attribute comes in as a ready number, and attributeName is only
    // its readable form, which may stay empty.
    static AnimatorStreamBinding Stream(const char* path, int32_t typeID, uint32_t attribute, int32_t kind,
                                        const char* attributeName = "")
    {
        AnimatorStreamBinding entry;
        entry.binding.path = AnimationBindingHash(path);
        entry.binding.attribute = attribute;
        entry.binding.typeID = typeID;
        entry.path = path;
        entry.attribute = attributeName;
        entry.kind = kind;
        return entry;
    }
    // Creates a scene object with just a Transform and records that Transform, through which
    // TearDown later finds the object to destroy.
    Transform* Node(const char* name)
    {
        GameObject* gameObject = CreateGameObject(core::string(name), true, 0, "Transform", nullptr);
        m_Transforms.push_back(static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())));
        return m_Transforms.back();
    }
    /// An avatar whose skeleton is the root and "Body" below it.
    const kinora::AvatarConstant* SkeletonAvatar()
    {
        m_Skeleton = kinora::AllocSkeleton(2, 0, m_Heap);
        // A parent of -1 marks the root, and node 1 hangs below it.
        m_Skeleton->m_Node.Get()[0].m_ParentId = -1;
        m_Skeleton->m_Node.Get()[1].m_ParentId = 0;
        m_Skeleton->m_ID.Get()[0] = 0;
        // The same hash that Stream computes for the path "Body", so such a binding finds node 1,
        // while "Nowhere" matches no node.
        m_Skeleton->m_ID.Get()[1] = AnimationBindingHash("Body");
        m_Pose = kinora::AllocSkeletonPose(*m_Skeleton, m_Heap);
        // One pose serves for both pose arguments, as the tests only look up nodes.
        m_Avatar = kinora::BuildAvatarConstant(m_Skeleton, m_Pose, m_Pose, nullptr, nullptr, -1, kinora::XformIdentity(), m_Heap);
        return m_Avatar;
    }

    AnimatorBoundObjects m_Set;
    kinora::memory::HeapAllocator m_Heap{kMemAnimation};
    kinora::Skeleton* m_Skeleton = nullptr;
    kinora::SkeletonPose* m_Pose = nullptr;
    kinora::AvatarConstant* m_Avatar = nullptr;
    std::vector<Transform*> m_Transforms;
};

constexpr int32_t kTransformID = 4;

TEST_F(AnimatorBoundObjectsTest, ThePlaceholderClipHoldsACurveForEachEntryThatTakesAValueSlot)
{
    EXPECT_EQ(m_Set.GetClip(), nullptr) << "no stream bindings, no clip";
    const int32_t gameObjectID = TypeOf<GameObject>()->persistentTypeID;
    m_Set.AddStreamBinding(Stream("Body", kTransformID, kTransformAttributePosition, 0));
    m_Set.AddStreamBinding(Stream("Body", kTransformID, kTransformAttributeRotation, 0));
    m_Set.AddStreamBinding(Stream("Body", kTransformID, kTransformAttributeEuler, 0)); // shares the rotation slot
    m_Set.AddStreamBinding(Stream("Arm", kTransformID, kTransformAttributeScale, 0));
    m_Set.AddStreamBinding(Stream("Arm", gameObjectID, AnimationBindingHash("m_IsActive"), kBoundGameObjectActive, "m_IsActive"));
    m_Set.AddStreamBinding(Stream("Arm", gameObjectID, AnimationBindingHash("m_Target"), kBoundObjectReference, "m_Target"));
    AnimationClip* clip = m_Set.GetClip();
    ASSERT_NE(clip, nullptr);
    // Six entries give four curves: one position, one rotation, one scale and one float. The Euler
    // entry adds none because the rotation before it already took the slot, and the object
    // reference adds none either.
    EXPECT_EQ(clip->m_PositionCurves.size(), 1u);
    EXPECT_EQ(clip->m_RotationCurves.size(), 1u);
    EXPECT_EQ(clip->m_EulerCurves.size(), 0u);
    EXPECT_EQ(clip->m_ScaleCurves.size(), 1u);
    ASSERT_EQ(clip->m_FloatCurves.size(), 1u) << "an object reference gets no placeholder curve";
    EXPECT_EQ(clip->m_FloatCurves[0].attribute, "m_IsActive");
    EXPECT_EQ(clip->m_PPtrCurves.size(), 0u);
    EXPECT_EQ(clip->GetHideFlags(), 61u);
    // Built once: asking again while nothing changed keeps the clip.
    EXPECT_EQ(m_Set.GetClip(), clip);
    // A second build into the same clip would have doubled the curves, which comparing the pointer
    // alone would not show.
    EXPECT_EQ(clip->m_PositionCurves.size(), 1u);
}

TEST_F(AnimatorBoundObjectsTest, UnresolvableTransformBindingsWarnAndKeepNoSlot)
{
    m_Set.AddStreamBinding(Stream("Body", kTransformID, kTransformAttributePosition, 0));
    AnimatorEvaluationContext context;
    {
        // Lives in its own block, so the warnings of this first attempt are not in the log that is
        // searched after the second.
        LogCapture log;
        m_Set.Resolve(context); // no avatar
        EXPECT_TRUE(log.Contains("Could not resolve 'Body' because the avatar is invalid.")) << log.Text();
    }
    // Drops the first entry, so that the second attempt deals only with the two below, at indices
    // 0 and 1.
    m_Set.GetStreamBindings().clear();
    m_Set.AddStreamBinding(Stream("Nowhere", kTransformID, kTransformAttributePosition, 0));
    // "Body" is in the skeleton, so this entry fails on its attribute and not on its path, and the
    // warning names the property by its text.
    m_Set.AddStreamBinding(Stream("Body", kTransformID, 9, 0, "m_Odd"));
    context.avatarConstant = SkeletonAvatar();
    LogCapture log;
    m_Set.Resolve(context);
    EXPECT_TRUE(log.Contains("Could not resolve 'Nowhere' because it is not a child Transform in the Animator hierarchy."))
        << log.Text();
    EXPECT_TRUE(log.Contains("Could not resolve 'Body' for property m_Odd")) << log.Text();
    // The node was found even though the property was not: resolving the path and getting a value
    // slot are separate steps.
    EXPECT_EQ(m_Set.GetStreamBindings()[1].skeletonNode, 1);
    // An index of -1 means that the entry holds no value slot, whichever step failed.
    for (const AnimatorStreamBinding& entry : m_Set.GetStreamBindings())
        EXPECT_EQ(entry.valueIndex, -1) << entry.path.c_str();
}

TEST_F(AnimatorBoundObjectsTest, ADestroyedSceneTransformClearsOnlyItsOwnEntry)
{
    Transform* first = Node("First");
    Transform* second = Node("Second");
    m_Set.AddSceneTransform(*first);
    m_Set.AddSceneTransform(*second);
    GenericBinding active;
    active.path = 0;
    active.attribute = AnimationBindingHash("m_IsActive");
    active.typeID = TypeOf<GameObject>()->persistentTypeID;
    // Ties a property to the first Transform as well, so that its destruction has to clear an
    // entry in both lists.
    m_Set.AddSceneProperty(active, *first);
    // The test tells the set nothing; the destruction itself has to reach it and clear the
    // pointers.
    DestroyObjectWithRules(&first->GetGameObject(), true);
    // TearDown skips null slots and so does not touch the destroyed Transform.
    m_Transforms[0] = nullptr;
    EXPECT_EQ(m_Set.GetSceneTransforms()[0].transform, nullptr);
    // The entry is cleared and not removed, so the second Transform keeps index 1.
    EXPECT_EQ(m_Set.GetSceneTransforms()[1].transform, second);
    EXPECT_EQ(m_Set.GetSceneProperties()[0].transform, nullptr);
    // Later passes skip the cleared entries.
    m_Set.BindSceneObjects();
    m_Set.ReadSceneProperties();
    m_Set.WriteSceneProperties();
    // The binding pass left the cleared property unbound, with a kind of 0.
    EXPECT_EQ(m_Set.GetSceneProperties()[0].bound.kind, 0);
}
} // namespace
} // namespace AnimatorBoundObjectsTests
