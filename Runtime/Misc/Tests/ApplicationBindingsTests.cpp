// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/ApplicationBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Calls the managed wrappers and internal calls of the application, display and keyboard classes,
// then checks what reached the native shell objects behind them. The fixture starts a runtime for
// each test and shuts it down afterwards; because the shell objects are process-wide, it clears
// them on both sides of a test. Work the shell defers sits in its main queue until a test drains
// it. Managed exceptions are turned into this pair of strings so that tests can compare them.
struct Raised
{
    std::string className;
    std::string message;
};

// Gives an empty optional when the call returns normally. Only a raised managed exception is
// caught; any other C++ exception passes through to the test framework.
template <typename F> std::optional<Raised> CatchManaged(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        // Class name and message are copied into std::string here, so the result does not depend
        // on the managed exception object later. Namespace "System" and class
        // "ArgumentNullException" become "System.ArgumentNullException"; a null message becomes
        // empty text.
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        VelmirString* message = raised.GetException()->m_Message;
        return Raised{std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass),
                      message != nullptr ? VelmirStringToUTF8(message) : ""};
    }
    return std::nullopt;
}

// At file level because the handler is a plain function pointer with no place for a context. SetUp
// empties it, so values do not carry over between tests.
std::vector<int32_t> s_FrameRateChanges;
void OnFrameRateChange(int32_t value)
{
    s_FrameRateChanges.push_back(value);
}

class ApplicationBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assembly is registered before the domain opens it by name. A failed ASSERT leaves
        // SetUp and skips the test body, but TearDown still runs.
        KorvaEngine::RegisterCoreModuleAssembly();
        VelmirDomain* domain = VelmirInitializeRootDomain("ApplicationBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterApplicationBindings();
        ClearShellOpenedURLs();
        KeyboardDelegate::Destroy();
        // Runs whatever is still queued now, so that it cannot act in the middle of this test.
        ShellMainQueue::Get().Drain();
        s_FrameRateChanges.clear();
    }
    void TearDown() override
    {
        // The handler is removed before the rate goes back to -1, so this reset is not recorded as
        // a change.
        SetFrameRateChangeHandler(nullptr);
        SetTargetFrameRateValue(-1);
        ResetDisplayListCache();
        ShellDisplays::Get().Reset();
        KeyboardDelegate::Destroy();
        ShellMainQueue::Get().Drain();
        ClearShellOpenedURLs();
        // Last, after the shell state that the tests filled has been dropped.
        VelmirRuntimeShutdown();
    }
};

TEST_F(ApplicationBindingsTest, PlatformDataPathAndPlayingState)
{
    using KorvaEngine::Application;
    EXPECT_EQ(Application::get_platform(), 8);
    EXPECT_FALSE(Application::get_isEditor());
    EXPECT_EQ(Application::get_isPlaying(), IsApplicationPlaying());
    // The expectation is built from the same contents path, so the test does not depend on where
    // the program is installed.
    const core::string contents = GetFileSystem() != nullptr ? GetFileSystem()->GetApplicationContentsPath() : core::string();
    EXPECT_EQ(VelmirStringToUTF8(Application::get_dataPath()), std::string(JoinPath(contents, "Data").c_str()));
}

TEST_F(ApplicationBindingsTest, OpenURLHandsTheShellExactlyTheText)
{
    // Characters a command interpreter would act on arrive unchanged, as text.
    const char* url = "https://example.org/a?b=1;touch /tmp/x&c=`id`|$(id)";
    KorvaEngine::Application::OpenURL(VelmirStringNew(url));
    // One entry also shows that the text was not split at its semicolon or pipe.
    ASSERT_EQ(GetShellOpenedURLs().size(), 1u);
    EXPECT_EQ(GetShellOpenedURLs()[0], url);
}

TEST_F(ApplicationBindingsTest, TargetFrameRateIsStoredAndToldToTheShell)
{
    SetFrameRateChangeHandler(&OnFrameRateChange);
    KorvaEngine::Application::set_targetFrameRate(45);
    EXPECT_EQ(GetTargetFrameRate(), 45);
    // Comparing the whole vector proves a single notification as well as its value.
    EXPECT_EQ(s_FrameRateChanges, (std::vector<int32_t>{45}));
}

