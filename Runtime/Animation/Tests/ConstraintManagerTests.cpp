// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Game objects with transforms, and the manager's frame run on two workers.
class ConstraintManagerTest : public testing::Test
{
protected:
    // The job system must exist before a frame runs, because the manager's update uses its
    // workers.
    void SetUp() override
    {
        m_JobSystem.emplace(2);
        ASSERT_NE(GetConstraintManager(), nullptr);
    }
    // Game objects go first, while the job system still exists; only then are the workers shut
    // down.
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
        m_JobSystem.reset();
    }
    // Only roots are recorded, because destroying a root destroys its children too; recording a
    // child would destroy it twice. The position is local and is set after parenting, so for a
    // child it is relative to the parent.
    Transform& Node(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents("Node", "Transform", nullptr);
        Transform& transform = *static_cast<Transform*>(object->GetComponentAtIndex(0));
        if (parent != nullptr)
            transform.SetParent(parent, false);
        else
            m_Objects.push_back(object);
        transform.SetLocalPosition(position);
        return transform;
    }
    // Attaches the component without awakening it, awakens it explicitly, and only then adds the
    // source. The order of Follow calls is the order in which constraints are collected, which
    // several tests depend on.
    PositionConstraint& Follow(Transform& follower, Transform& source)
    {
        auto* constraint = static_cast<PositionConstraint*>(Object::CreateByType(
            TypeOf<PositionConstraint>(), TypeOf<PositionConstraint>(), 0, kMemBaseObject, kCreateObjectDefault));
        follower.GetGameObject().AddComponentNoAwake(constraint);
        constraint->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
        constraint->AddSource({PPtr<Transform>(&source), 1.0f});
        return *constraint;
    }
    static void Frame() { GetConstraintManager()->Update(); }
    // Compares world positions within 1e-5 on each axis, so a child is checked with its parent's
    // movement included.
    static bool At(const Transform& transform, const Vector3f& expected)
    {
        const Vector3f p = transform.GetPosition();
        return std::fabs(p.x - expected.x) < 1e-5f && std::fabs(p.y - expected.y) < 1e-5f && std::fabs(p.z - expected.z) < 1e-5f;
    }

private:
    std::vector<GameObject*> m_Objects;
    // Optional, so that its lifetime starts in SetUp and ends at a chosen point in TearDown.
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace

