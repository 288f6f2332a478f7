// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.RenderSettings: the scene's fog settings, each member the binding of the same name; the class keeps
// no copy. Main thread.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
class RenderSettings
{
public:
    /// 1 linear, 2 exponential, 3 exponential squared.
    static int32_t get_fogMode();
    static float get_fogDensity();
    static float get_fogStartDistance();
    static float get_fogEndDistance();
};
} // namespace KorvaEngine
