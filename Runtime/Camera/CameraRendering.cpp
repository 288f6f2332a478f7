// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera render set-up, clearing and the render protocol of one camera (Camera.h declares them): the re-entry
// guard, the OnPreRender/OnPostRender messages with their managed events, the render loop, the lens-flare stage,
// the final image effects and the GUI layer.
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/Camera/CameraDepthTextures.h"
#include "Runtime/Camera/CameraManagedEvents.h"
#include "Runtime/Camera/CameraRenderOldState.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTargetClear.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Billboard/BillboardParameters.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/PassApplication.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

// Renders one camera from culled results to the finished picture. RenderImpl is the core: it sends
// the script callbacks, checks the camera again, sets up device and shader values, lets DoRender
// draw depth, shadows and scene, and then runs flares, image effects and GUI. StandaloneRender
// wraps it with its own culling, frame and saved state, or hands the camera to the script
// pipeline, which can come back through RenderBuiltinForScriptPipeline. These paths share
// m_CurrentTargetTexture, the texture being drawn into, and the flags m_IsRendering and
// m_IsStandaloneRendering, which stop a camera from being rendered inside its own render.
MessageDescriptor kOnPreRender("OnPreRender", kMessageSendToScripts);
MessageDescriptor kOnPostRender("OnPostRender", kMessageSendToScripts);

namespace
{
constexpr uint32_t kHideFlagDontDestroyWhileRendering = 0x40;
constexpr int kCameraKeywordStereoCubemapRender = 31; // STEREO_CUBEMAP_RENDER_ON
// Stereo matrix kinds written for both eyes: inverse projection, world-to-camera, camera-to-world.
constexpr StereoMatrixType kStereoKindInverseProjection = kStereoMatrixExtraC;
constexpr StereoMatrixType kStereoKindWorldToCamera = kStereoMatrixExtraA;
constexpr StereoMatrixType kStereoKindCameraToWorld = kStereoMatrixCameraToWorld;

// Each member looks up its slot by shader name when the struct is constructed, so the per-camera
// code works with plain indices.
struct CameraShaderSlots
{
    int cameraPosition = BuiltinVectorSlot("_WorldSpaceCameraPos");
    int projectionParams = BuiltinVectorSlot("_ProjectionParams");
    int screenParams = BuiltinVectorSlot("_ScreenParams");
    int zBufferParams = BuiltinVectorSlot("_ZBufferParams");
    int orthoParams = BuiltinVectorSlot("korva_OrthoParams");
    int worldToCamera = BuiltinMatrixSlotIndex("korva_WorldToCamera");
    int cameraToWorld = BuiltinMatrixSlotIndex("korva_CameraToWorld");
    int cameraProjection = BuiltinMatrixSlotIndex("korva_CameraProjection");
    int cameraInvProjection = BuiltinMatrixSlotIndex("korva_CameraInvProjection");
};
const CameraShaderSlots& Slots()
{
    // A function-local static puts the lookups off to the first use and runs them once, instead of
    // during static initialization, when the tables they read might not exist yet.
    static const CameraShaderSlots s_Slots;
    return s_Slots;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

void SendCameraMessage(Camera& camera, const MessageDescriptor& message)
{
    if (GameObject* object = camera.GetGameObjectPtr())
    {
        MessageData data;
        object->SendMessageToComponents(message, data);
    }
}
// The render manager's stack state when this camera is the one its pass renders now.
CameraStackRenderingState* CurrentStackOf(const Camera& camera)
{
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStackState() : nullptr;
    return stack != nullptr && stack->GetCurrentCamera() == &camera ? stack : nullptr;
}
} // namespace

// Does nothing without a shader context. The set-up in the middle stands between the two events on
// purpose: command buffers on the second event then start from the camera's own target and
// matrices, whatever the filters or the first event bound.
void Camera::InvokeOpaqueImageEffects()
{
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr)
        return;
    // The image effects see one plain view, also in a stereo cube map capture.
    const bool stereoCubemap = context->keywords.IsEnabled(kCameraKeywordStereoCubemapRender);
    if (stereoCubemap)
        context->keywords.Disable(kCameraKeywordStereoCubemapRender);
    // The events run for every render, with or without filters: command buffers may hang on them alone.
    InvokeRenderEvent(kCameraEventBeforeImageEffectsOpaque, *context);
    CameraStackRenderingState* stack = CurrentStackOf(*this);
    const bool filters = stack != nullptr && !GetImageFilters().opaque.empty();
    if (filters)
        m_CurrentTargetTexture = RenderOpaqueImageFilters(GetImageFilters(), *stack);
    // The filters or the event's command buffers may have bound other targets.
    if (filters || !m_RenderEvents->GetBuffers(kCameraEventBeforeImageEffectsOpaque).empty())
        SetupRender(*context, kRenderFlagActivateTarget);
    InvokeRenderEvent(kCameraEventAfterImageEffectsOpaque, *context);
    if (stereoCubemap)
        context->keywords.Enable(kCameraKeywordStereoCubemapRender);
}

