// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/TransformTestUtilities.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Builds the rotation by `angle` radians around `axis` from the half angle: 0.5 around z gives (0,
// 0, sin 0.25, cos 0.25). The axis is normalized first, because an axis such as (1, 0, 1) would
// otherwise give a quaternion that is not of unit length.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f unit = Normalize(axis);
    const float s = std::sin(0.5f * angle);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(0.5f * angle));
}

// The names of the game objects of a storage's nodes, in chain order.
std::vector<std::string> ChainNames(const TransformHierarchy* hierarchy)
{
    std::vector<std::string> names;
    // Needs a Transform on every node of the chain, so this does not work on storages from
    // MakeTestHierarchy, whose nodes have none.
    for (int32_t node : GetChainOrder(*hierarchy))
        names.push_back(hierarchy->nodeTransform[node]->GetName());
    return names;
}

// Lists the roots from the head of the scene's list. New roots join at the head, so the result
// {"B", "A"} means that B joined after A.
std::vector<std::string> RootNames(const KorvaScene* scene)
{
    std::vector<std::string> names;
    const Transform::TransformList& roots = scene->GetRoots();
    for (const Transform::RootNode* node = roots.GetFirst(); node != nullptr; node = roots.GetNext(node))
        names.push_back(node->GetOwner()->GetName());
    return names;
}

// Every storage link of a tree agrees with the Transform objects.
void ExpectConsistentTree(Transform* root)
{
    TransformHierarchy* hierarchy = root->GetHierarchyInternal();
    // A failed ASSERT leaves only this helper, not the test that called it; it is here to keep the
    // lines below from dereferencing null.
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(root->GetNodeIndexInternal(), 0u);
    EXPECT_EQ(hierarchy->subtreeSize[0], root->CountTransforms());
    // Follows the chain instead of counting indices upwards: after edits the node indices need not
    // be in depth-first order, and some nodes may be on the free list.
    for (int32_t node : GetChainOrder(*hierarchy))
    {
        Transform* transform = hierarchy->nodeTransform[node];
        EXPECT_EQ(transform->GetHierarchyInternal(), hierarchy);
        EXPECT_EQ(transform->GetNodeIndexInternal(), static_cast<uint32_t>(node));
        EXPECT_EQ(hierarchy->parentIndex[node],
                  transform->GetParent() != nullptr ? static_cast<int32_t>(transform->GetParent()->GetNodeIndexInternal()) : -1);
        EXPECT_EQ(hierarchy->subtreeSize[node], transform->CountTransforms());
    }
}

// Hierarchy-change systems for parent (4), storage (1), children (2) and destroyed (8) calls, with the names of
// the game objects each call reported.
struct HierarchyCalls
{
    // Static because the dispatch takes plain function pointers without a context argument. For
    // the same reason the kind reaches Record as a template parameter.
    static std::vector<std::string> s_Calls;
    int32_t handles[4] = {-1, -1, -1, -1};

    // Adds one string per call, such as "4:P,C" for a parent call that reports P and C. The names
    // are read through nodeTransform during the call, so the expected strings also show that the
    // links are still in place at that moment, even for the destroyed kind.
    template <int Kind> static void Record(const TransformAccess* entries, uint32_t count)
    {
        std::string call = std::to_string(Kind) + ":";
        for (uint32_t i = 0; i < count; ++i)
            call += std::string(i > 0 ? "," : "") + entries[i].hierarchy->nodeTransform[entries[i].nodeIndex]->GetName();
        s_Calls.push_back(call);
    }

    // Registering alone reports nothing for existing nodes; a test has to call Watch once its tree
    // is built. The list is static and still holds the calls of an earlier test, so it is cleared
    // here.
    HierarchyCalls()
    {
        TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
        handles[0] = dispatch.RegisterSystem("parent", kHierarchyChangeParent, &Record<4>);
        handles[1] = dispatch.RegisterSystem("storage", kHierarchyChangeStorage, &Record<1>);
        handles[2] = dispatch.RegisterSystem("children", kHierarchyChangeChildren, &Record<2>);
        handles[3] = dispatch.RegisterSystem("destroyed", kHierarchyChangeDestroyed, &Record<8>);
        s_Calls.clear();
    }
    // The dispatch outlives the test, so the four systems have to be taken out again. A test holds
    // this object as a local, which is destroyed before TearDown runs; deleting the fixture's
    // objects is therefore not recorded.
    ~HierarchyCalls()
    {
        for (int32_t& handle : handles)
            GetTransformHierarchyChangeDispatch().UnregisterSystem(handle);
    }
    // Gives every node of the tree the bits of all four systems.
    void Watch(Transform* root) const
    {
        // Only the nodes that are in the chain at this moment get the bits. Trees that are not
        // passed to Watch stay silent, which several expected call lists depend on.
        TransformHierarchy* hierarchy = root->GetHierarchyInternal();
        for (int32_t node : GetChainOrder(*hierarchy))
            for (int32_t handle : handles)
                hierarchy->SetHierarchySystemInterested(static_cast<uint32_t>(node), handle, true);
    }
};
std::vector<std::string> HierarchyCalls::s_Calls;

using TransformTests = TransformTest;

// A root's storage has room for exactly one node at first, so two roots never share one. B was
// made last and so stands before A in the scene's list.
TEST_F(TransformTests, ANewRootGetsItsOwnStorageAndJoinsTheActiveSceneAtTheHead)
{
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B");
    EXPECT_NE(a->GetHierarchyInternal(), b->GetHierarchyInternal());
    EXPECT_EQ(a->GetHierarchyInternal()->capacity, 1u);
    EXPECT_EQ(a->GetScene(), m_Scene);
    EXPECT_EQ(RootNames(m_Scene), (std::vector<std::string>{"B", "A"}));
    // The hasChanged system marks every node built from serialized values.
    const uint64_t hasChanged = Transform::GetHasChangedSystemBit();
    // Without this check a mask of 0 would make the two comparisons below hold for any contents,
    // since x & 0 equals 0.
    ASSERT_NE(hasChanged, 0u);
    EXPECT_EQ(a->GetHierarchyInternal()->interestedSystems[0] & hasChanged, hasChanged);
    EXPECT_EQ(a->GetHierarchyInternal()->changedSystems[0] & hasChanged, hasChanged);
    EXPECT_EQ(a->GetHierarchyInternal()->dispatchQueueSlot, -1); // only the unqueued system changed
}

