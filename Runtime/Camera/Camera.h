// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera component (class ID 20): lens and projection settings, viewport, target, layer masks, clear settings
// and rendering path, the matrices derived from them, and the camera's life in the render manager's lists (an
// enabled camera on an active game object is registered there). Culling and rendering read it. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class CullResults;
class GfxDevice;
class GameObject;
class GenericPropertyBinding;
class Material;
class RenderBufferManager;
class RenderTexture;
struct RenderSurfaceBase;
class Shader;
class SharedRendererScene;
class Texture;
struct ImageFilter;
struct ImageFilterLists;
class RenderEventsContext;
class RenderingCommandBuffer;

// The camera's rendering events: where its command buffers run.
enum CameraEvent : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
};
struct Ray;
struct RenderLoop;
struct SceneCullingParameters;
struct ShaderGlobalContext;

inline constexpr int kCameraClassID = 20;

inline constexpr char kRenderTextureReferenceName[] = "PPtr<RenderTexture>";
inline constexpr char kCameraShaderReferenceName[] = "PPtr<Shader>";

// m_ProjectionMatrixMode values.
enum CameraProjectionMode : int32_t
{
    kProjectionExplicit = 0,
    kProjectionImplicit = 1,
    kProjectionPhysical = 2,
};

// m_ClearFlags values.
enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

// m_DepthTextureMode bits.
enum CameraDepthTextureMode : uint32_t
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

// Render flags passed down one camera render.
enum CameraRenderFlags : uint32_t
{
    kRenderFlagPostSceneEvenWhenDisabled = 1,
    kRenderFlagSinglePassStereo = 2,
    kRenderFlagActivateTarget = 4,
    kRenderFlagStandaloneKeepState = 0x10,
    kRenderFlagNoScriptCallbacks = 0x40,
    kRenderFlagStereoInstancing = 0x100,
    kRenderFlagMultiView = 0x200,
};
/// The render flag of single-pass stereo mode `mode` (1 side by side, 2 instancing, 3 multi-view); 0 for others.
uint32_t GetStereoRenderFlagOfMode(int mode);

// The matrices a camera render installs.
struct CameraRenderMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float stereoSeparation;
};

// Save and restore record of temporary matrix overrides.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f nonObliqueProjection;
    uint8_t implicitWorldToCamera;
    int32_t projectionMatrixMode;
    uint8_t implicitNonObliqueProjection;
};

/// Clears the rectangle of the active target the way a camera of clear kind `kind` asks: 1 skybox (depth and
/// stencil only when a skybox material is present, else everything), 2 everything, 3 depth and stencil, 4
/// nothing; `colorOnly` drops depth and stencil. Scissored to the rectangle, depth 1, stencil 0. Main thread.
void ClearCamera(uint32_t kind, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect);
/// The projection with its depth range replaced by [near, far] (perspective or orthographic form).
Matrix4x4f AdjustDepthRange(const Matrix4x4f& matrix, float zNear, float zFar);

/// Projects a world point into the integer viewport: (x, y) in pixels, z = its distance in front of the camera
/// along the view direction (the negated third column of `cameraToWorld`). False with (0, 0, 0) for a point in the
/// camera plane (clip w near 0), an empty viewport or a result that is not finite.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectT<int>& viewport, Vector3f& out);
/// The world point at distance screen.z in front of the camera through the pixel (screen.x, screen.y).
/// `clipToWorld` is the inverse of world-to-clip. False with (0, 0, 0) when the pixel cannot be unprojected
/// (w or the depth through the pixel near 0, an empty viewport, a result that is not finite).
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectT<int>& viewport, Vector3f& out);

/// x' = floor(x + 0.5) (negative values truncated after adding -0.99999994), the right and bottom edges rounded
/// and truncated toward zero as unsigned values (negative ones give 0), width and height from the edges.
RectT<int> RoundRectfToRectInt(const Rectf& rect);

