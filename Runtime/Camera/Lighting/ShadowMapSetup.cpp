// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowMapSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Shadow set-up is worked out here as plain arithmetic on the values passed in. The device figures
// read by GetShadowMapSizeLimits feed ChooseShadowMapSize, which derives a size from the light and
// caps it through ShadowMapSizeLimit. A map size and a cascade count then give the tile layout,
// while the split distances and the spot and point light matrices are computed independently. No
// function keeps state between calls, so results depend only on the arguments and, for the limits,
// on the graphics caps.
constexpr int kShadowSpotLight = 0;
constexpr int kShadowDirectionalLight = 1;
constexpr int kShadowPointLight = 2;

// Smallest power of two at or above x (1 for anything below 2); x is at most the size ceiling here.
int ShadowNextPowerOfTwo(int x)
{
    int p = 1;
    // The ceiling test also stops the doubling, so the shift cannot overflow: 1000 gives 1024,
    // 1024 stays as it is.
    while (p < x && p < kShadowMapSizeCeiling)
        p <<= 1;
    return p;
}

// A float in pixels as an int in 0..ceiling: NaN and negatives give 0, so a broken extent asks for the minimum size.
int ShadowPixelCount(float pixels)
{
    // The negated comparison catches NaN, which fails every ordering test; `pixels <= 0.0f` would
    // let it reach the cast.
    if (!(pixels > 0.0f))
        return 0;
    // Clamping comes before the cast because converting an out-of-range float to int is undefined.
    return static_cast<int>(std::min(pixels, static_cast<float>(kShadowMapSizeCeiling)));
}

// Infinity becomes 0 here, whereas ShadowPixelCount turns it into the ceiling.
float ShadowFiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

ShadowMapSizeLimits GetShadowMapSizeLimits()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return {caps.videoMemoryMB, caps.maxRenderTextureSize, caps.maxCubeMapSize};
}

int ShadowMapSizeLimit(const ShadowMapSizeLimits& limits, int lightType, int customResolution, int resolutionShift)
{
    // From 480 MB the default caps double. A custom resolution skips them and is held only by the
    // device maximum and the ceiling.
    const bool plenty = limits.videoMemoryMB >= 480.0f;
    const int textureLimit = std::min(limits.maxRenderTextureSize, kShadowMapSizeCeiling);
    const int cubeLimit = std::min(limits.maxCubeMapSize, kShadowMapSizeCeiling);
    switch (lightType)
    {
    case kShadowSpotLight:
        return customResolution > 0 ? textureLimit : std::min(plenty ? 2048 : 1024, textureLimit);
    case kShadowDirectionalLight:
        if (customResolution > 0)
            return textureLimit;
        // The shift lowers a directional light's cap as well as its size: with plenty of memory,
        // shift 0 allows 4096 and shifts 1 to 3 allow 2048.
        if (resolutionShift == 0)
            return std::min(plenty ? 4096 : 2048, textureLimit);
        return std::min(plenty ? 2048 : 1024, textureLimit);
    case kShadowPointLight:
        return customResolution > 0 ? cubeLimit : std::min(plenty ? 1024 : 512, cubeLimit);
    default:
        return std::min(kShadowMapSizeCeiling, textureLimit);
    }
}

