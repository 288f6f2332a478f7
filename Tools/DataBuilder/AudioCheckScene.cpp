// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AudioCheckScene.h"

#include <algorithm>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
// Scene text in the statement format ParseSceneDescription reads. The three ref fields of the
// check script name the source objects, so renaming Beep, Tone or Far means changing its field
// line too. Far is heard at half level because (11 - 6) / (11 - 1) = 0.5.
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
// The check scene whose data is being written, whose scripting manager then lists the scene's assemblies; null
// otherwise.
const char* s_CheckSceneBuilding = nullptr;
} // namespace

const char* GetAudioCheckSceneDescription()
{
    return kAudioCheckScene;
}

// Leaves the list alone unless BuildCheckSceneData is inside its BuildPlayerData call. An assembly
// already in the list is not added again, whether it came from the caller or an earlier script.
void AppendCheckSceneScriptAssemblies(std::vector<std::string>& assemblies)
{
    if (s_CheckSceneBuilding == nullptr)
        return;
    SceneDescription description;
    std::string error;
    // BuildCheckSceneData has already parsed this same text and reported its errors, so a failure
    // here just adds nothing.
    if (!ParseSceneDescription("level0", s_CheckSceneBuilding, description, error))
        return;
    for (const SceneObjectDescription& object : description.objects)
        for (const SceneScriptDescription& script : object.scripts)
            if (std::find(assemblies.begin(), assemblies.end(), script.assembly) == assemblies.end())
                assemblies.push_back(script.assembly);
}

bool BuildAudioCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kAudioCheckScene);
}

bool BuildCheckSceneData(const char* bundleFolder, const char* sceneText)
{
    SceneDescription description;
    std::string parseError;
    // Parsed before anything is built, so a bad scene text fails without starting the player data.
    if (!ParseSceneDescription("level0", sceneText, description, parseError))
    {
        KORVA_ERROR("%s", parseError.c_str());
        return false;
    }
    // Set only around BuildPlayerData and cleared before the result is looked at, so a failed
    // build does not leak these assemblies into a later one. The text is borrowed, not copied.
    s_CheckSceneBuilding = sceneText;
    const bool built = BuildPlayerData(bundleFolder);
    s_CheckSceneBuilding = nullptr;
    if (!built)
        return false;
    dynamic_array<uint8_t> level(kMemSerialization);
    dynamic_array<uint8_t> sounds(kMemSerialization);
    core::string error;
    // Clip payloads are named relative to "Data", the player's current folder.
    if (!SerializeScene(description, "level0.sounds", level, sounds, error))
    {
        KORVA_ERROR("%s", error.c_str());
        return false;
    }
    const core::string dataFolder = JoinPath(bundleFolder, "Data");
    // The sounds go first because the level refers to them by name; if that write fails, && skips
    // the level's.
    return WriteFileAtomically(JoinPath(dataFolder, "level0.sounds"), sounds.data(), sounds.size()) &&
           WriteFileAtomically(JoinPath(dataFolder, "level0"), level.data(), level.size());
}
