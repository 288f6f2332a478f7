// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A 3D reverb: a place, the distances over which it is heard, and its properties. The system's reverb unit renders
// the active ones heard at the listener, blended by distance (README, "Reverb"). Owned by the system; Release frees
// it (Close frees every one). Main thread.
#pragma once

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
/// A reverb's character: levels in millibels, times in seconds, references in Hz, diffusion and density in percent.
struct ReverbProperties
{
    int room = -10000;
    int roomHF = 0;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    int reflections = -10000;
    float reflectionsDelay = 0.02f;
    int reverb = -10000;
    float reverbDelay = 0.04f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float diffusion = 100.0f;
    float density = 100.0f;
};

class Reverb
{
public:
    Result Release();
    Result SetActive(bool active);
    Result GetActive(bool* outActive) const;
    /// Heard fully within `minDistance` of `position`, fading out towards `maxDistance` (0 <= min <= max).
    Result Set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result Get3DAttributes(Vector* outPosition, float* outMinDistance, float* outMaxDistance) const;
    Result SetProperties(const ReverbProperties* properties);
    Result GetProperties(ReverbProperties* outProperties) const;

private:
    friend class System;

    explicit Reverb(System* system) : m_System(system) {}
    ~Reverb() = default;

    System* m_System;
    bool m_Active = false;
    Vector m_Position;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    ReverbProperties m_Properties;
};
} // namespace audiokit
