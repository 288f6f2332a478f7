// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/TouchInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/ShellInputEntryPoints.h"
#include "Runtime/Input/Tests/FakeTouchInputPlatform.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"

namespace TouchInputTests
{
namespace
{
// Absolute margin for values that go through scaling or through a subtraction of timestamps, such
// as 1.1 - 1.0 stored as a float.
constexpr float kTolerance = 1e-4f;
// Where the mouse is expected once the last finger is gone. It is compared exactly, since no
// scaling applies to it.
constexpr float kOffScreen = std::numeric_limits<float>::max();

// A 100 x 200 point view on a 200 x 400 pixel screen: one point is two pixels.
class TouchInputTest : public testing::Test
{
protected:
    // The fake platform is installed before the touch input starts, and the GUI queue is emptied
    // last, so every test counts events from zero.
    void SetUp() override
    {
        // GetDisplayState hands out shared state that the next lines overwrite, so a copy is kept
        // for TearDown to put back.
        m_SavedDisplay = GetDisplayState();
        GetDisplayState().currentWidth = 200;
        GetDisplayState().currentHeight = 400;
        m_Platform.mainView = &m_MainView;
        SetTouchInputPlatform(&m_Platform);
        InitializeTouchInput();
        GetGUIEventManager().Clear();
    }
    // The input is shut down while the fake platform and the touches still exist. Only then are
    // the touches that a test left in m_Live released.
    void TearDown() override
    {
        ShutdownTouchInput();
        for (PlatformTouch* touch : m_Live)
            touch->Release();
        SetTouchInputPlatform(nullptr);
        // A mode is set for a view's address, and these views die with the fixture. Setting mode 2
        // here keeps a test's choice from reaching a later view at the same address.
        SetViewTouchMode(&m_Toolbar, 2);
        SetViewTouchMode(&m_Overlay, 2);
        GetGUIEventManager().Clear();
        GetDisplayState() = m_SavedDisplay;
    }

    // The shell's side: fingers it tracks, the events it sends with every live finger as the event's full set.
    PlatformTouch* Begin(float x, float y, double time, TouchView* view = nullptr)
    {
        // The fixture holds one reference to the new touch. End gives it back, or TearDown does
        // for fingers that are still down.
        PlatformTouch* touch = PlatformTouch::Create(view != nullptr ? view : &m_MainView);
        // Equal locations mean that a finger that has just landed reports no movement.
        touch->windowLocation = touch->previousWindowLocation = Vector2f(x, y);
        touch->timestamp = time;
        // The touch has to be listed before Send, because Send passes m_Live as the full set and a
        // touch missing from that set counts as lost.
        m_Live.push_back(touch);
        Send(kTouchPhaseBegan, {touch});
        return touch;
    }
    // Updates the touch object in place, as one finger keeps one object from its landing to its
    // lifting, then reports it as moved.
    void Move(PlatformTouch* touch, float x, float y, double time)
    {
        // The old location is saved before the next line overwrites it.
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = Vector2f(x, y);
        touch->timestamp = time;
        Send(kTouchPhaseMoved, {touch});
    }
    // Lifts the finger where it last was. The touch must still be in m_Live: for an unknown touch
    // std::find returns end(), which must not be passed to erase.
    void End(PlatformTouch* touch, double time)
    {
        // Without this the end event would carry the movement of the last Move once more.
        touch->previousWindowLocation = touch->windowLocation;
        touch->timestamp = time;
        Send(kTouchPhaseEnded, {touch});
        // The touch is removed only after Send, so its own end event still has it in the full set.
        // Later events no longer do.
        m_Live.erase(std::find(m_Live.begin(), m_Live.end(), touch));
        touch->Release();
    }
    // Stamps the phase on the touches and calls the entry point that matches it. Only the touches
    // given here are reported as changed; the others appear just in the full set.
    void Send(int32_t phase, std::vector<PlatformTouch*> touches)
    {
        for (PlatformTouch* touch : touches)
            touch->phase = phase;
        // Both sets only point into the vectors, so they are good for the length of this call.
        const TouchSet set = {touches.data(), touches.size()};
        const TouchSet all = {m_Live.data(), m_Live.size()};
        switch (phase)
        {
        case kTouchPhaseBegan:
            KorvaTouchesBegan(set, all);
            break;
        case kTouchPhaseMoved:
            KorvaTouchesMoved(set, all);
            break;
        case kTouchPhaseEnded:
            KorvaTouchesEnded(set, all);
            break;
        // Any phase other than the three above goes out as a cancellation.
        default:
            KorvaTouchesCancelled(set, all);
            break;
        }
    }

