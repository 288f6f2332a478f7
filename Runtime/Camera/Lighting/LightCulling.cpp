// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"

namespace
{
constexpr float kLightCullingDegToRad = 0.017453292519943295f;

// A local light gathered for the plane test.
struct GatheredLocalLight
{
    Light* light;
    const SharedLightData* data; // what the culling jobs read: the light itself stays on the main thread
    Vector3f center;
    float radius;
};

// A clip-space polygon clipped against the view volume (-w <= x, y, z <= w).
struct LightClipPolygon
{
    Vector4f vertices[16];
    int count = 0;
};

// Leaves out the divide by w: points behind the eye have a negative w, and dividing before the
// clipping would mirror them into the view.
Vector4f LightCullingToClip(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f out;
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return out;
}

// Signed distance to one of the six clip planes: plane 2k is w + v[k], plane 2k + 1 is w - v[k].
float LightClipDistance(const Vector4f& v, int plane)
{
    const float component = v[plane / 2];
    return (plane & 1) == 0 ? v.w + component : v.w - component;
}

// Clips against one plane at a time, feeding each result into the next pass, and stops as soon as
// nothing is left. A vertex exactly on a plane counts as inside.
void ClipPolygonAgainstView(LightClipPolygon& polygon)
{
    for (int plane = 0; plane < 6 && polygon.count > 0; ++plane)
    {
        LightClipPolygon clipped;
        for (int i = 0; i < polygon.count; ++i)
        {
            const Vector4f& a = polygon.vertices[i];
            const Vector4f& b = polygon.vertices[(i + 1) % polygon.count];
            const float da = LightClipDistance(a, plane);
            const float db = LightClipDistance(b, plane);
            if (da >= 0.0f && clipped.count < 16)
                clipped.vertices[clipped.count++] = a;
            // The edge crosses the plane, so da and db lie on different sides and da - db cannot
            // be 0. With da = 1 and db = -3 the new vertex sits at t = 0.25 from a to b.
            if ((da >= 0.0f) != (db >= 0.0f) && clipped.count < 16)
            {
                const float t = da / (da - db);
                clipped.vertices[clipped.count++] =
                    Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
            }
        }
        polygon = clipped;
    }
}

// The apex and the four far corners of a spot light's cone pyramid.
void SpotConePoints(const SharedLightData& light, Vector3f outPoints[5])
{
    const Matrix4x4f& m = light.localToWorld;
    const Vector3f apex = m.GetPosition();
    const Vector3f forward = Normalize(m.GetAxisZ());
    // Elements 0..2 and 4..6 are the X and Y axes; normalizing removes the transform's scale, so
    // only the range and angle set the size.
    const Vector3f right = Normalize(Vector3f(m.m_Data[0], m.m_Data[1], m.m_Data[2]));
    const Vector3f up = Normalize(Vector3f(m.m_Data[4], m.m_Data[5], m.m_Data[6]));
    const float range = light.settings.m_Range;
    const float half = range * std::tan(light.settings.m_SpotAngle * 0.5f * kLightCullingDegToRad);
    const Vector3f farCenter = apex + forward * range;
    outPoints[0] = apex;
    outPoints[1] = farCenter - right * half - up * half;
    outPoints[2] = farCenter + right * half - up * half;
    outPoints[3] = farCenter + right * half + up * half;
    outPoints[4] = farCenter - right * half + up * half;
}

// Whether the convex volume given by its corners and faces contains a point in the middle of the view. Called when
// no face reaches into the view, so the volume holds either all of the view or none of it.
bool LightVolumeEnclosesView(const Vector3f* corners, const int (*faces)[4], const int* faceSizes, int faceCount,
                             const Matrix4x4f& worldToClip)
{
    Matrix4x4f clipToWorld;
    // A matrix without an inverse yields no view point to test, and the volume then counts as not
    // enclosing the view.
    if (!Matrix4x4f::InvertFull(worldToClip, clipToWorld))
        return false;
    // Clip (0, 0, 0.5, 1): inside the view whether clip depth runs over -1..1 or 0..1.
    Vector4f middle;
    for (int row = 0; row < 4; ++row)
        middle[row] = clipToWorld.Get(row, 3) + 0.5f * clipToWorld.Get(row, 2);
    // Written as a negated comparison so that a NaN w is refused along with 0.
    if (!(std::abs(middle.w) > 0.0f))
        return false;
    const Vector3f point(middle.x / middle.w, middle.y / middle.w, middle.z / middle.w);
    int cornerCount = 0;
    Vector3f centroid(0, 0, 0);
    // The corner count is the highest index used by a face plus one: 8 for a point light's cube, 5
    // for a spot's pyramid.
    for (int f = 0; f < faceCount; ++f)
        for (int k = 0; k < faceSizes[f]; ++k)
            cornerCount = std::max(cornerCount, faces[f][k] + 1);
    for (int i = 0; i < cornerCount; ++i)
        centroid += corners[i];
    centroid = centroid * (1.0f / static_cast<float>(cornerCount));
    for (int f = 0; f < faceCount; ++f)
    {
        const Vector3f& a = corners[faces[f][0]];
        // The normal's direction depends on the winding, but only the sign of the product of both
        // distances is used, so faces may be wound either way. A point on a face gives 0 and
        // passes.
        const Vector3f normal = Cross(corners[faces[f][1]] - a, corners[faces[f][2]] - a);
        // The centroid is inside: the point must lie on the same side of every face.
        if (Dot(normal, point - a) * Dot(normal, centroid - a) < 0.0f)
            return false;
    }
    return true;
}

// Fills what is special to a light without a position: infinite bounds, the full screen as
// rectangle and no fade. FillActiveLightCommon must follow for the remaining fields.
void FillDirectionalActiveLight(Light& light, ActiveLight& record)
{
    light.EnsureTransformDataCurrent();
    const SharedLightData& data = light.GetSharedLightData();
    // The record owns this reference until ActiveLights::Clear releases it, so a later write to
    // the light goes to a fresh copy and leaves the culled state unchanged.
    data.AddRef();
    record.lightData = const_cast<SharedLightData*>(&data);
    const float infinity = std::numeric_limits<float>::infinity();
    record.boundsCenter = Vector3f(0, 0, 0);
    record.boundsExtents = Vector3f(infinity, infinity, infinity);
    record.screenRects[0] = record.screenRects[1] = Rectf(0, 0, 1, 1);
    record.visibleWithShadows = 1;
    record.shadowsAllowed = 1;
    record.fade = 1.0f;
    record.isFading = 0;
}

// The fields every record copies from the light's data.
void FillActiveLightCommon(const SharedLightData& data, float brightness, ActiveLight& record)
{
    const LightSettings& s = data.settings;
    const LightBakingOutput& bake = s.m_BakingOutput;
    record.probeOcclusionLightIndex = bake.probeOcclusionLightIndex;
    record.occlusionMaskChannel = bake.occlusionMaskChannel;
    record.lightmapBakeType = bake.lightmapBakeMode.lightmapBakeType;
    record.mixedLightingMode = bake.lightmapBakeMode.mixedLightingMode;
    record.isBaked = bake.isBaked ? 1 : 0;
    // Starts at -1, meaning no shadow index has been assigned.
    record.shadowIndex = -1;
    record.bakeCategory = GetLightBakeCategory(data);
    record.cullingMask = s.m_CullingMask;
    record.hasCookie = data.hasCookie ? 1 : 0;
    record.cookieTexture = data.cookieTexture;
    record.renderMode = s.m_RenderMode;
    record.lightType = s.m_Type;
    record.position = data.localToWorld.GetPosition();
    record.range = s.m_Type == kLightArea ? data.areaRange : s.m_Range;
    record.brightness = brightness;
}

bool IsMixedSubtractive(const ActiveLight& record)
{
    return record.lightmapBakeType == kLightBakeMixed && record.mixedLightingMode == 2;
}

// Builds the record of one spot or point light and takes a reference for it. Callers pass
// shadowsAllowed as false for fading lights only, which is why isFading is simply its opposite;
// these have no rectangle and get an empty one.
void MakeLocalActiveLight(const LightCullingParameters& parameters, const GatheredLocalLight& gathered, const Rectf* rect,
                          bool shadowsAllowed, float fade, ActiveLight& record)
{
    const SharedLightData& data = gathered.light->GetSharedLightData();
    data.AddRef();
    record.lightData = const_cast<SharedLightData*>(&data);
    FillActiveLightCommon(data, gathered.light->GetBrightness(), record);
    record.shadowsAllowed = shadowsAllowed ? 1 : 0;
    record.extraScreenRectCount = 0;
    record.screenRects[0] = rect != nullptr ? *rect : Rectf(0, 0, 0, 0);
    record.fade = fade;
    record.sphereCenter = gathered.center;
    record.sphereRadius = gathered.radius;
    record.isFading = shadowsAllowed ? 0 : 1;

    const float r = gathered.radius;
    // Depth of the light's position along the view direction; c - r is the nearest depth its
    // sphere can reach.
    const float c = parameters.eyePlane.GetDistanceToPoint(record.position);
    float t;
    if (data.settings.m_Type == kLightPoint)
    {
        t = c - r;
        record.boundsCenter = gathered.center;
        record.boundsExtents = Vector3f(r, r, r);
        // The near and far tests are widened so that borderline lights count as touching: with
        // near 0.3, c = 1.5 and r = 1, 1.5 - 1.27 = 0.23 lies below 0.3003 and the flag is set.
        record.intersectsNear = parameters.nearDistance * 1.001f >= c - 1.27f * r ? 1 : 0;
        record.intersectsFar = parameters.farDistance * 0.999f <= c + 1.27f * r ? 1 : 0;
    }
    else
    {
        Vector3f points[5];
        SpotConePoints(data, points);
        float nearest = std::numeric_limits<float>::infinity();
        float farthest = -std::numeric_limits<float>::infinity();
        Vector3f boxMin = points[0];
        Vector3f boxMax = points[0];
        for (const Vector3f& p : points)
        {
            const float depth = parameters.eyePlane.GetDistanceToPoint(p);
            nearest = std::min(nearest, depth);
            farthest = std::max(farthest, depth);
            boxMin = Vector3f(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z));
            boxMax = Vector3f(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z));
        }
        record.intersectsNear = parameters.nearDistance * 1.001f >= nearest ? 1 : 0;
        record.intersectsFar = parameters.farDistance * 0.999f <= farthest ? 1 : 0;
        // The pyramid and the sphere both contain the cone, so each gives a lower bound of its
        // depth and the larger one is closer to the truth.
        t = std::max(nearest, c - r);
        // A cone wholly beyond the far plane keeps its record but loses its shadows and
        // rectangles. This must come before visibleWithShadows is derived from shadowsAllowed
        // below.
        if (t > parameters.farDistance)
        {
            record.shadowsAllowed = 0;
            record.screenRects[0] = record.screenRects[1] = Rectf(0, 0, 0, 0);
        }
        record.boundsCenter = (boxMin + boxMax) * 0.5f;
        record.boundsExtents = (boxMax - boxMin) * 0.5f;
    }
    // A light whose nearest point lies within the shadow distance casts shadows when it may.
    const bool inShadowRange = t < parameters.shadowDistance && parameters.shadowDistance > parameters.nearDistance;
    record.visibleWithShadows = inShadowRange ? record.shadowsAllowed : 0;
}
} // namespace

