// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI's script side over stand-in event bindings: event equality and hashing, the master
// event, the frame entry points the engine calls around OnGUI, the abort test and the display-target query.
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DateTimeData.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace IMGUIModuleTests
{
namespace
{
using KorvaEngine::Event;
using KorvaEngine::GUITargetAttribute;
using KorvaEngine::GUIUtility;
using namespace IMGUITestBindings;

// What the window contents saw when they last ran.
int32_t s_WindowId = -1;
// Kept in a static because the contents run as a static method with no instance to record into. A
// test nulls it between two runs to see that the second one really happened.
KorvaEngine::GUISkin* s_WindowSkin = nullptr;

// A behaviour-like class whose OnGUI targets displays 1 and 2, and one without the attribute; and the contents of
// a window.
struct TargetedGUI : VelmirObject
{
    void OnGUI() {}
    void Other() {}
    // Being static, it can be bound to a delegate with a null target. It records the skin during
    // the call, which a check after the call could not see because the earlier skin is back by
    // then.
    static void WindowContents(int32_t id)
    {
        s_WindowId = id;
        s_WindowSkin = KorvaEngine::GUI::s_Skin;
    }
};
// Filled when the test assembly loads; it has to be loaded before TargetOf or MethodOf is used on
// it.
VelmirClass* s_TargetedGUI = nullptr;

void IMGUIModuleTestsCreateScriptableObject(VelmirObject*) {}
// Only its address is used, as a non-null native pointer for skins.
int s_NativeSkinStandIn = 0;

// The method of that name that `klass` or one of its bases declares.
const VelmirMethod* MethodOf(const VelmirClass* klass, const char* name)
{
    // The class itself is searched before its bases, so a method declared lower down hides one of
    // the same name above. Names alone are compared: among overloads the first one listed is
    // returned.
    for (; klass != nullptr; klass = VelmirClassGetParent(klass))
    {
        // The iterator has to start at null for each class, as it holds the position within that
        // class's method list.
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
            if (std::string(VelmirMethodGetName(method)) == name)
                return method;
    }
    return nullptr;
}

// Runs on the attribute instance to give it its value. The mask has one bit per display: displays
// 1 and 2 give (1 << 1) | (1 << 2) = 2 + 4 = 6.
void SetDisplayMask(VelmirObject* attribute)
{
    static_cast<GUITargetAttribute*>(attribute)->displayMask = 6;
}

void LoadIMGUITestTypes(VelmirImage* image)
{
    // The module's assembly is opened first because the attribute class used below belongs to it.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kIMGUIModuleAssembly);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    s_TargetedGUI = VelmirImageAddClass(image, {.nameSpace = "IMGUITests", .name = "TargetedGUI", .size = sizeof(TargetedGUI)});
    // Attribute applies to the method added just before it, so OnGUI carries the display mask
    // while Other and WindowContents carry none. Moving that call down the chain would mark a
    // different method.
    VelmirClassBuilder(s_TargetedGUI)
        .Method<&TargetedGUI::OnGUI>("OnGUI", voidType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Attribute(KorvaEngine::GetIMGUIModuleClasses().guiTargetAttribute, &SetDisplayMask)
        .Method<&TargetedGUI::Other>("Other", voidType, {})
        .Method<&TargetedGUI::WindowContents>("WindowContents", voidType, {{VelmirCorlibType(kVelmirCorlibInt32), "id"}},
                                              kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
}

class IMGUIModuleTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override
    {
        // The flag outlives the fixture, which is made anew for each test, so the test assembly is
        // registered once per process. The module's own registration is repeated at each set-up.
        static bool registered = false;
        KorvaEngine::RegisterIMGUIModuleAssembly();
        if (!registered)
        {
            VelmirRegisterAssembly("IMGUITests.dll", &LoadIMGUITestTypes);
            registered = true;
        }
        // Both registrations come before the base set-up and the opening of the test assembly
        // after it, since an assembly has to be registered by name before the domain can open it.
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "IMGUITests.dll"), nullptr);
        IMGUITestBindings::Register();
        // These statics would otherwise carry an event or a callback from one test into the next.
        // The null callbacks are also a condition that the frame entry test relies on.
        Event::s_Current = nullptr;
        Event::s_MasterEvent = nullptr;
        GUIUtility::s_ProcessEvent = nullptr;
        GUIUtility::s_EndContainer = nullptr;
    }
    void TearDown() override
    {
        Event::s_Current = nullptr;
        Event::s_MasterEvent = nullptr;
        CoreModuleTest::TearDown();
        IMGUITestBindings::Release();
    }
    // Construct comes first because it gives the event the native record that FakeOf reaches; the
    // type, modifiers and key code are then written straight into that record, without going
    // through the setters.
    static Event* NewEvent(int32_t type, int32_t modifiers = 0, int32_t keyCode = 0)
    {
        auto* event = static_cast<Event*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().event));
        event->Construct();
        FakeOf(event).type = type;
        FakeOf(event).modifiers = modifiers;
        FakeOf(event).keyCode = keyCode;
        return event;
    }
    // No constructor is run: the exception has its class and, when given, its inner exception,
    // which is enough to build chains for the abort test.
    static VelmirException* NewException(VelmirClass* klass, VelmirException* inner = nullptr)
    {
        auto* exception = static_cast<VelmirException*>(VelmirObjectNew(klass));
        exception->m_InnerException = inner;
        return exception;
    }
    static KorvaEngine::GUISkin* NewSkin()
    {
        VelmirAddInternalCall("KorvaEngine.ScriptableObject::CreateScriptableObject",
                              reinterpret_cast<const void*>(&IMGUIModuleTestsCreateScriptableObject));
        auto* skin = static_cast<KorvaEngine::GUISkin*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiSkin));
        skin->Construct();
        skin->m_CachedPtr = &s_NativeSkinStandIn; // any native address: the skin counts as alive
        return skin;
    }
    // Goes through the same type object and method name that a caller passes in, and gives the
    // display mask, or -1 when there is none to report.
    static int32_t TargetOf(const char* method)
    {
        return GUITargetAttribute::GetGUITargetAttrValue(VelmirTypeGetObject(VelmirClassGetType(s_TargetedGUI)),
                                                         VelmirStringNew(method));
    }
};
} // namespace