    // Plays the end of one frame: publishes, then reads every index from 0 to the count. The
    // result is a copy, so a test can publish again and still hold the earlier frame.
    std::vector<Touch> Publish()
    {
        PublishTouches();
        std::vector<Touch> touches(static_cast<size_t>(GetTouchCount()));
        for (int32_t i = 0; i < GetTouchCount(); ++i)
            EXPECT_TRUE(GetTouch(i, &touches[static_cast<size_t>(i)]));
        return touches;
    }

    // Keeps the order of publication, so a comparison checks the order of the ids as well as their
    // values.
    static std::vector<int32_t> FingerIds(const std::vector<Touch>& touches)
    {
        std::vector<int32_t> ids;
        for (const Touch& touch : touches)
            ids.push_back(touch.fingerId);
        return ids;
    }

    // Empties the queue while reading it, so a second call returns only what was queued since the
    // first.
    static std::vector<GUIEventData> TakeGUIEvents()
    {
        std::vector<GUIEventData> events;
        GUIEventData event;
        while (GetGUIEventManager().PopFront(&event))
            events.push_back(event);
        return events;
    }

    FakeTouchInputPlatform m_Platform;
    TouchView m_MainView = {Vector2f(0.0f, 0.0f), Vector2f(100.0f, 200.0f)};
    // The bottom 50 points of the main view. Point coordinates run downwards, so y = 150 is near
    // the lower edge.
    TouchView m_Toolbar = {Vector2f(0.0f, 150.0f), Vector2f(100.0f, 50.0f)};
    // The lower right quarter of the main view: origin first, then size.
    TouchView m_Overlay = {Vector2f(50.0f, 100.0f), Vector2f(50.0f, 100.0f)};
    // Fingers now on the screen, in the order they landed. Each entry stands for one reference to
    // release.
    std::vector<PlatformTouch*> m_Live;
    DisplayState m_SavedDisplay;
};

// Position and delta are in pixels with y growing upwards, unlike the points with y growing
// downwards that Begin and Move take. The time is in seconds.
struct ExpectedTouch
{
    int32_t fingerId;
    int32_t phase;
    Vector2f position;
    Vector2f delta;
    float deltaTime;
};

// Uses EXPECT checks throughout, so one failing field does not hide the others.
void ExpectTouch(const Touch& touch, const ExpectedTouch& expected)
{
    EXPECT_EQ(touch.fingerId, expected.fingerId);
    EXPECT_EQ(touch.phase, expected.phase);
    EXPECT_NEAR(touch.position.x, expected.position.x, kTolerance);
    EXPECT_NEAR(touch.position.y, expected.position.y, kTolerance);
    EXPECT_NEAR(touch.deltaPosition.x, expected.delta.x, kTolerance);
    EXPECT_NEAR(touch.deltaPosition.y, expected.delta.y, kTolerance);
    EXPECT_NEAR(touch.deltaTime, expected.deltaTime, kTolerance);
}
} // namespace

// Walks one finger through its whole life, one Publish per frame, and then checks that its id can
// be given out again.
TEST_F(TouchInputTest, PhasesFollowEventsAcrossFramesAndTheFingerIdIsReused)
{
    PlatformTouch* finger = Begin(10.0f, 20.0f, 1.0);
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    // Two pixels per point and a flipped y: x = 10 * 2 = 20 and y = (200 - 20) * 2 = 360.
    ExpectTouch(frame[0], {0, kTouchPhaseBegan, Vector2f(20.0f, 360.0f), Vector2f(0.0f, 0.0f), 0.0f});
    // The raw position stays in points and is not flipped.
    EXPECT_NEAR(frame[0].rawPosition.x, 10.0f, kTolerance);
    EXPECT_NEAR(frame[0].rawPosition.y, 20.0f, kTolerance);
    // No force is set on this touch, and it still reads as a pressure of 1 out of 1.
    EXPECT_EQ(frame[0].pressure, 1.0f);
    EXPECT_EQ(frame[0].maximumPossiblePressure, 1.0f);

    Move(finger, 15.0f, 20.0f, 1.1);
    frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    // Five points to the right are 10 pixels, and 1.1 - 1.0 gives the 0.1 seconds.
    ExpectTouch(frame[0], {0, kTouchPhaseMoved, Vector2f(30.0f, 360.0f), Vector2f(10.0f, 0.0f), 0.1f});

    // A finger held still: stationary, no movement, the time delta of its last event.
    frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    ExpectTouch(frame[0], {0, kTouchPhaseStationary, Vector2f(30.0f, 360.0f), Vector2f(0.0f, 0.0f), 0.1f});

    End(finger, 1.4);
    frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    // The time runs from the last event, not the last frame: 1.4 - 1.1 = 0.3, although a
    // stationary frame lies between them.
    ExpectTouch(frame[0], {0, kTouchPhaseEnded, Vector2f(30.0f, 360.0f), Vector2f(0.0f, 0.0f), 0.3f});

    // An end is published for exactly one frame. After that the slot is free, so the next finger
    // gets id 0 again.
    EXPECT_TRUE(Publish().empty());
    Begin(50.0f, 50.0f, 2.0);
    EXPECT_EQ(FingerIds(Publish()), std::vector<int32_t>{0});
}

// Both events arrive before the first publication. The end has to wait a frame, or a quick tap
// would never show its began phase.
TEST_F(TouchInputTest, ATapWithinOneFrameIsPublishedAsBeganThenEnded)
{
    PlatformTouch* finger = Begin(10.0f, 10.0f, 1.0);
    End(finger, 1.01);
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchPhaseBegan);
    frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchPhaseEnded);
    EXPECT_EQ(frame[0].deltaPosition.x, 0.0f);
    EXPECT_TRUE(Publish().empty());
}