ActiveLights::ActiveLights() : lights(kMemTempJobAlloc) {}

ActiveLights::~ActiveLights()
{
    Clear();
}

// Returns the reference each record holds before the list is emptied, then zeroes the counts and
// flags. The destructor and each new CullLights run go through here, so a reused object does not
// leak records.
void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    directionalCount = 0;
    hasMainLight = directionalHasShadows = directionalMixedSubtractive = localMixedSubtractive = 0;
    visibleSpotCount = visiblePointCount = fadingSpotCount = fadingPointCount = 0;
}

// Decides from the record alone whether a camera needs the light. Baked and area lights (category
// 2) drop out, as do lights sharing no layer with the camera, nearly black ones and those with too
// small a range or angle.
bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cullingMask)
{
    if (GetLightBakeCategory(light) == 2)
        return false;
    if ((light.settings.m_CullingMask & cullingMask) == 0)
        return false;
    if (light.settings.m_Intensity < 0.001f)
        return false;
    return IsLightGeometryValid(light);
}

// A shadow-casting light scores 16 times its brightness, so one of 0.2 (3.2) beats an unshadowed
// one of 3. Lights marked not important are skipped; the result is null when no others exist.
Light* ChooseMainDirectionalLight(Light* const* lights, size_t count)
{
    Light* best = nullptr;
    // Below any score from a non-negative brightness, so even a black light can be chosen when it
    // is the only candidate.
    float bestScore = -1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        Light* light = lights[i];
        const LightSettings& s = light->GetSettings();
        if (s.m_RenderMode == kLightRenderNotImportant)
            continue;
        float score = light->GetBrightness();
        if (s.m_Shadows.m_Type != kShadowsNone)
            score *= 16.0f;
        // Strictly greater, so among equal scores the first light in the list wins.
        if (score > bestScore)
        {
            bestScore = score;
            best = light;
        }
    }
    return best;
}