TEST_F(TransformTests, JoiningATreeMovesTheWholeTreeBehindTheNewParentsLastDescendant)
{
    Transform* a = MakeTransform("A");
    Transform* a1 = MakeTransform("A1", a);
    MakeTransform("A2", a);
    Transform* b = MakeTransform("B");
    Transform* b1 = MakeTransform("B1", b);
    // The old storage's address is kept only to be compared after the move, when B lives in A's
    // storage; it is not dereferenced again.
    TransformHierarchy* oldStorage = b->GetHierarchyInternal();
    HierarchyCalls calls;
    calls.Watch(a);
    calls.Watch(b);

    ASSERT_TRUE(b->SetParent(a1, false));
    // A1 has no children, so its last descendant is A1 itself: B and B1 are linked right behind
    // it, ahead of its sibling A2.
    EXPECT_EQ(ChainNames(a->GetHierarchyInternal()), (std::vector<std::string>{"A", "A1", "B", "B1", "A2"}));
    EXPECT_EQ(b1->GetHierarchyInternal(), a->GetHierarchyInternal());
    EXPECT_NE(b->GetHierarchyInternal(), oldStorage);
    ExpectConsistentTree(a);
    // Kind 5 to the moved subtree, kind 2 to the new parent and its ancestors.
    // The new parent's storage grew first (three nodes in four, two more to come).
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"1:A,A1,A2", "4:B,B1", "1:B,B1", "2:A1,A"}));
    // The before-messages go through the whole moved subtree before the first after-message. Only
    // the new father A1 gets the children message, while the children system above also reported
    // its ancestor A. B was a root, so there is no former father to tell.
    EXPECT_EQ(TransformMessages(), (std::vector<std::string>{"B.OnBeforeTransformParentChanged",
                                                             "B1.OnBeforeTransformParentChanged", "B.OnTransformParentChanged",
                                                             "B1.OnTransformParentChanged", "A1.OnTransformChildrenChanged"}));
    EXPECT_EQ(RootNames(m_Scene), (std::vector<std::string>{"A"}));
    EXPECT_EQ(b->GetScene(), m_Scene);
}

// A move inside one storage copies nothing: the storage pointer stays the same, and the calls
// contain no entry of the storage kind 1.
TEST_F(TransformTests, ReparentingWithinOneStorageRelinksTheRunOnly)
{
    Transform* root = MakeTransform("R");
    Transform* p = MakeTransform("P", root);
    MakeTransform("C", p);
    Transform* q = MakeTransform("Q", root);
    TransformHierarchy* storage = root->GetHierarchyInternal();
    HierarchyCalls calls;
    calls.Watch(root);

    ASSERT_TRUE(p->SetParent(q, false));
    EXPECT_EQ(root->GetHierarchyInternal(), storage);
    EXPECT_EQ(ChainNames(storage), (std::vector<std::string>{"R", "Q", "P", "C"}));
    ExpectConsistentTree(root);
    // The children kind is reported twice, first for the former father R and its ancestors, then
    // for the new father Q and its ancestors. R is an ancestor of Q, so it appears in both calls.
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"4:P,C", "2:R", "2:Q,R"}));
    // The former father gets its children message before the new one. C hears both parent messages
    // although its own father P did not change, because its chain of ancestors did.
    EXPECT_EQ(TransformMessages(),
              (std::vector<std::string>{"P.OnBeforeTransformParentChanged", "C.OnBeforeTransformParentChanged",
                                        "P.OnTransformParentChanged", "C.OnTransformParentChanged",
                                        "R.OnTransformChildrenChanged", "Q.OnTransformChildrenChanged"}));
}

TEST_F(TransformTests, ReparentingIntoAnotherTreeCopiesTheSubtreeAndFreesItsNodes)
{
    Transform* a = MakeTransform("A");
    Transform* p = MakeTransform("P", a);
    MakeTransform("C", p);
    MakeTransform("S", a);
    Transform* b = MakeTransform("B");
    TransformHierarchy* oldStorage = a->GetHierarchyInternal();
    // Read before the move, because P has a node in another storage afterwards and its old index
    // could no longer be asked for.
    const uint32_t pNode = p->GetNodeIndexInternal();
    const uint32_t oldCount = oldStorage->subtreeSize[0];
    HierarchyCalls calls;
    calls.Watch(a);

    ASSERT_TRUE(p->SetParent(b, false));
    EXPECT_EQ(a->GetHierarchyInternal(), oldStorage);
    EXPECT_EQ(ChainNames(oldStorage), (std::vector<std::string>{"A", "S"}));
    // P and C leave, so the root's subtree size falls from 4 to 2. The sizes of the ancestors have
    // to follow the move, as the chain alone would not show a stale count.
    EXPECT_EQ(oldStorage->subtreeSize[0], oldCount - 2);
    EXPECT_EQ(oldStorage->freeListHead, static_cast<int32_t>(pNode)); // the freed run is reused first
    EXPECT_EQ(ChainNames(b->GetHierarchyInternal()), (std::vector<std::string>{"B", "P", "C"}));
    ExpectConsistentTree(a);
    ExpectConsistentTree(b);
    // Only A's tree was watched. B's storage also changed and B gained a child, but its node has
    // no interest in the four systems, so neither "1:B" nor "2:B" appears.
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"4:P,C", "1:P,C", "2:A"}));
    EXPECT_EQ(RootNames(m_Scene), (std::vector<std::string>{"B", "A"}));
}

// A detached subtree gets a storage of exactly its own size, here 2 for P and C, unlike a storage
// that grows because nodes join it.
TEST_F(TransformTests, DetachingGivesTheSubtreeAnExactStorageAndTheFormerTreesScene)
{
    Transform* a = MakeTransform("A");
    Transform* p = MakeTransform("P", a);
    MakeTransform("C", p);
    HierarchyCalls calls;
    calls.Watch(a);
    // The former tree's root is in another scene than the active one.
    KorvaScene* other = GetSceneManager().CreateEmptyScene();
    // Moves the root A by hand while m_Scene stays active. P can then end up in `other` only if
    // the detach takes the scene from the tree it leaves and not from the active one.
    KorvaScene::RemoveRootTransform(*a);
    other->AddRootTransform(*a);

    ASSERT_TRUE(p->SetParent(nullptr, false));
    EXPECT_EQ(p->GetParent(), nullptr);
    EXPECT_EQ(p->GetHierarchyInternal()->capacity, 2u);
    EXPECT_EQ(ChainNames(p->GetHierarchyInternal()), (std::vector<std::string>{"P", "C"}));
    EXPECT_EQ(ChainNames(a->GetHierarchyInternal()), (std::vector<std::string>{"A"}));
    ExpectConsistentTree(a);
    ExpectConsistentTree(p);
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"4:P,C", "1:P,C", "2:A"}));
    EXPECT_EQ(p->GetScene(), other);
    // P was added to the scene after A, so it is at the head of the root list.
    EXPECT_EQ(RootNames(other), (std::vector<std::string>{"P", "A"}));
    EXPECT_EQ(TransformMessages().back(), "A.OnTransformChildrenChanged");
}

// Moving a transform below its own descendant or below itself would close a loop in the parent
// chain, so SetParent returns false. Naming the current father is not a refusal: it returns true,
// yet sends no message.
TEST_F(TransformTests, RefusedReparentingChangesNothing)
{
    Transform* a = MakeTransform("A");
    Transform* child = MakeTransform("Child", a);
    Transform* grandchild = MakeTransform("Grandchild", child);
    Transform* b = MakeTransform("B");

    EXPECT_FALSE(child->SetParent(grandchild, false));
    EXPECT_FALSE(child->SetParent(child, false));
    EXPECT_TRUE(child->SetParent(a, true)); // the current father: nothing happens
    EXPECT_TRUE(TransformMessages().empty());

    // After WillDestroy on its game object B takes no new children. The checks below also make
    // sure that the refusal came before anything was changed or announced.
    b->GetGameObject().WillDestroy();
    EXPECT_FALSE(child->SetParent(b, false));
    EXPECT_EQ(child->GetParent(), a);
    ExpectConsistentTree(a);
    EXPECT_TRUE(TransformMessages().empty());
}

