// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/TransformBindings.h"

#include "Runtime/Export/DebugBindings.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// A managed exception that left a call: its full class name and message.
struct TransformBindingRaised
{
    std::string className;
    std::string message;
};

// Runs the call and turns a managed exception into a value that a test can compare. An empty
// result means that nothing was raised; a C++ exception of another type passes through and fails
// the test.
template <typename F> std::optional<TransformBindingRaised> CatchTransformBindingManaged(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        // The name is joined as "Namespace.Class". A null message becomes an empty string, since
        // only a non-null one can be converted.
        return TransformBindingRaised{
            std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass),
            raised.GetException()->m_Message != nullptr ? VelmirStringToUTF8(raised.GetException()->m_Message) : ""};
    }
    return std::nullopt;
}
using KorvaEngine::Quaternion;
using KorvaEngine::Vector3;

// Counts the places where the part occurs. The search resumes one character after each hit, so
// overlapping hits count too: "aa" occurs twice in "aaa".
size_t CountOf(const std::string& text, const char* part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Brings up the scripting runtime with the engine assembly and the transform, debug and math
// bindings. Tests create objects through Make, which records them so that TearDown can destroy
// them.
class TransformBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assembly has to be registered first, because the domain opens it by name below.
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        // The hooks are handed over by address. kHooks is static, so it outlives each test, and
        // TearDown clears the pointer again.
        SetScriptingManagerHooks(&kHooks);
        RegisterTransformBindings();
        RegisterDebugBindings();
        RegisterMathBindings();
    }
    // The game objects go first, while the scripting runtime and the hooks are still up; the hooks
    // are cleared next and the runtime is shut down last.
    void TearDown() override
    {
        // Destroying a parent takes its children along: destroy what is still there.
        for (InstanceID id : m_Objects)
            if (Object* gameObject = FindObjectInInstanceIDMap(id))
                DestroyObjectWithRules(gameObject, false);
        SetScriptingManagerHooks(nullptr);
        ScriptingRuntimeShutdown();
    }

    // Only the engine assembly is loaded: the engine exception comes from it.
    static ScriptingImagePtr FindLoadedAssemblyImage(const char* name)
    {
        // A name other than the core module's gives a null image.
        return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
    }
    static constexpr ScriptingManagerHooks kHooks = {.findLoadedAssemblyImage = &FindLoadedAssemblyImage};

    // A new game object with a transform of `component` class, and the transform's wrapper.
    KorvaEngine::Transform* Make(const char* name, const char* component = "Transform")
    {
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), component, nullptr);
        // The instance ID is kept instead of the pointer: an object that a test or a parent's
        // destruction already removed is then simply not found in TearDown.
        m_Objects.push_back(gameObject->GetInstanceID());
        // Asking for the base type finds a RectTransform as well, so one lookup serves both kinds
        // of component.
        Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
        // The wrapper's class follows the native object's real type, not the name passed in.
        // RectTransformScriptTest::MakeRect relies on this when it casts the wrapper down to
        // RectTransform.
        VelmirClass* klass = dynamic_cast<UI::RectTransform*>(transform) != nullptr ? c.rectTransform : c.transform;
        return static_cast<KorvaEngine::Transform*>(CreateScriptingWrapper(klass, transform));
    }

    std::vector<InstanceID> m_Objects;
    // Parenting rect transforms runs through the job batch dispatcher.
    TestJobSystemScope m_JobSystem{2};
};