// Clips the faces of a box or pyramid around the light to the view and takes the bounds of what
// remains, in screen units of 0..1. Returns false with an empty rectangle when the volume misses
// the view. Handles spot and point lights; any other type would be treated as a spot.
bool ComputeLightScreenRect(const SharedLightData& light, const Matrix4x4f& worldToClip, Rectf* outRect)
{
    Vector3f corners[8];
    int faces[6][4];
    int faceSizes[6];
    int faceCount = 0;
    if (light.settings.m_Type == kLightPoint)
    {
        const Vector3f c = light.localToWorld.GetPosition();
        const float r = light.settings.m_Range;
        // Bits 0, 1 and 2 of the corner number choose the positive x, y and z side, so corner 5 is
        // (+r, -r, +r). The face table relies on this numbering.
        for (int i = 0; i < 8; ++i)
            corners[i] = c + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        static const int kCubeFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (int f = 0; f < 6; ++f)
        {
            for (int k = 0; k < 4; ++k)
                faces[f][k] = kCubeFaces[f][k];
            faceSizes[f] = 4;
        }
        faceCount = 6;
    }
    else
    {
        SpotConePoints(light, corners);
        // Face 0 is the square base; the other four are triangles from the apex, whose fourth
        // index is padding that the size of 3 leaves unread.
        static const int kConeFaces[5][4] = {{1, 2, 3, 4}, {0, 1, 2, 0}, {0, 2, 3, 0}, {0, 3, 4, 0}, {0, 4, 1, 0}};
        for (int f = 0; f < 5; ++f)
        {
            for (int k = 0; k < 4; ++k)
                faces[f][k] = kConeFaces[f][k];
            faceSizes[f] = f == 0 ? 4 : 3;
        }
        faceCount = 5;
    }

    // The bounds start inverted, so with no surviving vertex the minimum stays above the maximum
    // and the test below recognises the empty case.
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (int f = 0; f < faceCount; ++f)
    {
        LightClipPolygon polygon;
        for (int k = 0; k < faceSizes[f]; ++k)
            polygon.vertices[polygon.count++] = LightCullingToClip(worldToClip, corners[faces[f][k]]);
        ClipPolygonAgainstView(polygon);
        for (int i = 0; i < polygon.count; ++i)
        {
            const Vector4f& v = polygon.vertices[i];
            // Clipping against both x planes already keeps w at or above 0; this skips the
            // remaining w = 0, which cannot be divided by.
            if (v.w <= 0.0f)
                continue;
            minX = std::min(minX, v.x / v.w);
            maxX = std::max(maxX, v.x / v.w);
            minY = std::min(minY, v.y / v.w);
            maxY = std::max(maxY, v.y / v.w);
        }
    }
    if (!(minX <= maxX && minY <= maxY))
    {
        // No face crosses the view: the light's volume either misses the view or encloses all of it, and then it
        // lights the whole screen.
        if (LightVolumeEnclosesView(corners, faces, faceSizes, faceCount, worldToClip))
        {
            *outRect = Rectf(0, 0, 1, 1);
            return true;
        }
        *outRect = Rectf(0, 0, 0, 0);
        return false;
    }
    // Clipped vertices can exceed the edge slightly through rounding, hence the clamp. The next
    // step maps -1..1 to 0..1: bounds of -0.5 and 0.5 give an offset of 0.25 and a width of 0.5.
    minX = std::max(minX, -1.0f);
    minY = std::max(minY, -1.0f);
    maxX = std::min(maxX, 1.0f);
    maxY = std::min(maxY, 1.0f);
    *outRect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    return true;
}

