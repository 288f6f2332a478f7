// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ForwardLighting.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Decides per object which lights reach it and in what form, then writes them to shader constants
// and keywords. BuildObjectLightList filters and ranks the active lights; BuildForwardLightSet
// splits that ranking into a main light, pixel lights, vertex lights and spherical harmonics; the
// setup functions upload the result. The ranking holds indices and the set holds pointers into the
// same ActiveLights, which must therefore outlive both and stay unchanged. In a set, pixel lights
// come before vertex lights, and occlusionFades runs parallel to them.
constexpr float kRenderModeImportanceBias[4] = {0.0f, 1000.0f, -1000.0f, 0.0f};

// The two highest 16-bit values, 0xFFFE and 0xFFFF, count as having no lightmap.
bool IsNodeLightmapped(const RenderNode& node)
{
    return node.renderData.lightmapIndex <= 0xFFFD;
}

// Baked lights do not light lightmapped objects again.
bool SkipsBakedLight(const RenderNode& node, const ActiveLight& light)
{
    return IsNodeLightmapped(node) && light.isBaked != 0;
}

// The spot light's cone, a frustum built in the object's own space, against the object's local bounds: a box that
// overlaps the cone's box may still lie beside the cone.
bool SpotConeReachesObject(const RenderNode& node, const ActiveLight& light)
{
    const float range = light.range;
    // The near plane follows the range but stays above zero, as a perspective projection needs:
    // range 100 gives 0.001, and range 10 or less gives 0.0001.
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    // Keeps the far plane beyond the near one even for a tiny range: range 0 gives 0.0001 and
    // 0.0002, so the projection's depth term does not divide by zero.
    const float farPlane = nearPlane + 0.0001f < range ? range : nearPlane + 0.0001f;
    Matrix4x4f objectToClip;
    objectToClip.SetPerspectiveCotan(light.lightData->cotanHalfSpotAngle, nearPlane, farPlane);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // Read from right to left: object to world, world to light, flip, projection. The flip is
    // needed because a light shines along its +Z axis while the projection looks down -Z.
    objectToClip.MultiplyBy(flipZ).MultiplyBy(light.lightData->worldToLocal).MultiplyBy(node.worldMatrix);
    Plane planes[6];
    // Planes taken from an object-to-clip matrix lie in object space, so the local bounds can be
    // tested without transforming them.
    ExtractProjectionPlanes(objectToClip, planes);
    return IntersectAABBFrustumFull(node.localBounds, planes);
}

// Scores a light for the sort in BuildObjectLightList. Local lights lose score with distance,
// directional ones do not, and the render mode then shifts the result.
void AddLightWithImportance(const RenderNode& node, const ActiveLight& light, int index, dynamic_array<LightImportance>& out)
{
    float importance = light.brightness;
    if (light.lightType == kLightDirectional)
    {
        // A shadowed directional light of brightness 1 scores 16 and so outranks an unshadowed one
        // of brightness 10.
        if (light.lightData->settings.m_Shadows.m_Type != kShadowsNone)
            importance *= 16.0f;
    }
    else
    {
        const float d2 = SqrMagnitude(node.worldBounds.GetCenter() - light.position);
        const float r2 = light.range * light.range;
        // The factor is 1 at the light's position, about 0.14 at half the range and 1/26, about
        // 0.04, at the full range.
        importance *= 1.0f / (1.0f + 25.0f * d2 / r2);
    }
    // Added after the falloff, so that distance cannot shrink it: a light of mode 1 at the edge of
    // its range still scores about 1000.
    importance += GetLightRenderModeImportanceBonus(light.renderMode);
    out.push_back({index, importance});
}

// Slot indices looked up by name once, so that the setup functions need no string lookup per draw.
struct ForwardLightSlots
{
    int worldSpaceLightPos = BuiltinVectorSlot("_WorldSpaceLightPos0");
    int lightColor = BuiltinVectorSlot("_LightColor0");
    int posX = BuiltinVectorSlot("korva_4LightPosX0");
    int posY = BuiltinVectorSlot("korva_4LightPosY0");
    int posZ = BuiltinVectorSlot("korva_4LightPosZ0");
    int atten = BuiltinVectorSlot("korva_4LightAtten0");
    int colors[4] = {BuiltinVectorSlot("korva_LightColor0"), BuiltinVectorSlot("korva_LightColor1"),
                     BuiltinVectorSlot("korva_LightColor2"), BuiltinVectorSlot("korva_LightColor3")};
    int worldToLight = BuiltinMatrixSlotIndex("korva_WorldToLight");
};

