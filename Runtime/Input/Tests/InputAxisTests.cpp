// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/InputAxis.h"

#include <gtest/gtest.h>

#include "Runtime/Input/Tests/InputManagerTestWorld.h"

namespace
{
// Drives single axes frame by frame and compares the smoothed value and the raw value with numbers
// worked out by hand. Key axis tests mostly go through ExpectFrames, which sets the keys in the
// world's input manager, updates the axis and ends the frame for each entry. Joystick and mouse
// tests set the device state directly and update once per case. Values are compared with a
// tolerance, raw values exactly.
constexpr float kTolerance = 1e-5f;
constexpr int32_t kRight = 275;
constexpr int32_t kLeft = 276;
constexpr int32_t kD = 'd';

struct KeyFrame
{
    // An initializer list does not own its elements, so a KeyFrame is only good within the
    // ExpectFrames call it is written in.
    std::initializer_list<int32_t> held;
    float value;
    float raw;
};

class InputAxisTest : public testing::Test
{
protected:
    // Runs one 0.1 s frame per entry and checks value and raw value after each.
    void ExpectFrames(InputAxis& axis, std::initializer_list<KeyFrame> frames)
    {
        int index = 0;
        for (const KeyFrame& expected : frames)
        {
            SCOPED_TRACE(testing::Message() << "frame " << index++);
            Frame(axis, expected.held, 0.1f);
            EXPECT_NEAR(axis.GetValue(), expected.value, kTolerance);
            EXPECT_EQ(axis.GetRawValue(), expected.raw);
        }
    }

    // One frame: the listed keys held (all others released), then the axis update, then the end of the frame.
    void Frame(InputAxis& axis, std::initializer_list<int32_t> held, float deltaTime)
    {
        // Releasing all three keys first means a frame's list is the complete key state; a key
        // left out counts as let go.
        for (int32_t key : {kRight, kLeft, kD})
            m_World.Input().SetKeyState(key, false);
        for (int32_t key : held)
            m_World.Input().SetKeyState(key, true);
        axis.Update(m_World.Input(), deltaTime);
        // Ends the frame only after the axis update, since the axis also reacts to keys that went
        // down during the frame.
        m_World.Input().EndFrame();
    }

    static InputAxis KeyAxis(float gravity, float sensitivity, bool snap)
    {
        InputAxis axis("Horizontal");
        axis.positiveKey = kRight;
        axis.negativeKey = kLeft;
        axis.altPositiveKey = kD;
        axis.gravity = gravity;
        axis.sensitivity = sensitivity;
        axis.snap = snap;
        return axis;
    }

    // Google Test builds a new fixture for each test, so held keys and joystick values do not
    // carry over.
    InputManagerTestWorld m_World;
};

} // namespace

TEST(InputAxis, NewAxisHasTheDocumentedDefaults)
{
    const InputAxis axis;
    EXPECT_EQ(axis.positiveKey, 0);
    EXPECT_EQ(axis.altNegativeKey, 0);
    EXPECT_EQ(axis.gravity, 0.0f);
    EXPECT_EQ(axis.dead, 0.001f);
    EXPECT_EQ(axis.sensitivity, 0.1f);
    EXPECT_FALSE(axis.snap);
    EXPECT_FALSE(axis.invert);
    EXPECT_EQ(axis.type, kAxisTypeKeyOrButton);
    EXPECT_EQ(axis.joyNum, 0);
}

TEST(InputAxis, NameHashIsFnv1aOfTheName)
{
    const struct
    {
        const char* text;
        uint32_t hash;
    } cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InputAxis(c.text).GetNameHash(), c.hash);
    }
    InputAxis axis("Jump");
    // Renaming must also renew the hash, or lookups by hash would still find the old name.
    axis.SetName("Fire1");
    EXPECT_EQ(axis.GetNameHash(), InputAxis("Fire1").GetNameHash());
}

