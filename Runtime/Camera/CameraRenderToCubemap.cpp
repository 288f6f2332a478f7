// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rendering the six faces of a cube map from a camera's position. Main thread.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderOldState.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowMapSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Captures the surroundings of a camera by drawing the scene once for each requested cube face
// into a square temporary texture and copying each result into the target. RenderToCubemap checks
// the target, opens a frame if none is open, overrides the camera's lens, view and render target
// for the loop, and puts them back at the end. A render texture target gets each face by a blit on
// the GPU; a Cubemap gets it through ReadCubemapFace and is applied once after the last face. The
// render manager points at a stack state local to the method while the faces are drawn, so the
// code after the loop has to run before the method returns.
constexpr int kCubeDimension = 4;
constexpr int kCubeKeywordStereoCubemapRender = 31;
constexpr int kCubeDefaultColorFormat = 7;
constexpr int kCubeDepthBits = 24;
constexpr int kAllCubeFacesMask = 0x3F; // bits 0-5: +X, -X, +Y, -Y, +Z, -Z

// An allow-list for ReadCubemapFace: a format not named here is refused before anything is drawn.
// Format 7 is the one case that also depends on the renderer.
bool CubeFormatReadable(int format, int renderer)
{
    switch (format)
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 17:
    case 20:
    case 62:
        return true;
    case 7:
        return renderer == 8 || renderer == 11 || renderer == 16;
    default:
        return false;
    }
}

// The three axes of the face become the rows of the rotation, so each view coordinate is the
// distance along one axis. With a row of (0, 0, -1), for example, the point (0, 0, -5) gets 5 in
// that coordinate. The base matrix brings world positions relative to the camera first.
Matrix4x4f CubeFaceView(int face, const Matrix4x4f& base)
{
    Matrix4x4f rotation = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
    {
        const Vector3f& axis = kShadowCubeFaceBases[face][row];
        rotation.Get(row, 0) = axis.x;
        rotation.Get(row, 1) = axis.y;
        rotation.Get(row, 2) = axis.z;
    }
    rotation.MultiplyBy(base);
    return rotation;
}

// Reads the rendered face into face `face` of the cube map's image. A face rendered larger than the cube map is
// first scaled down to the face size; reading its corner would keep only part of the view.
void ReadCubemapFace(Camera& camera, Cubemap& cubemap, RenderTexture& rendered, int face, int faceSize, int colorFormat,
                     ShaderGlobalContext* context)
{
    GfxDevice& device = GetGfxDevice();
    // At a render scale of 1 the sizes match and the face is read directly. With a face size of
    // 256 and a scale of 2 the rendered texture is 512 wide, so it goes through a 256-wide
    // temporary below.
    if (rendered.GetWidth() <= faceSize)
    {
        RenderTexture::SetActive(&rendered, 0, -1, 0, 0);
        cubemap.ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, device.IsInvertProjectionMatrix() ? 1u : 0u);
        return;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* scaled = pool.GetTempBuffer(faceSize, faceSize, 0, colorFormat, 0, 0, 1);
    if (scaled == nullptr)
    {
        // Only this face is given up: it keeps its former pixels, the caller's loop goes on with
        // the next face, and RenderToCubemap does not learn of the failure.
        KORVA_ERROR_OBJECT(camera.GetInstanceID(),
                           "Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.",
                           camera.GetName());
        return;
    }
    RenderTexture::SetActive(scaled, 0, -1, 0, 0);
    if (Material* copy = GetBlitMaterial(0); copy != nullptr && context != nullptr)
        BlitTextureWithMaterial(*context, &rendered, scaled, 0, *copy, -1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    cubemap.ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, device.IsInvertProjectionMatrix() ? 1u : 0u);
    pool.ReleaseTempBuffer(scaled);
}
} // namespace