// The frame reports the sum of both moves, measured from what was last published.
TEST_F(TouchInputTest, TwoMovesInOneFrameMergeIntoOneRecord)
{
    PlatformTouch* finger = Begin(10.0f, 10.0f, 1.0);
    Publish();
    Move(finger, 15.0f, 10.0f, 1.1);
    Move(finger, 20.0f, 12.0f, 1.25);
    const std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    // From (10, 10) to (20, 12) is 10 points right and 2 down, so (20, -4) pixels. The times add
    // up too: 0.1 + 0.15 = 0.25.
    ExpectTouch(frame[0], {0, kTouchPhaseMoved, Vector2f(40.0f, 376.0f), Vector2f(20.0f, -4.0f), 0.25f});
}

// Reusing an id too early would merge two fingers into one for whoever reads the frames, so a slot
// stays taken until its end has been seen.
TEST_F(TouchInputTest, LiftedFingersIdIsReusedOnlyAfterItsEndWasPublished)
{
    std::vector<PlatformTouch*> fingers;
    for (int i = 0; i < 5; ++i)
        fingers.push_back(Begin(10.0f * static_cast<float>(i + 1), 10.0f, 1.0));
    EXPECT_EQ(FingerIds(Publish()), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    End(fingers[1], 1.1);
    Begin(70.0f, 10.0f, 1.1); // the lifted finger's end is not published yet
    std::vector<Touch> frame = Publish();
    // The new finger got id 5, because slot 1 still holds an end that had not been published when
    // it landed.
    EXPECT_EQ(FingerIds(frame), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(frame[1].phase, kTouchPhaseEnded);

    // The end of finger 1 went out with the previous frame, so this finger takes id 1 rather than
    // 6.
    Begin(80.0f, 10.0f, 1.2);
    frame = Publish();
    EXPECT_EQ(FingerIds(frame), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(frame[1].phase, kTouchPhaseBegan);
    // The raw x of 80 proves that slot 1 now holds the new finger and not leftovers of the old
    // one.
    EXPECT_NEAR(frame[1].rawPosition.x, 80.0f, kTolerance);
}

// The loss is noticed through another finger's event: `lost` gets no event of its own and is
// merely absent from the full set.
TEST_F(TouchInputTest, ATouchMissingFromTheFullSetIsCancelledOnceThenFreed)
{
    PlatformTouch* kept = Begin(10.0f, 10.0f, 1.0);
    PlatformTouch* lost = Begin(20.0f, 10.0f, 1.0);
    Publish();
    // The platform stops reporting `lost` (a system gesture took it).
    m_Live.erase(std::find(m_Live.begin(), m_Live.end(), lost));
    Move(kept, 12.0f, 10.0f, 1.1);
    // The touch is no longer in m_Live, so TearDown would not release it.
    lost->Release();
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].phase, kTouchPhaseMoved);
    EXPECT_EQ(frame[1].phase, kTouchPhaseCanceled);
    // The cancelled touch is still listed in the published frame but no longer counts as active.
    EXPECT_EQ(GetActiveTouchCount(), 1);
    EXPECT_EQ(FingerIds(Publish()), std::vector<int32_t>{0});
}

// The mode of a view decides whether its touches are dropped, measured in the view itself, or
// measured in the main view.
TEST_F(TouchInputTest, ViewModesIgnoreTouchesOrMeasureThemInTheMainView)
{
    // Announcing the toolbar is enough to have its touches ignored; no mode is set by hand.
    KorvaKeyboardToolbarCreated(&m_Toolbar);
    Begin(10.0f, 160.0f, 1.0, &m_Toolbar);
    EXPECT_TRUE(Publish().empty());

    // Measured in its own 50 x 100 point view at (50, 100): (10, 20) of 50 x 100 scales to (40, 320) pixels.
    Begin(60.0f, 120.0f, 1.1, &m_Overlay);
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_NEAR(frame[0].position.x, 40.0f, kTolerance);
    EXPECT_NEAR(frame[0].position.y, 320.0f, kTolerance);

    // In mode 1 the same finger is measured in the main view: x = 60 * 2 = 120 and y = (200 - 120)
    // * 2 = 160.
    SetViewTouchMode(&m_Overlay, 1);
    Begin(60.0f, 120.0f, 1.2, &m_Overlay);
    frame = Publish();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_NEAR(frame[1].position.x, 120.0f, kTolerance);
    EXPECT_NEAR(frame[1].position.y, 160.0f, kTolerance);
    EXPECT_NEAR(frame[1].rawPosition.x, 60.0f, kTolerance);

    // Another mode takes the view out of both sets.
    SetViewTouchMode(&m_Toolbar, 7);
    Begin(10.0f, 160.0f, 1.3, &m_Toolbar);
    // The two overlay fingers and this one. The first toolbar finger is still down but stays out,
    // because it landed while the view was ignored.
    EXPECT_EQ(Publish().size(), 3u);
}

TEST_F(TouchInputTest, The129thTouchIsReportedAndIgnored)
{
    for (int i = 0; i < kMaxTouchCount; ++i)
        Begin(1.0f, 1.0f, 1.0);
    // Created after the slots are filled, so only the extra touch can have caused the message.
    LogCapture log;
    Begin(2.0f, 2.0f, 1.0);
    EXPECT_TRUE(log.Contains("Out of free touches!"));
    // The touches already held are unaffected, and the extra one takes no place in the frame.
    EXPECT_EQ(Publish().size(), static_cast<size_t>(kMaxTouchCount));
}

// With one touch published, index 0 is the only valid one. Indices on both sides of the range
// answer false.
TEST_F(TouchInputTest, GetTouchAnswersOnlyPublishedIndices)
{
    Begin(1.0f, 1.0f, 1.0);
    Publish();
    Touch touch;
    EXPECT_TRUE(GetTouch(0, &touch));
    EXPECT_FALSE(GetTouch(1, &touch));
    EXPECT_FALSE(GetTouch(-1, &touch));
}

// The touch is built by hand rather than with Begin, since its fields must be set before the began
// event is sent.
TEST_F(TouchInputTest, TapCountRadiusAndForceComeFromThePlatformTouch)
{
    m_Platform.forceTouch = true;
    PlatformTouch* finger = PlatformTouch::Create(&m_MainView);
    finger->tapCount = 2;
    finger->majorRadius = 8.0f;
    finger->majorRadiusTolerance = 1.5f;
    finger->force = 3.0f;
    finger->maximumPossibleForce = 6.6f;
    // Listing the touch puts it in the full set and leaves its release to TearDown.
    m_Live.push_back(finger);
    Send(kTouchPhaseBegan, {finger});
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].tapCount, 2);
    EXPECT_EQ(frame[0].radius, 8.0f);
    EXPECT_EQ(frame[0].radiusVariance, 1.5f);
    // With force touch on the platform, pressure is the touch's own force instead of the fixed 1.
    EXPECT_EQ(frame[0].pressure, 3.0f);
    EXPECT_EQ(frame[0].maximumPossiblePressure, 6.6f);
    EXPECT_TRUE(IsTouchPressureSupported());
}

