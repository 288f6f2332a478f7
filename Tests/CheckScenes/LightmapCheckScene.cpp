// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/LightmapCheckScene.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
// The shadow check's stage with a wall behind the capsule; the ground and the wall take no light probes, which makes
// them the bake's receivers. The sun is the game's (its rotation turns +z onto (-0.3, -1, 0.4) normalised), baked.
const char kLightmapCheckScene[] =
    R"(# The lightmap check: a capsule's baked shadow on lightmapped ground beside a lightmapped wall.
object Main Camera
position 0 6 -8
rotation 0.25881905 0 0 0.96592583
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.19215687 0.3019608 0.4745098 1

asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1

asset LightmapSettings Baked Lighting
asset Mesh Cube
asset Mesh Capsule
asset Shader Korva/Colour
asset Material Ground Material
property m_Shader Korva/Colour
colour _Color 0.36 0.58 0.28 1
asset Material Wall Material
property m_Shader Korva/Colour
colour _Color 0.8 0.8 0.75 1
asset Material Floating Capsule Material
property m_Shader Korva/Colour
colour _Color 0.9 0.35 0.15 1

object Ground
position 0 -0.5 0
scale 20 1 20
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Ground Material
property m_LightProbeUsage 0

object Wall
position 0 1.5 5
scale 8 3 1
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Wall Material
property m_LightProbeUsage 0

object Floating Capsule
position 0 2 0
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Floating Capsule Material

object Sun
position 0 10 -5
rotation 0.4987523 -0.2689994 0.1662508 0.8069982
component Light
property m_Type 1
property m_Shadows.m_Type 1
property m_Lightmapping 2

object Additive Loader
script KorvaLightingCheck.dll Korva.LightingCheck LoadAdditively
)";

// The second scene, loaded additively over the first: a block on the first scene's ground lit by its own baked sun
// (warm, straight down) and no ambient light, so that its lightmap differs from the first scene's everywhere.
const char kLightmapCheckAdditiveScene[] = R"(# The lightmap check's additive scene: a block with a lightmap of its own.
asset LightmapSettings Additive Lighting
asset Mesh Cube
asset Shader Korva/Colour
asset Material Block Material
property m_Shader Korva/Colour
colour _Color 0.9 0.9 0.9 1

object Block
position 2.5 0.5 1
scale 2 1 2
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Block Material
property m_LightProbeUsage 0

object Warm Sun
rotation 0.70710678 0 0 0.70710678
component Light
property m_Type 1
property m_Color 1 0.6 0.2 1
property m_Lightmapping 2
)";
} // namespace

const char* GetLightmapCheckSceneDescription()
{
    return kLightmapCheckScene;
}

const char* GetLightmapCheckAdditiveSceneDescription()
{
    return kLightmapCheckAdditiveScene;
}

namespace
{
// Where the level manager puts the camera rig for a jumper that does not start with a pivot: this far from the
// jumper's body.
constexpr float kFirstLevelCheckRigOffset[3] = {-1.889f, 3.49f, -2.69f};

// Whether a first-level object belongs to the check: the sun, the camera on its rig, the ground, the bars and the
// landing zones; not the reflection probe, the sounds, the scripts' holders or the event system.
bool FirstLevelCheckKeepsObject(const std::string& name)
{
    return name == KorvaGame::kMainLightName || name == KorvaGame::kCameraRigName || name == "Main Camera" || name == "Ground" ||
           name == "Ground Mesh" || name.rfind("Bar ", 0) == 0 || name.rfind("Zone ", 0) == 0;
}

// The script lines of a description (a script with its fields, order and disabled flag), comments and blank lines
// left out; `keepObject` decides which objects stay (every asset stays). `onLine` sees each kept line with the name
// of the object it belongs to and returns the text to write for it.
template <typename KeepObject, typename OnLine>
std::string FilterCheckDescription(const std::string& text, KeepObject keepObject, OnLine onLine)
{
    std::istringstream lines(text);
    std::string line, out, object;
    bool keep = true;
    for (std::string raw; std::getline(lines, raw);)
    {
        line = raw.substr(0, raw.find('#'));
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        const std::string keyword = line.substr(0, line.find(' '));
        if (keyword == "object" || keyword == "prefab")
        {
            object = line.substr(keyword.size() + 1);
            keep = keepObject(object);
        }
        else if (keyword == "asset")
        {
            object.clear();
            keep = true;
        }
        if (!keep || keyword == "script" || keyword == "field" || keyword == "order" || keyword == "disabled")
            continue;
        out += onLine(object, line);
    }
    return out;
}

// The numbers after the first `count` words of the first line that starts with `start`; empty when missing.
std::vector<float> FirstLevelFieldValues(const std::string& text, const std::string& start, size_t count)
{
    const size_t at = text.find(start);
    if (at == std::string::npos)
        return {};
    std::istringstream words(text.substr(at + start.size(), text.find('\n', at) - at - start.size()));
    std::vector<float> values;
    for (float value; values.size() < count && words >> value;)
        values.push_back(value);
    return values.size() == count ? values : std::vector<float>();
}
} // namespace

