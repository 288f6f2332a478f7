// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Draws a camera's lights into the light buffer one at a time, using the stencil to limit each
// light to the pixels it may reach. RenderDeferredLights goes through the active lights and leaves
// the main light for last. For each one RenderDeferredLight sets the light's values, obtains its
// shadow map, binds the targets, marks the light volume in the stencil where that is possible, and
// then shades. ComputeDeferredLightStates decides between quad and volume mesh and fills in the
// fixed states without touching the device. Material, keywords and global properties are shared by
// all lights, so each step has to overwrite or clear what the light before left there.
constexpr int kLightStencilLit = 128;
// Tested just for lights of bake category 1, whose stencil reference 192 is this bit plus
// kLightStencilLit.
constexpr int kLightStencilNoLightmap = 64;
// This is bit 4, directly above bits 0 to 3 that BuildLightLayerStencilTable hands out, so marking
// a volume leaves the layer bits alone.
constexpr int kLightStencilVolume = 0x10;
constexpr float kDeferredQuadDepthScale = 1.001f;
constexpr int kDeferredKeywordStereoCubemapRender = 31; // STEREO_CUBEMAP_RENDER_ON

// Both pointers stay null until SetBuiltinMeshDrawFunction is called. Until then HasBuiltinMesh
// answers false and every light is drawn as a quad.
BuiltinMeshDrawFunction s_BuiltinMeshDraw = nullptr;
BuiltinMeshQueryFunction s_BuiltinMeshQuery = nullptr;

struct DeferredLightNames
{
    int32_t lightAsQuad, lightPos, lightDir, lightColor, srcBlend, dstBlend, lightmapFade, lightShadowData;
    TexturePropertyName normals, lastNormals, lightTexture, lightTextureB, shadowMap;
};

const DeferredLightNames& DeferredLightPropertyNames()
{
    // Filled by position, so the entries must follow the member order: eight plain ids first, then
    // the five texture names. Swapping two ids would still compile and send values to the wrong
    // property.
    static const DeferredLightNames s_Names = {
        InternPropertyName("_LightAsQuad"),
        InternPropertyName("_LightPos"),
        InternPropertyName("_LightDir"),
        InternPropertyName("_LightColor"),
        InternPropertyName("_SrcBlend"),
        InternPropertyName("_DstBlend"),
        InternPropertyName("korva_LightmapFade"),
        InternPropertyName("_LightShadowData"),
        TexturePropertyName(InternPropertyName("_CameraNormalsTexture")),
        TexturePropertyName(InternPropertyName("_LastCameraNormalsTexture")),
        TexturePropertyName(InternPropertyName("_LightTexture0")),
        TexturePropertyName(InternPropertyName("_LightTextureB0")),
        TexturePropertyName(InternPropertyName("_ShadowMapTexture")),
    };
    return s_Names;
}

// korva_WorldToLight of the light's type: the cookie projection of directional and spot lights.
bool DeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    const LightSettings& settings = light.settings;
    Matrix4x4f bias;
    // The last step of both cookie projections: it moves coordinates from -0.5..0.5 to 0..1.
    bias.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (settings.m_Type)
    {
    case kLightPoint:
        out = light.worldToLocal;
        return true;
    case kLightDirectional:
    {
        Matrix4x4f scale;
        // With cookie size 10, light-space x from -5 to 5 maps to 0..1. A size of 0 gives scale 0
        // instead of a division by zero, so every point lands on the cookie's centre.
        const float inverse = settings.m_CookieSize != 0.0f ? 1.0f / settings.m_CookieSize : 0.0f;
        scale.SetScale(Vector3f(inverse, inverse, 0.0f));
        out = MatrixProduct(bias, MatrixProduct(scale, light.worldToLocal));
        return true;
    }
    case kLightSpot:
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, 0.0f, settings.m_Range);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // Applied from right to left: world to light space, flip and halve, project, then shift.
        // The halving makes the projected range one unit wide, which the bias expects.
        out = MatrixProduct(bias, MatrixProduct(projection, MatrixProduct(flip, light.worldToLocal)));
        return true;
    }
    default:
        // For other types nothing is written to `out`, and the caller then leaves the device's
        // matrix as it is.
        return false;
    }
}

