// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Time: the frame clock, each member the binding of the same name; the class keeps no copy.
// Main thread.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
class Time
{
public:
    static float get_time();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    /// Negative scales are refused (and logged) by the engine; the previous scale stays.
    static void set_timeScale(float value);
    static int32_t get_frameCount();
    /// Seconds since the time manager started, unscaled.
    static float get_realtimeSinceStartup();
    /// The game time of the latest fixed step: the clock the delayed calls count from.
    static float get_fixedTime();
    /// Whether the engine is inside a fixed step (the scripts' fixed updates, the physics step and its delayed calls).
    static bool get_inFixedTimeStep();
};
} // namespace KorvaEngine
