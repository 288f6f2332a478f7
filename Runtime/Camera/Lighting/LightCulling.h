// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which lights affect one camera: the light manager's lights filtered by scene, layer and validity, directional
// lights first (the main light as record 0), then the visible spot and point lights, then the local lights just
// outside the view that fade out. The records hold counted references to the lights' shared data, so a light
// changed after culling does not disturb a render in progress. Main thread; records are read by render jobs.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class CullResults;
class Light;
class SharedLightData;

// One light used by a camera render.
struct ActiveLight
{
    SharedLightData* lightData = nullptr; // +1 ref, dropped by ActiveLights
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = 4;
    int32_t mixedLightingMode = 2;
    int32_t isBaked = 0;
    int32_t shadowIndex = -1;
    uint8_t visibleWithShadows = 0;
    uint8_t shadowsAllowed = 0;
    int32_t bakeCategory = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint8_t intersectsNear = 0;
    uint8_t intersectsFar = 0;
    Vector3f boundsCenter = Vector3f(0, 0, 0);
    Vector3f boundsExtents = Vector3f(0, 0, 0);
    Rectf screenRects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)}; // normalized over the viewport, one per eye
    uint8_t extraScreenRectCount = 0;                              // 0 mono, 1 stereo
    uint8_t hasCookie = 0;
    TextureID cookieTexture;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    Vector3f sphereCenter = Vector3f(0, 0, 0);
    float sphereRadius = 0.0f;
    Vector3f position = Vector3f(0, 0, 0);
    float range = 0.0f;
    float brightness = 0.0f; // intensity x luminance of the authored colour
    uint8_t isFading = 0;
    float fade = 1.0f;
};

// The active lights of one culling result and their summary.
class ActiveLights
{
public:
    ActiveLights();
    /// Drops every record's light data reference.
    ~ActiveLights();
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    /// Drops the references and empties the records and counts.
    void Clear();

    dynamic_array<ActiveLight> lights;
    int32_t directionalCount = 0;
    uint8_t hasMainLight = 0;
    uint8_t directionalHasShadows = 0;
    uint8_t directionalMixedSubtractive = 0; // a directional light is mixed with mixed lighting mode 2
    uint8_t localMixedSubtractive = 0;
    int32_t visibleSpotCount = 0;
    int32_t visiblePointCount = 0;
    int32_t fadingSpotCount = 0;
    int32_t fadingPointCount = 0;
};

// What the light tests need of the camera.
struct LightCullingParameters
{
    const Plane* planes = nullptr; // the camera's culling planes, normals inward
    int planeCount = 0;
    Matrix4x4f worldToClip = Matrix4x4f::identity; // the eye's view-projection for the screen rectangles
    Plane eyePlane;                                // camera position and forward direction
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float shadowDistance = 0.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullMask = ~uint64_t(0);
};

/// False for fully baked lights (bake category 2), lights outside `cullingMask`, intensities below 0.001 and
/// invalid geometry.
bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cullingMask);
/// The main light among directional lights: highest brightness (x16 with shadows); render mode 2 never; the first
/// of equals wins. Null when none qualifies.
Light* ChooseMainDirectionalLight(Light* const* lights, size_t count);

/// Fills `out` (cleared first) with the camera's active lights from the light manager; does nothing more without
/// a light manager. Logs "Unsupported light type" for area lights. Main thread.
void CullLights(const LightCullingParameters& parameters, ActiveLights& out);

/// The camera's light tests from its culling parameters (planes and mask) and matrices, then CullLights into the
/// results' active lights. Main thread, after the scene culling.
void CullLightsForCamera(const Camera& camera, CullResults& results);

/// The normalized screen rectangle of a spot or point light seen through `worldToClip` (its cube or cone clipped
/// to the view); (0, 0, 1, 1) when the volume encloses the whole view; false and an empty rectangle when nothing
/// of it is in view.
bool ComputeLightScreenRect(const SharedLightData& light, const Matrix4x4f& worldToClip, Rectf* outRect);
