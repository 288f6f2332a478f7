// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The deferred shading path: the opaque objects write their surfaces into the G-buffer (four temporaries of the
// camera's stack, the fourth being the light buffer, or the camera's own target in HDR) with their "DEFERRED"
// passes, marking their pixels in the stencil buffer; every visible light is then added into the light buffer
// (DeferredLights.h) and, in LDR, pass 1 of the deferred shading material decodes the light buffer into the
// camera's target. Objects the path cannot draw go to the caller's forward list. With the deferred reflections
// material the probes are drawn after the G-buffer (DeferredReflections.h); a camera asking for depth and normals
// gets them combined from the G-buffer. Each shadowed light's map is drawn in that light's pass (DeferredLights.h).
// Main thread; the G-buffer draws run through GfxDevice::ExecuteAsync.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class ActiveLights;
class CameraStackRenderingState;
class SharedMaterialData;
namespace Glimstack
{
class Pass;
}
class Material;
class RenderTexture;
class SharedLightmapSettingsData;

// The G-buffer targets: built-in temporary kinds, in target order (the fifth only with a shadowmask target).
inline constexpr int kDeferredGBufferKinds[5] = {10, 11, 12, 13, 16};
inline constexpr int kDeferredGBufferMaxTargets = 5;

// The G-buffer pass's stencil reference bits.
enum DeferredStencilBits : int
{
    kDeferredStencilGeometry = 128,
    kDeferredStencilNoLightmap = 64,
};

struct DeferredRenderLoop : GfxAsyncCommandArg
{
    explicit DeferredRenderLoop(RenderLoopContext& loopContext);
    ~DeferredRenderLoop() override;

    RenderLoopContext* context;                            // not counted: every scratch holds a counted reference
    const SharedLightmapSettingsData* lightmaps = nullptr; // +1 ref (null without a scene), dropped in the destructor
    dynamic_array<RenderObjectData> objects;
    dynamic_array<uint8_t> forwardMarks; // bit 0: left to the forward path
    Vector3f receiverMin;
    Vector3f receiverMax;
    bool forwardReceivers = false;
    dynamic_array<RenderObjectData>* forwardObjects = nullptr;
    dynamic_array<int32_t> order;
    LightLayerStencilTable layerStencil;
    bool mainLightSubtractive = false;
    int shadowmaskMode = 0; // 0 none, 1 a fifth target, 2 needed but fewer than 5 targets
    bool dynamicBatching = true;
    bool instancingAllowed = true;
    bool deferredReflections = false; // objects see black probes; the reflections pass draws the probes
    SceneLightingSnapshot lighting;   // captured on the main thread before the jobs read it
};

// The temporaries of one deferred render: the camera stack's built-in textures (kept until the camera's render
// ends), or pooled ones outside a stack, returned to the pool when this object goes. Point filtered, created.
class DeferredTemporaries
{
public:
    explicit DeferredTemporaries(CameraStackRenderingState* stack);
    ~DeferredTemporaries();
    DeferredTemporaries(const DeferredTemporaries&) = delete;
    DeferredTemporaries& operator=(const DeferredTemporaries&) = delete;

    /// Built-in texture `kind`; -1 sizes are the camera's. Null when the pool gives none.
    RenderTexture* Get(int kind, int width, int height, int depthFormat, int colorFormat, int readWrite, uint32_t flags,
                       const char* name);
    /// Whether the texture goes back to the pool with this object.
    bool IsPooled(const RenderTexture* texture) const;

private:
    CameraStackRenderingState* m_Stack;
    dynamic_array<RenderTexture*> m_Pooled;
};

/// The object's subshader for a rendering path: its own (set by a replacement shader), else the shader's subshader
/// for the path's slot of the runtime shader; -1 when there is none.
int RenderPathSubShader(const RenderObjectData& object, int pathSlot);
/// The node's baked and realtime lightmap indices as one word (the batching order's key).
uint32_t NodeLightmapWord(const RenderNode& node);
/// Whether the material disables the pass's light mode.
bool IsPassDisabledByMaterial(const SharedMaterialData* material, const Glimstack::Pass& pass);
/// A shadow receiver not beyond the shadow distance (its bounds' reach along the camera's forward axis counted).
bool IsInRangeShadowReceiver(const RenderObjectData& object, const RenderNode& node, float shadowDistance,
                             const Vector3f& forwardAxis);