void Camera::InvokeFinalImageEffects(ShaderGlobalContext& context)
{
    const bool stereoCubemap = context.keywords.IsEnabled(kCameraKeywordStereoCubemapRender);
    if (stereoCubemap)
        context.keywords.Disable(kCameraKeywordStereoCubemapRender);
    InvokeRenderEvent(kCameraEventBeforeImageEffects, context);
    // The image filters end in the place the stack expects; an intermediate target is always resolved.
    CameraStackRenderingState* stack = CurrentStackOf(*this);
    const bool filters =
        stack != nullptr && (stack->GetTargetKind() == kCameraTargetIntermediate || !GetImageFilters().IsEmpty());
    if (filters)
        m_CurrentTargetTexture = RenderAllImageFilters(GetImageFilters(), *stack);
    if (filters || !m_RenderEvents->GetBuffers(kCameraEventBeforeImageEffects).empty())
        SetupRender(context, kRenderFlagActivateTarget);
    InvokeRenderEvent(kCameraEventAfterImageEffects, context);
    if (stereoCubemap)
        context.keywords.Enable(kCameraKeywordStereoCubemapRender);
}

// Replaces only the two entries that map depth, so field of view and off-centre terms survive. The
// bottom row tells the kinds apart: (0, 0, 0, 1) is orthographic, anything else perspective. For n
// = 1 and f = 3 a standard perspective matrix gets -2 and -3, which takes z = -1 to -1 and z = -3
// to (6 - 3) / 3 = 1. The orthographic form gets -1 and -2 and maps the same two points alike. n
// and f must differ, as both forms divide by f - n.
Matrix4x4f AdjustDepthRange(const Matrix4x4f& matrix, float n, float f)
{
    Matrix4x4f result = matrix;
    const float* m = matrix.m_Data;
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
    {
        result.m_Data[10] = -(n + f) / (f - n);
        result.m_Data[14] = -2.0f * n * f / (f - n);
    }
    else
    {
        result.m_Data[10] = -2.0f / (f - n);
        result.m_Data[14] = -(n + f) / (f - n);
    }
    return result;
}

void ClearCamera(uint32_t kind, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect)
{
    uint32_t bits;
    switch (kind)
    {
    case kCameraClearSkybox:
        // With a skybox the colour is left alone here because the sky is drawn over it; without a
        // material nothing would fill the background, so the colour is cleared as well.
        bits = hasSkybox ? kGfxClearDepth | kGfxClearStencil : kGfxClearAll;
        break;
    case kCameraClearNothing:
        return;
    case kCameraClearDepth:
        bits = kGfxClearDepth | kGfxClearStencil;
        break;
    default:
        bits = kGfxClearAll;
        break;
    }
    if (colorOnly)
        bits &= ~static_cast<uint32_t>(kGfxClearDepth | kGfxClearStencil);
    // Reached with no bits when colorOnly meets a depth clear or a skybox clear that has its sky:
    // the device and its scissor are then not touched.
    if (bits == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // A rectangle that covers the whole target needs no scissor (it would cut nothing). Besides saving the state
    // changes, Mesa's software rasterizer leaks a little memory at context destruction after scissored clears.
    const RectInt scissor = RoundRectfToDeviceRect(rect);
    const bool wholeTarget = scissor.x == 0 && scissor.y == 0 && scissor.width == device.GetActiveRenderTargetWidth() &&
                             scissor.height == device.GetActiveRenderTargetHeight();
    if (!wholeTarget)
        device.SetScissorRect(scissor);
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
        ClearRenderTarget(bits, color, 1.0f, 0, *context);
    else
        device.Clear(bits, color, 1.0f, 0); // the shader system is shut down: no quad clear is possible
    // After a partial clear the scissor is off, also when the caller had one set before.
    if (!wholeTarget)
        device.DisableScissor();
}

CameraRenderMatrices Camera::GetRenderMatrices() const
{
    CameraRenderMatrices matrices;
    matrices.worldToCamera = GetWorldToCameraMatrix();
    matrices.projection = GetProjectionMatrix();
    matrices.position = GetCameraToWorldMatrix().GetPosition();
    matrices.stereoSeparation = GetStereoSeparation();
    return matrices;
}

void Camera::SetupRender(ShaderGlobalContext& context, uint32_t renderFlags)
{
    SetupRenderWithMatrices(context, GetRenderMatrices(), renderFlags);
}

// Brings the device and the shared shader values in line with this camera. It is called again
// whenever something in between may have bound other targets or matrices, so it must stay
// repeatable. Without kRenderFlagActivateTarget the bound target and viewport are kept and only
// the HDR state, matrices and shader values are written.
void Camera::SetupRenderWithMatrices(ShaderGlobalContext& context, const CameraRenderMatrices& matrices, uint32_t renderFlags)
{
    const RenderTexture* currentTarget = GetCurrentTargetRenderTexture();
    m_UsingHDR =
        currentTarget != nullptr && IsHDRRenderTextureFormat(static_cast<RenderTextureFormat>(currentTarget->GetColorFormat()));
    // Both branches are needed: the keywords belong to the shared context, and a camera rendered
    // earlier may have left this one on.
    if (m_UsingHDR)
        context.keywords.Enable(kShaderKeywordHDROn);
    else
        context.keywords.Disable(kShaderKeywordHDROn);
    if ((renderFlags & kRenderFlagActivateTarget) != 0)
        ActivateRenderTarget();
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrices.projection);
    device.SetViewMatrix(matrices.worldToCamera);
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Missing quality settings or an empty list of levels count as false; the list is tested first
    // so that GetCurrent is not asked for a level that does not exist.
    const bool faceCameraPosition =
        quality != nullptr && !quality->GetLevels().empty() && quality->GetCurrent().billboardsFaceCameraPosition;
    SetBillboardParameters(context.keywords, device.GetBuiltinParamValues(), faceCameraPosition, matrices.worldToCamera,
                           matrices.position);
    SetCameraShaderProps(context, matrices);
}

