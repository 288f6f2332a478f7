// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Serialize/Transfer/Tests/RecordingTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/StoredFieldsReadTransfer.h"

namespace InputManagerTests
{
namespace
{
// Covers the input manager as a whole: its default axes, the key, mouse and joystick state of a
// frame, axis and button queries by name, and the stored form. Runtime tests follow the frame
// order the manager relies on: feed the device state, update the axes, query, end the frame.
// Storage tests write the manager to bytes or feed it named fields, and compare the result with
// the same default table as the startup test. Apart from the class and cursor tests, each works on
// a fresh manager from the fixture, registered in the manager table.
constexpr int32_t kRight = 275;
constexpr int32_t kLeft = 276;
constexpr int32_t kLeftCtrl = 306;
constexpr int32_t kSpace = 32;

class InputManagerTest : public testing::Test
{
protected:
    InputManager& Input() { return m_World.Input(); }

    InputManagerTestWorld m_World;
};

// One expected row of the default axes. Keys are given by name, and an empty name stands for no
// key. The joystick number has no column because ExpectDefaultAxis requires 0 for each row.
struct DefaultAxisCase
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

// The order is part of the expectation. Names repeat, and on equal strength the earlier axis wins,
// so the key rows stand before the joystick rows of the same name. The last three rows, 15 to 17,
// are also the ones added to version 1 data.
const DefaultAxisCase kDefaultAxisCases[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
};

void ExpectDefaultAxis(const InputAxis& axis, const DefaultAxisCase& expected)
{
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(axis.GetName(), expected.name);
    EXPECT_EQ(axis.type, expected.type);
    EXPECT_STREQ(KeyToString(axis.positiveKey), expected.positive);
    EXPECT_STREQ(KeyToString(axis.negativeKey), expected.negative);
    EXPECT_STREQ(KeyToString(axis.altPositiveKey), expected.altPositive);
    EXPECT_STREQ(KeyToString(axis.altNegativeKey), expected.altNegative);
    EXPECT_EQ(axis.gravity, expected.gravity);
    EXPECT_EQ(axis.dead, expected.dead);
    EXPECT_EQ(axis.sensitivity, expected.sensitivity);
    EXPECT_EQ(axis.snap, expected.snap);
    EXPECT_EQ(axis.invert, expected.invert);
    EXPECT_EQ(axis.axis, expected.axis);
    EXPECT_EQ(axis.joyNum, 0);
}

// Copies the names into standard strings so that a test can compare the whole list, order
// included, in one step.
std::vector<std::string> AxisNames(const InputManager& input)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : input.GetAxes())
        names.push_back(axis.GetName().c_str());
    return names;
}
} // namespace

TEST(InputManagerClass, IsTheGlobalManagerWithClassId13)
{
    const Type* type = GetTypeRegistry().FindTypeByPersistentID(13);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "InputManager");
    // Both lookups must give the very same type object, not just one of the same name.
    EXPECT_EQ(type, TypeOf<InputManager>());
    EXPECT_TRUE(type->IsDerivedFrom(TypeOf<GlobalGameManager>()));
}

TEST_F(InputManagerTest, ReachedThroughSlotOne)
{
    // The fixture put its manager into the table; both accessors must find that instance.
    EXPECT_EQ(GetInputManagerPtr(), &Input());
    EXPECT_EQ(&GetInputManager(), &Input());
}

TEST_F(InputManagerTest, StartsWithTheEighteenDefaultAxes)
{
    // Stops on a wrong count, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(Input().GetAxes().size(), std::size(kDefaultAxisCases));
    for (size_t i = 0; i < std::size(kDefaultAxisCases); ++i)
        ExpectDefaultAxis(Input().GetAxes()[i], kDefaultAxisCases[i]);
    EXPECT_TRUE(Input().GetSimulateMouseWithTouches());
    EXPECT_EQ(Input().GetIMECompositionMode(), 0);
    EXPECT_FALSE(Input().GetStopAfterQuit());
    EXPECT_FALSE(Input().GetExitAfterQuit());
}

