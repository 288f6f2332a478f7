// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The splash screen's timing: the engine logo alone, minimum logo durations, pausing, fades, bad settings, and the
// background colour, image crop and logo fitting.
#include "Runtime/Camera/SplashScreen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
// Drives the splash screen's state machine with a fake clock, so that phase boundaries can be
// checked to the millisecond without waiting. The fixture installs the clock, a logo resolver and
// its own player settings, and resets the splash before and after each test because its state is
// global. A test fills the settings, calls BeginSplashScreen with the clock at 100, then moves
// through time with At, which sets the clock, runs one update and returns the state. The last test
// adds a stub VR device that takes over the splash.
double s_SplashTestNow = 0.0;
double SplashTestClock()
{
    return s_SplashTestNow;
}

// The two IDs only have to differ from each other and from 99, which a test uses as a sprite that
// does not resolve.
constexpr int32_t kEngineLogoSprite = 7001;
constexpr int32_t kProjectLogoSprite = 7002;
RenderTestTexture* s_SplashTestTexture = nullptr;

bool ResolveSplashTestLogo(int32_t sprite, SplashLogoImage* out)
{
    // For an unknown sprite `out` is left untouched and the result is false.
    if (sprite != kEngineLogoSprite && sprite != kProjectLogoSprite)
        return false;
    out->texture = s_SplashTestTexture;
    out->aspect = 2.0f;
    return true;
}
int32_t SplashTestEngineLogo()
{
    return kEngineLogoSprite;
}

class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_SplashTestNow = 100.0;
        s_SplashTestTexture = CreateTestTexture();
        SetSplashClock(&SplashTestClock);
        SetSplashLogoResolver(&ResolveSplashTestLogo, &SplashTestEngineLogo);
        SetManagerInTable(kManagerPlayerSettings, &*m_Settings);
        ResetSplashScreen();
    }
    void TearDown() override
    {
        // The splash is reset while its hooks are still in place, and the texture is destroyed
        // last, when the resolver that hands it out is gone.
        ResetSplashScreen();
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        SetSplashLogoResolver(nullptr, nullptr);
        SetSplashClock(nullptr);
        DestroyTestObject(s_SplashTestTexture);
    }
    SplashScreenSettings& Splash() { return m_Settings->GetSplashScreen(); }
    void AddLogo(int32_t sprite, float duration)
    {
        // The duration is stored exactly as given, even if negative or NaN; the splash code has to
        // deal with it.
        SplashScreenLogo logo;
        logo.logo = PPtr<Sprite>(InstanceID(sprite));
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    // The state after advancing the clock to `t` seconds after the start.
    SplashScreenState At(double t)
    {
        // `t` counts from 100, the clock value SetUp leaves, so it is the elapsed time only if the
        // splash began at that value.
        s_SplashTestNow = 100.0 + t;
        UpdateSplashScreen();
        return GetSplashScreenState();
    }

    SettingsTestObject<PlayerSettings> m_Settings;
};

