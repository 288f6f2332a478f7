// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/RectTransformTestWorld.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Exercises UI::RectTransform from both sides: rect values (anchors, pivot, size delta, anchored
// position) that place the transform, and transform moves that are folded back into the anchored
// position. The tests build small trees with MakeRect, change one thing, then compare the rect,
// the local position and the recorded messages. Sprite lookup, script reapplying and animation
// registration go through function tables, which the fakes below fill. Those tables, the fakes'
// static variables and the script manager slot outlive a test, so a test that installs one puts
// null back.
constexpr float kTolerance = 1e-4f;

void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_NEAR(rect.x, x, kTolerance);
    EXPECT_NEAR(rect.y, y, kTolerance);
    EXPECT_NEAR(rect.width, width, kTolerance);
    EXPECT_NEAR(rect.height, height, kTolerance);
}

void ExpectVector(const Vector3f& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, kTolerance);
    EXPECT_NEAR(v.y, y, kTolerance);
    EXPECT_NEAR(v.z, z, kTolerance);
}

// Moves up one representable float per step, so the distance depends on the magnitude: ten steps
// from 200 add about 0.00015, ten steps from 100 about half of that.
float StepUlps(float value, int steps)
{
    for (int i = 0; i < steps; ++i)
        value = std::nextafter(value, INFINITY);
    return value;
}

// Fakes of the systems above the object model.
RectTransformSpriteInfo s_Sprite;
bool s_HasSpriteRenderer = false;
// Fills the output even when it returns false, so the return value alone tells the caller whether
// a sprite renderer exists.
bool FakeSpriteInfo(GameObject&, RectTransformSpriteInfo* outInfo)
{
    *outInfo = s_Sprite;
    return s_HasSpriteRenderer;
}
std::vector<UI::RectTransform*> s_Reapplied;
void FakeReapply(UI::RectTransform& rect)
{
    s_Reapplied.push_back(&rect);
}
// SetHooks receives the address of this table, so the table has static storage and stays valid
// while it is installed.
const RectTransformHooks kFakeHooks = {&FakeSpriteInfo, &FakeReapply};

struct RegisteredBinding
{
    const Type* type;
    int32_t bindingType;
    IAnimationBinding* binding;
};
std::vector<RegisteredBinding> s_RegisteredBindings;
void FakeRegisterBinding(const Type* type, int32_t bindingType, IAnimationBinding* binding)
{
    s_RegisteredBindings.push_back({type, bindingType, binding});
}
const AnimationBindingRegistrar kFakeRegistrar = {&FakeRegisterBinding};
} // namespace

