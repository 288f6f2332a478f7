// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/InputBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Drives the native input manager through m_World and reads the result back through the script
// side, either by looking up a registered binding by name or by calling the managed Input class.
// Each test gets its own world and its own runtime domain.
class InputBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("InputBindingsTests"), nullptr);
        RegisterInputBindings();
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value. A
    // missing binding is reported with its name and comes back as null. `Function` must match the
    // native signature, since the cast is unchecked.
    template <typename Function> static Function Find(const char* name)
    {
        void* function = VelmirLookupInternalCall(name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<Function>(function);
    }

    // The message of the managed exception `call` raises, or "" when it raises none.
    template <typename Call> static std::string RaisedMessage(Call call)
    {
        try
        {
            call();
        }
        catch (const VelmirRaisedException& raised)
        {
            return VelmirStringToUTF8(raised.GetException()->m_Message);
        }
        return "";
    }

    // A member of the fixture, so it is built before SetUp registers the bindings, and key state
    // does not carry over from one test to the next.
    InputManagerTestWorld m_World;
};
} // namespace

TEST_F(InputBindingsTest, KeyUpChecksTheKeyCode)
{
    auto getKeyUp = Find<bool (*)(int32_t)>("KorvaEngine.Input::GetKeyUpInt");
    // Pressed and released without an EndFrame in between, so the release belongs to the current
    // frame.
    m_World.Input().SetKeyState(32, true);
    m_World.Input().SetKeyState(32, false);
    EXPECT_TRUE(getKeyUp(32));
    EXPECT_FALSE(getKeyUp(0));
    EXPECT_FALSE(getKeyUp(669)); // the highest code is tested, not refused
    // Valid codes run from 0 to 669, so 670 and -1 are the nearest values outside on either side.
    EXPECT_EQ(RaisedMessage([&] { getKeyUp(670); }), "Invalid KeyCode enum.");
    EXPECT_EQ(RaisedMessage([&] { getKeyUp(-1); }), "Invalid KeyCode enum.");
}

TEST_F(InputBindingsTest, MouseButtonsAreKeysMouse0ToMouse6)
{
    auto held = Find<bool (*)(int32_t)>("KorvaEngine.Input::GetMouseButton");
    auto down = Find<bool (*)(int32_t)>("KorvaEngine.Input::GetMouseButtonDown");
    auto up = Find<bool (*)(int32_t)>("KorvaEngine.Input::GetMouseButtonUp");
    // Button 6 is the highest valid index and maps to the key code six after kKeyMouse0.
    m_World.Input().SetKeyState(kKeyMouse0 + 6, true);
    m_World.Input().SetKeyState(kKeyMouse0 + 6, false);
    EXPECT_TRUE(held(6)); // went down this frame, even though already released
    EXPECT_TRUE(down(6));
    EXPECT_TRUE(up(6));
    EXPECT_FALSE(held(0));
    // The nearest indices outside 0 to 6. All three queries must refuse them with the same
    // message.
    for (int32_t button : {7, -1})
    {
        SCOPED_TRACE(button);
        EXPECT_EQ(RaisedMessage([&] { held(button); }), "Invalid mouse button index.");
        EXPECT_EQ(RaisedMessage([&] { down(button); }), "Invalid mouse button index.");
        EXPECT_EQ(RaisedMessage([&] { up(button); }), "Invalid mouse button index.");
    }
}

TEST_F(InputBindingsTest, AxesAndButtonsByName)
{
    auto axisRaw = Find<float (*)(VelmirString*)>("KorvaEngine.Input::GetAxisRaw");
    auto buttonDown = Find<bool (*)(VelmirString*)>("KorvaEngine.Input::GetButtonDown");
    // The key state alone does not move an axis; UpdateAxes has to run before the value can be
    // read.
    m_World.Input().SetKeyState(StringToKey("a"), true);
    m_World.Input().UpdateAxes(0.1f);
    // "a" is the negative key of the Horizontal axis, so the raw value is the full -1 with no
    // smoothing, even after a step of 0.1.
    EXPECT_EQ(axisRaw(VelmirStringNew("Horizontal")), -1.0f);
    // The negative key also counts as pressing the button of that name.
    EXPECT_TRUE(buttonDown(VelmirStringNew("Horizontal")));
    EXPECT_FALSE(buttonDown(VelmirStringNew("Jump")));
}

TEST_F(InputBindingsTest, MouseAndCompositionState)
{
    m_World.Input().SetMousePosition(Vector2f(12.0f, 34.0f));
    m_World.Input().SetScrollDelta(Vector2f(1.0f, -2.0f));
    m_World.Input().SetCompositionString("kan");
    // Starts at 9 in every component, so the zero in z is known to have been written by the
    // binding; a mouse position has no depth.
    Vector3f position(9.0f, 9.0f, 9.0f);
    Find<void (*)(Vector3f&)>("KorvaEngine.Input::INTERNAL_get_mousePosition")(position);
    EXPECT_EQ(position.x, 12.0f);
    EXPECT_EQ(position.y, 34.0f);
    EXPECT_EQ(position.z, 0.0f);
    Vector2f scroll(0.0f, 0.0f);
    Find<void (*)(Vector2f&)>("KorvaEngine.Input::INTERNAL_get_mouseScrollDelta")(scroll);
    EXPECT_EQ(scroll.y, -2.0f);
    EXPECT_FALSE(Find<bool (*)()>("KorvaEngine.Input::get_mousePresent")());
    EXPECT_TRUE(Find<bool (*)()>("KorvaEngine.Input::get_touchSupported")());

    // From here on values go in through the setter and out through the getter, which tests the
    // pair together.
    Find<void (*)(int32_t)>("KorvaEngine.Input::set_imeCompositionMode")(2);
    EXPECT_EQ(Find<int32_t (*)()>("KorvaEngine.Input::get_imeCompositionMode")(), 2);
    EXPECT_EQ(VelmirStringToUTF8(Find<VelmirString* (*)()>("KorvaEngine.Input::get_compositionString")()), "kan");
    Vector2f cursor(5.0f, 6.0f);
    Find<void (*)(Vector2f&)>("KorvaEngine.Input::INTERNAL_set_compositionCursorPos")(cursor);
    // A separate variable starting at zero, so the values can only have come from the getter.
    Vector2f read(0.0f, 0.0f);
    Find<void (*)(Vector2f&)>("KorvaEngine.Input::INTERNAL_get_compositionCursorPos")(read);
    EXPECT_EQ(read.x, 5.0f);
    EXPECT_EQ(read.y, 6.0f);
}

