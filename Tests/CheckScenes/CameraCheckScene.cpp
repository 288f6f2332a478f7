// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/CameraCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// Both cameras keep the default 60-degree vertical field of view: at the face's depth of 5.776385 units (the cube's
// centre 0.5 further) one world unit covers 667 / (tan 30° x 5.776385) = 200 pixels. The cube spans y from -0.25 to
// 0.75, so that the centre ray hits it while its picture is not symmetric top to bottom (a frame stored upside down
// fails). Flat ambient white of 1 and no light: the colour shader draws each face in the material's colour.
const char kCameraCheckScene[] =
    R"(# The camera check: a centre ray that hits a cube, and an inverting image filter on the right half.
asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 1 1 1 1

asset Mesh Cube
asset Shader Korva/Colour
asset Shader Korva/Effects/InvertColours
asset Material Cube Material
property m_Shader Korva/Colour
colour _Color 0.8 0.2 0.4 1
asset Material Inverted
property m_Shader Korva/Effects/InvertColours

object Main Camera
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.2 0.4 0.6 1
script KorvaCameraCheck.dll Korva.CameraCheck CentreRay

object Inverting Camera
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.2 0.4 0.6 1
property m_NormalizedViewPortRect 0.5 0 0.5 1
property m_Depth 1
script KorvaCameraCheck.dll Korva.CameraCheck InvertColours
field material ref<Material> Inverted

object Target Cube
position 0 0.25 6.276385
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Cube Material
component BoxCollider
)";
} // namespace

const char* GetCameraCheckSceneDescription()
{
    return kCameraCheckScene;
}

bool BuildCameraCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, GetCameraCheckSceneDescription());
}