TEST_F(InputAxisTest, HeldKeysRiseBySensitivityAndGravityPullsBack)
{
    // Sensitivity 3 and gravity 3 at 0.1 s per frame: steps of 0.3, capped at 1, back to 0 without overshoot.
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    // The fourth frame would reach 0.9 + 0.3 = 1.2 and is capped at 1. The last pull from 0.1
    // would pass zero and stops there. Holding both positive keys in the second frame still counts
    // as one push.
    ExpectFrames(axis, {{{kRight}, 0.3f, 1.0f},
                        {{kRight, kD}, 0.6f, 1.0f},
                        {{kD}, 0.9f, 1.0f},
                        {{kRight}, 1.0f, 1.0f},
                        {{}, 0.7f, 0.0f},
                        {{}, 0.4f, 0.0f},
                        {{}, 0.1f, 0.0f},
                        {{}, 0.0f, 0.0f},
                        {{kLeft}, -0.3f, -1.0f},
                        {{}, 0.0f, 0.0f}});
}

TEST_F(InputAxisTest, OpposingKeysFreezeTheValueWithRawZero)
{
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    // With both directions held the raw value is 0, yet gravity does not pull: 0.3 stays 0.3. The
    // third frame shows the same for the alternative positive key.
    ExpectFrames(axis, {{{kRight}, 0.3f, 1.0f}, {{kRight, kLeft}, 0.3f, 0.0f}, {{kD, kLeft}, 0.3f, 0.0f}});
}

TEST_F(InputAxisTest, SnapJumpsToZeroWhenPushedAgainstTheValue)
{
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    // In the third frame the value is 0.6 and the left key pushes the other way: the value drops
    // to 0 and takes no step in that frame. The move to -0.3 follows one frame later, while the
    // raw value turns at once.
    ExpectFrames(axis, {{{kRight}, 0.3f, 1.0f},
                        {{kRight}, 0.6f, 1.0f},
                        {{kLeft}, 0.0f, -1.0f},
                        {{kLeft}, -0.3f, -1.0f},
                        {{kRight}, 0.0f, 1.0f}});
}

TEST_F(InputAxisTest, WithoutSnapGravityHelpsTurnAround)
{
    // Sensitivity 1, gravity 2: while the value is still on the other side, gravity adds its pull.
    InputAxis axis = KeyAxis(2.0f, 1.0f, false);
    // A frame moves 0.1 by sensitivity and 0.2 by gravity. Turning from -0.2 to the right
    // therefore gives -0.2 + 0.1 + 0.2 = 0.1; once the value is on the pushed side only the 0.1
    // applies.
    ExpectFrames(axis, {{{kLeft}, -0.1f, -1.0f},
                        {{kLeft}, -0.2f, -1.0f},
                        {{kRight}, 0.1f, 1.0f},
                        {{kRight}, 0.2f, 1.0f},
                        {{kLeft}, -0.1f, -1.0f}});
}

TEST_F(InputAxisTest, ZeroGravityLeavesAReleasedAxisWhereItIs)
{
    InputAxis axis = KeyAxis(0.0f, 1.0f, false);
    // Zero gravity takes the pull away completely, so released frames repeat the last value and
    // turning around costs the plain 0.1 per frame.
    ExpectFrames(axis,
                 {{{kRight}, 0.1f, 1.0f}, {{}, 0.1f, 0.0f}, {{kLeft}, 0.0f, -1.0f}, {{kLeft}, -0.1f, -1.0f}, {{}, -0.1f, 0.0f}});
}

TEST_F(InputAxisTest, APressShorterThanAFrameStillMovesTheAxis)
{
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    m_World.Input().SetKeyState(kRight, true);
    m_World.Input().SetKeyState(kRight, false);
    // The key is no longer held here; the step of 0.3 comes from its down edge, which lasts until
    // the frame ends.
    axis.Update(m_World.Input(), 0.1f);
    EXPECT_NEAR(axis.GetValue(), 0.3f, kTolerance);
    EXPECT_EQ(axis.GetRawValue(), 1.0f);
}

