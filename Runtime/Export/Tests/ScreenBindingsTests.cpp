// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ScreenBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Platform/iOS/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/File/WellKnownFolders.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Runs the screen bindings against a real screen manager. The display state and the pending
// screenshot are global, so they are put back around each test to keep one test's values out of
// the next.
class ScreenBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        VelmirDomain* domain = VelmirInitializeRootDomain("ScreenBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterScreenBindings();
        // The display state is reset before the screen manager is created, so the manager does not
        // start from the surface an earlier test reported.
        GetDisplayState() = DisplayState{};
        CreateScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        GetDisplayState() = DisplayState{};
        ClearPendingScreenshot();
        VelmirRuntimeShutdown();
    }

    using CaptureFunction = void (*)(VelmirString*, int32_t, int32_t);
    // Looks the binding up by its managed name and calls it as a plain function. The assertion
    // leaves only this helper, so a failed lookup does not stop the calling test.
    static void Capture(const char* name, int32_t superSize)
    {
        auto capture =
            reinterpret_cast<CaptureFunction>(VelmirLookupInternalCall("KorvaEngine.ScreenCapture::CaptureScreenshot"));
        ASSERT_NE(capture, nullptr);
        capture(VelmirStringNew(name), superSize, 0);
    }
};

TEST_F(ScreenBindingsTest, ScreenAndCursorReadTheScreenManager)
{
    // The reported surface must reach managed code through the screen manager: 1334 is read back
    // as the width and 750 as the height.
    ReportDisplaySurface(1334, 750, kLandscapeLeft);
    EXPECT_EQ(KorvaEngine::Screen::get_width(), GetScreenManager().GetWidth());
    EXPECT_EQ(KorvaEngine::Screen::get_width(), 1334);
    EXPECT_EQ(KorvaEngine::Screen::get_height(), 750);
    EXPECT_EQ(KorvaEngine::Screen::get_dpi(), GetScreenManager().GetDPI());
    EXPECT_EQ(KorvaEngine::Cursor::get_lockState(), 0);
    GetScreenManager().SetCursorLockMode(kCursorLockLocked);
    EXPECT_EQ(KorvaEngine::Cursor::get_lockState(), kCursorLockLocked);
}

TEST_F(ScreenBindingsTest, CaptureScreenshotRecordsTheRequestWithAClampedSuperSize)
{
    // The stored factor is held within 0 to 16: 40 comes down to 16, -2 goes up to 0, and 16, 3
    // and 0 stay as they are.
    const struct
    {
        int32_t requested;
        int32_t stored;
    } kCases[] = {{40, 16}, {16, 16}, {3, 3}, {0, 0}, {-2, 0}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.requested);
        Capture("shot.png", c.requested);
        EXPECT_TRUE(GetPendingScreenshot().pending);
        EXPECT_EQ(GetPendingScreenshot().superSize, c.stored);
    }
    // The last case left this request pending. A bare file name is placed under the documents
    // folder.
    EXPECT_EQ(GetPendingScreenshot().path, std::string(GetDocumentsFolder().c_str()) + "/shot.png");
    // A new request replaces the one pending.
    Capture("second.png", 1);
    EXPECT_EQ(GetPendingScreenshot().path, std::string(GetDocumentsFolder().c_str()) + "/second.png");
}

TEST_F(ScreenBindingsTest, ANameLeadingOutsideTheDocumentsFolderIsRefused)
{
    // What counts is where the path ends up, not whether it contains "..". "shots/../shot.png"
    // steps back into the folder and is accepted, while "shots/../../escape.png" climbs one level
    // above it and is refused.
    const struct
    {
        const char* name;
        bool accepted;
    } kCases[] = {{"../escape.png", false},
                  {"/tmp/escape.png", false},
                  {"shots/../../escape.png", false},
                  {"", false},
                  {"..", false},
                  {"shots/day1.png", true},
                  {"shots/../shot.png", true},
                  {"./shot.png", true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a request accepted in one case would still be pending in the next and hide
        // a refusal.
        ClearPendingScreenshot();
        LogCapture log;
        Capture(c.name, 1);
        EXPECT_EQ(GetPendingScreenshot().pending, c.accepted);
        const std::string refusal = std::string("Screen capture refused the file name '") + c.name +
                                    "': it does not name a file inside the documents folder";
        // Checked in both directions: a refused name must be logged exactly as it was given, and
        // an accepted one must not produce the message.
        EXPECT_EQ(log.Contains(refusal.c_str()), !c.accepted) << log.Text();
    }
}

TEST_F(ScreenBindingsTest, NotificationHelperFreesTheRecordsOnceAndIgnoresNull)
{
    using Destroy = void (*)(void*);
    auto destroyLocal = reinterpret_cast<Destroy>(VelmirLookupInternalCall("KorvaEngine.iOS.NotificationHelper::DestroyLocal"));
    auto destroyRemote = reinterpret_cast<Destroy>(VelmirLookupInternalCall("KorvaEngine.iOS.NotificationHelper::DestroyRemote"));
    ASSERT_NE(destroyLocal, nullptr);
    ASSERT_NE(destroyRemote, nullptr);
    // Compared with a starting count, so records alive before this test do not matter.
    const int before = GetLiveScriptNotificationCount();
    ShellNotification* local = NewScriptNotification(ShellNotification{"title", "body", false});
    ShellNotification* remote = NewScriptNotification(ShellNotification{"alert", "payload", true});
    EXPECT_EQ(GetLiveScriptNotificationCount(), before + 2);
    // Each record is freed by one destroy call, which takes the count from before + 2 back to
    // before. The two null calls must not lower it further.
    destroyLocal(local);
    destroyRemote(remote);
    destroyLocal(nullptr);
    destroyRemote(nullptr);
    EXPECT_EQ(GetLiveScriptNotificationCount(), before);
}
} // namespace
