// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioReverbZone.h"

#include <cmath>

#include "Modules/Audio/Public/AudioManager.h"

AudioReverbZone::~AudioReverbZone()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ReleaseReverb(*this);
    m_ManagerNode.RemoveFromList();
}

void AudioReverbZone::Update()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UpdateReverbPlacement(*this);
}

audiokit::ReverbProperties GetReverbZoneProperties(const AudioReverbZone& zone)
{
    if (zone.m_Preset < 0 || zone.m_Preset >= AudioReverbZone::kPresetCount)
        return zone.m_UserReverb;
    audiokit::ReverbProperties properties; // preset 0: no reverb
    if (zone.m_Preset == 0)
        return properties;
    // The presets run from a small, bright room (1) to a vast, dark hall (26): longer and later tails, weaker early
    // reflections and more high-frequency damping as the space grows.
    const float size = static_cast<float>(zone.m_Preset - 1) / static_cast<float>(AudioReverbZone::kPresetCount - 2);
    properties.room = -700 - static_cast<int>(300.0f * size);
    properties.roomHF = -100 - static_cast<int>(900.0f * size);
    properties.roomLF = 0;
    properties.decayTime = 0.25f * std::pow(32.0f, size);
    properties.decayHFRatio = 0.9f - 0.5f * size;
    properties.reflections = -400 - static_cast<int>(1200.0f * size);
    properties.reflectionsDelay = 0.003f + 0.1f * size;
    properties.reverb = -200 - static_cast<int>(800.0f * size);
    properties.reverbDelay = 0.005f + 0.06f * size;
    properties.density = 100.0f - 40.0f * size;
    return properties;
}
