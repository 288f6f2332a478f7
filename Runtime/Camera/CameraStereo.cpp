// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Stereo cameras: the stereo predicates, the per-eye matrices, the per-eye render of a camera through a VR device
// and the begin/end of single-pass stereo on the graphics device. Main thread.
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Draws a camera through the active VR device, in one pass per eye or one for both, and loads the
// per-eye matrices and viewports into the graphics device. StereoRender drives it: it asks the
// predicates whether one pass may serve both eyes, culls, then calls the supplied render function
// with the camera's matrices set to an eye's. The eye matrices are kept in the camera and
// refreshed from the VR device on reading, unless explicit ones were set. BeginStereoRendering and
// EndStereoRendering must get the same render flags, because the flags pick the keyword that one
// enables and the other disables.
constexpr int kCameraTypeGame = 1;
constexpr int kCameraTypeVR = 8;

// Null for a missing device as well as an inactive one. GetStereoEnabled is built on this, so once
// it has returned true the callers below use the result without a null check.
IVRDevice* StereoActiveVRDevice()
{
    IVRDevice* device = GetVRDevice();
    return device != nullptr && device->IsActive() ? device : nullptr;
}

// The eyes a target-eye mask names, as the range [first, end).
void StereoEyeRange(int32_t targetEye, int& first, int& end)
{
    // Bit 0 is the left eye and bit 1 the right: mask 1 gives [0, 1), 2 gives [1, 2) and 3 gives
    // [0, 2). Mask 0 gives [1, 1), so loops over the range do nothing.
    first = (targetEye & 1) != 0 ? 0 : 1;
    end = (targetEye & 2) != 0 ? 2 : 1;
}

// The device's active eye for a target-eye mask (1 left, 2 right, 3 both): the device takes an eye, not a mask.
StereoscopicEye StereoActiveEyeOfMask(int32_t targetEye)
{
    // Bits above the lowest two are ignored, so a mask of 7 still means both eyes; a mask that
    // names no eye becomes mono.
    switch (targetEye & 3)
    {
    case 1:
        return kStereoscopicEyeLeft;
    case 2:
        return kStereoscopicEyeRight;
    case 3:
        return kStereoscopicEyeBoth;
    default:
        return kStereoscopicEyeMono;
    }
}

// The pair of function and user data is the identity of a registration: the same function may be
// registered again with other user data, and removal needs both values.
struct StereoEyeCallbackEntry
{
    Camera::StereoEyeCallback callback;
    void* userData;
    bool operator==(const StereoEyeCallbackEntry&) const = default;
};

std::vector<StereoEyeCallbackEntry>& StereoEyeCallbacks()
{
    static std::vector<StereoEyeCallbackEntry> s_Callbacks;
    return s_Callbacks;
}

// Because the loop runs over the copy, a callback removed during the round is still called in that
// round, so its user data must live until the round ends. One added during the round is first
// called in the next.
void InvokeStereoEyeCallbacks(bool beforeBegin, int eye)
{
    // A copy: a callback may add or remove callbacks.
    const std::vector<StereoEyeCallbackEntry> callbacks = StereoEyeCallbacks();
    for (const StereoEyeCallbackEntry& entry : callbacks)
        entry.callback(entry.userData, beforeBegin, eye);
}
} // namespace

// Turns the result of GetSinglePassStereoMode into the flag that BeginStereoRendering tests. Mode
// 0 and unknown modes give no flag, which leaves the render an ordinary one.
uint32_t GetStereoRenderFlagOfMode(int mode)
{
    switch (mode)
    {
    case 1:
        return kRenderFlagSinglePassStereo;
    case 2:
        return kRenderFlagStereoInstancing;
    case 3:
        return kRenderFlagMultiView;
    default:
        return 0;
    }
}

