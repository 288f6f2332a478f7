// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's two sound players. `MusicPlayer` plays short effect tracks (0 click, 1 end of an attempt, 2 scored
// landing, 3 tap) from a table of five clips on one shared audio source; every part of the game calls its static
// `Play`. `AmbientMusic` plays one of two background clips, picked at random when its scene starts, and fades its
// source's volume up to 1 by 0.1 a second. Both keep their source and a mute flag in static fields, so that the
// menu's sound setting reaches them from anywhere. A source whose scene was unloaded counts as gone: nothing is
// played or muted on it. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
struct AudioSource;
}

namespace KorvaGame
{
// Music tracks.
inline constexpr int32_t kClickTrack = 0;
inline constexpr int32_t kEndTrack = 1;
inline constexpr int32_t kScoreTrack = 2;
inline constexpr int32_t kTapTrack = 3;

// "Korva.Game.MusicPlayer".
struct MusicPlayer : KorvaEngine::ScriptBehaviour
{
    static constexpr int kClipSlots = 5;

    VelmirArray* clips; // AudioClip[5], filled in the scene

    static bool muted;
    static KorvaEngine::AudioSource* source;
    static VelmirArray* clipTable;

    void Construct();
    /// Publishes this component's clips and the audio source on its game object, then applies the mute.
    void Awake();
    /// Sets the source's mute flag from `muted` while the source is alive.
    static void ApplyMute();
    /// Cuts off the playing track and plays `track` (0 and 3 at volume 0.3, the others at 1.0, the volume set
    /// before the clip). Plays nothing once the source is gone. A track outside the table raises the runtime's
    /// index error.
    static void Play(int32_t track);
    /// Forgets the published source and clips and clears the mute (a new domain starts without them).
    static void ResetShared();
};

// "Korva.Game.AmbientMusic".
struct AmbientMusic : KorvaEngine::ScriptBehaviour
{
    static constexpr int kClipSlots = 2;

    VelmirArray* clips; // AudioClip[2], filled in the scene

    static bool muted;
    static KorvaEngine::AudioSource* source;

    void Construct();
    /// Plays one of the two clips, picked with the engine's random range, and applies the mute.
    void Start();
    /// Raises the source's volume by 0.1 a second until it reaches 1.
    void Update();
    static void ApplyMute();
    static void ResetShared();
};

void RegisterSoundPlayerClasses(VelmirImage* image);
} // namespace KorvaGame