TEST_F(IMGUIModuleTest, TheAssemblyHoldsEveryEntryPointTheEngineLooksUp)
{
    const KorvaEngine::IMGUIModuleClasses& m = KorvaEngine::GetIMGUIModuleClasses();
    // The engine finds these methods by name, so renaming one would still compile; this test is
    // what notices it.
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(m.event, "Internal_MakeMasterEventCurrent"));
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(m.gui, "CallWindowDelegate"));
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(m.guiTargetAttribute, "GetGUITargetAttrValue"));
    for (const char* name : {"EndContainerGUIFromException", "EndGUIFromException", "ProcessEvent", "BeginGUI", "EndGUI",
                             "RemoveCapture", "TakeCapture"})
        EXPECT_TRUE(CoreModuleTests::HasMethodNamed(m.guiUtility, name)) << name;
    EXPECT_NE(m.guiSkin, nullptr);
    EXPECT_NE(m.guiStyle, nullptr);
    EXPECT_NE(m.stylePainter, nullptr);
}

TEST_F(IMGUIModuleTest, KeyEventsIgnoreModifierBit32InEqualityAndHashTheLow16BitsOfTheKeyCode)
{
    constexpr int32_t kShift = 1;
    Event* a = NewEvent(KorvaEngine::kGUIEventKindKeyDown, 0, 97);
    // Modifier 32 is the only difference from the first event and must not count, whereas the
    // Shift bit of the third event must.
    Event* b = NewEvent(KorvaEngine::kGUIEventKindKeyDown, 32, 97);
    Event* shifted = NewEvent(KorvaEngine::kGUIEventKindKeyDown, kShift, 97);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(shifted));
    EXPECT_FALSE(a->Equals(nullptr));

    // 65536 + 97 is 65633, whose low 16 bits are 97 again, so the hash is 97 * 37 = 3589, as for
    // the plain key.
    Event* wide = NewEvent(KorvaEngine::kGUIEventKindKeyDown, 0, 65536 + 97);
    EXPECT_EQ(wide->GetHashCode(), 97 * 37);
    // 3589 is odd, so its lowest bit is already set and OR with Shift gives 3589 again. Unequal
    // events may share a hash; only equal ones are bound to agree.
    EXPECT_EQ(shifted->GetHashCode(), (97 * 37) | kShift);
}