namespace
{
// One light that passed the plane test, as an index into the gathered local lights. Without a
// rectangle, AddLocalActiveLights moves it to the fading list.
struct LocalLightVisibility
{
    int index;
    bool hasRect;
    Rectf rect;
};
struct LocalLightFading
{
    int index;
    float fade;
};

// The light manager's lights that the camera uses: directional lights, and spheres around the local ones (a spot
// light's sphere around its apex encloses the cone). Area lights log and are left out.
void GatherLightsForCamera(const LightManager& manager, const LightCullingParameters& parameters,
                           dynamic_array<Light*>& directional, dynamic_array<GatheredLocalLight>& local)
{
    for (const LightListNode* node = manager.GetFirst(); node != manager.GetEnd(); node = node->next)
    {
        Light* light = node->light;
        // Must run before the record's pointer is fetched: the matrices may be rewritten here, and
        // the jobs later read the position from that record.
        light->EnsureTransformDataCurrent();
        const SharedLightData& data = light->GetSharedLightData();
        // Area lights already leave here, because their bake category is 2; the error below is
        // reached only by a type that is none of the four known ones.
        if (!IsLightActiveForCamera(data, parameters.cullingMask))
            continue;
        const LightSettings& s = data.settings;
        if (s.m_Type == kLightDirectional)
            directional.push_back(light);
        else if (s.m_Type == kLightSpot || s.m_Type == kLightPoint)
        {
            // The sphere must reach the rim of the cone's base, which is farther away than the
            // range: range 10 at 60 degrees gives 10 / cos(30), about 11.5.
            const float radius = s.m_Type == kLightPoint ? s.m_Range : s.m_Range * data.invCosHalfSpotAngle;
            local.push_back({light, &data, data.localToWorld.GetPosition(), radius});
        }
        else
            KORVA_ERROR_OBJECT(light->GetInstanceID(), "Unsupported light type");
    }
}

// Fills the fields in two steps, then raises the subtractive flag, which needs the bake fields
// that the second step writes.
void MakeDirectionalActiveLight(Light& light, ActiveLights& out)
{
    ActiveLight& record = out.lights.emplace_back();
    FillDirectionalActiveLight(light, record);
    FillActiveLightCommon(light.GetSharedLightData(), light.GetBrightness(), record);
    if (IsMixedSubtractive(record))
        out.directionalMixedSubtractive = 1;
}

// The main light first, then the other directional lights in list order.
void AddDirectionalActiveLights(const dynamic_array<Light*>& directional, ActiveLights& out)
{
    Light* mainLight = ChooseMainDirectionalLight(directional.data(), directional.size());
    if (mainLight != nullptr)
    {
        MakeDirectionalActiveLight(*mainLight, out);
        out.hasMainLight = 1;
    }
    for (Light* light : directional)
    {
        // Looks at every directional light, including the main one and those marked not important.
        if (light->GetSettings().m_Shadows.m_Type != kShadowsNone)
            out.directionalHasShadows = 1;
        if (light != mainLight)
            MakeDirectionalActiveLight(*light, out);
    }
    // The list's size is the directional count only because no local light has been added yet, so
    // this step must run before AddLocalActiveLights.
    out.directionalCount = static_cast<int32_t>(out.lights.size());
}

// The plane test of the local lights [first, end): a sphere less than one radius outside every plane is visible
// (with its screen rectangle), less than two radii outside fades, farther out it is culled.
void CullLocalLightRange(const LightCullingParameters& parameters, const GatheredLocalLight* local, int first, int end,
                         std::vector<LocalLightVisibility>& visible, std::vector<LocalLightFading>& fading)
{
    for (int i = first; i < end; ++i)
    {
        const GatheredLocalLight& gathered = local[i];
        float d = 0.0f;
        // Largest distance by which the centre lies outside any plane, 0 when it is inside all of
        // them; the planes face inwards.
        for (int p = 0; p < parameters.planeCount; ++p)
            d = std::max(d, -parameters.planes[p].GetDistanceToPoint(gathered.center));
        const float r = gathered.radius;
        if (d < r)
        {
            LocalLightVisibility entry{i, false, Rectf(0, 0, 0, 0)};
            entry.hasRect = ComputeLightScreenRect(*gathered.data, parameters.worldToClip, &entry.rect);
            visible.push_back(entry);
        }
        else if (d < 2.0f * r)
            fading.push_back({i, 1.0f - (d - r) / r});
    }
}

// The local lights' plane test as a parallel-for job, ranges of at least kMinLightsPerCullingJob lights, each range
// with its own lists.
constexpr int kMinLightsPerCullingJob = 16;
// Shared by all ranges of one run. The inputs are only read, and each range writes to its own pair
// of lists, so the jobs need no lock.
struct LocalLightCullingJobData
{
    const LightCullingParameters* parameters = nullptr;
    const GatheredLocalLight* lights = nullptr;
    int lightCount = 0;
    int lightsPerRange = kMinLightsPerCullingJob;
    std::vector<std::vector<LocalLightVisibility>> visible;
    std::vector<std::vector<LocalLightFading>> fading;
};

// Turns the range number into a slice of the lights, with the last slice cut off at the count. It
// reads the gathered records and never the Light objects.
void LocalLightCullingJob(void* userData, unsigned range)
{
    LocalLightCullingJobData& data = *static_cast<LocalLightCullingJobData*>(userData);
    const int first = static_cast<int>(range) * data.lightsPerRange;
    CullLocalLightRange(*data.parameters, data.lights, first, std::min(first + data.lightsPerRange, data.lightCount),
                        data.visible[range], data.fading[range]);
}

// Runs the plane test over every local light (in jobs when the job system runs and there are more lights than one
// range holds) and concatenates the ranges' lists in range order.
void CullLocalLights(const LightCullingParameters& parameters, const dynamic_array<GatheredLocalLight>& local,
                     dynamic_array<LocalLightVisibility>& visible, dynamic_array<LocalLightFading>& fading)
{
    if (local.empty())
        return;
    LocalLightCullingJobData data;
    data.parameters = &parameters;
    data.lights = local.data();
    data.lightCount = static_cast<int>(local.size());
    // Rounds up: 40 lights make (40 + 15) / 16 = 3 ranges of 16, 16 and 8.
    const int rangeCount = (data.lightCount + kMinLightsPerCullingJob - 1) / kMinLightsPerCullingJob;
    // The outer lists get their final size before any job starts, so no job's list moves while
    // another one writes.
    data.visible.resize(static_cast<size_t>(rangeCount));
    data.fading.resize(static_cast<size_t>(rangeCount));
    if (IsJobQueueCreated() && rangeCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(&fence, &LocalLightCullingJob, &data, rangeCount);
        // The job data is a local variable, so the jobs must finish before this function goes on
        // to read the lists and return.
        SyncFence(fence);
    }
    else
        for (int range = 0; range < rangeCount; ++range)
            LocalLightCullingJob(&data, static_cast<unsigned>(range));
    // Joining by range number rather than by finishing order keeps the lights in list order,
    // whether or not jobs ran.
    for (int range = 0; range < rangeCount; ++range)
    {
        for (const LocalLightVisibility& entry : data.visible[static_cast<size_t>(range)])
            visible.push_back(entry);
        for (const LocalLightFading& entry : data.fading[static_cast<size_t>(range)])
            fading.push_back(entry);
    }
}

// Visible spot lights, then point lights (lights without a screen rectangle fade with 1), then the fading ones.
void AddLocalActiveLights(const LightCullingParameters& parameters, const dynamic_array<GatheredLocalLight>& local,
                          const dynamic_array<LocalLightVisibility>& visible, dynamic_array<LocalLightFading>& fading,
                          ActiveLights& out)
{
    constexpr int32_t kLocalTypes[2] = {kLightSpot, kLightPoint};
    out.localMixedSubtractive = 0;
    for (int32_t type : kLocalTypes)
    {
        int32_t& count = type == kLightSpot ? out.visibleSpotCount : out.visiblePointCount;
        for (const LocalLightVisibility& entry : visible)
        {
            const GatheredLocalLight& gathered = local[entry.index];
            if (gathered.light->GetLightType() != type)
                continue;
            if (!entry.hasRect)
            {
                // The light passed the sphere test but its volume covers nothing on screen. It
                // joins the fading list at full strength, without shadows, and the loop below
                // turns it into a record.
                fading.push_back({entry.index, 1.0f});
                continue;
            }
            ActiveLight& record = out.lights.emplace_back();
            MakeLocalActiveLight(parameters, gathered, &entry.rect, true, 1.0f, record);
            if (IsMixedSubtractive(record))
                out.localMixedSubtractive = 1;
            ++count;
        }
    }
    // Runs only after both types have gone through the first loop, since that loop still appends
    // to the fading list. Records thus end up as visible spots, visible points, fading spots,
    // fading points, which the four counts describe.
    for (int32_t type : kLocalTypes)
    {
        int32_t& count = type == kLightSpot ? out.fadingSpotCount : out.fadingPointCount;
        for (const LocalLightFading& entry : fading)
        {
            const GatheredLocalLight& gathered = local[entry.index];
            if (gathered.light->GetLightType() != type)
                continue;
            MakeLocalActiveLight(parameters, gathered, nullptr, false, entry.fade, out.lights.emplace_back());
            ++count;
        }
    }
}
} // namespace