class Camera : public Behaviour
{
public:
    // What runs the render loop of one camera render: called with (camera, rendering path, culling results).
    class PerformRenderFunction
    {
    public:
        virtual ~PerformRenderFunction() = default;
        virtual void operator()(Camera* camera, int renderingPath, CullResults* results) = 0;
    };
    // Runs DoRenderLoop with the camera's render loop when camera and results are both given.
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void operator()(Camera* camera, int renderingPath, CullResults* results) override;
        /// The one shared instance.
        static DefaultPerformRenderFunction& Get();
    };
    // What draws one eye of a stereo render (or both eyes in single-pass): called with (camera, culling results,
    // render flags) after the eye's matrices were loaded into the camera.
    class PerformEyeRenderFunction
    {
    public:
        virtual ~PerformEyeRenderFunction() = default;
        virtual void operator()(Camera* camera, CullResults* results, int32_t renderFlags) = 0;
    };
    // Draws the eye as a mono camera is drawn: Camera::Render with the global shader context, the flags and no
    // after-flares callback; nothing when camera or results are null. Holds no state.
    class DefaultPerformEyeRenderFunction : public PerformEyeRenderFunction
    {
    public:
        void operator()(Camera* camera, CullResults* results, int32_t renderFlags) override;
    };
    using AfterFlaresCallback = void (*)();

    static constexpr int kSerializeVersion = 2;
    static constexpr int kLayerCount = 32;

    explicit Camera(MemLabelId label);
    ~Camera() override;
    const Type* GetType() const override { return TypeOf<Camera>(); }

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Repairs loaded values: rendering path in [-1, 3], near at least 0.01 for perspective and far above near,
    /// projection mode and sensor size, field of view in [0.00001, 179]. No messages.
    void CheckConsistency() override;
    /// The defaults of a new camera component.
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Joins the render manager (by depth) and initialises the aspect, velocity and motion-vector matrices.
    void RegisterWithManagers() override;
    /// Empties the camera's renderer list and leaves the render manager.
    void UnregisterFromManagers() override;

    // Lens and projection.
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    void SetNear(float value);
    void SetFar(float value);
    float GetAspect() const { return m_Aspect; }
    /// Fixes the aspect (no longer follows the pixel rectangle).
    void SetAspect(float aspect);
    /// The aspect follows the pixel rectangle again: width / height, 1 for a height of 0.
    void ResetAspect();
    bool GetImplicitAspect() const { return m_ImplicitAspect != 0; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    /// The vertical field of view in degrees (no VR device overrides it in this system).
    float GetFieldOfView() const { return m_FieldOfView; }
    /// Stores the field of view clamped to [0.00001, 179] and marks both projections dirty; a physical camera
    /// takes the focal length of that view. While VR controls the field of view it warns and keeps the value.
    void SetFieldOfView(float degrees);
    /// An active VR device renders this camera in stereo and it is a VR camera, or a game camera while playing.
    bool IsFieldOfViewControlledByVR() const;
    /// The animatable "field of view" and "m_FocalLength", registered with the animation runtime (binding kind 37)
    /// at class start-up when one is present; freed at class clean-up.
    static void CreateAnimationBinding();
    static void DestroyAnimationBinding();
    static GenericPropertyBinding* GetAnimationBinding();
    int32_t GetProjectionMatrixMode() const { return m_ProjectionMatrixMode; }
    void SetProjectionMatrixMode(int32_t mode);
    /// Fits focal length, field of view, lens shift and the physical field of view to the sensor.
    void UpdatePhysicalProperties();
    const Vector2f& GetSensorSize() const { return m_SensorSize; }
    void SetSensorSize(const Vector2f& size);
    const Vector2f& GetLensShift() const { return m_LensShift; }
    void SetLensShift(const Vector2f& shift);
    float GetFocalLength() const { return m_FocalLength; }
    void SetFocalLength(float focalLength);
    float GetPhysicalFieldOfView() const { return m_PhysicalFieldOfView; }
    const Vector2f& GetPhysicalLensShift() const { return m_PhysicalLensShift; }
    void ResetProjectionMatrix();

    // Matrices.
    /// Recomputed from the transform while implicit: scale (1, 1, -1) times the rigid world-to-local matrix.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    Matrix4x4f GetCameraToWorldMatrix() const;
    /// Rebuilt from the lens settings while dirty.
    const Matrix4x4f& GetProjectionMatrix() const;
    /// An explicit projection (mode 0); one without oblique terms also becomes the non-oblique projection.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetNonObliqueProjectionMatrix() const;
    /// Projection times view, recomputed.
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    /// (width, height) of the view at `distance`.
    Vector2f GetFrustumSizeAtDistance(float distance) const;
    /// The viewport in pixels of the target (the target texture, else the first explicit colour surface, else the
    /// screen), clipped to it.
    Rectf GetScreenViewportRect() const;
    /// The same rectangle rounded to whole pixels (RoundRectfToRectInt).
    RectT<int> GetScreenViewportRectInt() const;

    // Conversions between world, screen, viewport and camera space (CameraConversions.cpp). `eye` 0 and 1 name
    // the stereo eyes, any other value the mono camera. Screen points are pixels of the camera's pixel rectangle.
    // A camera whose lens or matrices cannot be inverted (a non-finite field of view, far not beyond near, a
    // singular projection) converts nothing: the results are (0, 0, 0) and failure. Main thread.
    /// (x, y) in pixels, z the distance in front of the camera; `success` (optional) tells whether it projected.
    Vector3f WorldToScreenPoint(const Vector3f& point, int eye = 2, bool* success = nullptr) const;
    /// The world point at distance z through the pixel; logs "Screen position out of view frustum ..." and
    /// answers (0, 0, 0) when it cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& screen, int eye = 2) const;
    /// The screen point relative to the pixel rectangle (0..1), z the distance; (0, 0, z) for an empty rectangle.
    Vector3f WorldToViewportPoint(const Vector3f& point, int eye = 2) const;
    /// A screen point relative to the pixel rectangle, z kept; (0, 0, z) for an empty rectangle.
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    /// The viewport point mapped to pixels, then ScreenToWorldPoint.
    Vector3f ViewportToWorldPoint(const Vector3f& viewport, int eye = 2) const;
    /// The camera-space point at depth v.z through the viewport point (x and y 0 when it cannot be unprojected).
    Vector3f ViewportToCameraPoint(const Vector3f& viewport, int eye = 2) const;
    /// The ray from the near plane through the pixel: one direction for every pixel of an orthographic camera.
    /// A pixel that cannot be unprojected gives the ray from the camera's position along +z, with an error unless
    /// the pixel rectangle is empty.
    Ray ScreenPointToRay(const Vector2f& screen, int eye = 2) const;
    /// ScreenPointToRay of the viewport point mapped to pixels of the pixel rectangle.
    Ray ViewportPointToRay(const Vector2f& viewport, int eye = 2) const;
    /// The four camera-space corners (z forward) of the normalised viewport rectangle at `distance`: bottom-left,
    /// top-left, top-right, bottom-right.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f out[4]) const;
    /// The width of the view at the far plane.
    float GetFrustumWidthAtFarPlane() const;
    /// (x, y, 1) of a physical camera's lens shift in view units; (0, 0, 1) otherwise.
    Vector3f GetLensShiftOffsets() const;
    /// The game object hit first along the ray within `distance` on the camera's culling and event layers
    /// (without layer 2), through the engine's scene-query interface; null without one or for a degenerate ray.
    GameObject* RaycastTry(const Ray& ray, float distance) const;
    /// The same for 2D colliders: no 2D physics module exists, so always null.
    GameObject* RaycastTry2D(const Ray& ray, float distance) const;
    /// The eye being rendered: 2 (mono) unless the camera renders in stereo.
    int GetStereoActiveEye() const { return 2; }
    /// Takes the other camera's transform (local scale, world position, normalised world rotation), layer and
    /// settings: lens, matrices, target, clear settings, viewport, masks, depth, clip planes and flags. Rendering
    /// state is kept and the render manager's lists are not updated.
    void CopyFrom(const Camera& other);
    /// The number of cameras in the render manager's on-screen and off-screen lists.
    static int GetAllCamerasCount();
    /// Writes the cameras of the on-screen list, then of the off-screen list, at most `capacity`; an ID that no
    /// longer resolves writes null. Returns the number written.
    static int GetAllCameras(Camera** out, int capacity);

    // Viewport, target, masks, clearing.
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetDepth() const { return m_Depth; }
    /// Stores the depth; a registered camera moves to its new place in the render manager's list.
    void SetDepth(float depth);
    /// The target texture when it resolves, else null (render to the display).
    Texture* GetTargetTexture() const;
    InstanceID GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    /// Stores the target (also as the current target), making the texture's surfaces when still missing; a
    /// registered camera moves between the on-screen and off-screen lists.
    void SetTargetTexture(Texture* texture);
    static constexpr int kMaxTargetColorBuffers = 8;
    /// Stores the render target: the target texture (null for none), `count` colour surfaces (up to 8; null stands
    /// for the back buffer's) with the render textures that own them, and the depth surface. Nothing changes when
    /// `texture` is already the target, or, without a texture, when the surfaces are the same. A registered camera
    /// moves between the on-screen and off-screen lists, except that the current camera changing one target for
    /// another while it renders only redirects the stack being rendered.
    void SetTargetBuffersImpl(Texture* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                              RenderTexture* const* colorTextures);
    /// A target texture or explicit colour buffers with a texture of their own.
    bool HasTarget() const;
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    /// Set: the target depth surface is bound even when the target texture has a depth surface of its own.
    /// SetTargetTexture clears it.
    void SetUsesExplicitDepthBuffer(bool on) { m_UsesExplicitDepthBuffer = on ? 1 : 0; }
    bool GetUsesExplicitDepthBuffer() const { return m_UsesExplicitDepthBuffer != 0; }
    /// The depth surface the camera's targets bind: the explicit target depth buffer when the camera renders into
    /// explicit target buffers (no target texture) or uses the explicit depth buffer, else the current target's
    /// depth surface (null for the back buffer).
    RenderSurfaceBase* GetActiveDepthSurface() const;
    /// Whether the camera binds its explicit target depth buffer: it renders into explicit target buffers (no target
    /// texture) or uses the explicit depth buffer.
    bool RendersIntoExplicitTargetBuffers() const
    {
        return m_UsesExplicitDepthBuffer != 0 ||
               (m_TargetColorBuffers[0] != nullptr && m_TargetTexture.GetInstanceID() == kInstanceIDNone);
    }
    /// Binds the current target texture's surfaces, else the target colour surfaces (their first texture becoming
    /// the current target), else the back buffer; the target depth surface instead of the texture's own while the
    /// explicit depth buffer is used. All slices in single-pass instanced or multiview stereo. True when the colour
    /// surface is the back buffer.
    bool SetActiveTargets();
    /// The target as a render texture: the current target when it is one, else null (the back buffer).
    RenderTexture* GetCurrentTargetRenderTexture() const;
    /// A render texture is being destroyed: every camera targeting it loses its target, with the error
    /// "Releasing render texture that is set as Camera.targetTexture!" for enabled cameras, and the stack being
    /// rendered stops drawing into it.
    static void OnTargetTextureDestroyed(RenderTexture& texture);
    /// A render texture released a surface: cameras that target the texture or bind the surface lose their target
    /// surfaces (the warning "Releasing a render texture which is being used as a camera target (via
    /// Camera.SetTargetBuffers) for camera with name '%s'." for enabled cameras that bound it without a target
    /// texture), and cameras whose current target it is forget it until they render again.
    static void OnTargetSurfaceReleased(RenderSurfaceBase* surface, RenderTexture& texture);
    /// A display went away: every camera whose target display is `displayIndex` (none for -1) or whose current
    /// target's colour or depth surface is one of the display's (null matches nothing) gets a null target texture.
    static void OnDisplayDisconnected(int displayIndex, const RenderSurfaceBase* colorSurface,
                                      const RenderSurfaceBase* depthSurface);
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    /// Motion vectors without depth get depth added, with a warning naming the camera.
    void SetDepthTextureMode(uint32_t mode);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    float GetStereoConvergence() const { return m_StereoConvergence; }

    /// False for an empty or off-target viewport, far not beyond near, a degenerate size or field of view, any of
    /// those not finite, or an explicit projection matrix that cannot be inverted.
    bool IsValidToRender() const;
    bool IsRendering() const { return m_IsRendering != 0; }

    // Culling.
    /// Culls into `results` with lights and reflection probes requested, plus occlusion when the camera uses it.
    void Cull(CullResults& results, uint32_t extraFlags = 0);
    /// The culling itself: refused (logged) while the camera already culls; nothing for a camera that is not valid
    /// to render or that OnPreCull disabled or deactivated (unless flag 1 asks to cull anyway).
    void PerformCulling(uint32_t flags, Shader* replacementShader, int32_t replacementTag, CullResults& results);
    /// Sends "OnPreCull"; false when the camera should not cull now. Keeps the current camera as it was.
    bool SendPreCull(uint32_t flags);
    /// The rendering path the camera renders with: the tier's for -1; deferred paths fall back to forward (1)
    /// without device support, for orthographic cameras and for oblique projections.
    int32_t CalculateRenderingPath() const;
    /// Planes, LOD parameters, culling mask and the layer far distances of this camera.
    void CalculateCullingParameters(SceneCullingParameters& parameters) const;
    bool IsCulling() const { return m_IsCulling != 0; }
    void SetLayerCullDistances(const float distances[kLayerCount]);
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }

    // Rendering (CameraRendering.cpp). Main thread.
    /// World-to-camera, projection, position (translation of camera-to-world) and stereo separation.
    CameraRenderMatrices GetRenderMatrices() const;
    /// SetupRenderWithMatrices with the camera's own matrices.
    void SetupRender(ShaderGlobalContext& context, uint32_t renderFlags);
    /// HDR keyword, render target and viewport (flag 4), projection then view on the device, camera shader values.
    void SetupRenderWithMatrices(ShaderGlobalContext& context, const CameraRenderMatrices& matrices, uint32_t renderFlags);
    /// SetActiveTargets, then viewport = the render rectangle, rounded.
    void ActivateRenderTarget();
    /// The camera's built-in shader values: position, camera matrices, clip planes, projection, screen, z-buffer and
    /// orthographic parameters, "_Reflection" in the context's sheet.
    void SetCameraShaderProps(ShaderGlobalContext& context, const CameraRenderMatrices& matrices);
    /// Clears the camera's rectangle as its clear flags ask (background colour converted in linear space).
    void Clear(bool colorOnly);
    /// The camera's skybox material; null while no skybox component or render settings exist.
    Material* GetSkyboxMaterial() const;
    /// Draws the skybox when the camera clears with it and has a material (nothing until skybox drawing exists).
    void RenderSkybox();
    /// The pixel rectangle the camera renders into.
    Rectf GetRenderRectangle() const;
    /// The normalised viewport (no VR device supplies eye viewports in this system).
    Rectf GetViewportRectForEye(int eye) const;
    // Stereo (CameraStereo.cpp). Only a VR device (the module slot, empty in the player) makes a camera render
    // in stereo; without one every query takes its mono branch. Main thread.
    /// An active VR device and a non-empty target-eye mask, for a camera without a target texture (or kind 8).
    bool GetStereoEnabled() const;
    /// Stereo, eye matrices not set explicitly, both eyes or device support, projections from the device or
    /// non-jittered for both eyes.
    bool GetSinglePassStereoAllowed() const;
    /// 0 unless single pass is allowed and the device supports it; then the player settings' stereo rendering
    /// path: 1 the capability's single-pass mode, 2 stereo instancing (2 when the device draws instanced).
    int GetSinglePassStereoMode() const;
    /// The device's separation in stereo with eye matrices not set explicitly (when it reports one), else the field.
    float GetStereoSeparation() const;
    /// The eye's view (0 left, 1 right): fetched from the device in mode 0 while rendering in stereo.
    const Matrix4x4f& GetStereoViewMatrix(int eye) const;
    /// The eye's projection: fetched from the device while its projections are used and the camera is stereo.
    const Matrix4x4f& GetStereoProjectionMatrix(int eye) const;
    /// Explicit eye view (mode 1) and projection (no longer from the device); the reset calls undo them.
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices() { m_StereoViewMatrixMode = 0; }
    void ResetStereoProjectionMatrices() { m_StereoProjectionFromDevice = 1; }
    int32_t GetStereoViewMatrixMode() const { return m_StereoViewMatrixMode; }
    void SetTargetEye(int32_t mask) { m_TargetEye = mask; }
    /// Both explicit eye views match the device's centre eye in rotation (0.001) and, scaled by the transform's
    /// inverse scale, in position (half the separation + 0.001); false without a device.
    bool StereoEyeMatricesMatchDevice() const;
    /// Renders the eyes of the target-eye mask through `function`: culled per eye (or once combined for single
    /// pass), each eye's matrices loaded before its call; matrices, viewport and aspect restored afterwards and the
    /// target texture left empty. Nothing without a function or a VR device.
    void StereoRender(uint32_t renderFlags, uint32_t cullFlags, PerformEyeRenderFunction* function);
    /// The stereo-eye callbacks: each eye of a multi-pass stereo render calls them with (true, eye) before and
    /// (false, eye) after the VR device begins the eye, in the order added. Adding a pair twice adds it once;
    /// removing an absent pair does nothing. Main thread.
    using StereoEyeCallback = void (*)(void* userData, bool beforeBegin, int eye);
    static void AddStereoEyeCallback(StereoEyeCallback callback, void* userData);
    static void RemoveStereoEyeCallback(StereoEyeCallback callback, void* userData);
    /// Begins single-pass stereo when the flags ask for it (device mode, keyword, per-eye matrices and viewports);
    /// false otherwise. `applyScale` divides the eye viewports by the device's render scale.
    bool BeginStereoRendering(GfxDevice& device, ShaderGlobalContext& context, uint32_t renderFlags, bool applyScale);
    /// Ends single-pass stereo (only while the device is in a single-pass mode) and disables its keyword.
    void EndStereoRendering(GfxDevice& device, ShaderGlobalContext& context, uint32_t renderFlags);
    CameraMatrixState GetMatrixState() const;
    /// Restores the record; both projections are marked dirty.
    void SetMatrixState(const CameraMatrixState& state);
    /// The non-oblique projection with depth range [near, far clip].
    Matrix4x4f GetSkyboxProjectionMatrix(float zNear) const;
    /// Orthographic box or perspective projection from the arguments.
    Matrix4x4f CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect) const;
    /// The stored non-jittered projection when set, else the projection.
    const Matrix4x4f& GetNonJitteredProjection() const;
    void SetNonJitteredProjection(const Matrix4x4f& matrix);
    void SetNonJitteredViewProjection(const Matrix4x4f& matrix) { m_NonJitteredViewProjectionMatrix = matrix; }
    /// An eye's non-jittered projection: the one set for the eye when set, else the eye's stereo projection.
    const Matrix4x4f& GetStereoNonJitteredProjection(int eye) const;
    void SetStereoNonJitteredViewProjection(int eye, const Matrix4x4f& matrix)
    {
        m_StereoNonJitteredViewProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
    }
    const Matrix4x4f& GetStereoPreviousViewProjectionMatrix(int eye) const
    {
        return m_StereoPreviousViewProjectionMatrices[eye == 1 ? 1 : 0];
    }

    /// Renders the faces of `faceMask` (bit i: face i of +X, -X, +Y, -Y, +Z, -Z) seen from the camera's position
    /// into a readable Cubemap (read back into its image) or a cube RenderTexture (blitted into its faces), through
    /// a square temporary of the face size times `renderScale`. `stereoEye` 0 or 1 captures that eye of an
    /// omni-directional stereo image, 2 a plain capture. Refused with an error naming the camera for other textures,
    /// non-cube render textures, unreadable cube maps and formats other than RGBA32, ARGB32, RGB24, RGBAFloat or
    /// RGBAHalf. The camera's target, lens and view come back as they were (CameraRenderToCubemap.cpp).
    bool RenderToCubemap(Texture* target, int faceMask, float renderScale, int stereoEye);
    /// The full render of the camera with its culling results, through the default render function.
    void Render(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, AfterFlaresCallback afterFlares);
    /// The render protocol: validity and re-entry checks, OnPreRender, set-up, DoRender, OnPostRender, release.
    void RenderImpl(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, PerformRenderFunction& function,
                    AfterFlaresCallback afterFlares);
    /// The render protocol through the script render pipeline: the re-entry and validity checks, then the camera
    /// handed to the pipeline alone (which may ask for its built-in drawing, RenderBuiltinForScriptPipeline).
    void RenderWithScriptPipeline();
    /// The scene part: render loop context, the function object, post-render messages.
    void DoRender(CullResults& results, ShaderGlobalContext& context, uint32_t renderFlags, PerformRenderFunction& function);
    /// Renders outside the frame's pass (flags plus 1, plus 0x41 with a replacement shader): culls into its own
    /// results and restores the device state afterwards unless flag 0x10 is given. A second request while one
    /// runs for this camera is ignored; a device that cannot render ends the frame it began and renders nothing.
    /// With a script render pipeline active the camera goes to the pipeline instead; `builtinOnly` draws it with
    /// the built-in loops all the same (the pipeline's own request to draw a camera).
    void StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag,
                          PerformRenderFunction& function, bool builtinOnly = false);
    /// The script pipeline's request to draw a camera the built-in way: an enabled camera is culled and rendered
    /// alone with the built-in loops (a ScriptableRenderCallback; `userData` unused). Main thread.
    static void RenderBuiltinForScriptPipeline(Camera* camera, void* userData);
    /// StandaloneRender with flag 4 and the default render function.
    void RenderWithShader(Shader* shader, const char* replacementTag);
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    /// The script layer's calls when a component with an image-processing message is enabled or disabled
    /// (ImageFilters.cpp).
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    const ImageFilterLists& GetImageFilters() const;
    /// The render loop's step after the opaque geometry: events 12 and 13, every render, around the opaque image
    /// filters (run within a camera stack's render of this camera), the result becoming the current target; the
    /// camera's target is bound again when filters ran or command buffers hang on event 12.
    void InvokeOpaqueImageEffects();
    /// The final image-effect step of a render: events 18 and 19 around the main image filters (which end where the
    /// camera stack expects, an intermediate target always resolved), the camera's target bound again after them.
    void InvokeFinalImageEffects(ShaderGlobalContext& context);

    // Command buffers attached to the camera's 25 rendering events (CameraCommandBuffers.cpp). Each attachment
    // holds a reference to the buffer; an event outside 0..24 logs an error.
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;
    const RenderEventsContext& GetRenderEvents() const { return *m_RenderEvents; }
    /// Runs the buffers of the event (all mask bits) with the context.
    void InvokeRenderEvent(int event, ShaderGlobalContext& context);
    bool GetUsingHDR() const { return m_UsingHDR; }
    uint8_t GetClearStencilAfterLighting() const { return m_ClearStencilAfterLighting ? 1 : 0; }
    void SetClearStencilAfterLighting(bool clear) { m_ClearStencilAfterLighting = clear; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetUseDefaultTransparencySort() const { return m_UseDefaultTransparencySort != 0; }
    void SetTransparencySort(int32_t mode, const Vector3f& axis)
    {
        m_TransparencySortMode = mode, m_TransparencySortAxis = axis, m_UseDefaultTransparencySort = 0;
    }
    bool GetTransparentUsesJitteredProjection() const { return m_TransparentUsesJitteredProjection; }

    // Depth textures (CameraDepthTextures.cpp). Main thread, during the camera's render.
    /// Decides which depth textures the camera needs this render (DepthTextureNeeds), sets SOFTPARTICLES_ON and
    /// renders them; when one was rendered the camera's own target and set-up are restored. True when one was.
    bool UpdateDepthTextures(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context,
                             uint32_t renderFlags);
    /// Renders the depth pass into a screen-sized depth texture from the temporary pool and publishes it as
    /// "_CameraDepthTexture" and "_LastCameraDepthTexture"; nothing when the pool gives none.
    void RenderDepthTexture(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context, uint32_t renderFlags);
    /// Renders the depth-normals texture with the built-in depth-normals shader as a replacement (tag "RenderType"),
    /// published as "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture"; nothing without that shader
    /// or when the pool gives no texture.
    void RenderDepthNormalsTexture(CullResults& results, SharedRendererScene& scene, ShaderGlobalContext& context,
                                   uint32_t renderFlags);
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    /// For an omni-directional stereo capture (STEREO_CUBEMAP_RENDER_ON): renders the scene's world positions with
    /// the shader "Hidden/Internal-ODSWorldTexture" (else "Diffuse", after the error "Unable to find ODSWorldTexture
    /// shader"; the choice is kept for the camera) into "Camera ODSWorldTexture", published as
    /// "_CameraODSWorldTexture". False when no shader or texture was had.
    bool RenderODSWorldTexture(SharedRendererScene& scene, ShaderGlobalContext& context, uint32_t renderFlags);
    RenderTexture* GetODSWorldTexture() const { return m_ODSWorldTexture; }
    /// Hands the depth, motion-vector and world textures back to the pool; called at the end of each render.
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    /// A camera-sized temporary for the motion-vector pass (the previous one of this render goes back first),
    /// named "Camera MotionVectorsTexture", point-filtered; returned with the depth textures. Null when the pool
    /// gives none.
    RenderTexture* AcquireMotionVectorsTexture(RenderBufferManager& pool, int depthBits, int colorFormat);
    RenderTexture* GetMotionVectorsTexture() const { return m_MotionVectorsTexture; }

    // Motion vectors and velocity.
    /// Previous and non-jittered view-projection = device-adjusted projection x view; the non-jittered flag cleared.
    /// A stereo camera also gets each eye's from that eye's projection and view.
    void InitializeMotionVectorMatrices();
    /// previous view-projection = non-jittered view-projection, per eye too for a stereo camera.
    void StorePreviousViewProjection();
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    /// Velocity from the position change over the frame's time.
    void UpdateVelocity();

private:
    void MarkProjectionsDirty() { m_ProjectionDirty = 1, m_NonObliqueProjectionDirty = 1; }
    void BuildProjection(Matrix4x4f& out) const;
    /// Remove and re-add while registered, so a new depth or target takes effect.
    void ReinsertInRenderManager();
    /// The depth-normals and world textures' shared steps: a replacement pass of the scene into a fresh temporary.
    bool RenderReplacementTexture(RenderTexture*& slot, int colorFormat, const char* name, const ColorRGBAf& clear,
                                  Shader& shader, SharedRendererScene& scene, ShaderGlobalContext& context, uint32_t renderFlags);

    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    float m_FocalLength;
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    float m_FieldOfView;
    float m_FieldOfViewBeforeVR;
    mutable Matrix4x4f m_CullingMatrix;
    DeclaredPPtr<Texture, kRenderTextureReferenceName> m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    DeclaredPPtr<Shader, kCameraShaderReferenceName> m_ReplacementShader;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kLayerCount];
    float m_Aspect;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    uint8_t m_UseDefaultTransparencySort;
    uint32_t m_DepthTextureMode;
    int32_t m_OpaqueSortMode;
    bool m_TransparentUsesJitteredProjection;
    bool m_ClearStencilAfterLighting;
    mutable uint8_t m_ProjectionDirty;
    mutable uint8_t m_NonObliqueProjectionDirty;
    uint8_t m_ImplicitWorldToCameraMatrix;
    int32_t m_ProjectionMatrixMode;
    uint8_t m_ImplicitNonObliqueProjection;
    int32_t m_StereoViewMatrixMode;
    uint8_t m_StereoProjectionFromDevice;
    uint8_t m_ImplicitCullingMatrix;
    uint8_t m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_UsingHDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    float m_StereoSeparation;
    float m_StereoConvergence;
    int32_t m_CameraType;
    uint8_t m_IsRendering;
    uint8_t m_IsCulling;
    // Set when culling refused the camera's settings and said so; cleared once they are usable again.
    uint8_t m_ReportedUnusableSettings = 0;
    uint8_t m_HasNonJitteredProjection;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_NonJitteredViewProjectionMatrix;
    float m_PhysicalFieldOfView;
    Vector2f m_PhysicalLensShift;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    mutable Matrix4x4f m_StereoViewMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mutable Matrix4x4f m_StereoProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    uint8_t m_HasStereoNonJitteredProjection[2] = {0, 0};
    Matrix4x4f m_StereoNonJitteredProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_StereoPreviousViewProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_StereoNonJitteredViewProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Texture* m_CurrentTargetTexture = nullptr;
    RenderSurfaceBase* m_TargetColorBuffers[kMaxTargetColorBuffers] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceBase* m_TargetDepthBuffer = nullptr;
    RenderTexture* m_TargetColorTextures[kMaxTargetColorBuffers] = {};
    uint8_t m_UsesExplicitDepthBuffer = 0;
    uint8_t m_KeepCurrentTarget = 0;
    uint8_t m_IsStandaloneRendering = 0;
    // Set while a standalone render hands this camera to the script pipeline: the pipeline's own request to draw
    // it the built-in way may then pass the re-entry guards that keep scripts from rendering it again.
    uint8_t m_InScriptPipelineRender = 0;
    RenderTexture* m_DepthTexture = nullptr;         // from the temporary pool, for one render
    RenderTexture* m_DepthNormalsTexture = nullptr;  // from the temporary pool, for one render
    RenderTexture* m_MotionVectorsTexture = nullptr; // from the temporary pool, for one render
    RenderTexture* m_ODSWorldTexture = nullptr;      // from the temporary pool, for one render
    InstanceID m_ODSWorldShader = kInstanceIDNone;   // looked up on first use
    uint8_t m_ODSWorldShaderLookedUp = 0;
    RenderLoop* m_RenderLoop;            // owned, freed in ~Camera
    RenderEventsContext* m_RenderEvents; // owned, freed in ~Camera
};

/// What the render manager's passes do with each culled camera: Camera::Render with the global shader context,
/// flag 4 and no after-flares callback. Installed when the render manager is made.
void RenderCameraFromPass(Camera& camera, CullResults& results, void* userData);

/// Registers Camera (20) with the type registry. Main thread, before the registry's numbering.
void RegisterCameraClass();
/// Every camera alive, in creation order except that removals swap in the last one. Main thread.
int GetAllCameraCount();
Camera* GetAllCamera(int index);
