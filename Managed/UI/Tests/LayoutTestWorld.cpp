// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Tests/LayoutTestWorld.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace UITests
{
namespace
{
// Supplies the script classes and the fixture with which layout tests observe both the order of
// layout passes and the final placement. The components do no layout of their own; their pass
// methods append a line to the shared list from UITestCalls(), so a test can compare the list with
// the expected sequence. RegisterLayoutTestClasses has to run before the Add helpers or the
// listener functions, since these look the classes up by name. The fixture's remaining helpers
// create rects of a known size and convert native positions into edge distances.
void LayoutTestNote(int32_t id, const char* call)
{
    UITestCalls().push_back(std::to_string(id) + ":" + call);
}
} // namespace

void TestSizeSource::ComputeWidthInputs()
{
    LayoutTestNote(m_Id, "cw");
}
void TestSizeSource::ComputeHeightInputs()
{
    LayoutTestNote(m_Id, "ch");
}
void TestArranger::ArrangeWidths()
{
    LayoutTestNote(m_Id, "aw");
}
void TestArranger::ArrangeHeights()
{
    LayoutTestNote(m_Id, "ah");
}

void ControlListener::OnBool(bool value)
{
    UITestCalls().push_back(value ? "true" : "false");
}

void ControlListener::OnInt(int32_t value)
{
    UITestCalls().push_back("int:" + std::to_string(value));
}

// Closes the one-argument generic event action over int and binds it to ControlListener.OnInt. The
// target is null because the method is static. The class and method are found by name, so both
// strings must match the registration below.
VelmirDelegate* UITestIntListener()
{
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibInt32)});
    return VelmirDelegateCreate(action, nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "ControlListener"), "OnInt"));
}

VelmirDelegate* UITestBoolListener()
{
    // Same construction as for the int listener, but closed over bool: the type argument has to
    // agree with the parameter type that OnBool is registered with.
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibBoolean)});
    return VelmirDelegateCreate(action, nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "ControlListener"), "OnBool"));
}

namespace
{
// The test world plays: the scroll view's scroll-needed queries answer from its boxes.
bool LayoutTestIsPlaying()
{
    return true;
}
} // namespace