// Compares each axis with an absolute tolerance of 1e-4, which leaves room for the rounding that
// rotations and parent scales bring in.
void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(TransformBindingsTest, PosesReadBackWhatWasWritten)
{
    KorvaEngine::Transform* parent = Make("Parent");
    KorvaEngine::Transform* child = Make("Child");
    parent->set_position(Vector3(1.0f, 2.0f, 3.0f));
    parent->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    // Passing false keeps the child's local values, so it takes on the parent's position and
    // scale.
    child->SetParent(parent, false);
    child->set_localPosition(Vector3(1.0f, 0.0f, 0.0f));
    // The parent's scale of 2 doubles the local offset: (1, 2, 3) + 2 * (1, 0, 0) = (3, 2, 3).
    ExpectNear(child->get_position(), Vector3(3.0f, 2.0f, 3.0f));
    ExpectNear(child->get_localPosition(), Vector3(1.0f, 0.0f, 0.0f));
    const Quaternion quarter = Quaternion::AngleAxis(90.0f, Vector3(0.0f, 1.0f, 0.0f));
    child->set_rotation(quarter);
    // The dot product of two unit quaternions is 1 when they are equal. It would be -1 for the
    // negated quaternion, so this also checks the sign.
    EXPECT_NEAR(Quaternion::Dot(child->get_rotation(), quarter), 1.0f, 1e-5f);
    child->set_localRotation(Quaternion::get_identity());
    EXPECT_NEAR(Quaternion::Dot(child->get_localRotation(), Quaternion::get_identity()), 1.0f, 1e-5f);
    child->set_localScale(Vector3(0.5f, 1.0f, 1.0f));
    ExpectNear(child->get_localScale(), Vector3(0.5f, 1.0f, 1.0f));
    // The child's own origin maps to its world position whatever its rotation and scale, so the
    // scale of 0.5 set above does not show here. The inverse call has to lead back to zero.
    ExpectNear(child->TransformPoint(Vector3(0.0f, 0.0f, 0.0f)), Vector3(3.0f, 2.0f, 3.0f));
    ExpectNear(child->InverseTransformPoint(Vector3(3.0f, 2.0f, 3.0f)), Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(TransformBindingsTest, SetParentKeepsTheWorldPoseOrTheLocalValues)
{
    KorvaEngine::Transform* parent = Make("Parent");
    parent->set_position(Vector3(10.0f, 0.0f, 0.0f));
    KorvaEngine::Transform* keepsWorld = Make("KeepsWorld");
    keepsWorld->set_position(Vector3(1.0f, 1.0f, 1.0f));
    keepsWorld->SetParent(parent, true);
    // Keeping the world pose means that the local position is recomputed: under a parent at x = 10
    // it becomes 1 - 10 = -9 on x.
    ExpectNear(keepsWorld->get_position(), Vector3(1.0f, 1.0f, 1.0f));
    KorvaEngine::Transform* keepsLocal = Make("KeepsLocal");
    keepsLocal->set_position(Vector3(1.0f, 1.0f, 1.0f));
    keepsLocal->SetParent(parent, false);
    ExpectNear(keepsLocal->get_localPosition(), Vector3(1.0f, 1.0f, 1.0f));
    // Here the local value is kept and the world position moves instead: 10 + 1 = 11 on x.
    ExpectNear(keepsLocal->get_position(), Vector3(11.0f, 1.0f, 1.0f));
    EXPECT_EQ(keepsLocal->get_parent(), parent);
    EXPECT_EQ(parent->get_childCount(), 2);

    // Making the parent a child of its own child is refused without a word to the script.
    EXPECT_FALSE(CatchTransformBindingManaged([&] { parent->SetParent(keepsLocal, true); }).has_value());
    // Both links are read back, since a refusal that came halfway could have left either one
    // changed.
    EXPECT_EQ(parent->get_parent(), nullptr);
    EXPECT_EQ(keepsLocal->get_parent(), parent);
}

TEST_F(TransformBindingsTest, ChildrenAndAncestors)
{
    KorvaEngine::Transform* root = Make("Root");
    KorvaEngine::Transform* first = Make("First");
    KorvaEngine::Transform* second = Make("Second");
    first->SetParent(root, false);
    second->SetParent(root, false);
    // A new child goes to the end of the list, so Second starts at index 1, behind First.
    EXPECT_EQ(root->GetChild(1), second);
    // Moves Second from index 1 to index 0, which pushes First back by one.
    second->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), second);

    // With two children the count itself, 2, is the first index past the end. The check of -1
    // further down covers the other side of the range.
    std::optional<TransformBindingRaised> outOfBounds =
        CatchTransformBindingManaged([&] { root->GetChild(root->get_childCount()); });
    ASSERT_TRUE(outOfBounds.has_value());
    EXPECT_EQ(outOfBounds->className, "KorvaEngine.KorvaException");
    EXPECT_EQ(outOfBounds->message, "Transform child out of bounds");
    EXPECT_TRUE(CatchTransformBindingManaged([&] { root->GetChild(-1); }).has_value());

    // A null argument raises instead of answering false.
    std::optional<TransformBindingRaised> nullParent = CatchTransformBindingManaged([&] { first->IsChildOf(nullptr); });
    ASSERT_TRUE(nullParent.has_value());
    EXPECT_EQ(nullParent->className, "System.ArgumentNullException");
    // A transform counts as a child of itself; the relation then runs upwards only, from First to
    // Root and not back.
    EXPECT_TRUE(first->IsChildOf(first));
    EXPECT_TRUE(first->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(first));
}