// Gathers the lights on the main thread, tests the local ones against the planes, possibly in
// jobs, and writes the records: directional lights first, then local ones. Earlier results are
// released at the start, so without a manager or any lights the output is empty.
void CullLights(const LightCullingParameters& parameters, ActiveLights& out)
{
    out.Clear();
    const LightManager* manager = GetLightManager();
    if (manager == nullptr || manager->GetFirst() == manager->GetEnd())
        return;
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<GatheredLocalLight> local(kMemTempAlloc);
    GatherLightsForCamera(*manager, parameters, directional, local);
    // Each gathered light produces at most one record, so this capacity suffices and the list does
    // not grow while records are being filled.
    out.lights.reserve(directional.size() + local.size());
    AddDirectionalActiveLights(directional, out);
    dynamic_array<LocalLightVisibility> visible(kMemTempAlloc);
    dynamic_array<LocalLightFading> fading(kMemTempAlloc);
    CullLocalLights(parameters, local, visible, fading);
    AddLocalActiveLights(parameters, local, visible, fading, out);
}

// Builds the culling input from the camera and the scene parameters already stored in the results,
// which must therefore be set beforehand; the planes are borrowed from there for the length of the
// call.
void CullLightsForCamera(const Camera& camera, CullResults& results)
{
    const SceneCullingParameters& scene = results.parameters;
    LightCullingParameters parameters;
    parameters.planes = scene.cullingPlanes;
    parameters.planeCount = scene.cullingPlaneCount;
    parameters.worldToClip = camera.GetWorldToClipMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera looks along its negative Z axis, hence the minus sign.
    const Vector3f forward = Normalize(-cameraToWorld.GetAxisZ());
    // Passes through the eye, so a point's distance to it is its depth ahead of the camera: from
    // an eye at z = 10 looking down -Z, a point at z = 4 gets -4 + 10 = 6.
    parameters.eyePlane = Plane(forward, -Dot(forward, cameraToWorld.GetPosition()));
    parameters.nearDistance = camera.GetNear();
    parameters.farDistance = camera.GetFar();
    parameters.shadowDistance = GetCameraShadowDistance(camera.GetFar());
    parameters.cullingMask = scene.cullingMask;
    CullLights(parameters, results.activeLights);
}
