// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"

#include <cmath>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
InstanceID s_ScreenSpaceShadowMaterial = kInstanceIDNone;
bool s_ScreenSpaceShadowsMissingLogged = false;

constexpr uint32_t kScreenSpaceShadowMaterialHideFlags = 61;
constexpr int kScreenSpaceShadowMaskFormat = 0; // plain 8-bit colour
constexpr int kScreenSpaceShadowStableFit = 1;
constexpr float kScreenSpaceShadowQuadDepth = 0.1f;
constexpr int kScreenSpaceShadowArrayDimension = 5;
constexpr int kScreenSpaceShadowSideBySide = 1; // the single-pass stereo mode of double-wide targets
constexpr float kScreenSpaceShadowCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The graphics settings' screen-space shadow shader, when its mode is on.
Shader* GetScreenSpaceShadowShader()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kScreenSpaceShadows);
    Object* object = setting.m_Mode != 0 ? InstanceIDToObject(setting.m_Shader.GetInstanceID()) : nullptr;
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    return shader;
}

// The process-wide collector material, made on first use and moved to the settings' shader when they change; none
// when that shader has no pass.
Material* GetScreenSpaceShadowMaterial()
{
    Shader* shader = GetScreenSpaceShadowShader();
    if (shader == nullptr)
        return nullptr;
    if (s_ScreenSpaceShadowMaterial != kInstanceIDNone)
    {
        Object* cached = InstanceIDToObject(s_ScreenSpaceShadowMaterial);
        if (cached != nullptr && cached->Is<Material>())
        {
            Material* material = static_cast<Material*>(cached);
            if (material->GetShader() != shader)
                material->SetShader(shader);
            return material->GetPassCount() >= 1 ? material : nullptr;
        }
        s_ScreenSpaceShadowMaterial = kInstanceIDNone;
    }
    Material* material = Material::CreateMaterial(*shader, kScreenSpaceShadowMaterialHideFlags);
    if (material == nullptr)
        return nullptr;
    s_ScreenSpaceShadowMaterial = material->GetInstanceID();
    return material->GetPassCount() >= 1 ? material : nullptr;
}

// Whether the camera renders both stereo eyes, so that the cascaded map serves the second eye too and the mask
// takes the size of the device's eye texture.
bool ScreenSpaceShadowsBothEyes(const Camera& camera)
{
    return camera.GetStereoEnabled() && (camera.GetTargetEye() & 3) == 3;
}

// The mask's size: for a camera rendering both eyes into the VR device's eye textures their size within the
// camera's viewport (`array` when one two-slice array holds both eyes); otherwise the size of the camera's whole
// target (its target texture, else the screen); -1 (the camera's pixel size) when neither is known. The mask
// covers the whole target so that the base passes read it at their own window position, whatever part of the
// target the camera's viewport covers.
void ScreenSpaceShadowTargetSize(const Camera& camera, int& width, int& height, bool& array)
{
    width = height = -1;
    array = false;
    VREyeTextureDesc eyes;
    const IVRDevice* vr = GetVRDevice();
    if (ScreenSpaceShadowsBothEyes(camera) && vr != nullptr && vr->GetEyeTextureDesc(eyes))
    {
        const Rectf viewport = camera.GetNormalizedViewportRect();
        width = static_cast<int>(std::floor(viewport.width * static_cast<float>(eyes.width) + 0.5f));
        height = static_cast<int>(std::floor(viewport.height * static_cast<float>(eyes.height) + 0.5f));
        array = eyes.dimension == kScreenSpaceShadowArrayDimension;
    }
    else if (const Texture* target = camera.GetTargetTexture())
    {
        width = target->GetDataWidth();
        height = target->GetDataHeight();
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    if (width < 1 || height < 1)
        width = height = -1, array = false;
}

int CurrentGraphicsTier()
{
    const int tier = GetGraphicsCaps().shaderTier;
    return tier >= 0 && tier < kGraphicsTierCount ? tier : 0;
}
} // namespace