TEST_F(InputAxisTest, JoystickAxisAppliesDeadZoneAndClamp)
{
    InputAxis axis("Horizontal");
    axis.type = kAxisTypeJoystickAxis;
    axis.dead = 0.19f;
    axis.sensitivity = 1.0f;
    axis.joyNum = 2;
    axis.axis = 3;
    const struct
    {
        float input;
        float value;
    } cases[] = {{0.0f, 0.0f},     {0.1f, 0.0f}, {-0.18f, 0.0f}, {0.19f, 0.0f}, {0.595f, 0.5f},
                 {-0.595f, -0.5f}, {1.0f, 1.0f}, {1.5f, 1.0f},   {-2.0f, -1.0f}};
    // The range beyond the dead zone is stretched back to 0..1: (0.595 - 0.19) / (1 - 0.19) = 0.5.
    // An input of exactly 0.19 still gives 0, and 1.5 is clamped to 1. The raw value is the input
    // untouched, even beyond 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        m_World.Input().SetJoystickAxis(2, 3, c.input);
        axis.Update(m_World.Input(), 0.1f);
        EXPECT_NEAR(axis.GetValue(), c.value, kTolerance);
        EXPECT_EQ(axis.GetRawValue(), c.input);
    }
}

TEST_F(InputAxisTest, InvertedAxisNegatesValueAndRawEveryFrame)
{
    InputAxis axis("Vertical");
    axis.type = kAxisTypeJoystickAxis;
    axis.dead = 0.19f;
    axis.sensitivity = 1.0f;
    axis.invert = true;
    axis.joyNum = 1;
    axis.axis = 1;
    m_World.Input().SetJoystickAxis(1, 1, 0.595f);
    axis.Update(m_World.Input(), 0.1f);
    EXPECT_NEAR(axis.GetValue(), -0.5f, kTolerance);
    EXPECT_EQ(axis.GetRawValue(), -0.595f);

    // A key axis keeps its state across frames: the stored inversion is undone before it moves.
    InputAxis keys = KeyAxis(3.0f, 3.0f, true);
    keys.invert = true;
    // Inside, the value runs 0.3, 0.6, 0.3 and is negated for the outside. If the second frame
    // started from the stored -0.3, the right key would push against it and snap to 0. The last
    // raw value is a negated zero, which compares equal to 0.
    ExpectFrames(keys, {{{kRight}, -0.3f, -1.0f}, {{kRight}, -0.6f, -1.0f}, {{}, -0.3f, -0.0f}});
}

TEST_F(InputAxisTest, MouseAxisFollowsTheChosenQuantity)
{
    // Four different numbers, so a mixed-up quantity cannot pass by chance. The unknown axis
    // number 9 falls back to vertical scroll.
    m_World.Input().SetMouseDelta(Vector2f(5.0f, -2.0f));
    m_World.Input().SetScrollDelta(Vector2f(3.0f, 7.0f));
    const struct
    {
        int32_t axis;
        float raw;
    } cases[] = {
        {kMouseAxisDeltaX, 5.0f}, {kMouseAxisDeltaY, -2.0f}, {kMouseAxisScrollY, 7.0f}, {kMouseAxisScrollX, 3.0f}, {9, 7.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.axis);
        InputAxis axis("Mouse");
        axis.type = kAxisTypeMouseMovement;
        axis.axis = c.axis;
        axis.sensitivity = 0.1f;
        // Mouse movement is not scaled by time: 5 * 0.1 gives 0.5 although the frame lasts 0.5 s.
        axis.Update(m_World.Input(), 0.5f);
        EXPECT_EQ(axis.GetRawValue(), c.raw);
        EXPECT_NEAR(axis.GetValue(), c.raw * 0.1f, kTolerance);
    }
}
