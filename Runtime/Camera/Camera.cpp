// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Serves twice in CheckConsistency: as the lowest near plane of a perspective camera and as the
// smallest gap kept between near and far.
constexpr float kMinNearClip = 0.01f;
// Both field of view bounds are in degrees and are shared by SetFieldOfView and CheckConsistency,
// so set values and loaded values end up in the same range.
constexpr float kMinFieldOfView = 0.00001f;
constexpr float kMaxFieldOfView = 179.0f;
constexpr float kRadToDeg = 57.29577951308232f;

// The named global "Managers"/"AllCameras": every camera alive. Allocated on first use.
dynamic_array<Camera*>* s_AllCameras = nullptr;

// The destructor frees the list when its last camera leaves, so a reference taken here must not be
// held across the destruction of a camera. The walks over all cameras further down test
// s_AllCameras for null instead of calling this, which keeps them from allocating an empty list.
dynamic_array<Camera*>& AllCameras()
{
    if (s_AllCameras == nullptr)
        s_AllCameras = KORVA_NEW(dynamic_array<Camera*>, kMemCamera)(kMemCamera);
    return *s_AllCameras;
}

// The culling mask's stored form: a "BitField" of version 2 with one word, "m_Bits".
struct CameraCullingMaskField
{
    // Points at the camera's own mask, so reading and writing both work in place and nothing has
    // to be copied back after the transfer.
    uint32_t* bits;

    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The mask must be read before the version check below can widen it. As an example, a
        // version 1 value of 0x21 has bit 5 set and becomes 0xFFFF0021, while 0x01 stays as it is.
        transfer.Transfer(*bits, "m_Bits", kHiddenMetaFlag | kBitMaskMetaFlag);
        // Version 1 data with bit 5 set covered the upper 16 layers too.
        if (transfer.IsVersionAtMost(1) && (*bits & 0x20u) != 0)
            *bits |= 0xFFFF0000u;
    }
};

// Null when the camera has no game object or the object has no Transform. Callers have to cope
// with that: the view matrix falls back to a bare z flip, the velocity update stops, and
// registration uses the origin.
Transform* TransformOf(const Camera& camera)
{
    GameObject* object = camera.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}
} // namespace

// Rounds the edges and takes the size from their difference, instead of rounding the size itself.
// Two rectangles that share a positive edge therefore meet without a gap or overlap: x 0.4 with
// width 10.2 gives x 0 and width 11, and a neighbour starting at 10.6 starts at 11.
RectT<int> RoundRectfToRectInt(const Rectf& rect)
{
    auto floorLike = [](float value)
    {
        value += 0.5f;
        // The cast cuts toward zero, so negative values are moved down by almost one first to act
        // like a floor. For -3.2 the steps are -2.7, about -3.7, then -3.
        if (value < 0.0f)
            value += -0.99999994f;
        return static_cast<int>(value);
    };
    // Used for the right and bottom edges only. Unlike the left and top edges, a negative result
    // is held at 0, so a right edge at -6 counts as 0.
    auto edge = [](float value)
    {
        value += 0.5f;
        return value < 0.0f ? 0 : static_cast<int>(static_cast<unsigned>(value));
    };
    const int x = floorLike(rect.x);
    const int y = floorLike(rect.y);
    const int right = edge(rect.x + rect.width);
    const int bottom = edge(rect.y + rect.height);
    return RectT<int>(x, y, right - x, bottom - y);
}

// The matrices start as identity but with their dirty flags set, so the first getter call builds
// them from the fields. The viewport rectangle starts empty, which IsValidToRender refuses, until
// Reset, loaded data or SetNormalizedViewportRect fills it. The render loop and the render events
// are owned by the camera and deleted in its destructor.
Camera::Camera(MemLabelId label)
    : Behaviour(label), m_SensorSize(36.0f, 24.0f), m_LensShift(0.0f, 0.0f), m_FocalLength(50.0f),
      m_WorldToCameraMatrix(Matrix4x4f::identity), m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldToClipMatrix(Matrix4x4f::identity), m_NonObliqueProjectionMatrix(Matrix4x4f::identity), m_FieldOfView(60.0f),
      m_FieldOfViewBeforeVR(0.0f), m_CullingMatrix(Matrix4x4f::identity), m_TargetDisplay(0), m_TargetEye(3),
      m_ClearFlags(kCameraClearSkybox), m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f),
      m_NormalizedViewPortRect(0, 0, 0, 0), m_CullingMask(0xFFFFFFFFu), m_EventMask(0xFFFFFFFFu), m_Depth(0.0f),
      m_Velocity(0, 0, 0), m_LastPosition(0, 0, 0), m_OrthographicSize(5.0f), m_NearClip(0.3f), m_FarClip(1000.0f),
      m_RenderingPath(-1), m_LayerCullDistances{}, m_Aspect(1.0f), m_TransparencySortMode(0), m_TransparencySortAxis(0, 0, 1),
      m_UseDefaultTransparencySort(1), m_DepthTextureMode(0), m_OpaqueSortMode(0), m_TransparentUsesJitteredProjection(true),
      m_ClearStencilAfterLighting(false), m_ProjectionDirty(1), m_NonObliqueProjectionDirty(1), m_ImplicitWorldToCameraMatrix(1),
      m_ProjectionMatrixMode(kProjectionImplicit), m_ImplicitNonObliqueProjection(1), m_StereoViewMatrixMode(0),
      m_StereoProjectionFromDevice(1), m_ImplicitCullingMatrix(1), m_ImplicitAspect(1), m_Orthographic(false),
      m_OcclusionCulling(true), m_LayerCullSpherical(false), m_HDR(true), m_UsingHDR(false), m_AllowMSAA(true),
      m_AllowDynamicResolution(false), m_ForceIntoRT(false), m_StereoSeparation(0.022f), m_StereoConvergence(10.0f),
      m_CameraType(1), m_IsRendering(0), m_IsCulling(0), m_HasNonJitteredProjection(0),
      m_PreviousViewProjectionMatrix(Matrix4x4f::identity), m_NonJitteredViewProjectionMatrix(Matrix4x4f::identity),
      m_PhysicalFieldOfView(60.0f), m_PhysicalLensShift(0.0f, 0.0f), m_NonJitteredProjectionMatrix(Matrix4x4f::identity),
      m_RenderLoop(KORVA_NEW(RenderLoop, kMemCamera)()),
      m_RenderEvents(KORVA_NEW(RenderEventsContext, kMemCamera)(RenderEventsContext::kCameraEventCount))
{
    // The settings object may not exist yet, in which case the sort mode and axis from the
    // initialiser list stay. Reset reads the same two values again.
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    // Membership here runs from construction to destruction and does not depend on being
    // registered with the render manager, so disabled cameras are also reached when a target goes
    // away.
    AllCameras().push_back(this);
}