// The transform to move and its target while a component's Deactivate runs.
Transform* s_MovingTransform = nullptr;
Transform* s_MoveTarget = nullptr;
// Starts as true so that the EXPECT_FALSE in the test fails if the Deactivate callback never ran.
bool s_MoveResult = true;

TEST_F(TransformTests, ReparentingDuringAnActivationPassIsRefusedWithAnError)
{
    Transform* a = MakeTransform("A");
    s_MovingTransform = MakeTransform("Child", a);
    s_MoveTarget = MakeTransform("B");
    TestComponent* component = CreateOwned<TestComponent>();
    s_MoveTarget->GetGameObject().AddComponentInternal(component);
    // The callback runs inside B's deactivation pass and tries to put a child below B at that
    // moment. It captures nothing; the transforms and the result pass through the variables above.
    component->m_OnDeactivate = [](TestComponent&) { s_MoveResult = s_MovingTransform->SetParent(s_MoveTarget, false); };

    LogCapture log;
    s_MoveTarget->GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_FALSE(s_MoveResult);
    EXPECT_TRUE(log.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(s_MovingTransform->GetParent(), a);

    // Outside the pass the same edit is allowed.
    EXPECT_TRUE(s_MovingTransform->SetParent(s_MoveTarget, false));
}

TEST_F(TransformTests, KeepingTheWorldPoseRestoresPositionRotationAndDiagonalScale)
{
    Transform* a = MakeTransform("A");
    a->SetLocalPosition(Vector3f(1, 2, 3));
    a->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), 0.6f));
    a->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = MakeTransform("Child", a);
    child->SetLocalPosition(Vector3f(-1, 0, 4));
    child->SetLocalRotation(AxisAngle(Vector3f(1, 0, 1), 1.2f));
    Transform* b = MakeTransform("B");
    b->SetLocalPosition(Vector3f(0, -5, 0));
    b->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), -0.4f));
    b->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));

    // The world pose is read before the move, since the same getters give the new pose afterwards.
    // The scales of A and B are uniform, so no shear arises and the lossy scale can be compared
    // directly.
    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    const Vector3f lossy = child->GetWorldScaleLossy();
    ASSERT_TRUE(child->SetParent(b, true));
    EXPECT_TRUE(VectorsNear(position, child->GetPosition(), 1e-4f));
    EXPECT_TRUE(RotationsNear(rotation, child->GetRotation(), 1e-5f));
    EXPECT_TRUE(VectorsNear(lossy, child->GetWorldScaleLossy(), 1e-4f));
    // The child had the local scale 1 below A's 2, which makes a world scale of 2. B has the scale
    // 0.5, so the local scale that keeps it is 2 / 0.5 = 4.
    EXPECT_TRUE(VectorsNear(Vector3f(4, 4, 4), child->GetLocalScale(), 1e-4f));

    // Without keeping it, the local values stay.
    const Vector3f local = child->GetLocalPosition();
    ASSERT_TRUE(child->SetParent(a, false));
    EXPECT_EQ(child->GetLocalPosition(), local);
}

// A holds three nodes in a capacity of 4 and two more are to join. Five are needed, the storage is
// full, and it grows to twice that: 10.
TEST_F(TransformTests, AFullStorageGrowsToTwiceWhatItNeeds)
{
    Transform* a = MakeTransform("A");
    Transform* a1 = MakeTransform("A1", a);
    MakeTransform("A2", a);
    a->SetCapacity(4);
    ASSERT_EQ(a->GetHierarchyInternal()->capacity, 4u);
    Transform* b = MakeTransform("B");
    MakeTransform("B1", b);

    ASSERT_TRUE(b->SetParent(a1, false));
    EXPECT_EQ(a->GetHierarchyInternal()->capacity, 10u);
    ExpectConsistentTree(a);
    // Within capacity nothing grows.
    a->EnsureCapacity(5);
    EXPECT_EQ(a->GetHierarchyInternal()->capacity, 10u);
}

// Goes through one sibling list step by step, so each block depends on the order the previous one
// left. The second argument of SetSiblingIndex decides whether the children message is sent.
TEST_F(TransformTests, SiblingMovesRelinkTheSubtreeAndNotify)
{
    Transform* root = MakeTransform("R");
    Transform* first = MakeTransform("First", root);
    Transform* second = MakeTransform("Second", root);
    MakeTransform("Inner", second);
    MakeTransform("Third", root);
    HierarchyCalls calls;
    calls.Watch(root);

    second->SetSiblingIndex(0, true); // SetAsFirstSibling
    EXPECT_EQ(ChainNames(root->GetHierarchyInternal()), (std::vector<std::string>{"R", "Second", "Inner", "First", "Third"}));
    EXPECT_EQ(root->GetChild(0), second);
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"2:R"}));
    // The moved transforms keep their father, so no parent message is sent; only R is told that
    // its children changed.
    EXPECT_EQ(TransformMessages(), (std::vector<std::string>{"R.OnTransformChildrenChanged"}));

    // Already first: nothing happens.
    HierarchyCalls::s_Calls.clear();
    TransformMessages().clear();
    second->SetSiblingIndex(0, true);
    EXPECT_TRUE(HierarchyCalls::s_Calls.empty());
    EXPECT_TRUE(TransformMessages().empty());

    // Past the end means last; a negative index means first.
    second->SetSiblingIndex(99, false);
    // The descendant moves along with its father: Inner stays right behind Second wherever Second
    // goes.
    EXPECT_EQ(ChainNames(root->GetHierarchyInternal()), (std::vector<std::string>{"R", "First", "Third", "Second", "Inner"}));
    EXPECT_TRUE(TransformMessages().empty());
    second->SetSiblingIndex(-3, false);
    EXPECT_EQ(ChainNames(root->GetHierarchyInternal()), (std::vector<std::string>{"R", "Second", "Inner", "First", "Third"}));
    EXPECT_EQ(root->GetChild(0), second);
    // The children are Second, First, Third at this point. Index 2 is the place First has after
    // the move, so Third moves up and First becomes the last.
    first->SetSiblingIndex(2, false);
    EXPECT_EQ(ChainNames(root->GetHierarchyInternal()), (std::vector<std::string>{"R", "Second", "Inner", "Third", "First"}));
    ExpectConsistentTree(root);

    // Already last, asked to go past the end: it stays last, but the move is still marked and announced.
    for (int32_t index : {3, 99})
    {
        SCOPED_TRACE(index);
        HierarchyCalls::s_Calls.clear();
        TransformMessages().clear();
        // R has three children with the indices 0 to 2, so 3 is already past the end, just as 99
        // is. Both take the path that does not compare the index with the current place.
        first->SetSiblingIndex(index, true);
        EXPECT_EQ(ChainNames(root->GetHierarchyInternal()), (std::vector<std::string>{"R", "Second", "Inner", "Third", "First"}));
        EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"2:R"}));
        EXPECT_EQ(TransformMessages(), (std::vector<std::string>{"R.OnTransformChildrenChanged"}));
        ExpectConsistentTree(root);
    }
    // Asked for its own place by its index: nothing happens.
    HierarchyCalls::s_Calls.clear();
    TransformMessages().clear();
    // Index 2 is First's actual place, which is recognized as no change, in contrast to 3 and 99
    // above.
    first->SetSiblingIndex(2, true);
    EXPECT_TRUE(HierarchyCalls::s_Calls.empty());
    EXPECT_TRUE(TransformMessages().empty());
}