// Binds one of three things: the current texture's own surfaces, the explicit target buffers (or
// the back buffer when there are none), or the current texture's colour with the explicit depth
// buffer. Returns true when no colour surface is behind the binding, as with the back buffer. The
// viewport is kept in all cases; ActivateRenderTarget sets it.
bool Camera::SetActiveTargets()
{
    RenderTexture* current = GetCurrentTargetRenderTexture();
    // A current target that is the first buffer's texture came from the buffers (an earlier activation of this
    // render): the buffers are bound again, all of them, rather than that texture alone.
    const bool fromBuffers = m_TargetColorBuffers[0] != nullptr && m_TargetTexture.GetInstanceID() == kInstanceIDNone &&
                             (current == nullptr || current == m_TargetColorTextures[0]);
    const int mode = GetSinglePassStereoMode();
    const int depthSlice = GetTargetTexture() != nullptr && (mode == 2 || mode == 3) ? -1 : 0;
    if (current != nullptr && !fromBuffers && m_UsesExplicitDepthBuffer == 0)
    {
        // A target texture whose surfaces cannot be made falls back to the back buffer (SetActive logs why).
        RenderTexture::SetActive(current, 0, -1, depthSlice, kRTBindKeepViewport);
        return current->GetColorSurface() == nullptr;
    }
    if (current == nullptr || fromBuffers)
    {
        if (m_UsesExplicitDepthBuffer == 0)
            m_CurrentTargetTexture = m_TargetColorTextures[0];
        if (m_TargetColorBuffers[0] == nullptr && m_TargetDepthBuffer == nullptr)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, kRTBindKeepViewport);
            return true;
        }
        // At least one colour slot is passed even when only a depth buffer was given; that slot
        // then holds null, which the return value reports.
        RenderTexture::SetActiveSurfaces(std::max(1, static_cast<int>(m_TargetColorBufferCount)), m_TargetColorBuffers,
                                         m_TargetDepthBuffer, m_TargetColorTextures[0], 0, -1, depthSlice, kRTBindKeepViewport);
        return m_TargetColorBuffers[0] == nullptr;
    }
    // The target texture's colour with the explicit depth buffer.
    if (!current->IsCreated())
        current->Create();
    // The surface is taken straight from the texture here, not by way of SetActive, so the texture
    // had to be created first. If it has no surface even so, color is null and the method returns
    // true.
    RenderSurfaceBase* color = current->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, m_TargetDepthBuffer, current, 0, -1, depthSlice, kRTBindKeepViewport);
    return color == nullptr;
}