// The touch carries a stylus type and a force, and the fake claims both abilities, so the defaults
// seen below can only come from the system version.
TEST_F(TouchInputTest, BeforeSystemNineTheTouchTypeAndForceAreNotRead)
{
    m_Platform.systemMajor = 8;
    m_Platform.forceTouch = true;
    m_Platform.stylusModel = true;
    PlatformTouch* pen = PlatformTouch::Create(&m_MainView);
    pen->type = kTouchTypeStylus;
    pen->force = 2.0f;
    m_Live.push_back(pen);
    Send(kTouchPhaseBegan, {pen});
    std::vector<Touch> frame = Publish();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].type, kTouchTypeDirect);
    EXPECT_EQ(frame[0].pressure, 1.0f);
    EXPECT_FALSE(IsForceTouchAvailable());
    EXPECT_FALSE(IsStylusSupported());
}

// The first two cases differ only in the minor version. The third has a newer system but fails on
// the model alone.
TEST_F(TouchInputTest, StylusNeedsSystemNinePointOneAndACapableModel)
{
    const struct
    {
        int major;
        int minor;
        bool model;
        bool supported;
    } cases[] = {{9, 0, true, false}, {9, 1, true, true}, {10, 0, false, false}};
    for (const auto& c : cases)
    {
        // The checks share one line in a loop, so the trace tells which case failed.
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << c.model);
        m_Platform.systemMajor = c.major;
        m_Platform.systemMinor = c.minor;
        m_Platform.stylusModel = c.model;
        SetTouchInputPlatform(&m_Platform); // a newly installed platform is asked again
        EXPECT_EQ(IsStylusSupported(), c.supported);
    }
    m_Platform.multipleTouch = false;
    EXPECT_FALSE(IsMultiTouchEnabled());
}