TEST_F(SplashScreenTest, WithoutLogosTheEngineLogoShowsAloneForTwoSecondsThenFades)
{
    Splash().m_SplashScreenLogoStyle = 0;
    BeginSplashScreen();
    // -1 stands for the engine logo shown alone, with no entry of the settings' list behind it.
    EXPECT_EQ(GetSplashLogoIndex(), -1);
    EXPECT_EQ(GetSplashLogoTexture(), s_SplashTestTexture);
    EXPECT_EQ(GetSplashLogoColor().r, 0.0f); // dark logo for style 0
    EXPECT_EQ(At(1.999), kSplashShowingLogos);
    // The end of a phase belongs to the next one: at exactly 2.0 the fade has begun, and 0.5 s
    // later, at 2.5, the splash is done.
    EXPECT_EQ(At(2.0), kSplashFadingOut);
    EXPECT_EQ(At(2.499), kSplashFadingOut);
    EXPECT_FALSE(IsSplashScreenFinished());
    EXPECT_EQ(At(2.5), kSplashDone);
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, ShortAndBrokenDurationsShowForTwoSeconds)
{
    AddLogo(kProjectLogoSprite, 0.5f);
    AddLogo(kProjectLogoSprite, -3.0f);
    // NaN compares false with every number, so a plain "less than the minimum" check would let it
    // through.
    AddLogo(kProjectLogoSprite, std::nanf(""));
    AddLogo(99, 3.0f); // a sprite that does not resolve: its time passes with nothing drawn
    BeginSplashScreen();
    // The first three logos get 2 s each and start at 0, 2 and 4. The fourth keeps its valid 3 s
    // and runs from 6 to 9, and the fade ends at 9.5.
    EXPECT_EQ(GetSplashPhaseDuration(), 2.0);
    EXPECT_EQ(At(1.9), kSplashShowingLogos);
    EXPECT_EQ(GetSplashLogoIndex(), 0);
    At(2.0);
    EXPECT_EQ(GetSplashLogoIndex(), 1);
    EXPECT_EQ(GetSplashPhaseDuration(), 2.0);
    At(4.0);
    EXPECT_EQ(GetSplashPhaseDuration(), 2.0);
    At(6.0);
    EXPECT_EQ(GetSplashLogoIndex(), 3);
    EXPECT_EQ(GetSplashLogoTexture(), nullptr);
    EXPECT_EQ(At(8.9), kSplashShowingLogos);
    EXPECT_EQ(At(9.0), kSplashFadingOut);
    EXPECT_EQ(At(9.5), kSplashDone);
}

TEST_F(SplashScreenTest, PausingFreezesThePhaseAndAFadeCanStartAtOnce)
{
    AddLogo(kProjectLogoSprite, 2.0f);
    BeginSplashScreen();
    At(1.0);
    SetSplashScreenPaused(true);
    // Paused after 1 s of a 2 s logo, the phase keeps 1 s to run, so resuming at 10 ends it at 11.
    EXPECT_EQ(At(10.0), kSplashShowingLogos);
    SetSplashScreenPaused(false); // the phase started 9 s later
    EXPECT_EQ(At(10.9), kSplashShowingLogos);
    EXPECT_EQ(At(11.0), kSplashFadingOut);
    ResetSplashScreen();
    // The clock goes back before the splash begins again, since the times given to At are measured
    // from 100.
    s_SplashTestNow = 100.0;
    BeginSplashScreen();
    BeginSplashScreenFade();
    EXPECT_TRUE(IsSplashScreenFadingOrDone());
    // The fade began at 0 and not after the logo's 2 s, so it is over at 0.5.
    EXPECT_EQ(At(0.5), kSplashDone);
}

// The release hook is a plain function without a data argument, so its count has to live outside
// the test.
int s_SplashTestReleases = 0;
void CountSplashTestRelease()
{
    ++s_SplashTestReleases;
}

TEST_F(SplashScreenTest, TheEngineLogoIsReleasedOnceAfterTheSplashHasFinished)
{
    s_SplashTestReleases = 0;
    SetSplashEngineLogoRelease(&CountSplashTestRelease);
    BeginSplashScreen();
    EXPECT_EQ(GetSplashLogoTexture(), s_SplashTestTexture);
    EXPECT_EQ(At(2.0), kSplashFadingOut);
    EXPECT_EQ(s_SplashTestReleases, 0);
    // The clock is set directly instead of through At, which would run the update itself and leave
    // nothing for the overlay call to finish.
    s_SplashTestNow = 102.5;
    RenderSplashScreenOverlay(); // the update inside ends the fade, then the logo goes
    EXPECT_EQ(GetSplashScreenState(), kSplashDone);
    EXPECT_EQ(s_SplashTestReleases, 1);
    EXPECT_EQ(GetSplashLogoTexture(), nullptr);
    RenderSplashScreenOverlay();
    EXPECT_EQ(s_SplashTestReleases, 1);
    // TearDown does not clear this hook, so the test does.
    SetSplashEngineLogoRelease(nullptr);
}

