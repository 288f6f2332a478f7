// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellEntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// Checks the shell entry points against the headless shell's own objects: a test calls the engine
// function, then reads the result back through the getters, the simulated displays, the keyboard
// delegate or the logged URLs. The state behind these calls is global to the process, so this
// fixture empties the display cache and the simulated displays before and after each test, and
// other tests clean up inside their bodies. The managed call is tested with a small assembly built
// in code.
class ShellDisplayListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetDisplayListCache();
        ShellDisplays::Get().Reset();
    }
    void TearDown() override
    {
        ResetDisplayListCache();
        ShellDisplays::Get().Reset();
        ResetPlayerPauseState();
    }
    static void Update(const std::vector<uintptr_t>& handles)
    {
        UpdateDisplayListCache(handles.data(), static_cast<int>(handles.size()));
    }
    // Lists the slots up to the count and shows a free one as 0, so the tests can compare
    // positions and gaps as well as handles.
    static std::vector<uintptr_t> Slots()
    {
        std::vector<uintptr_t> slots;
        for (int i = 0; i < GetDisplayCount(); ++i)
        {
            const DisplayRecord* record = GetDisplayRecord(i);
            slots.push_back(record == nullptr ? 0 : record->handle);
        }
        return slots;
    }
};

// Eight handles fill slots 0 to 7; the ninth finds neither a free slot nor room to grow and is
// dropped without disturbing the others.
TEST_F(ShellDisplayListTest, ANinthDisplayIsIgnored)
{
    Update({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(GetDisplayCount(), kMaxDisplays);
    EXPECT_EQ(Slots(), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(IsDisplayListChangedPending());
}

// Follows one gap through its life: 20 leaves slot 1, 40 moves into it, and only then does 50
// extend the list to a fourth slot.
TEST_F(ShellDisplayListTest, ARemovedDisplaysSlotIsReusedBeforeTheCountGrows)
{
    Update({10, 20, 30});
    Update({10, 30});
    EXPECT_EQ(GetDisplayRecord(1), nullptr);
    // The count follows the highest slot in use, and 30 stays in slot 2, so removing 20 does not
    // lower it.
    EXPECT_EQ(GetDisplayCount(), 3);
    Update({10, 30, 40});
    EXPECT_EQ(Slots(), (std::vector<uintptr_t>{10, 40, 30}));
    Update({10, 30, 40, 50});
    EXPECT_EQ(Slots(), (std::vector<uintptr_t>{10, 40, 30, 50}));
}

TEST_F(ShellDisplayListTest, GeometryIsFetchedOncePerChange)
{
    ShellDisplays::Get().SetDisplays({{7, 640, 480}});
    Update({7});
    const DisplayRecord* record = GetDisplayRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->renderingWidth, 640);
    // The second read must come from the cache, which the unchanged query count proves.
    GetDisplayRecord(0);
    EXPECT_EQ(ShellDisplays::Get().GetSizeQueryCount(), 1);
    ShellDisplays::Get().SetDisplays({{7, 800, 600}});
    // Changing the simulated size is not enough; the cached record is refreshed only after this
    // call or a list update.
    DisplaySurfaceRecreated(7);
    EXPECT_EQ(GetDisplayRecord(0)->renderingHeight, 600);
    EXPECT_EQ(ShellDisplays::Get().GetSizeQueryCount(), 2);
    // An update with the very same handle still discards the geometry, so the next read makes the
    // third query.
    Update({7});
    GetDisplayRecord(0);
    EXPECT_EQ(ShellDisplays::Get().GetSizeQueryCount(), 3);
    EXPECT_EQ(GetDisplayRecord(1), nullptr);
    EXPECT_EQ(GetDisplayRecord(-1), nullptr);
}

TEST_F(ShellDisplayListTest, OnlyTheMainDisplayIsActiveAndTheMouseIsOnIt)
{
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    // Starts away from the origin, so the zeros checked below can only come from the call.
    Vector2f position(5, 5);
    EXPECT_EQ(GetRelativeMousePosition(position), 0);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
}

std::vector<uintptr_t> s_ReceivedHandles;
int s_ReceivedCalls = 0;

void RecreateDisplayList(VelmirArray* handles)
{
    ++s_ReceivedCalls;
    s_ReceivedHandles.clear();
    // A null array counts as a call with no handles, so the call count and the contents can be
    // checked separately.
    for (uintptr_t i = 0; handles != nullptr && i < handles->m_Length; ++i)
    {
        uintptr_t value;
        // Copies the element's bytes as one pointer-sized value, which matches the IntPtr elements
        // the array is declared with.
        std::memcpy(&value, VelmirArrayAddressAt(handles, sizeof(value), i), sizeof(value));
        s_ReceivedHandles.push_back(value);
    }
}

// Describes the managed side of the test: a Display class whose single static method takes an
// IntPtr array and is bound to the native function above.
void LoadDisplayTestAssembly(VelmirImage* image)
{
    VelmirClass* intPtr = VelmirClassFromName(VelmirGetCorlib(), "System", "IntPtr");
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Display"}))
        .Method<&RecreateDisplayList>("RecreateDisplayList", VelmirCorlibType(kVelmirCorlibVoid),
                                      {{VelmirClassGetType(VelmirArrayClassGet(intPtr, 1)), "handles"}}, kStatic);
}

TEST_F(ShellDisplayListTest, TheDisplayListReachesTheManagedDisplayClass)
{
    VelmirRegisterAssembly("ShellDisplayTests.dll", &LoadDisplayTestAssembly);
    VelmirDomain* domain = VelmirInitializeRootDomain("ShellDisplayTests");
    ASSERT_NE(domain, nullptr);
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(domain, "ShellDisplayTests.dll");
    ASSERT_NE(assembly, nullptr);
    VelmirClass* display = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "KorvaEngine", "Display");
    ASSERT_NE(display, nullptr);
    void* iterator = nullptr;
    // The class has just one method, so the first one the iterator yields is RecreateDisplayList.
    const VelmirMethod* method = VelmirClassGetMethods(display, &iterator);
    ASSERT_NE(method, nullptr);

    CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The scripting table is shared by the whole process. It is changed only after the assertions
    // that can end the test early, so a failed one cannot leave the test's method behind.
    const ScriptingMethodPtr saved = core.displayRecreateDisplayList;
    core.displayRecreateDisplayList = const_cast<VelmirMethod*>(method);
    Update({0x100, 0x200, 0x300});
    Update({0x100, 0x300});
    // Cleared after the updates, so only the explicit send below is counted.
    s_ReceivedCalls = 0;
    SendDisplayListToScripts();
    // Put back before the runtime shuts down, so the table does not keep a method of a runtime
    // that is gone.
    core.displayRecreateDisplayList = saved;
    VelmirRuntimeShutdown();

    EXPECT_EQ(s_ReceivedCalls, 1);
    // The removed display travels as 0 and is not squeezed out, so 0x300 keeps index 2 on the
    // managed side too.
    EXPECT_EQ(s_ReceivedHandles, (std::vector<uintptr_t>{0x100, 0, 0x300}));
}

// Registers a BuildSettings object as the build settings manager, because SelectRenderingAPI takes
// its list of graphics APIs from there and not from an argument.
class RenderingAPITest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Build = static_cast<BuildSettings*>(Object::CreateByType(TypeOf<BuildSettings>(), TypeOf<BuildSettings>(),
                                                                   kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerBuildSettings, m_Build);
    }
    void TearDown() override { DeleteObjectInstance(m_Build); }
    std::vector<int32_t> Select(std::vector<int32_t> apis, int capacity, bool metal = true)
    {
        // The accessor returns a const list; the cast lets a test replace its contents in place.
        dynamic_array<int32_t>& list = const_cast<dynamic_array<int32_t>&>(m_Build->GetGraphicsAPIs());
        list.clear();
        for (int32_t api : apis)
            list.push_back(api);
        // Room for eight codes, so the capacity a test passes must not exceed 8.
        int32_t codes[8] = {};
        const int count = SelectRenderingAPI(capacity, codes, metal);
        return std::vector<int32_t>(codes, codes + count);
    }
    BuildSettings* m_Build = nullptr;
};

