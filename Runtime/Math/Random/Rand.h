// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rand: Marsaglia's xorshift128 over four 32-bit words. Not thread-safe: code that shares an instance
// between threads must serialise its draws.
#pragma once

#include <cstdint>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    /// x = seed, then each next word is the previous one * 1812433253 + 1 (modulo 2^32).
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    /// One xorshift128 step; returns the new w.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19)) ^ (t ^ (t >> 8));
        return w;
    }

    /// The low 23 bits of a draw times the float nearest 1/8388607: in [0, 1] with both ends reachable.
    float GetFloat() { return static_cast<float>(Get() & 0x7FFFFFu) * 1.1920930e-7f; }

    uint32_t x, y, z, w;
};

/// min < max: a value in [min, max); min > max: a value in (max, min]; min == max: min without drawing.
int32_t RandomRangeInt(Rand& rand, int32_t min, int32_t max);

/// The process-wide generator, seeded with the calendar time in seconds before main (a player on a virtual frame
/// clock reseeds it). Main thread (script code).
Rand& GetGlobalRand();
