// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The colour and float tween records and the tween runner.
#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UITweens.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaEngine::Color;
using KorvaUI::ColorTween;
using KorvaUI::FloatTween;

// Channels are compared one by one, so a failure names the channel that is off. The tolerance
// absorbs float rounding in the interpolation.
void ExpectColor(const Color& actual, const Color& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-6f);
    EXPECT_NEAR(actual.g, expected.g, 1e-6f);
    EXPECT_NEAR(actual.b, expected.b, 1e-6f);
    EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

// Tweens built here report to the shared colour and float listeners. Each value a tween applies is
// appended to UITestColors() or UITestFloats(), so the tests judge a tween by the values recorded
// and by how many there are.
class UITweensTest : public UITest
{
protected:
    // The tween ignores the time scale and already has its listener, so applying a fraction to it
    // adds one entry to UITestColors().
    static ColorTween MakeColor(Color start, Color target, int32_t mode, float duration)
    {
        ColorTween tween{};
        tween.startColor = start;
        tween.targetColor = target;
        tween.tweenMode = mode;
        tween.duration = duration;
        tween.ignoreTimeScale = true;
        tween.AddValueListener(UITestColorListener());
        return tween;
    }
    static FloatTween MakeFloat(float start, float target, float duration)
    {
        FloatTween tween{};
        tween.startValue = start;
        tween.targetValue = target;
        tween.duration = duration;
        tween.ignoreTimeScale = true;
        tween.AddValueListener(UITestFloatListener());
        return tween;
    }
    // A driver needs a script component to run its coroutine on. This one sits on a new object of
    // its own, so a test can deactivate the host without touching anything else.
    KorvaEngine::ScriptBehaviour* Host(const char* name)
    {
        return Add<KorvaEngine::ScriptBehaviour>(*Make(name), UITestClass(kUITestNamespace, "TestElement"));
    }
};

