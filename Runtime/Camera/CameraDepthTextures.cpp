// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraDepthTextures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderTargetClear.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kDepthKeywordSoftParticlesOn = 22;
constexpr uint32_t kDepthTextureBit = kDepthTextureDepth;
constexpr uint32_t kDepthNormalsBit = kDepthTextureDepthNormals;
constexpr int kDepthRenderFormat = 144;     // the graphics format of depth render textures
constexpr uint32_t kDepthRenderUsage = 3;   // the usage bit of being rendered into
constexpr int kDepthTextureColorFormat = 1; // RenderTextureFormat depth
constexpr int kDepthTextureDepthBits = 24;

constexpr int kDepthNormalsColorFormat = 0; // ARGB32
constexpr int kODSWorldColorFormat = 11;    // ARGBFloat: world positions
constexpr int kDepthKeywordStereoCubemapRender = 31;

struct DepthTextureNames
{
    TexturePropertyName depth{InternPropertyName("_CameraDepthTexture")};
    TexturePropertyName lastDepth{InternPropertyName("_LastCameraDepthTexture")};
    TexturePropertyName depthNormals{InternPropertyName("_CameraDepthNormalsTexture")};
    TexturePropertyName lastDepthNormals{InternPropertyName("_LastCameraDepthNormalsTexture")};
    TexturePropertyName odsWorld{InternPropertyName("_CameraODSWorldTexture")};
};
const DepthTextureNames& GetDepthTextureNames()
{
    static const DepthTextureNames s_Names;
    return s_Names;
}

// Puts a fresh screen-sized temporary texture with a depth buffer in `slot` (the one held before goes back to the
// pool), named and point-filtered, and makes it the active target; false when the pool had none.
bool TakeScreenTexture(RenderTexture*& slot, int colorFormat, const char* name, bool allowDynamicResolution)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    // The old texture goes back first, and `slot` is overwritten below even with null, so a failed
    // request leaves no reference to a texture already returned.
    if (slot != nullptr)
        pool.ReleaseTempBuffer(slot);
    const uint32_t tempFlags =
        allowDynamicResolution && GetGraphicsCaps().hasDynamicResolution != 0 ? uint32_t(kTempBufferDynamicScale) : 0u;
    slot = pool.GetTempBufferWithVolumeDepth(-1, -1, 1, kDepthTextureDepthBits, colorFormat, 1, tempFlags, 1, 0);
    if (slot == nullptr)
        return false;
    slot->SetName(name);
    slot->SetFilterMode(0);
    RenderTexture::SetActive(slot, 0, -1, 0, 0);
    return true;
}
} // namespace

// Collects wanted textures as bits, then drops those the rendering path provides itself. For
// example, a forward perspective camera with mode 0, soft particles on and the cascaded-shadow
// conditions all met ends with the depth bit alone and `softParticles` true; a deferred one asking
// for both textures keeps only depth when the device does not serve it.
DepthTextureNeeds CalculateDepthTextureNeeds(const DepthTextureInputs& in)
{
    DepthTextureNeeds needs;
    const bool softOff = in.orthographic || !in.qualitySoftParticles;
    const bool deferred = IsDeferredPath(in.renderingPath);
    // The deferred paths always provide depth.
    if (deferred && !softOff)
        needs.softParticles = true;
    uint32_t want = in.mode & (kDepthTextureBit | kDepthNormalsBit);
    if (deferred && !in.deviceServesDeferredDepth)
        want |= kDepthTextureBit;
    if (!deferred && !in.replacementSkipsShadowRule && in.cascadedShadows && in.screenSpaceShadowShader &&
        in.shadowCastingDirectionalLight && in.realtimeShadows && in.shadowDistance > 0.0f)
        want |= kDepthTextureBit;
    if (deferred)
    {
        // Clears the bit even when the camera's mode asked for depth, since the device already
        // publishes it.
        if (in.deviceServesDeferredDepth)
            want &= ~kDepthTextureBit;
        want &= ~kDepthNormalsBit; // the deferred paths produce normals themselves
    }
    // A deferred camera can leave here with `softParticles` true and no textures, as that flag was
    // settled above.
    if (want == 0 || !in.depthFormatSupported || !in.validToRender)
        return needs;
    // On the forward path soft particles do not request depth themselves; they come on only when
    // something else has already asked for it.
    if ((want & kDepthTextureBit) != 0 && !softOff)
        needs.softParticles = true;
    needs.textures = want;
    return needs;
}