TEST_F(ConstraintManagerTest, TheDriverOfASourceRunsBeforeItsReader)
{
    Transform& target = Node(Vector3f(5.0f, 0.0f, 0.0f));
    Transform& driven = Node(Vector3f(0.0f, 0.0f, 0.0f));
    Transform& reader = Node(Vector3f(0.0f, 0.0f, 0.0f));
    Follow(reader, driven); // collected first, reads what the other writes
    Follow(driven, target);
    // One frame must carry the value through both links. In collection order the reader would copy
    // driven's old position and end at 0 instead of 5.
    Frame();
    EXPECT_TRUE(At(driven, Vector3f(5.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(At(reader, Vector3f(5.0f, 0.0f, 0.0f)));
}

TEST_F(ConstraintManagerTest, ParentsRunBeforeChildren)
{
    Transform& a = Node(Vector3f(3.0f, 0.0f, 0.0f));
    Transform& b = Node(Vector3f(0.0f, 0.0f, 7.0f));
    Transform& parent = Node(Vector3f(0.0f, 0.0f, 0.0f));
    Transform& child = Node(Vector3f(1.0f, 0.0f, 0.0f), &parent);
    // The child is collected first, so running in collection order would put it at (0, 0, 7) and
    // then let the parent's move carry it to (3, 0, 7). Running the parent first leaves the child
    // at its source.
    Follow(child, b);
    Follow(parent, a);
    Frame();
    EXPECT_TRUE(At(parent, Vector3f(3.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(At(child, Vector3f(0.0f, 0.0f, 7.0f)));
}

TEST_F(ConstraintManagerTest, TwoConstraintsOnOneObjectRunInCollectionOrder)
{
    Transform& first = Node(Vector3f(1.0f, 0.0f, 0.0f));
    Transform& second = Node(Vector3f(2.0f, 0.0f, 0.0f));
    Transform& follower = Node(Vector3f(0.0f, 0.0f, 0.0f));
    Follow(follower, first);
    Follow(follower, second);
    Frame();
    // Both constraints write the same transform at full weight, so the later one decides the
    // result: 2, not 1. They must not be reordered or run side by side.
    EXPECT_TRUE(At(follower, Vector3f(2.0f, 0.0f, 0.0f)));
}

TEST_F(ConstraintManagerTest, InactiveAndSourcelessConstraintsWriteNothing)
{
    Transform& source = Node(Vector3f(4.0f, 0.0f, 0.0f));
    Transform& follower = Node(Vector3f(1.0f, 1.0f, 1.0f));
    PositionConstraint& constraint = Follow(follower, source);
    // The source stays valid, so only the active flag can keep the follower at (1, 1, 1).
    constraint.SetActive(false);
    Frame();
    EXPECT_TRUE(At(follower, Vector3f(1.0f, 1.0f, 1.0f)));
    constraint.SetActive(true);
    // Now the constraint is active but has nothing to follow, and it must leave the follower where
    // it is instead of moving it to a default position.
    constraint.EditSources().clear();
    Frame();
    EXPECT_TRUE(At(follower, Vector3f(1.0f, 1.0f, 1.0f)));
    // An inactive game object takes no part.
    constraint.AddSource({PPtr<Transform>(&source), 1.0f});
    follower.GetGameObject().SetActive(false);
    Frame();
    // Activated again only after the frame, so the check sees the position that the inactive frame
    // left behind.
    follower.GetGameObject().SetActive(true);
    EXPECT_TRUE(At(follower, Vector3f(1.0f, 1.0f, 1.0f)));
}

TEST_F(ConstraintManagerTest, MutualSourcesStayFinite)
{
    Transform& a = Node(Vector3f(1.0f, 0.0f, 0.0f));
    Transform& b = Node(Vector3f(0.0f, 2.0f, 0.0f));
    // Each constraint reads what the other writes, so no order satisfies both. The test asks only
    // that the frame finishes and the positions stay finite, not which one wins.
    Follow(a, b);
    Follow(b, a);
    Frame();
    for (const Transform* t : {&a, &b})
    {
        const Vector3f p = t->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST_F(ConstraintManagerTest, WriteBackMarksOnlyRealChanges)
{
    Transform& node = Node(Vector3f(1.0f, 2.0f, 3.0f));
    const TransformAccess access = node.GetTransformAccess();
    TransformHierarchy& hierarchy = *access.hierarchy;
    // A copy, not a reference, so later writes to the hierarchy do not change the values compared
    // with.
    const TransformTRS trs = hierarchy.nodeTRS[access.nodeIndex];
    // Writing back the values already stored must report no change.
    EXPECT_FALSE(SetLocalTRSAndMarkChanged(hierarchy, access.nodeIndex, trs.localPosition, trs.localRotation, trs.localScale));
    // A rotation of no length is stored as the identity.
    SetLocalTRSAndMarkChanged(hierarchy, access.nodeIndex, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
                              trs.localScale);
    EXPECT_EQ(hierarchy.nodeTRS[access.nodeIndex].localRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // Only x differs from the previous write, 1 to 0, and that is enough to report a change.
    EXPECT_TRUE(SetLocalTRSAndMarkChanged(hierarchy, access.nodeIndex, Vector3f(0.0f, 2.0f, 3.0f),
                                          Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), trs.localScale));
}

TEST_F(ConstraintManagerTest, WriteBackMarksTheNodeAndItsDescendantsByWhatChanged)
{
    // Stand-in systems: 1 position, 2 rotation, 4 scale, 8 local self; both nodes interested in all four.
    Transform& parent = Node(Vector3f(1.0f, 0.0f, 0.0f));
    Transform& child = Node(Vector3f(0.0f, 1.0f, 0.0f), &parent);
    const TransformAccess access = parent.GetTransformAccess();
    TransformHierarchy& hierarchy = *access.hierarchy;
    const uint32_t node = access.nodeIndex;
    const uint32_t childNode = child.GetTransformAccess().nodeIndex;
    const uint64_t saved[4] = {hierarchy.localSelfSystems, hierarchy.positionSystems, hierarchy.rotationSystems,
                               hierarchy.scaleSystems};
    hierarchy.positionSystems = 1;
    hierarchy.rotationSystems = 2;
    hierarchy.scaleSystems = 4;
    hierarchy.localSelfSystems = 8;
    const uint64_t interest[2] = {hierarchy.interestedSystems[node], hierarchy.interestedSystems[childNode]};
    // Marks are limited to the systems a node is interested in, so both nodes accept all four bits
    // and the expected values show the full result.
    hierarchy.interestedSystems[node] = hierarchy.interestedSystems[childNode] = 0xF;
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        uint64_t nodeMarks;
        uint64_t childMarks;
    };
    // The cases build on this pose. The rotation (0, 0.6, 0, 0.8) has unit length, since 0.36 +
    // 0.64 = 1.
    const Quaternionf still(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f one(1.0f, 1.0f, 1.0f);
    // The node is marked with local self plus what changed. The child never gets local self, as
    // its own values stay the same, but its world values may change: moving the parent marks
    // position (1), rotating marks rotation and position (3), and scaling marks all three (7).
    const Case cases[] = {
        {"nothing", Vector3f(1.0f, 0.0f, 0.0f), still, one, 0, 0},
        {"position", Vector3f(2.0f, 0.0f, 0.0f), still, one, 8 | 1, 1},
        {"rotation", Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), one, 8 | 2, 2 | 1},
        {"scale", Vector3f(1.0f, 0.0f, 0.0f), still, Vector3f(2.0f, 2.0f, 2.0f), 8 | 4, 4 | 2 | 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from the same pose with the marks cleared afterwards, so neither the
        // reset nor the previous case shows up in the marks being checked.
        hierarchy.SetLocalTRS(node, Vector3f(1.0f, 0.0f, 0.0f), still, one);
        hierarchy.changedSystems[node] = hierarchy.changedSystems[childNode] = 0;
        // The return value must agree with the marks: true exactly when the node received one.
        EXPECT_EQ(SetLocalTRSAndMarkChanged(hierarchy, node, c.position, c.rotation, c.scale), c.nodeMarks != 0);
        EXPECT_EQ(hierarchy.changedSystems[node], c.nodeMarks);
        EXPECT_EQ(hierarchy.changedSystems[childNode], c.childMarks);
    }
    // Pose, interests, marks and system masks are put back before TearDown destroys the objects.
    // The indices of saved follow the order in which it was filled, with local self first.
    hierarchy.SetLocalTRS(node, Vector3f(1.0f, 0.0f, 0.0f), still, one);
    hierarchy.interestedSystems[node] = interest[0];
    hierarchy.interestedSystems[childNode] = interest[1];
    hierarchy.changedSystems[node] = hierarchy.changedSystems[childNode] = 0;
    hierarchy.localSelfSystems = saved[0];
    hierarchy.positionSystems = saved[1];
    hierarchy.rotationSystems = saved[2];
    hierarchy.scaleSystems = saved[3];
}