// Follows one finger through press, drag and release, and checks after each publication both the
// input manager's state and the queued GUI events.
TEST_F(TouchInputTest, TouchesDriveTheMouseAndQueueGUIEvents)
{
    InputManagerTestWorld world;
    InputManager& input = world.Input();
    PlatformTouch* finger = Begin(10.0f, 20.0f, 1.0);
    Publish();
    EXPECT_TRUE(input.IsKeyHeld(kKeyMouse0));
    EXPECT_TRUE(input.IsKeyDown(kKeyMouse0));
    EXPECT_FALSE(input.IsKeyHeld(kKeyMouse0 + 1));
    EXPECT_EQ(input.GetMousePosition().x, 20.0f);
    // The input manager measures y from the bottom, (200 - 20) * 2 = 360, while the GUI event
    // below measures it from the top, 20 * 2 = 40.
    EXPECT_EQ(input.GetMousePosition().y, 360.0f);
    std::vector<GUIEventData> events = TakeGUIEvents();
    // The first publication also moves the mouse from (0, 0), but a button that just went down drags nothing.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kGUIEventMouseDown);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[0].mousePosition.x, 20.0f);
    EXPECT_EQ(events[0].mousePosition.y, 40.0f); // from the top
    EXPECT_EQ(events[0].pressure, 1.0f);
    EXPECT_EQ(events[0].clickCount, 1);
    // Closes the input manager's frame, so that the next publication is judged as a frame of its
    // own.
    input.EndFrame();

    Move(finger, 15.0f, 20.0f, 1.1);
    Publish();
    // The mouse went from 20 to 30 pixels.
    EXPECT_NEAR(input.GetMouseDelta().x, 10.0f, kTolerance);
    events = TakeGUIEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kGUIEventMouseDrag);
    EXPECT_NEAR(events[0].delta.x, 10.0f, kTolerance);
    input.EndFrame();

    End(finger, 1.2);
    Publish();
    EXPECT_FALSE(input.IsKeyHeld(kKeyMouse0));
    EXPECT_TRUE(input.IsKeyUp(kKeyMouse0));
    events = TakeGUIEvents();
    // One release gives two events: the first at the finger's last position, the second after the
    // mouse has moved off the screen.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kGUIEventMouseUp);
    EXPECT_NEAR(events[0].mousePosition.x, 30.0f, kTolerance);
    EXPECT_EQ(events[1].type, kGUIEventMouseUp);
    EXPECT_EQ(events[1].mousePosition.x, kOffScreen);
    EXPECT_EQ(events[1].mousePosition.y, kOffScreen);
}

// The mouse position is the mean of the two fingers: (20 + 60) / 2 = 40 pixels.
TEST_F(TouchInputTest, SecondTouchPressesMouseOneAndTheMouseSitsBetweenThem)
{
    InputManagerTestWorld world;
    InputManager& input = world.Input();
    PlatformTouch* first = Begin(10.0f, 20.0f, 1.0);
    Begin(30.0f, 20.0f, 1.0);
    first->tapCount = 3; // a second event of the same frame keeps the phase and takes the tap count
    Move(first, 10.0f, 20.0f, 1.0);
    Publish();
    EXPECT_TRUE(input.IsKeyHeld(kKeyMouse0));
    EXPECT_TRUE(input.IsKeyHeld(kKeyMouse0 + 1));
    EXPECT_FALSE(input.IsKeyHeld(kKeyMouse0 + 2));
    EXPECT_EQ(input.GetMousePosition().x, 40.0f);
    const std::vector<GUIEventData> events = TakeGUIEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, kGUIEventMouseDown);
    EXPECT_EQ(events[1].button, 1);
    // The count of 3 was set on the first finger, yet it shows on the event of button 1.
    EXPECT_EQ(events[1].clickCount, 3);
}