Camera::~Camera()
{
    // The context is released while the loop object still exists, since the call works on it.
    // After a normal CleanupBeforeDestroy this is the second release for the same loop.
    ReleaseRenderLoopContext(*m_RenderLoop);
    KORVA_DELETE(m_RenderLoop, kMemCamera);
    KORVA_DELETE(m_RenderEvents, kMemCamera);
    // Cameras that never ran their clean-up (destroyed without registration) still leave the global list.
    if (s_AllCameras != nullptr)
    {
        dynamic_array<Camera*>& cameras = *s_AllCameras;
        for (size_t i = 0; i < cameras.size(); ++i)
            if (cameras[i] == this)
            {
                // Overwrites the slot with the last entry instead of shifting the rest, so the
                // order is not kept: removing A from A, B, C leaves C, B. Indices given to
                // GetAllCamera can therefore mean another camera after a destruction.
                cameras[i] = cameras.back();
                cameras.pop_back();
                break;
            }
        // Gives the array back with the last camera. A camera made later allocates a new one
        // through AllCameras.
        if (cameras.empty())
        {
            KORVA_DELETE(s_AllCameras, kMemCamera);
            s_AllCameras = nullptr;
        }
    }
}

void Camera::CleanupBeforeDestroy()
{
    Behaviour::CleanupBeforeDestroy();
    RemoveAllCommandBuffers();
    // The target texture's surfaces go with the camera; the texture makes them again when something renders to it.
    if (Texture* target = GetTargetTexture(); target != nullptr && target->Is<RenderTexture>())
        static_cast<RenderTexture*>(target)->Release();
    ReleaseRenderLoopContext(*m_RenderLoop);
    ReleaseDepthTextures();
    // The shadow maps live in each render's culling results and are released when the render ends.
    if (GetInstanceID() != kInstanceIDNone)
    {
        // The renderer scenes and the LOD data are keyed by instance ID, so both are dropped only
        // for a camera that was given one.
        GetRendererSceneMap().Remove(GetInstanceID());
        if (LODManager* lods = GetLODManagerPtr())
            lods->RemoveCameraLODData(GetInstanceID());
    }
}

// Writes the default values straight into the fields and marks the projections dirty once at the
// end instead of going through the setters. The viewport becomes the full target here, unlike in
// the constructor. The culling mask, the target texture and the depth texture mode are not touched
// by this body.
void Camera::Reset()
{
    Behaviour::Reset();
    m_FocalLength = 50.0f;
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    m_UseDefaultTransparencySort = 1;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_FieldOfViewBeforeVR = 0.0f;
    m_ClearFlags = kCameraClearSkybox;
    // Has to follow the writes to the clip planes, size, angle, aspect and mode above, or a getter
    // could hand out a matrix built from the old values.
    MarkProjectionsDirty();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
}