TEST_F(ApplicationBindingsTest, DisplaySizesComeFromTheDisplayEntryAndANullDisplayLeavesTheOutputs)
{
    using SizeFunction = void (*)(void*, int32_t*, int32_t*);
    for (const char* name : {"KorvaEngine.Display::GetSystemExtImpl", "KorvaEngine.Display::GetRenderingExtImpl"})
    {
        SCOPED_TRACE(name);
        // Looked up by name and called directly, because the test passes raw pointers that no
        // Display object wraps. The cast must match the registered function's signature.
        auto size = reinterpret_cast<SizeFunction>(VelmirLookupInternalCall(name));
        ASSERT_NE(size, nullptr);
        // Negative and different from each other, so any write to either output would show.
        int32_t width = -5, height = -6;
        size(nullptr, &width, &height);
        EXPECT_EQ(width, -5);
        EXPECT_EQ(height, -6);
        // A display the shell does not list leaves them too.
        size(reinterpret_cast<void*>(0x99), &width, &height);
        EXPECT_EQ(width, -5);
    }

    // The handle 0x51 has to agree in three places: the shell's list, the cached list and the
    // Display object made from it.
    ShellDisplays::Get().SetDisplays({{0x51, 640, 480}});
    const uintptr_t handles[] = {0x51};
    UpdateDisplayListCache(handles, 1);
    KorvaEngine::Display* display = KorvaEngine::Display::New(reinterpret_cast<void*>(0x51));
    EXPECT_EQ(display->get_renderingWidth(), 640);
    EXPECT_EQ(display->get_renderingHeight(), 480);
    EXPECT_EQ(display->get_systemWidth(), 640);
    EXPECT_EQ(display->get_systemHeight(), 480);

    const KorvaEngine::Vector3 relative = KorvaEngine::Display::RelativeMouseAt(KorvaEngine::Vector3(100.5f, 20.0f, 0.0f));
    EXPECT_EQ(relative.x, 0.0f);
    EXPECT_EQ(relative.y, 0.0f);
    EXPECT_EQ(relative.z, 0.0f);
}

TEST_F(ApplicationBindingsTest, AKeyboardConfiguresTheShellKeyboardAndIsFreedOnce)
{
    using KorvaEngine::TouchScreenKeyboard;
    // The live count is process-wide, so the test compares with this starting value instead of
    // assuming zero.
    const int before = GetLiveTouchScreenKeyboardCount();
    // The four flags are, in order, autocorrection, multiline, secure and alert, as the checks
    // below show; 7 is the keyboard type and 10 the character limit.
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(VelmirStringNew("Ann"), 7, false, true, true, false, VelmirStringNew("Your name"), 10);
    EXPECT_EQ(GetLiveTouchScreenKeyboardCount(), before + 1);
    const KeyboardDelegate& shell = KeyboardDelegate::Instance();
    const ShellTextControl& control = shell.GetControl();
    EXPECT_EQ(control.keyboardType, 7);
    EXPECT_EQ(control.autocorrectionType, 1); // autocorrection off
    EXPECT_TRUE(shell.IsMultiline());
    EXPECT_TRUE(control.secure);
    EXPECT_EQ(control.appearance, 0); // no alert
    EXPECT_EQ(shell.GetCharacterLimit(), 10);
    EXPECT_EQ(shell.GetText(), "Ann");
    // The shell shows it before the next frame.
    ProcessShellUIRequests();
    EXPECT_TRUE(control.firstResponder);
    EXPECT_TRUE(keyboard->get_active());
    EXPECT_EQ(keyboard->get_status(), 0);

    // Seven characters fit the limit of ten; the limit drops to three only after the text has been
    // read back.
    keyboard->set_text(VelmirStringNew("Annabel"));
    EXPECT_EQ(VelmirStringToUTF8(keyboard->get_text()), "Annabel");
    keyboard->set_characterLimit(3);
    // The limit is kept twice, in the native keyboard object and in the shell's delegate, and both
    // must follow the setter.
    EXPECT_EQ(static_cast<TouchScreenKeyboardObject*>(keyboard->m_Ptr)->characterLimit, 3);
    EXPECT_EQ(shell.GetCharacterLimit(), 3);
    // Start 1 and length 2: the start is checked on the shell control, the length through the
    // wrapper.
    keyboard->set_selection(KorvaEngine::RangeInt(1, 2));
    EXPECT_EQ(control.selectionStart, 1u);
    EXPECT_EQ(keyboard->get_selection().length, 2);
    // The status changes to 3 at once, while the hide itself waits in the main queue; that is why
    // activity is checked only after the drain.
    keyboard->set_active(false);
    EXPECT_EQ(keyboard->get_status(), 3);
    ShellMainQueue::Get().Drain(); // the delayed hide
    EXPECT_FALSE(keyboard->get_active());

    // Destroyed twice on purpose: a second release would take the count to one below its starting
    // value.
    keyboard->Destroy();
    keyboard->Destroy();
    EXPECT_EQ(GetLiveTouchScreenKeyboardCount(), before);
    // Instance bindings of a destroyed keyboard refuse its zero pointer.
    std::optional<Raised> raised = CatchManaged([&] { keyboard->get_text(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentNullException");
    raised = CatchManaged([&] { keyboard->set_characterLimit(1); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentNullException");
}
} // namespace
