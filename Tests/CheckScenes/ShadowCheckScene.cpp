// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/ShadowCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

#include <string>

namespace
{
// The camera's rotation is (sin 15°, 0, 0, cos 15°). The capsule floats a unit above the ground so that its whole
// shadow lies apart from it.
const char kShadowCheckStage[] = R"(# The shadow check: a capsule's shadow on lit ground.
object Main Camera
position 0 6 -8
rotation 0.25881905 0 0 0.96592583
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.19215687 0.3019608 0.4745098 1

asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1

asset Mesh Cube
asset Mesh Capsule
asset Shader Korva/Colour
asset Material Ground Material
property m_Shader Korva/Colour
colour _Color 0.36 0.58 0.28 1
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

object Floating Capsule
position 0 2 0
component MeshFilter
property m_Mesh Capsule
component MeshRenderer
property m_Materials Floating Capsule Material
)";

// The sun of the game's first level: its rotation turns +z onto (-0.3, -1, 0.4) normalised.
const char kShadowCheckSun[] = R"(
object Sun
position 0 10 -5
rotation 0.4987523 -0.2689994 0.1662508 0.8069982
component Light
property m_Type 1
property m_Shadows.m_Type 1
)";

// A white point light of intensity 1 and range 10 above and beside the capsule, a pixel light whatever the quality,
// its cube faces 1024 texels wide so that the shadow's outline keeps within two pixels of the frame.
const char kShadowCheckPointLight[] = R"(
object Point Light
position 1 5 1
component Light
property m_Type 2
property m_Range 10
property m_RenderMode 1
property m_Shadows.m_Type 1
property m_Shadows.m_CustomResolution 1024
)";

// A white spot light of intensity 1, range 10 and a 70 degree cone at the point light's place shining straight down
// (its rotation turns +z onto -y), a pixel light whatever the quality, its map 1024 texels wide.
const char kShadowCheckSpotLight[] = R"(
object Spot Light
position 1 5 1
rotation 0.70710678 0 0 0.70710678
component Light
property m_Type 0
property m_Range 10
property m_SpotAngle 70
property m_RenderMode 1
property m_Shadows.m_Type 1
property m_Shadows.m_CustomResolution 1024
)";
} // namespace

const char* GetShadowCheckSceneDescription(ShadowCheckLight light)
{
    static const std::string sun = std::string(kShadowCheckStage) + kShadowCheckSun;
    static const std::string point = std::string(kShadowCheckStage) + kShadowCheckPointLight;
    static const std::string spot = std::string(kShadowCheckStage) + kShadowCheckSpotLight;
    return light == ShadowCheckLight::kSun ? sun.c_str() : light == ShadowCheckLight::kPoint ? point.c_str() : spot.c_str();
}

bool BuildShadowCheckData(const char* bundleFolder, ShadowCheckLight light)
{
    return BuildCheckSceneData(bundleFolder, GetShadowCheckSceneDescription(light));
}