// Brings fields that were written directly, such as loaded ones, into the ranges the projection
// code relies on. The setters for the clip planes store their value unchecked, so this is where
// near and far are corrected.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    // Near is corrected before far because the far limit is built on it. A perspective camera with
    // near 0 and far 0.005 ends with near 0.01 and far 0.02. Orthographic cameras may keep a zero
    // or negative near plane.
    if (!m_Orthographic && m_NearClip < kMinNearClip)
        m_NearClip = kMinNearClip;
    if (m_FarClip < m_NearClip + kMinNearClip)
        m_FarClip = m_NearClip + kMinNearClip;
    // An orthographic camera supports only the implicit projection, so a stored physical or
    // explicit mode is dropped here.
    if (m_Orthographic)
    {
        m_ProjectionMatrixMode = kProjectionImplicit;
        m_ImplicitNonObliqueProjection = 1;
    }
    else
    {
        if (m_ProjectionMatrixMode == kProjectionPhysical)
        {
            // The physical formulas divide by the sensor width and by a focal length derived from
            // its height, so neither side may reach zero.
            m_SensorSize.x = std::max(m_SensorSize.x, 0.1f);
            m_SensorSize.y = std::max(m_SensorSize.y, 0.1f);
            if (m_ImplicitAspect != 0)
                ResetAspect();
            // ResetAspect already does this in physical mode, but it runs only for an implicit
            // aspect. This call covers a camera whose aspect was fixed by SetAspect.
            UpdatePhysicalProperties();
        }
        if (m_ProjectionMatrixMode == kProjectionImplicit || m_ProjectionMatrixMode == kProjectionPhysical)
            m_ImplicitNonObliqueProjection = 1;
    }
    // Also catches NaN: a comparison with NaN is false, so it becomes the lower bound.
    if (!(m_FieldOfView >= kMinFieldOfView))
        m_FieldOfView = kMinFieldOfView;
    else if (m_FieldOfView > kMaxFieldOfView)
        m_FieldOfView = kMaxFieldOfView;
}

void Camera::AwakeAfterLoad(int32_t awakeMode)
{
    // Read before the base call, because that call can change the registration. Only a camera
    // registered both before and after it needs to be inserted again, since one registered during
    // the call has just been placed with its loaded values.
    const bool wasRegistered = IsRegistered();
    Behaviour::AwakeAfterLoad(awakeMode);
    if ((awakeMode & 1) == 0 && wasRegistered && IsRegistered())
        ReinsertInRenderManager();
    // Loading writes the fields without the setters, so the cached matrices may still belong to
    // the old values.
    MarkProjectionsDirty();
    if (m_ImplicitAspect != 0)
        ResetAspect();
}

void Camera::RegisterWithManagers()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    if (m_ImplicitAspect != 0)
        ResetAspect();
    Transform* transform = TransformOf(*this);
    // Starts the velocity from the present position. Otherwise the first UpdateVelocity would
    // report the jump from an old position, or from the origin, as motion.
    m_LastPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    m_Velocity = Vector3f(0, 0, 0);
    // Comes after the aspect is settled, because it builds the projection and stores it as the
    // previous frame's matrix.
    InitializeMotionVectorMatrices();
}

void Camera::UnregisterFromManagers()
{
    GetRendererSceneMap().Clear(GetInstanceID());
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

// Removing and adding makes the manager place the camera anew from its present state, so callers
// store the new depth or target before calling this. It does nothing for a camera that is not
// registered.
void Camera::ReinsertInRenderManager()
{
    if (!IsRegistered())
        return;
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        manager->RemoveCamera(this);
        manager->AddCamera(this);
    }
}

// Stores the value without a range check. CheckConsistency corrects it later, and until then
// IsValidToRender refuses a camera whose far plane is not beyond its near plane.
void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionsDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionsDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionsDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    // An unchanged value must return early: the lines below drop an explicit or physical
    // projection, and setting the same value again should not cost the caller its matrix.
    if (m_Orthographic == orthographic)
        return;
    m_ProjectionMatrixMode = kProjectionImplicit;
    m_Orthographic = orthographic;
    MarkProjectionsDirty();
    if (orthographic)
        m_ImplicitNonObliqueProjection = 1;
}

void Camera::SetFieldOfView(float degrees)
{
    // While VR drives the angle the call changes nothing and only warns.
    if (IsFieldOfViewControlledByVR())
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Cannot set field of view on camera with name '%s' while VR is enabled.",
                             GetName());
        return;
    }
    // Outside (0, 180) the projection mirrors or degenerates. NaN passes the clamp and is reported when culling.
    m_FieldOfView = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    MarkProjectionsDirty();
    // Keeps the focal length in step with the new angle, the reverse of UpdatePhysicalProperties:
    // half the sensor height over the tangent of half the angle. With a sensor height of 24 and 60
    // degrees this is 12 / 0.577, about 20.8. The constant turns degrees into radians.
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        m_FocalLength = m_SensorSize.y * 0.5f / std::tan(m_FieldOfView * 0.017453292f * 0.5f);
}

