// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The builder's own probe bakes. Light probes for a level: eight probes at the corners of a box around the level, split
// into six cells around the box's diagonal, each probe holding the same spherical harmonics: the level's ambient
// light plus one bounce of its sun off the ground (the ground's albedo times the sun's irradiance on it, arriving
// from straight below). Equal probes make the interpolation exact anywhere, also where it extrapolates outside the
// box. Main thread; the runtime must be started.
#pragma once

#include <string>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Cubemap;
class GameObject;
class LightProbes;
class Object;

/// What the bake reads from a level; colours linear.
struct LevelBounceLighting
{
    SphericalHarmonicsL2 ambient;          // the level's ambient probe as the render settings build it
    bool hasSun = false;                   // a directional light exists
    Vector3f sunDirection = {0, -1, 0};    // the way its light travels (unit)
    ColorRGBAf sunColour = {0, 0, 0, 0};   // colour times intensity
    ColorRGBAf groundAlbedo = {0, 0, 0, 0};
};

/// The ambient probe of the scene's RenderSettings asset among `assets` as it builds it (black without one).
SphericalHarmonicsL2 GetSceneAmbientProbe(const dynamic_array<Object*>& assets);

/// The SH every probe holds: the ambient, and when the sun reaches the ground (it shines downward) a directional
/// term toward (0, -1, 0) of the albedo times the sun colour times the cosine of the sun on the ground.
SphericalHarmonicsL2 ComputeLevelProbeSH(const LevelBounceLighting& lighting);

/// Fills `probes` with the eight corners of `box` (corner i at min + the extents chosen by its bits x 1, y 2, z 4),
/// the six cells around the diagonal from corner 0 to corner 7 with their neighbours and matrices, and `sh` at each
/// probe. False (logged by the asset) when the asset refuses the data, e.g. for an empty box.
bool BuildBoxLightProbes(LightProbes& probes, const AABB& box, const SphericalHarmonicsL2& sh);

/// Bakes every LightProbes asset among a scene's `assets` from the scene's own lighting: the ambient of its
/// RenderSettings asset (none: black), the first directional light among `objects` and, as the ground, the widest
/// renderer (largest x-z footprint of its mesh's world bounds) with its first material's "_Color". The probes' box covers
/// the ground's x-z extent from its top to kLevelProbeBoxHeight above. False with `error` when the scene has
/// probes but no renderer to stand on, or the asset refuses the data.
inline constexpr float kLevelProbeBoxHeight = 20.0f;
bool BakeSceneLightProbes(const dynamic_array<GameObject*>& objects, const dynamic_array<Object*>& assets, std::string& error);

/// The generated cube map of the levels' baked reflection probe: six faces of kProbeCubemapFaceSize texels, each
/// of one colour (kProbeCubemapFaceColours, face order +X, -X, +Y, -Y, +Z, -Z), RGBA32 without mips. False when the
/// texture cannot be made.
inline constexpr int kProbeCubemapFaceSize = 16;
extern const ColorRGBA32 kProbeCubemapFaceColours[6];
bool BuildProbeCubemap(Cubemap& cubemap);