int ChooseShadowMapSize(const ShadowMapSizeLimits& limits, float viewportWidth, float viewportHeight, int lightType,
                        float extentX, float extentY, int resolutionShift, int customResolution)
{
    if (lightType != kShadowSpotLight && lightType != kShadowDirectionalLight && lightType != kShadowPointLight)
        return 128;
    // The clamp keeps the right shifts below defined, and the same value goes to the limit.
    const int shift = std::clamp(resolutionShift, 0, 3);
    const float width = ShadowFiniteOrZero(viewportWidth);
    const float height = ShadowFiniteOrZero(viewportHeight);
    const float x = ShadowFiniteOrZero(extentX);
    const float y = ShadowFiniteOrZero(extentY);
    // At 1920 x 1080 with extents of 0.5 and shift 1, a spot light gets 2 x 960 = 1920, rounded to
    // 2048, halved to 1024; a point light gets 960, then 1024, then 512; a directional light gets
    // 1920 x 3.8 = 7296, then 8192, then 4096 before the limit. A custom resolution is not
    // shifted.
    int base;
    if (customResolution >= 1)
        base = ShadowNextPowerOfTwo(std::min(customResolution, kShadowMapSizeCeiling));
    else if (lightType == kShadowSpotLight)
        base = ShadowNextPowerOfTwo(ShadowPixelCount(2.0f * std::max(x * width, y * height))) >> shift;
    else if (lightType == kShadowDirectionalLight)
        base =
            ShadowNextPowerOfTwo(ShadowPixelCount(static_cast<float>(ShadowPixelCount(std::max(width, height))) * 3.8f)) >> shift;
    else
        base = ShadowNextPowerOfTwo(ShadowPixelCount(std::max(x * width, y * height))) >> shift;
    // The shift can bring the base down to 0: a zero extent rounds to 1, and 1 >> 1 is 0.
    const int minimum = lightType == kShadowDirectionalLight ? 32 : 16;
    if (base < minimum)
        return minimum;
    return std::min(base, ShadowMapSizeLimit(limits, lightType, customResolution, shift));
}

ShadowCascadeSplits CalculateShadowCascadeSplits(const ShadowCascadeSplitInput& input)
{
    ShadowCascadeSplits splits;
    const float start = std::max(ShadowFiniteOrZero(input.shadowStart), 0.0f);
    // Raising the distance to at least the start keeps the range from going negative; with a
    // distance below the start, all used splits fall on the start.
    const float distance = std::max(ShadowFiniteOrZero(input.shadowDistance), start);
    int count = 1;
    if (input.lightType == kShadowDirectionalLight && !input.orthographic && input.useCascadedShadowMaps)
        count = std::clamp(input.qualityCascades, 1, kMaxShadowCascades);
    splits.cascadeCount = count;
    // The ends are fixed first because the ordering loop compares each inner split with its
    // predecessor, starting at entry 0. Inner splits 0.5, 0.2, 0.7 become 0.5, 0.5, 0.7, which
    // leaves the second cascade empty.
    splits.fractions[0] = 0.0f;
    splits.fractions[count] = 1.0f;
    if (count == 4)
    {
        splits.fractions[1] = input.cascade4Split.x;
        splits.fractions[2] = input.cascade4Split.y;
        splits.fractions[3] = input.cascade4Split.z;
    }
    else if (count == 2)
    {
        splits.fractions[1] = input.cascade2Split;
    }
    // Quality data can hold anything: keep the inner splits inside the range and in order.
    for (int i = 1; i < count; ++i)
        splits.fractions[i] = std::max(std::clamp(ShadowFiniteOrZero(splits.fractions[i]), 0.0f, 1.0f), splits.fractions[i - 1]);
    // With start 0, distance 150 and the default four-way split, the distances are 0, 10, 30, 70
    // and 150.
    splits.distances[0] = start;
    splits.distances[count] = distance;
    for (int i = 1; i < count; ++i)
        splits.distances[i] = start + (distance - start) * splits.fractions[i];
    for (int i = count; i < kMaxShadowCascades; ++i)
    {
        // Each entry builds on the one before, so the loop must ascend. One cascade ending at 100
        // is followed by 101, 102.01 and about 103.03.
        splits.distances[i + 1] = splits.distances[i] * 1.01f;
        splits.fractions[i + 1] = splits.fractions[i] * 1.01f;
    }
    return splits;
}

ShadowMapLayout CalculateShadowMapLayout(int lightType, int cascadeCount, int size)
{
    ShadowMapLayout layout;
    layout.width = size;
    layout.height = size;
    // Halving the height keeps the two side-by-side tiles square: size 2048 gives a 2048 x 1024
    // map with 1024 x 1024 tiles.
    if (lightType != kShadowPointLight && cascadeCount == 2)
        layout.height = size / 2;
    if (lightType == kShadowDirectionalLight)
    {
        constexpr int kColumns[kMaxShadowCascades] = {1, 2, 1, 2};
        constexpr int kRows[kMaxShadowCascades] = {1, 1, 1, 2};
        // A count outside the tables keeps the layout's default single tile, so the divisions
        // below never see zero.
        if (cascadeCount >= 1 && cascadeCount <= kMaxShadowCascades)
        {
            layout.columns = kColumns[cascadeCount - 1];
            layout.rows = kRows[cascadeCount - 1];
        }
    }
    layout.tileWidth = layout.width / layout.columns;
    layout.tileHeight = layout.height / layout.rows;
    return layout;
}