// The volume mesh of a spot or point light: the fine sphere for a point light taller than a quarter of the screen,
// else the coarse one; the pyramid for a spot light. Null for other lights.
const char* DeferredLightVolumeMesh(const ActiveLight& light)
{
    const SharedLightData& data = *light.lightData;
    // screenRects[0] is in viewport fractions, so the test compares the light's height on screen,
    // not its range.
    if (data.settings.m_Type == kLightPoint)
        return light.screenRects[0].height > 0.25f ? "icosphere.fbx" : "icosahedron.fbx";
    // DrawDeferredLightGeometry divides by this cotangent. A spot light with 0 here gets no mesh
    // name and so ends up as a quad.
    if (data.settings.m_Type == kLightSpot && data.cotanHalfSpotAngle != 0.0f)
        return "pyramid.fbx";
    return nullptr;
}

// The light's geometry with the applied pass: its volume mesh when the light is not a quad and the mesh library
// draws it, else a quad over its screen rectangle just beyond the near plane.
void DrawDeferredLightGeometry(GfxDevice& device, const Camera& camera, const ActiveLight& light, bool asQuad, int channels)
{
    const SharedLightData& data = *light.lightData;
    const float range = data.settings.m_Type == kLightArea ? data.areaRange : data.settings.m_Range;
    const char* mesh = asQuad ? nullptr : DeferredLightVolumeMesh(light);
    if (mesh != nullptr)
    {
        Matrix4x4f matrix;
        Matrix4x4f scale;
        if (data.settings.m_Type == kLightPoint)
        {
            scale.SetScale(Vector3f(range, range, range));
            // Only the position is taken from the transform: a sphere needs no rotation, and the
            // light's range alone sets its size.
            matrix.SetTranslate(data.localToWorld.GetPosition());
            matrix = MatrixProduct(matrix, scale);
        }
        else
        {
            // Dividing by the cotangent multiplies by the tangent of the half angle. A 60 degree
            // spot with range 10 has cotangent 1.732, so side is about 5.77 at the far end.
            const float side = range / data.cotanHalfSpotAngle;
            scale.SetScale(Vector3f(side, side, range));
            matrix = MatrixProduct(data.localToWorld, scale);
        }
        // When the mesh library does not draw the mesh, control falls through to the quad below.
        if (DrawBuiltinMesh(mesh, matrix, channels))
            return;
    }
    const Rectf rect = data.settings.m_Type == kLightDirectional ? Rectf(0, 0, 1, 1) : light.screenRects[0];
    // With a near plane of 0.3 the world points are taken at depth 0.3003.
    DrawQuadForEye(device, camera, channels, rect, camera.GetNear() * kDeferredQuadDepthScale);
}

// The quality level's shadows setting: 0 none, 1 hard only, 2 hard and soft; 0 without quality levels.
int DeferredQualityShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().shadows : 0;
}

// The tier's cascaded shadow maps: a directional light's screen-space mask stands in for its map.
bool TierUsesCascadedShadowMaps()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = GetGraphicsCaps().shaderTier;
    // The tier is checked against the bounds before it is used as an index. Missing settings or a
    // tier out of range count as no cascades.
    return graphics != nullptr && tier >= 0 && tier < kGraphicsTierCount && graphics->GetTierSettings(tier).useCascadedShadowMaps;
}

// A light's map drawn in its light pass; while the camera renders in stereo it has its own mono view and projection
// (from its transform and lens) for the duration, as it culled the shadow casters with them, rather than the eye's
// (the cascades would fit around one eye). The camera's and the device's matrices come back afterwards.
bool RenderDeferredLightShadowMap(GfxDevice& device, const DeferredLightsInput& input, const SharedLightData& light,
                                  ShaderGlobalContext& context, bool stereo, CameraShadowMap& out)
{
    Camera& camera = *input.camera;
    // Puts the device matrices back when the function returns. The camera's own state has no such
    // guard, which is why it is saved and restored by hand.
    DeviceMVPMatricesState matrices(device);
    const CameraMatrixState saved = camera.GetMatrixState();
    if (stereo)
    {
        CameraMatrixState mono = saved;
        mono.implicitWorldToCamera = 1;
        mono.projectionMatrixMode = kProjectionImplicit;
        mono.implicitNonObliqueProjection = 1;
        camera.SetMatrixState(mono);
    }
    // Has to follow the switch to mono, because it reads the view matrix from the camera's current
    // state.
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    const bool rendered = RenderLightShadowMap(camera, *input.cullResults, light, context, out);
    // Runs whether or not the map was rendered, so a failed render does not leave the camera in
    // its mono state.
    if (stereo)
        camera.SetMatrixState(saved);
    return rendered;
}