void Camera::AddStereoEyeCallback(StereoEyeCallback callback, void* userData)
{
    std::vector<StereoEyeCallbackEntry>& callbacks = StereoEyeCallbacks();
    const StereoEyeCallbackEntry entry{callback, userData};
    // A null function is dropped here because the invoking loop calls entries unchecked; a
    // duplicate pair is dropped so that it runs once per notification.
    if (callback != nullptr && std::find(callbacks.begin(), callbacks.end(), entry) == callbacks.end())
        callbacks.push_back(entry);
}

void Camera::RemoveStereoEyeCallback(StereoEyeCallback callback, void* userData)
{
    std::vector<StereoEyeCallbackEntry>& callbacks = StereoEyeCallbacks();
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), StereoEyeCallbackEntry{callback, userData}), callbacks.end());
}

void Camera::DefaultPerformEyeRenderFunction::operator()(Camera* camera, CullResults* results, int32_t renderFlags)
{
    if (camera == nullptr || results == nullptr)
        return;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr)
        return;
    // The flags travel through the function object as a signed value; casting back restores the
    // same bits.
    camera->Render(*results, *context, static_cast<uint32_t>(renderFlags), nullptr);
}

bool Camera::GetStereoEnabled() const
{
    // No stereo screen exists on this platform: only a VR device makes a camera stereo.
    if (m_TargetEye == 0 || StereoActiveVRDevice() == nullptr)
        return false;
    // A camera of the VR type stays stereo with a target texture, while other types lose stereo as
    // soon as they have one.
    return m_CameraType == kCameraTypeVR || GetTargetTexture() == nullptr;
}

bool Camera::IsFieldOfViewControlledByVR() const
{
    return StereoActiveVRDevice() != nullptr && GetStereoEnabled() &&
           (m_CameraType == kCameraTypeVR || (m_CameraType == kCameraTypeGame && IsApplicationPlaying()));
}

bool Camera::GetSinglePassStereoAllowed() const
{
    // View matrix mode 1 means explicit eye views that have not been matched to the device, and
    // these rule out a shared pass.
    if (!GetStereoEnabled() || m_StereoViewMatrixMode == 1)
        return false;
    IVRDevice* device = StereoActiveVRDevice();
    // A camera for both eyes passes without asking the device; a camera for one eye needs the
    // device's support.
    if (m_TargetEye != 3 && !device->SupportsSinglePass(*this))
        return false;
    // The projections must come from the device, or both eyes must have their own non-jittered
    // projection; one eye alone is not enough.
    return m_StereoProjectionFromDevice != 0 ||
           (m_HasStereoNonJitteredProjection[0] != 0 && m_HasStereoNonJitteredProjection[1] != 0);
}

// Stricter than GetSinglePassStereoAllowed, as the device must support single pass for two-eye
// cameras too. A camera can therefore be allowed and still get mode 0: StereoRender then culls
// once for both eyes but draws them one after the other.
int Camera::GetSinglePassStereoMode() const
{
    if (!GetSinglePassStereoAllowed() || !StereoActiveVRDevice()->SupportsSinglePass(*this))
        return 0;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const int path = player != nullptr ? player->GetStereoRenderingPath() : 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (path == 1)
        return caps.singlePassStereo;
    if (path == 2)
        return caps.hasInstancing != 0 ? 2 : 0;
    return 0;
}

float Camera::GetStereoSeparation() const
{
    float separation = 0.0f;
    // The stored separation is used for explicit views (mode 1), without stereo, and when the
    // device reports that it has no value.
    if (m_StereoViewMatrixMode != 1 && GetStereoEnabled() && StereoActiveVRDevice()->GetSeparation(separation))
        return separation;
    return m_StereoSeparation;
}