TEST_F(InputBindingsTest, TouchesOutsideThePublishedCountRaise)
{
    InitializeTouchInput();
    TouchView view = {Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)};
    PlatformTouch* touch = PlatformTouch::Create(&view);
    const TouchSet set = {&touch, 1};
    // The one touch is passed as both sets. It becomes visible to scripts only after
    // PublishTouches, which is why the count is read after that call.
    HandleTouchSet(set, set);
    PublishTouches();

    EXPECT_EQ(Find<int32_t (*)()>("KorvaEngine.Input::get_touchCount")(), 1);
    auto getTouch = Find<void (*)(int32_t, Touch&)>("KorvaEngine.Input::INTERNAL_CALL_GetTouch");
    Touch out = {};
    // 99 is a marker: the 0 read afterwards proves that the record was filled in.
    out.fingerId = 99;
    getTouch(0, out);
    EXPECT_EQ(out.fingerId, 0);
    EXPECT_EQ(out.phase, kTouchPhaseBegan);
    // With one touch published, index 0 is the only valid one; 1 and -1 lie just outside.
    EXPECT_EQ(RaisedMessage([&] { getTouch(1, out); }), "Index out of bounds.");
    EXPECT_EQ(RaisedMessage([&] { getTouch(-1, out); }), "Index out of bounds.");
    // The test created the touch and releases it itself, once touch input has shut down.
    ShutdownTouchInput();
    touch->Release();
}

TEST_F(InputBindingsTest, AButtonHeldSinceAnEarlierFrameIsHeldButNotDown)
{
    m_World.Input().SetKeyState(kKeyMouse0, true);
    EXPECT_TRUE(KorvaEngine::Input::GetMouseButton(0));
    EXPECT_TRUE(KorvaEngine::Input::GetMouseButtonDown(0));
    // Ending the frame clears the "went down" state but not the held state. The key was never
    // released, so GetMouseButtonUp is false as well.
    m_World.Input().EndFrame();
    EXPECT_TRUE(KorvaEngine::Input::GetMouseButton(0));
    EXPECT_FALSE(KorvaEngine::Input::GetMouseButtonDown(0));
    EXPECT_FALSE(KorvaEngine::Input::GetMouseButtonUp(0));
}

TEST_F(InputBindingsTest, UnknownAxisAndButtonNamesReadZeroAndFalse)
{
    // Unlike a bad key code or button index, an unknown name raises nothing and reads as neutral
    // input.
    EXPECT_EQ(KorvaEngine::Input::GetAxisRaw(VelmirStringNew("No Such Axis")), 0.0f);
    EXPECT_FALSE(KorvaEngine::Input::GetButtonDown(VelmirStringNew("No Such Button")));
    m_World.Input().SetMousePosition(Vector2f(3.0f, 4.0f));
    // The managed getter returns the vector by value; z is zero here too, as the position is
    // two-dimensional.
    const KorvaEngine::Vector3 mouse = KorvaEngine::Input::get_mousePosition();
    EXPECT_EQ(mouse.x, 3.0f);
    EXPECT_EQ(mouse.z, 0.0f);
}

TEST_F(InputBindingsTest, ScriptSideTouchesCarryTheEngineRecord)
{
    InitializeTouchInput();
    // Nothing has been published yet, so even index 0 is out of bounds.
    EXPECT_EQ(KorvaEngine::Input::get_touchCount(), 0);
    EXPECT_EQ(RaisedMessage([] { KorvaEngine::Input::GetTouch(0); }), "Index out of bounds.");

    TouchView view = {Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)};
    PlatformTouch* touch = PlatformTouch::Create(&view);
    const TouchSet set = {&touch, 1};
    HandleTouchSet(set, set);
    PublishTouches();
    ASSERT_EQ(KorvaEngine::Input::get_touchCount(), 1);
    const KorvaEngine::Touch script = KorvaEngine::Input::GetTouch(0);
    Touch engine = {};
    // The unqualified GetTouch is the engine's own function. It supplies the record that the
    // script-side copy is compared with.
    ASSERT_TRUE(GetTouch(0, &engine));
    EXPECT_EQ(std::memcmp(&script, &engine, sizeof(Touch)), 0); // copied as one block
    // The byte comparison covers the data; these getters check that the managed fields lie at the
    // same places as the native ones.
    EXPECT_EQ(script.get_fingerId(), engine.fingerId);
    EXPECT_EQ(script.get_position().x, engine.position.x);
    EXPECT_EQ(script.get_position().y, engine.position.y);
    EXPECT_EQ(script.get_phase(), kTouchPhaseBegan);
    EXPECT_EQ(script.get_type(), engine.type);
    EXPECT_EQ(RaisedMessage([] { KorvaEngine::Input::GetTouch(1); }), "Index out of bounds.");
    ShutdownTouchInput();
    touch->Release();
}