// The light's shadow for its draw: the map of this camera render when an earlier pass (or the other stereo eye)
// cached it, else, when some receiver lies in the shadow range, the map rendered now for this light; the shadow
// keywords are cleared when the quality level draws no shadows or no map exists. A soft shadow draws hard unless soft
// shadows are enabled. The main directional light's cascades are collected into the screen-space mask here, where
// the path's depth has been published as the camera's depth texture, unless a cached mono record holds the mask
// already. A map rendered here stays cached for the rest of the camera render when the forward objects receive it
// or the camera renders in stereo (the other eye); true when it is to go back to the pool once the light is drawn.
bool SetupDeferredLightShadow(GfxDevice& device, const DeferredLightsInput& input, const ActiveLight& active, Material& material,
                              ShaderGlobalContext& context, const DeviceStencilState* disabledStencil,
                              const DeferredLightNames& names)
{
    const SharedLightData& light = *active.lightData;
    ShadowCasterCullingResults* shadows = input.cullResults->shadowCasters.get();
    const CameraShadowMap* cached = shadows != nullptr ? shadows->FindShadowMap(&light) : nullptr;
    const int qualityShadows = DeferredQualityShadows();
    // A new map needs all of these: none cached, a shadow culling result, a shadow index for the
    // light, shadows in the quality level, and receivers. A missing culling result leaves `cached`
    // null and this false, so the function ends at the next test and later uses of `shadows` are
    // not null.
    const bool render =
        cached == nullptr && shadows != nullptr && active.shadowIndex >= 0 && qualityShadows != 0 && input.shadowReceivers;
    if (qualityShadows == 0 || (cached == nullptr && !render))
    {
        ClearShadowKeywords(context.keywords);
        return false;
    }
    const bool stereo = input.camera->GetStereoEnabled();
    if (render)
    {
        // The stencil test of the light drawn before may still be set and would cut holes in the
        // shadow map.
        device.SetStencilState(disabledStencil, 0);
        CameraShadowMap map;
        // Insert runs only after a successful render. Once it succeeds the cache holds the map; if
        // it fails, the texture is still this function's to give back.
        if (!RenderDeferredLightShadowMap(device, input, light, context, stereo, map) ||
            !shadows->GetMaps().Insert(map, light.ownerID))
        {
            if (map.texture != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(map.texture);
            ClearShadowKeywords(context.keywords);
            return false;
        }
    }
    const ActiveLights& lights = input.cullResults->activeLights;
    const bool mainLight = lights.hasMainLight != 0 && !lights.lights.empty() && lights.lights[0].lightData == &light;
    // In mono a cached map already has its screen-space mask, so collecting again is needed only
    // after a new render. In stereo each eye collects its own.
    if (mainLight && (render || stereo))
    {
        // The collector draws a quad into its mask with its own matrices; the light draws with the camera's.
        DeviceMVPMatricesState matrices(device);
        CollectMainLightScreenSpaceShadows(*input.camera, *input.cullResults, context);
    }
    // Looked up anew because `cached` was read before the Insert and is still null when the map
    // was rendered here.
    const CameraShadowMap* map = shadows->FindShadowMap(&light);
    const bool bound = map != nullptr && SetForwardLightShadowParameters(device, *input.cullResults, &light, context);
    if (bound)
    {
        material.SetTexture(names.shadowMap.name, map->texture);
        SetShadowKeywords(context.keywords, light.settings.m_Type, light.settings.m_Shadows.m_Type,
                          shadows->context.rangeSphereEnabled, map->screenSpace, AreSoftShadowsEnabled());
    }
    else
        ClearShadowKeywords(context.keywords);
    device.SetObjectInvertCulling(false);
    // Kept: the other eye reads it, or the forward leftovers do (a directional light's map only where the tier's
    // cascades make it a screen-space mask).
    const bool keep =
        stereo || (input.forwardReceivers && (light.settings.m_Type != kLightDirectional || TierUsesCascadedShadowMaps()));
    // A map found in the cache gives false whatever `keep` says, so this light releases nothing
    // that another pass put there.
    return render && !keep;
}

// The order of the steps matters: rendering the shadow can change targets, matrices and stencil,
// so the light buffer and the light's own matrices are set up after it, and a released map goes
// back only after the last draw.
void RenderDeferredLight(const DeferredLightsInput& input, const ActiveLight& light, ShaderGlobalContext& context,
                         const DeviceStencilState* disabledStencil, const DeferredLightNames& names)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *input.camera;
    const SharedLightData& data = *light.lightData;
    ShaderKeywordSet& keywords = context.keywords;
    ShaderPropertySheet& globals = context.properties;
    Material& material = *input.material;

    SetLightTypeKeyword(data, keywords);
    Matrix4x4f worldToLight;
    if (DeferredWorldToLight(data, worldToLight))
        SetBuiltinMatrix(device, BuiltinMatrixSlotIndex("korva_WorldToLight"), worldToLight);
    Texture* cookie = nullptr;
    if (data.hasCookie)
        cookie = data.settings.m_Cookie;
    // A spot light without its own cookie uses the one from the render settings. Other lights set
    // null, which clears the cookie that the light before left in the shared material.
    if (cookie == nullptr && data.settings.m_Type == kLightSpot)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            cookie = PPtr<Texture2D>(settings->GetSpotCookieID());
    material.SetTexture(names.lightTexture.name, cookie);

    Material* stencilWrite = Material::GetStencilWriteMaterial();
    const DeferredLightStates states = ComputeDeferredLightStates(
        data.settings.m_Type, light.intersectsNear != 0, light.intersectsFar != 0, light.bakeCategory, light.cullingMask,
        *input.layerTable, HasBuiltinMesh(DeferredLightVolumeMesh(light)), stencilWrite != nullptr);
    globals.SetFloat(names.lightAsQuad, states.asQuad ? 1.0f : 0.0f);
    const float range = data.settings.m_Type == kLightArea ? data.areaRange : data.settings.m_Range;
    const Vector3f position = data.localToWorld.GetPosition();
    const Vector3f direction = data.localToWorld.GetAxisZ();
    // w is one over the squared range: range 10 gives 0.01. A range of 0 gives 0 instead of a
    // division by zero.
    const float lightPos[4] = {position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f};
    const float lightDir[4] = {direction.x, direction.y, direction.z, 0.0f};
    const float lightColor[4] = {data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a};
    globals.SetVector(names.lightPos, lightPos);
    globals.SetVector(names.lightDir, lightDir);
    globals.SetVector(names.lightColor, lightColor);
    material.SetTexture(names.lightTextureB.name, GetAttenuationTexture());
    const bool releaseShadow = SetupDeferredLightShadow(device, input, light, material, context, disabledStencil, names);

    // The light buffer with the G-buffer's depth, unless already bound.
    RenderTexture* lightBuffer = input.lightBuffer->GetLightBuffer();
    RenderSurfaceBase* color = lightBuffer != nullptr ? lightBuffer->GetColorSurface() : nullptr;
    // Lights share the same targets, so they are bound again only when something in between, such
    // as a shadow map render, has changed them.
    if (color == nullptr || device.GetActiveRenderColorSurface(0) != color ||
        device.GetActiveRenderDepthSurface() != input.depthSurface)
        ActivateDeferredTargets(1, &color, input.depthSurface, lightBuffer, camera);

    DeviceMVPMatricesState matrices(device);
    // The quad's vertices are in viewport coordinates 0..1 and need this projection; volume meshes
    // use the camera's matrices. `matrices` restores the old ones on return.
    if (states.asQuad)
        LoadOrthoMatrices(device, 0.0f, camera.GetFar());
    // A light volume is drawn as one plain view even in a stereo cube map capture; the legacy path keeps the keyword.
    const bool stereoCubemap = !input.legacy && keywords.IsEnabled(kDeferredKeywordStereoCubemapRender);
    // The keyword set is shared with the other lights and passes, so it is switched on again after
    // the draw.
    if (stereoCubemap)
        keywords.Disable(kDeferredKeywordStereoCubemapRender);
    if (states.marking)
    {
        const int channels = stencilWrite->SetPass(0, context, 0);
        // Must follow SetPass, so that these states, rather than those of the material's pass, are
        // in force for the draw.
        BindStencilMarkingStates(device, states.markingStencil, states.markingStencilRef);
        if (channels != -1)
            DrawDeferredLightGeometry(device, camera, light, false, channels);
        // The marking states switch colour writes off; this puts the default blend state back
        // before the light is shaded.
        device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    }

    const bool baked = light.bakeCategory != 0;
    const float* v = input.fadeVector;
    // The last two fade values go to exactly one of the two vectors: to _LightShadowData for bake
    // category 0, to korva_LightmapFade for the others. The vector that does not get them holds
    // zeros there.
    const float lightmapFade[4] = {v[0], v[1], baked ? v[2] : 0.0f, baked ? v[3] : 0.0f};
    // x is what remains of the light in full shadow: strength 0.8 gives 0.2.
    const float shadowData[4] = {1.0f - data.settings.m_Shadows.m_Strength, v[1], baked ? 0.0f : v[2], baked ? 0.0f : v[3]};
    globals.SetVector(names.lightmapFade, lightmapFade);
    globals.SetVector(names.lightShadowData, shadowData);
    int pass = 0;
    if (input.legacy)
        pass = input.hdr ? 1 : 0;
    else
    {
        // The newer path uses pass 0 for both cases and varies the blend factors, which are set
        // before SetPass so that the pass sees them. The legacy path has a separate pass for HDR
        // instead.
        material.SetFloat(names.srcBlend, input.hdr ? 1.0f : 2.0f);
        material.SetFloat(names.dstBlend, input.hdr ? 1.0f : 0.0f);
    }
    const int channels = material.SetPass(pass, context, 0);
    if (channels != -1)
    {
        // Set after SetPass for the same reason as in the marking step: the states computed for
        // this light must win over the pass's own.
        device.SetStencilState(device.CreateStencilState(states.lightingStencil), states.lightingStencilRef);
        device.SetRasterState(device.CreateRasterState(states.lightingRaster));
        device.SetDepthState(device.CreateDepthState(states.lightingDepth));
        DrawDeferredLightGeometry(device, camera, light, states.asQuad, channels);
    }
    if (stereoCubemap)
        keywords.Enable(kDeferredKeywordStereoCubemapRender);
    // A map rendered for this light alone goes back to the pool once the light is drawn.
    if (releaseShadow)
        input.cullResults->shadowCasters->GetMaps().Release(data.ownerID);
}
} // namespace