int ChooseScreenSpaceShadowSubShader(const Shader& shader, bool soft, bool inverseProjection)
{
    static const ShaderTagID s_FilterTag = ShaderTagID::Init("ShadowmapFilter");
    auto find = [&](const char* value) { return shader.FindSubShaderWithTag(s_FilterTag, ShaderTagID::Init(value)); };
    int found = -1;
    if (soft && inverseProjection)
    {
        found = find("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        if (found < 0)
            found = find("PCF_SOFT");
    }
    else if (soft)
        found = find("PCF_SOFT");
    else if (inverseProjection)
        found = find("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return found >= 0 ? found : 0;
}

bool UsesInverseProjectionForShadows(const Camera& camera)
{
    if (camera.GetProjectionMatrixMode() != kProjectionExplicit)
        return false;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    return projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f ||
           projection.Get(3, 3) != 1.0f;
}

void CalculateScreenSpaceShadowRays(const Camera& camera, Vector3f rays[4])
{
    const float farPlane = camera.GetProjectionFar();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3f world = camera.ViewportToWorldPoint(
            Vector3f(kScreenSpaceShadowCorners[corner][0], kScreenSpaceShadowCorners[corner][1], farPlane));
        const Vector3f view = worldToCamera.MultiplyPoint3(world);
        rays[corner] = Vector3f(view.x, view.y, -view.z);
    }
}

void CalculateScreenSpaceShadowEyeRays(const Camera& camera, int eye, Vector3f rays[4])
{
    const float farPlane = camera.GetProjectionFar();
    if (camera.GetProjectionMatrixMode() != kProjectionExplicit)
    {
        // A lens-derived projection: both eyes share the symmetric frustum of the field of view and aspect.
        const float t = std::tan(Deg2Rad(camera.GetFieldOfView() * 0.5f)) * farPlane;
        const float a = camera.GetAspect() * t;
        for (int corner = 0; corner < 4; ++corner)
            rays[corner] = Vector3f((kScreenSpaceShadowCorners[corner][0] * 2.0f - 1.0f) * a,
                                    (kScreenSpaceShadowCorners[corner][1] * 2.0f - 1.0f) * t, farPlane);
        return;
    }
    // An explicit eye projection (often asymmetric): the corner near the far end of clip space through its inverse.
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(camera.GetStereoProjectionMatrix(eye), inverse);
    for (int corner = 0; corner < 4; ++corner)
    {
        const float in[4] = {kScreenSpaceShadowCorners[corner][0] * 2.0f - 1.0f,
                             kScreenSpaceShadowCorners[corner][1] * 2.0f - 1.0f, 0.95f, 1.0f};
        float out[4];
        for (int r = 0; r < 4; ++r)
            out[r] =
                inverse.Get(r, 0) * in[0] + inverse.Get(r, 1) * in[1] + inverse.Get(r, 2) * in[2] + inverse.Get(r, 3) * in[3];
        Vector3f ray(0, 0, 0);
        if (std::fabs(out[3]) > 1e-7f)
            ray = Vector3f(out[0] / out[3], out[1] / out[3], -out[2] / out[3]);
        rays[corner] = ray.z != 0.0f ? ray * (farPlane / ray.z) : ray;
    }
}

void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, uint32_t channels, int stereoMode)
{
    const auto drawQuad = [&](float u0, float uWidth, const Vector3f* rays, const Vector3f* secondRays)
    {
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int corner = 0; corner < 4; ++corner)
        {
            const float x = kScreenSpaceShadowCorners[corner][0];
            const float y = kScreenSpaceShadowCorners[corner][1];
            device.ImmediateTexCoord(0, u0 + x * uWidth, y, 0.0f);
            device.ImmediateTexCoord(1, rays[corner].x, rays[corner].y, rays[corner].z);
            if (secondRays != nullptr)
                device.ImmediateTexCoord(2, secondRays[corner].x, secondRays[corner].y, secondRays[corner].z);
            device.ImmediateVertex(x, y, kScreenSpaceShadowQuadDepth);
        }
        device.ImmediateEnd();
    };
    if (stereoMode == 0)
    {
        Vector3f rays[4];
        CalculateScreenSpaceShadowRays(camera, rays);
        drawQuad(0.0f, 1.0f, rays, nullptr);
        return;
    }
    Vector3f eyeRays[2][4];
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        CalculateScreenSpaceShadowEyeRays(camera, eye, eyeRays[eye]);
        device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
        device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
    }
    device.SetWorldMatrix(Matrix4x4f::identity);
    const DeviceStereoMatricesState savedStereo(device);
    const StereoscopicEye savedEye = device.GetDeviceFlags().stereoActiveEye;
    if (stereoMode == kScreenSpaceShadowSideBySide)
        for (StereoscopicEye eye : kStereoscopicEyes)
        {
            device.SetStereoActiveEye(eye);
            drawQuad(0.5f * static_cast<float>(eye), 0.5f, eyeRays[eye], nullptr);
        }
    else
        drawQuad(0.0f, 1.0f, eyeRays[0], eyeRays[1]);
    device.SetStereoActiveEye(savedEye);
}