TEST_F(IMGUIModuleTest, RepaintEventsAreEqualOnlyToThemselves)
{
    Event* a = NewEvent(KorvaEngine::kGUIEventKindRepaint);
    Event* b = NewEvent(KorvaEngine::kGUIEventKindRepaint);
    EXPECT_FALSE(a->Equals(b));
    // The same object is equal to itself, although a second Repaint event with the same contents
    // is not.
    EXPECT_TRUE(a->Equals(a));
    // With neither a key nor a position to mix in, the hash stays at its starting value of 37.
    EXPECT_EQ(a->GetHashCode(), 37);
}

TEST_F(IMGUIModuleTest, MouseEventsCompareTheirPositions)
{
    Event* a = NewEvent(KorvaEngine::kGUIEventKindMouseDown);
    Event* b = NewEvent(KorvaEngine::kGUIEventKindMouseDown);
    FakeOf(a).mousePosition = KorvaEngine::Vector2{3.0f, 4.0f};
    FakeOf(b).mousePosition = KorvaEngine::Vector2{3.0f, 4.0f};
    EXPECT_TRUE(a->Equals(b));
    // Equal events must have equal hashes, or they could not find each other as keys of a hashed
    // collection.
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    FakeOf(b).mousePosition = KorvaEngine::Vector2{3.0f, 5.0f};
    EXPECT_FALSE(a->Equals(b));
}

TEST_F(IMGUIModuleTest, TheMasterEventIsMadeOnceAndBecomesCurrentOnItsDisplay)
{
    Event::Internal_MakeMasterEventCurrent(2);
    Event* master = Event::s_MasterEvent;
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(Event::get_current(), master);
    EXPECT_EQ(FakeOf(master).displayIndex, 2);
    // The current event is cleared so that the second call has to make the master current again,
    // instead of finding it still in place from the first.
    Event::set_current(nullptr);
    Event::Internal_MakeMasterEventCurrent(0);
    EXPECT_EQ(Event::s_MasterEvent, master);
    EXPECT_EQ(Event::get_current(), master);
    EXPECT_EQ(FakeOf(master).displayIndex, 0);
    // The native side is told on both calls, with the same record each time, even though the
    // managed master is made just once. Clearing the current event in between leaves no entry.
    EXPECT_EQ(s_NativeCurrent, (std::vector<void*>{master->m_Ptr, master->m_Ptr}));
}

TEST_F(IMGUIModuleTest, TheFrameEntriesResetTheStateAndAlwaysCloseTheNativePass)
{
    // Both flags are raised beforehand so that the false values after BeginGUI show a real reset
    // and not an untouched start value.
    s_Changed = true;
    GUIUtility::s_GUIIsExiting = true;
    Event::set_current(NewEvent(KorvaEngine::kGUIEventKindRepaint));
    GUIUtility::BeginGUI(1, 42, 1);
    EXPECT_EQ(GUIUtility::s_SkinMode, 1);
    EXPECT_EQ(GUIUtility::s_OriginalID, 42);
    EXPECT_FALSE(GUIUtility::s_GUIIsExiting);
    EXPECT_FALSE(s_Changed);
    // No default skin is set in this test, so starting the pass leaves the skin at null.
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, nullptr);

    GUIUtility::EndGUI(1);
    EXPECT_EQ(s_ExitCalls, 1);
    auto* abort = static_cast<VelmirException*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiAbortException));
    // The return value says whether the exception was a GUI abort, while the native pass is closed
    // in either case: the exit count goes from 1 to 2 here, and to 3 for the ordinary exception
    // that answers false.
    EXPECT_TRUE(GUIUtility::EndGUIFromException(abort));
    EXPECT_EQ(s_ExitCalls, 2);
    auto* other = static_cast<VelmirException*>(VelmirObjectNew(VelmirGetCorlibClass(kVelmirCorlibException)));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(other));
    // A null exception is no abort. This test closes nothing, so the count checked next is still
    // 3.
    EXPECT_FALSE(GUIUtility::IsGUIAbort(nullptr));
    EXPECT_EQ(s_ExitCalls, 3);

    // No component registers the container and event callbacks: their entries answer false.
    EXPECT_FALSE(GUIUtility::EndContainerGUIFromException(abort));
    EXPECT_FALSE(GUIUtility::ProcessEvent(42, nullptr));
    // With no callbacks set, both capture entries must simply return; the test passes if neither
    // of them fails.
    GUIUtility::TakeCapture();
    GUIUtility::RemoveCapture();
}