// When the second end arrives, the first finger is already out of the full set while its own end
// is still unpublished. Both buttons must come up all the same.
TEST_F(TouchInputTest, LiftingTwoFingersInOneFrameReleasesBothMouseButtons)
{
    InputManagerTestWorld world;
    PlatformTouch* first = Begin(10.0f, 20.0f, 1.0);
    PlatformTouch* second = Begin(30.0f, 20.0f, 1.0);
    Publish();
    // Puts the press into an earlier frame, so the key-up seen below belongs to the frame of the
    // lifting.
    world.Input().EndFrame();
    End(first, 1.1);
    End(second, 1.1);
    Publish();
    for (int32_t button : {0, 1})
    {
        SCOPED_TRACE(button);
        EXPECT_FALSE(world.Input().IsKeyHeld(kKeyMouse0 + button));
        EXPECT_TRUE(world.Input().IsKeyUp(kKeyMouse0 + button));
    }
}

TEST_F(TouchInputTest, ACancelledTouchSendsTheMouseOffScreen)
{
    InputManagerTestWorld world;
    PlatformTouch* finger = Begin(10.0f, 20.0f, 1.0);
    Publish();
    // The finger stays in m_Live after this, so TearDown releases it.
    Send(kTouchPhaseCanceled, {finger});
    Publish();
    EXPECT_EQ(world.Input().GetMousePosition().x, kOffScreen);
    EXPECT_FALSE(world.Input().IsKeyHeld(kKeyMouse0));
}

// AddAccelerationEvent and the shell's KorvaDidAccelerate feed the same list, each event timed
// from the one before it.
TEST_F(TouchInputTest, AccelerationEventsCollectPerFrame)
{
    AddAccelerationEvent(Vector3f(0.0f, -1.0f, 0.0f), 1.0);
    KorvaDidAccelerate(0.1f, -1.0f, 0.0f, 1.1);
    KorvaDidAccelerate(0.2f, -1.0f, 0.0f, 1.25);
    AccelerationEvent events[kMaxAccelerationEventsPerFrame];
    ASSERT_EQ(GetAccelerationEvents(events, kMaxAccelerationEventsPerFrame), 3);
    EXPECT_NEAR(events[1].deltaTime, 0.1f, kTolerance);
    // 1.25 - 1.1 = 0.15: the delta runs from the previous event, not from the start of the frame.
    EXPECT_NEAR(events[2].deltaTime, 0.15f, kTolerance);
    EXPECT_EQ(GetLatestAcceleration().x, 0.2f);

    // The first event of a later frame starts a new list.
    Publish();
    AddAccelerationEvent(Vector3f(0.3f, 0.0f, 0.0f), 1.3);
    ASSERT_EQ(GetAccelerationEvents(events, kMaxAccelerationEventsPerFrame), 1);
    // The list was restarted but the last timestamp was kept: 1.3 - 1.25 = 0.05.
    EXPECT_NEAR(events[0].deltaTime, 0.05f, kTolerance);

    // Beyond 120 in one frame events are dropped; the latest reading still follows.
    Publish();
    // The x values run from 0 to 124, so a reading tells which event it came from: index 119 is
    // the last one kept, 124 the last one delivered.
    for (int i = 0; i < 125; ++i)
        AddAccelerationEvent(Vector3f(static_cast<float>(i), 0.0f, 0.0f), 2.0 + 0.01 * i);
    EXPECT_EQ(GetAccelerationEvents(events, kMaxAccelerationEventsPerFrame), kMaxAccelerationEventsPerFrame);
    EXPECT_EQ(events[119].acceleration.x, 119.0f);
    EXPECT_EQ(GetLatestAcceleration().x, 124.0f);

    ClearAccelerationEvents();
    EXPECT_EQ(GetAccelerationEvents(events, kMaxAccelerationEventsPerFrame), 0);
    // Clearing resets the latest reading along with the list.
    EXPECT_EQ(GetLatestAcceleration().x, 0.0f);
}