TEST_F(TransformBindingsTest, ADestroyedSelfRaisesNullReference)
{
    KorvaEngine::Transform* doomed = Make("Doomed");
    // With the script assembly manager loaded, destruction detaches the wrapper; this world has none, so the
    // test detaches it as destruction does.
    GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(m_Objects.back()));
    // The link has to be cleared before the destruction, because the component cannot be reached
    // through the game object afterwards.
    gameObject->FindComponentOfType(TypeOf<Transform>())->SetScriptWrapper(nullptr);
    DestroyObjectWithRules(gameObject, false);
    // The managed wrapper still exists at this point; what it has lost is its native transform.
    // The call must raise the exception a script would expect and not touch freed memory. TearDown
    // no longer finds this object's ID and skips it.
    std::optional<TransformBindingRaised> raised = CatchTransformBindingManaged([&] { doomed->get_position(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
}

// With no rotation set, each direction getter must return its own axis, which shows a swapped axis
// or a flipped sign at once.
TEST_F(TransformBindingsTest, AxesOfTheIdentityAreTheUnitAxes)
{
    KorvaEngine::Transform* transform = Make("Axes");
    ExpectNear(transform->get_right(), Vector3(1.0f, 0.0f, 0.0f));
    ExpectNear(transform->get_up(), Vector3(0.0f, 1.0f, 0.0f));
    ExpectNear(transform->get_forward(), Vector3(0.0f, 0.0f, 1.0f));
}

TEST_F(TransformBindingsTest, RotateInSelfAndWorldSpace)
{
    KorvaEngine::Transform* a = Make("A");
    KorvaEngine::Transform* b = Make("B");
    KorvaEngine::Transform* world = Make("World");
    // A quarter turn about x takes y onto z and z onto -y. Starting from a tilted pose matters:
    // from the identity, self space and world space would give the same result.
    const Quaternion tilt = Quaternion::AngleAxis(90.0f, Vector3(1.0f, 0.0f, 0.0f));
    for (KorvaEngine::Transform* t : {a, b, world})
        t->set_rotation(tilt);
    // The overload without a space argument must match the explicit self-space call made on b.
    a->Rotate(Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    b->Rotate(Vector3(0.0f, 1.0f, 0.0f), 90.0f, KorvaEngine::kSpaceSelf);
    world->Rotate(Vector3(0.0f, 1.0f, 0.0f), 90.0f, KorvaEngine::kSpaceWorld);
    // A quaternion and its negative describe the same rotation, so the absolute value is compared.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(a->get_rotation(), b->get_rotation())), 1.0f, 1e-5f);
    // Turning about its own up axis keeps that axis (tilted onto world z); turning about the world's y moves it.
    const Vector3 tiltedUp = Quaternion::op_Multiply(tilt, Vector3(0.0f, 1.0f, 0.0f));
    ExpectNear(a->get_up(), tiltedUp);
    // The world turn about y takes z onto x, so the tilted up axis goes from (0, 0, 1) to (1, 0,
    // 0). The forward axis, tilted to (0, -1, 0), lies on the turning axis and stays there.
    ExpectNear(world->get_up(), Quaternion::op_Multiply(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 1.0f, 0.0f)), tiltedUp));
    ExpectNear(world->get_forward(), Quaternion::op_Multiply(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 1.0f, 0.0f)),
                                                             Quaternion::op_Multiply(tilt, Vector3(0.0f, 0.0f, 1.0f))));
}