// Built on the first call rather than at program start, which keeps the name lookups out of static
// initialisation.
const ForwardLightSlots& LightSlots()
{
    static const ForwardLightSlots s_Slots;
    return s_Slots;
}

void SetLightColor(GfxDevice& device, const SharedLightData& data, float fade)
{
    const Vector4f& c = data.vertexLight.color;
    SetBuiltinVector(device, LightSlots().lightColor, c.x * fade, c.y * fade, c.z * fade, c.w * fade);
}

// SH mode 5: the renderer's own seven SH vectors, where its sheet holds them.
void ReadCustomSH(const ShaderPropertySheet* sheet, SHShaderConstants& sh)
{
    // The vectors occupy consecutive slots from this one on. A vector that the sheet lacks keeps
    // the value already in sh.
    static const int s_FirstSH = BuiltinVectorSlot("korva_SHAr");
    for (int i = 0; sheet != nullptr && i < SHShaderConstants::kCount; ++i)
    {
        const int index = sheet->FindVectorPropertyIndex(static_cast<int32_t>(kBuiltinVectorIDBit | (s_FirstSH + i)));
        if (index < 0)
            continue;
        float value[4];
        sheet->GetVector(index, value);
        sh.vectors[i] = Vector4f(value[0], value[1], value[2], value[3]);
    }
}

// How much of a light reaches the object past baked occluders: from the renderer's "korva_ProbesOcclusion" (one
// value per shadow-mask channel) or from the light probes, plus the object's offset, within 0..1.
void SetOcclusionFades(uint32_t flags, const ForwardLightProbeInputs& probes, ForwardLightSet& out)
{
    // Filling with 1 before any return keeps this array as long as lights, which the setup
    // functions rely on when they index both. The lights must therefore be complete before this
    // call.
    out.occlusionFades.resize_initialized(out.lights.size(), 1.0f);
    const int shMode = static_cast<int>((flags >> kForwardLightingSHModeShift) & 7);
    float channels[4];
    bool fromSheet = false;
    if (shMode == kLightProbeModeCustom && probes.customProperties != nullptr)
    {
        static const int s_Occlusion = BuiltinVectorSlot("korva_ProbesOcclusion");
        const int index =
            probes.customProperties->FindVectorPropertyIndex(static_cast<int32_t>(kBuiltinVectorIDBit | s_Occlusion));
        if (index >= 0)
        {
            probes.customProperties->GetVector(index, channels);
            fromSheet = true;
        }
    }
    // SH modes with a light-probe part (bits 3 and 4 of the flags) read the probes' occlusion when the scene has it.
    const bool fromProbes = !fromSheet && (flags & (3u << (kForwardLightingSHModeShift + 1))) != 0 &&
                            probes.lighting != nullptr && probes.sample != nullptr;
    // The mask above tests the two upper bits of the mode, so modes 0 and 1 leave here with their
    // fades at 1. Mode 5 has one of these bits set and falls back to the probes if its sheet has
    // no occlusion vector.
    if (!fromSheet && !fromProbes)
        return;
    auto occlusion = [&](const ActiveLight* light)
    {
        // Stays 1 when the values come from the sheet and the light has no channel in 0..3, or
        // when there is no light.
        float value = 1.0f;
        if (fromSheet && light != nullptr && light->occlusionMaskChannel >= 0 && light->occlusionMaskChannel < 4)
            value = channels[light->occlusionMaskChannel];
        else if (fromProbes)
            value = LightProbes::InterpolateLightOcclusion(*probes.lighting, *probes.sample,
                                                           light != nullptr ? light->probeOcclusionLightIndex : -1);
        // The offset is applied before the clamp: 0.9 with offset 0.3 gives 1, and 0.3 with offset
        // -0.5 gives 0.
        return std::clamp(value + probes.occlusionOffset, 0.0f, 1.0f);
    };
    // The main light may be null here; the lambda accepts that.
    out.mainLightFade = occlusion(out.mainLight);
    for (size_t i = 0; i < out.lights.size(); ++i)
        out.occlusionFades[i] = occlusion(out.lights[i]);
}