// The two rotation rates get different numbers, so a feed written to the wrong field would show.
TEST_F(TouchInputTest, MotionFeedsAreStoredAsDelivered)
{
    KorvaSetGyroRotationRate(1.0f, 2.0f, 3.0f, 1.0);
    KorvaSetDeviceMotionRotationRate(4.0f, 5.0f, 6.0f, 1.0);
    KorvaSetDeviceMotionGravity(0.0f, -1.0f, 0.0f, 1.0);
    KorvaSetDeviceMotionUserAcceleration(0.5f, 0.0f, 0.0f, 1.0);
    KorvaSetDeviceMotionAttitude(0.0f, 0.0f, 0.7f, 0.7f, 1.0);
    const MotionReadings& motion = GetMotionReadings();
    EXPECT_EQ(motion.gyroRotationRate.z, 3.0f);
    EXPECT_EQ(motion.deviceRotationRate.x, 4.0f);
    EXPECT_EQ(motion.gravity.y, -1.0f);
    EXPECT_EQ(motion.userAcceleration.x, 0.5f);
    EXPECT_EQ(motion.attitude.z, 0.7f);
}

// Nearly every argument has its own value, so swapped fields would show. The second location must
// replace the first in full.
TEST_F(TouchInputTest, LocationAndHeadingAreTheLatestDelivered)
{
    ClearLocationReadings();
    StoreLocation(1.5e9, 60.0f, 24.0f, 10.0f, 5.0f, 3.0f);
    StoreLocation(1.5e9 + 1.0, 60.5f, 24.5f, 11.0f, 4.0f, 2.0f);
    StoreHeading(190.0f, 200.0f, -1.0f, -2.0f, 3.0f, 1.5e9 + 2.0);
    const LocationFix& fix = GetLatestLocation();
    // The timestamp has to stay a double: near 1.5e9 floats lie 128 apart, and the added second
    // would be lost.
    EXPECT_EQ(fix.timestamp, 1.5e9 + 1.0);
    EXPECT_EQ(fix.latitude, 60.5f);
    EXPECT_EQ(fix.longitude, 24.5f);
    EXPECT_EQ(fix.altitude, 11.0f);
    EXPECT_EQ(fix.horizontalAccuracy, 4.0f);
    EXPECT_EQ(fix.verticalAccuracy, 2.0f);
    const CompassHeading& heading = GetLatestHeading();
    EXPECT_EQ(heading.magneticHeading, 190.0f);
    EXPECT_EQ(heading.trueHeading, 200.0f);
    EXPECT_EQ(heading.rawMagnetometer, Vector3f(-1.0f, -2.0f, 3.0f));
    EXPECT_EQ(heading.timestamp, 1.5e9 + 2.0);
    ClearLocationReadings();
    EXPECT_EQ(GetLatestLocation().timestamp, 0.0);
    EXPECT_EQ(GetLatestHeading().magneticHeading, 0.0f);
}

TEST_F(TouchInputTest, ShellKeyAndJoystickFeedsReachTheInputManager)
{
    KorvaSetKeyState(32, true); // before the manager exists: ignored
    InputManagerTestWorld world;
    KorvaSetKeyState(32, true);
    KorvaSetJoystickPosition(2, 1, 0.5f);
    EXPECT_TRUE(world.Input().IsKeyDown(32));
    EXPECT_EQ(world.Input().GetJoystickAxis(2, 1), 0.5f);
    EXPECT_EQ(KorvaGetKeyCodeFromName("joystick 1 button 0"), 350);
    // An unknown name gives 0 rather than an error.
    EXPECT_EQ(KorvaGetKeyCodeFromName("nope"), 0);
    LogCapture log;
    // A code beyond the key range is reported in the log.
    KorvaSetKeyState(670, true);
    EXPECT_TRUE(log.Contains("Key code 670 is out of range"));
}

// The finger gets no ended or cancelled phase. It is still down for the fixture, but without a new
// event it does not come back.
TEST_F(TouchInputTest, ResetTouchesForgetsEveryFinger)
{
    Begin(10.0f, 10.0f, 1.0);
    Publish();
    ResetTouches();
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_TRUE(Publish().empty());
}

TEST_F(TouchInputTest, PublicationPollsTheGameControllers)
{
    Publish();
    Publish();
    EXPECT_EQ(m_Platform.polls, 2);
    // TearDown shuts the input down a second time, so a repeated shutdown has to be harmless.
    ShutdownTouchInput();
    EXPECT_EQ(m_Platform.orientationStops, 1);
    Publish(); // the legacy touch input is off: nothing happens
    EXPECT_EQ(m_Platform.polls, 2);
}

TEST_F(TouchInputTest, DebugAlertPumpsUntilDismissed)
{
    // The fake dismisses the alert after three runs of its loop. The pump is called once per run,
    // and three runs of 0.1 seconds make the 0.3 below.
    m_Platform.dismissAfterRuns = 3;
    static int s_Pumps = 0;
    // The static keeps its value when the test is repeated in one process. It is static so that
    // the lambda can count without a capture.
    s_Pumps = 0;
    ShowDebugAlert("You can attach a native debugger now if you want", [] { ++s_Pumps; });
    EXPECT_EQ(m_Platform.alert, "Debug|You can attach a native debugger now if you want|Ok");
    EXPECT_EQ(s_Pumps, 3);
    EXPECT_EQ(m_Platform.runLoops, 3);
    EXPECT_NEAR(m_Platform.runLoopSeconds, 0.3, 1e-9);
}