// The four lowest layers in the mask get bits 3, 2, 1 and 0 in that order; all others get -1. Mask
// 0x122 holds layers 1, 5 and 8, which get bits 3, 2 and 1, and count becomes 3.
void BuildLightLayerStencilTable(LightLayerStencilTable& table, uint32_t mask)
{
    table.mask = mask;
    table.count = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.bits[layer] = -1;
        if ((mask >> layer & 1u) == 0)
            continue;
        if (table.count <= 3)
            table.bits[layer] = 3 - table.count;
        // Counts layers beyond the fourth as well, so a count above 4 tells that some layers in
        // the mask have no stencil bit.
        ++table.count;
    }
}

uint32_t ExcludedLightLayers(const ActiveLight* lights, int count)
{
    if (count <= 0)
        return 0;
    uint32_t all = 0xFFFFFFFFu;
    // Gathers the layers that at least one light leaves out: masks 0xFFFFFFFF and 0xFFFFFFDF give
    // 0x20, layer 5. A light with mask 0 is passed over, since it alone would mark all 32 layers
    // as excluded.
    for (int i = 0; i < count; ++i)
        if (lights[i].cullingMask != 0)
            all &= lights[i].cullingMask;
    return ~all;
}

// Turns the layers a light does not reach into stencil bits. If layer 5 has bit 2 and is missing
// from the mask, the result is 4. Layers without a bit add nothing, so the stencil cannot keep the
// light off them.
uint32_t LightStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask >> layer & 1u) == 0 && table.bits[layer] >= 0)
            bits |= 1u << table.bits[layer];
    return bits;
}