TEST_F(InputManagerTest, ResetReplacesTheAxesWithTheDefaultsAndEmptiesTheComposition)
{
    Input().GetAxes().clear();
    Input().GetAxes().push_back(InputAxis("Brake"));
    Input().SetCompositionString("ka");
    Input().Reset();
    // The count has to be 18, not 19: the custom axis must be gone rather than kept beside the
    // defaults.
    EXPECT_EQ(Input().GetAxes().size(), std::size(kDefaultAxisCases));
    EXPECT_EQ(Input().GetAxes()[0].GetName(), "Horizontal");
    EXPECT_EQ(Input().GetCompositionString(), "");
}

TEST_F(InputManagerTest, KeyEdgesLastOneFrame)
{
    struct Step
    {
        int action; // 1 press, 0 release, -1 nothing
        bool held;
        bool down;
        bool up;
    };
    // Per frame: the action, then the state scripts see, then the end of the frame.
    const Step steps[] = {
        {1, true, true, false},  {-1, true, false, false},  {1, true, false, false},
        {0, false, false, true}, {-1, false, false, false}, {0, false, false, false},
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(frame++);
        // A step of -1 sends nothing, which shows the edges fading on their own. The third step
        // presses a key already held and must not give a second down edge; the sixth releases a
        // key already up and must not give an up edge.
        if (step.action >= 0)
            Input().SetKeyState(kSpace, step.action == 1);
        EXPECT_EQ(Input().IsKeyHeld(kSpace), step.held);
        EXPECT_EQ(Input().IsKeyDown(kSpace), step.down);
        EXPECT_EQ(Input().IsKeyUp(kSpace), step.up);
        Input().EndFrame();
    }
}

TEST_F(InputManagerTest, KeyCodesOutsideTheSetsAreIgnored)
{
    // The valid codes end at kKeyCount - 1, so kKeyCount is the first one outside.
    for (int32_t key : {-1, kKeyCount, kKeyCount + 1, 100000})
    {
        SCOPED_TRACE(key);
        Input().SetKeyState(key, true);
        EXPECT_FALSE(Input().IsKeyHeld(key));
        EXPECT_FALSE(Input().IsKeyDown(key));
    }
    // A rejected code must not end up as key 0 either.
    EXPECT_FALSE(Input().IsKeyHeld(0));
}

TEST_F(InputManagerTest, PressAndReleaseInOneFrameIsAButtonDownThatFrame)
{
    Input().SetKeyState(kLeftCtrl, true);
    Input().SetKeyState(kLeftCtrl, false);
    // The axes are updated after the release, so only the down edge is left to move "Fire1". Its
    // raw value is still 1, and both edges of the key are set in this frame although it is not
    // held.
    Input().UpdateAxes(0.016f);
    EXPECT_TRUE(Input().GetButtonDown("Fire1"));
    EXPECT_FALSE(Input().IsKeyHeld(kLeftCtrl));
    EXPECT_TRUE(Input().IsKeyUp(kLeftCtrl));
    EXPECT_EQ(Input().GetAxisRaw("Fire1"), 1.0f);
    Input().EndFrame();
    EXPECT_FALSE(Input().GetButtonDown("Fire1"));
}

TEST_F(InputManagerTest, ButtonDownCountsNegativeKeysOfKeyAxesOnly)
{
    Input().SetKeyState(kLeft, true);
    // The left key is the negative key of "Horizontal" and counts as a press. No axis update has
    // run, so the answer comes from the key edges. "Mouse X" is a mouse axis without keys, and an
    // unknown name gives false instead of an error.
    EXPECT_TRUE(Input().GetButtonDown("Horizontal"));
    EXPECT_FALSE(Input().GetButtonDown("Mouse X"));
    EXPECT_FALSE(Input().GetButtonDown("No Such Axis"));
}

