// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The builder's own lightmap bake. A scene is baked when it holds a LightmapSettings asset and a directional light
// whose lightmapping mode is baked (m_Lightmapping 2): the receivers (active mesh renderers that take no light
// probes, the scene's static surfaces) share one lightmap in which every chart has the same texel density
// (kLightmapBakeTexelsPerUnit), so that a small shadow on a long ground keeps its shape; each texel of a receiver's
// charts holds the light the colour shader's base pass would give that surface point (EvaluateBakedLight), before
// the material's colour. The baked lights record that they are baked, so that the forward loop no longer lights the
// lightmapped renderers with them. Deterministic: the same scene gives the same texels. Main thread; the runtime
// must be started.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Object;

/// A baked directional light: the way its light travels (unit) and the colour the base pass adds (authored colour
/// times intensity, gamma space as the game renders); `shadows` when its shadow type is not "none".
struct BakedDirectionalLight
{
    Vector3f direction = {0, -1, 0};
    ColorRGBAf colour = {0, 0, 0, 0};
    bool shadows = false;
};

/// A world-space triangle that blocks baked light.
struct LightmapBakeTriangle
{
    Vector3f a, b, c;
};

/// One shadow-casting renderer: its world triangles and their bounds (rays that miss the bounds skip them).
struct LightmapBakeCaster
{
    Vector3f min = {0, 0, 0}, max = {0, 0, 0};
    std::vector<LightmapBakeTriangle> triangles;

    /// Adds a triangle and grows the bounds around it.
    void Add(const LightmapBakeTriangle& triangle);
};

/// What the bake reads from a scene.
struct LightmapBakeScene
{
    SphericalHarmonicsL2 ambient; // the scene's ambient probe as its render settings build it (linear)
    std::vector<BakedDirectionalLight> lights;
    std::vector<LightmapBakeCaster> casters;
};

/// How far a shadow ray starts off its surface, along the normal.
inline constexpr float kLightmapBakeShadowBias = 0.01f;
/// The baked light at a surface point with unit normal `normal`, gamma space, each channel clamped to 0..1:
///   LinearToGamma(ambient probe at n) + sum over lights of max(0, n . -L) x colour x visible,
/// where LinearToGamma is the colour shader's rule (max(1.055 c^(1/2.4) - 0.055, 0)) and `visible` is 0 when a
/// shadowing light's ray from position + n x kLightmapBakeShadowBias towards -L meets a caster, else 1.
ColorRGBAf EvaluateBakedLight(const LightmapBakeScene& scene, const Vector3f& position, const Vector3f& normal);

/// Texels per world unit along each side of a chart.
inline constexpr float kLightmapBakeTexelsPerUnit = 10.0f;
/// The lightmap's largest side (RGBA32, no mips, bilinear, clamped, decoded as plain colour); a chart side longer
/// than it is squeezed to fit.
inline constexpr int kLightmapBakeMaxSize = 4096;
/// Texels each chart grows by after rasterisation, so that bilinear sampling at a chart's edge reads baked light.
inline constexpr int kLightmapBakeDilations = 2;
/// Empty texels kept on every side of a chart: the dilation fills them without reaching the next chart.
inline constexpr int kLightmapBakeGutter = kLightmapBakeDilations;

/// A chart's rectangle in the lightmap, in texels, its gutter included; `turned` when the face's first axis runs
/// along the lightmap's v (charts lie with their longer side across, which keeps the lightmap low).
struct LightmapBakeChart
{
    int width = 0, height = 0;
    int x = 0, y = 0;
    bool turned = false;
};
/// The texels along a chart side of `length` world units, its gutter included: ceil(length x density), at least 1,
/// at most the lightmap's largest side.
int LightmapBakeChartSide(float length);
/// Places the charts in rows, tallest first (ties keep their order), left to right; the lightmap's width is the
/// smallest power of two that holds the widest chart and the square root of the charts' total area (at least 64),
/// its height the rows' total rounded up to a multiple of 4. False when that height exceeds kLightmapBakeMaxSize.
bool PackLightmapCharts(std::vector<LightmapBakeChart>& charts, int& width, int& height);

/// Bakes the scene's lightmap when it has a LightmapSettings asset and a baked directional light (otherwise does
/// nothing). Each receiver with the builder's cube gets a copy of it (added to `assets`, "<object> Lightmap Mesh")
/// whose lightmap coordinates place each face in its own chart, sized by the face's world size, and scale-offset
/// (1, 1, 0, 0); a receiver whose mesh has lightmap coordinates gets one square chart by its surface area, its 0..1
/// square mapped there by its scale-offset. Adds the lightmap texture "Baked Lightmap 0" to `assets`, makes it the
/// settings' only set (non-directional), gives each receiver lightmap index 0 and marks the baked lights baked.
/// Casters are the active renderers that cast shadows. False with `error` for a receiver whose mesh has no lightmap
/// coordinates and is not the cube, charts that do not fit, or a texture that cannot be made.
bool BakeSceneLightmaps(const dynamic_array<GameObject*>& objects, dynamic_array<Object*>& assets, std::string& error);