TEST_F(SplashScreenTest, ADisabledSplashCountsAsFinishedWithoutStarting)
{
    Splash().m_ShowKorvaSplashScreen = false;
    EXPECT_FALSE(IsSplashScreenEnabled());
    // Finished is true although the state stays at not started, so code that waits for the end
    // must ask this function and not compare the state.
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_EQ(GetSplashScreenState(), kSplashNotStarted);
}

TEST_F(SplashScreenTest, BackgroundColourCropAndLogoFit)
{
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.3f);
    Splash().m_SplashScreenOverlayOpacity = 1.0f;
    Splash().m_SplashScreenLogoStyle = 0;
    const ColorRGBAf lighter = GetSplashBackgroundColor(Splash(), false);
    // k is 1 - 0.625 = 0.375, so red 0.2 becomes 0.375 + 0.2 * 0.625 = 0.5. Alpha comes out as 1,
    // whatever the setting's 0.3 says.
    const float k = 1.0f - 0.5f / 0.8f;
    EXPECT_FLOAT_EQ(lighter.r, k + 0.2f * (1.0f - k));
    EXPECT_EQ(lighter.a, 1.0f);
    EXPECT_EQ(GetSplashBackgroundColor(Splash(), true).r, 1.0f);

    Splash().m_SplashScreenBackgroundLandscapeAspect = 2.0f;
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0, 0, 1, 1);
    EXPECT_EQ(GetSplashBackgroundUVRect(Splash(), 200, 100), Rectf(0, 0, 1, 1)); // exactly the image's aspect
    // A 2:1 image on a square screen shows half its width: 1 / 2 = 0.5, centred by starting at (1
    // - 0.5) / 2 = 0.25.
    EXPECT_EQ(GetSplashBackgroundUVRect(Splash(), 100, 100), Rectf(0.25f, 0, 0.5f, 1));

    // A 2:1 logo in a 100 x 100 rectangle at scale 0.8: 80 x 40, centred.
    EXPECT_EQ(FitSplashLogo(Rectf(0, 0, 100, 100), 2.0f, 0.8f, 1.0f, false), Rectf(10, 30, 80, 40));
    // The last argument changes only y, from 30 to 20; the size and x stay.
    EXPECT_EQ(FitSplashLogo(Rectf(0, 0, 100, 100), 2.0f, 0.8f, 1.0f, true), Rectf(10, 20, 80, 40));
}
} // namespace

namespace
{
// A VR device that shows the splash screen itself; nothing else of it is used.
class SplashShowingVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 1.0f; }
    Matrix4x4f GetEyeViewMatrix(int) const override { return Matrix4x4f::identity; }
    Matrix4x4f GetEyeProjectionMatrix(int) const override { return Matrix4x4f::identity; }
    void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const override { view = projection = Matrix4x4f::identity; }
    void CameraWillCull(const Camera&, Matrix4x4f&, Matrix4x4f&) override {}
    bool GetEyeViewport(int, const Rectf&, Rectf&) const override { return false; }
    float GetRenderScale() const override { return 1.0f; }
    bool SupportsSinglePass(const Camera&) const override { return false; }
    bool GetSeparation(float&) const override { return false; }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
    // The answer the test depends on; the other overrides return neutral values or do nothing.
    bool ShowsSplashScreen() const override { return true; }
};
} // namespace

TEST_F(SplashScreenTest, AVRDeviceThatShowsTheSplashItselfEndsItAtTheFirstDraw)
{
    ScopedTestGfxDevice device;
    BeginSplashScreen();
    ASSERT_EQ(GetSplashScreenState(), kSplashShowingLogos);
    SplashShowingVRDevice vr;
    SetVRDevice(&vr);
    // Cleared right before the draw, so that the empty log at the end speaks for DrawSplashScreen
    // alone.
    device->ClearLog();
    DrawSplashScreen(true);
    // `vr` lives on the stack, so the global pointer is cleared before the test returns.
    SetVRDevice(nullptr);
    // The clock never moved, so the device ended the splash and not the usual 2.5 s.
    EXPECT_EQ(GetSplashScreenState(), kSplashDone);
    EXPECT_TRUE(device->GetLog().empty()) << "nothing drawn";
}