TEST_F(InputManagerTest, EndFrameClearsOneFrameState)
{
    Input().SetKeyState(kSpace, true);
    Input().SetMouseDelta(Vector2f(1.0f, 2.0f));
    Input().SetScrollDelta(Vector2f(3.0f, 4.0f));
    Input().SetMousePosition(Vector2f(50.0f, 60.0f));
    Input().AppendInputString("hi");
    // Edges, mouse and scroll deltas and typed text belong to one frame and are dropped here. Held
    // keys and the mouse position are lasting state and stay.
    Input().EndFrame();
    EXPECT_FALSE(Input().IsKeyDown(kSpace));
    EXPECT_TRUE(Input().IsKeyHeld(kSpace));
    EXPECT_EQ(Input().GetMouseDelta().x, 0.0f);
    EXPECT_EQ(Input().GetScrollDelta().y, 0.0f);
    EXPECT_EQ(Input().GetMousePosition().x, 50.0f);
    EXPECT_EQ(Input().GetInputString(), "");
}

TEST_F(InputManagerTest, ResetInputAxesClearsAllRuntimeState)
{
    Input().SetKeyState(kRight, true);
    Input().SetJoystickAxis(3, 2, 0.8f);
    Input().SetMouseDelta(Vector2f(1.0f, 1.0f));
    Input().UpdateAxes(0.1f);
    // Makes sure the axis has really moved, or the zeros checked further down would prove nothing.
    ASSERT_NE(Input().GetAxisRaw("Horizontal"), 0.0f);

    // The reset is reached through CheckConsistency here, so calling that on a running manager
    // also drops held keys, joystick values and axis values.
    Input().CheckConsistency();
    EXPECT_FALSE(Input().IsKeyHeld(kRight));
    EXPECT_FALSE(Input().IsKeyDown(kRight));
    EXPECT_EQ(Input().GetJoystickAxis(3, 2), 0.0f);
    EXPECT_EQ(Input().GetMouseDelta().x, 0.0f);
    for (const InputAxis& axis : Input().GetAxes())
    {
        EXPECT_EQ(axis.GetValue(), 0.0f);
        EXPECT_EQ(axis.GetRawValue(), 0.0f);
    }
}

TEST_F(InputManagerTest, RowZeroTakesTheStrongestJoystickPerAxis)
{
    Input().SetJoystickAxis(1, 0, 0.5f);
    Input().SetJoystickAxis(2, 0, -0.7f);
    Input().SetJoystickAxis(16, 1, 0.25f);
    Input().SetJoystickAxis(0, 2, 0.9f); // row 0 is rebuilt every frame
    // Row 0 is rebuilt from rows 1 to 16 by magnitude, with the sign kept: -0.7 beats 0.5 on axis
    // 0. Axis 1 is set only in the last row, which has to be included. The 0.9 written straight
    // into row 0 is overwritten with 0, as no joystick moves axis 2.
    Input().UpdateAxes(0.016f);
    EXPECT_EQ(Input().GetJoystickAxis(0, 0), -0.7f);
    EXPECT_EQ(Input().GetJoystickAxis(0, 1), 0.25f);
    EXPECT_EQ(Input().GetJoystickAxis(0, 2), 0.0f);
}

TEST_F(InputManagerTest, JoystickRowsAndAxesOutOfRangeAreIgnored)
{
    // Rows run from 0 to 16 and axes from 0 to 27; each pair is just outside one of these limits.
    for (const auto& [row, axis] : {std::pair{-1, 0}, std::pair{17, 0}, std::pair{1, -1}, std::pair{1, 28}})
    {
        SCOPED_TRACE(testing::Message() << row << "/" << axis);
        Input().SetJoystickAxis(row, axis, 1.0f);
        EXPECT_EQ(Input().GetJoystickAxis(row, axis), 0.0f);
    }
    // The last valid row and axis together, to catch a limit that is one too low.
    Input().SetJoystickAxis(16, 27, 1.0f);
    EXPECT_EQ(Input().GetJoystickAxis(16, 27), 1.0f);
}

