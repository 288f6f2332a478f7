// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

// The coefficient is the share of the remaining gap to close per step so that the given fraction
// is covered after all steps.
TEST(AudioUtilities, SmoothingCoefficientFollowsTheExactFormulaWithinItsApproximation)
{
    EXPECT_EQ(SmoothingCoefficient(0.99f, 0.0f), 1.0f) << "no steps: the whole way at once";
    EXPECT_EQ(SmoothingCoefficient(0.5f, -3.0f), 1.0f);
    EXPECT_NEAR(SmoothingCoefficient(0.5f, 1.0f), 0.5f, 2e-3f);
    struct Case
    {
        float fraction;
        float steps;
    };
    const Case cases[] = {{0.99f, 10.0f}, {0.5f, 4.0f}, {0.9f, 441.0f}, {0.75f, 2.0f}, {0.999f, 1.0f}};
    for (const Case& c : cases)
    {
        // For 0.75 over 2 steps: 1 - 0.25^(1/2) = 0.5, as halving the gap twice leaves a quarter.
        const double exact = 1.0 - std::pow(1.0 - c.fraction, 1.0 / c.steps);
        EXPECT_NEAR(SmoothingCoefficient(c.fraction, c.steps), exact, 5e-3) << c.fraction << " over " << c.steps;
    }
    EXPECT_EQ(SmoothingCoefficient(1.0f, 5.0f), 1.0f) << "the full distance in any number of steps";
}
