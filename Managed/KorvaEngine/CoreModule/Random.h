// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Random: the engine's shared random generator, reached through bindings.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
class Random
{
public:
    /// A float between min and max, both included.
    static float Range(float min, float max);
    /// An integer from min (included) to max (excluded).
    static int32_t Range(int32_t min, int32_t max);
    /// A float in [0, 1], both ends included.
    static float get_value();
};
} // namespace KorvaEngine
