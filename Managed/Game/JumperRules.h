// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The jumper's rules that do not depend on the scene: the five tricks and their spin torques, the launch factor of
// the jump upgrades, the upright test of a landing and the landing sensor's decision for one contact. The jumper
// (`PlayerController`) and the landing sensor (`LandingSensor`) apply them to their bodies. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace KorvaGame
{
// The five trick names; each is also the name of the animator's bool parameter of that trick's pose.
inline constexpr const char* kTrickNames[5] = {"Flip", "Roll", "Tuck", "Pike", "Twist"};
inline constexpr char kTwistTrick[] = "Twist";
/// `secondTrick` holding this means the jump has no second trick.
inline constexpr char kNoSecondTrick[] = "None";

// Tags: level objects that end an attempt on contact, and the jumper's colliders that may touch them.
inline constexpr char kSurfaceTag[] = "Surface";
inline constexpr char kContactTag[] = "JumperFeet";

/// The z torque of a trick spin (applied as an impulse about (0, 0, 1)); none for a null or unknown name.
/// `upgradeLevel` is the trick upgrade in use (1 in the tutorial on the first level).
std::optional<float> TrickSpinTorque(const char* trickName, bool pivotStart, bool mirrored, int32_t spinDirection,
                                     int32_t upgradeLevel);

/// The bar-start launch factor: 1.2 in the tutorial on the first level, else 1 + j / 5 below j = 3 and 1 + j / 6
/// from 3 on, j being the jump upgrade level in use.
float LaunchFactor(bool tutorialOnFirstLevel, int32_t jumpUpgradeLevel);

/// Horizontal distance of the upright reference from the pin point below which a landing counts as upright.
inline constexpr float kUprightLimit = 1.5f;
bool IsUprightLanding(float uprightReferenceX, float pinPointX);

enum class ContactOutcome
{
    kIgnore,
    kDie,
    kLand,
};

// What the landing sensor reads from one contact and from its jumper.
struct LandingContact
{
    bool otherIsSurface = false;       // the other side's game object carries the surface tag
    bool hasContactPoints = false;     // a record without contact points is not handled
    bool ownColliderIsContact = false; // the first contact's own collider carries the contact tag
    bool airborne = false;
    bool finished = false;
    bool landingArmed = false;
    float pinPointY = 0.0f;
    float surfaceTopY = 0.0f; // maximum y of the other collider's world bounds
};

/// The landing sensor's decision: ignore, kill or land the jumper.
ContactOutcome DecideContact(const LandingContact& contact);
} // namespace KorvaGame
