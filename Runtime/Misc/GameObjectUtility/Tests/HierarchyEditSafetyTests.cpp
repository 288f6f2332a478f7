// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script code that destroys objects from inside hierarchy edits and messages, and hierarchies too deep for
// recursive walks: the edits must finish on what is left, never on freed memory.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using Strings = std::vector<std::string>;

namespace
{
class HierarchyEditSafetyTest : public GameObjectRulesTest
{
protected:
    // Works from an ID because a pointer to a destroyed object must not be read, not even to ask
    // whether the object exists.
    static bool Alive(InstanceID id) { return FindObjectInInstanceIDMap(id) != nullptr; }
};

// What the hook reacts to, and what it destroys (the hooks cannot capture).
std::string s_HookMessage;
std::string s_HookReceiver;
// Kept as an ID and looked up when the hook fires, so the hook does not hold a pointer that has
// gone stale in the meantime.
InstanceID s_HookTarget = 0;

// Returning false leaves the hook in place for the next message. Returning true ends it: the test
// later finds the hook pointer cleared and takes that as proof that it ran.
bool DestroyTargetOnMessage(Component& self, const std::string& message)
{
    if (message != s_HookMessage || s_HookReceiver != self.GetName())
        return false;
    // The target may be the receiver's own game object, so `self` must not be used after this
    // call.
    DestroyObjectWithRules(FindObjectInInstanceIDMap(s_HookTarget), false);
    return true;
}

struct ReparentCase
{
    const char* message;
    const char* receiver; // the game object whose hook destroys
    const char* target;   // the game object it destroys
};
} // namespace

// Each row destroys one of the objects involved at a different point of the same SetParent call:
// before the parent changes, when the moved transform or its child hears of the change, and when
// the old or the new parent hears that its children changed.
TEST_F(HierarchyEditSafetyTest, ReparentingSurvivesHandlersThatDestroyTheMovedTransformOrEitherParent)
{
    const ReparentCase cases[] = {
        {"OnBeforeTransformParentChanged", "Moved", "Moved"},     {"OnBeforeTransformParentChanged", "Moved", "OldParent"},
        {"OnBeforeTransformParentChanged", "Moved", "NewParent"}, {"OnTransformParentChanged", "Moved", "Moved"},
        {"OnTransformParentChanged", "Moved", "OldParent"},       {"OnTransformParentChanged", "Child", "NewParent"},
        {"OnTransformChildrenChanged", "OldParent", "Moved"},     {"OnTransformChildrenChanged", "OldParent", "OldParent"},
        {"OnTransformChildrenChanged", "OldParent", "NewParent"}, {"OnTransformChildrenChanged", "NewParent", "NewParent"},
    };
    for (const ReparentCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.message) + " on " + c.receiver + " destroys " + c.target);
        GameObject* oldParent = Make("OldParent", {"TestHierarchyHook"});
        GameObject* moved = Make("Moved", {"TestHierarchyHook"}, oldParent);
        GameObject* child = Make("Child", {"TestHierarchyHook"}, moved);
        GameObject* newParent = Make("NewParent", {"TestHierarchyHook"});
        // Taken before the move, as some of the four pointers are dead after it.
        const InstanceID ids[] = {oldParent->GetInstanceID(), moved->GetInstanceID(), child->GetInstanceID(),
                                  newParent->GetInstanceID()};
        const char* names[] = {"OldParent", "Moved", "Child", "NewParent"};
        for (size_t i = 0; i < 4; ++i)
            if (std::string(names[i]) == c.target)
                s_HookTarget = ids[i];
        // The hook is set after the tree is built, so that parenting done by Make cannot set it
        // off.
        s_HookMessage = c.message;
        s_HookReceiver = c.receiver;
        GetRuleHooks().onHierarchyMessage = &DestroyTargetOnMessage;

        TransformOf(moved)->SetParent(TransformOf(newParent), true);

        EXPECT_EQ(GetRuleHooks().onHierarchyMessage, nullptr) << "the hook never ran";
        EXPECT_FALSE(Alive(s_HookTarget));
        // What is left is a consistent tree: every survivor's father lists it, and walks up end.
        for (InstanceID id : ids)
            if (GameObject* survivor = static_cast<GameObject*>(FindObjectInInstanceIDMap(id)))
            {
                // A survivor must be listed by its father. A missing entry would mean that the
                // move had stopped between the two halves of the link.
                Transform* transform = TransformOf(survivor);
                if (Transform* father = transform->GetParent())
                {
                    bool listed = false;
                    for (Transform* sibling : father->GetChildrenInternal())
                        listed |= sibling == transform;
                    EXPECT_TRUE(listed) << survivor->GetName();
                }
                // Getting an answer at all shows that the chain of fathers ends, since a loop
                // would have no root.
                EXPECT_NE(transform->GetRoot(), nullptr);
                // The result is not used. The call makes the transform work out its position,
                // which would run into a father that no longer exists.
                transform->GetPosition();
            }
        // Disarms a hook that did not fire, so that it cannot go off during the clean-up or in the
        // next row.
        GetRuleHooks().onHierarchyMessage = nullptr;
        // The survivors are destroyed from their roots, which takes the descendants along. Each ID
        // is looked up afresh because an earlier turn of this loop may have destroyed its object.
        // TransformOf is called once there is at least one component.
        for (InstanceID id : ids)
            if (Object* object = FindObjectInInstanceIDMap(id); object != nullptr && object->Is<GameObject>())
                if (static_cast<GameObject*>(object)->GetComponentCount() > 0 &&
                    TransformOf(static_cast<GameObject*>(object))->GetParent() == nullptr)
                    DestroyObjectWithRules(object, true);
    }
}