void CopyMatrixFlipDepth(bool flip, const Matrix4x4f& source, Matrix4x4f& destination)
{
    destination = source;
    if (flip)
        for (int element : {2, 6, 10, 14})
            destination.m_Data[element] = -destination.m_Data[element];
}

void ExpandBoundsByBoxes(const float* boxes, int count, float* bounds)
{
    if (bounds == nullptr)
        return;
    for (int box = 0; box < count; ++box)
        for (int axis = 0; axis < 3; ++axis)
        {
            // Boxes are packed six floats apart. The bounds grow from what they already hold, so
            // the caller must initialise them.
            bounds[axis] = std::min(bounds[axis], boxes[box * 6 + axis]);
            bounds[axis + 3] = std::max(bounds[axis + 3], boxes[box * 6 + axis + 3]);
        }
}

Matrix4x4f MakeFarPlaneShadowMatrix(bool reversedDepth)
{
    Matrix4x4f matrix;
    // Zeroing the rest discards the input position, and w stays 1, so the divide by w remains
    // defined.
    std::fill(matrix.m_Data, matrix.m_Data + 16, 0.0f);
    matrix.m_Data[15] = 1.0f;
    if (reversedDepth)
        matrix.m_Data[14] = 1.0f;
    return matrix;
}

Matrix4x4f MakeShadowTextureScaleBias()
{
    Matrix4x4f t = Matrix4x4f::identity;
    for (int i = 0; i < 3; ++i)
    {
        t.Get(i, i) = 0.5f;
        // The offset sits in the column multiplied by w, so the mapping still holds after a
        // perspective divide.
        t.Get(i, 3) = 0.5f;
    }
    return t;
}

// The third row points opposite to where the face looks, since a view looks down its -z;
// SetupPointShadowFaces negates it to get the direction.
const Vector3f kShadowCubeFaceBases[kShadowCubeFaceCount][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

SpotShadowMatrices SetupSpotShadowMatrices(const Matrix4x4f& worldToLocal, float cotanHalfSpotAngle, float range, float nearPlane,
                                           bool reversedDepth)
{
    SpotShadowMatrices out;
    // The light shines along its local +z but a view looks down -z, so the flip is applied after
    // the world-to-local transform.
    Matrix4x4f flipZ = Matrix4x4f::identity;
    flipZ.Get(2, 2) = -1.0f;
    out.view = flipZ;
    out.view.MultiplyBy(worldToLocal);
    // Range 5 gives a near plane of 0.05 and range 50 gives 0.1, unless the light's own near plane
    // is larger.
    const float zNear = std::max(nearPlane, std::min(range * 0.01f, 0.1f));
    out.projection.SetPerspectiveCotan(cotanHalfSpotAngle, zNear, range);
    // Only this copy is flipped; the returned projection keeps its unflipped depth.
    Matrix4x4f projection;
    CopyMatrixFlipDepth(reversedDepth, out.projection, projection);
    // The product applies right to left: view, projection, then scale-bias.
    out.worldToShadow = MakeShadowTextureScaleBias();
    out.worldToShadow.MultiplyBy(projection);
    out.worldToShadow.MultiplyBy(out.view);
    return out;
}

PointShadowFaces SetupPointShadowFaces(const Vector3f& lightPosition, float range, float nearPlane)
{
    PointShadowFaces out;
    // Moving the light to the origin is common to all faces; each face then only adds its
    // rotation.
    Matrix4x4f toLight;
    toLight.SetTranslate(-lightPosition);
    for (int face = 0; face < kShadowCubeFaceCount; ++face)
    {
        const Vector3f* rows = kShadowCubeFaceBases[face];
        out.view[face].SetBasisTransposed(rows[0], rows[1], rows[2]);
        out.view[face].MultiplyBy(toLight);
        out.direction[face] = -rows[2];
    }
    out.projection.SetPerspective(90.0f, 1.0f, std::max(nearPlane, std::min(0.1f, range * 0.01f)), range * 1.01f);
    return out;
}