DeferredLightStates ComputeDeferredLightStates(int lightType, bool intersectsNear, bool intersectsFar, int bakeCategory,
                                               uint32_t cullingMask, const LightLayerStencilTable& table, bool volumeAvailable,
                                               bool markingAvailable)
{
    DeferredLightStates states;
    const bool local = lightType == kLightPoint || lightType == kLightSpot;
    // A volume cut by both the near and the far plane has neither its front nor its back faces
    // complete, so the light falls back to a quad. So does any light that is not a point or spot
    // light, or whose mesh is not available.
    states.asQuad = (intersectsNear && intersectsFar) || lightType == kLightDirectional || !local || !volumeAvailable;
    // Marking counts both faces of the volume, so neither clip plane may cut it.
    states.marking = markingAvailable && !states.asQuad && !intersectsNear && !intersectsFar && bakeCategory == 0 && local;
    states.layerBits = LightStencilBits(cullingMask, table);

    states.markingStencil.enabled = 1;
    states.markingStencil.readMask = 0xFF;
    states.markingStencil.writeMask = kLightStencilVolume;
    // The volume bit flips where the depth test fails. A surface inside the volume fails against
    // the back face alone and ends up marked. A surface in front fails against both faces and
    // flips back, and one behind fails against neither.
    SetStencilBothFaces(states.markingStencil, states.layerBits != 0 ? kDeferredCompareNotEqual : kDeferredCompareAlways,
                        kDeferredStencilKeep, kDeferredStencilKeep, kDeferredStencilInvert);
    // The reference has an effect only when layerBits is not 0, because the test is Always
    // otherwise. Layer bits of 4 give 196.
    states.markingStencilRef = static_cast<int>(states.layerBits) | 192;

    const bool subtractive = bakeCategory == 1;
    GfxStencilState& lighting = states.lightingStencil;
    lighting.enabled = 1;
    // The layer bits are read but are not part of the reference, so a pixel in an excluded layer
    // fails. With layer bits 4 the mask is 132 and the reference 128: stencil 0x80 is lit, 0x84 is
    // not.
    lighting.readMask = static_cast<uint8_t>(states.layerBits | kLightStencilLit | (subtractive ? kLightStencilNoLightmap : 0));
    lighting.writeMask = 0xFF;
    SetStencilBothFaces(lighting, kDeferredCompareEqual, kDeferredStencilKeep, kDeferredStencilKeep, kDeferredStencilKeep);
    states.lightingStencilRef = subtractive ? 192 : 128;
    if (states.marking)
    {
        lighting.readMask |= kLightStencilVolume;
        lighting.writeMask = kLightStencilVolume;
        // With the write mask limited to the volume bit, zeroing on every outcome erases the mark
        // while the light is shaded, so the next light finds the bit at 0. The reference becomes
        // 128 + 16 = 144.
        SetStencilBothFaces(lighting, kDeferredCompareEqual, kDeferredStencilZero, kDeferredStencilZero, kDeferredStencilZero);
        states.lightingStencilRef += kLightStencilVolume;
    }

    states.lightingRaster.cullMode = kDeferredCullBack;
    states.lightingDepth.depthWrite = 0;
    states.lightingDepth.depthFunc = kDeferredDepthLessEqual;
    // With the camera's near plane inside the volume, the front faces can be clipped away. The
    // back faces are drawn instead, where they lie behind the scene's surface. If the far plane is
    // also cut, asQuad is already set.
    if (!states.asQuad && local && intersectsNear && !intersectsFar)
    {
        states.lightingRaster.cullMode = kDeferredCullFront;
        states.lightingDepth.depthFunc = kDeferredDepthGreater;
    }
    return states;
}