TEST_F(InputManagerTest, AxisRawTakesTheStrongestAxisOfTheName)
{
    // Key "Horizontal" (raw -1, 0 or 1) against joystick "Horizontal" (value after the dead zone).
    Input().SetJoystickAxis(1, 0, 0.595f);
    // The joystick axis reads row 0, which this update first fills from joystick 1. Its value is
    // (0.595 - 0.19) / 0.81 = 0.5, and the key axis is at 0.
    Input().UpdateAxes(0.1f);
    EXPECT_NEAR(Input().GetAxisRaw("Horizontal"), 0.5f, 1e-5f);

    Input().SetKeyState(kLeft, true);
    Input().UpdateAxes(0.1f);
    // The key axis takes part with its raw -1. Its smoothed value after one frame is only -0.3 and
    // would lose against the joystick's 0.5.
    EXPECT_EQ(Input().GetAxisRaw("Horizontal"), -1.0f);

    // Equal magnitudes keep the earlier axis: the key axis comes first.
    Input().SetJoystickAxis(1, 0, 1.0f);
    Input().UpdateAxes(0.1f);
    EXPECT_EQ(Input().GetAxisRaw("Horizontal"), -1.0f);

    // Names are case sensitive, and a name without an axis reads as 0.
    EXPECT_EQ(Input().GetAxisRaw("horizontal"), 0.0f);
    EXPECT_EQ(Input().GetAxisRaw("Nothing"), 0.0f);
}

TEST_F(InputManagerTest, UpdateAxesUsesTheTimeManagersDeltaTime)
{
    TimeManagerTestWorld time;
    time.RunFrame(0.016);
    time.RunFrame(0.016); // the second frame after a reset advances by 0.02
    ASSERT_FLOAT_EQ(time.Time().GetDeltaTime(), 0.02f);
    Input().SetKeyState(kRight, true);
    Input().UpdateAxes();
    // Sensitivity 3 times the delta time of 0.02 gives 0.06. With the 0.016 passed to RunFrame it
    // would be 0.048, so the number shows which time was used.
    EXPECT_NEAR(Input().GetAxes()[0].GetValue(), 0.06f, 1e-6f);
}

TEST_F(InputManagerTest, QuitRequestsAreKeptUntilCleared)
{
    Input().SetStopAfterQuit(true);
    Input().SetExitAfterQuit(true);
    Input().EndFrame();
    // Neither the end of a frame nor an input reset may lose a quit request; only the setters take
    // it back.
    Input().ResetInputAxes();
    EXPECT_TRUE(Input().GetStopAfterQuit());
    EXPECT_TRUE(Input().GetExitAfterQuit());
    Input().SetStopAfterQuit(false);
    Input().SetExitAfterQuit(false);
    EXPECT_FALSE(Input().GetStopAfterQuit());
    EXPECT_FALSE(Input().GetExitAfterQuit());
}

TEST_F(InputManagerTest, SerializedFormIsAVectorOfInputAxes)
{
    RecordingTransfer transfer;
    TransferObjectAsRoot(Input(), transfer);
    EXPECT_EQ(transfer.fields[0].type, "InputManager");
    // The manager and the single axis carry separate versions, 2 here and 3 below. Data of manager
    // version 1 is extended on reading.
    EXPECT_EQ(transfer.fields[0].version, 2);
    EXPECT_EQ(transfer.ChildNames("Base", 0), std::vector<std::string>{"m_Axes"});
    EXPECT_EQ(transfer.Find("m_Axes", 1)->type, "vector");
    // The number is the nesting depth: the manager is at 0, m_Axes at 1, the array elements at 3
    // and their fields at 4.
    const RecordingTransfer::Field* data = transfer.Find("data", 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, "InputAxis");
    EXPECT_EQ(data->version, 3);
    // This order is the binary layout, with the negative button before the positive one. Moving a
    // field would make existing data read into the wrong members.
    EXPECT_EQ(transfer.ChildNames("data", 3),
              (std::vector<std::string>{"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
                                        "positiveButton", "altNegativeButton", "altPositiveButton", "gravity", "dead",
                                        "sensitivity", "snap", "invert", "type", "axis", "joyNum"}));
    const struct
    {
        const char* name;
        const char* type;
    } types[] = {{"m_Name", "string"}, {"positiveButton", "string"}, {"gravity", "float"}, {"snap", "bool"}, {"type", "int"},
                 {"joyNum", "int"}};
    for (const auto& field : types)
    {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(transfer.Find(field.name, 4)->type, field.type);
    }
    // The two bools are padded to 4 bytes before the integers.
    EXPECT_NE(transfer.Find("invert", 4)->metaFlags & kAlignBytesMetaFlag, 0u);
}