// An explicit depth buffer goes before the depth of the current texture. Null is a normal answer
// when the camera has neither, so callers have to expect it.
RenderSurfaceBase* Camera::GetActiveDepthSurface() const
{
    if (RendersIntoExplicitTargetBuffers() && m_TargetDepthBuffer != nullptr)
        return m_TargetDepthBuffer;
    const RenderTexture* current = GetCurrentTargetRenderTexture();
    return current != nullptr ? current->GetDepthSurface() : nullptr;
}

void Camera::ActivateRenderTarget()
{
    // Comes first because the bindings inside leave the viewport alone; the next line is where it
    // follows the new target.
    SetActiveTargets();
    GetGfxDevice().SetViewport(RoundRectfToDeviceRect(GetRenderRectangle()));
}

// Publishes the camera's position, matrices and derived constants to the shaders. The clip planes
// are taken from the device, so its projection and view must be set beforehand, as
// SetupRenderWithMatrices does.
void Camera::SetCameraShaderProps(ShaderGlobalContext& context, const CameraRenderMatrices& matrices)
{
    GfxDevice& device = GetGfxDevice();
    const CameraShaderSlots& slots = Slots();
    SetShaderTimeValues(-1.0f);
    SetBuiltinVector(device, slots.cameraPosition, matrices.position.x, matrices.position.y, matrices.position.z, 0.0f);

    // Camera space with +Z forward.
    const Matrix4x4f worldToCamera = MatrixProduct(Scale(1.0f, 1.0f, -1.0f), matrices.worldToCamera);
    // Inverts the flipped matrix, so both directions agree on +Z forward: a point 5 units ahead
    // has z = -5 in the device's view matrix and z = 5 here.
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(worldToCamera, cameraToWorld);
    SetBuiltinMatrix(device, slots.worldToCamera, worldToCamera);
    SetBuiltinMatrix(device, slots.cameraToWorld, cameraToWorld);

    // Entries 12 to 14 hold the translation. They are cleared because a reflection lookup depends
    // on direction alone, and the scale then negates Y on the input side of the rotation.
    Matrix4x4f rotation = worldToCamera;
    rotation.m_Data[12] = rotation.m_Data[13] = rotation.m_Data[14] = 0.0f;
    const Matrix4x4f reflection = MatrixProduct(rotation, Scale(1.0f, -1.0f, 1.0f));
    static const int32_t s_ReflectionName = InternPropertyName("_Reflection");
    context.properties.SetMatrix(s_ReflectionName, reflection.m_Data);

    SetCameraClipPlanesFromDevice(device);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // The first component is the sign by which shaders can tell an inverted projection. The last
    // is the reciprocal of the far distance, with 1 in place of a division by zero.
    SetBuiltinVector(device, slots.projectionParams, device.IsInvertProjectionMatrix() ? -1.0f : 1.0f, n, f,
                     f != 0.0f ? 1.0f / f : 1.0f);

    const Rectf pixels = GetScreenViewportRect();
    const float w = pixels.width;
    const float h = pixels.height;
    // The last two hold one plus the size of a pixel, so that shaders need no division: 200 by 100
    // pixels give (200, 100, 1.005, 1.01).
    SetBuiltinVector(device, slots.screenParams, w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);

    // In double: the reversed form subtracts nearly equal values.
    const double r = f * (n != 0.0f ? 1.0 / n : 1.0);
    // Shaders get the distance back from a depth value d as 1 / (z * d + wz). With n = 1 and f =
    // 5: r = 5, x = -4, z = -0.8 and wz = 1, so d = 0 gives 1, the near plane, and d = 1 gives 1 /
    // 0.2 = 5, the far plane. In the same way 1 / (x * d + r) gives the distance as a fraction of
    // f, from 0.2 to 1.
    const double x = 1.0 - r;
    const double z = x / f;
    const double wz = r / f;
    // With reversed depth the near plane lies at 1, so the same formulas need other constants. For
    // n = 1 and f = 5 they are 4, 1, 0.8 and 0.2: d = 1 gives 1 / (0.8 + 0.2) = 1 and d = 0 gives
    // 1 / 0.2 = 5.
    if (GetGraphicsCaps().usesReverseZ != 0)
        SetBuiltinVector(device, slots.zBufferParams, static_cast<float>(-x), static_cast<float>(r + x), static_cast<float>(-z),
                         static_cast<float>(wz + z));
    else
        SetBuiltinVector(device, slots.zBufferParams, static_cast<float>(x), static_cast<float>(r), static_cast<float>(z),
                         static_cast<float>(wz));

    const float* p = matrices.projection.m_Data;
    // The orthographic flag is read from the matrix in use, not from m_Orthographic, so a
    // projection supplied from outside is classed by what it is. A bottom row of (0, 0, 0, 1)
    // gives 1, any other gives 0.
    const float ortho = (p[3] != 0.0f || p[7] != 0.0f || p[11] != 0.0f) ? 0.0f : (p[15] == 1.0f ? 1.0f : 0.0f);
    SetBuiltinVector(device, slots.orthoParams, m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, ortho);

    Matrix4x4f inverseProjection;
    // A perspective matrix does not have the bottom row (0, 0, 0, 1), so the affine inversion used
    // for the view above would give a wrong result here.
    Matrix4x4f::InvertFull(matrices.projection, inverseProjection);
    SetBuiltinMatrix(device, slots.cameraProjection, matrices.projection);
    SetBuiltinMatrix(device, slots.cameraInvProjection, inverseProjection);
    device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoKindInverseProjection, inverseProjection);
    device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoKindWorldToCamera, worldToCamera);
    device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoKindCameraToWorld, cameraToWorld);
}

