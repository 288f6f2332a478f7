// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/AudioCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
const char kAudioCheckScene[] = R"(# The audio check: what the mix of a headless run must hold.
object Listener
position 0 0 0
component AudioListener

# At the listener's place, so that neither distance nor direction changes their levels.
object Beep
position 0 0 0
component AudioSource
property m_PlayOnAwake 0
property m_Volume 0.5
tone 1000 1

object Tone
position 0 0 0
component AudioSource
property m_PlayOnAwake 0
property Loop 1
tone 440 1

# To the listener's right, half way between the linear rolloff's ends: half the level, on the right side only.
object Far
position 6 0 0
component AudioSource
property m_PlayOnAwake 0
property Loop 1
property rolloffMode 1
property MinDistance 1
property MaxDistance 11
property panLevelCustomCurve.m_Curve 0 1 0 0 0 0.333333 0.333333
tone 440 1

object Audio Check
script KorvaAudioCheck.dll Korva.AudioCheck AudioCheckBehaviour
field beep ref<AudioSource> Beep
field tone ref<AudioSource> Tone
field far ref<AudioSource> Far
)";
} // namespace

const char* GetAudioCheckSceneDescription()
{
    // Points to static storage, so it stays valid for the whole run and the caller never frees it.
    return kAudioCheckScene;
}

bool BuildAudioCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kAudioCheckScene);
}