// Switching to the explicit mode keeps the matrix built last, because BuildProjection writes
// nothing in that mode. Switching to the physical mode derives the angle and shift from the sensor
// values stored so far.
void Camera::SetProjectionMatrixMode(int32_t mode)
{
    m_ProjectionMatrixMode = mode;
    MarkProjectionsDirty();
    if (mode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

// Outside the physical mode the size is only stored and takes effect when SetProjectionMatrixMode
// selects that mode. The lens shift and focal length setters below follow the same rule.
void Camera::SetSensorSize(const Vector2f& size)
{
    m_SensorSize = size;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

void Camera::SetLensShift(const Vector2f& shift)
{
    m_LensShift = shift;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

// In physical mode the stored value may change at once, as UpdatePhysicalProperties clamps it to
// the range that the sensor height allows.
void Camera::SetFocalLength(float focalLength)
{
    m_FocalLength = focalLength;
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

// Fixes the aspect: with the implicit flag cleared, changes of viewport or target no longer
// recompute it until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = 0;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

// Takes the aspect from the viewport in pixels after clipping to the target, not from the target
// itself. A rectangle of half the width on a 1920 by 1080 target gives 960 / 1080, about 0.89. A
// height of zero gives 1 instead of a division by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = 1;
    MarkProjectionsDirty();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    // Stored first, because ResetAspect reads the rectangle through GetScreenViewportRect.
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect != 0)
        ResetAspect();
    if (m_ProjectionMatrixMode == kProjectionPhysical)
        UpdatePhysicalProperties();
}

// Derives the angle and shift of the physical mode from sensor size, focal length, lens shift and
// aspect. It has to run again after a change to one of these while that mode is active.
void Camera::UpdatePhysicalProperties()
{
    const float halfHeight = m_SensorSize.y * 0.5f;
    // These bounds are the field of view limits expressed as focal lengths: the lower one
    // corresponds to 179 degrees, the upper one to 0.00001 degrees. For a sensor height of 24 the
    // shortest focal length is 12 / 114.588, about 0.105.
    m_FocalLength = std::clamp(m_FocalLength, halfHeight / 114.58831f, halfHeight / 0.00000008726646f);
    // The factor is twice 180 / pi, so it doubles the half angle and converts it to degrees in one
    // step. Sensor height 24 with focal length 50 gives atan(0.24), about 27 degrees.
    m_FieldOfView = std::atan(halfHeight / m_FocalLength) * 114.59156f;
    MarkProjectionsDirty();
    // The vertical shift is relative to the sensor height, but the view shows a height that
    // follows from the sensor width and the aspect. For a 36 by 24 sensor at 16:9 the shift is
    // scaled by 1.778 * 24 / 36, about 1.19.
    m_PhysicalLensShift = Vector2f(m_LensShift.x, m_LensShift.y * m_Aspect * m_SensorSize.y / m_SensorSize.x);
    // The sensor width fills the view width, so the visible height is the width over the aspect:
    // 36 / 1.778 is 20.25, which at focal length 50 gives about 22.9 degrees against the 27 of the
    // full sensor height. BuildProjection repeats this formula, so both must change together.
    m_PhysicalFieldOfView = 2.0f * std::atan((m_SensorSize.x / m_Aspect) * 0.5f / m_FocalLength) * kRadToDeg;
}

// Returns to the projection built from the fields. A camera in physical mode leaves that mode as
// well, not only one with an explicit matrix.
void Camera::ResetProjectionMatrix()
{
    m_ProjectionMatrixMode = kProjectionImplicit;
    MarkProjectionsDirty();
    m_ImplicitNonObliqueProjection = 1;
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    // Keeps the rule that a mode stored here never asks for motion vectors without depth: the
    // missing flag is added and the request is still accepted.
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        KORVA_WARNING_OBJECT(
            GetInstanceID(),
            "Motion vectors require depth texture for camera with name '%s'. Adding this flag to depthTextureMode.", GetName());
        mode |= kDepthTextureDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    ReinsertInRenderManager();
}

// Looks the texture up by its stored ID on each call, so an ID that resolves to nothing, or to an
// object that is not a texture, gives null. HasTarget tests the ID itself and can still answer
// true in that case.
Texture* Camera::GetTargetTexture() const
{
    Object* object = InstanceIDToObject(m_TargetTexture.GetInstanceID());
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

void Camera::SetTargetTexture(Texture* texture)
{
    // The texture's surfaces (made here when still missing), or the back buffer's.
    RenderTexture* renderTexture =
        texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
    if (renderTexture != nullptr && !renderTexture->IsCreated())
        renderTexture->Create();
    RenderSurfaceBase* color = renderTexture != nullptr ? renderTexture->GetColorSurface() : nullptr;
    // Passes one colour slot even without a render texture. A null colour and a null depth surface
    // then stand for the back buffer, and a texture that is not a RenderTexture is stored with
    // null surfaces too.
    SetTargetBuffersImpl(texture, 1, &color, renderTexture != nullptr ? renderTexture->GetDepthSurface() : nullptr,
                         &renderTexture);
    m_UsesExplicitDepthBuffer = 0;
}

// Common end of the target setters. After the clamp, colors must hold at least count entries,
// whereas colorTextures may be null when no owning textures are known.
void Camera::SetTargetBuffersImpl(Texture* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  RenderTexture* const* colorTextures)
{
    count = std::clamp(count, 0, kMaxTargetColorBuffers);
    const InstanceID id = texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
    // With a texture its ID alone decides whether anything changes. Without one the ID is none for
    // every set of explicit surfaces, so count, depth and each colour surface are compared as
    // well.
    if (m_TargetTexture.GetInstanceID() == id &&
        (texture != nullptr || (count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer &&
                                std::equal(colors, colors + count, m_TargetColorBuffers))))
        return;
    // Noted before the store: a camera that retargets itself while it renders keeps its place in its stack.
    const RenderManager* manager = IsRegistered() ? GetRenderManagerPtr() : nullptr;
    const bool wasCurrent = manager != nullptr && manager->GetCurrentCameraID() == GetInstanceID();
    // Has to be read before the store below, because HasTarget looks at the very fields that are
    // about to change.
    const bool hadTarget = HasTarget();
    m_TargetTexture = DeclaredPPtr<Texture, kRenderTextureReferenceName>(id);
    m_CurrentTargetTexture = texture;
    // Runs over every slot, not just the given ones, so surfaces and textures from an earlier,
    // larger set do not stay behind.
    for (int i = 0; i < kMaxTargetColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    // Only valid after the stores above, as the viewport size is now read from the new target.
    if (m_ImplicitAspect != 0)
        ResetAspect();
    // The stack being rendered draws into the new target; moving lists waits for the next frame.
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStackState() : nullptr;
    // The override is for the camera the manager is rendering right now, and only when it goes
    // from one target to another or renders standalone. A switch to or from the back buffer inside
    // a stack falls through to the reinsertion below.
    if (stack != nullptr && m_IsRendering != 0 && wasCurrent && (hadTarget || m_IsStandaloneRendering != 0) && HasTarget())
    {
        stack->SetTargetOverride(texture);
        return;
    }
    ReinsertInRenderManager();
}

// Explicit surfaces count as a target only when the texture owning the first colour surface is
// known. Surfaces given without it leave this false.
bool Camera::HasTarget() const
{
    return m_TargetTexture.GetInstanceID() != kInstanceIDNone || m_TargetColorTextures[0] != nullptr;
}

// Reads a plain pointer instead of looking up an ID. It stays valid because
// OnTargetTextureDestroyed and OnTargetSurfaceReleased clear it in each camera that holds the
// texture.
RenderTexture* Camera::GetCurrentTargetRenderTexture() const
{
    Texture* target = m_CurrentTargetTexture;
    return target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
}

void Camera::OnTargetTextureDestroyed(RenderTexture& texture)
{
    // The running stack lets go of the texture first, before the loop below changes the cameras'
    // targets.
    if (const RenderManager* manager = GetRenderManagerPtr())
        if (CameraStackRenderingState* stack = manager->GetCurrentCameraStackState())
            stack->ForgetTargetTexture(texture);
    if (s_AllCameras == nullptr)
        return;
    // Clearing a target reorders the render manager's lists, never the camera array: a copy is not needed.
    for (Camera* camera : *s_AllCameras)
    {
        if (camera->m_TargetTexture.GetInstanceID() != texture.GetInstanceID())
        {
            if (camera->m_CurrentTargetTexture == &texture)
                camera->m_CurrentTargetTexture = nullptr;
            // Explicit surfaces keep no pointer to a texture that is going away.
            for (RenderTexture*& owner : camera->m_TargetColorTextures)
                if (owner == &texture)
                    owner = nullptr;
            continue;
        }
        // The stored ID still names the texture, so the early return in SetTargetBuffersImpl does
        // not apply: the surfaces are cleared and a registered camera is placed again as one that
        // draws to the back buffer. Disabled cameras lose the target too, just without the error.
        camera->SetTargetTexture(nullptr);
        if (camera->GetEnabled())
            KORVA_ERROR_OBJECT(camera->GetInstanceID(), "Releasing render texture that is set as Camera.targetTexture!");
    }
}

// Unlike the destruction of a texture, a release keeps the stored target ID, since the texture can
// make its surfaces again. Only the surface pointers and the current target are dropped.
void Camera::OnTargetSurfaceReleased(RenderSurfaceBase* surface, RenderTexture& texture)
{
    if (s_AllCameras == nullptr)
        return;
    for (Camera* camera : *s_AllCameras)
    {
        RenderSurfaceBase* const* colors = camera->m_TargetColorBuffers;
        // The null test matters because unused slots are null too: without it a null surface would
        // match nearly every camera.
        const bool bound = surface != nullptr &&
                           (surface == camera->m_TargetDepthBuffer ||
                            std::find(colors, colors + kMaxTargetColorBuffers, surface) != colors + kMaxTargetColorBuffers);
        const bool targeted = camera->m_TargetTexture.GetInstanceID() == texture.GetInstanceID();
        if (bound || targeted)
        {
            // Every surface goes, not only the first: none may be bound again once released.
            std::fill(std::begin(camera->m_TargetColorBuffers), std::end(camera->m_TargetColorBuffers), nullptr);
            camera->m_TargetDepthBuffer = nullptr;
            // One null colour slot and no depth is the same state that SetTargetTexture leaves for
            // a null texture.
            camera->m_TargetColorBufferCount = 1;
        }
        // The current target is taken again from the stored target when the camera next renders.
        if (camera->m_CurrentTargetTexture == &texture)
            camera->m_CurrentTargetTexture = nullptr;
        // Warns only for surfaces that were bound without a stored target texture. A camera with a
        // stored target can find its surfaces again through it, so its release passes silently.
        if (bound && camera->m_TargetTexture.GetInstanceID() == kInstanceIDNone && camera->GetEnabled())
            KORVA_WARNING_OBJECT(camera->GetInstanceID(),
                                 "Releasing a render texture which is being used as a camera target (via "
                                 "Camera.SetTargetBuffers) for camera with name '%s'.",
                                 camera->GetName());
    }
}

void Camera::OnDisplayDisconnected(int displayIndex, const RenderSurfaceBase* colorSurface, const RenderSurfaceBase* depthSurface)
{
    if (s_AllCameras == nullptr)
        return;
    // Null surfaces are refused first, or a display without a depth surface would match each
    // target that has none.
    const auto isDisplaySurface = [colorSurface, depthSurface](const RenderSurfaceBase* surface)
    { return surface != nullptr && (surface == colorSurface || surface == depthSurface); };
    for (Camera* camera : *s_AllCameras)
    {
        // The stored target counts too: a released surface leaves the current target empty until the next render.
        Texture* stored = camera->GetTargetTexture();
        const RenderTexture* target = camera->GetCurrentTargetRenderTexture();
        if (target == nullptr && stored != nullptr && stored->Is<RenderTexture>())
            target = static_cast<const RenderTexture*>(stored);
        // A negative index switches the display test off, leaving the surface comparison as the
        // only criterion.
        const bool drawsToDisplay = displayIndex >= 0 && camera->m_TargetDisplay == displayIndex;
        const bool drawsToSurface =
            target != nullptr && (isDisplaySurface(target->GetColorSurface()) || isDisplaySurface(target->GetDepthSurface()));
        // Only the target is cleared. The camera keeps its display number.
        if (drawsToDisplay || drawsToSurface)
            camera->SetTargetTexture(nullptr);
    }
}

bool Camera::IsValidToRender() const
{
    const Rectf& viewport = m_NormalizedViewPortRect;
    // NaN passes every comparison below unnoticed, and an infinite value makes the matrices NaN: neither renders.
    for (float value : {viewport.x, viewport.y, viewport.width, viewport.height, m_NearClip, m_FarClip,
                        m_Orthographic != 0 ? m_OrthographicSize : m_FieldOfView})
        if (!std::isfinite(value))
            return false;
    // An explicit projection that cannot be inverted has no frustum to cull or convert with.
    if (m_ProjectionMatrixMode == kProjectionExplicit)
    {
        // The matrix can be read directly, without the getter, because an explicit projection is
        // stored whole and is not rebuilt from the fields.
        const float determinant = m_ProjectionMatrix.GetDeterminant();
        if (!std::isfinite(determinant) || determinant == 0.0f)
            return false;
    }
    if (viewport.width <= 0.00001f || viewport.height <= 0.00001f)
        return false;
    // The rectangle must overlap the unit square by more than an edge. With x -0.5, a width of 0.5
    // ends at 0 and is refused, while 0.6 leaves a visible strip. The next test does the same
    // vertically.
    if (viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f)
        return false;
    if (viewport.y >= 1.0f || viewport.y + viewport.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // Takes the size without its sign, so a negative orthographic size is accepted and only one
    // close to zero is refused.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    // Rebuilt on every call because a moving transform sets no dirty flag on the camera. The
    // reference returned is to a cache that a later call overwrites.
    if (m_ImplicitWorldToCameraMatrix != 0)
    {
        Matrix4x4f flip;
        // The transform looks along +z but camera space looks along -z. A point 5 units in front
        // has local z 5 and camera z -5. The flip is the left factor, so it acts after the
        // world-to-local matrix, which leaves the object's scale out.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = TransformOf(*this);
        m_WorldToCameraMatrix = transform != nullptr ? MatrixProduct(flip, transform->GetWorldToLocalMatrixNoScale()) : flip;
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    // From here on the transform no longer drives the view matrix, since the getter rebuilds it
    // only while this flag is set.
    m_ImplicitWorldToCameraMatrix = 0;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// Writes nothing in explicit mode. That is what lets a matrix given to SetProjectionMatrix survive
// a later change of clip plane or aspect that marks the projections dirty.
void Camera::BuildProjection(Matrix4x4f& out) const
{
    if (m_ProjectionMatrixMode == kProjectionPhysical)
    {
        const float fov = 2.0f * std::atan((m_SensorSize.x / m_Aspect) * 0.5f / m_FocalLength) * kRadToDeg;
        out.SetPerspective(fov, m_Aspect, m_NearClip, m_FarClip);
        // Must follow SetPerspective, which fills the matrix. Clip space spans -1 to 1, so the
        // factor 2 makes a shift of 1 equal to one full view width; the next line does the same
        // for the height, with the correction for sensor and aspect.
        out.m_Data[8] = 2.0f * m_LensShift.x;
        out.m_Data[9] = 2.0f * m_LensShift.y * m_Aspect * m_SensorSize.y / m_SensorSize.x;
    }
    else if (m_ProjectionMatrixMode == kProjectionImplicit)
    {
        if (m_Orthographic)
        {
            // The size is half the visible height: size 5 with aspect 2 covers -10 to 10 across
            // and -5 to 5 up.
            const float size = m_OrthographicSize;
            out.SetOrtho(-size * m_Aspect, size * m_Aspect, -size, size, m_NearClip, m_FarClip);
        }
        else
            out.SetPerspective(GetFieldOfView(), m_Aspect, m_NearClip, m_FarClip);
    }
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // The setters only raise the flag, so several changes in a row cost one rebuild, done at the
    // next read.
    if (m_ProjectionDirty != 0)
    {
        BuildProjection(m_ProjectionMatrix);
        m_ProjectionDirty = 0;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ProjectionMatrixMode = kProjectionExplicit;
    m_ProjectionDirty = 0;
    // These two elements tie depth to x and y. When both are zero the near plane is square to the
    // view axis, so the matrix also serves as the non-oblique one. An oblique matrix leaves the
    // previous non-oblique projection in place, for code that needs depth without the tilt.
    if (matrix.m_Data[2] == 0.0f && matrix.m_Data[6] == 0.0f)
    {
        m_ImplicitNonObliqueProjection = 0;
        m_NonObliqueProjectionMatrix = matrix;
    }
}

const Matrix4x4f& Camera::GetNonObliqueProjectionMatrix() const
{
    // Has a dirty flag of its own, because either getter may run first and must not mark the
    // other's cache as fresh.
    if (m_ImplicitNonObliqueProjection != 0 && m_NonObliqueProjectionDirty != 0)
    {
        BuildProjection(m_NonObliqueProjectionMatrix);
        m_NonObliqueProjectionDirty = 0;
    }
    return m_NonObliqueProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // Not cached across calls, since the view half can change without notice. The projection
    // stands on the left, so the view matrix is applied first.
    m_WorldToClipMatrix = MatrixProduct(GetProjectionMatrix(), GetWorldToCameraMatrix());
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    // Follows the camera's own matrices until SetCullingMatrix supplies one, which then stays
    // fixed while the camera moves. ResetCullingMatrix only sets the flag, and the next call here
    // recomputes the value.
    if (m_ImplicitCullingMatrix != 0)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = 0;
}

void Camera::ResetCullingMatrix()
{
    m_ImplicitCullingMatrix = 1;
}

// In implicit mode the field is exact. In the other modes the near distance is recovered from the
// matrix, which may have been supplied from outside and need not agree with the field.
float Camera::GetProjectionNear() const
{
    if (m_ProjectionMatrixMode == kProjectionImplicit)
        return m_NearClip;
    const float* m = GetProjectionMatrix().m_Data;
    // The extraction below holds only for a straight, centred projection. Any shear, oblique or
    // shift term, such as a physical lens shift, falls back to the field.
    if (m[1] != 0.0f || m[2] != 0.0f || m[4] != 0.0f || m[6] != 0.0f || m[8] != 0.0f || m[9] != 0.0f)
        return m_NearClip;
    // The near plane is the sum of the fourth and third matrix rows, and dividing by the length of
    // its normal gives a distance. With near 0.3 and far 1000, elements 10 and 14 are about
    // -1.0006 and -0.6002, so the result is 0.6002 / 2.0006, which is 0.3.
    const float x = m[3] + m[2], y = m[7] + m[6], z = m[11] + m[10];
    return -(m[15] + m[14]) / std::sqrt(x * x + y * y + z * z);
}

float Camera::GetProjectionFar() const
{
    if (m_ProjectionMatrixMode == kProjectionImplicit)
        return m_FarClip;
    const float* m = GetProjectionMatrix().m_Data;
    if (m[1] != 0.0f || m[2] != 0.0f || m[4] != 0.0f || m[6] != 0.0f || m[8] != 0.0f || m[9] != 0.0f)
        return m_FarClip;
    // The far plane is the fourth row minus the third. With the same example z is about 0.0006 and
    // the numerator about 0.6002, which gives 1000.
    const float x = m[3] - m[2], y = m[7] - m[6], z = m[11] - m[10];
    return (m[15] - m[14]) / std::sqrt(x * x + y * y + z * z);
}

// An orthographic view has the same size at any distance. For perspective, 60 degrees at distance
// 10 gives a height of 2 * 10 * tan(30), about 11.55, and the width follows from the aspect. An
// explicit matrix is not consulted; the fields are used.
Vector2f Camera::GetFrustumSizeAtDistance(float distance) const
{
    double height;
    if (m_Orthographic)
        height = 2.0 * m_OrthographicSize;
    else
    {
        const double fov = m_ProjectionMatrixMode == kProjectionPhysical ? m_PhysicalFieldOfView : m_FieldOfView;
        height = 2.0 * distance * std::tan(fov * 0.5 / static_cast<double>(kRadToDeg));
    }
    return Vector2f(static_cast<float>(height * m_Aspect), static_cast<float>(height));
}

// The viewport in pixels, clipped to the target. The size comes from the target texture, else the
// first explicit colour surface, else the screen; with none of these it is zero and the result is
// empty.
Rectf Camera::GetScreenViewportRect() const
{
    float width = 0.0f;
    float height = 0.0f;
    if (const Texture* target = GetTargetTexture())
    {
        width = static_cast<float>(target->GetDataWidth());
        height = static_cast<float>(target->GetDataHeight());
    }
    else if (const RenderSurfaceBase* color = m_TargetColorBuffers[0])
    {
        // Explicit target buffers without a texture: the surface's own size, the back buffer's included.
        width = static_cast<float>(color->width);
        height = static_cast<float>(color->height);
        if (!color->isBackBuffer && (color->flags & kSurfaceDynamicallyScalable) != 0)
        {
            const ScalableBufferManager& scaler = GetScalableBufferManager();
            // Rounds up, so a scaled size covers a partial last pixel: 1001 at a factor of 0.5
            // becomes 501.
            width = std::ceil(width * scaler.GetWidthScaleFactor());
            height = std::ceil(height * scaler.GetHeightScaleFactor());
        }
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
    }
    const Rectf& v = m_NormalizedViewPortRect;
    Rectf rect(v.x * width, v.y * height, v.width * width, v.height * height);
    const float x = std::max(rect.x, 0.0f);
    const float y = std::max(rect.y, 0.0f);
    // The right edge is worked out from the unclipped x, so rect.x may only be replaced
    // afterwards. On a target 1000 wide, x -0.25 with width 1 spans -250 to 750 and becomes x 0,
    // width 750. A rectangle wholly outside gets size 0 instead of a negative one.
    rect.width = std::max(std::min(rect.x + rect.width, width) - x, 0.0f);
    rect.height = std::max(std::min(rect.y + rect.height, height) - y, 0.0f);
    rect.x = x;
    rect.y = y;
    return rect;
}

void Camera::InitializeMotionVectorMatrices()
{
    // Adjusted for the device like the motion-vector pass's matrices, so an unmoved camera's first frame has no
    // camera motion. Without a device (headless set-up) the plain projection stands in.
    Matrix4x4f projection = GetProjectionMatrix();
    const bool reversed = GetGraphicsCaps().usesReverseZ != 0;
    if (IsGfxDevice())
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, reversed, !reversed);
    m_PreviousViewProjectionMatrix = MatrixProduct(projection, GetWorldToCameraMatrix());
    // Previous and current start out equal, so their difference shows no motion until the camera
    // moves.
    m_NonJitteredViewProjectionMatrix = m_PreviousViewProjectionMatrix;
    m_HasNonJitteredProjection = 0;
    if (!GetStereoEnabled())
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f eyeProjection = GetStereoProjectionMatrix(eye);
        if (IsGfxDevice())
            GetGfxDevice().CalculateDeviceProjectionMatrix(eyeProjection, reversed, !reversed);
        m_StereoPreviousViewProjectionMatrices[eye] = MatrixProduct(eyeProjection, GetStereoViewMatrix(eye));
        m_StereoNonJitteredViewProjectionMatrices[eye] = m_StereoPreviousViewProjectionMatrices[eye];
        m_HasStereoNonJitteredProjection[eye] = 0;
    }
}

// Has to run before the new frame's non-jittered matrix is stored. Run after it, previous and
// current would be equal and camera motion would vanish from the motion vectors.
void Camera::StorePreviousViewProjection()
{
    m_PreviousViewProjectionMatrix = m_NonJitteredViewProjectionMatrix;
    if (GetStereoEnabled())
        for (int eye = 0; eye < 2; ++eye)
            m_StereoPreviousViewProjectionMatrices[eye] = m_StereoNonJitteredViewProjectionMatrices[eye];
}

void Camera::UpdateVelocity()
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the velocity becomes zero, yet the position below is still recorded.
    // With an inverse delta of 60, a move of 0.5 units gives a velocity of 30 units per second.
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

// One routine serves reading, writing, remapping and type trees. The order of the fields and the
// alignment points are part of the binary layout, and the names, spaces and odd capitals included,
// are the keys in type-tree data, so changing either breaks stored cameras unless the version or a
// name conversion handles it.
template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_ProjectionMatrixMode, "m_projectionMatrixMode");
    transfer.Align();
    transfer.Transfer(m_SensorSize, "m_SensorSize");
    transfer.Transfer(m_LensShift, "m_LensShift");
    transfer.Transfer(m_FocalLength, "m_FocalLength", kNotAnimatableMetaFlag);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kNotAnimatableMetaFlag);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // Wraps the mask so that it is stored as a BitField with its own version instead of a bare
    // integer, which is also where old masks are widened.
    CameraCullingMaskField cullingMask{&m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kNotAnimatableMetaFlag);
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kNotAnimatableMetaFlag);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kNotAnimatableMetaFlag);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

// Transfer is a template defined in this file, so these overrides are what instantiates it, one
// per transfer type.
void Camera::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Camera::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Camera::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void Camera::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Camera::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
// The render manager lives as long as the camera class: cameras register with it from their first activation.
void InitializeCameraClass()
{
    // The manager must exist before the next line can hand it the render function.
    InitializeRenderManager();
    GetRenderManager().SetCameraRenderFunction(&RenderCameraFromPass, nullptr);
    InstallCameraHooks();
    Camera::CreateAnimationBinding();
}

// After every object is gone: the manager, then the per-camera lists and the renderer scene.
void CleanupCameraClass()
{
    Camera::DestroyAnimationBinding();
    RemoveCameraHooks();
    ClearBlitMaterials();
    ClearCubemapFilterMaterials();
    CleanupRenderManager();
    DestroyRendererSceneMap();
    DestroyRendererScene();
    DestroySpareSharedRendererScene();
}
} // namespace

void RegisterCameraClass()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<Camera, Behaviour>(kCameraClassID, "Camera", "", "Core", kTypeConcrete);
    // Both callbacks have to be in the record before it is passed to RegisterType.
    record.initializeClass = &InitializeCameraClass;
    record.cleanupClass = &CleanupCameraClass;
    GetTypeRegistry().RegisterType(record);
    // Lets data that carries the field under the first name load into the one Transfer uses.
    RegisterFieldNameConversion("Camera", "is ortho graphic", "orthographic");
}

// Answers 0 when no camera exists, as the list itself is then not allocated.
int GetAllCameraCount()
{
    return s_AllCameras != nullptr ? static_cast<int>(s_AllCameras->size()) : 0;
}

// The index must lie between 0 and GetAllCameraCount minus 1, which also means at least one camera
// must exist. Nothing is checked here.
Camera* GetAllCamera(int index)
{
    return (*s_AllCameras)[index];
}