const Matrix4x4f& Camera::GetStereoViewMatrix(int eye) const
{
    // Any index other than 1 reads the left eye, so the array access stays in range.
    eye = eye == 1 ? 1 : 0;
    // Only mode 0 reads the device. The result is written into the camera's array even though the
    // method is const, and the returned reference sees later refreshes, so copy the matrix to keep
    // a value.
    if (m_StereoViewMatrixMode == 0 && GetStereoEnabled())
        m_StereoViewMatrices[eye] = StereoActiveVRDevice()->GetEyeViewMatrix(eye);
    return m_StereoViewMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye) const
{
    eye = eye == 1 ? 1 : 0;
    // Works like the view matrix: with explicit projections or without stereo, the last stored
    // matrix is returned.
    if (m_StereoProjectionFromDevice != 0 && GetStereoEnabled())
        m_StereoProjectionMatrices[eye] = StereoActiveVRDevice()->GetEyeProjectionMatrix(eye);
    return m_StereoProjectionMatrices[eye];
}

void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye == 1 ? 1 : 0] = matrix;
    // One call turns off device views for both eyes, so the other eye keeps whatever matrix was
    // stored last; set both.
    m_StereoViewMatrixMode = 1;
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
    m_StereoProjectionFromDevice = 0;
}

// Tests whether the stored eye views are the device's reference view moved by no more than half
// the eye separation, with the same rotation. StereoRender uses the answer to let explicit views
// share a pass.
bool Camera::StereoEyeMatricesMatchDevice() const
{
    IVRDevice* device = GetVRDevice();
    if (device == nullptr)
        return false;
    const Matrix4x4f reference = device->GetEyeViewMatrix(2);
    // The extra 0.001 absorbs rounding. With a separation of 0.064 the limit is 0.033, squared
    // 0.001089: an offset of 0.032 (0.001024) passes and one of 0.034 (0.001156) fails.
    const float halfSeparation = GetStereoSeparation() * 0.5f + 0.001f;
    const float tolerance = halfSeparation * halfSeparation;
    Vector3f inverseScale(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = static_cast<const Transform*>(GetGameObject().FindComponentOfType(TypeOf<Transform>())))
    {
        const Vector3f scale = transform->GetWorldScaleLossy();
        // Dividing by the camera's scale brings the offsets back to the unscaled separation: at
        // scale 2 an offset of 0.064 counts as 0.032. An axis of scale 0 gets factor 0 and drops
        // out of the test instead of dividing by zero.
        inverseScale = Vector3f(scale.x != 0.0f ? 1.0f / scale.x : 0.0f, scale.y != 0.0f ? 1.0f / scale.y : 0.0f,
                                scale.z != 0.0f ? 1.0f / scale.z : 0.0f);
    }
    for (const Matrix4x4f& eye : m_StereoViewMatrices)
    {
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                if (std::fabs(eye.Get(row, column) - reference.Get(row, column)) > 0.001f)
                    return false;
        const Vector3f offset = eye.GetPosition() - reference.GetPosition();
        const Vector3f scaled(offset.x * inverseScale.x, offset.y * inverseScale.y, offset.z * inverseScale.z);
        if (scaled.x * scaled.x + scaled.y * scaled.y + scaled.z * scaled.z > tolerance)
            return false;
    }
    return true;
}