// A parent rect (-100, -50, 200, 100): a root with size delta 200 x 100 and the default centre pivot.
TEST_F(RectTransformTest, DefaultChildSitsAtTheCentreOfItsParentRect)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    ExpectRect(parent->GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);

    UI::RectTransform* child = MakeRect("child", parent);

    // The default anchors meet at the parent's centre and span nothing, so the size is the default
    // size delta: 0 * 200 + 100 = 100 wide, starting at -0.5 * 100 = -50 from the pivot.
    ExpectRect(child->GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    ExpectVector(child->GetLocalPosition(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(child->GetAnchoredPosition().x, 0.0f);
    EXPECT_EQ(child->GetAnchoredPosition().y, 0.0f);
}

TEST_F(RectTransformTest, StretchingChildFollowsItsParentAndBothAreTold)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* child = MakeRect("child", parent);
    child->SetAnchorMin(Vector2f(0.0f, 0.0f));
    child->SetAnchorMax(Vector2f(1.0f, 1.0f));
    // Anchors spanning 0 to 1 take the parent's full size and the size delta is added on top, so
    // zero makes the child exactly as large as its parent: 1 * 200 + 0 by 1 * 100 + 0.
    child->SetSizeDelta(Vector2f(0.0f, 0.0f));
    ExpectRect(child->GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
    RectMessages().clear();

    parent->SetSizeDelta(Vector2f(300.0f, 120.0f));

    ExpectRect(parent->GetRect(), -150.0f, -60.0f, 300.0f, 120.0f);
    ExpectRect(child->GetRect(), -150.0f, -60.0f, 300.0f, 120.0f);
    // The order is part of the check: the child's message comes before that of the parent whose
    // size was set.
    EXPECT_EQ(RectMessages(),
              (std::vector<std::string>{"child.OnRectTransformDimensionsChange", "parent.OnRectTransformDimensionsChange"}));
}

TEST_F(RectTransformTest, ValuesWithinTenUlpsChangeNothing)
{
    struct Case
    {
        const char* name;
        Vector2f value;
        bool changes;
    };
    const Case cases[] = {
        {"same value", Vector2f(200.0f, 100.0f), false},
        {"ten ulps above", Vector2f(StepUlps(200.0f, 10), StepUlps(100.0f, 10)), false},
        {"eleven ulps above", Vector2f(StepUlps(200.0f, 11), 100.0f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh rect per case keeps an accepted value from becoming the starting point of the
        // next comparison.
        UI::RectTransform* rect = MakeRect("rect");
        rect->SetSizeDelta(Vector2f(200.0f, 100.0f));
        RectMessages().clear();

        rect->SetSizeDelta(c.value);

        // In the eleven ulp case y is unchanged, so one component beyond the limit is enough for
        // the pair to count as a change, and it still gives one message.
        EXPECT_EQ(RectMessages().size(), c.changes ? 1u : 0u);
        // Compared exactly: a value within the limit is dropped, not stored quietly, so the old
        // 200 must still be there. Otherwise many tiny steps could add up to a move without a
        // message.
        EXPECT_EQ(rect->GetSizeDelta().x, c.changes ? c.value.x : 200.0f);
    }

    // +0 and -0 compare equal; signs differing otherwise never do.
    UI::RectTransform* rect = MakeRect("zero");
    rect->SetAnchoredPosition(Vector2f(-0.0f, -0.0f));
    // The sign bit is tested because +0 == -0 would pass either way; a clear bit shows that the
    // stored +0 was not overwritten.
    EXPECT_FALSE(std::signbit(rect->GetAnchoredPosition().x));
    // The literal rounds to the negative float closest to zero. It is a single step away from
    // zero, far inside ten ulps, and yet must be stored because its sign differs.
    rect->SetAnchoredPosition(Vector2f(-1e-45f, 0.0f));
    EXPECT_TRUE(std::signbit(rect->GetAnchoredPosition().x));
}

TEST_F(RectTransformTest, ChangingOnlyTheAnchoredPositionMovesTheTransformWithoutMessages)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* child = MakeRect("child", parent);
    const Rectf before = child->GetRect();
    RectMessages().clear();

    child->SetAnchoredPosition(Vector2f(10.0f, 20.0f));

    // The anchor point is the parent's centre (0, 0), so the local position is 0 + 10 and 0 + 20.
    // The rect is measured from the pivot and depends on size and pivot, neither of which moved,
    // hence no dimensions message.
    ExpectVector(child->GetLocalPosition(), 10.0f, 20.0f, 0.0f);
    ExpectRect(child->GetRect(), before.x, before.y, before.width, before.height);
    EXPECT_TRUE(RectMessages().empty());
}

TEST_F(RectTransformTest, LocalMoveBecomesTheAnchoredPosition)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* child = MakeRect("child", parent);
    child->SetAnchorMin(Vector2f(0.0f, 0.0f));
    child->SetAnchorMax(Vector2f(0.0f, 0.0f));

    child->SetLocalPosition(Vector3f(30.0f, 40.0f, 5.0f));
    // The getter must take the pending move into account. It gives the distance from the anchor
    // point: 30 - (-100) = 130 and 40 - (-50) = 90. The z value has no counterpart there and stays
    // in the local position.
    const Vector2f anchored = child->GetAnchoredPosition();

    // The anchors sit at the parent's lower-left corner (-100, -50).
    EXPECT_NEAR(anchored.x, 130.0f, kTolerance);
    EXPECT_NEAR(anchored.y, 90.0f, kTolerance);
    ExpectVector(child->GetLocalPosition(), 30.0f, 40.0f, 5.0f);

    // The frame's step folds a move too: it consumes the node's change for the rect system.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // A system bound to Transform covers the derived rect class as well. Removing the plain
    // transform's systems leaves those bound to rect transforms alone, so bits of unrelated
    // systems cannot affect the checks below.
    const uint64_t rectSystems =
        dispatch.GetSystemsForType(TypeOf<UI::RectTransform>()) & ~dispatch.GetSystemsForType(TypeOf<Transform>());
    const TransformAccess access = child->GetTransformAccess();
    // This puts the pivot exactly on the anchor point, so folding must give -100 - (-100) = 0 and
    // -50 - (-50) = 0.
    child->SetLocalPosition(Vector3f(-100.0f, -50.0f, 5.0f));
    EXPECT_NE(access.hierarchy->changedSystems[access.nodeIndex] & rectSystems, 0u);
    // Called before the anchored position is read again, so that the frame's step does the folding
    // here and not the getter.
    UI::RectTransform::UpdateRectTransforms();
    EXPECT_EQ(access.hierarchy->changedSystems[access.nodeIndex] & rectSystems, 0u);
    EXPECT_NEAR(child->GetAnchoredPosition().x, 0.0f, kTolerance);
    EXPECT_NEAR(child->GetAnchoredPosition().y, 0.0f, kTolerance);
}

// A move made through the Transform interface is folded into the anchored position before the parent changes, so a
// re-parenting that refits the rectangle keeps it.
TEST_F(RectTransformTest, AMoveNotYetFoldedSurvivesAReparenting)
{
    UI::RectTransform* first = MakeRect("first");
    first->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* second = MakeRect("second");
    second->SetSizeDelta(Vector2f(400.0f, 300.0f));
    UI::RectTransform* child = MakeRect("child", first);
    // Leaves the anchored position to be brought up to date later; nothing reads it before the
    // parent changes.
    child->SetLocalPosition(Vector3f(30.0f, 40.0f, 5.0f));

    ASSERT_TRUE(child->SetParent(second, false));

    // With centre anchors the anchor point is (0, 0) in both parents, whatever their sizes, so
    // anchored and local position are the same numbers. A lost move would show up as (0, 0).
    EXPECT_EQ(child->GetAnchoredPosition().x, 30.0f);
    EXPECT_EQ(child->GetAnchoredPosition().y, 40.0f);
    ExpectVector(child->GetLocalPosition(), 30.0f, 40.0f, 5.0f);
}

TEST_F(RectTransformTest, KeepWorldReparentKeepsSizeAndWorldPosition)
{
    UI::RectTransform* first = MakeRect("first");
    first->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* second = MakeRect("second");
    second->SetSizeDelta(Vector2f(400.0f, 300.0f));
    // The offset and the scale make the two parents' spaces differ, so merely carrying the local
    // values over would not pass.
    second->SetLocalPosition(Vector3f(50.0f, -20.0f, 0.0f));
    second->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    UI::RectTransform* child = MakeRect("child", first);
    child->SetAnchorMin(Vector2f(0.0f, 0.0f));
    child->SetAnchorMax(Vector2f(1.0f, 1.0f));
    child->SetSizeDelta(Vector2f(-20.0f, -10.0f));
    child->SetAnchoredPosition(Vector2f(7.0f, 3.0f));
    // The stretched child is 200 - 20 = 180 by 100 - 10 = 90, and its pivot lies at (7, 3) in the
    // world.
    const Rectf before = child->GetRect();
    const Vector3f worldBefore = child->GetPosition();

    // Keeping 180 by 90 inside 400 by 300 with the same anchors takes a size delta of (-220,
    // -210). Keeping the world point (7, 3) takes a local position of ((7 - 50) / 2, (3 + 20) / 2)
    // = (-21.5, 11.5).
    ASSERT_TRUE(child->SetParent(second, true));

    const Rectf after = child->GetRect();
    EXPECT_NEAR(after.width, before.width, kTolerance);
    EXPECT_NEAR(after.height, before.height, kTolerance);
    const Vector3f worldAfter = child->GetPosition();
    ExpectVector(worldAfter, worldBefore.x, worldBefore.y, worldBefore.z);
}

TEST_F(RectTransformTest, ReparentingWithoutKeepingTheWorldPoseRefitsIntoTheNewParent)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* child = MakeRect("child");
    child->SetAnchorMin(Vector2f(0.0f, 0.0f));
    child->SetAnchorMax(Vector2f(1.0f, 1.0f));
    child->SetSizeDelta(Vector2f(0.0f, 0.0f));
    RectMessages().clear();

    child->SetParent(parent, false);

    ExpectRect(child->GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
    // The child alone is told: gaining a child does not alter the parent's own rect.
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"child.OnRectTransformDimensionsChange"}));
}