// The child moves to another father and its whole subtree has to be marked, because the ancestors
// of the grandchild changed too.
TEST_F(TransformTests, SetParentMarksMovedNodesForPositionRotationScaleAndParentSystems)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t parentSystem = dispatch.RegisterSystem("parent", kTransformChangeParent);
    Transform* a = MakeTransform("A");
    Transform* child = MakeTransform("Child", a);
    Transform* grandchild = MakeTransform("Grandchild", child);
    Transform* b = MakeTransform("B");
    for (Transform* t : {a, child, grandchild, b})
        dispatch.SetSystemInterested(t->GetHierarchyInternal(), t->GetNodeIndexInternal(), parentSystem, true);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Takes out whatever is pending from building the trees, so the count after the move contains
    // only marks that the move made.
    dispatch.GetAndClearChangedTransforms(parentSystem, changed);

    ASSERT_TRUE(child->SetParent(b, false));
    // Child and grandchild are reported in depth-first order. B only gained a child and A only
    // lost one; neither got another father, so they are not in the list.
    ASSERT_EQ(dispatch.GetAndClearChangedTransforms(parentSystem, changed), 2);
    EXPECT_EQ(changed[0], child->GetTransformAccess());
    EXPECT_EQ(changed[1], grandchild->GetTransformAccess());
    dispatch.UnregisterSystem(parentSystem);
}

// A job that holds a storage writes it late; the main thread's getters and setters wait for its fence first.
TEST_F(TransformTests, GettersAndSettersWaitForTheJobThatHoldsTheStorage)
{
    // The sleep puts the write well after the main thread's next call. A getter that did not wait
    // for the fence would still read the old position.
    struct LateWrite
    {
        static void Run(void* data)
        {
            const TransformAccess& access = *static_cast<const TransformAccess*>(data);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            access.hierarchy->nodeTRS[access.nodeIndex].localPosition = Vector3f(7, 8, 9);
        }
    };
    Transform* a = MakeTransform("A");
    // The unsynced variant is used because the access is needed only to address the node. The job
    // gets a pointer to this local, so it must stay alive until the job is done; the waits in the
    // getter and the setter see to that.
    const TransformAccess access = a->GetTransformAccessUnsynced();

    ScheduleJob(&access.hierarchy->fence, &LateWrite::Run, const_cast<TransformAccess*>(&access));
    EXPECT_EQ(a->GetLocalPosition(), Vector3f(7, 8, 9));

    // Writing the storage directly is fine here, because the getter above has waited for the first
    // job and no other has been scheduled since.
    access.hierarchy->nodeTRS[access.nodeIndex].localPosition = Vector3f(0, 0, 0);
    ScheduleJob(&access.hierarchy->fence, &LateWrite::Run, const_cast<TransformAccess*>(&access));
    // If the setter did not wait, the job would write (7, 8, 9) over the new value later and the
    // check below would see it.
    a->SetLocalPosition(Vector3f(1, 1, 1));
    // Reads the storage without another wait, so it is the setter's own wait that is tested and
    // not one made by a getter.
    EXPECT_EQ(a->GetTransformAccessUnsynced().hierarchy->nodeTRS[access.nodeIndex].localPosition, Vector3f(1, 1, 1));
}

// A dispatchQueueSlot of 0 or more means that the storage is in the dispatch queue, -1 that it is
// not.
TEST_F(TransformTests, SettersQueueOnlyRealChanges)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("position", kTransformChangePosition);
    Transform* a = MakeTransform("A");
    dispatch.SetSystemInterested(a->GetHierarchyInternal(), 0, system, true);

    a->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_GE(a->GetHierarchyInternal()->dispatchQueueSlot, 0);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(system, changed), 1);
    // Setting the position it already has: collecting the changes took the storage out of the
    // queue, and an equal value does not put it back.
    a->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(a->GetHierarchyInternal()->dispatchQueueSlot, -1);
    // The setters that return a bool tell whether anything changed: false for the pose the
    // transform already has, true for a real rotation.
    EXPECT_FALSE(a->SetPositionAndRotation(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1)));
    EXPECT_TRUE(a->RotateAroundInternal(Vector3f(0, 1, 0), 0.5f));
    dispatch.UnregisterSystem(system);
}

// Every setter marks the node; the ones without queueing leave the storage out of the dispatch queue until the
// caller queues it.
TEST_F(TransformTests, SettersWithoutQueueingMarkAndLeaveQueueingToTheCaller)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // The system listens for the local change as well as position, rotation and scale, so
    // whichever of these a setter in the table causes sets its bit.
    int32_t system = dispatch.RegisterSystem("all", kTransformChangeLocalSelf | kTransformChangePosition |
                                                        kTransformChangeRotation | kTransformChangeScale);
    // The masks of systems have one bit per system, at the position given by its handle.
    const uint64_t bit = uint64_t(1) << system;
    const Quaternionf turned = AxisAngle(Vector3f(0, 0, 1), 0.25f);
    // The setters are plain function pointers made from lambdas without captures, so the rotation
    // and the mask have to come in as parameters, even where a case ignores them.
    struct Case
    {
        const char* name;
        void (*set)(Transform& transform, const Quaternionf& rotation, uint64_t systems);
        bool queues;
    };
    // The values differ from the identity pose of a new transform, since a setter with equal
    // values would not mark anything. SetLocalPositionExcept gets the mask 0, which excepts no
    // system, while the variants with systems get the bit of the one that should be marked.
    const Case cases[] = {
        {"local position", [](Transform& t, const Quaternionf&, uint64_t) { t.SetLocalPosition(Vector3f(1, 2, 3)); }, true},
        {"local rotation", [](Transform& t, const Quaternionf& q, uint64_t) { t.SetLocalRotation(q); }, true},
        {"local scale", [](Transform& t, const Quaternionf&, uint64_t) { t.SetLocalScale(Vector3f(2, 2, 2)); }, true},
        {"position", [](Transform& t, const Quaternionf&, uint64_t) { t.SetPosition(Vector3f(1, 2, 3)); }, true},
        {"rotation", [](Transform& t, const Quaternionf& q, uint64_t) { t.SetRotation(q); }, true},
        {"position and rotation",
         [](Transform& t, const Quaternionf& q, uint64_t) { t.SetPositionAndRotation(Vector3f(1, 2, 3), q); }, true},
        {"rotate around", [](Transform& t, const Quaternionf&, uint64_t) { t.RotateAroundInternal(Vector3f(0, 1, 0), 0.5f); },
         true},
        {"position, no queue", [](Transform& t, const Quaternionf&, uint64_t) { t.SetPositionNoQueue(Vector3f(1, 2, 3)); },
         false},
        {"rotation, no queue", [](Transform& t, const Quaternionf& q, uint64_t) { t.SetRotationNoQueue(q); }, false},
        {"local position except nothing",
         [](Transform& t, const Quaternionf&, uint64_t) { t.SetLocalPositionExcept(Vector3f(1, 2, 3), 0); }, false},
        {"local position with systems",
         [](Transform& t, const Quaternionf&, uint64_t s) { t.SetLocalPositionWithSystems(Vector3f(1, 2, 3), s); }, false},
        {"local rotation with systems",
         [](Transform& t, const Quaternionf& q, uint64_t s) { t.SetLocalRotationWithSystems(q, s); }, false},
        {"local scale with systems",
         [](Transform& t, const Quaternionf&, uint64_t s) { t.SetLocalScaleWithSystems(Vector3f(2, 2, 2), s); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new transform for each case gives a storage that no earlier setter has queued or
        // changed.
        Transform* a = MakeTransform("A");
        TransformHierarchy* hierarchy = a->GetHierarchyInternal();
        dispatch.SetSystemInterested(hierarchy, 0, system, true);

        c.set(*a, turned, bit);

        EXPECT_EQ(hierarchy->changedSystems[0] & bit, bit);
        EXPECT_EQ(hierarchy->dispatchQueueSlot >= 0, c.queues);
        // For the setters that have queued the storage already, this is a second request; the
        // single entry expected below shows that the node is still reported once.
        a->QueueChanges();
        EXPECT_GE(hierarchy->dispatchQueueSlot, 0);
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(system, changed), 1);
    }
    dispatch.UnregisterSystem(system);
}