void Camera::StereoRender(uint32_t renderFlags, uint32_t cullFlags, PerformEyeRenderFunction* function)
{
    if (function == nullptr)
        return;
    m_KeepCurrentTarget = 1;
    const CameraMatrixState savedMatrices = GetMatrixState();
    const Rectf savedViewport = m_NormalizedViewPortRect;
    IVRDevice* device = GetVRDevice();
    if (device == nullptr)
    {
        m_KeepCurrentTarget = 0;
        return;
    }
    // Must come before the single-pass questions below: mode 1 refuses single pass and mode 2 does
    // not. Mode 2 still returns the stored views, since only mode 0 reads the device.
    if (m_StereoViewMatrixMode != 0 && StereoEyeMatricesMatchDevice())
        m_StereoViewMatrixMode = 2;

    int first = 0, end = 0;
    StereoEyeRange(m_TargetEye, first, end);
    const int mode = GetSinglePassStereoMode();
    SetAspect(device->GetAspect(m_NormalizedViewPortRect, first, mode));
    const bool single = GetSinglePassStereoAllowed();
    device->BeginCamera(*this, single);

    // One shadow-map cache for both eyes, declared before the results that point at it: the maps the first eye
    // renders serve the second, and go back to the pool once, after the last eye.
    CameraShadowMapCache sharedShadowMaps;
    // Indexed by eye when culling per eye, so a right-eye camera fills element 1; a shared cull
    // fills element 0 whatever the eye.
    CullResults results[2];
    if (!single)
    {
        m_KeepCurrentTarget = 0;
        for (int eye = first; eye < end; ++eye)
        {
            // Culling reads the camera's current matrices, so each eye's pair is set before its
            // Cull call.
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            Cull(results[eye], cullFlags);
        }
    }
    else
    {
        Matrix4x4f view, projection;
        device->GetCullingMatrices(view, projection);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        // The device's culling matrices stand for both eyes here, and the stereo flag marks the
        // cull as shared.
        Cull(results[0], cullFlags | kCullStereo);
    }
    for (CullResults& eyeResults : results)
        eyeResults.GetShadowCasters().sharedMaps = &sharedShadowMaps;
    UpdateVelocity();

    const bool bothEyes = m_TargetEye == 3;
    if (mode != 0 && single && (bothEyes || device->SupportsSinglePass(*this)))
    {
        GetGfxDevice().SetStereoActiveEye(StereoActiveEyeOfMask(m_TargetEye));
        device->BeginEye(*this, 0, mode);
        // The camera itself can hold only one pair of matrices, so it gets the left eye's;
        // BeginStereoRendering loads the pairs of the eyes in the mask.
        SetWorldToCameraMatrix(GetStereoViewMatrix(0));
        SetProjectionMatrix(GetStereoProjectionMatrix(0));
        (*function)(this, &results[0], static_cast<int32_t>(renderFlags | GetStereoRenderFlagOfMode(mode)));
        device->EndEye(*this, 0);
    }
    else
    {
        // The shared cull may have been made above, so the render call picks element 0 or the
        // eye's own element by `single`, not by the mode.
        for (int eye = first; eye < end; ++eye)
        {
            InvokeStereoEyeCallbacks(true, eye);
            device->BeginEye(*this, eye, 0);
            InvokeStereoEyeCallbacks(false, eye);
            if (m_HasStereoNonJitteredProjection[eye] != 0)
            {
                m_HasNonJitteredProjection = 1;
                m_NonJitteredProjectionMatrix = m_StereoNonJitteredProjectionMatrices[eye];
            }
            SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
            SetProjectionMatrix(GetStereoProjectionMatrix(eye));
            (*function)(this, single ? &results[0] : &results[eye], static_cast<int32_t>(renderFlags));
            device->EndEye(*this, eye);
            // Put back after each eye, so that a rectangle changed during one eye's pass does not
            // carry over into the next.
            SetNormalizedViewportRect(savedViewport);
        }
    }

    m_KeepCurrentTarget = 0;
    GetRendererSceneMap().Clear(GetInstanceID());
    // The device may have pointed the camera at its eye texture: a stereo camera ends without a target.
    if (GetTargetTexture() != nullptr)
        SetTargetTexture(nullptr);
    m_CurrentTargetTexture = nullptr;
    sharedShadowMaps.Clear();
    SetNormalizedViewportRect(savedViewport);
    SetMatrixState(savedMatrices);
    ResetAspect();
}

