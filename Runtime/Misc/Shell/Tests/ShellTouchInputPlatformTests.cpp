// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellTouchInputPlatform.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Input/JoystickNameRegistry.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
// Checks the answers the shell gives the touch input about its platform: stylus support, system
// version comparisons and joystick names. These depend on global state, namely the connected
// controllers, the device model override, the device generation and the version flags. The fixture
// therefore starts with no controllers and the platform installed, and puts all of that back
// afterwards.
class ShellTouchInputPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GameControllerFramework::Get().Reset();
        InstallShellTouchInputPlatform(true);
    }
    void TearDown() override
    {
        InstallShellTouchInputPlatform(false);
        GameControllerFramework::Get().Reset();
        SetDeviceModelOverride(nullptr);
        ResetDeviceGeneration();
        InitPlatformVersionFlags("0"); // no listed version reached, as in the other tests of this program
    }
};
} // namespace

TEST_F(ShellTouchInputPlatformTest, StylusInputNeedsAStylusModelAndSystem91)
{
    struct Case
    {
        const char* model;
        const char* systemVersion;
        bool stylus;
    };
    // Both conditions must hold. Version 9.1 is the lowest that passes and 9.0 fails on the same
    // model that passes with 11.0. "iPad6,11" shares its leading number with "iPad6,7" but has no
    // stylus, so the whole model name matters.
    const Case cases[] = {
        {"iPad6,7", "11.0", true},   {"iPad7,3", "9.1", true},      {"iPad6,7", "9.0", false},
        {"iPad6,11", "11.0", false}, {"iPhone10,3", "11.0", false}, {"x86_64", "11.0", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        SetDeviceModelOverride(c.model);
        // The generation is reset after each model change so that it is worked out again from the
        // new override.
        ResetDeviceGeneration();
        InitPlatformVersionFlags(c.systemVersion);
        InstallShellTouchInputPlatform(true); // forgets the touch input's kept answer
        EXPECT_EQ(IsStylusSupported(), c.stylus);
    }
}

TEST_F(ShellTouchInputPlatformTest, SystemVersionsAreComparedWithTheShellsOwn)
{
    InitPlatformVersionFlags("9.3.5");
    ShellTouchInputPlatform platform;
    EXPECT_TRUE(platform.IsSystemVersionAtLeast(7, 0));
    EXPECT_TRUE(platform.IsSystemVersionAtLeast(9, 1));
    EXPECT_TRUE(platform.IsSystemVersionAtLeast(9, 3)); // between the versions the flags know
    // The running version is 9.3.5, so 9.3 is reached but 9.4 is not. The major number decides
    // first, which is why 10.0 fails although its minor number is smaller.
    EXPECT_FALSE(platform.IsSystemVersionAtLeast(9, 4));
    EXPECT_FALSE(platform.IsSystemVersionAtLeast(10, 0));
}

TEST_F(ShellTouchInputPlatformTest, TheJoystickNamesAreTheConnectedControllers)
{
    // The first argument selects "extended" or "basic" in the name and the last one "wired" or
    // "wireless". The joystick numbers follow the order of connection, starting at 1.
    GameControllerFramework::Get().Connect(std::make_shared<GameController>(true, "Acme", true, true));
    GameControllerFramework::Get().Connect(std::make_shared<GameController>(false, "Pads Inc", true, false));
    JoystickNameRegistry registry;
    EXPECT_EQ(registry.GetJoystickNumber("Left Hand"), 2); // the platform controller count plus its index
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(registry.GetPlatformNames().size(), 2u);
    EXPECT_STREQ(registry.GetPlatformNames()[0].c_str(), "[extended,wired] joystick 1 by Acme");
    EXPECT_STREQ(registry.GetPlatformNames()[1].c_str(), "[basic,wireless] joystick 2 by Pads Inc");
}