TEST_F(IMGUIModuleTest, EndingAPassClearsTheScratchContents)
{
    using KorvaEngine::GUIContent;
    // One texture is shared by two of the scratch contents, so each of them has to drop its own
    // reference to it.
    auto* texture = reinterpret_cast<KorvaEngine::Texture*>(NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().texture));
    GUIContent::s_Text->m_Text = VelmirStringNew("label");
    // The two tooltips get different treatment: this one is emptied at the end of the pass, while
    // the one on the combined content stays.
    GUIContent::s_Text->m_Tooltip = VelmirStringNew("tip");
    GUIContent::s_Image->m_Image = texture;
    GUIContent::s_TextImage->m_Text = VelmirStringNew("both");
    GUIContent::s_TextImage->m_Image = texture;
    GUIContent::s_TextImage->m_Tooltip = VelmirStringNew("kept");

    Event::set_current(NewEvent(KorvaEngine::kGUIEventKindRepaint));
    GUIUtility::EndGUI(1);
    EXPECT_EQ(s_ExitCalls, 1);
    EXPECT_EQ(GUIContent::s_Text->m_Text, nullptr);
    // The text becomes null, but the tooltip reads back as an empty string.
    EXPECT_EQ(VelmirStringToUTF8(GUIContent::s_Text->m_Tooltip), "");
    EXPECT_EQ(GUIContent::s_Image->m_Image, nullptr);
    EXPECT_EQ(GUIContent::s_TextImage->m_Text, nullptr);
    EXPECT_EQ(GUIContent::s_TextImage->m_Image, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(GUIContent::s_TextImage->m_Tooltip), "kept");
    // The shared empty content is not scratch space, so its text still reads as empty after the
    // clearing.
    EXPECT_EQ(VelmirStringToUTF8(GUIContent::none->m_Text), "");
}

TEST_F(IMGUIModuleTest, TheAbortTestLooksThroughInvocationWrappersThatHoldAnInnerException)
{
    // The wrapper class is found by name through reflection, and the checks below mean nothing if
    // it is missing, hence the hard assertion.
    VelmirClass* wrapper = VelmirReflectionFindClass(KorvaEngine::kGUIInvocationWrapperClass);
    ASSERT_NE(wrapper, nullptr);
    VelmirException* abort = NewException(KorvaEngine::GetIMGUIModuleClasses().guiAbortException);
    // Two wrappers deep, so looking at the first inner exception alone is not enough; the search
    // has to go on while it meets the wrapper class.
    EXPECT_TRUE(GUIUtility::IsGUIAbort(NewException(wrapper, NewException(wrapper, abort))));
    EXPECT_TRUE(GUIUtility::EndGUIFromException(NewException(wrapper, abort)));
    // A wrapper without an inner exception ends the search at itself, and the answer is no.
    EXPECT_FALSE(GUIUtility::IsGUIAbort(NewException(wrapper)));
    EXPECT_FALSE(GUIUtility::IsGUIAbort(NewException(wrapper, NewException(VelmirGetCorlibClass(kVelmirCorlibException)))));
    // Only the wrapper class is looked through: an abort inside any other exception is no abort.
    EXPECT_FALSE(GUIUtility::IsGUIAbort(NewException(VelmirGetCorlibClass(kVelmirCorlibException), abort)));
}