TEST_F(RectTransformTest, PostResetFitsTheSizeToTheSprite)
{
    UI::RectTransform::SetHooks(&kFakeHooks);
    UI::RectTransform* rect = MakeRect("sprite");

    // Without a sprite renderer the sprite's data must be ignored and the default size of 100
    // stays.
    s_HasSpriteRenderer = false;
    rect->PostReset();
    EXPECT_EQ(rect->GetSizeDelta().x, 100.0f);

    s_HasSpriteRenderer = true;
    // A renderer whose sprite flag is false gives a size of 1 x 1. Dividing the size by the third
    // field would give 0 / 100 = 0, so this is a case of its own.
    s_Sprite = {false, Vector2f(0.0f, 0.0f), 100.0f, Vector2f(0.0f, 0.0f)};
    rect->PostReset();
    EXPECT_EQ(rect->GetSizeDelta().x, 1.0f);
    EXPECT_EQ(rect->GetSizeDelta().y, 1.0f);

    // Size: 64 / 32 = 2 and 32 / 32 = 1. Pivot: the last field negated and divided by that size,
    // 0.5 / 2 = 0.25 and 0.25 / 1 = 0.25. Unequal sides make a swap of the axes visible.
    s_Sprite = {true, Vector2f(64.0f, 32.0f), 32.0f, Vector2f(-0.5f, -0.25f)};
    rect->ResetRectDefaults();
    EXPECT_NEAR(rect->GetSizeDelta().x, 2.0f, kTolerance);
    EXPECT_NEAR(rect->GetSizeDelta().y, 1.0f, kTolerance);
    EXPECT_NEAR(rect->GetPivot().x, 0.25f, kTolerance);
    EXPECT_NEAR(rect->GetPivot().y, 0.25f, kTolerance);
    // The hooks are shared by all rect transforms, so leaving the fakes installed would change
    // what later tests see.
    UI::RectTransform::SetHooks(nullptr);
}

