// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/EffectsCheckScene.h"

#include "Tools/DataBuilder/AudioCheckScene.h"

namespace
{
// One world unit is ten pixels: the camera's 60-degree view at 115.52771 units shows 133.4 units over the frame's
// 1334 rows, centred on (37.5, 66.7), so that every square's edges fall on pixel edges. The squares are the
// builder's unit quad (its lower left corner at the object's position) in black on the colour shader, which draws
// black whatever the light. The blur's reach (21 pixels) stays clear of the frame's border.
const char kEffectsCheckScene[] = R"(# The effects check: a blurred checkerboard that a tap makes sharp.
object Main Camera
position 37.5 66.7 -115.52771
component Camera
property m_ClearFlags 2
property m_BackGroundColor 1 1 1 1
script KorvaEngine.ImageEffects.dll KorvaEngine.ImageEffects BlurOptimized
field downsample int 0
field blurSize float 3
field blurIterations int 2
field blurType int 0
field shader ref<Shader> Korva/Effects/BlurOptimized
script KorvaEffectsCheck.dll Korva.EffectsCheck EffectToggle

asset Mesh Quad
asset Shader Korva/Colour
asset Shader Korva/Effects/BlurOptimized
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

object Square 0 0
position 17.5 46.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 2 0
position 37.5 46.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 1 1
position 27.5 56.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 3 1
position 47.5 56.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 0 2
position 17.5 66.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 2 2
position 37.5 66.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 1 3
position 27.5 76.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
object Square 3 3
position 47.5 76.7 0
scale 10 10 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black

object Bar
position 10 110 0
scale 20 4 1
component MeshFilter
property m_Mesh Quad
component MeshRenderer
property m_Materials Black
)";
} // namespace

const char* GetEffectsCheckSceneDescription()
{
    return kEffectsCheckScene;
}

bool BuildEffectsCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kEffectsCheckScene);
}