Material* Camera::GetSkyboxMaterial() const
{
    // The camera's own skybox component comes with its class; until then the scene's skybox.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// The two events fire only when a sky is really drawn, so command buffers attached to them do not
// run for another clear mode or a missing material. Without a shader context the sky is still
// drawn, but without the events.
void Camera::RenderSkybox()
{
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context != nullptr)
        InvokeRenderEvent(kCameraEventBeforeSkybox, *context);
    DrawSkybox(material, *this);
    if (context != nullptr)
        InvokeRenderEvent(kCameraEventAfterSkybox, *context);
}

void Camera::Clear(bool colorOnly)
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    uint32_t kind = m_ClearFlags;
    ColorRGBAf color = m_BackGroundColor;
    // The sky will cover the colour, so transparent black is passed instead of the background
    // colour.
    if (hasSkybox && kind == kCameraClearSkybox)
        color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    else if (GetActiveColorSpace() == 1)
    {
        // In the linear colour space the background colour is converted from gamma before it
        // reaches the target. Alpha is left out because it is not a light intensity.
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    ClearCamera(kind, color, hasSkybox, colorOnly, GetRenderRectangle());
}

Rectf Camera::GetRenderRectangle() const
{
    // A camera drawing into its stack's intermediate target (camera-sized, from the pool) fills the whole texture;
    // the image-filter step puts the result at the pixel rectangle.
    const CameraStackRenderingState* stack = CurrentStackOf(*this);
    // For example, a camera on the right half of a 1920-wide screen has a pixel rectangle starting
    // at x = 960, but its 960-wide intermediate texture has to be filled from x = 0.
    const Texture* current = m_CurrentTargetTexture;
    if (stack != nullptr && current != nullptr && current != GetTargetTexture() &&
        stack->GetTargetKind() != kCameraTargetTexture && stack->GetTargetKind() != kCameraTargetBackBuffer)
        return Rectf(0.0f, 0.0f, static_cast<float>(current->GetDataWidth()), static_cast<float>(current->GetDataHeight()));
    return GetScreenViewportRect();
}

Rectf Camera::GetViewportRectForEye(int eye) const
{
    (void)eye;
    return m_NormalizedViewPortRect;
}

// Copies the matrices together with the flags that say whether they were set or derived, so that
// SetMatrixState can bring back both. Lens values such as field of view and aspect are not part of
// it and have to be saved separately.
CameraMatrixState Camera::GetMatrixState() const
{
    CameraMatrixState state;
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.projectionMatrixMode = m_ProjectionMatrixMode;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjection;
    return state;
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ProjectionMatrixMode = state.projectionMatrixMode;
    m_ImplicitNonObliqueProjection = state.implicitNonObliqueProjection;
    // The mode and flags may have changed along with the matrices, so derived projections have to
    // be worked out again.
    MarkProjectionsDirty();
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float zNear) const
{
    // Starts from the projection without an oblique near plane: an oblique one changes other
    // entries of the depth row too, and AdjustDepthRange replaces just two, which would leave a
    // mixed matrix.
    return AdjustDepthRange(GetNonObliqueProjectionMatrix(), zNear, m_FarClip);
}

Matrix4x4f Camera::CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect) const
{
    Matrix4x4f matrix;
    // The orthographic size is half the height: a size of 5 with an m_Aspect of 2 spans -10 to 10
    // across and -5 to 5 up. The field of view plays no part in this branch.
    if (m_Orthographic)
        matrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize,
                        zNear, zFar);
    else
        matrix.SetPerspective(fieldOfView, aspect, zNear, zFar);
    return matrix;
}