// Only a first awake (mode 0) takes the serialized values into a storage that already exists: it marks the node
// for its own local change, position, rotation and scale and its descendants for all but the first.
TEST_F(TransformTests, OnlyAFirstAwakeAppliesTheSerializedValuesAndMarksTheSubtree)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // One system for each kind of change, so the four counts can tell them apart; a single
    // combined system would hide which kind reached which node.
    int32_t handles[] = {dispatch.RegisterSystem("local", kTransformChangeLocalSelf),
                         dispatch.RegisterSystem("position", kTransformChangePosition),
                         dispatch.RegisterSystem("rotation", kTransformChangeRotation),
                         dispatch.RegisterSystem("scale", kTransformChangeScale)};
    Transform* parent = MakeTransform("Parent");
    Transform* child = MakeTransform("Child", parent);
    for (Transform* t : {parent, child})
        for (int32_t handle : handles)
            dispatch.SetSystemInterested(t->GetHierarchyInternal(), t->GetNodeIndexInternal(), handle, true);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Collecting also clears, so each call returns only the changes since the previous one. The
    // counts are in the order of the handles: local, position, rotation, scale.
    auto changedCounts = [&]()
    {
        std::vector<int32_t> counts;
        for (int32_t handle : handles)
            counts.push_back(dispatch.GetAndClearChangedTransforms(handle, changed));
        return counts;
    };
    // The result is dropped on purpose: this call only clears what building the two transforms has
    // left behind.
    changedCounts();
    const Quaternionf turned = AxisAngle(Vector3f(0, 1, 0), 0.5f);

    for (int32_t mode : {kAwakeModeFromFile, kAwakeModeCreatedOrCloned, kAwakeModeActivation})
    {
        SCOPED_TRACE(mode);
        // This writes the serialized fields only. The storage keeps the position (0, 0, 0) until
        // an awake takes the fields over, which these three modes must not do.
        parent->SetSerializedValues(Vector3f(5, 6, 7), turned, Vector3f(2, 2, 2));
        parent->AwakeAfterLoad(mode);
        EXPECT_EQ(parent->GetLocalPosition(), Vector3f(0, 0, 0));
        EXPECT_EQ(changedCounts(), (std::vector<int32_t>{0, 0, 0, 0}));
    }

    parent->AwakeAfterLoad(kAwakeModeDefault);
    EXPECT_EQ(parent->GetLocalPosition(), Vector3f(5, 6, 7));
    EXPECT_EQ(parent->GetLocalRotation(), turned);
    EXPECT_EQ(parent->GetLocalScale(), Vector3f(2, 2, 2));
    // The local system sees only the parent, giving 1. A new position, rotation or scale of the
    // parent also changes the child's world pose, so the other three see both nodes.
    EXPECT_EQ(changedCounts(), (std::vector<int32_t>{1, 2, 2, 2}));
    for (int32_t& handle : handles)
        dispatch.UnregisterSystem(handle);
}

// The system is interested in a node only while its game object has a component of the given type.
// The test follows that interest through removing and adding a recorder.
TEST_F(TransformTests, SystemsBoundToAComponentTypeFollowTheGameObjectsComponents)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystemForType("recorder", TypeOf<TransformMessageRecorder>(), kTransformChangePosition);
    // MakeTransform adds a recorder after the transform: its interest comes with the component added message.
    Transform* a = MakeTransform("A");
    TransformHierarchy* hierarchy = a->GetHierarchyInternal();
    // MakeTransform attaches the recorder with AddComponentInternal, which leaves the interest as
    // it was, so it is worked out here explicitly.
    dispatch.RecomputeInterest(hierarchy, 0);
    EXPECT_TRUE(hierarchy->IsSystemInterested(0, system));

    GameObject& gameObject = a->GetGameObject();
    // Sets a pending change by hand, to show that removing the component clears it along with the
    // interest. Otherwise a system could be handed a node it no longer follows.
    hierarchy->changedSystems[0] |= uint64_t(1) << system;
    // Index 1 is the recorder; MakeTransform puts the transform at index 0.
    gameObject.RemoveComponentAtIndex(1);
    EXPECT_FALSE(hierarchy->IsSystemInterested(0, system));
    EXPECT_EQ(hierarchy->changedSystems[0] & (uint64_t(1) << system), 0u);

    // Attaching alone changes no interest; the component-added message the add rules send does.
    TransformMessageRecorder* recorder = CreateOwned<TransformMessageRecorder>();
    gameObject.AddComponentInternal(recorder);
    EXPECT_FALSE(hierarchy->IsSystemInterested(0, system));
    // The pointer is cast to Component* so that it has the type that is named next to it in the
    // message.
    MessageData added(TypeOf<Component>(), static_cast<Component*>(recorder));
    gameObject.SendMessageToComponents(kOnDidAddComponent, added);
    EXPECT_TRUE(hierarchy->IsSystemInterested(0, system));
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformTests, RemovingASubtreeForDestructionFreesItsNodesAndTellsTheParent)
{
    Transform* root = MakeTransform("R");
    Transform* middle = MakeTransform("M", root);
    MakeTransform("Leaf", middle);
    MakeTransform("Other", root);
    HierarchyCalls calls;
    calls.Watch(root);
    TransformHierarchy* storage = root->GetHierarchyInternal();
    // Read while M still has its node, for the comparison with the head of the free list
    // afterwards.
    const uint32_t middleNode = middle->GetNodeIndexInternal();

    // Only the nodes go; the Transform objects of M and Leaf live on until the fixture deletes
    // them.
    middle->RemoveSubtreeForDestroy();
    EXPECT_EQ(ChainNames(storage), (std::vector<std::string>{"R", "Other"}));
    EXPECT_EQ(storage->subtreeSize[0], 2u);
    EXPECT_EQ(storage->freeListHead, static_cast<int32_t>(middleNode));
    EXPECT_EQ(root->GetChildCount(), 1);
    // The destroyed call covers the whole removed subtree and comes before the children call for
    // the father that stays.
    EXPECT_EQ(HierarchyCalls::s_Calls, (std::vector<std::string>{"8:M,Leaf", "2:R"}));
    // The removed transforms get no parent messages; the former father alone is told.
    EXPECT_EQ(TransformMessages(), (std::vector<std::string>{"R.OnTransformChildrenChanged"}));
}

