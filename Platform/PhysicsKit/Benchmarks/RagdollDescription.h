// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The benchmark ragdoll, one description for every path that builds it (Bullet alone, the kit, the engine): eleven
// bodies (boxes for pelvis and chest, capsules for head and limbs) and ten cone-limited joints, dropped from about
// 3 m onto a 10 × 1 × 10 platform whose top is at y = 0.5.
#pragma once

namespace ragdoll_bench
{
// Capsules stand along y unless alongX.
struct Part
{
    const char* name;
    bool box;
    float a, b, c; // box half extents, or capsule radius and cylinder height (c unused)
    bool alongX;
    float x, y;
};

inline constexpr Part kParts[] = {
    {"pelvis", true, 0.2f, 0.12f, 0.12f, false, 0.0f, 3.0f},     {"chest", true, 0.22f, 0.2f, 0.12f, false, 0.0f, 3.4f},
    {"head", false, 0.1f, 0.1f, 0, false, 0.0f, 3.8f},           {"upper arm L", false, 0.05f, 0.2f, 0, true, -0.35f, 3.5f},
    {"lower arm L", false, 0.05f, 0.2f, 0, true, -0.65f, 3.5f},  {"upper arm R", false, 0.05f, 0.2f, 0, true, 0.35f, 3.5f},
    {"lower arm R", false, 0.05f, 0.2f, 0, true, 0.65f, 3.5f},   {"upper leg L", false, 0.07f, 0.3f, 0, false, -0.12f, 2.6f},
    {"lower leg L", false, 0.06f, 0.3f, 0, false, -0.12f, 2.1f}, {"upper leg R", false, 0.07f, 0.3f, 0, false, 0.12f, 2.6f},
    {"lower leg R", false, 0.06f, 0.3f, 0, false, 0.12f, 2.1f},
};

struct Link
{
    int parent, child;
    float x, y; // world anchor
};

inline constexpr Link kLinks[] = {{0, 1, 0.0f, 3.2f},   {1, 2, 0.0f, 3.65f},  {1, 3, -0.22f, 3.5f},  {3, 4, -0.5f, 3.5f},
                                  {1, 5, 0.22f, 3.5f},  {5, 6, 0.5f, 3.5f},   {0, 7, -0.12f, 2.85f}, {7, 8, -0.12f, 2.35f},
                                  {0, 9, 0.12f, 2.85f}, {9, 10, 0.12f, 2.35f}};

// Joint limits in radians: both swing half-angles and the twist half-range.
inline constexpr float kSwingSpan = 0.8f, kTwistSpan = 0.5f;
} // namespace ragdoll_bench
