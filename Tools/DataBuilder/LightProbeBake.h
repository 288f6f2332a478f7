// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The builder's own probe bakes. Light probes for a level: eight probes at the corners of a box around the level, split
// into six cells around the box's diagonal, each probe holding the same spherical harmonics: the level's ambient
// light plus one bounce of its suns off its bounce surfaces (a surface's albedo times a sun's irradiance on it,
// arriving from the surface: from straight below for the ground). A level whose suns are realtime bounces them off
// the ground only; a level with baked suns (lightmapped) bounces them off every lightmapped surface and adds their
// direct light, which no longer reaches moving objects otherwise. Equal probes make the interpolation exact
// anywhere, also where it extrapolates outside the box. Main thread; the runtime must be started.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Cubemap;
class GameObject;
class LightProbes;
class Object;

/// A directional light of the bake; colour linear.
struct ProbeBakeSun
{
    Vector3f direction = {0, -1, 0};  // the way its light travels (unit)
    ColorRGBAf colour = {0, 0, 0, 0}; // colour times intensity
};

/// A surface that bounces the suns' light onto the probes: its normal towards them (unit) and its albedo (linear).
struct ProbeBounceSurface
{
    Vector3f normal = {0, 1, 0};
    ColorRGBAf albedo = {0, 0, 0, 0};
};

/// What the bake reads from a level; colours linear.
struct LevelBounceLighting
{
    SphericalHarmonicsL2 ambient;             // the level's ambient probe as the render settings build it
    std::vector<ProbeBakeSun> suns;           // the lights whose light bounces
    bool sunsBaked = false;                   // their direct light joins the probes too
    std::vector<ProbeBounceSurface> surfaces; // the ground first (normal up), then the lightmapped walls
};

/// The ambient probe of the scene's RenderSettings asset among `assets` as it builds it (black without one).
SphericalHarmonicsL2 GetSceneAmbientProbe(const dynamic_array<Object*>& assets);

/// The SH every probe holds: the ambient; for each sun and surface the sun reaches (cosine c of its light with the
/// surface's normal n above 0) a directional term towards -n of the albedo times the sun colour times c; with
/// `sunsBaked` each sun's own directional term towards where its light comes from.
SphericalHarmonicsL2 ComputeLevelProbeSH(const LevelBounceLighting& lighting);

/// Fills `probes` with the eight corners of `box` (corner i at min + the extents chosen by its bits x 1, y 2, z 4),
/// the six cells around the diagonal from corner 0 to corner 7 with their neighbours and matrices, and `sh` at each
/// probe. False (logged by the asset) when the asset refuses the data, e.g. for an empty box.
bool BuildBoxLightProbes(LightProbes& probes, const AABB& box, const SphericalHarmonicsL2& sh);

/// Bakes every LightProbes asset among a scene's `assets` from the scene's own lighting: the ambient of its
/// RenderSettings asset (none: black); as suns, its baked directional lights (m_Lightmapping 2), or without any the
/// first directional light among `objects`; as the ground, the widest renderer (largest x-z footprint of its mesh's
/// world bounds) with its first material's "_Color"; with baked suns also every other renderer without light probes
/// (a lightmapped wall), facing the probes' box with the side (+x, -x, +z or -z) of its bounds' centre that points
/// most towards the box's centre. The probes' box covers the ground's x-z extent from its top to
/// kLevelProbeBoxHeight above. False with `error` when the scene has probes but no renderer to stand on, or the
/// asset refuses the data.
inline constexpr float kLevelProbeBoxHeight = 20.0f;
bool BakeSceneLightProbes(const dynamic_array<GameObject*>& objects, const dynamic_array<Object*>& assets, std::string& error);

/// The generated cube map of the levels' baked reflection probe: six faces of kProbeCubemapFaceSize texels, each
/// of one colour (kProbeCubemapFaceColours, face order +X, -X, +Y, -Y, +Z, -Z), RGBA32 without mips. False when the
/// texture cannot be made.
inline constexpr int kProbeCubemapFaceSize = 16;
extern const ColorRGBA32 kProbeCubemapFaceColours[6];
bool BuildProbeCubemap(Cubemap& cubemap);