int GetScreenSpaceShadowStereoMode(const Camera& camera)
{
    return camera.GetStereoEnabled() ? camera.GetSinglePassStereoMode() : 0;
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap, int shadowType,
                                         int shadowProjection, ShaderGlobalContext& context, int activeFlags, bool keepShadowMap)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    Material* material = GetScreenSpaceShadowMaterial();
    if (material == nullptr)
    {
        if (!s_ScreenSpaceShadowsMissingLogged)
        {
            s_ScreenSpaceShadowsMissingLogged = true;
            KORVA_WARNING("Screenspace cascaded shadow map support is disabled in graphics settings");
        }
        if (shadowMap != nullptr && !keepShadowMap)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }

    // Sets or clears "SHADOWS_DEPTH" to "SHADOWS_SPLIT_SPHERES"; "SHADOWS_SINGLE_CASCADE" stays as the map's cascade
    // values left it, so that a map of one cascade takes the collector's one-cascade variant.
    const bool splitSpheres = shadowType != kShadowsNone && shadowProjection == kScreenSpaceShadowStableFit;
    SetShadowKeywords(context.keywords, kLightDirectional, shadowType, splitSpheres, false, false);

    GfxDevice& device = GetGfxDevice();
    int width, height;
    bool array;
    ScreenSpaceShadowTargetSize(camera, width, height, array);
    RenderTexture* mask = pool.GetTempBufferWithVolumeDepth(width, height, array ? 2 : 1, 0, kScreenSpaceShadowMaskFormat, 1,
                                                            array ? uint32_t(kTempBuffer2DArray) : 0u, 1, 0);
    if (mask != nullptr)
    {
        mask->SetName("Screenspace ShadowMap");
        RenderTexture::SetActive(mask, 0, -1, array ? -1 : 0, static_cast<uint32_t>(activeFlags));
        device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
        // The quad covers the camera's viewport of the target; the depth texture and the rays span that viewport.
        if (width > 0)
            device.SetViewport(RoundRectfToDeviceRect(camera.GetScreenViewportRect()));
    }
    LoadOrthoMatrices(device, -1.0f, 100.0f);
    device.SetWorldMatrix(Matrix4x4f::identity);
    static const int32_t s_MapName = InternPropertyName("_ShadowMapTexture");
    material->SetTexture(s_MapName, shadowMap);
    light.ExecuteCommandBuffers(kLightEventBeforeScreenspaceMask, -1, context);

    const bool soft = shadowType == kShadowsSoft && AreSoftShadowsEnabled() && DeviceFiltersSoftShadows();
    Shader* shader = material->GetShader();
    const int subShader = ChooseScreenSpaceShadowSubShader(*shader, soft, UsesInverseProjectionForShadows(camera));
    // Single-pass eyes draw their quads with the device in the camera's stereo mode (the camera's own stereo
    // bracket comes after the shadows), the pass in its stereo variant.
    const int stereoMode = GetScreenSpaceShadowStereoMode(camera);
    const uint32_t stereoFlags = GetStereoRenderFlagOfMode(stereoMode);
    const bool beganStereo = stereoFlags != 0 && device.GetDeviceFlags().singlePassStereo == 0 &&
                             camera.BeginStereoRendering(device, context, stereoFlags, false);
    const int channels = material->SetPass(0, context, subShader);
    if (channels != -1)
        DrawScreenSpaceShadowQuad(device, camera, static_cast<uint32_t>(channels), stereoMode);
    if (beganStereo)
        camera.EndStereoRendering(device, context, stereoFlags);
    material->SetTexture(s_MapName, nullptr);
    if (shadowMap != nullptr && !keepShadowMap)
        pool.ReleaseTempBuffer(shadowMap);

    SetShadowKeywords(context.keywords, kLightDirectional, shadowType, splitSpheres, true, true);
    light.ExecuteCommandBuffers(kLightEventAfterScreenspaceMask, -1, context);
    return mask;
}

bool AreScreenSpaceShadowsEnabled()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr || !graphics->GetTierSettings(CurrentGraphicsTier()).useCascadedShadowMaps)
        return false;
    return graphics->GetBuiltinShaderSettings(kScreenSpaceShadows).m_Mode != 0;
}

void CollectMainLightScreenSpaceShadows(Camera& camera, CullResults& results, ShaderGlobalContext& context)
{
    if (!AreScreenSpaceShadowsEnabled() || results.activeLights.hasMainLight == 0 || results.activeLights.lights.empty())
        return;
    ShadowCasterCullingResults* shadows = results.shadowCasters.get();
    const SharedLightData* light = results.activeLights.lights[0].lightData;
    if (shadows == nullptr || light == nullptr || light->settings.m_Type != kLightDirectional)
        return;
    CameraShadowMap* map = shadows->FindShadowMap(light);
    if (map == nullptr || map->texture == nullptr || map->screenSpace)
        return;
    // The collector samples the map with the same cascade, fade and strength values the base passes would.
    SetForwardLightShadowParameters(GetGfxDevice(), results, light, context);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int projection = quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().shadowProjection : 1;
    // The eyes of a stereo render share the map: each collects its own mask from it, and the map stays.
    const bool keepShadowMap = shadows->sharedMaps != nullptr;
    RenderTexture* shadowMap = map->texture;
    RenderTexture* mask = CollectScreenSpaceShadows(camera, *light, shadowMap, light->settings.m_Shadows.m_Type, projection,
                                                    context, 0, keepShadowMap);
    map->screenSpace = mask != nullptr;
    if (mask != nullptr)
    {
        map->keptShadowMap = keepShadowMap ? shadowMap : nullptr;
        map->texture = mask;
    }
    else if (!keepShadowMap)
        map->texture = nullptr; // gone back to the pool
    // The base passes set their own shadow keywords per object.
    ClearShadowKeywords(context.keywords);
}

void CleanupScreenSpaceShadows()
{
    s_ScreenSpaceShadowMaterial = kInstanceIDNone;
    s_ScreenSpaceShadowsMissingLogged = false;
}
