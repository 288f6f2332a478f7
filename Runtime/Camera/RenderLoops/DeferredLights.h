// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the deferred path's light passes share: the light-layer stencil table, the device states of a light's
// stencil marking and lighting draws, the per-light shader values, the light geometry (a full-screen or screen-
// rectangle quad, or a volume mesh through the mesh library's node function) and RenderDeferredLights, which adds
// every visible light into the light buffer with pass 0 of the deferred shading material. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;
class CullResults;
class GfxDevice;
class Material;
class RenderTexture;
struct RenderSurfaceBase;
struct ActiveLight;
struct ShaderGlobalContext;

// Layers of a light-layer mask get stencil bits 3, 2, 1, 0 in order; further layers none.
struct LightLayerStencilTable
{
    uint32_t mask = 0;
    int32_t bits[32];
    int32_t count = 0;
};

/// Fills the table from `mask`: the four lowest set layers get stencil bits 3, 2, 1 and 0.
void BuildLightLayerStencilTable(LightLayerStencilTable& table, uint32_t mask);
/// The layers at least one of the lights does not light: the complement of the AND of their non-zero culling
/// masks; 0 without lights.
uint32_t ExcludedLightLayers(const ActiveLight* lights, int count);
/// The stencil bits a light with `cullingMask` must find clear: 0 for every layer; else the table's bits of the
/// layers the mask leaves out.
uint32_t LightStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table);

// The device states of one light's draws.
struct DeferredLightStates
{
    bool asQuad = false;  // drawn as a quad over its screen rectangle (directional, or crossing both planes)
    bool marking = false; // a stencil marking draw of the volume comes first
    uint32_t layerBits = 0;
    GfxStencilState markingStencil;
    int markingStencilRef = 0;
    GfxStencilState lightingStencil;
    int lightingStencilRef = 0;
    GfxRasterState lightingRaster;
    GfxDepthState lightingDepth;
};

/// The states of a light of `lightType` (0 spot, 1 directional, 2 point, 3 area) with its plane flags, bake
/// category and culling mask; `volumeAvailable` false draws a local light as a quad as well (no volume mesh);
/// `markingAvailable` false (no stencil-write shader) lights the whole volume without marking it first.
DeferredLightStates ComputeDeferredLightStates(int lightType, bool intersectsNear, bool intersectsFar, int bakeCategory,
                                               uint32_t cullingMask, const LightLayerStencilTable& table, bool volumeAvailable,
                                               bool markingAvailable = true);

// The mesh library's draw of a built-in mesh of the deferred passes (the light volumes "icosphere.fbx",
// "icosahedron.fbx", "pyramid.fbx" and the reflection box "Cube.fbx") with the world matrix and the applied pass's
// channels, false when it has no such mesh; and its answer whether it has the mesh, which decides the states a
// light or probe draws with before it is drawn. Installed by the mesh library at class registration; without it
// (or without the mesh) volumes and boxes draw as screen quads.
using BuiltinMeshDrawFunction = bool (*)(const char* meshName, const Matrix4x4f& matrix, int channels);
using BuiltinMeshQueryFunction = bool (*)(const char* meshName);
/// `has` null: every mesh counts as available to `draw`.
void SetBuiltinMeshDrawFunction(BuiltinMeshDrawFunction draw, BuiltinMeshQueryFunction has = nullptr);
/// The installed function's draw; false without one.
bool DrawBuiltinMesh(const char* meshName, const Matrix4x4f& matrix, int channels);
/// A draw function is installed and has the mesh.
bool HasBuiltinMesh(const char* meshName);

/// One quad over `rect` (normalized viewport coordinates) at view depth `depth`: each corner carries the world
/// point it covers as its normal. The caller has the orthographic matrices loaded. Mono only.
void DrawQuadForEye(GfxDevice& device, const Camera& camera, int channels, const Rectf& rect, float depth);

// Device state enumerations of the deferred passes.
inline constexpr uint8_t kDeferredCompareAlways = 8;
inline constexpr uint8_t kDeferredCompareEqual = 3;
inline constexpr uint8_t kDeferredCompareNotEqual = 6;
inline constexpr uint8_t kDeferredStencilKeep = 0;
inline constexpr uint8_t kDeferredStencilZero = 1;
inline constexpr uint8_t kDeferredStencilInvert = 5;
inline constexpr int8_t kDeferredDepthLessEqual = 4;
inline constexpr int8_t kDeferredDepthGreater = 5;
inline constexpr int8_t kDeferredDepthAlways = 8;
inline constexpr int kDeferredCullOff = 0;
inline constexpr int kDeferredCullFront = 1;
inline constexpr int kDeferredCullBack = 2;

/// Binds camera-sized targets of a deferred pass (the texture owning them, or null for the back buffer's) and sets
/// the viewport to the camera's render rectangle in them.
void ActivateDeferredTargets(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* texture,
                             const Camera& camera);

/// Both faces of the stencil state get the compare and operations.
void SetStencilBothFaces(GfxStencilState& state, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail);
/// Binds the marking states of a light volume (no colour on target 0, no culling, depth LessEqual without write)
/// and the marking stencil with its reference.
void BindStencilMarkingStates(GfxDevice& device, const GfxStencilState& stencil, int stencilRef);

// Where the lights accumulate: deferred shading hands over its fourth G-buffer target; the legacy path makes its
// light buffer when the first light draws and a stand-in when none did.
class DeferredLightBufferProvider
{
public:
    virtual ~DeferredLightBufferProvider() = default;
    /// The light buffer, bound with the depth surface by the caller of this function.
    virtual RenderTexture* GetLightBuffer() = 0;
    /// After the last light, before the after-lighting event.
    virtual void FinishLights() {}
};

struct DeferredLightsInput
{
    Camera* camera = nullptr;
    CullResults* cullResults = nullptr;
    Material* material = nullptr; // the deferred shading material, pass 0 lights
    const LightLayerStencilTable* layerTable = nullptr;
    DeferredLightBufferProvider* lightBuffer = nullptr;
    RenderSurfaceBase* depthSurface = nullptr; // the depth the G-buffer pass wrote
    RenderTexture* normalsTexture = nullptr;   // published as "_CameraNormalsTexture" when set
    bool hdr = false;
    bool legacy = false;                // legacy deferred lighting: pass 1 in HDR, 0 in LDR, no blend properties
    bool shadowReceivers = false;       // some object receives shadows within the shadow distance
    bool forwardReceivers = false;      // some of them are left to the forward path
    float fadeVector[4] = {0, 0, 0, 0}; // the shadow fade vector of the camera
};

/// Draws every visible light whose shadows are allowed (the main light last) into the light buffer, additive in
/// HDR and multiplicative in LDR ("_SrcBlend"/"_DstBlend" on the deferred shading material; the legacy material
/// chooses by pass), between camera events 6 and 7. A shadow-casting light lights with its map ("_ShadowMapTexture",
/// its matrices and shadow keywords) unless the quality level's shadows are off: the map of this camera render when
/// one is cached (an earlier eye's), else, when some object receives shadows, one rendered in the light's pass, with
/// the camera's mono culling matrices in stereo. A map rendered there stays in the results' cache when the camera
/// renders in stereo or the forward leftovers receive it (a directional light's only with the tier's cascaded
/// shadow maps), else it goes back to the pool once the light is drawn. The shadow keywords are cleared afterwards.
/// Device matrices are restored afterwards.
void RenderDeferredLights(const DeferredLightsInput& input, ShaderGlobalContext& context);