TEST_F(RectTransformTest, RemovingTheComponentTellsTheSubtreeAndScriptsReapplyOnlyWithAScriptManager)
{
    UI::RectTransform::SetHooks(&kFakeHooks);
    s_Reapplied.clear();
    UI::RectTransform* parent = MakeRect("parent");
    MakeRect("child", parent);
    RectMessages().clear();

    parent->Deactivate(kDeactivateRemovingComponent);
    // Removal is reported from the parent down, the reverse of the order expected for a dimensions
    // change above.
    EXPECT_EQ(RectMessages(), (std::vector<std::string>{"parent.OnRectTransformRemoved", "child.OnRectTransformRemoved"}));
    EXPECT_TRUE(s_Reapplied.empty());

    // A bare game object is enough here: the test needs the manager slot to be filled, not a
    // working script manager.
    Object* scriptManager = CreateOwned<GameObject>();
    SetManagerInTable(kManagerScriptAssembly, scriptManager);
    parent->Deactivate(kDeactivateNormal);
    SetManagerInTable(kManagerScriptAssembly, nullptr);
    // Reapplying goes to the deactivated rect itself and not to its child, unlike the removal
    // message.
    EXPECT_EQ(s_Reapplied, std::vector<UI::RectTransform*>{parent});
    UI::RectTransform::SetHooks(nullptr);
}