std::string GetFirstLevelLightmapCheckSceneDescription()
{
    const std::string level = GetFirstLevelObjectsDescription();
    const std::vector<float> start = FirstLevelFieldValues(level, "field jumpStartPoints vector3[]", 3);
    const std::vector<float> yaw = FirstLevelFieldValues(level, "field referenceYaws float[]", 1);
    if (start.empty() || yaw.empty())
        return std::string();
    // The model's top at the start point turned to the jump's yaw, its body one unit above it.
    const float halfYaw = yaw[0] * 3.14159265358979f / 360.0f;
    const std::string modelPlace = core::FormatString("position %.7g %.7g %.7g\nrotation 0 %.7g 0 %.7g\n", start[0], start[1],
                                                      start[2], std::sin(halfYaw), std::cos(halfYaw))
                                       .c_str();
    const std::string rigPlace =
        core::FormatString("position %.7g %.7g %.7g\n", start[0] + kFirstLevelCheckRigOffset[0],
                           start[1] + 1.0f + kFirstLevelCheckRigOffset[1], start[2] + kFirstLevelCheckRigOffset[2])
            .c_str();
    std::string text = "# The first level's lighting check: its ground, bars, landing zones, camera and sun, the sun baked, and "
                       "the first jumper at its start.\n";
    text += FilterCheckDescription(level, FirstLevelCheckKeepsObject,
                                   [&](const std::string& object, const std::string& line)
                                   {
                                       if (object == KorvaGame::kCameraRigName && line.rfind("position ", 0) == 0)
                                           return rigPlace;
                                       std::string out = line + "\n";
                                       // The sun's block ends with its light's properties: the bake mode joins them.
                                       if (object == KorvaGame::kMainLightName && line == "component Light")
                                           out += "property m_Lightmapping 2\n";
                                       return out;
                                   });
    // Character 0's jumper as scene objects, drawn with the builder's capsule as in the resources file: no script or
    // Animator holds it, so it keeps the pose it is built in; its ragdoll copy stays inactive.
    text += "asset Mesh Capsule\n";
    std::string previous;
    text += FilterCheckDescription(
        GetJumperDescription(0), [](const std::string&) { return true; },
        [&](const std::string& object, const std::string& line)
        {
            std::string out;
            if (line.rfind("prefab ", 0) == 0)
                out = "object " + line.substr(7) + "\n";
            else if (line == "active 0" && previous.rfind("prefab ", 0) == 0)
                out = "";
            else if (line == "component Animator")
                out = "";
            else
                out = line + "\n";
            if (object == "Model" && line.rfind("parent ", 0) == 0)
                out += modelPlace;
            previous = line;
            return out;
        });
    return text;
}

bool BuildFirstLevelLightmapCheckData(const char* bundleFolder)
{
    const std::string scene = GetFirstLevelLightmapCheckSceneDescription();
    if (scene.empty())
    {
        KORVA_ERROR("The first level names no start point or yaw for its first jump.");
        return false;
    }
    return BuildCheckSceneData(bundleFolder, scene.c_str());
}

bool BuildLightmapCheckData(const char* bundleFolder)
{
    SetSecondCheckScene(kLightmapCheckAdditiveScene);
    const bool built = BuildCheckSceneData(bundleFolder, kLightmapCheckScene);
    SetSecondCheckScene(nullptr);
    return built;
}
