// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the audio manager's reverb hooks use of a reverb zone: its place, the distances over which it is heard, a
// preset (0 to 26) or the thirteen values of its own reverb, and the kit reverb the manager makes for it. The reverb
// zone component is not among this system's classes; its owner fills these fields and registers it with the
// manager, whose frame update keeps the kit reverb in place.
//
// Ownership: the zone owns its kit reverb (made and released through the manager); it leaves the manager's list when
// it is destroyed. Main thread.
#pragma once

#include <cstdint>

#include "Platform/AudioKit/KitReverb.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Math/Vector3.h"

class AudioReverbZone
{
public:
    static constexpr int32_t kPresetCount = 27;

    AudioReverbZone() = default;
    ~AudioReverbZone();
    AudioReverbZone(const AudioReverbZone&) = delete;
    AudioReverbZone& operator=(const AudioReverbZone&) = delete;

    /// The manager's per-frame call: the kit reverb follows the zone's place and settings.
    void Update();

    Vector3f m_Position{0.0f, 0.0f, 0.0f}; // world position
    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_Preset = 1;                    // 0 to 26 a preset; any other value the zone's own values
    audiokit::ReverbProperties m_UserReverb; // the zone's own values
    audiokit::Reverb* m_Reverb = nullptr;    // made by the manager's RebuildReverb
    ListNode<AudioReverbZone> m_ManagerNode{this};
};

/// The properties a zone's reverb gets: preset `preset` (0 is no reverb, 1 to 26 spaces from a small room to a vast
/// hall), or the zone's own values for an index outside 0 to 26.
audiokit::ReverbProperties GetReverbZoneProperties(const AudioReverbZone& zone);