TEST_F(IMGUIModuleTest, AWindowRunsInItsOwnLayoutStateWithItsSkinAndTheSkinBeforeComesBack)
{
    const KorvaEngine::IMGUIModuleClasses& m = KorvaEngine::GetIMGUIModuleClasses();
    s_GUIDepth = 1;
    // Two distinct skins let the test tell the one used inside the window from the one that must
    // be back afterwards.
    KorvaEngine::GUISkin* outer = NewSkin();
    KorvaEngine::GUISkin* inner = NewSkin();
    KorvaEngine::GUI::s_Skin = outer;
    auto* style = static_cast<KorvaEngine::GUIStyle*>(VelmirObjectNew(m.guiStyle));
    style->Construct();
    // The target is null because WindowContents is static.
    VelmirDelegate* contents = VelmirDelegateCreate(m.windowCallback, nullptr, MethodOf(s_TargetedGUI, "WindowContents"));

    // Layout has to come first: this event builds the window's groups, and the Repaint further
    // down only reuses them.
    Event::set_current(NewEvent(KorvaEngine::kGUIEventKindLayout));
    // The first 0 after the skin means that no size is forced, so the two zero sizes behind it do
    // not become layout options.
    KorvaEngine::GUI::CallWindowDelegate(contents, 4, 42, inner, 0, 0.0f, 0.0f, style);
    EXPECT_EQ(s_WindowId, 4);
    EXPECT_EQ(s_WindowSkin, inner);
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, outer);
    // Window states are looked up by id. The group is kept in a local so that the Repaint run can
    // be compared against the same object.
    KorvaEngine::GUILayoutGroup* window = KorvaEngine::GUILayoutUtility::SelectIDList(4, true)->topLevel;
    EXPECT_EQ(window->windowId, 4);
    EXPECT_EQ(window->get_style(), style);
    EXPECT_FALSE(window->widthOptionGiven); // no forced size: no options

    // Any other event runs the contents in the groups of the last Layout event.
    s_WindowSkin = nullptr;
    Event::set_current(NewEvent(KorvaEngine::kGUIEventKindRepaint));
    // This call does ask for a forced size of 10 by 10, yet the group must stay the one built
    // during Layout: options are taken up when groups are built, not on later events.
    KorvaEngine::GUI::CallWindowDelegate(contents, 4, 42, inner, 1, 10.0f, 10.0f, style);
    EXPECT_EQ(s_WindowSkin, inner);
    EXPECT_EQ(KorvaEngine::GUILayoutUtility::get_currentState()->topLevel, window);
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, outer);
    KorvaEngine::GUI::s_Skin = nullptr;
}

TEST_F(IMGUIModuleTest, ANewGUIClassHasItsHintsTheScrollStepTimeOfItsLoadAndNoScrollViews)
{
    using KorvaEngine::GUI;
    EXPECT_EQ(GUI::s_HotTextField, -1);
    // The expected hints are computed with the runtime's own string hash instead of being written
    // down as numbers, so the test follows whatever hash the base library uses.
    const VelmirMethod* hash = MethodOf(VelmirGetCorlibClass(kVelmirCorlibString), "GetHashCode");
    for (int kind = 0; kind < KorvaEngine::kGUIControlKindCount; ++kind)
    {
        VelmirString* name = VelmirStringNew(KorvaEngine::GUIEventTexts::kControlKinds[kind]);
        VelmirException* exception = nullptr;
        // The result comes back boxed, so it has to be unboxed before it is read as a 32-bit
        // integer.
        VelmirObject* expected = VelmirRuntimeInvoke(hash, name, nullptr, &exception);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(GUI::s_ControlHints[kind], *static_cast<const int32_t*>(VelmirObjectUnbox(expected))) << kind;
        // Each hint is compared with the next one, and the modulo lets the last wrap round to the
        // first.
        EXPECT_NE(GUI::s_ControlHints[kind], GUI::s_ControlHints[(kind + 1) % KorvaEngine::kGUIControlKindCount]);
    }

    // The local time (kind 2) when the assembly loaded, in this test's set-up.
    constexpr uint64_t kTicks = (uint64_t{1} << 62) - 1;
    // The kind sits in the top two bits and the ticks in the 62 below, so shifting right by 62
    // leaves the kind alone.
    EXPECT_EQ(GUI::s_NextScrollStepTime >> 62, KorvaEngine::kDateTimeKindLocal);
    // Both values are masked down to their ticks; with the kind bits left in, the difference would
    // not be a plain span of time.
    const int64_t sinceLoad =
        static_cast<int64_t>(KorvaEngine::LocalNow() & kTicks) - static_cast<int64_t>(GUI::s_NextScrollStepTime & kTicks);
    EXPECT_GE(sinceLoad, 0);
    // The load happened during set-up, so a minute is a generous limit that a slow machine still
    // meets.
    EXPECT_LT(sinceLoad, 60 * KorvaEngine::kDateTimeTicksPerSecond);
    GUI::SetNextScrollStepTime(KorvaEngine::kDateTimeUnixEpochTicks);
    // The whole 64-bit field equals the plain tick count, so the setter leaves the two kind bits
    // at zero, where the load time had the local kind.
    EXPECT_EQ(GUI::s_NextScrollStepTime, static_cast<uint64_t>(KorvaEngine::kDateTimeUnixEpochTicks));

    ASSERT_NE(GUI::s_ScrollViewStates, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(GUI::s_ScrollViewStates), VelmirGetBaseClasses().stack);
    VelmirException* exception = nullptr;
    // The count is read by invoking the managed getter found by name, and it comes back as a boxed
    // integer. A null result would mean that the call failed, which is why it is asserted before
    // unboxing.
    VelmirObject* count =
        VelmirRuntimeInvoke(MethodOf(VelmirGetBaseClasses().stack, "get_Count"), GUI::s_ScrollViewStates, nullptr, &exception);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(VelmirObjectUnbox(count)), 0);
}