TEST_F(RenderingAPITest, TranslatesSupportedEntriesWithinTheCapacity)
{
    EXPECT_EQ(Select({16, 11}, 2), (std::vector<int32_t>{4, 3}));
    // 17 has no shell code and is skipped, which leaves nothing written and brings in the fallback
    // 2, just as the empty list does.
    EXPECT_EQ(Select({17}, 2), (std::vector<int32_t>{2}));
    EXPECT_EQ(Select({}, 2), (std::vector<int32_t>{2}));
    // With capacity 1 the walk ends after the first entry: 8 becomes 2, and 11 and 16 are not
    // reached.
    EXPECT_EQ(Select({8, 11, 16}, 1), (std::vector<int32_t>{2}));
    EXPECT_EQ(Select({11, 8}, 1), (std::vector<int32_t>{3}));
    // Without the Metal layer the shell offers OpenGL ES only.
    EXPECT_EQ(Select({16, 11}, 2, false), (std::vector<int32_t>{3}));
}

TEST_F(RenderingAPITest, ClosingTheWebViewResumesThePlayer)
{
    // Sets the paused state directly, so the running state checked below must come from closing
    // the web view.
    WritePlayerPauseState(kPlayerPaused);
    WebViewClose();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    ResetPlayerPauseState();
}

TEST(ShellFrameRate, BelowOneMeansThirty)
{
    for (int32_t value : {0, -1})
    {
        // Must come before the checks: for 0 or below the preferred rate is taken from the stored
        // target, not from the argument alone.
        SetTargetFrameRateValue(value);
        EXPECT_EQ(GetTargetFrameRate(), 30);
        EXPECT_EQ(PreferredFramesPerSecond(value, 60), 30);
    }
    SetTargetFrameRateValue(120);
    EXPECT_EQ(GetTargetFrameRate(), 120);
    // The screen maximum caps only the timer's rate, min(60, 120) = 60; the stored target stays
    // 120.
    EXPECT_EQ(PreferredFramesPerSecond(120, 60), 60);
    // Leaves a value below 1, so later code in the process reads the default of 30 again.
    SetTargetFrameRateValue(-1);
}