void RegisterLayoutTestClasses(VelmirImage* image)
{
    // Binds the native function to the script-side property getter by its full signature text,
    // which must match exactly for the call to reach it.
    VelmirAddInternalCall("KorvaEngine.Application::get_isPlaying()", reinterpret_cast<const void*>(&LayoutTestIsPlaying));
    using namespace KorvaEngine;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const KorvaUI::UILayoutClasses& l = KorvaUI::GetUILayoutClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    // The flags for methods that implement an interface: virtual so that they can be called
    // through it, final because no test class overrides them.
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                         kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
    // The size is that of the C++ struct, because the methods and AddSizeSource access the script
    // object directly as a TestSizeSource. It therefore has to cover m_Sizes too, although that
    // array is not registered as a field and is reached just through the getters and
    // AddSizeSource.
    VelmirClass* source = VelmirImageAddClass(
        image,
        {.nameSpace = kUITestNamespace, .name = "TestSizeSource", .parent = c.scriptBehaviour, .size = sizeof(TestSizeSource)});
    using S = TestSizeSource;
    VelmirClassBuilder(source)
        .Field("m_Id", intType, &S::m_Id)
        .Field("m_Priority", intType, &S::m_Priority)
        .Method<&S::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kImplementation)
        .Method<&S::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kImplementation)
        .Method<&S::get_minimumWidth>("get_minimumWidth", floatType, {}, kImplementation)
        .Method<&S::get_idealWidth>("get_idealWidth", floatType, {}, kImplementation)
        .Method<&S::get_stretchWidth>("get_stretchWidth", floatType, {}, kImplementation)
        .Method<&S::get_minimumHeight>("get_minimumHeight", floatType, {}, kImplementation)
        .Method<&S::get_idealHeight>("get_idealHeight", floatType, {}, kImplementation)
        .Method<&S::get_stretchHeight>("get_stretchHeight", floatType, {}, kImplementation)
        .Method<&S::get_sourcePriority>("get_sourcePriority", intType, {}, kImplementation)
        .Implements(l.sizeSource);
    using A = TestArranger;
    // Registers one script class over the TestArranger struct. The three classes share fields and
    // methods and differ in name and in the extra interface given as `marker`, so a test picks the
    // kind of arranger by class name alone.
    const auto addArranger = [&](const char* name, VelmirClass* marker)
    {
        VelmirClass* klass = VelmirImageAddClass(
            image, {.nameSpace = kUITestNamespace, .name = name, .parent = c.scriptBehaviour, .size = sizeof(TestArranger)});
        VelmirClassBuilder builder(klass);
        builder.Field("m_Id", intType, &A::m_Id)
            .Method<&A::ArrangeWidths>("ArrangeWidths", voidType, {}, kImplementation)
            .Method<&A::ArrangeHeights>("ArrangeHeights", voidType, {}, kImplementation)
            .Implements(l.arranger);
        // A plain arranger passes null and implements the arranger interface alone.
        if (marker != nullptr)
            builder.Implements(marker);
    };
    addArranger("TestArranger", nullptr);
    addArranger("TestContainer", l.container);
    addArranger("TestSelfArranger", l.selfArranger);

    // The listener has static methods and no instance data, so the size of a bare object is enough
    // and no parent class is given.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "ControlListener", .size = sizeof(VelmirObject)}))
        .Method<&ControlListener::OnBool>("OnBool", voidType, {{VelmirCorlibType(kVelmirCorlibBoolean), "value"}},
                                          kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&ControlListener::OnInt>("OnInt", voidType, {{intType, "value"}},
                                         kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
}

// The base world is set up first, then the rebuild task is reset. Reset is a static call, so the
// state it deals with is shared between tests and has to be renewed for each of them.
void LayoutTest::SetUp()
{
    UITest::SetUp();
    KorvaUI::LayoutRebuildTask::Reset();
}

// Both anchors are put on the same point, the parent's centre. With no distance between the
// anchors, the size delta is the size itself, so 300 x 100 gives exactly that rect whatever the
// parent measures, and a test can resize it later through SetSizeDelta.
GameObject* LayoutTest::MakeSizedRect(const char* name, GameObject* parent, float width, float height)
{
    GameObject* object = MakeRect(name, parent);
    UI::RectTransform* rect = NativeRect(object);
    rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
    rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
    rect->SetSizeDelta(Vector2f(width, height));
    return object;
}

UI::RectTransform* LayoutTest::NativeRect(GameObject* object)
{
    return static_cast<UI::RectTransform*>(object->FindComponentOfType(TypeOf<UI::RectTransform>()));
}

// Returns the script-side object for the native rect, which is what the layout API takes. Tests
// also compare this pointer with the entries of a group's child list, so repeated calls for one
// object must give the same wrapper.
KorvaEngine::RectTransform* LayoutTest::ScriptRect(GameObject* object)
{
    return reinterpret_cast<KorvaEngine::RectTransform*>(Wrap(NativeRect(object)));
}

// The anchored position locates the pivot, so the part of the width to the left of the pivot is
// subtracted. A child 100 wide with pivot 0.5 and anchored x 140 starts at 140 - 50 = 90. The size
// delta stands for the width, which holds when the left and right anchors coincide.
float LayoutTest::LeftInset(GameObject* object)
{
    UI::RectTransform* rect = NativeRect(object);
    return rect->GetAnchoredPosition().x - rect->GetSizeDelta().x * rect->GetPivot().x;
}

// Y grows upwards, so a rect below the parent's top edge has a negative position and the sign is
// flipped. The part above the pivot is 1 - pivot.y of the height: anchored y -50, height 40 and
// pivot 0.5 give 50 - 20 = 30.
float LayoutTest::TopInset(GameObject* object)
{
    UI::RectTransform* rect = NativeRect(object);
    return -rect->GetAnchoredPosition().y - rect->GetSizeDelta().y * (1.0f - rect->GetPivot().y);
}

// Reads the computed rect and not the size delta, so the result is also right for rects whose
// anchors are apart.
Vector2f LayoutTest::Size(GameObject* object)
{
    const Rectf& rect = NativeRect(object)->GetRect();
    return Vector2f(rect.width, rect.height);
}

// The values come in the order of m_Sizes: minimum, ideal and stretch width, then the same for
// height. A shorter list is filled up with -1, so {10, 20} leaves the last four at -1. The array
// has six places, so the list must not be longer.
TestSizeSource* LayoutTest::AddSizeSource(GameObject* object, int32_t id, int32_t priority, std::initializer_list<float> sizes)
{
    auto* source = Add<TestSizeSource>(*object, UITestClass(kUITestNamespace, "TestSizeSource"));
    source->m_Id = id;
    source->m_Priority = priority;
    int i = 0;
    for (float size : sizes)
        source->m_Sizes[i++] = size;
    for (; i < 6; ++i)
        source->m_Sizes[i] = -1.0f;
    return source;
}

// `className` must be one of the three names registered through addArranger. They share the
// TestArranger layout, which is what makes the typed access to m_Id valid for each of them.
TestArranger* LayoutTest::AddArranger(GameObject* object, const char* className, int32_t id)
{
    auto* arranger = Add<TestArranger>(*object, UITestClass(kUITestNamespace, className));
    arranger->m_Id = id;
    return arranger;
}
} // namespace UITests