const Matrix4x4f& Camera::GetNonJitteredProjection() const
{
    return m_HasNonJitteredProjection != 0 ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

const Matrix4x4f& Camera::GetStereoNonJitteredProjection(int eye) const
{
    // Keeps the index within the two-element arrays: 1 stays 1, and every other value, such as 2
    // or -1, becomes 0.
    eye = eye == 1 ? 1 : 0;
    return m_HasStereoNonJitteredProjection[eye] != 0 ? m_StereoNonJitteredProjectionMatrices[eye]
                                                      : GetStereoProjectionMatrix(eye);
}

void Camera::SetNonJitteredProjection(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    m_HasNonJitteredProjection = 1;
}

void Camera::DefaultPerformRenderFunction::operator()(Camera* camera, int renderingPath, CullResults* results)
{
    if (camera != nullptr && results != nullptr)
        DoRenderLoop(camera->GetRenderLoop(), renderingPath, *results);
}

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Get()
{
    static DefaultPerformRenderFunction s_Function;
    return s_Function;
}

void Camera::Render(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, AfterFlaresCallback afterFlares)
{
    RenderImpl(results, context, renderFlags, DefaultPerformRenderFunction::Get(), afterFlares);
}

// Needs results that culling has already filled. From setting m_IsRendering on, each way out has
// to clear it again, or the camera would refuse all later renders.
void Camera::RenderImpl(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, PerformRenderFunction& function,
                        AfterFlaresCallback afterFlares)
{
    if (!IsValidToRender() || results.culled == 0)
        return;
    if (m_IsRendering != 0)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "Attempting to render from camera '%s' that is currently being used to render. Create a copy "
                             "of the camera (Camera.CopyFrom) if you wish to do this.",
                             GetName());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (device.GetDeviceFlags().insideFrame == 0)
        device.BeginFrame();
    // Set before the first callback, so that a script which renders this same camera from
    // OnPreRender runs into the warning above instead of recursing.
    m_IsRendering = 1;
    EngineCallbacks::Get().beforeCameraRender.Invoke(*this);

    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
    {
        // While the callbacks run the camera may not be destroyed, and the scene, already culled, takes no
        // renderers: registrations wait until the camera is done and one-frame draws are refused.
        RendererScene& scene = GetRendererScene();
        scene.BeginDeferredChanges();
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | kHideFlagDontDestroyWhileRendering);
        Texture* target = m_CurrentTargetTexture;
        SendCameraMessage(*this, kOnPreRender);
        // A script may have switched the camera's target in OnPreRender; the new one is bound
        // before the managed event, whose subscribers may draw as well.
        if (m_CurrentTargetTexture != target)
            ActivateRenderTarget();
        InvokeManagedCameraEvent(kManagedCameraPreRender, *this);
        // The bit is taken away only if it was not set before the callbacks, and from freshly read
        // flags, so that other flags changed by a script are not overwritten with the old value.
        if ((hideFlags & kHideFlagDontDestroyWhileRendering) == 0)
            SetHideFlags(GetHideFlags() & ~kHideFlagDontDestroyWhileRendering);
        scene.EndDeferredChanges();
    }
    // Checked a second time because the callbacks run foreign code that may have changed the
    // camera since the check at the top.
    if (!IsValidToRender())
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.",
                             GetName());
        m_IsRendering = 0;
        return;
    }
    GetWorldToCameraMatrix();
    UpdateAllRenderers();
    CameraStackRenderingState* stack = CurrentStackOf(*this);
    // Chosen only after the callbacks, which may have changed the target. A camera that its stack
    // is rendering now draws where the stack says; any other uses its own target texture.
    m_CurrentTargetTexture = stack != nullptr ? stack->GetCurrentTarget() : GetTargetTexture();
    GetSharedRendererScene(results);

    SetupRenderWithMatrices(context, GetRenderMatrices(), renderFlags);
    DoRender(results, context, renderFlags, function);

    // The stages after the scene: lens flares and OnRenderObject, then the final image effects over all of it.
    const bool postScene = (renderFlags & kRenderFlagPostSceneEvenWhenDisabled) != 0 || GetEnabled();
    // A render with a replacement shader skips the flares, the after-flares step and
    // OnRenderObject, but still gets the final image effects below.
    if (postScene && results.replacementShader == nullptr)
    {
        // The lens-flare stage: the flares of the camera's FlareLayer, the caller's after-flares step, then the
        // scripts' OnRenderObject.
        InvokeRenderEvent(kCameraEventBeforeHaloAndLensFlares, context);
        RenderCameraFlareLayer(*this, GetWorldToCameraMatrix());
        if (afterFlares != nullptr)
            afterFlares();
        InvokeRenderEvent(kCameraEventAfterHaloAndLensFlares, context);
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->InvokeOnRenderObjectCallbacks();
    }
    if (postScene)
        InvokeFinalImageEffects(context);
    if (m_KeepCurrentTarget == 0)
        m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = 0;
    if (postScene)
    {
        // The screen-space GUI of the camera's GUILayer, over everything the camera drew.
        const auto* guiLayer = static_cast<const GUILayer*>(GetGameObject().FindComponentOfType(TypeOf<GUILayer>()));
        if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0 && guiLayer != nullptr && guiLayer->GetEnabled())
            RenderGUILayer(m_CullingMask, context, GetScreenViewportRect());
        InvokeRenderEvent(kCameraEventAfterEverything, context);
    }

    // Jobs may still be reading the render loop's data and the shadow casters, so they are waited
    // for before anything they use is released.
    results.SyncJobs();
    ReleaseRenderLoopContext(*m_RenderLoop);
    ReleaseDepthTextures();
    if (results.shadowCasters != nullptr)
        results.shadowCasters->ReleaseShadowMaps();
}

