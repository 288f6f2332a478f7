// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The new input system in the player: the touch input starts the iOS back end when the player settings ask for
// it, the back end sees the shell's touches, and "PreUpdate/NewInputUpdate" hands the events over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/NewInput/NewInputIOSBackend.h"
#include "Runtime/Input/NewInput/NewInputPlayerLoopSteps.h"
#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Input/PlatformTouch.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Reduces each event to one number: the state format for a state event, which tells the kind of
// device, and the event type for anything else.
void CollectTypes(const InputEventHeader& event, void* userData)
{
    uint32_t type;
    std::memcpy(&type, &event, 4);
    uint32_t format = 0;
    std::memcpy(&format, reinterpret_cast<const uint8_t*>(&event) + 20, 4);
    static_cast<std::vector<uint32_t>*>(userData)->push_back(type == kInputEventState ? format : type);
}

// Supplies player settings through the manager table and registers the loop step, so that the
// tests go through the touch input's own start and shutdown. It owns the settings object.
class NewInputStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty system, so that the registration counts below belong to this test
        // alone.
        DestroyNewInputSystem();
        m_Settings = static_cast<PlayerSettings*>(
            Object::CreateByType(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPlayerSettings, m_Settings);
        RegisterNewInputPlayerLoopSteps();
    }
    void TearDown() override
    {
        // Shuts the touch input down while the settings and the input system still exist.
        ShutdownTouchInput();
        SetNewInputTouchBackendFactory(nullptr);
        // The consumer's user data points to a vector local to a test, so the pointer must not
        // stay behind.
        SetNewInputEventConsumer(nullptr, nullptr);
        PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateNewInputUpdate] = nullptr;
        // The table entry is cleared before the object is deleted, so a lookup cannot find a dead
        // pointer.
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        DeleteObjectInstance(m_Settings);
        DestroyNewInputSystem();
    }

    PlayerSettings* m_Settings = nullptr;
};
} // namespace

// Follows one touch from the touch input's entry point through the backend and the system's buffer
// to the consumer.
TEST_F(NewInputStartupTest, TheSettingStartsTheBackEndAndTheStepDeliversItsEvents)
{
    // Set first, because InitializeTouchInput decides by it whether a backend starts.
    m_Settings->enableNativePlatformBackendsForNewInputSystem = true;
    InitializeTouchInput();
    // Five sensor devices and the touchscreen.
    EXPECT_EQ(GetNewInputSystem().GetRegistrationCount(), 6);

    TouchView view = {Vector2f(0.0f, 0.0f), Vector2f(10.0f, 10.0f)};
    PlatformTouch* touch = PlatformTouch::Create(&view);
    PlatformTouch* const list[] = {touch};
    HandleTouchSet(TouchSet{list, 1}, TouchSet{list, 1});

    std::vector<uint32_t> delivered;
    // The touch is already queued by now; events wait in the system until the step runs.
    SetNewInputEventConsumer(&CollectTypes, &delivered);
    PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateNewInputUpdate]();
    EXPECT_EQ(delivered, std::vector<uint32_t>{kInputFormatTouch});
    // Comes before the release, while the touch and its view are still alive. TearDown shuts down
    // again, so a repeated call must be harmless.
    ShutdownTouchInput();
    touch->Release();
}

// With the setting off, the touch input still initialises but no device is registered.
TEST_F(NewInputStartupTest, WithoutTheSettingNothingRegisters)
{
    m_Settings->enableNativePlatformBackendsForNewInputSystem = false;
    InitializeTouchInput();
    EXPECT_EQ(GetNewInputSystem().GetRegistrationCount(), 0);
}