TEST(ShellKeyboardBindings, TheEngineDrivesTheShellKeyboardDelegate)
{
    // The delegate is shared by the process, so one left from earlier would hide whether the
    // request creates it.
    KeyboardDelegate::Destroy();
    ProcessShellUIRequests();
    EXPECT_EQ(KeyboardDelegate::Existing(), nullptr); // no request, no keyboard
    EXPECT_EQ(GetKeyboardStatus(), 2);
    CreateTouchScreenKeyboard(1, false, true, false, false, "hello", "name", 4);
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->IsMultiline());
    EXPECT_EQ(keyboard->GetCharacterLimit(), 4);
    // Five characters remain although the limit is 4.
    EXPECT_EQ(GetKeyboardText(), "hello"); // the initial text is not cut
    // Creating the keyboard only raises the request; the control gets focus when
    // ProcessShellUIRequests runs.
    EXPECT_FALSE(keyboard->GetControl().firstResponder);
    ProcessShellUIRequests();
    EXPECT_TRUE(keyboard->GetControl().firstResponder); // shown at the next frame
    EXPECT_TRUE(GetKeyboardActive());
    EXPECT_EQ(GetKeyboardStatus(), 0);
    SetKeyboardText("ab");
    // Selects the "b" of "ab": start 1, length 1.
    SetKeyboardSelection(1, 1);
    int32_t start = 0, length = 0;
    GetKeyboardSelection(start, length);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 1);
    SetKeyboardCharacterLimit(1);
    EXPECT_EQ(keyboard->GetCharacterLimit(), 1);
    SetKeyboardActive(false);
    // The status changes at once, while hiding waits in the main queue, so the active flag is
    // checked only after the queue is drained.
    EXPECT_EQ(GetKeyboardStatus(), 3);
    ShellMainQueue::Get().Drain(); // the delayed hide
    EXPECT_FALSE(GetKeyboardActive());
    KeyboardTextInputLostFocus(); // ended already: the status stays
    EXPECT_EQ(GetKeyboardStatus(), 3);
    KeyboardDelegate::Destroy();
    // Runs whatever is still queued, so it cannot spill into a later test.
    ShellMainQueue::Get().Drain();
}

// The position in this array is the expected number, so reordering it changes what is tested.
TEST(ShellCalendars, ElevenIdentifiersMapBothWays)
{
    const char* const expected[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                    "japanese",  "roc",      "persian", "indian", "iso8601"};
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(CalendarNumberToIdentifier(i), expected[i]);
        EXPECT_EQ(CalendarIdentifierToNumber(expected[i]), i);
    }
    EXPECT_EQ(CalendarNumberToIdentifier(11), "");
    // A name outside the table gives -1, which no valid number can be.
    EXPECT_EQ(CalendarIdentifierToNumber("coptic"), -1);
}

TEST(ShellNotifications, AreKeptInArrivalOrderUntilDestroyed)
{
    ReceiveLocalNotification({"a", "first", false});
    ReceiveLocalNotification({"b", "second", false});
    ReceiveRemoteNotification({"r", "remote", false});
    ASSERT_EQ(GetLocalNotifications().size(), 2u);
    EXPECT_EQ(GetLocalNotifications()[1].body, "second");
    // The notification was passed with the flag false, so receiving it as remote is what sets it.
    EXPECT_TRUE(GetRemoteNotifications()[0].remote);
    DestroyLocalNotification(0);
    // Only one notification is left, so index 5 is out of range and must change nothing.
    DestroyLocalNotification(5);
    ASSERT_EQ(GetLocalNotifications().size(), 1u);
    EXPECT_EQ(GetLocalNotifications()[0].title, "b");
    // The next one has moved down to index 0. Removing it also empties the shared list for other
    // tests.
    DestroyLocalNotification(0);
    DestroyRemoteNotification(0);
    EXPECT_TRUE(GetRemoteNotifications().empty());
}

TEST(ShellWebView, TheErrorPageEscapesTheDescriptionAndOpenURLOnlyLogs)
{
    // Covers the five characters with a meaning in HTML. The ampersands of the expected entities
    // are not escaped a second time.
    EXPECT_EQ(WebViewErrorPage("<script>alert('x') & \"y\"</script>"),
              "<html><center><font size=+5 color='red'>An error occurred:<br>&lt;script&gt;alert(&#39;x&#39;) &amp; "
              "&quot;y&quot;&lt;/script&gt;"
              "</font></center></html>");
    // The record of opened URLs outlives a test, so it is cleared before the count is checked and
    // again at the end.
    ClearShellOpenedURLs();
    ApplicationOpenURL("https://example.invalid/page");
    ASSERT_EQ(GetShellOpenedURLs().size(), 1u);
    EXPECT_EQ(GetShellOpenedURLs()[0], "https://example.invalid/page");
    ClearShellOpenedURLs();
}
} // namespace
