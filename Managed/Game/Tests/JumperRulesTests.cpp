// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/JumperRules.h"

#include <gtest/gtest.h>

namespace GameTests
{
namespace
{
using namespace KorvaGame;

// The expected torque is the trick's strength times 1 plus 0.25 per upgrade level, so the flip
// gives 50 × 1.75 = 87.5 at level 3. A pivot start, a mirrored jump and spin direction -1 each
// turn the sign once, and two of them cancel, as in the tuck and pike rows. The twist keeps the
// level 1 factor.
TEST(JumperRules, TrickSpinsScaleWithTheUpgradeExceptTheTwist)
{
    struct Case
    {
        const char* trick;
        bool pivotStart;
        bool mirrored;
        int32_t spinDirection;
        int32_t upgrade;
        float torque;
    };
    const Case cases[] = {
        {"Flip", false, false, 1, 1, 62.5f},  // 50 × 1.25
        {"Flip", false, false, 1, 3, 87.5f},  // 50 × 1.75
        {"Roll", true, false, 1, 1, -37.5f},  // pivot start turns the sign
        {"Tuck", true, true, 1, 2, 22.5f},    // both turn it back
        {"Pike", false, true, -1, 1, 43.75f}, // mirrored and spin direction -1
        {"Twist", false, false, 1, 5, 22.5f}, // 18 × 1.25 whatever the upgrade
        {"Twist", false, false, -1, 1, -22.5f},
    };
    for (const Case& c : cases)
    {
        const std::optional<float> torque = TrickSpinTorque(c.trick, c.pivotStart, c.mirrored, c.spinDirection, c.upgrade);
        ASSERT_TRUE(torque.has_value()) << c.trick;
        EXPECT_FLOAT_EQ(*torque, c.torque) << c.trick << " upgrade " << c.upgrade;
    }
    // A trick without a torque answers an empty optional, not zero. The lower-case "flip" shows
    // that names must match in case too.
    EXPECT_FALSE(TrickSpinTorque(nullptr, false, false, 1, 1).has_value());
    EXPECT_FALSE(TrickSpinTorque(kNoSecondTrick, false, false, 1, 1).has_value());
    EXPECT_FALSE(TrickSpinTorque("flip", false, false, 1, 1).has_value());
}

// The steps are uneven, 0.2 from level 1 to 2 and 0.1 from 2 to 3, so no single linear formula
// fits them. With the flag set, level 3 falls back to the factor of level 1.
TEST(JumperRules, TheLaunchFactorFollowsTheJumpUpgrade)
{
    EXPECT_FLOAT_EQ(LaunchFactor(false, 1), 1.2f);
    EXPECT_FLOAT_EQ(LaunchFactor(false, 2), 1.4f);
    EXPECT_FLOAT_EQ(LaunchFactor(false, 3), 1.5f);
    EXPECT_FLOAT_EQ(LaunchFactor(false, 6), 2.0f);
    EXPECT_FLOAT_EQ(LaunchFactor(true, 3), 1.2f);
}

TEST(JumperRules, ALandingIsUprightOnlyWithinOneAndAHalfUnits)
{
    // The distance between the two values counts, whatever its sign, and the limit itself is
    // excluded: 1.25 passes, exactly 1.5 fails, and 2 against 4 fails with a distance of 2.
    EXPECT_TRUE(IsUprightLanding(1.0f, 0.0f));
    EXPECT_TRUE(IsUprightLanding(-1.25f, 0.0f));
    EXPECT_FALSE(IsUprightLanding(1.5f, 0.0f));
    EXPECT_FALSE(IsUprightLanding(2.0f, 4.0f));
}

TEST(JumperRules, TheSensorIgnoresKillsOrLands)
{
    // This contact lands as it stands. Each case changes just the fields it is about, so its
    // outcome can be put down to them.
    LandingContact landing;
    landing.otherIsSurface = true;
    landing.hasContactPoints = true;
    landing.ownColliderIsContact = true;
    landing.airborne = true;
    landing.landingArmed = true;
    landing.surfaceTopY = 2.5f;
    landing.pinPointY = 2.5f;

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(LandingContact&);
        ContactOutcome outcome;
    };
    const Case cases[] = {
        {"feet on a surface after the first trick", [](LandingContact&) {}, ContactOutcome::kLand},
        {"another object", [](LandingContact& c) { c.otherIsSurface = false; }, ContactOutcome::kIgnore},
        {"another object touched by the body",
         [](LandingContact& c)
         {
             c.otherIsSurface = false;
             c.ownColliderIsContact = false;
         },
         ContactOutcome::kIgnore},
        {"the body touches a surface", [](LandingContact& c) { c.ownColliderIsContact = false; }, ContactOutcome::kDie},
        {"the body before the first trick",
         [](LandingContact& c)
         {
             // A body contact kills even while landing is not armed, whereas feet in the same
             // state are ignored: the collider is judged before the armed flag.
             c.ownColliderIsContact = false;
             c.landingArmed = false;
         },
         ContactOutcome::kDie},
        {"feet before the first trick", [](LandingContact& c) { c.landingArmed = false; }, ContactOutcome::kIgnore},
        {"still settling after the launch",
         [](LandingContact& c)
         {
             c.airborne = false;
             c.ownColliderIsContact = false;
         },
         ContactOutcome::kIgnore},
        {"after the end",
         [](LandingContact& c)
         {
             c.finished = true;
             c.ownColliderIsContact = false;
         },
         ContactOutcome::kIgnore},
        {"no contact points", [](LandingContact& c) { c.hasContactPoints = false; }, ContactOutcome::kIgnore},
        {"pin point exactly 0.2 below the top", [](LandingContact& c) { c.pinPointY = c.surfaceTopY - 0.2f; },
         ContactOutcome::kIgnore},
        {"pin point just above that line", [](LandingContact& c) { c.pinPointY = c.surfaceTopY - 0.19f; }, ContactOutcome::kLand},
    };
    for (const Case& c : cases)
    {
        // Each case works on its own copy, so its changes do not reach the next one.
        LandingContact contact = landing;
        c.change(contact);
        EXPECT_EQ(DecideContact(contact), c.outcome) << c.what;
    }
}
} // namespace
} // namespace GameTests