TEST_F(RectTransformTest, AnimationBindingDrivesTheElevenRectValues)
{
    SetAnimationBindingRegistrar(&kFakeRegistrar);
    s_RegisteredBindings.clear();
    UI::RectTransform::CreateAnimationBinding();
    // The registrar is needed only while the binding is created; the binding itself lives on until
    // DestroyAnimationBinding.
    SetAnimationBindingRegistrar(nullptr);

    // An assertion that stops the test, because the lines below index the first entry.
    ASSERT_EQ(s_RegisteredBindings.size(), 1u);
    EXPECT_EQ(s_RegisteredBindings[0].type, TypeOf<UI::RectTransform>());
    EXPECT_EQ(s_RegisteredBindings[0].bindingType, 28);
    GenericPropertyBinding* binding = UI::RectTransform::GetAnimationBinding();
    ASSERT_EQ(s_RegisteredBindings[0].binding, binding);
    EXPECT_EQ(binding->GetPropertyCount(), 11);

    UI::RectTransform* rect = MakeRect("animated");
    const char* const names[] = {
        "m_LocalPosition.z", "m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_AnchorMin.x", "m_AnchorMin.y", "m_AnchorMax.x",
        "m_AnchorMax.y",     "m_SizeDelta.x",        "m_SizeDelta.y",        "m_Pivot.x",     "m_Pivot.y"};
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE(names[i]);
        GenericBinding generic;
        ASSERT_TRUE(binding->GenerateBinding(names[i], false, generic));
        BoundCurve bound;
        bound.targetObject = rect;
        EXPECT_EQ(binding->BindValue(*rect, generic, bound), TypeOf<NonObjectType::Float>());
        // Each property gets its own number, 0.75 for the first up to 10.75 for the last, so two
        // properties mapped to the same field would clash. These values are exact in a float,
        // which allows comparing with equality.
        binding->SetFloatValue(bound, 0.75f + i);
        EXPECT_EQ(binding->GetFloatValue(bound), 0.75f + i);
    }
    // Read through the ordinary getters after all the writes: this ties indices 0, 7 and 10 to
    // their real fields and shows that later writes left earlier ones alone.
    EXPECT_EQ(rect->GetLocalPosition().z, 0.75f);
    EXPECT_EQ(rect->GetSizeDelta().x, 7.75f);
    EXPECT_EQ(rect->GetPivot().y, 10.75f);

    UI::RectTransform::DestroyAnimationBinding();
    EXPECT_EQ(UI::RectTransform::GetAnimationBinding(), nullptr);
}

TEST_F(RectTransformTest, RectTransformTakingAPlainTransformsPlaceStartsFromItsLocalPosition)
{
    Transform* plain = MakeTransform("Object");
    plain->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    GameObject& gameObject = plain->GetGameObject();
    UI::RectTransform* rect = CreateOwned<UI::RectTransform>();
    rect->Reset();
    // Added without waking, the rect transform sits beside the plain one, so the game object
    // briefly holds two transforms for EnsureSingleTransform to sort out.
    gameObject.AddComponentNoAwake(rect);

    {
        LogCapture log;
        EXPECT_TRUE(gameObject.EnsureSingleTransform());
    }

    // The surviving transform must be in the first component slot, and it must be the rect
    // transform.
    ASSERT_EQ(gameObject.GetComponentAtIndex(0), rect);
    ExpectVector(rect->GetLocalPosition(), 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(rect->GetAnchoredPosition().x, 1.0f);
    EXPECT_EQ(rect->GetAnchoredPosition().y, 2.0f);
}

TEST_F(RectTransformTest, ReplacementRectTransformTakesTheNodesPositionAsItsAnchoredPosition)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    Transform* plain = MakeTransform("Object", parent);
    plain->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    UI::RectTransform* rect = CreateOwned<UI::RectTransform>();
    rect->Reset();
    // Anchored at the parent's lower-left corner: a refit would give (104, 55); the replacement stores the
    // node's x and y as they are.
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));

    plain->GetGameObject().ReplaceTransform(rect);

    EXPECT_EQ(rect->GetParent(), parent);
    // The stored (4, 5) now counts from the corner (-100, -50), which is why the local position
    // read below becomes -100 + 4 = -96 and -50 + 5 = -45, while z stays 6.
    EXPECT_EQ(rect->GetAnchoredPosition().x, 4.0f);
    EXPECT_EQ(rect->GetAnchoredPosition().y, 5.0f);
    // Once the rectangle is brought up to date the transform moves to where those rect values place it.
    ExpectVector(rect->GetLocalPosition(), -96.0f, -45.0f, 6.0f);
}