// Replaces both functions together. A null `has` means every named mesh is taken as available, and
// a null `draw` turns volume meshes off.
void SetBuiltinMeshDrawFunction(BuiltinMeshDrawFunction draw, BuiltinMeshQueryFunction has)
{
    s_BuiltinMeshDraw = draw;
    s_BuiltinMeshQuery = has;
}

bool DrawBuiltinMesh(const char* meshName, const Matrix4x4f& matrix, int channels)
{
    return s_BuiltinMeshDraw != nullptr && s_BuiltinMeshDraw(meshName, matrix, channels);
}

bool HasBuiltinMesh(const char* meshName)
{
    // The null test on the name comes before the query, because DeferredLightVolumeMesh returns
    // null for lights without a volume.
    return s_BuiltinMeshDraw != nullptr && meshName != nullptr && (s_BuiltinMeshQuery == nullptr || s_BuiltinMeshQuery(meshName));
}

void ActivateDeferredTargets(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* texture,
                             const Camera& camera)
{
    // The flag keeps the bind from setting a viewport, so the camera's rectangle is set right
    // after it.
    RenderTexture::SetActiveSurfaces(colorCount, colors, depth, texture, 0, -1, 0, kRTBindKeepViewport);
    SetViewportFromRect(GetGfxDevice(), camera.GetRenderRectangle());
}