TEST_F(TransformTests, ATreeIsBuiltInPreOrderFromTheSerializedValues)
{
    // Transforms made as a load makes them: structure set, no storage yet.
    Transform* root = CreateOwned<Transform>();
    Transform* left = CreateOwned<Transform>();
    Transform* leftChild = CreateOwned<Transform>();
    Transform* right = CreateOwned<Transform>();
    root->GetChildrenInternal().push_back(left);
    root->GetChildrenInternal().push_back(right);
    left->GetChildrenInternal().push_back(leftChild);
    // SetParentInternal sets only the link to the father and does not touch the father's child
    // list, so both directions are written by hand.
    left->SetParentInternal(root);
    right->SetParentInternal(root);
    leftChild->SetParentInternal(left);
    leftChild->SetSerializedValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));

    // Waking any one transform builds the storage for the whole tree from its root. The last
    // sibling is used here, so numbering that started at the woken transform would be noticed.
    right->AwakeAfterLoad(kAwakeModeFromFile);
    TransformHierarchy* storage = root->GetHierarchyInternal();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->capacity, 4u);
    // Nodes are numbered in pre-order: root 0, left 1, leftChild 2, right 3. In a new storage the
    // chain therefore runs through the indices in rising order.
    EXPECT_EQ(GetChainOrder(*storage), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(left->GetNodeIndexInternal(), 1u);
    EXPECT_EQ(leftChild->GetNodeIndexInternal(), 2u);
    EXPECT_EQ(right->GetNodeIndexInternal(), 3u);
    EXPECT_EQ(storage->subtreeSize[1], 2u);
    EXPECT_EQ(storage->nodeTRS[2].localPosition, Vector3f(1, 2, 3));
    EXPECT_EQ(storage->scaleClass[2], 6u);
    ExpectConsistentTree(root);
    const uint64_t hasChanged = Transform::GetHasChangedSystemBit();
    for (uint32_t node = 0; node < 4; ++node)
        EXPECT_EQ(storage->changedSystems[node] & hasChanged, hasChanged);

    // Writing the storage back into the serialized fields.
    left->SetLocalPosition(Vector3f(9, 8, 7));
    // Detaching at the root covers the whole tree: left, which is not passed in, gets its current
    // position back into its serialized field and loses its storage as well.
    root->DetachHierarchy();
    EXPECT_EQ(left->GetSerializedLocalPosition(), Vector3f(9, 8, 7));
    EXPECT_FALSE(left->HasHierarchy());
    EXPECT_FALSE(root->HasHierarchy());
}

TEST_F(TransformTests, ConsistencyCheckRepairsValuesAndChildLists)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct RotationCase
    {
        Quaternionf loaded;
        Quaternionf repaired;
    };
    // A quaternion of usable length is scaled to length 1: (0, 3, 0, 4) has the length 5 and
    // becomes (0, 0.6, 0, 0.8). One of length zero or with a NaN cannot be scaled and becomes the
    // identity.
    const RotationCase rotations[] = {
        {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(nan, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 3, 0, 4), Quaternionf(0, 0.6f, 0, 0.8f)},
    };
    Transform* transform = CreateOwned<Transform>();
    for (const RotationCase& c : rotations)
    {
        LogCapture log;
        // Components are repaired one at a time: those that are not finite become 0 and the others
        // stay, so (NaN, 1, infinity) gives (0, 1, 0). This goes for the scale as well, where the
        // replacement is also 0.
        transform->SetSerializedValues(Vector3f(nan, 1, infinity), c.loaded, Vector3f(-infinity, 2, 3));
        transform->CheckConsistency();
        EXPECT_TRUE(RotationsNear(c.repaired, transform->GetSerializedLocalRotation(), 1e-6f));
        EXPECT_EQ(transform->GetSerializedLocalPosition(), Vector3f(0, 1, 0));
        EXPECT_EQ(transform->GetSerializedLocalScale(), Vector3f(0, 2, 3));
        // Repairs of values are silent, unlike the repairs of child lists below.
        EXPECT_TRUE(log.Text().empty());
    }

    // Children: a duplicate, a null entry, a child of another parent; a father that does not list its child.
    Transform* parent = CreateOwned<Transform>();
    Transform* child = CreateOwned<Transform>();
    Transform* stranger = CreateOwned<Transform>();
    Transform* father = CreateOwned<Transform>();
    child->SetParentInternal(parent);
    stranger->SetParentInternal(father);
    parent->SetParentInternal(father);
    // The list of parent ends up as child, null, stranger, child, child. Only the first entry may
    // survive the check.
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(nullptr);
    parent->GetChildrenInternal().push_back(stranger);
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(child);
    LogCapture log;
    parent->CheckConsistency();
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_TRUE(log.Contains("CheckConsistency: Transform child can't be loaded"));
    EXPECT_TRUE(log.Contains("CheckConsistency: Transform child has another parent"));
    const std::string text = log.Text();
    const std::string duplicate =
        "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";
    EXPECT_NE(text.find(duplicate), std::string::npos);
    // Two extra links to the same child are removed, but the first and the last place of the text
    // are the same, so the message was logged only once.
    EXPECT_EQ(text.find(duplicate), text.rfind(duplicate)); // once
    // The father's list was empty although both parent and stranger name it. Checking parent adds
    // parent and leaves stranger alone, because only the checked transform is put into its
    // father's list.
    ASSERT_EQ(father->GetChildCount(), 1);
    EXPECT_EQ(father->GetChild(0), parent);
    // Unlink the loaded structure for the fixture.
    child->SetParentInternal(nullptr);
    stranger->SetParentInternal(nullptr);
    parent->SetParentInternal(nullptr);
    parent->GetChildrenInternal().clear();
    father->GetChildrenInternal().clear();
}

TEST_F(TransformTests, QueriesWalkTheTransformObjects)
{
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    Transform* c = MakeTransform("C", b);
    Transform* d = MakeTransform("D", a);
    EXPECT_EQ(c->GetRoot(), a);
    EXPECT_EQ(c->GetDepth(), 2);
    EXPECT_EQ(a->GetDepth(), 0);
    EXPECT_EQ(a->CountTransforms(), 4u);
    EXPECT_TRUE(c->IsChildOf(a));
    EXPECT_TRUE(c->IsChildOf(c));
    EXPECT_FALSE(c->IsChildOf(d));
    EXPECT_EQ(c->GetScene(), m_Scene);
    EXPECT_EQ(a->GetChild(1), d);
    EXPECT_EQ(a->GetLastDescendantIndex(), d->GetNodeIndexInternal());

    // A has two children, so 2 is the first index past the end and -1 lies below the range. Both
    // give null and an error, not a crash.
    for (int32_t index : {2, -1})
    {
        LogCapture log;
        EXPECT_EQ(a->GetChild(index), nullptr);
        EXPECT_TRUE(log.Contains("Transform child out of bounds"));
    }

    struct PathCase
    {
        const Transform* from;
        const Transform* stopAt;
        const char* expected;
    };
    // The transform at which the path stops is not part of it: from C up to A gives "B/C", and
    // from C to itself an empty string. B is not an ancestor of D, so that path is never stopped
    // and runs up to the root.
    const PathCase paths[] = {{c, a, "B/C"}, {c, nullptr, "A/B/C"}, {c, c, ""}, {d, b, "A/D"}};
    for (const PathCase& p : paths)
        EXPECT_EQ(std::string(Transform::BuildPath(p.from, p.stopAt).c_str()), p.expected);
}

