// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/JoystickNameRegistry.h"

#include <gtest/gtest.h>

#include "Runtime/Input/Tests/FakeTouchInputPlatform.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

// Runs the registry against a fake platform whose controller list the test edits and a clock it
// moves by hand. A name's number is the count of platform controllers plus its place in the order
// of asking, so with one controller the two hands get 1 + 0 and 1 + 1.
TEST(JoystickNameRegistry, NumbersCountThePlatformControllersFirst)
{
    ManualPlatformClock clock(10.0);
    FakeTouchInputPlatform platform;
    SetTouchInputPlatform(&platform);
    platform.controllers = {"[extended,wireless] joystick 1 by Acme"};
    JoystickNameRegistry registry;
    EXPECT_EQ(registry.GetJoystickNumber("Left Hand"), 1);
    EXPECT_EQ(registry.GetJoystickNumber("Right Hand"), 2);
    // A second controller shows up only after a second of real time.
    platform.controllers.push_back("[basic,wired] joystick 2 by Acme");
    EXPECT_EQ(registry.GetJoystickNumber("Left Hand"), 1);
    // Until the clock moves, the old count of 1 still holds; 1.5 s later Left Hand becomes 2 + 0.
    clock.Advance(1.5);
    EXPECT_EQ(registry.GetJoystickNumber("Left Hand"), 2);
    ASSERT_EQ(registry.GetPlatformNames().size(), 2u);
    EXPECT_EQ(registry.GetJoystickNumber(nullptr), -1);
    registry.SetConnected("Right Hand", false);
    EXPECT_FALSE(registry.IsConnected("Right Hand"));
    EXPECT_TRUE(registry.IsConnected("Left Hand"));
    SetTouchInputPlatform(nullptr);
}

TEST(JoystickNameRegistry, TheSharedRegistryIsCreatedOnce)
{
    EXPECT_EQ(&GetJoystickNameRegistry(), &GetJoystickNameRegistry());
}