TEST_F(UITweensTest, ColorFractionsKeepTheChannelsTheModeLeavesAlone)
{
    struct Case
    {
        const char* what;
        Color start, target;
        int32_t mode;
        float fraction;
        Color expected;
    };
    const Case cases[] = {
        {"alpha only keeps the start's rgb", {1, 0, 0, 0}, {0, 1, 0, 1}, KorvaUI::kColorTweenAlphaOnly, 0.5f, {1, 0, 0, 0.5f}},
        {"rgb only keeps the start's alpha",
         {0, 0, 0, 1},
         {1, 1, 1, 0},
         KorvaUI::kColorTweenRgbOnly,
         0.25f,
         {0.25f, 0.25f, 0.25f, 1}},
        {"beyond 1 is the target", {0, 0, 0, 0}, {1, 0.5f, 0.25f, 1}, KorvaUI::kColorTweenAll, 1.7f, {1, 0.5f, 0.25f, 1}},
        {"below 0 is the start",
         {0.5f, 0.5f, 0.5f, 0.5f},
         {1, 1, 1, 1},
         KorvaUI::kColorTweenAll,
         -0.2f,
         {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The list is shared by the cases, so without this the size check below would fail from
        // the second case on.
        UITestColors().clear();
        ColorTween tween = MakeColor(c.start, c.target, c.mode, 1.0f);
        // The fraction is passed in directly and no time runs, so the duration of 1 does not
        // affect the result.
        tween.ApplyFraction(c.fraction);
        ASSERT_EQ(UITestColors().size(), 1u);
        ExpectColor(UITestColors()[0], c.expected);
    }
}

TEST_F(UITweensTest, FloatFractionsAreClamped)
{
    const struct
    {
        // From 10 to 20, a fraction of 0.25 gives 10 + 0.25 * 10 = 12.5. A fraction of 1.7 is held
        // at 1 and gives 20, and -0.2 is held at 0 and gives 10.
        float fraction;
        float expected;
    } cases[] = {{0.25f, 12.5f}, {1.7f, 20.0f}, {-0.2f, 10.0f}};
    FloatTween tween = MakeFloat(10.0f, 20.0f, 1.0f);
    for (const auto& c : cases)
        tween.ApplyFraction(c.fraction);
    ASSERT_EQ(UITestFloats().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(UITestFloats()[i], cases[i].expected);
}

TEST_F(UITweensTest, ARecordWithoutListenersInvokesNothingUntilOneIsAdded)
{
    FloatTween tween{};
    // Only the target is set. The start stays 0, so half way is 0.5.
    tween.targetValue = 1.0f;
    EXPECT_FALSE(tween.HasTarget());
    // With no listener there is nobody to call, so the value is dropped and not kept for a
    // listener added later.
    tween.ApplyFraction(0.5f);
    EXPECT_TRUE(UITestFloats().empty());
    tween.AddValueListener(UITestFloatListener());
    EXPECT_TRUE(tween.HasTarget());
    tween.ApplyFraction(0.5f);
    EXPECT_EQ(UITestFloats(), std::vector<float>({0.5f}));
}

TEST_F(UITweensTest, ADurationOfZeroAppliesTheEndOnTheFirstStep)
{
    FloatTween tween = MakeFloat(0.0f, 4.0f, 0.0f);
    KorvaUI::TweenCoroutine* routine = KorvaUI::TweenCoroutine::New(VelmirValueBox(KorvaUI::GetUIClasses().floatTween, &tween));
    // False means the routine is already finished. The single entry below shows that the end value
    // was applied once, with no step at the start value of 0 before it.
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_EQ(UITestFloats(), std::vector<float>({4.0f}));
}

TEST_F(UITweensTest, ATweenOnAnInactiveHostEndsAtOnce)
{
    KorvaEngine::ScriptBehaviour* host = Host("Host");
    // The object has to be inactive before the tween starts, because the case under test is a
    // start on a host that cannot run coroutines.
    host->get_gameObject()->SetActive(false);
    KorvaUI::TweenDriver* driver = KorvaUI::TweenDriver::New();
    driver->Init(host);
    driver->StartFloatTween(MakeFloat(0.0f, 3.0f, 2.0f));
    EXPECT_EQ(UITestFloats(), std::vector<float>({3.0f}));
    // The driver keeps no running tween, although the duration was 2 seconds: the end value was
    // applied inside the start call itself.
    EXPECT_EQ(driver->m_Tween, nullptr);
}

TEST_F(UITweensTest, ATweenAdvancesByUnscaledTimeUntilItsDuration)
{
    KorvaUI::TweenDriver* driver = KorvaUI::TweenDriver::New();
    driver->Init(Host("Host"));
    Frame(1.0);
    Frame(1.5); // unscaled delta 0.5
    driver->StartFloatTween(MakeFloat(0.0f, 1.0f, 1.0f));
    Frame(2.0);
    Frame(2.5);
    // One value from the start and two from the frames make three, so one of these three frames
    // adds nothing: the finished tween no longer reports.
    Frame(3.0);
    ASSERT_EQ(UITestFloats().size(), 3u);
    EXPECT_FLOAT_EQ(UITestFloats()[0], 0.5f); // the first step runs when the coroutine starts
    EXPECT_FLOAT_EQ(UITestFloats()[1], 1.0f); // elapsed reached the duration: clamped
    EXPECT_FLOAT_EQ(UITestFloats()[2], 1.0f); // the final step applies the end
}

TEST_F(UITweensTest, ASecondTweenStopsTheFirstBeforeItsEnd)
{
    KorvaUI::TweenDriver* driver = KorvaUI::TweenDriver::New();
    driver->Init(Host("Host"));
    Frame(1.0);
    Frame(1.1);
    // The last frame delta is 0.1, so the step taken at the start is 0.1 / 10 = 0.01 of the way
    // from 0 to 1.
    driver->StartFloatTween(MakeFloat(0.0f, 1.0f, 10.0f));
    // A duration of 0 ends this tween within its own start call, which leaves the two frames below
    // to reveal a first tween that was still running.
    driver->StartFloatTween(MakeFloat(100.0f, 200.0f, 0.0f));
    Frame(1.2);
    Frame(1.3);
    // The first tween applied one step below its end; the second ran to its end; nothing reached the first's 1.
    ASSERT_EQ(UITestFloats().size(), 2u);
    EXPECT_LT(UITestFloats()[0], 1.0f);
    EXPECT_FLOAT_EQ(UITestFloats()[1], 200.0f);
}

TEST_F(UITweensTest, StartingWithoutContainerWarnsAndDoesNothing)
{
    KorvaUI::TweenDriver* driver = KorvaUI::TweenDriver::New();
    // The capture has to exist before the start call, since the warning is logged during that
    // call.
    LogCapture log;
    driver->StartFloatTween(MakeFloat(0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(log.Contains("coroutine container is not configured")) << log.Text();
    EXPECT_TRUE(UITestFloats().empty());
}
} // namespace
} // namespace UITests
