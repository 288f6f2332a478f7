// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/CheckSceneData.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
// The check scene whose data is being written, whose scripting manager then lists the scene's assemblies; null
// otherwise.
const char* s_CheckSceneBuilding = nullptr;
} // namespace

// Takes the scene from s_CheckSceneBuilding, which BuildCheckSceneData sets only around its
// BuildPlayerData call, and parses that text afresh.
void AppendCheckSceneScriptAssemblies(std::vector<std::string>& assemblies)
{
    if (s_CheckSceneBuilding == nullptr)
        return;
    SceneDescription description;
    std::string error;
    // BuildCheckSceneData parsed this same text before setting the pointer and logs a parse
    // failure itself, so the error is dropped here.
    if (!ParseSceneDescription("level0", s_CheckSceneBuilding, description, error))
        return;
    // Names keep the order of first use, and the search covers the caller's entries too: with A
    // listed and scripts naming B, A, B, only one B is added.
    for (const SceneObjectDescription& object : description.objects)
        for (const SceneScriptDescription& script : object.scripts)
            if (std::find(assemblies.begin(), assemblies.end(), script.assembly) == assemblies.end())
                assemblies.push_back(script.assembly);
}

bool BuildCheckSceneData(const char* bundleFolder, const char* sceneText)
{
    SceneDescription description;
    std::string parseError;
    // Parsed before the build, so a malformed description returns with nothing written to the
    // bundle.
    if (!ParseSceneDescription("level0", sceneText, description, parseError))
    {
        KORVA_ERROR("%s", parseError.c_str());
        return false;
    }
    s_CheckSceneBuilding = sceneText;
    const bool built = BuildPlayerData(bundleFolder);
    // Cleared before the result is checked: the pointer borrows the caller's text, and a failed
    // build must not leave it set for a later one.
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
    // These writes follow BuildPlayerData so that they replace its level. The sounds go first, so
    // level0 is replaced only once the clip data it names is in place.
    return WriteFileAtomically(JoinPath(dataFolder, "level0.sounds"), sounds.data(), sounds.size()) &&
           WriteFileAtomically(JoinPath(dataFolder, "level0"), level.data(), level.size());
}