void SetWorldToLight(GfxDevice& device, const SharedLightData& data)
{
    Matrix4x4f worldToLight;
    if (CalculateWorldToLightMatrix(data, &worldToLight))
        SetBuiltinMatrix(device, LightSlots().worldToLight, worldToLight);
}
} // namespace

// Mode 1 ranks above the unbiased modes and mode 2 below them as long as the plain scores differ
// by less than 1000. BuildForwardLightSet uses the same 1000 to recognise a change of mode between
// neighbours. Modes outside 0..3 get no bonus.
float GetLightRenderModeImportanceBonus(int renderMode)
{
    return renderMode >= 0 && renderMode < 4 ? kRenderModeImportanceBias[renderMode] : 0.0f;
}

// Rebuilds the list from scratch. The stored index is the light's position in lights.lights, so
// the list is valid only together with that array in the same order.
void BuildObjectLightList(const RenderNode& node, const ActiveLights& lights, dynamic_array<LightImportance>& out)
{
    out.clear();
    // The mask keeps the shift within 0..31; shifting a 32-bit value further is undefined.
    const uint32_t layerBit = 1u << (node.layer & 31);
    const AABB& box = node.worldBounds;
    for (size_t i = 0; i < lights.lights.size(); ++i)
    {
        const ActiveLight& light = lights.lights[i];
        // Dropping lights without shared data here matters later, as the functions that use the
        // list dereference lightData without a test.
        if (light.lightData == nullptr || SkipsBakedLight(node, light) || (light.cullingMask & layerBit) == 0)
            continue;
        if (light.lightType == kLightSpot)
        {
            // Strict overlap of the object's box and the cone's box on every axis.
            const Vector3f delta = box.GetCenter() - light.boundsCenter;
            // The boxes overlap on an axis when the centre distance is below the sum of the half
            // sizes. This cheap test runs first, so the cone's matrices are built only for lights
            // that pass it.
            const Vector3f reach = box.GetExtent() + light.boundsExtents;
            if (!(std::fabs(delta.x) < reach.x && std::fabs(delta.y) < reach.y && std::fabs(delta.z) < reach.z) ||
                !SpotConeReachesObject(node, light))
                continue;
        }
        else if (light.lightType == kLightPoint)
        {
            // The world box first (cheap), then the object's own box under its transform (exact for rotated objects).
            const Sphere sphere(light.sphereCenter, light.sphereRadius);
            // The mask passes on the uniform and non-uniform scale bits and leaves out the mirror
            // bit.
            if (!IntersectAABBSphere(box, sphere) ||
                !IntersectTransformedAABBSphere(node.localBounds, node.worldMatrix, static_cast<int>(node.transformType & 3u),
                                                sphere))
                continue;
        }
        else if (light.lightType != kLightDirectional)
            continue;
        // Directional lights arrive here without a range test, spot and point lights after passing
        // theirs; other types have been dropped.
        AddLightWithImportance(node, light, static_cast<int>(i), out);
    }
    // Highest score first: the split takes pixel lights from the front and compares neighbours for
    // its fades. The sort is not stable, so lights of equal score may come in either order.
    std::sort(out.begin(), out.end(),
              [](const LightImportance& a, const LightImportance& b) { return a.importance > b.importance; });
}