TEST_F(HierarchyEditSafetyTest, DestroyingCallbackThatDestroysADescendantLeavesNoDanglingGameObject)
{
    GameObject* root = Make("Root", {"MeshFilter"});
    GameObject* child = Make("Child", {"Light"}, root);
    GameObject* grandchild = Make("Grandchild", {"MeshFilter"}, child);
    const InstanceID ids[] = {root->GetInstanceID(), child->GetInstanceID(), grandchild->GetInstanceID()};
    s_HookTarget = child->GetInstanceID();
    // Asks for the child's destruction while the root's is already running, so the child belongs
    // to the running destruction and is the target of a new one as well.
    GetRuleHooks().onDestroying = [](Component&) { DestroyObjectWithRules(FindObjectInInstanceIDMap(s_HookTarget), false); };

    LogCapture log;
    DestroyObjectWithRules(root, false);

    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
    // The child went with its ancestor's destruction, which was already under way: no second destruction.
    EXPECT_FALSE(log.Contains("Destroying object multiple times"));
    // The whole hierarchy is deactivated from the top down before the first component is
    // destroyed. Each of the three components then appears once under Destroying, in the same
    // order.
    EXPECT_EQ(RuleEvents(), (Strings{"MeshFilter.Deactivate2", "Light.Deactivate2", "Light.Unregister", "MeshFilter.Deactivate2",
                                     "MeshFilter.Destroying", "Light.Destroying", "MeshFilter.Destroying"}));
}