TEST_F(TransformBindingsTest, RotateAroundAPivot)
{
    KorvaEngine::Transform* still = Make("Still");
    still->set_position(Vector3(1.0f, 0.0f, 0.0f));
    // A zero angle must change neither the position nor the rotation, even though the pivot lies
    // away from the transform.
    still->RotateAround(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 0.0f);
    ExpectNear(still->get_position(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Quaternion::Dot(still->get_rotation(), Quaternion::get_identity()), 1.0f, 1e-6f);

    KorvaEngine::Transform* atPivot = Make("AtPivot");
    atPivot->set_position(Vector3(2.0f, 0.0f, 0.0f));
    // The pivot is the transform's own position, so there is no offset to swing. Only the rotation
    // changes, and forward turns from z to x.
    atPivot->RotateAround(Vector3(2.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    ExpectNear(atPivot->get_position(), Vector3(2.0f, 0.0f, 0.0f));
    ExpectNear(atPivot->get_forward(), Vector3(1.0f, 0.0f, 0.0f));

    KorvaEngine::Transform* orbit = Make("Orbit");
    orbit->set_position(Vector3(1.0f, 0.0f, 0.0f));
    orbit->RotateAround(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 90.0f);
    // The offset from the pivot, (1, 0, 0), turned 90 degrees about y gives (0, 0, -1).
    ExpectNear(orbit->get_position(), Vector3(0.0f, 0.0f, -1.0f));
}

TEST_F(TransformBindingsTest, TheParentPropertyWarnsOnceForRectTransformsOnly)
{
    KorvaEngine::Transform* parent = Make("Canvas", "RectTransform");
    KorvaEngine::Transform* rect = Make("Panel", "RectTransform");
    // Capturing starts after the first two objects exist and lasts to the end of the test, so both
    // counts below read the same growing text.
    LogCapture log;
    rect->set_parent(parent);
    EXPECT_EQ(CountOf(log.Text(), "Parent of RectTransform is being set with parent property"), 1u);
    EXPECT_EQ(rect->get_parent(), parent);
    KorvaEngine::Transform* other = Make("Other", "RectTransform");
    // The SetParent method does the same parenting without the warning, even for a rect transform.
    other->SetParent(parent);
    KorvaEngine::Transform* plain = Make("Plain");
    // The property on a plain transform stays silent too, so the count below must still be 1.
    plain->set_parent(parent);
    EXPECT_EQ(CountOf(log.Text(), "Parent of RectTransform is being set with parent property"), 1u);
    // Panel, Other and Plain are all attached: the warning does not stop the parenting.
    EXPECT_EQ(parent->get_childCount(), 3);
}

TEST_F(TransformBindingsTest, TheChildEnumeratorReadsTheChildrenAfreshAndResets)
{
    KorvaEngine::Transform* root = Make("Root");
    // The enumerator is made while the root has no children, so a child list copied at this point
    // would stay empty for good.
    auto* empty = static_cast<KorvaEngine::TransformEnumerator*>(root->GetEnumerator());
    EXPECT_FALSE(empty->MoveNext());
    KorvaEngine::Transform* child = Make("Child");
    child->SetParent(root, false);
    // Reset puts the enumerator back before the first child. The child added since then is now
    // found, which shows that MoveNext looks at the current children.
    empty->Reset();
    ASSERT_TRUE(empty->MoveNext());
    EXPECT_EQ(empty->get_Current(), child);
    EXPECT_FALSE(empty->MoveNext());
}

TEST_F(TransformBindingsTest, RectTransformValuesGoThroughTheSetters)
{
    // This test calls the bindings directly by their registered names, without the script class in
    // between. The cast checks nothing, so each function type has to match the binding's real
    // signature, with vectors and rects passed by pointer.
    KorvaEngine::Transform* wrapper = Make("Panel", "RectTransform");
    auto setAnchorMin = reinterpret_cast<void (*)(VelmirObject*, const Vector2f*)>(
        VelmirLookupInternalCall("KorvaEngine.RectTransform::set_anchorMin_Injected"));
    auto getAnchorMin = reinterpret_cast<void (*)(VelmirObject*, Vector2f*)>(
        VelmirLookupInternalCall("KorvaEngine.RectTransform::get_anchorMin_Injected"));
    auto setSizeDelta = reinterpret_cast<void (*)(VelmirObject*, const Vector2f*)>(
        VelmirLookupInternalCall("KorvaEngine.RectTransform::set_sizeDelta_Injected"));
    auto getRect = reinterpret_cast<void (*)(VelmirObject*, Rectf*)>(
        VelmirLookupInternalCall("KorvaEngine.RectTransform::get_rect_Injected"));
    // A name that is not registered would leave a null pointer to call, so the test stops here
    // instead of crashing below.
    ASSERT_TRUE(setAnchorMin && getAnchorMin && setSizeDelta && getRect);
    const Vector2f anchor(0.25f, 0.5f);
    setAnchorMin(wrapper, &anchor);
    // A change within 10 units in the last place is ignored by the setter.
    const Vector2f nudged(std::nextafter(0.25f, 1.0f), 0.5f);
    setAnchorMin(wrapper, &nudged);
    Vector2f read(0.0f, 0.0f);
    getAnchorMin(wrapper, &read);
    // The comparison has to be exact. EXPECT_FLOAT_EQ accepts a difference of 4 units in the last
    // place and would pass even if the nudged value had been stored.
    EXPECT_EQ(read.x, 0.25f);
    EXPECT_EQ(read.y, 0.5f);
    const Vector2f size(40.0f, 20.0f);
    setSizeDelta(wrapper, &size);
    Rectf rect;
    getRect(wrapper, &rect);
    EXPECT_GT(rect.width, 0.0f);
}
} // namespace

namespace
{
using KorvaEngine::Vector2;

// EXPECT_FLOAT_EQ allows 4 units in the last place, relative to the value. Around an expected 0
// that is practically an exact match, so the inputs below are chosen to cancel cleanly.
void ExpectVector2(Vector2 actual, Vector2 expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

// Adds a builder for script rect transforms to the inherited fixture. The rects are created
// through Make, so the base TearDown destroys them as well.
class RectTransformScriptTest : public TransformBindingsTest
{
protected:
    // A rect transform placed by the five vectors; with `parent`, a child of it (local values kept).
    KorvaEngine::RectTransform* MakeRect(const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta,
                                         KorvaEngine::RectTransform* parent = nullptr)
    {
        auto* rect = static_cast<KorvaEngine::RectTransform*>(Make(name, "RectTransform"));
        if (parent != nullptr)
            rect->SetParent(parent, false);
        // The position and the size are written last, so whatever the parenting and the anchor and
        // pivot setters left in them is overwritten by the values asked for.
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        rect->set_pivot(pivot);
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        rect->set_sizeDelta(sizeDelta);
        return rect;
    }
    // With the anchors in opposite corners and no extra size the rect fills its anchor area, so
    // both offsets start at zero.
    KorvaEngine::RectTransform* Stretched() { return MakeRect("Panel", {0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}); }
};

// Each offset moves its own corner only: the size shrinks or grows by the offset and the position follows by the
// pivot's share.
TEST_F(RectTransformScriptTest, OffsetsMoveOneCornerEach)
{
    KorvaEngine::RectTransform* rect = Stretched();
    // Raising the lower left corner by (10, 20) takes that much off the size. The centre pivot
    // moves by the remaining half: 10 * (1 - 0.5) = 5 on x and 20 * 0.5 = 10 on y.
    rect->set_offsetMin(Vector2{10.0f, 20.0f});
    ExpectVector2(rect->get_sizeDelta(), {-10.0f, -20.0f});
    ExpectVector2(rect->get_anchoredPosition(), {5.0f, 10.0f});
    ExpectVector2(rect->get_offsetMin(), {10.0f, 20.0f});
    // The upper right corner moves by the pivot's share instead: 5 - 10 * 0.5 = 0 on x and 10 - 20
    // * 0.5 = 0 on y. The size loses another (10, 20), and offsetMin has to read the same as
    // before.
    rect->set_offsetMax(Vector2{-10.0f, -20.0f});
    ExpectVector2(rect->get_sizeDelta(), {-20.0f, -40.0f});
    ExpectVector2(rect->get_anchoredPosition(), {0.0f, 0.0f});
    ExpectVector2(rect->get_offsetMax(), {-10.0f, -20.0f});
    ExpectVector2(rect->get_offsetMin(), {10.0f, 20.0f});
}

// Both anchors go to the edge on its axis, the size on that axis is set and the rect sits `inset` inside the edge.
TEST_F(RectTransformScriptTest, InsetAndSizeFromEachParentEdge)
{
    // The position is the inset plus the pivot's distance from the edge. Left gives 5 + 100 * 0.5
    // = 55 and bottom 5 + 100 * 0.25 = 30. From the right and the top the rest of the size counts
    // and the sign is negative: -(5 + 100 * 0.5) = -55 and -(5 + 100 * 0.75) = -80.
    struct Case
    {
        int32_t edge;
        Vector2 anchor;    // both anchors after the call
        Vector2 sizeDelta; // from (30, 40)
        Vector2 position;  // pivot (0.5, 0.25), inset 5, size 100
    } const cases[] = {
        {KorvaEngine::kRectEdgeLeft, {0.0f, 0.5f}, {100.0f, 40.0f}, {55.0f, 0.0f}},
        {KorvaEngine::kRectEdgeRight, {1.0f, 0.5f}, {100.0f, 40.0f}, {-55.0f, 0.0f}},
        {KorvaEngine::kRectEdgeTop, {0.5f, 1.0f}, {30.0f, 100.0f}, {0.0f, -80.0f}},
        {KorvaEngine::kRectEdgeBottom, {0.5f, 0.0f}, {30.0f, 100.0f}, {0.0f, 30.0f}},
    };
    for (const Case& c : cases)
    {
        // Adds the edge to a failure message, since the checks are the same lines for each case.
        SCOPED_TRACE(c.edge);
        // Each case starts from a new rect, because the call changes anchors, size and position
        // that would carry over into the next one. The pivot of 0.25 on y is off centre on
        // purpose: at 0.5 the top and bottom distances would both be 55 and a swapped share would
        // go unnoticed.
        KorvaEngine::RectTransform* rect = MakeRect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.25f}, {30.0f, 40.0f});
        rect->SetInsetAndSizeFromParentEdge(c.edge, 5.0f, 100.0f);
        ExpectVector2(rect->get_anchorMin(), c.anchor);
        ExpectVector2(rect->get_anchorMax(), c.anchor);
        ExpectVector2(rect->get_sizeDelta(), c.sizeDelta);
        ExpectVector2(rect->get_anchoredPosition(), c.position);
    }
}

// The size on the axis becomes what was asked for, less the anchors' share of the parent's rect; without a rect
// transform parent the share is 0.
TEST_F(RectTransformScriptTest, SizeWithCurrentAnchorsTakesThePartOfTheParentBetweenTheAnchors)
{
    KorvaEngine::RectTransform* parent = MakeRect("Canvas", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200.0f, 80.0f});
    KorvaEngine::RectTransform* child = MakeRect("Panel", {0.25f, 0.0f}, {0.75f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, parent);
    // The anchors span 0.75 - 0.25 = 0.5 of the parent's width of 200, which is 100, so a width of
    // 150 needs a size delta of 50. On y they span half of 80, and 50 - 40 leaves 10.
    child->SetSizeWithCurrentAnchors(0, 150.0f);
    child->SetSizeWithCurrentAnchors(1, 50.0f);
    ExpectVector2(child->get_sizeDelta(), {50.0f, 10.0f});
    KorvaEngine::RectTransform* root = MakeRect("Root", {0.25f, 0.0f}, {0.75f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f});
    root->SetSizeWithCurrentAnchors(0, 150.0f);
    // Without a parent nothing is taken off the 150, and the y axis, which was not asked for,
    // keeps its 0.
    ExpectVector2(root->get_sizeDelta(), {150.0f, 0.0f});
    // Only the two axes exist: another is refused before anything changes.
    const std::optional<TransformBindingRaised> raised =
        CatchTransformBindingManaged([&] { root->SetSizeWithCurrentAnchors(2, 10.0f); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
    EXPECT_EQ(raised->message, "Invalid Vector2 index!");
    ExpectVector2(root->get_sizeDelta(), {150.0f, 0.0f});
}

// Corners run counter-clockwise from the bottom left; world corners add the transform's placement. A short or null
// array is refused with an error and left as it was; a longer one keeps what follows the fourth element.
TEST_F(RectTransformScriptTest, CornersFillTheFirstFourElementsOfALongEnoughArray)
{
    // The pivot is the local origin. With x at a quarter of 40 the rect runs from -10 to 30, and
    // with y at half of 20 it runs from -10 to 10.
    KorvaEngine::RectTransform* rect = MakeRect("Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {40.0f, 20.0f});
    rect->set_localPosition(Vector3(100.0f, 50.0f, 3.0f));
    VelmirClass* vector3Class = KorvaEngine::GetCoreModuleClasses().vector3;
    VelmirArray* corners = VelmirArrayNew(vector3Class, 6);
    // The slots point straight into the array's storage, so they show what each later call writes
    // without being fetched again.
    auto* slots = static_cast<Vector3*>(VelmirArrayAddressAt(corners, sizeof(Vector3), 0));
    // Fills all six elements with a value that is not a corner, so a write past the fourth one
    // would show.
    for (int i = 0; i < 6; ++i)
        slots[i] = Vector3(-1.0f, -1.0f, -1.0f);

    rect->GetLocalCorners(corners);
    const Vector3 local[] = {{-10.0f, -10.0f, 0.0f}, {-10.0f, 10.0f, 0.0f}, {30.0f, 10.0f, 0.0f}, {30.0f, -10.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(slots[i], local[i]);
    ExpectNear(slots[4], {-1.0f, -1.0f, -1.0f});
    ExpectNear(slots[5], {-1.0f, -1.0f, -1.0f});

    rect->GetWorldCorners(corners);
    // The rect has no parent, rotation or scale, so the world corners are the local ones moved by
    // (100, 50) with z = 3.
    for (int i = 0; i < 4; ++i)
        ExpectNear(slots[i], {local[i].x + 100.0f, local[i].y + 50.0f, 3.0f});

    // Three elements are one too few for the four corners, the nearest length that must be
    // refused.
    VelmirArray* shortArray = VelmirArrayNew(vector3Class, 3);
    auto* shortSlots = static_cast<Vector3*>(VelmirArrayAddressAt(shortArray, sizeof(Vector3), 0));
    for (int i = 0; i < 3; ++i)
        shortSlots[i] = Vector3(7.0f, 7.0f, 7.0f);
    LogCapture log;
    rect->GetLocalCorners(shortArray);
    rect->GetWorldCorners(shortArray);
    rect->GetLocalCorners(nullptr);
    rect->GetWorldCorners(nullptr);
    for (int i = 0; i < 3; ++i)
        ExpectNear(shortSlots[i], {7.0f, 7.0f, 7.0f});
    // Each method is refused twice, once for the short array and once for null, and logs its own
    // message each time.
    EXPECT_EQ(CountOf(log.Text(), KorvaEngine::kRectLocalCornersError), 2u);
    EXPECT_EQ(CountOf(log.Text(), KorvaEngine::kRectWorldCornersError), 2u);
}
} // namespace