// Every return of false comes before the camera's lens, view or target is changed, and after
// closing a frame opened here. A new check that can fail belongs in that first part; further down
// it would also have to undo the overrides.
bool Camera::RenderToCubemap(Texture* target, int faceMask, float renderScale, int stereoEye)
{
    const InstanceID id = GetInstanceID();
    // At most one of these two pointers is used as the target. A null target or another kind of
    // texture leaves both null and ends in the error below, so target can be dereferenced from
    // there on.
    Cubemap* cubemap = target != nullptr && target->Is<Cubemap>() ? static_cast<Cubemap*>(target) : nullptr;
    RenderTexture* cubeTexture = target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
    if (cubemap == nullptr && cubeTexture == nullptr)
    {
        KORVA_ERROR_OBJECT(id, "A valid cubemap texture or render texture must be provided for camera with name '%s'.",
                           GetName());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    int colorFormat = kCubeDefaultColorFormat;
    if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kCubeDimension)
        {
            KORVA_ERROR_OBJECT(id, "Render texture must be a cubemap for camera with name '%s'", GetName());
            return false;
        }
        colorFormat = cubeTexture->GetColorFormat();
    }
    else
    {
        if (!cubemap->IsReadable())
        {
            KORVA_ERROR_OBJECT(id, "Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.",
                               GetName());
            return false;
        }
        if (!CubeFormatReadable(static_cast<int>(cubemap->GetTextureFormat()), static_cast<int>(device.GetRenderer())))
        {
            KORVA_ERROR_OBJECT(id,
                               "Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be "
                               "RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf.",
                               GetName());
            return false;
        }
    }
    // Frames do not nest: when a capture is started inside a frame, beganFrame is false and the
    // outer code keeps the duty of ending it.
    const bool beganFrame = device.GetDeviceFlags().insideFrame == 0;
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            // The frame was opened above, so it is closed even though the device cannot draw;
            // otherwise the device would stay inside a frame.
            device.EndFrame();
            return false;
        }
    }
    UpdateAllRenderers();
    const int faceSize = target->GetDataWidth();
    // The cast cuts off the fraction: a face of 101 at a scale of 1.5 gives 151, not 152.
    const int scaledSize = static_cast<int>(faceSize * renderScale);
    RenderBufferManager& pool = GetRenderBufferManager();
    // For a render texture target the temporary takes over its colour format and antialiasing,
    // while a Cubemap is drawn in kCubeDefaultColorFormat with one sample. All faces share this
    // one texture, so each must be copied out before the next is drawn.
    RenderTexture* temporary = pool.GetTempBuffer(scaledSize, scaledSize, kCubeDepthBits, colorFormat, 0, 0,
                                                  cubeTexture != nullptr ? cubeTexture->GetAntiAliasing() : 1);
    if (temporary == nullptr)
    {
        KORVA_ERROR_OBJECT(
            id, "Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", GetName());
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    ShaderGlobalContext* context = GetShaderGlobalContext();
    CameraRenderOldState oldState;
    // Has to come before SetCurrentCamera below, or the saved camera would be this one with the
    // local stack state.
    oldState.Save();
    Texture* previousTarget = GetTargetTexture();
    SetTargetTexture(temporary);
    RenderManager& manager = GetRenderManager();
    Camera* previousCamera = manager.GetCurrentCamera();
    CameraStackRenderingState* previousStack = manager.GetCurrentCameraStackState();
    // Lives on this method's call stack while the render manager holds a pointer to it, so the
    // previous stack state must be current again before the method ends.
    CameraStackRenderingState stack;
    stack.BeginStandalone(*this);
    manager.SetCurrentCamera(this, &stack);

    const float fieldOfView = m_FieldOfView, fieldOfViewBeforeVR = m_FieldOfViewBeforeVR, aspect = m_Aspect;
    const uint8_t implicitAspect = m_ImplicitAspect;
    const int32_t renderingPath = m_RenderingPath;
    // A field of view of 90 degrees at an aspect of 1 makes six faces meet without gap or overlap:
    // the tangent of 45 degrees is 1, so at distance 1 each view reaches exactly 1 to every side.
    // The implicit flag is cleared because StandaloneRender, which the script pipeline may lead
    // to, calls ResetAspect while it is set.
    m_FieldOfView = 90.0f;
    m_FieldOfViewBeforeVR = 0.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = 0;
    MarkProjectionsDirty();
    const int32_t effectivePath = CalculateRenderingPath();
    if (effectivePath != 1 && effectivePath != 3)
        m_RenderingPath = 1;

    const GameObject* object = GetGameObjectPtr();
    const Transform* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    Matrix4x4f base;
    // Moves the camera to the origin without turning the world: with the camera at (0, 10, 0), the
    // world point (0, 12, 0) becomes (0, 2, 0). A camera without a transform captures from the
    // origin.
    base.SetTranslate(-(transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0)));
    // Stays on for all faces and is switched off once after the loop, so nothing in between may
    // return early.
    device.SetGlobalInvertCulling(true);
    // Every face drawn loads nothing (it is bound with don't-care loads), so the old colour is worth keeping
    // only in the faces outside the mask: a capture of some faces (a time-sliced probe draws one a frame) must
    // not let a tiled GPU drop the others. The depth is scratch for each face.
    if (cubeTexture != nullptr)
        RenderTexture::DiscardContents(cubeTexture, (faceMask & kAllCubeFacesMask) == kAllCubeFacesMask, true);
    // A stereo camera renders each face as one mono view.
    const bool stereo = GetStereoEnabled();
    const int32_t cameraType = m_CameraType;
    const uint8_t keepCurrentTarget = m_KeepCurrentTarget;
    if (stereo)
    {
        m_CameraType = 1;
        m_KeepCurrentTarget = 0;
    }

    for (int face = 0; face < kShadowCubeFaceCount; ++face)
    {
        // Bits are tested in face order: a mask of 0x09 has bits 0 and 3 set and draws +X and -Y
        // only.
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Set again for each face, because the render of the previous one may have left another
        // texture here: RenderImpl puts the camera's target back only when m_KeepCurrentTarget is
        // 0.
        m_CurrentTargetTexture = temporary;
        // Switched on and off within each face so that it covers the drawing but not the copy into
        // the cube map further down. With stereoEye above 1 the keyword is left as the caller had
        // it.
        if (context != nullptr && stereoEye <= 1)
            context->keywords.Enable(kCubeKeywordStereoCubemapRender);
        // Stereo capture follows the camera's orientation; a plain capture is aligned with the world axes.
        const bool followCamera =
            context != nullptr && context->keywords.IsEnabled(kCubeKeywordStereoCubemapRender) && transform != nullptr;
        m_WorldToCameraMatrix = CubeFaceView(face, followCamera ? transform->GetWorldToLocalMatrixNoScale() : base);
        m_ImplicitWorldToCameraMatrix = 0;
        if (context != nullptr && IsScriptableRenderPipelineActive())
        {
            // The pipeline draws the face; its built-in drawing of the camera culls and renders it standalone.
            UpdateVelocity();
            Camera* self = this;
            RenderWithScriptableRenderPipeline(&self, 1, &Camera::RenderBuiltinForScriptPipeline, nullptr);
            if (stereoEye <= 1)
                context->keywords.Disable(kCubeKeywordStereoCubemapRender);
        }
        else if (context != nullptr)
        {
            CullResults results;
            // Each face looks in another direction, so visibility is worked out anew for each one.
            // kCullEvenWhenInactive lets a disabled camera capture, and the matching render flag
            // gives it the stages after the scene too.
            PerformCulling(kCullEvenWhenInactive | kCullLights | kCullReflectionProbes, nullptr, 0, results);
            UpdateVelocity();
            RenderImpl(results, *context, kRenderFlagPostSceneEvenWhenDisabled | kRenderFlagActivateTarget,
                       DefaultPerformRenderFunction::Get(), nullptr);
            GetRendererSceneMap().Clear(GetInstanceID());
            if (stereoEye <= 1)
                context->keywords.Disable(kCubeKeywordStereoCubemapRender);
        }
        if (cubeTexture != nullptr)
        {
            RenderTexture::SetActive(cubeTexture, 0, face, 0, 12);
            if (Material* copy = GetBlitMaterial(0); copy != nullptr && context != nullptr)
                BlitTextureWithMaterial(*context, temporary, cubeTexture, 0, *copy, -1, 0, face, Vector2f(1, 1), Vector2f(0, 0));
        }
        else
            ReadCubemapFace(*this, *cubemap, *temporary, face, faceSize, colorFormat, context);
    }

    if (stereo)
    {
        m_CameraType = cameraType;
        m_KeepCurrentTarget = keepCurrentTarget;
    }
    m_ImplicitWorldToCameraMatrix = 1;
    m_RenderingPath = renderingPath;
    m_FieldOfView = fieldOfView;
    m_FieldOfViewBeforeVR = fieldOfViewBeforeVR;
    m_Aspect = aspect;
    m_ImplicitAspect = implicitAspect;
    // The projections in use were made for 90 degrees; without this the camera would go on with
    // them despite its restored lens.
    MarkProjectionsDirty();
    // The target and lens are back before Restore runs, since Restore sets up the previously
    // current camera, which may be this very one.
    SetTargetTexture(previousTarget);
    if (context != nullptr)
        oldState.Restore(*context);
    device.SetGlobalInvertCulling(false);
    // Restore does this already when there is a shader context; this call covers the case without
    // one. It has to precede the end of the local stack state, to which the manager would
    // otherwise keep pointing.
    manager.SetCurrentCamera(previousCamera, previousStack);
    stack.ReleaseTextures();
    pool.ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        // Done once after the loop, so that all faces read into the image are applied together
        // instead of face by face.
        cubemap->SetColorSpace(1);
        cubemap->Apply(false, false);
    }
    if (beganFrame)
        device.EndFrame();
    return true;
}