TEST_F(HierarchyEditSafetyTest, EveryComponentPresentAtTheSendGetsTheMessageWhenAHandlerRemovesAnEarlierOne)
{
    GameObject* gameObject = Make("Busy");
    // Past the add rules, which allow one component of a class.
    for (int i = 0; i < 3; ++i)
        gameObject->AddComponentInternal(static_cast<Component*>(Object::CreateByType(
            TypeOf<TestHierarchyHook>(), TypeOf<TestHierarchyHook>(), 0, kMemBaseObject, kCreateObjectDefault)));
    // Index 0 is the Transform, so the three hooks sit at 1, 2 and 3 and this is the first of
    // them.
    s_HookTarget = gameObject->GetComponentAtIndex(1)->GetInstanceID();
    // The second hook destroys the first; the third must still receive the message, and the first (already
    // served) is not served twice.
    static int s_Calls;
    // The lambda cannot capture, so the counter is static. It is set back here because a static
    // keeps its value when the test is run again in one process.
    s_Calls = 0;
    GetRuleHooks().onHierarchyMessage = [](Component&, const std::string&)
    {
        // The first call leaves the hook armed, and the second destroys the component at index 1.
        // That moves the third hook from index 3 to 2, where a plain loop going on to index 3
        // would miss it.
        if (++s_Calls < 2)
            return false;
        DestroyObjectWithRules(FindObjectInInstanceIDMap(s_HookTarget), false);
        return true;
    };
    RuleEvents().clear();
    MessageData none;
    gameObject->SendMessageToComponents(kOnTransformChildrenChanged, none);
    EXPECT_EQ(RuleEvents(),
              (Strings{"Busy.OnTransformChildrenChanged", "Busy.OnTransformChildrenChanged", "Busy.OnTransformChildrenChanged"}));
    // The Transform and two hooks are left, which the next part relies on for its index 2.
    ASSERT_EQ(gameObject->GetComponentCount(), 3);

    // A component destroyed before its turn is skipped.
    s_HookTarget = gameObject->GetComponentAtIndex(2)->GetInstanceID();
    // The first receiver destroys the last hook before that one's turn, so a list fixed at the
    // start of the send would still name a component that is gone.
    GetRuleHooks().onHierarchyMessage = [](Component&, const std::string&)
    {
        DestroyObjectWithRules(FindObjectInInstanceIDMap(s_HookTarget), false);
        return true;
    };
    RuleEvents().clear();
    gameObject->SendMessageToComponents(kOnTransformChildrenChanged, none);
    EXPECT_EQ(RuleEvents(), (Strings{"Busy.OnTransformChildrenChanged"}));
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

TEST_F(HierarchyEditSafetyTest, ConsistencyCheckBreaksFatherLoops)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B", {}, a);
    GameObject* c = Make("C", {}, b);
    Transform* ta = TransformOf(a);
    Transform* tc = TransformOf(c);
    // Loaded data in which A's father is its own grandchild C.
    ta->SetParentInternal(tc);
    // A link has two halves, the child's father and the father's list of children. Both are
    // written directly, because loaded data does not pass through SetParent.
    tc->GetChildrenInternal().push_back(ta);
    {
        LogCapture log;
        ta->CheckConsistency();
        EXPECT_TRUE(log.Contains("Transform 'A' is its own ancestor")) << log.Text();
    }
    // The loop runs from A to C to B and back to A. It is cut at the transform being checked: A
    // loses its father and C its entry for A, while B and C stay below A.
    EXPECT_EQ(ta->GetParent(), nullptr);
    EXPECT_EQ(tc->GetChildCount(), 0);
    EXPECT_EQ(tc->GetRoot(), ta);

    // A transform that is its own father.
    GameObject* self = Make("Self");
    Transform* ts = TransformOf(self);
    // The shortest loop, in which the father and the child to be cut are the same transform.
    ts->SetParentInternal(ts);
    ts->GetChildrenInternal().push_back(ts);
    {
        LogCapture log;
        ts->CheckConsistency();
        EXPECT_TRUE(log.Contains("Transform 'Self' is its own ancestor"));
    }
    EXPECT_EQ(ts->GetParent(), nullptr);
    EXPECT_EQ(ts->GetChildCount(), 0);
    EXPECT_EQ(ts->GetRoot(), ts);

    // A transform that only leads into a loop is left alone; the loop's own members break it.
    GameObject* x = Make("X");
    GameObject* y = Make("Y", {}, x);
    GameObject* lead = Make("Lead", {}, y);
    Transform* tx = TransformOf(x);
    Transform* ty = TransformOf(y);
    // X and Y now form a loop, with Lead hanging below Y.
    tx->SetParentInternal(ty);
    ty->GetChildrenInternal().push_back(tx);
    {
        LogCapture log;
        // Walking up from Lead gives Y, X, Y and so on without coming back to Lead. The check must
        // end even so, and must not blame Lead.
        TransformOf(lead)->CheckConsistency();
        EXPECT_FALSE(log.Contains("own ancestor"));
        tx->CheckConsistency();
        EXPECT_TRUE(log.Contains("Transform 'X' is its own ancestor"));
    }
    // Once X is cut free the way up from Lead is Y and then X, which is now the root.
    EXPECT_EQ(TransformOf(lead)->GetRoot(), tx);
}