TEST_F(TransformTests, FindRelativeFollowsNamesAndParentSteps)
{
    Transform* a = MakeTransform("A");
    Transform* child = MakeTransform("Child", a);
    Transform* sibling = MakeTransform("Sibling", a);
    Transform* deep = MakeTransform("Deep", sibling);
    // The name starts with a dot but is no step to the father, which a parser that looks at the
    // first character only would get wrong.
    Transform* dotted = MakeTransform(".hidden", a);
    Transform* inactive = MakeTransform("Inactive", a);
    inactive->GetGameObject().Deactivate(kDeactivateNormal);

    struct Case
    {
        Transform* from;
        const char* path;
        bool activeOnly;
        Transform* expected;
    };
    // Names must match in full, so "Sib" does not find Sibling. A step above the root gives null,
    // and a trailing slash after ".." changes nothing. With a leading slash the path starts with
    // the root's own name, as in "/A/Child", although A is also where the search starts.
    const Case cases[] = {
        {a, "Child", false, child},
        {a, "Sibling/Deep", false, deep},
        {child, "../Sibling", false, sibling},
        {child, "..", false, a},
        {child, "../", false, a},
        {a, "..", false, nullptr},
        {a, ".hidden", false, dotted},
        {a, "Sibling/Nothing", false, nullptr},
        {a, "Sib", false, nullptr},
        {a, "Inactive", false, inactive},
        {a, "Inactive", true, nullptr},
        {a, "/A/Child", false, child},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.from->FindRelative(c.path, c.activeOnly), c.expected);
    }
}

TEST_F(TransformTests, FindRelativeGivesUpBelowTwoThousandLevels)
{
    // A chain of game objects all named "n", built as a load leaves it (no storage needed for a search).
    std::vector<Transform*> chain;
    // Makes kMaxFindDepth + 2 transforms, with the indices 0 to kMaxFindDepth + 1. The chain is
    // thus one level deeper than a search may go, and a null result below comes from the limit and
    // not from a missing object.
    for (int level = 0; level <= Transform::kMaxFindDepth + 1; ++level)
    {
        GameObject* gameObject = CreateOwned<GameObject>();
        gameObject->Reset();
        gameObject->SetName("n");
        Transform* transform = CreateOwned<Transform>();
        transform->Reset();
        gameObject->AddComponentNoAwake(transform);
        if (!chain.empty())
        {
            transform->SetParentInternal(chain.back());
            chain.back()->GetChildrenInternal().push_back(transform);
        }
        chain.push_back(transform);
    }
    // Gives a path with that many names: 3 levels make "n/n/n". Each name goes one level down, so
    // a path of k names from chain[0] leads to chain[k].
    auto pathOfLevels = [](int levels)
    {
        std::string path = "n";
        for (int i = 1; i < levels; ++i)
            path += "/n";
        return path;
    };

    EXPECT_EQ(chain[0]->FindRelative(pathOfLevels(Transform::kMaxFindDepth).c_str(), false), chain[Transform::kMaxFindDepth]);
    // One name more than the limit: chain[kMaxFindDepth + 1] exists, but the search gives up
    // before it gets there.
    EXPECT_EQ(chain[0]->FindRelative(pathOfLevels(Transform::kMaxFindDepth + 1).c_str(), false), nullptr);
    // The counter is back at zero afterwards: a short search still works.
    EXPECT_EQ(chain[0]->FindRelative("n/n", false), chain[2]);
}