namespace
{
// Kept outside the backend, so a test can choose the result of Start before the backend exists and
// read the calls after the shutdown.
struct BackendLog
{
    bool startResult = true;
    std::vector<std::string> calls;
};
BackendLog s_BackendLog;

class FakeBackend final : public NewInputTouchBackend
{
public:
    bool Start() override
    {
        s_BackendLog.calls.push_back("Start");
        return s_BackendLog.startResult;
    }
    void Stop() override { s_BackendLog.calls.push_back("Stop"); }
    void HandleTouches(const TouchSet& touches, const TouchSet&) override
    {
        // The legacy slots have not seen this event yet.
        s_BackendLog.calls.push_back("HandleTouches " + std::to_string(touches.count) + " published " +
                                     std::to_string(GetTouchCount()));
    }
};

// Each call makes a new backend. The fixture keeps no pointer to it and never frees it.
NewInputTouchBackend* CreateFakeBackend()
{
    return KORVA_NEW(FakeBackend, kMemInput)();
}

// Player settings in slot 0 for the start-up of the touch input, removed again with the fixture.
class TouchInputSettingsTest : public testing::Test
{
protected:
    // Leaves InitializeTouchInput to the tests, because each has to change the settings before the
    // start-up reads them.
    void SetUp() override
    {
        m_Settings = static_cast<PlayerSettings*>(
            Object::CreateByType(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPlayerSettings, m_Settings);
        SetNewInputTouchBackendFactory(&CreateFakeBackend);
        // The log is shared by the tests, so calls and the Start result of an earlier one are
        // wiped.
        s_BackendLog = BackendLog();
    }
    // The input is shut down before its factory and the settings go away.
    void TearDown() override
    {
        ShutdownTouchInput();
        SetNewInputTouchBackendFactory(nullptr);
        DeleteObjectInstance(m_Settings);
    }

    PlayerSettings* m_Settings = nullptr;
};
} // namespace

// The backend notes how many touches were published when it was called, and the exact list of
// calls fixes their order.
TEST_F(TouchInputSettingsTest, TheNewInputBackendSeesEveryTouchSetFirst)
{
    m_Settings->enableNativePlatformBackendsForNewInputSystem = true;
    InitializeTouchInput();
    EXPECT_TRUE(IsLegacyTouchInputEnabled());
    TouchView view = {Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)};
    PlatformTouch* touch = PlatformTouch::Create(&view);
    const TouchSet set = {&touch, 1};
    KorvaTouchesBegan(set, set);
    PublishTouches();
    EXPECT_EQ(GetTouchCount(), 1);
    // Done here and not left to TearDown, so that Stop is in the log before the comparison.
    ShutdownTouchInput();
    touch->Release();
    EXPECT_EQ(s_BackendLog.calls, (std::vector<std::string>{"Start", "HandleTouches 1 published 0", "Stop"}));
}

// A failed start leaves the legacy input running. The log holds no Stop, since the backend never
// ran.
TEST_F(TouchInputSettingsTest, ABackendThatCannotStartIsReportedAndDropped)
{
    m_Settings->enableNativePlatformBackendsForNewInputSystem = true;
    s_BackendLog.startResult = false;
    LogCapture log;
    InitializeTouchInput();
    EXPECT_TRUE(log.Contains("Could not initialize new input system\n"));
    EXPECT_TRUE(IsLegacyTouchInputEnabled());
    ShutdownTouchInput();
    EXPECT_EQ(s_BackendLog.calls, std::vector<std::string>{"Start"});
}

// With the old input manager support off, neither the event nor the publication may produce a
// touch.
TEST_F(TouchInputSettingsTest, DisabledLegacyInputIgnoresTouches)
{
    m_Settings->disableOldInputManagerSupport = true;
    InitializeTouchInput();
    EXPECT_FALSE(IsLegacyTouchInputEnabled());
    TouchView view = {Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)};
    PlatformTouch* touch = PlatformTouch::Create(&view);
    const TouchSet set = {&touch, 1};
    KorvaTouchesBegan(set, set);
    PublishTouches();
    EXPECT_EQ(GetTouchCount(), 0);
    touch->Release();
}
} // namespace TouchInputTests