// Gathers the inputs, lets CalculateDepthTextureNeeds decide, then renders depth before
// depth-normals. False means nothing was needed and the render target was left alone; true means
// the passes were attempted and the camera set up again, not that a texture was obtained.
bool Camera::UpdateDepthTextures(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context,
                                 uint32_t renderFlags)
{
    DepthTextureInputs inputs;
    inputs.mode = m_DepthTextureMode;
    inputs.renderingPath = results.parameters.renderingPath;
    inputs.orthographic = m_Orthographic;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // GetCurrent is reached only with at least one quality level present; otherwise soft particles
    // and realtime shadows count as off and the shadow distance as 0.
    const bool hasQuality = quality != nullptr && !quality->GetLevels().empty();
    inputs.qualitySoftParticles = hasQuality && quality->GetCurrent().softParticles;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics != nullptr)
    {
        // A tier outside 0 to kGraphicsTierCount - 1 falls back to tier 0, keeping the settings
        // lookup in range.
        const int tier = caps.shaderTier >= 0 && caps.shaderTier < kGraphicsTierCount ? caps.shaderTier : 0;
        inputs.cascadedShadows = graphics->GetTierSettings(tier).useCascadedShadowMaps;
        const BuiltinShaderSettings& screenSpaceShadows = graphics->GetBuiltinShaderSettings(kScreenSpaceShadows);
        inputs.screenSpaceShadowShader =
            screenSpaceShadows.m_Mode != 0 && screenSpaceShadows.m_Shader.GetInstanceID() != kInstanceIDNone;
    }
    // The main light is the one directional light whose shadow the forward path collects in screen space.
    const ActiveLights& lights = results.activeLights;
    const SharedLightData* mainLight = lights.hasMainLight != 0 && !lights.lights.empty() ? lights.lights[0].lightData : nullptr;
    inputs.shadowCastingDirectionalLight = mainLight != nullptr && mainLight->settings.m_Type == kLightDirectional &&
                                           mainLight->settings.m_Shadows.m_Type != kShadowsNone &&
                                           lights.lights[0].visibleWithShadows != 0;
    inputs.realtimeShadows = hasQuality && quality->GetCurrent().shadows != 0;
    inputs.shadowDistance = hasQuality ? quality->GetShadowDistance() : 0.0f;
    inputs.depthFormatSupported = caps.IsFormatSupported(static_cast<GraphicsFormat>(kDepthRenderFormat), kDepthRenderUsage, 0);
    inputs.validToRender = IsValidToRender();

    // The context's keywords outlive this call, so the keyword is cleared first and a setting from
    // an earlier camera cannot linger when this one has soft particles off.
    context.keywords.Disable(kDepthKeywordSoftParticlesOn);
    const DepthTextureNeeds needs = CalculateDepthTextureNeeds(inputs);
    if (needs.softParticles)
        context.keywords.Enable(kDepthKeywordSoftParticlesOn);
    // Returning here skips the set-up at the end, which is needed only because the passes below
    // switch the active target to their own textures.
    if (needs.textures == 0)
        return false;
    if ((needs.textures & kDepthTextureBit) != 0)
        RenderDepthTexture(results, scene, context, renderFlags);
    if ((needs.textures & kDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(results, scene, context, renderFlags);
    // Back to the camera's own target and set-up for the scene.
    SetupRenderWithMatrices(context, GetRenderMatrices(), renderFlags | kRenderFlagActivateTarget);
    return true;
}

void Camera::RenderDepthTexture(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context,
                                uint32_t renderFlags)
{
    // Without a texture nothing is drawn or bound and neither depth event fires.
    if (!TakeScreenTexture(m_DepthTexture, kDepthTextureColorFormat, "Camera DepthTexture", m_AllowDynamicResolution))
        return;

    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // No flag to activate the camera's target is passed, unlike the set-up at the end of
    // UpdateDepthTextures, so drawing goes into the depth texture.
    SetupRenderWithMatrices(context, GetRenderMatrices(), 0);
    BeginStereoRendering(device, context, renderFlags, true);
    InvokeRenderEvent(kCameraEventBeforeDepthTexture, context);
    RenderDepthPassForScene(scene, results.replacementShader, results.replacementTag, false, context);
    EndStereoRendering(device, context, renderFlags);
    device.SetObjectInvertCulling(false);
    const DepthTextureNames& names = GetDepthTextureNames();
    // Both names get the same texture, after the pass has filled it and before the event, so work
    // hooked to that event can sample it.
    context.properties.SetTexture(names.depth, m_DepthTexture);
    context.properties.SetTexture(names.lastDepth, m_DepthTexture);
    InvokeRenderEvent(kCameraEventAfterDepthTexture, context);
}

// Draws the scene with a replacement shader into a fresh screen-sized temporary texture held in `slot` (the one
// held before goes back to the pool), between the depth-normals events; false when the pool had no texture.
bool Camera::RenderReplacementTexture(RenderTexture*& slot, int colorFormat, const char* name, const ColorRGBAf& clear,
                                      Shader& shader, SharedRendererScene& scene, ShaderGlobalContext& context,
                                      uint32_t renderFlags)
{
    if (!TakeScreenTexture(slot, colorFormat, name, m_AllowDynamicResolution))
        return false;

    ClearRenderTarget(kGfxClearAll, clear, 1.0f, 0, context);
    SetupRenderWithMatrices(context, GetRenderMatrices(), 0);
    BeginStereoRendering(GetGfxDevice(), context, renderFlags, false);
    // Both callers share this event, so it also fires for the world-position texture. The matching
    // after-event is left to them because each must first bind its texture under its own name.
    InvokeRenderEvent(kCameraEventBeforeDepthNormalsTexture, context);
    RenderReplacementPassForScene(scene, &shader, "RenderType", context);
    EndStereoRendering(GetGfxDevice(), context, renderFlags);
    GetGfxDevice().SetObjectInvertCulling(false);
    return true;
}

// Resolves the shader from the graphics settings on every call and gives up before taking a
// texture if there is none, in which case m_DepthNormalsTexture and its bindings stay as they
// were.
void Camera::RenderDepthNormalsTexture(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context,
                                       uint32_t renderFlags)
{
    (void)results;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return;
    const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kDepthNormals);
    // Mode 0 counts as no shader. The ID may name an object that is gone or of another type, so
    // both are checked before the cast.
    Object* object = setting.m_Mode != 0 ? InstanceIDToObject(setting.m_Shader.GetInstanceID()) : nullptr;
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    if (shader == nullptr)
        return;
    if (!RenderReplacementTexture(m_DepthNormalsTexture, kDepthNormalsColorFormat, "Camera DepthNormalsTexture",
                                  ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), *shader, scene, context, renderFlags))
        return;
    const DepthTextureNames& names = GetDepthTextureNames();
    context.properties.SetTexture(names.depthNormals, m_DepthNormalsTexture);
    context.properties.SetTexture(names.lastDepthNormals, m_DepthNormalsTexture);
    InvokeRenderEvent(kCameraEventAfterDepthNormalsTexture, context);
}