// Draws depth textures, then shadow maps, then the scene. The steps before the scene bind targets
// of their own, and those that do so here are followed by a new set-up, so the render function
// starts with the camera's target and matrices.
void Camera::DoRender(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, PerformRenderFunction& function)
{
    if (!IsValidToRender())
        return;
    SharedRendererScene& scene = *GetSharedRendererScene(results);
    CreateRenderLoopContext(*this, scene, *m_RenderLoop);
    UpdateDepthTextures(results, scene, context, renderFlags);
    // Activation is added to the caller's flags because the texture just drawn has taken the place
    // of the camera's target; the caller's flags alone might keep that binding. The shadow step
    // below does the same for the same reason.
    if (IsStereoCubemapRenderOn(context) && RenderODSWorldTexture(scene, context, renderFlags))
        SetupRenderWithMatrices(context, GetRenderMatrices(), renderFlags | kRenderFlagActivateTarget);
    // The forward path's maps are drawn before its loop, with its depth texture drawn by now, for the lights some
    // visible object receives shadows from; the deferred paths draw each light's map in its light pass (and collect
    // the main light's mask there, once their depth exists).
    if (const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
        shadows != nullptr && !shadows->lights.empty() && !IsDeferredPath(results.parameters.renderingPath) &&
        RenderCameraShadowMaps(*this, results, context, &scene.visibleNodes))
    {
        CollectMainLightScreenSpaceShadows(*this, results, context);
        SetupRenderWithMatrices(context, GetRenderMatrices(), renderFlags | kRenderFlagActivateTarget);
    }
    // The depth textures and shadow maps bracket their own stereo rendering.
    GfxDevice& device = GetGfxDevice();
    BeginStereoRendering(device, context, renderFlags, false);
    function(this, results.parameters.renderingPath, &results);
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
    {
        // Sent before stereo rendering ends, so what scripts draw in OnPostRender is still drawn
        // under the same stereo set-up as the scene.
        SendCameraMessage(*this, kOnPostRender);
        InvokeManagedCameraEvent(kManagedCameraPostRender, *this);
    }
    EndStereoRendering(device, context, renderFlags);
    // The last object drawn may have left inverted culling on; clearing it keeps later drawing
    // from inheriting the setting.
    device.SetObjectInvertCulling(false);
}

void Camera::RenderWithScriptPipeline()
{
    if (m_IsRendering != 0)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "Attempting to render from camera '%s' that is current being used for rendering. Create a copy "
                             "of the camera (Camera.CopyFrom) if you wish to do this.",
                             GetName());
        return;
    }
    m_IsRendering = 1;
    EngineCallbacks::Get().beforeCameraRender.Invoke(*this);
    if (!IsValidToRender())
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.",
                             GetName());
        m_IsRendering = 0;
        return;
    }
    UpdateAllRenderers();
    Camera* self = this;
    // Tells RenderBuiltinForScriptPipeline that a call for this camera comes from inside its own
    // render, where the re-entry flags are set and would turn the drawing away.
    m_InScriptPipelineRender = 1;
    RenderWithScriptableRenderPipeline(&self, 1, &Camera::RenderBuiltinForScriptPipeline, nullptr);
    m_InScriptPipelineRender = 0;
    // The GUI layer and the last event come with the pipeline's built-in drawing of the camera, as in the frame's
    // pass: drawing them here too would draw the GUI twice and run the event's command buffers twice.
    if (m_KeepCurrentTarget == 0)
        m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = 0;
}