// A rect transform as a load leaves it (fields filled, no storage, rect never computed) is awakened with each mode:
// the rect values win over the loaded local position; only a first awake (mode 0) messages the game object, and
// scripts reapply their driven values on that awake and on activation (mode 8).
TEST_F(RectTransformTest, AwakeAfterLoadPlacesTheTransformByItsRectValuesAndMessagesOnlyOnAFirstAwake)
{
    struct Case
    {
        int32_t mode;
        bool messaged;
        bool reapplied;
    };
    const Case cases[] = {
        {kAwakeModeDefault, true, true},
        {kAwakeModeFromFile, false, false},
        {kAwakeModeCreatedOrCloned, false, false},
        {kAwakeModeActivation, false, true},
    };
    UI::RectTransform::SetHooks(&kFakeHooks);
    Object* scriptManager = CreateOwned<GameObject>();
    // Filled for all the cases, so that the mode alone decides whether the reapply hook runs.
    SetManagerInTable(kManagerScriptAssembly, scriptManager);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        GameObject* gameObject = CreateOwned<GameObject>();
        gameObject->Reset();
        gameObject->SetName("loaded");
        UI::RectTransform* rect = CreateOwned<UI::RectTransform>();
        rect->Reset();
        rect->InitAnchoredPosition(Vector2f(10.0f, 20.0f));
        // The loaded position (1, 2, 3) deliberately disagrees with the anchored (10, 20). The
        // expected (10, 20, 3) shows x and y coming from the rect values and z from the loaded
        // position.
        rect->SetSerializedValues(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        // Both components are added without waking, so the explicit call below is the rect's first
        // awake and the mode under test is the one it sees.
        gameObject->AddComponentNoAwake(rect);
        gameObject->AddComponentNoAwake(CreateOwned<RectMessageRecorder>());
        RectMessages().clear();
        s_Reapplied.clear();

        rect->AwakeAfterLoad(c.mode);

        EXPECT_EQ(rect->GetLocalPosition(), Vector3f(10.0f, 20.0f, 3.0f));
        EXPECT_EQ(RectMessages(),
                  c.messaged ? std::vector<std::string>{"loaded.OnRectTransformDimensionsChange"} : std::vector<std::string>{});
        EXPECT_EQ(s_Reapplied, c.reapplied ? std::vector<UI::RectTransform*>{rect} : std::vector<UI::RectTransform*>{});
        ExpectRect(rect->GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    }
    SetManagerInTable(kManagerScriptAssembly, nullptr);
    UI::RectTransform::SetHooks(nullptr);
}

// On activation the moves made while inactive are folded in first, so the rect values keep them.
TEST_F(RectTransformTest, ActivationKeepsAMoveMadeWhileInactive)
{
    UI::RectTransform* parent = MakeRect("parent");
    parent->SetSizeDelta(Vector2f(200.0f, 100.0f));
    UI::RectTransform* child = MakeRect("child", parent);
    GameObject& gameObject = child->GetGameObject();
    gameObject.SetActive(false);
    child->SetLocalPosition(Vector3f(30.0f, 40.0f, 5.0f));

    // Activation lets the rect values place the transform. If the move were not folded in first,
    // the old anchored position (0, 0) would pull the child back to its parent's centre.
    gameObject.SetActive(true);

    ExpectVector(child->GetLocalPosition(), 30.0f, 40.0f, 5.0f);
    EXPECT_EQ(child->GetAnchoredPosition().x, 30.0f);
    EXPECT_EQ(child->GetAnchoredPosition().y, 40.0f);
}

TEST_F(RectTransformTest, AwakeAfterLoadOnAParentLoopNamesTheLoopAndEnds)
{
    // Damaged data: the root names its own child as its father, and the child lists the root as its child. Both
    // stretch over their parent with a size delta of 100 x 100, so each rect update around the loop grows them
    // and never settles.
    UI::RectTransform* root = MakeRect("root");
    UI::RectTransform* child = MakeRect("child", root);
    for (UI::RectTransform* rect : {root, child})
    {
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    }
    // SetParentInternal sets one side of the link, so the child list entry is added by hand to
    // close the loop in both directions.
    root->SetParentInternal(child);
    child->GetChildrenInternal().push_back(root);
    {
        LogCapture log;
        // Returning at all is half of the check: an update that follows the loop without a limit
        // would hang here.
        root->AwakeAfterLoad(0);
        EXPECT_TRUE(log.Contains("Transform 'root' is its own ancestor: its parent chain loops")) << log.Text();
    }
    // Both halves of the loop are undone before teardown, so that code walking parents or children
    // there meets a finite tree again.
    root->SetParentInternal(nullptr);
    child->GetChildrenInternal().pop_back();
}
