// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/ProbeCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// The suns' rotations turn +z onto (0.5, -1, 0) and (-0.5, -1, 0) normalised. The sphere takes its light from the
// probes alone: baked suns light no object in realtime. The chrome sphere above it reflects the baked reflection
// probe's cube map.
const char kProbeCheckScene[] = R"(# The probe check: a grey sphere lit by light probes between a red and a green wall.
object Main Camera
position 0 1.5 -5
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.19215687 0.3019608 0.4745098 1

asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0.2 0.2 0.2 1

asset LightProbes Light Probes
asset LightmapSettings Baked Lighting
property m_LightProbes Light Probes
asset Mesh Cube
asset Mesh Sphere
asset Shader Korva/Colour
asset Material Ground Material
property m_Shader Korva/Colour
colour _Color 0.5 0.5 0.5 1
asset Material Red Wall Material
property m_Shader Korva/Colour
colour _Color 0.8 0.1 0.1 1
asset Material Green Wall Material
property m_Shader Korva/Colour
colour _Color 0.1 0.8 0.1 1
asset Material Sphere Material
property m_Shader Korva/Colour
colour _Color 0.7 0.7 0.7 1
asset Shader Korva/Chrome
asset Material Chrome Material
property m_Shader Korva/Chrome
asset Cubemap Reflection Cube

object Reflection Probe
position 0 2 0
component ReflectionProbe
property m_Mode 0
property m_BoxSize 20 20 20
property m_BakedTexture Reflection Cube

object Chrome Sphere
position 0 3 0
component MeshFilter
property m_Mesh Sphere
component MeshRenderer
property m_Materials Chrome Material
property m_LightProbeUsage 1

object Ground
position 0 -0.5 0
scale 20 1 20
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Ground Material
property m_LightProbeUsage 0

object Red Wall
position -3 1.5 0
scale 1 3 8
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Red Wall Material
property m_LightProbeUsage 0

object Green Wall
position 3 1.5 0
scale 1 3 8
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Green Wall Material
property m_LightProbeUsage 0

object Grey Sphere
position 0 1.5 0
component MeshFilter
property m_Mesh Sphere
component MeshRenderer
property m_Materials Sphere Material

object Left Sun
rotation 0.63245553 0.31622777 0 0.70710678
component Light
property m_Type 1
property m_Intensity 0.5
property m_Lightmapping 2

object Right Sun
rotation 0.63245553 -0.31622777 0 0.70710678
component Light
property m_Type 1
property m_Intensity 0.5
property m_Lightmapping 2
)";
} // namespace

// Hands out the same static text that BuildProbeCheckData builds from, so a caller that reads it
// sees the bundle's scene; the pointer stays valid for the whole run and is not the caller's to
// free. In the text, "Left Sun" turns +z onto (0.447, -0.894, 0), so it travels towards +x and
// lights the inner side of the green wall at x = 2.5, while "Right Sun" mirrors it in x and lights
// the red wall's.
const char* GetProbeCheckSceneDescription()
{
    return kProbeCheckScene;
}

// One call is the whole build: the light probes, the baked settings and the reflection cube map
// are requested by the scene's own "asset" lines, so no state is set before the call and no file
// is added after it.
bool BuildProbeCheckData(const char* bundleFolder)
{
    // The builder's result is returned unchanged, so false means the bundle is not complete. The
    // "m_LightProbes" and "m_BakedTexture" properties refer to assets by name, so renaming an
    // asset in the text means renaming its uses too.
    return BuildCheckSceneData(bundleFolder, kProbeCheckScene);
}
