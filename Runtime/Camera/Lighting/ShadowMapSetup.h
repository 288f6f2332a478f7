// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shadow-map set-up arithmetic: the size of a light's shadow map (from its custom resolution or its screen extent,
// within the memory and device limits), the cascade split distances of a directional light, the tile layout of the
// cascades in the map, and the small matrix and box helpers of the set-up. Every input a light, a quality level or
// a camera supplies is brought into range here, before any texture is requested: no size above the device's
// render-texture (or cube-map) maximum comes out. Pure functions; any thread.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

inline constexpr int kMaxShadowCascades = 4;
inline constexpr int kShadowMapSizeCeiling = 16384;

// The device figures the size limits read (from the graphics caps in the running system).
struct ShadowMapSizeLimits
{
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 0;
    int maxCubeMapSize = 0;
};

/// The limits of the current device's graphics caps. Main thread (the caps are written at device start-up).
ShadowMapSizeLimits GetShadowMapSizeLimits();
/// The largest shadow map for a light type (0 spot, 1 directional, 2 point, other 16384 capped by the device).
int ShadowMapSizeLimit(const ShadowMapSizeLimits& limits, int lightType, int customResolution, int resolutionShift);
/// The square size of a light's shadow map: the next power of two of the custom resolution when positive, else of the
/// light's screen extent (or the viewport for directional lights) reduced by the resolution shift (0..3); at least 16
/// (spot, point) or 32 (directional), at most the limit. Non-finite extents and viewports count as 0.
int ChooseShadowMapSize(const ShadowMapSizeLimits& limits, float viewportWidth, float viewportHeight, int lightType,
                        float extentX, float extentY, int resolutionShift, int customResolution);

struct ShadowCascadeSplits
{
    int cascadeCount = 1;
    float distances[kMaxShadowCascades + 1] = {}; // camera distances where the cascades start and end
    float fractions[kMaxShadowCascades + 1] = {}; // the same as fractions of the shadowed range
};

// What the split calculation reads from the light, the camera, the tier and the quality level.
struct ShadowCascadeSplitInput
{
    int lightType = 1;
    bool orthographic = false;
    bool useCascadedShadowMaps = true; // tier setting
    int qualityCascades = 1;           // quality level: 1, 2 or 4
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    float shadowStart = 0.0f;
    float shadowDistance = 0.0f;
};

/// Cascade count and split distances; unused entries beyond the count grow by 1 % each. Split fractions are
/// clamped into 0..1 and made non-decreasing, the cascade count into 1..4, a non-finite or negative distance or
/// start becomes 0.
ShadowCascadeSplits CalculateShadowCascadeSplits(const ShadowCascadeSplitInput& input);

struct ShadowMapLayout
{
    int width = 0;
    int height = 0;
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
};
/// The map and its cascade tiles: 2 x 1 tiles (a map half as high) for two cascades, 2 x 2 for four, one otherwise;
/// point lights always take one square face size.
ShadowMapLayout CalculateShadowMapLayout(int lightType, int cascadeCount, int size);

/// Copies the matrix and, when `flip` is set, negates its third row (elements 2, 6, 10, 14).
void CopyMatrixFlipDepth(bool flip, const Matrix4x4f& source, Matrix4x4f& destination);
/// Grows a min/max box (min xyz, max xyz) by `count` boxes of the same form; null bounds do nothing.
void ExpandBoundsByBoxes(const float* boxes, int count, float* bounds);
/// The shadow matrix of a cascade or light that draws nothing: every point maps to the far plane (element 14 is 1
/// with reversed depth, else 0).
Matrix4x4f MakeFarPlaneShadowMatrix(bool reversedDepth);
/// The scale-bias from clip space (-1..1) to texture space (0..1) on x, y and z.
Matrix4x4f MakeShadowTextureScaleBias();

inline constexpr int kShadowCubeFaceCount = 6;
/// The rows of each cube face's view rotation (x, y and z axes), faces +X, -X, +Y, -Y, +Z, -Z.
extern const Vector3f kShadowCubeFaceBases[kShadowCubeFaceCount][3];

// The light's camera of a spot shadow map.
struct SpotShadowMatrices
{
    Matrix4x4f view = Matrix4x4f::identity; // the light's space looking down its -z
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldToShadow = Matrix4x4f::identity; // texture coordinates and depth in 0..1 after the divide by w
};
/// The spot light's view (its rigid world-to-local with z negated), its perspective of the cone (`cotanHalfSpotAngle`)
/// from max(near plane, min(0.01 x range, 0.1)) to the range, and the shader matrix; `reversedDepth` flips depth.
SpotShadowMatrices SetupSpotShadowMatrices(const Matrix4x4f& worldToLocal, float cotanHalfSpotAngle, float range, float nearPlane,
                                           bool reversedDepth);

// The six light cameras of a point shadow cube map.
struct PointShadowFaces
{
    Matrix4x4f view[kShadowCubeFaceCount];
    Vector3f direction[kShadowCubeFaceCount]; // where each face looks
    Matrix4x4f projection = Matrix4x4f::identity;
};
/// Each face's view (the face's basis rows times the translation to the light), its direction and the shared 90
/// degree projection from max(near plane, min(0.1, 0.01 x range)) to 1 % beyond the range.
PointShadowFaces SetupPointShadowFaces(const Vector3f& lightPosition, float range, float nearPlane);