// The operations come in the order pass, fail, depth fail, all of one type, so the compiler will
// not notice swapped arguments.
void SetStencilBothFaces(GfxStencilState& state, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    state.stencilFuncFront = state.stencilFuncBack = compare;
    state.stencilPassOpFront = state.stencilPassOpBack = pass;
    state.stencilFailOpFront = state.stencilFailOpBack = fail;
    state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
}

void BindStencilMarkingStates(GfxDevice& device, const GfxStencilState& stencil, int stencilRef)
{
    GfxBlendState blend;
    blend.renderTarget[0].writeMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    // Both faces have to reach the stencil, since the marking relies on a pair of flips cancelling
    // out.
    raster.cullMode = kDeferredCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    // The depth buffer belongs to the finished scene and is still needed by the lighting draw, so
    // the volume must not write to it.
    depth.depthWrite = 0;
    depth.depthFunc = kDeferredDepthLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(stencil), stencilRef);
}

void DrawQuadForEye(GfxDevice& device, const Camera& camera, int channels, const Rectf& rect, float depth)
{
    // The corners run bottom left, top left, top right, bottom right. The rectangle (0.25, 0.5,
    // 0.5, 0.25) gives (0.25, 0.5), (0.25, 0.75), (0.75, 0.75) and (0.75, 0.5).
    const float xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(xs[corner], ys[corner], depth));
        // The normal carries the corner's world position rather than a direction, while the vertex
        // stays in viewport coordinates. Callers need an orthographic projection over 0..1 for it
        // to land in the right place.
        device.ImmediateNormal(world.x, world.y, world.z);
        device.ImmediateVertex(xs[corner], ys[corner], 0.0f);
    }
    device.ImmediateEnd();
}

void RenderDeferredLights(const DeferredLightsInput& input, ShaderGlobalContext& context)
{
    // With any of these null the whole step is skipped, including both camera events. The depth
    // surface and normals texture are not checked here; a null normals texture just leaves those
    // properties unset.
    if (input.camera == nullptr || input.cullResults == nullptr || input.material == nullptr || input.layerTable == nullptr ||
        input.lightBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const DeferredLightNames& names = DeferredLightPropertyNames();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetObjectInvertCulling(false);
    GfxStencilState disabled;
    // Always with Keep in every place lets all pixels through and changes no stencil value. It is
    // used for shadow map rendering and again after the last light.
    SetStencilBothFaces(disabled, kDeferredCompareAlways, kDeferredStencilKeep, kDeferredStencilKeep, kDeferredStencilKeep);
    const DeviceStencilState* disabledStencil = device.CreateStencilState(disabled);
    if (input.normalsTexture != nullptr)
    {
        context.properties.SetTexture(names.normals, input.normalsTexture);
        context.properties.SetTexture(names.lastNormals, input.normalsTexture);
    }
    {
        // The braces matter: the matrices are restored at their end, before the after-lighting
        // event is invoked.
        DeviceMVPMatricesState matrices(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        input.camera->InvokeRenderEvent(kCameraEventBeforeLighting, context);
        const ActiveLights& active = input.cullResults->activeLights;
        const int count = static_cast<int>(active.lights.size());
        // The main light is entry 0 when there is one. It is skipped in the loop and drawn last;
        // -1 matches no index, so without a main light the loop covers them all.
        const int mainIndex = active.hasMainLight != 0 && count > 0 ? 0 : -1;
        for (int i = 0; i < count; ++i)
        {
            const ActiveLight& light = active.lights[i];
            // A light with shadowsAllowed 0 is not drawn at all here, while the main light is
            // drawn whatever its flag. Light data is tested in both places because the functions
            // below read it without a check.
            if (i != mainIndex && light.shadowsAllowed != 0 && light.lightData != nullptr)
                RenderDeferredLight(input, light, context, disabledStencil, names);
        }
        if (mainIndex >= 0 && active.lights[mainIndex].lightData != nullptr)
            RenderDeferredLight(input, active.lights[mainIndex], context, disabledStencil, names);
        // The context and device outlive this pass, so the last light's shadow keywords and
        // stencil test are removed before other passes use them.
        ClearShadowKeywords(context.keywords);
        device.SetStencilState(disabledStencil, 0);
        input.lightBuffer->FinishLights();
    }
    input.camera->InvokeRenderEvent(kCameraEventAfterLighting, context);
    device.SetWireframe(wireframe);
}