TEST_F(InputManagerTest, BinaryFormWritesKeysByNameAndRoundTrips)
{
    Input().GetAxes().clear();
    InputAxis axis("Steer");
    axis.descriptiveName = "Turn";
    axis.positiveKey = kRight;
    axis.negativeKey = kLeft;
    axis.altPositiveKey = StringToKey("joystick 2 button 5");
    axis.gravity = 2.5f;
    axis.dead = 0.05f;
    axis.sensitivity = 4.0f;
    axis.snap = true;
    axis.type = kAxisTypeJoystickAxis;
    axis.axis = 3;
    axis.joyNum = 2;
    Input().GetAxes().push_back(axis);

    const std::vector<uint8_t> bytes = WriteObjectBytes(Input(), kNoTransferFlags);
    ExpectedBytes expected;
    // The leading 1 is the number of axes. Keys follow as names, not codes, negative before
    // positive in both pairs, and the two one-byte bools are padded before the integers.
    expected.Int(1)
        .String("Steer")
        .String("Turn")
        .String("")
        .String("left")
        .String("right")
        .String("")
        .String("joystick 2 button 5")
        .Floats({2.5f, 0.05f, 4.0f})
        .UInt8(1)
        .UInt8(0)
        .Align()
        .Int(kAxisTypeJoystickAxis)
        .Int(3)
        .Int(2);
    EXPECT_EQ(bytes, expected.Get());

    InputManager* copy = InputManagerTestWorld::CreateDetached();
    // Reading must use up exactly the bytes written; a different count means reader and writer
    // disagree about the layout.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    ASSERT_EQ(copy->GetAxes().size(), 1u);
    const InputAxis& read = copy->GetAxes()[0];
    EXPECT_EQ(read.GetName(), "Steer");
    // The hash is not among the stored fields, so reading has to work it out again from the name.
    EXPECT_EQ(read.GetNameHash(), axis.GetNameHash());
    EXPECT_EQ(read.descriptiveName, "Turn");
    EXPECT_EQ(read.positiveKey, kRight);
    EXPECT_EQ(read.negativeKey, kLeft);
    EXPECT_EQ(read.altPositiveKey, JoystickButtonKey(2, 5));
    EXPECT_EQ(read.altNegativeKey, 0);
    EXPECT_EQ(read.gravity, 2.5f);
    EXPECT_EQ(read.dead, 0.05f);
    EXPECT_TRUE(read.snap);
    EXPECT_FALSE(read.invert);
    EXPECT_EQ(read.joyNum, 2);
    // Writing the copy again also covers the fields not checked one by one, such as the
    // sensitivity.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), bytes);
    // A detached manager is outside the table and the fixture does not own it, so it is deleted
    // here.
    DeleteObjectInstance(copy);
}

