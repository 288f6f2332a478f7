// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's splash logo, drawn by code: a white Korva mark on a transparent ground, 64 x 16 texels. The mark
// is built of whole 4 x 4 blocks (a "K" of bars and a row of rising steps), so that the player's scaled drawing
// of it can be checked texel by texel. Shared by the data builder, which writes it as the built-in
// "KorvaSplash-cube.png", and the frame checker, which compares the splash frames against it. Pure; any thread.
#pragma once

#include <cstdint>

inline constexpr int kSplashMarkWidth = 64;
inline constexpr int kSplashMarkHeight = 16;

/// The mark's coverage at texel (x, y), y counted from the bottom row: 255 inside, 0 outside and off the texture.
inline uint8_t SplashMarkAlpha(int x, int y)
{
    if (x < 0 || y < 0 || x >= kSplashMarkWidth || y >= kSplashMarkHeight)
        return 0;
    const int bx = x / 4;
    const int by = y / 4;
    // The "K": a stem over the full height, its arms meeting at the middle.
    const bool stem = bx == 0;
    const bool arms = (bx == 1 && (by == 1 || by == 2)) || (bx == 2 && (by == 0 || by == 3));
    // Four steps rising to the right, one block apart.
    const bool steps = bx >= 4 && bx % 2 == 0 && by <= (bx - 4) / 2 && bx <= 10;
    // A bar under the steps' right half closing the mark.
    const bool bar = bx >= 12 && bx <= 15 && by == 0;
    return stem || arms || steps || bar ? 255 : 0;
}
