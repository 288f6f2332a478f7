// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/JumperRules.h"

#include <cmath>

namespace KorvaGame
{
// Holds the arithmetic and the decisions of a jump as pure functions that read nothing but their
// arguments and constants and keep no state. The first two size the impulses of a trick and of a
// launch, the last two judge how the jump ends.
std::optional<float> TrickSpinTorque(const char* trickName, bool pivotStart, bool mirrored, int32_t spinDirection,
                                     int32_t upgradeLevel)
{
    if (trickName == nullptr)
        return std::nullopt;
    const float sign = (pivotStart ? -1.0f : 1.0f) * (mirrored ? -1.0f : 1.0f);
    const float upgradeScale = 1.0f + 0.25f * static_cast<float>(upgradeLevel);
    struct Spin
    {
        float strength;
        bool upgraded;
    };
    // Entries pair with kTrickNames by index, so both lists must keep the same order. A Flip at
    // upgrade level 2 gives 50 * 1.5 = 75; Twist ignores the level and gives 18 * 1.25 = 22.5.
    constexpr Spin kSpins[5] = {{50.0f, true}, {30.0f, true}, {15.0f, true}, {35.0f, true}, {18.0f, false}};
    const std::string_view name(trickName);
    for (int i = 0; i < 5; ++i)
        if (name == kTrickNames[i])
            return sign * static_cast<float>(spinDirection) * kSpins[i].strength * (kSpins[i].upgraded ? upgradeScale : 1.25f);
    return std::nullopt;
}

float LaunchFactor(bool tutorialOnFirstLevel, int32_t jumpUpgradeLevel)
{
    if (tutorialOnFirstLevel)
        return 1.2f;
    const float j = static_cast<float>(jumpUpgradeLevel);
    return jumpUpgradeLevel < 3 ? 1.0f + j / 5.0f : 1.0f + j / 6.0f;
}

bool IsUprightLanding(float uprightReferenceX, float pinPointX)
{
    return std::fabs(uprightReferenceX - pinPointX) < kUprightLimit;
}

ContactOutcome DecideContact(const LandingContact& contact)
{
    if (!contact.otherIsSurface)
        return ContactOutcome::kIgnore;
    if (!contact.airborne || contact.finished)
        return ContactOutcome::kIgnore;
    if (!contact.hasContactPoints)
        return ContactOutcome::kIgnore;
    // Tested before landingArmed, so a wrong body part on a surface kills even while landing is
    // not armed.
    if (!contact.ownColliderIsContact)
        return ContactOutcome::kDie;
    if (!contact.landingArmed)
        return ContactOutcome::kIgnore;
    if (!(contact.pinPointY > contact.surfaceTopY - 0.2f))
        return ContactOutcome::kIgnore;
    return ContactOutcome::kLand;
}
} // namespace KorvaGame