TEST_F(InputManagerTest, UnknownKeyNamesReadAsNoKeyAndWriteBackEmpty)
{
    StoredFieldsReadTransfer transfer;
    transfer.versions["Base"] = 2;
    transfer.strings["Base.m_Axes.Array.data[0].m_Name"] = "Boost";
    // No key has this name, so it reads as code 0. The name itself is not kept: writing the axis
    // again stores an empty string, and the original text is lost.
    transfer.strings["Base.m_Axes.Array.data[0].positiveButton"] = "hyper key";
    transfer.strings["Base.m_Axes.Array.data[0].negativeButton"] = "space";
    TransferObjectAsRoot(Input(), transfer);
    ASSERT_EQ(AxisNames(Input()), std::vector<std::string>{"Boost"});
    EXPECT_EQ(Input().GetAxes()[0].positiveKey, 0);
    EXPECT_EQ(Input().GetAxes()[0].negativeKey, kSpace);
    EXPECT_EQ(Input().GetAxes()[0].GetNameHash(), InputAxis("Boost").GetNameHash());

    const std::vector<uint8_t> bytes = WriteObjectBytes(Input(), kNoTransferFlags);
    ExpectedBytes expected;
    expected.Int(1).String("Boost").String("").String("").String("space").String("");
    // Only the start of the data is compared, up to the positive button. The size check keeps the
    // range below from running past the end.
    ASSERT_GE(bytes.size(), expected.Get().size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(expected.Get().size())), expected.Get());
}

TEST_F(InputManagerTest, VersionOneDataGainsSubmitAndCancelAtTheEnd)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        StoredFieldsReadTransfer transfer;
        transfer.versions["Base"] = version;
        transfer.strings["Base.m_Axes.Array.data[0].m_Name"] = "Horizontal";
        transfer.strings["Base.m_Axes.Array.data[1].m_Name"] = "Jump";
        // Both rounds read into the same manager. The first leaves five axes and the second must
        // end with two, so reading replaces the list instead of adding to it.
        TransferObjectAsRoot(Input(), transfer);
        if (version == 1)
        {
            ASSERT_EQ(AxisNames(Input()), (std::vector<std::string>{"Horizontal", "Jump", "Submit", "Submit", "Cancel"}));
            // The added axes at 2 to 4 match rows 15 to 17 of the default table, hence the offset
            // of 13.
            for (size_t i = 2; i < 5; ++i)
                ExpectDefaultAxis(Input().GetAxes()[i], kDefaultAxisCases[13 + i]);
        }
        else
            EXPECT_EQ(AxisNames(Input()), (std::vector<std::string>{"Horizontal", "Jump"}));
    }
}

TEST_F(InputManagerTest, ReferenceRemappingFindsNoReferences)
{
    RecordingRemapFunctor functor;
    RemapObject(Input(), functor, kNoTransferFlags, true);
    // An axis holds names, numbers and flags but no object references, so the functor is never
    // called; the pass must also leave the axes as they are.
    EXPECT_TRUE(functor.seen.empty());
    EXPECT_EQ(Input().GetAxes().size(), std::size(kDefaultAxisCases));
}

TEST(InputManagerCursor, DefaultCursorGoesIntoBothEntries)
{
    InputManager* texture = InputManagerTestWorld::CreateDetached(); // any object stands in for a texture
    SetDefaultCursor(texture, Vector2f(3.0f, 4.0f));
    const CursorRecord* record = GetCursorRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->changed);
    for (const CursorRecord::Entry& entry : record->entries)
    {
        EXPECT_EQ(entry.mode, 0);
        // The record keeps the texture's instance ID, not a pointer.
        EXPECT_EQ(entry.texture, texture->GetInstanceID());
        EXPECT_EQ(entry.hotspot.y, 4.0f);
    }
    // A null texture is ignored as a whole: the earlier texture stays, and so does its hotspot
    // instead of the new 9, 9.
    SetDefaultCursor(nullptr, Vector2f(9.0f, 9.0f));
    EXPECT_EQ(record->entries[1].texture, texture->GetInstanceID());
    EXPECT_EQ(record->entries[1].hotspot.x, 3.0f);
    DeleteObjectInstance(texture);
}
} // namespace InputManagerTests