bool Camera::BeginStereoRendering(GfxDevice& device, ShaderGlobalContext& context, uint32_t renderFlags, bool applyScale)
{
    // Without any stereo flag the function returns false before it touches the device or the
    // keywords.
    if ((renderFlags & (kRenderFlagSinglePassStereo | kRenderFlagMultiView)) != 0)
    {
        device.SetSinglePassStereo(GetGraphicsCaps().singlePassStereo);
        context.keywords.Enable((renderFlags & kRenderFlagSinglePassStereo) != 0 ? kShaderKeywordSinglePassStereo
                                                                                 : kShaderKeywordStereoMultiviewOn);
    }
    else if ((renderFlags & kRenderFlagStereoInstancing) != 0)
    {
        device.SetSinglePassStereo(2);
        context.keywords.Enable(kShaderKeywordStereoInstancingOn);
    }
    else
        return false;

    IVRDevice* vr = GetVRDevice();
    int first = 0, end = 0;
    StereoEyeRange(m_TargetEye, first, end);
    for (int eye = first; eye < end; ++eye)
    {
        const auto deviceEye = static_cast<StereoscopicEye>(eye);
        const Matrix4x4f& projection = GetStereoProjectionMatrix(eye);
        const Matrix4x4f& view = GetStereoViewMatrix(eye);
        Matrix4x4f inverseProjection;
        // A projection needs the general inverse; the view, even with its z axis flipped, is
        // affine and takes the cheaper one.
        Matrix4x4f::InvertFull(projection, inverseProjection);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f flippedView;
        MultiplyMatrices3x4(flip, view, flippedView);
        Matrix4x4f inverseFlippedView;
        Matrix4x4f::InvertAffine(flippedView, inverseFlippedView);
        device.SetStereoMatrix(deviceEye, kStereoMatrixProjection, projection);
        device.SetStereoMatrix(deviceEye, kStereoMatrixView, view);
        device.SetStereoMatrix(deviceEye, kStereoMatrixExtraB, projection);
        device.SetStereoMatrix(deviceEye, kStereoMatrixExtraC, inverseProjection);
        device.SetStereoMatrix(deviceEye, kStereoMatrixExtraA, flippedView);
        device.SetStereoMatrix(deviceEye, kStereoMatrixCameraToWorld, inverseFlippedView);

        // The current viewport serves the eye when there is no VR device or it gives no eye
        // rectangle.
        RectInt viewport = device.GetViewport();
        Rectf eyeRect;
        if (vr != nullptr && vr->GetEyeViewport(eye, GetViewportRectForEye(eye), eyeRect))
        {
            const float width = static_cast<float>(device.GetActiveRenderTargetWidth());
            const float height = static_cast<float>(device.GetActiveRenderTargetHeight());
            Rectf pixels(eyeRect.x * width, eyeRect.y * height, eyeRect.width * width, eyeRect.height * height);
            const float scale = vr->GetRenderScale();
            // Only the size is divided, not the position: half of a 2000 pixel target is 1000, and
            // a render scale of 1.25 makes it 800.
            if (applyScale && scale > 0.0f)
                pixels.width /= scale, pixels.height /= scale;
            // Rounded up so that a partly covered pixel is kept, then limited to the target's
            // size: 1000.5 becomes 1001.
            pixels.width = std::min(std::ceil(pixels.width), width);
            pixels.height = std::min(std::ceil(pixels.height), height);
            viewport = RoundRectfToDeviceRect(pixels);
        }
        device.SetStereoViewport(deviceEye, viewport);
    }
    return true;
}

void Camera::EndStereoRendering(GfxDevice& device, ShaderGlobalContext& context, uint32_t renderFlags)
{
    // The device's own mode decides whether there is anything to end, so a call without an active
    // stereo mode changes no keyword.
    if (device.GetDeviceFlags().singlePassStereo == 0)
        return;
    device.SetSinglePassStereo(0);
    if ((renderFlags & kRenderFlagStereoInstancing) != 0)
        context.keywords.Disable(kShaderKeywordStereoInstancingOn);
    else if ((renderFlags & kRenderFlagMultiView) != 0)
        context.keywords.Disable(kShaderKeywordStereoMultiviewOn);
    else
        context.keywords.Disable(kShaderKeywordSinglePassStereo);
}
