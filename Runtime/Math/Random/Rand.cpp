// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Random/Rand.h"

#include <ctime>

namespace
{
// Seeded by this unit's static initialiser, before the program's entry point; never reseeded.
Rand s_GlobalRand(static_cast<uint32_t>(std::time(nullptr)));
} // namespace

int32_t RandomRangeInt(Rand& rand, int32_t min, int32_t max)
{
    // Unsigned arithmetic: the span and the wrap-around are defined for every pair of bounds.
    if (min < max)
    {
        const uint32_t r = rand.Get();
        const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
        return static_cast<int32_t>(static_cast<uint32_t>(min) + r % span);
    }
    if (min > max)
    {
        const uint32_t r = rand.Get();
        const uint32_t span = static_cast<uint32_t>(min) - static_cast<uint32_t>(max);
        return static_cast<int32_t>(static_cast<uint32_t>(min) - r % span);
    }
    return min;
}

Rand& GetGlobalRand()
{
    return s_GlobalRand;
}