// Folds a light into the harmonics as if it shone on the whole object from one direction, which is
// cheap but loses its position. The light's shared data must not be null.
void AddLightToSH(const AABB& bounds, const ActiveLight& light, SphericalHarmonicsL2& sh, float weight)
{
    const SharedLightData& data = *light.lightData;
    const ColorRGBAf& color = data.finalColor;
    Vector3f direction;
    float attenuation = 1.0f;
    // Harmonics take the direction towards the light, hence the reversed forward axis.
    if (light.lightType == kLightDirectional)
        direction = -data.localToWorld.GetAxisZ();
    else
    {
        const Vector3f v = light.position - bounds.GetCenter();
        const float length2 = SqrMagnitude(v);
        // A light at the centre of the box has no direction; zero avoids a division by zero.
        direction = length2 > 1e-30f ? v / std::sqrt(length2) : Vector3f(0, 0, 0);
        const float r2 = SqrMagnitude(bounds.GetExtent());
        // The distance is not allowed below the box's half diagonal, so a light inside a large
        // object does not flood all of it. Extents of (1, 1, 1) give 3, and a light at distance 1
        // is treated as if its squared distance were 3.
        const float d2 = std::max(length2, r2);
        const float range2 = light.range * light.range;
        // With that squared distance of 3 and range 5 this is 1 / (1 + 75 / 25) = 0.25.
        attenuation = 1.0f / (1.0f + 25.0f * d2 / range2);
        // A light smaller than the object reaches only part of it, so it is dimmed further: range
        // 1 against a half diagonal of 2 multiplies by 0.25.
        if (range2 < r2)
            attenuation *= range2 / r2;
    }
    const float scale = attenuation * weight;
    sh.AddDirectionalLight(direction, ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
}

// Expects the list in BuildObjectLightList's order, with indices into the same lights. Each light
// goes to the first role that accepts it: main, pixel, vertex, then harmonics. Every output field
// is set again, so one set can be reused from object to object.
void BuildForwardLightSet(const LightImportance* list, int count, const ActiveLights& lights, const RenderNode& node,
                          uint32_t flags, int pixelLightLimit, const SphericalHarmonicsL2& ambient, ForwardLightSet& out,
                          const ForwardLightProbeInputs& probes)
{
    out.mainLight = nullptr;
    out.mainLightFade = 1.0f;
    out.pixelLightCount = 0;
    out.vertexLightCount = 0;
    out.lastPixelLightFade = 1.0f;
    out.lastVertexLightFade = 1.0f;
    out.firstVertexLightFadesIn = false;
    out.lights.clear();
    out.occlusionFades.clear();
    out.shMode = static_cast<int32_t>((flags >> kForwardLightingSHModeShift) & 7);
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const bool lightmapped = (flags & kForwardLightingLightmapped) != 0;

    // Collected apart because vertex lights must follow all pixel lights in out.lights, and the
    // fade step below may still put one in front.
    dynamic_array<const ActiveLight*> vertexLights(kMemTempAlloc);
    if ((flags & kForwardLightingVertexLit) != 0)
    {
        // The list is sorted, so these are the eight strongest lights. This path picks no main
        // light and leaves the ambient out.
        const int n = std::min(count, 8);
        for (int i = 0; i < n; ++i)
            out.lights.push_back(&lights.lights[list[i].lightIndex]);
        out.vertexLightCount = n;
    }
    else
    {
        const uint32_t layerBit = 1u << (node.layer & 31);
        if (lights.hasMainLight != 0 && !lights.lights.empty())
        {
            const ActiveLight& main = lights.lights[0];
            // Being turned down here for its layer or cookie does not leave the object without a
            // main light: the loop below may still choose another directional one.
            if ((main.cullingMask & layerBit) != 0 && main.hasCookie == 0)
                out.mainLight = &main;
        }
        // Other modes start from zero and get their harmonics from the probes or the renderer's
        // own sheet further down.
        if (out.shMode == 0 || out.shMode == 1)
            sh = ambient;

        int fadeEntry = -1;
        if ((flags & kForwardLightingMainLightOnly) == 0)
        {
            for (int i = 0; i < count; ++i)
            {
                const ActiveLight& light = lights.lights[list[i].lightIndex];
                if (list[i].lightIndex == 0 && out.mainLight != nullptr)
                    continue;
                // With no main light yet, the highest-ranked directional light that qualifies
                // takes the role. This precedes the pixel test, so it does not use up the pixel
                // limit.
                if (out.mainLight == nullptr && light.lightType == kLightDirectional &&
                    light.renderMode != kLightRenderNotImportant && light.hasCookie == 0)
                {
                    out.mainLight = &light;
                    continue;
                }
                // Lights marked important ignore the limit but still count towards it: with a
                // limit of 2 and two important lights, no auto light becomes a pixel light.
                const bool pixel = (flags & kForwardLightingNoAddPass) == 0 &&
                                   (light.renderMode == kLightRenderImportant ||
                                    (light.renderMode == kLightRenderAuto && out.pixelLightCount < pixelLightLimit));
                if (pixel)
                {
                    out.lights.push_back(&light);
                    ++out.pixelLightCount;
                    // Remembers the position in list, not in out.lights, of the light that fills
                    // the last pixel place. Important lights are excluded, since they keep their
                    // place whatever their neighbours score.
                    if (out.pixelLightCount == pixelLightLimit && light.renderMode != kLightRenderImportant)
                        fadeEntry = i;
                    continue;
                }
                // A lightmapped object takes no vertex or harmonics light from here on.
                if (lightmapped)
                    continue;
                // The vertex slots carry a position and a falloff but no direction, so directional
                // lights go to the harmonics, as do local lights once the vertex places are full.
                if (light.lightType == kLightDirectional || vertexLights.size() >= kMaxForwardVertexLights)
                    AddLightToSH(node.worldBounds, light, sh, 1.0f);
                else
                    vertexLights.push_back(&light);
            }

            // The light at the pixel limit fades into a vertex (or SH) light as its importance nears the next one's.
            bool droppedVertexLight = false;
            // The ratio needs a neighbour on both sides, so the first and the last entry of the
            // list do not fade.
            if (fadeEntry > 0 && fadeEntry < count - 1)
            {
                const float before = list[fadeEntry - 1].importance;
                const float at = list[fadeEntry].importance;
                const float after = list[fadeEntry + 1].importance;
                // A gap of 1000 or more comes from the render mode bonus rather than from
                // brightness or distance, and no fade is made across it.
                if (before - after < 1000.0f)
                {
                    // Scores 5, 3 and 2 give 1 / 3.001, about 0.33. As the light's score sinks to
                    // its successor's, the fade reaches 0, so swapping ranks causes no visible
                    // jump. The 0.001 prevents a division by zero when all three are equal.
                    const float m = std::clamp((at - after) / (before - after + 0.001f), 0.0f, 1.0f);
                    out.lastPixelLightFade = m;
                    if (!lightmapped)
                    {
                        // The light is added a second time with the remaining 1 - m, so that what
                        // it loses per pixel comes back as vertex or harmonics light.
                        const ActiveLight& light = lights.lights[list[fadeEntry].lightIndex];
                        if (light.lightType == kLightDirectional)
                            AddLightToSH(node.worldBounds, light, sh, 1.0f - m);
                        else
                        {
                            // It has to be first, because SetupForwardBaseLights gives the fade-in
                            // weight to vertex light 0 only.
                            vertexLights.insert(vertexLights.begin(), &light);
                            out.firstVertexLightFadesIn = true;
                            if (vertexLights.size() > kMaxForwardVertexLights)
                            {
                                // The insertion can exceed the maximum by one; the last entry has
                                // the lowest score of the vertex lights.
                                vertexLights.pop_back();
                                droppedVertexLight = true;
                            }
                        }
                    }
                }
            }
            const int vertexCount = static_cast<int>(vertexLights.size());
            int k = out.pixelLightCount + vertexCount - 1 - (droppedVertexLight ? 1 : 0);
            if (vertexCount > 0)
            {
                out.lastVertexLightFade = 1.0f;
                // The same ratio as for the pixel light, taken around entry k: scores 4, 3 and 1
                // give 2 / 3.001, about 0.67. At the ends of the list, or across a gap of 1000,
                // the fade stays 1.
                if (k > 0 && k < count - 1 && list[k - 1].importance - list[k + 1].importance < 1000.0f)
                    out.lastVertexLightFade = std::clamp((list[k].importance - list[k + 1].importance) /
                                                             (list[k - 1].importance - list[k + 1].importance + 0.001f),
                                                         0.0f, 1.0f);
            }
            for (const ActiveLight* light : vertexLights)
                out.lights.push_back(light);
            out.vertexLightCount = vertexCount;
        }
    }
    // Probe light is added to whatever the loop has put into sh, so lights that ended up in the
    // harmonics are kept.
    if (probes.probeSH != nullptr && out.shMode >= kLightProbeModeBaked && out.shMode <= kLightProbeModeBakedRealtime)
        sh.Add(*probes.probeSH);
    sh.GetShaderConstants(out.sh);
    // Must follow the conversion above, which would otherwise overwrite the renderer's own
    // vectors.
    if (out.shMode == kLightProbeModeCustom)
        ReadCustomSH(probes.customProperties, out.sh);
    SetOcclusionFades(flags, probes, out);
}

// Clears the whole run of light type keywords before enabling one, so at most one is on
// afterwards. This relies on their values being consecutive from spot to point cookie. Types
// without a case, such as area lights, leave all of them off.
void SetLightTypeKeyword(const SharedLightData& light, ShaderKeywordSet& keywords)
{
    for (int keyword = kShaderKeywordSpot; keyword <= kShaderKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    switch (light.settings.m_Type)
    {
    case kLightSpot:
        keywords.Enable(kShaderKeywordSpot);
        break;
    case kLightDirectional:
        keywords.Enable(light.hasCookie ? kShaderKeywordDirectionalCookie : kShaderKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Enable(light.hasCookie ? kShaderKeywordPointCookie : kShaderKeywordPoint);
        break;
    default:
        break;
    }
}

// A valid cookie wins over the defaults. Without one, spot and point lights get their default
// texture, while other types leave the current binding as it is.
void SetLightTexture(const SharedLightData& light, const ForwardLightTextures& textures)
{
    static const TexturePropertyName s_LightTexture{InternPropertyName("_LightTexture0")};
    if (textures.properties == nullptr)
        return;
    if (light.hasCookie && light.cookieTexture.IsValid())
    {
        textures.properties->SetTextureWithID(s_LightTexture.name, light.cookieTexture.m_ID, light.cookieDimension);
        return;
    }
    Texture* texture = light.settings.m_Type == kLightSpot    ? textures.defaultSpot
                       : light.settings.m_Type == kLightPoint ? textures.attenuation
                                                              : nullptr;
    if (texture != nullptr)
        textures.properties->SetTexture(s_LightTexture, texture);
}

// Uploads the vertex lights and the main light of a set for the base pass. The set's pixel lights
// are not touched here; SetupForwardAddLight handles one at a time.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightSet& set, ShaderKeywordSet& keywords,
                            const ForwardLightTextures& textures)
{
    const ForwardLightSlots& slots = LightSlots();
    const int n = set.vertexLightCount;
    // Unused places keep a black colour, so they add no light whatever their position, and a
    // falloff of 1.
    float x[4] = {}, y[4] = {}, z[4] = {}, atten[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector4f colors[4] = {Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0)};
    for (int i = 0; i < n && i < kMaxForwardVertexLights; ++i)
    {
        const ActiveLight& light = *set.lights[set.pixelLightCount + i];
        float weight = 1.0f;
        // The first light takes up what the last pixel light gave away: a fade of 0.33 there means
        // 0.67 here. With a single vertex light this branch wins over the fade-out below.
        if (i == 0 && set.firstVertexLightFadesIn)
            weight = 1.0f - set.lastPixelLightFade;
        else if (i == n - 1)
            weight = set.lastVertexLightFade;
        weight *= light.fade * set.occlusionFades[set.pixelLightCount + i];
        const SharedLightData& data = *light.lightData;
        x[i] = light.position.x;
        y[i] = light.position.y;
        z[i] = light.position.z;
        const float range = data.settings.m_Type == kLightArea ? data.areaRange : data.settings.m_Range;
        // The same 25 / range squared as the falloff in AddLightToSH; range 10 gives 0.25.
        atten[i] = 25.0f / (range * range);
        const Vector4f& c = data.vertexLight.color;
        colors[i] = Vector4f(c.x * weight, c.y * weight, c.z * weight, c.w * weight);
    }
    if (n > 0)
    {
        SetBuiltinVector(device, slots.posX, x[0], x[1], x[2], x[3]);
        SetBuiltinVector(device, slots.posY, y[0], y[1], y[2], y[3]);
        SetBuiltinVector(device, slots.posZ, z[0], z[1], z[2], z[3]);
        SetBuiltinVector(device, slots.atten, atten[0], atten[1], atten[2], atten[3]);
        for (int i = 0; i < 4; ++i)
            SetBuiltinVector(device, slots.colors[i], colors[i].x, colors[i].y, colors[i].z, colors[i].w);
        keywords.Enable(kShaderKeywordVertexLightOn);
    }
    else
        keywords.Disable(kShaderKeywordVertexLightOn);

    if (set.mainLight != nullptr)
    {
        const SharedLightData& data = *set.mainLight->lightData;
        const Vector3f forward = data.localToWorld.GetAxisZ();
        // A w of 0 marks a direction towards the light; SetupForwardAddLight passes 1 for a
        // position.
        SetBuiltinVector(device, slots.worldSpaceLightPos, -forward.x, -forward.y, -forward.z, 0.0f);
        SetWorldToLight(device, data);
        SetLightTypeKeyword(data, keywords);
        SetLightColor(device, data, set.mainLightFade);
        SetLightTexture(data, textures);
    }
    else
    {
        // Black and zero replace the values of an object drawn earlier, whose main light would
        // otherwise remain in the slots.
        SetBuiltinVector(device, slots.lightColor, 0.0f, 0.0f, 0.0f, 0.0f);
        SetBuiltinVector(device, slots.worldSpaceLightPos, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Sets up one pixel light. The fade is used as given: neither lastPixelLightFade nor the light's
// occlusion fade is read here, so the caller has to include them.
void SetupForwardAddLight(GfxDevice& device, const ActiveLight& light, float fade, ShaderKeywordSet& keywords,
                          const ForwardLightTextures& textures)
{
    const SharedLightData& data = *light.lightData;
    if (data.settings.m_Type == kLightDirectional)
    {
        const Vector3f forward = data.localToWorld.GetAxisZ();
        SetBuiltinVector(device, LightSlots().worldSpaceLightPos, -forward.x, -forward.y, -forward.z, 0.0f);
    }
    else
        SetBuiltinVector(device, LightSlots().worldSpaceLightPos, light.position.x, light.position.y, light.position.z, 1.0f);
    SetWorldToLight(device, data);
    SetLightTypeKeyword(data, keywords);
    SetLightColor(device, data, fade);
    SetLightTexture(data, textures);
}

// Sends lights to the vertex-lit slots in view space, so the device's view matrix must be set
// before the call. The array needs as many records as the clamped count.
void UploadVertexLights(GfxDevice& device, int count, const VertexLightRecord* records, ShaderKeywordSet& keywords)
{
    // Each name is the first of a run of consecutive slots; light i uses slot + i.
    static const int s_Color = BuiltinVectorSlot("korva_LightColor0");
    static const int s_Position = BuiltinVectorSlot("korva_LightPosition0");
    static const int s_SpotDirection = BuiltinVectorSlot("korva_SpotDirection0");
    static const int s_Atten = BuiltinVectorSlot("korva_LightAtten0");
    static const int s_Params = BuiltinVectorSlot("korva_VertexLightParams");
    count = std::clamp(count, 0, kMaxVertexLitLights);
    const Matrix4x4f& view = device.GetViewMatrix();
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const VertexLightRecord& record = records[i];
        SetBuiltinVector(device, s_Color + i, record.color.x, record.color.y, record.color.z, record.color.w);
        const Vector3f p(record.position.x, record.position.y, record.position.z);
        if (record.type == kLightDirectional)
        {
            // For a directional light the record's position holds a direction, so it is only
            // rotated, not translated, and then negated to point towards the light.
            const Vector3f d = view.MultiplyVector3(p);
            SetBuiltinVector(device, s_Position + i, -d.x, -d.y, -d.z, 0.0f);
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            SetBuiltinVector(device, s_Position + i, v.x, v.y, v.z, 1.0f);
            anyLocal = true;
        }
        const float range2 = record.range * record.range;
        if (record.spotAngle > 0.0f)
        {
            const Vector3f d =
                view.MultiplyVector3(Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
            SetBuiltinVector(device, s_SpotDirection + i, -d.x, -d.y, -d.z, 0.0f);
            // The spot angle is the full cone in degrees. For 60 degrees, c1 is the cosine of 15
            // degrees (0.966) and c2 that of 30 (0.866), so the scale is about 10. Subtracting c2
            // and multiplying by it gives 0 at the cone's edge and 1 halfway to its axis.
            const float angle = record.spotAngle / 360.0f * 2.0f * 3.14159265f;
            const float c1 = std::cos(angle * 0.25f);
            const float c2 = std::cos(angle * 0.5f);
            // A cone so narrow that both cosines round to the same value gets a scale of 1 instead
            // of a division by zero.
            SetBuiltinVector(device, s_Atten + i, c2, c1 != c2 ? 1.0f / (c1 - c2) : 1.0f, record.quadraticAttenuation, range2);
            anySpot = true;
        }
        else
        {
            SetBuiltinVector(device, s_SpotDirection + i, 0.0f, 0.0f, 1.0f, 0.0f);
            // No cosine is below -1, so this limit describes a cone that covers every direction.
            SetBuiltinVector(device, s_Atten + i, -1.0f, 1.0f, record.quadraticAttenuation, range2);
        }
    }
    // Blackens the remaining slots, so that lights of an earlier draw with a higher count do not
    // stay on.
    for (int i = count; i < kMaxVertexLitLights; ++i)
    {
        SetBuiltinVector(device, s_Color + i, 0.0f, 0.0f, 0.0f, 0.0f);
        SetBuiltinVector(device, s_Position + i, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    SetBuiltinVector(device, s_Params, static_cast<float>(count), 0.0f, 1.0f, 0.0f);
    for (int keyword = kShaderKeywordSpot; keyword <= kShaderKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    // One keyword serves the whole group: a single spot light selects the spot variant for all,
    // and a group of only directional lights leaves every type keyword off.
    if (anySpot)
        keywords.Enable(kShaderKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kShaderKeywordPoint);
}

// Takes the lights from the front of the set, strongest first, and drops those beyond the slot
// limit.
void SetupVertexLitLights(GfxDevice& device, const ForwardLightSet& set, ShaderKeywordSet& keywords)
{
    const int count = std::min(static_cast<int>(set.lights.size()), kMaxVertexLitLights);
    VertexLightRecord records[kMaxVertexLitLights];
    for (int i = 0; i < count; ++i)
    {
        const ActiveLight& light = *set.lights[i];
        // A copy, so that the fades do not alter the shared record that other objects read.
        records[i] = light.lightData->vertexLight;
        const float fade = light.fade * set.occlusionFades[i];
        // The fades scale the colour only; alpha is set to 1.
        records[i].color = Vector4f(records[i].color.x * fade, records[i].color.y * fade, records[i].color.z * fade, 1.0f);
    }
    UploadVertexLights(device, count, records, keywords);
}

// The light's rectangle is given in fractions of the viewport. With a viewport at x 100 and 800
// wide, x 0.25 and width 0.5 become x 300 and width 400.
void SetLightScissorRect(GfxDevice& device, const Rectf& lightRect, const Rectf& viewport)
{
    const Rectf pixels(lightRect.x * viewport.width + viewport.x, lightRect.y * viewport.height + viewport.y,
                       lightRect.width * viewport.width, lightRect.height * viewport.height);
    const RectT<int> rounded = RoundRectfToRectInt(pixels);
    RectInt rect;
    rect.x = rounded.x;
    rect.y = rounded.y;
    rect.width = rounded.width;
    rect.height = rounded.height;
    device.SetScissorRect(rect);
}

// Counterpart of SetLightScissorRect, which does not save anything itself: the caller must read
// the old state and rectangle before setting a new one. The rectangle is ignored if the scissor
// was off.
void RestoreScissorState(GfxDevice& device, bool wasEnabled, const RectInt& previous)
{
    if (wasEnabled)
        device.SetScissorRect(previous);
    else
        device.DisableScissor();
}