TEST_F(TransformTests, FindGameObjectByPathSearchesActiveObjects)
{
    Transform* cube = MakeTransform("Cube");
    Transform* cube2 = MakeTransform("Cube2");
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    // A second "A", below Cube2 and not a root, so the lookups at the end can tell whether a bare
    // name also matches nested objects.
    Transform* nestedA = MakeTransform("A", cube2);
    Transform* inactive = MakeTransform("Off");
    inactive->GetGameObject().Deactivate(kDeactivateNormal);

    struct Case
    {
        const char* path;
        Transform* expected;
    };
    // The first name of a path has to be a root, with or without a leading slash. An inactive
    // object is not found, and an empty path or a lone slash names nothing.
    const Case cases[] = {
        {"Cube2", cube2}, // "Cube" is tried first and has no child "2"
        {"Cube", cube},   {"/A/B", b}, {"A/B", b}, {"Off", nullptr}, {"", nullptr}, {"/", nullptr}, {"Missing", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // In spite of its name the function gives back the Transform of the object it finds.
        EXPECT_EQ(FindGameObjectByPath(c.path), c.expected);
    }
    // The nested "A" is found through its parent's path only.
    EXPECT_EQ(FindGameObjectByPath("A"), a);
    EXPECT_EQ(FindGameObjectByPath("/A"), a);
    EXPECT_EQ(FindGameObjectByPath("Cube2/A"), nestedA);
}

TEST_F(TransformTests, ChildrenOfAnInactiveParentAreInactiveAndActivateWithIt)
{
    Transform* parent = MakeTransform("Parent");
    Transform* child = MakeTransform("Child", parent);
    GameObject& parentObject = parent->GetGameObject();
    GameObject& childObject = child->GetGameObject();
    EXPECT_TRUE(childObject.IsActiveInHierarchy());

    parentObject.Deactivate(kDeactivateNormal);
    EXPECT_FALSE(childObject.IsActiveInHierarchy());
    // The child keeps its own active flag while the father is off. This is why activating the
    // father is enough to bring it back without touching the child.
    EXPECT_TRUE(childObject.IsSelfActive());
    parentObject.Activate();
    EXPECT_TRUE(childObject.IsActiveInHierarchy());

    // Re-parenting below an inactive object refreshes the child's state.
    Transform* off = MakeTransform("Off");
    off->GetGameObject().Deactivate(kDeactivateNormal);
    ASSERT_TRUE(child->SetParent(off, false));
    EXPECT_FALSE(childObject.IsActiveInHierarchy());
}

TEST_F(TransformTests, ExtraTransformsAreMergedIntoOneSurvivor)
{
    Transform* parent = MakeTransform("Parent");
    Transform* first = MakeTransform("Object", parent);
    Transform* grandchild = MakeTransform("Grandchild", first);
    GameObject& gameObject = first->GetGameObject();

    // A second transform of the same class holding a child of its own.
    Transform* extra = CreateOwned<Transform>();
    Transform* extraChild = MakeTransform("ExtraChild");
    extra->GetChildrenInternal().push_back(extraChild);
    // The child was made as a root with a storage. It has to leave the scene's root list and give
    // up its storage before the father is set by hand, so that it looks like a loaded child whose
    // father has no storage yet.
    KorvaScene::RemoveRootTransform(*extraChild);
    extraChild->DetachHierarchy();
    extraChild->SetParentInternal(extra);
    gameObject.AddComponentNoAwake(extra);

    {
        LogCapture log;
        EXPECT_TRUE(gameObject.EnsureSingleTransform());
        EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one."));
    }
    EXPECT_EQ(gameObject.GetComponentAtIndex(0), first);
    // The survivor keeps its own child at index 0 and takes over the children of the extra
    // transform behind it.
    EXPECT_EQ(first->GetChildCount(), 2);
    EXPECT_EQ(first->GetChild(1), extraChild);
    EXPECT_EQ(extraChild->GetParent(), first);
    EXPECT_EQ(grandchild->GetParent(), first);
    // The child that was taken over had no storage before; this also checks that it now has a
    // proper node in the tree's storage.
    ExpectConsistentTree(parent);
}

TEST_F(TransformTests, MergingTransformsOfDifferentClassesKeepsTheLaterClassWithThePlacement)
{
    Transform* plain = MakeTransform("Object");
    plain->SetLocalPosition(Vector3f(1, 2, 3));
    plain->SetLocalScale(Vector3f(2, 2, 2));
    GameObject& gameObject = plain->GetGameObject();
    // It joins the game object after the plain transform and is of another class, and so it is the
    // one that survives. The position, the scale and the scene then have to come over from the
    // plain one.
    TestTransformKind* other = CreateOwned<TestTransformKind>();
    other->Reset();
    gameObject.AddComponentNoAwake(other);

    EXPECT_TRUE(gameObject.EnsureSingleTransform());
    EXPECT_EQ(gameObject.GetComponentAtIndex(0), other);
    EXPECT_EQ(gameObject.GetComponentCount(), 2); // the survivor and the recorder
    EXPECT_EQ(other->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(other->GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(other->GetScene(), m_Scene);
}

TEST_F(TransformTests, AGameObjectWithoutTransformGetsOne)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    gameObject->Reset();
    gameObject->SetName("Bare");
    LogCapture log;
    EXPECT_TRUE(gameObject->EnsureSingleTransform());
    EXPECT_TRUE(log.Contains("Transform component could not be found on game object. Adding one!"));
    ASSERT_EQ(gameObject->GetComponentCount(), 1);
    Transform* added = static_cast<Transform*>(gameObject->GetComponentAtIndex(0));
    EXPECT_TRUE(added->Is<Transform>());
    EXPECT_TRUE(added->HasHierarchy());
    // EnsureSingleTransform made this transform, not CreateOwned, so the fixture does not know its
    // ID and the test has to delete it.
    DeleteObjectInstance(added);
}

TEST_F(TransformTests, APersistentGameObjectWithTwoTransformsIsLeftAlone)
{
    Transform* plain = MakeTransform("Prefab");
    GameObject& gameObject = plain->GetGameObject();
    Transform* extra = CreateOwned<Transform>();
    gameObject.AddComponentNoAwake(extra);
    gameObject.SetIsPersistent(true);
    LogCapture log;
    EXPECT_FALSE(gameObject.EnsureSingleTransform());
    EXPECT_TRUE(log.Contains("Prefab has multiple Transform components! Removing them automatically would not be safe."));
    // The transform, the recorder and the extra transform are all still there: the refusal removed
    // nothing.
    EXPECT_EQ(gameObject.GetComponentCount(), 3);
    // Takes back what the test set up, so that the fixture tears down an ordinary game object with
    // one transform.
    gameObject.SetIsPersistent(false);
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(extra));
}

TEST_F(TransformTests, AReplacedTransformHandsItsNodeToTheNewOne)
{
    Transform* parent = MakeTransform("Parent");
    Transform* old = MakeTransform("Object", parent);
    Transform* child = MakeTransform("Child", old);
    old->SetLocalPosition(Vector3f(4, 5, 6));
    const TransformAccess access = old->GetTransformAccess();
    int32_t replaced = -1;
    // A local class cannot have static data members, so the list is a static inside a function. It
    // outlives the test, hence the clear before use.
    struct Replaced
    {
        static std::vector<uint32_t>& Nodes()
        {
            static std::vector<uint32_t> nodes;
            return nodes;
        }
        static void Record(const TransformAccess* entries, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
                Nodes().push_back(entries[i].nodeIndex);
        }
    };
    Replaced::Nodes().clear();
    replaced = GetTransformHierarchyChangeDispatch().RegisterSystem("replaced", kHierarchyChangeReplaced, &Replaced::Record);
    // Only the node of the old transform is watched, so the expected list holds exactly this one
    // index.
    access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, replaced, true);

    TestTransformKind* replacement = CreateOwned<TestTransformKind>();
    GameObject& gameObject = old->GetGameObject();
    // ReplaceTransform destroys the old transform, so its ID is read before the call and the `old`
    // pointer is not used after it.
    const InstanceID oldID = old->GetInstanceID();
    gameObject.ReplaceTransform(replacement);
    EXPECT_EQ(InstanceIDToObject(oldID), nullptr);
    EXPECT_EQ(gameObject.GetComponentAtIndex(0), replacement);
    // The new transform takes over the same node of the same storage; no node is freed or
    // reserved, and indices that others hold stay valid.
    EXPECT_EQ(replacement->GetTransformAccess(), access);
    // The values also have to reach the serialized fields of the new transform, not only the node
    // it shares.
    EXPECT_EQ(replacement->GetSerializedLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(replacement->GetParent(), parent);
    EXPECT_EQ(parent->GetChild(0), replacement);
    EXPECT_EQ(child->GetParent(), replacement);
    EXPECT_EQ(Replaced::Nodes(), (std::vector<uint32_t>{access.nodeIndex}));
    ExpectConsistentTree(parent);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(replaced);
}
} // namespace

TEST_F(TransformTests, WalksEndOnAParentLoopAndSkipChildrenThatDoNotNameTheirFather)
{
    // Damaged data: A and B are each other's father and list each other, B also lists a null child and a
    // transform whose father is another one.
    Transform* a = CreateOwned<Transform>();
    Transform* b = CreateOwned<Transform>();
    Transform* stranger = CreateOwned<Transform>();
    a->SetParentInternal(b);
    b->SetParentInternal(a);
    a->GetChildrenInternal().push_back(b);
    b->GetChildrenInternal().push_back(a);
    b->GetChildrenInternal().push_back(nullptr);
    b->GetChildrenInternal().push_back(stranger);
    {
        LogCapture log;
        // Following the fathers goes from A to B and back to A. The walk notices the loop, reports
        // it, and A itself serves as the root.
        EXPECT_EQ(a->GetRoot(), a);
        EXPECT_TRUE(log.Contains("Transform 'Transform' is its own ancestor: its parent chain loops")) << log.Text();
    }
    EXPECT_EQ(a->GetDepth(), 0);
    EXPECT_FALSE(a->IsChildOf(stranger));
    EXPECT_TRUE(a->IsChildOf(a));
    EXPECT_EQ(a->GetScene(), nullptr);
    // Counting from A finds A and B. The way back to A, the null entry and the transform that
    // names no father in this tree are skipped, so the count is 2 from either side.
    EXPECT_EQ(a->CountTransforms(), 2u);
    EXPECT_EQ(b->CountTransforms(), 2u);

    // The loop is taken apart by hand so that the fixture destroys three transforms that are no
    // longer linked.
    a->SetParentInternal(nullptr);
    b->SetParentInternal(nullptr);
    a->GetChildrenInternal().clear();
    b->GetChildrenInternal().clear();
}