// Looks its shader up by name once, then draws with it through RenderReplacementTexture. False
// means no shader or no texture, and then nothing is bound and the after-event does not fire.
bool Camera::RenderODSWorldTexture(SharedRendererScene& scene, ShaderGlobalContext& context, uint32_t renderFlags)
{
    if (m_ODSWorldShaderLookedUp == 0)
    {
        // Set before the search so that a failure is also remembered: the lookup and its error
        // message happen once, not on every render.
        m_ODSWorldShaderLookedUp = 1;
        const ScriptMapper* mapper = GetScriptMapper();
        Shader* found = mapper != nullptr ? mapper->FindShader("Hidden/Internal-ODSWorldTexture") : nullptr;
        if (found == nullptr)
        {
            KORVA_ERROR("Unable to find ODSWorldTexture shader");
            found = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
        // Holds an instance ID rather than a pointer, so each call resolves it afresh and can
        // check the object before use. With neither shader found the ID is kInstanceIDNone.
        m_ODSWorldShader = found != nullptr ? found->GetInstanceID() : kInstanceIDNone;
    }
    Object* object = InstanceIDToObject(m_ODSWorldShader);
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    if (shader == nullptr)
        return false;
    if (!RenderReplacementTexture(m_ODSWorldTexture, kODSWorldColorFormat, "Camera ODSWorldTexture",
                                  ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), *shader, scene, context, renderFlags))
        return false;
    context.properties.SetTexture(GetDepthTextureNames().odsWorld, m_ODSWorldTexture);
    InvokeRenderEvent(kCameraEventAfterDepthNormalsTexture, context);
    return true;
}

bool IsStereoCubemapRenderOn(const ShaderGlobalContext& context)
{
    return context.keywords.IsEnabled(kDepthKeywordStereoCubemapRender);
}

// Gives all four textures back to the pool, including the motion vectors one that
// AcquireMotionVectorsTexture takes. A second call finds only null fields and returns at once.
void Camera::ReleaseDepthTextures()
{
    // Without a texture to give back no pool is needed (at shut-down it may be gone already).
    if (m_DepthTexture == nullptr && m_DepthNormalsTexture == nullptr && m_MotionVectorsTexture == nullptr &&
        m_ODSWorldTexture == nullptr)
        return;
    RenderBufferManager& pool = GetRenderBufferManager();
    // Walks the addresses of the fields, not their values, so that each can be set to null once
    // released; a pointer left behind would be released a second time by the next acquire.
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture, &m_MotionVectorsTexture, &m_ODSWorldTexture})
        if (*texture != nullptr)
        {
            pool.ReleaseTempBuffer(*texture);
            *texture = nullptr;
        }
}

// Follows the same release-then-request order as TakeScreenTexture but does not make the texture
// active, and leaves pool, depth bits and format to the caller. The camera keeps the texture: the
// next call or ReleaseDepthTextures gives it back, so the caller must not release it. Null means
// the pool had none, and the field is then null too.
RenderTexture* Camera::AcquireMotionVectorsTexture(RenderBufferManager& pool, int depthBits, int colorFormat)
{
    if (m_MotionVectorsTexture != nullptr)
        pool.ReleaseTempBuffer(m_MotionVectorsTexture);
    const uint32_t tempFlags =
        m_AllowDynamicResolution && GetGraphicsCaps().hasDynamicResolution != 0 ? uint32_t(kTempBufferDynamicScale) : 0u;
    m_MotionVectorsTexture = pool.GetTempBufferWithVolumeDepth(-1, -1, 1, depthBits, colorFormat, 1, tempFlags, 1, 0);
    if (m_MotionVectorsTexture == nullptr)
        return nullptr;
    m_MotionVectorsTexture->SetName("Camera MotionVectorsTexture");
    m_MotionVectorsTexture->SetFilterMode(0);
    return m_MotionVectorsTexture;
}