TEST_F(IMGUIModuleTest, TheSkinIsReachableOnlyInsideAGUIPass)
{
    // At depth 0 the getter raises a managed exception, which CatchManaged turns into a value that
    // the test can inspect.
    std::optional<CoreModuleTests::Raised> raised = CoreModuleTests::CatchManaged([] { KorvaEngine::GUI::get_skin(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, KorvaEngine::GUIEventTexts::kOnlyInsideOnGUI);
    // Raising the depth to 1 is the only change before the same call, so the depth alone decides
    // whether it raises.
    s_GUIDepth = 1;
    EXPECT_FALSE(CoreModuleTests::CatchManaged([] { KorvaEngine::GUI::get_skin(); }).has_value());
}

TEST_F(IMGUIModuleTest, TheSystemCopyBufferGoesThroughItsBindings)
{
    GUIUtility::set_systemCopyBuffer(VelmirStringNew("pasted"));
    // The native side is checked before reading back, as a getter that returned a cached managed
    // string would pass the round trip alone.
    EXPECT_EQ(s_FakeCopyBuffer, "pasted");
    EXPECT_EQ(VelmirStringToUTF8(GUIUtility::get_systemCopyBuffer()), "pasted");
}

TEST_F(IMGUIModuleTest, TheDisplayTargetOfAMethodComesFromItsAttribute)
{
    EXPECT_EQ(TargetOf("OnGUI"), 6);
    // A method without the attribute, a name that matches no method and a null type all answer -1
    // instead of raising, so a caller needs to test for just one value.
    EXPECT_EQ(TargetOf("Other"), -1);
    EXPECT_EQ(TargetOf("Missing"), -1);
    EXPECT_EQ(GUITargetAttribute::GetGUITargetAttrValue(nullptr, VelmirStringNew("OnGUI")), -1);
}
} // namespace IMGUIModuleTests

namespace IMGUIModuleTests
{
TEST_F(IMGUIModuleTest, TheTextFormNamesTheTypeAndWhatItCarries)
{
    struct Case
    {
        int32_t type;
        int32_t modifiers;
        int32_t keyCode;
        char16_t character;
        const char* command;
        const char* expected;
    };
    // Modifiers are bits: 3 is Shift (1) plus Control (2), and 4 is Alt. The character is printed
    // as its number, 97 for 'a', and is left out when it is 0. Repaint prints its bare name, and
    // type 15 just its number.
    const Case cases[] = {
        {KorvaEngine::kGUIEventKindKeyDown, 0, 13, 0, "", "Event: KeyDown | modifiers None | key code 13"},
        {KorvaEngine::kGUIEventKindKeyDown, 3, 97, u'a', "",
         "Event: KeyDown | character 97 | modifiers Shift, Control | key code 97"},
        {KorvaEngine::kGUIEventKindMouseDown, 4, 0, 0, "", "Event: MouseDown at (3.0, 4.0) | modifiers Alt"},
        {KorvaEngine::kGUIEventKindCommandExecute, 0, 0, 0, "Copy", "Event: CommandExecute | command Copy"},
        {KorvaEngine::kGUIEventKindRepaint, 0, 0, 0, "", "Repaint"},
        {15, 0, 0, 0, "", "15"},
    };
    for (const Case& c : cases)
    {
        Event* event = NewEvent(c.type, c.modifiers, c.keyCode);
        FakeOf(event).character = c.character;
        FakeOf(event).commandName = c.command;
        // Every case gets the position, but only the mouse event may print it, so the other rows
        // also check that it is left out.
        FakeOf(event).mousePosition = KorvaEngine::Vector2{3.0f, 4.0f};
        EXPECT_EQ(VelmirStringToUTF8(event->ToString()), c.expected);
    }
}
} // namespace IMGUIModuleTests