void Camera::RenderBuiltinForScriptPipeline(Camera* camera, void* userData)
{
    (void)userData;
    if (camera == nullptr || !camera->GetEnabled())
        return;
    if (camera->m_InScriptPipelineRender == 0)
    {
        // The last argument asks for built-in drawing only. Without it StandaloneRender would find
        // the pipeline active and call it again, without end.
        camera->StandaloneRender(kRenderFlagActivateTarget, nullptr, "", DefaultPerformRenderFunction::Get(), true);
        return;
    }
    // The camera's own standalone render asked the pipeline, which asks for the built-in drawing: that one render
    // goes ahead; its flags come back for the rest of the outer render.
    camera->m_InScriptPipelineRender = 0;
    camera->m_IsRendering = 0;
    camera->m_IsStandaloneRendering = 0;
    camera->StandaloneRender(kRenderFlagActivateTarget, nullptr, "", DefaultPerformRenderFunction::Get(), true);
    camera->m_IsStandaloneRendering = 1;
    camera->m_IsRendering = 1;
    camera->m_InScriptPipelineRender = 1;
}

// Renders the camera on its own, outside the frame's pass: it culls for itself, opens a frame if
// none is open and, unless kRenderFlagStandaloneKeepState is given, puts the former state back. A
// nested call for the same camera, or a call without a graphics device, returns silently.
void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag,
                              PerformRenderFunction& function, bool builtinOnly)
{
    if (m_IsStandaloneRendering != 0 || !IsGfxDevice())
        return;
    m_IsStandaloneRendering = 1;
    UpdateAllRenderers();
    if (m_CameraType != 4)
        EngineCallbacks::Get().beforeStandaloneCameraRender.Invoke(*this);
    ShaderGlobalContext* context = GetShaderGlobalContext();
    const bool keepState = (renderFlags & kRenderFlagStandaloneKeepState) != 0;
    CameraRenderOldState oldState;
    if (!keepState)
        oldState.Save();
    if (m_ImplicitAspect != 0)
        ResetAspect();
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = device.GetDeviceFlags().insideFrame == 0;
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            // Has to be cleared on this early way out too; left set, it would make the guard at
            // the top reject every later standalone render of this camera.
            m_IsStandaloneRendering = 0;
            device.EndFrame();
            return;
        }
    }
    UpdateVelocity();
    // The pipeline route is given none of the replacement shader, render flags or render function;
    // these take effect in the built-in branch only.
    if (context != nullptr && !builtinOnly && IsScriptableRenderPipelineActive())
        RenderWithScriptPipeline();
    else if (context != nullptr)
    {
        CullResults results;
        // A disabled camera renders too (the frame's pass skips it, a standalone render does not).
        uint32_t cullFlags = kCullEvenWhenInactive | kCullLights | kCullReflectionProbes;
        if (m_OcclusionCulling)
            cullFlags |= kCullWithOcclusion;
        // A null tag becomes ID 0, so callers without a replacement shader can pass null.
        const int32_t tag = replacementTag != nullptr ? ShaderTagID::Init(replacementTag).id : 0;
        PerformCulling(cullFlags, replacementShader, tag, results);
        uint32_t flags = renderFlags | kRenderFlagPostSceneEvenWhenDisabled;
        // Replacement renders send no script callbacks, so OnPreRender and OnPostRender do not
        // run, and RenderImpl leaves out the GUI layer on account of the same flag.
        if (replacementShader != nullptr)
            flags |= kRenderFlagPostSceneEvenWhenDisabled | kRenderFlagNoScriptCallbacks;
        RenderImpl(results, *context, flags, function, nullptr);
        GetRendererSceneMap().Clear(GetInstanceID());
    }
    // Restored while the frame is still open, since Restore sets up the old camera and writes to
    // the device.
    if (!keepState && context != nullptr)
        oldState.Restore(*context);
    if (beganFrame)
        device.EndFrame();
    m_IsStandaloneRendering = 0;
}

void Camera::RenderWithShader(Shader* shader, const char* replacementTag)
{
    StandaloneRender(kRenderFlagActivateTarget, shader, replacementTag, DefaultPerformRenderFunction::Get());
}

// Adapter for the frame's pass, which supplies the culled results. Unlike StandaloneRender it
// neither culls nor saves state, and it skips the camera silently when the device or the shader
// context is gone.
void RenderCameraFromPass(Camera& camera, CullResults& results, void* userData)
{
    (void)userData;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (!IsGfxDevice() || context == nullptr)
        return;
    camera.Render(results, *context, kRenderFlagActivateTarget, nullptr);
}