TEST_F(HierarchyEditSafetyTest, WalksOverAVeryDeepHierarchyDoNotRecurse)
{
    // Deeper than a recursive walk per level could go on the main thread's stack.
    constexpr uint32_t kDepth = 200000;
    GameObject* root = Make("Deep");
    GameObject* last = root;
    // Starts at 1 because the root is the first level, which makes 200000 transforms in all. The
    // links are written directly, so building the chain does not go through SetParent at each
    // level.
    for (uint32_t level = 1; level < kDepth; ++level)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::CreateByType(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->CopyBasicProperties(*root);
        Transform* transform = static_cast<Transform*>(
            Object::CreateByType(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        gameObject->AddComponentNoAwake(transform);
        transform->SetParentInternal(TransformOf(last));
        TransformOf(last)->GetChildrenInternal().push_back(transform);
        last = gameObject;
    }
    last->SetName("Leaf");
    // The leaf alone has a component that records messages, so the single event expected further
    // down proves that the send got all the way to the bottom.
    last->AddComponentNoAwake(static_cast<Component*>(
        Object::CreateByType(TypeOf<TestHierarchyHook>(), TypeOf<TestHierarchyHook>(), 0, kMemBaseObject, kCreateObjectDefault)));

    Transform* rootTransform = TransformOf(root);
    EXPECT_EQ(rootTransform->CountTransforms(), kDepth);
    rootTransform->BuildHierarchy();
    // The nodes are stored from the top down and count from 0, so in a single chain the leaf has
    // the last index, 199999.
    EXPECT_EQ(TransformOf(last)->GetTransformAccess().nodeIndex, kDepth - 1);
    EXPECT_TRUE(last->IsActiveInHierarchy());
    // The change is made at the root and read at the leaf, so it has to pass through every level,
    // both when switching off and on again.
    root->SetActive(false);
    EXPECT_FALSE(last->IsActiveInHierarchy());
    root->SetActive(true);
    EXPECT_TRUE(last->IsActiveInHierarchy());

    RuleEvents().clear();
    MessageData none;
    rootTransform->SendMessageToHierarchy(kOnTransformParentChanged, none);
    EXPECT_EQ(RuleEvents(), (Strings{"Leaf.OnTransformParentChanged"}));

    dynamic_array<Component*> transforms(kMemTempAlloc);
    GetComponentsInChildren(*root, false, TypeOf<Transform>(), transforms);
    EXPECT_EQ(transforms.size(), kDepth);
    // Parents come before their children in the result, so the deepest transform is the last one.
    EXPECT_EQ(transforms.back(), TransformOf(last));
}

TEST_F(HierarchyEditSafetyTest, ChildrenLeavingAWideParentKeepTheOthersInOrder)
{
    GameObject* parent = Make("Parent");
    GameObject* other = Make("Other");
    std::vector<GameObject*> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(Make(("C" + std::to_string(i)).c_str(), {}, parent));
    Make("O0", {}, other);
    Make("O1", {}, other);
    // Reads the stored list itself, whereas GetChildCount and GetChild are asked separately. The
    // two views must agree.
    auto names = [](GameObject* gameObject)
    {
        Strings result;
        for (Transform* child : TransformOf(gameObject)->GetChildrenInternal())
            result.push_back(child->GetName());
        return result;
    };

    // Destroyed from the front and the middle, one moved away, the last one destroyed.
    DestroyObjectWithRules(children[0], false);
    DestroyObjectWithRules(children[1], false);
    DestroyObjectWithRules(children[4], false);
    TransformOf(children[5])->SetParent(TransformOf(other), false);
    DestroyObjectWithRules(children[7], false);
    // The count is asked for before the list is read, so it must be right straight after the
    // removals.
    EXPECT_EQ(TransformOf(parent)->GetChildCount(), 3);
    EXPECT_EQ(names(parent), (Strings{"C2", "C3", "C6"}));
    // Index 1 means the second remaining child, C3, and not the second child that was ever added.
    EXPECT_STREQ(TransformOf(parent)->GetChild(1)->GetName(), "C3");
    EXPECT_EQ(names(other), (Strings{"O0", "O1", "C5"}));

    // Another parent losing a child in the middle while the first still has gaps; then the storage order.
    DestroyObjectWithRules(children[2], false);
    // Index 1 is O1 in O0, O1, C5, so the middle child leaves this parent.
    DestroyObjectWithRules(TransformOf(other)->GetChild(1)->GetGameObjectPtr(), false);
    EXPECT_EQ(names(parent), (Strings{"C3", "C6"}));
    EXPECT_EQ(names(other), (Strings{"O0", "C5"}));
    TransformOf(children[6])->SetSiblingIndex(0, true);
    EXPECT_EQ(names(parent), (Strings{"C6", "C3"}));
    // In a parent-first layout the node after the parent is its first child. That must be C6 now,
    // so the new sibling order has reached the stored hierarchy and not just the child list.
    const TransformAccess access = TransformOf(parent)->GetTransformAccess();
    EXPECT_EQ(access.hierarchy->nextNode[access.nodeIndex],
              static_cast<int32_t>(TransformOf(children[6])->GetTransformAccess().nodeIndex));

    // A parent destroyed while it has gaps.
    GameObject* wide = Make("Wide");
    GameObject* first = Make("W0", {}, wide);
    Make("W1", {}, wide);
    // W0 leaves from the front, with W1 behind it, just before the parent itself is destroyed.
    DestroyObjectWithRules(first, false);
    const InstanceID wideID = wide->GetInstanceID();
    DestroyObjectWithRules(wide, false);
    EXPECT_FALSE(Alive(wideID));
    EXPECT_EQ(names(parent), (Strings{"C6", "C3"}));
}

TEST_F(HierarchyEditSafetyTest, DestroyingAGameObjectWithTwoTransformsTakesTheChildrenOfBoth)
{
    // A loaded asset may keep a game object with two transforms (removing one is refused for assets). The child of
    // the second one went unnoticed and kept its deleted father.
    GameObject* parent = Make("Parent");
    // Added internally because the ordinary add refuses a second Transform.
    Transform* second = static_cast<Transform*>(
        Object::CreateByType(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    parent->AddComponentInternal(second);
    GameObject* child = Make("Child");
    // The child is hung below the second transform by writing both halves of the link, so it can
    // be reached from that transform and not from the first.
    TransformOf(child)->SetParentInternal(second);
    second->GetChildrenInternal().push_back(TransformOf(child));
    GameObject* grandchild = Make("Grandchild", {}, child);
    // The second transform's own ID is included, so the test covers the component as well as the
    // objects below it.
    const InstanceID ids[] = {parent->GetInstanceID(), second->GetInstanceID(), child->GetInstanceID(),
                              grandchild->GetInstanceID()};

    DestroyObjectWithRules(parent, false);
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
}