/// Grows the bounds by the node's bounding box.
void GrowReceiverBounds(const RenderNode& node, Vector3f& minimum, Vector3f& maximum);

/// OpenGL-family devices (OpenGL ES 3, desktop core) sample no bound depth surface: the path's depth surface
/// `source` (bound now) is copied into "Deferred Depth" of the camera target's size; null on other devices, without
/// a camera target or without a depth surface.
RenderTexture* CopyDeferredDepth(DeferredTemporaries& temporaries, RenderTexture* cameraTarget, RenderSurfaceBase* source);
/// The shadow fade centre, ambient ("korva_Ambient", linear in linear colour space) and the render settings'
/// ambient values; returns the camera's shadow fade vector.
Vector4f SetDeferredFadeAndAmbient(const Camera& camera, const CullResults& results, float shadowDistance);
/// The current quality level's shadow distance; 0 without quality settings.
float GetDeferredShadowDistance();
/// "_CameraDepthTexture" and "_LastCameraDepthTexture".
void PublishDeferredDepth(RenderTexture* depth);
/// Whether the objects the deferred paths leave to forward rendering draw their depth with the deferred ones: the
/// device has depth textures and the camera wants a depth texture, or the main light is directional and casts
/// shadows (its screen-space shadows read the depth).
bool WantsForwardObjectsDepth(const Camera& camera, const ActiveLights& lights);
/// Draws the depth (shadow-caster passes) of the `count` forward objects into `color` of `target` with the `depth`
/// surface; unless `cameraWantsDepth`, only of those that receive shadows. Nothing for none.
void RenderForwardObjectsDepth(RenderLoopContext& context, const RenderObjectData* objects, size_t count, RenderTexture* target,
                               RenderSurfaceBase* color, RenderSurfaceBase* depth, bool cameraWantsDepth);
/// The camera's depth-normals texture made from the deferred targets ("Camera DepthNormals", cleared to
/// (0.5, 0.5, 1, 1), pass 0 of the "Hidden/Internal-CombineDepthNormals" shader over it), published as
/// "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture"; null without that shader.
RenderTexture* RenderDepthNormalsFromGBuffer(DeferredTemporaries& temporaries, const Camera& camera,
                                             ShaderGlobalContext& context);

struct DeferredShadingOutputs
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthCopied = false;
};

/// The stencil reference of an object in the G-buffer pass: 128, plus 64 without a baked lightmap and with a light
/// probe mode below 2, plus the bit of its layer in the table, OR the device's global reference bits.
int DeferredGBufferStencilRef(bool bakedLightmap, int lightProbeMode, int layer, const LightLayerStencilTable& table,
                              int globalStencilBits);
/// Sorts `order` (indices of `objects`) in the path's drawing order: sorting key, queue, distance (when asked),
/// static batches first, then lightmaps, material, instancing key (descending), distance (descending) and, with
/// `bySortPriority` (the legacy path), the node's sort priority (descending).
void SortDeferredOpaqueObjects(const RenderObjectData* objects, const RenderNode* nodes, bool byDistance, bool bySortPriority,
                               dynamic_array<int32_t>& order);
/// Decides per object whether the G-buffer draws it or the forward path does (appended to `forwardObjects`),
/// gathers the shadow receivers' bounds and builds the layer stencil table from the deferred layers and
/// `excludedLayers`, with the loop's captured lighting. `shadowDistance` limits the receivers; `forwardAxis` is the
/// camera's view direction.
void ClassifyDeferredObjects(DeferredRenderLoop& loop, uint32_t excludedLayers, float shadowDistance,
                             const Vector3f& forwardAxis);

/// The deferred shading path of one camera (see the file comment). Without the deferred shading material (the
/// graphics settings' setting 0, at least two passes) nothing is drawn and nothing is added to `forwardObjects`.
void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaqueObjects,
                           dynamic_array<RenderObjectData>& forwardObjects, CullResults& results,
                           DeferredShadingOutputs& outputs);
/// Forgets the cached deferred shading and reflections materials (engine clean-up and tests).
void ClearDeferredShadingMaterial();
