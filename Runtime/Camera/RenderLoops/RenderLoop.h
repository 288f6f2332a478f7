// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The built-in render loop of one camera: the draw records (RenderObjectData, one per visible node and material
// slot, split at render queue 2500 into opaque and transparent lists), the per-render RenderLoopContext shared by
// reference count with every drawing job, and DoRenderLoop, which runs the stages in their fixed order: deferred
// shading, legacy deferred lighting or forward for the opaque objects. Main thread; drawing jobs run through
// GfxDevice::ExecuteAsync, in order on the calling thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class AABB;
class Camera;
class CullResults;
class Shader;
class SharedMaterialData;
class SharedRendererScene;
struct RenderNode;

inline constexpr int kRenderQueueOpaqueLast = 2500;

struct RenderObjectData
{
    Shader* shader;
    uint32_t materialSortKey;
    uint32_t nodeIndex;
    int16_t queueIndex;
    uint16_t subMeshIndex;
    uint16_t subShaderIndex; // 0xFFFF: no replacement shader, the forward path chooses and writes it back
    uint16_t materialIndex;  // the slot index in bits 1..15
    float sortDistance;      // more negative is farther
    float cameraDepth;       // positive in front of the camera
    uint32_t instancingKey;
    uint32_t sortingKey;
    uint32_t sortingGroupData;

    int GetMaterialSlot() const { return materialIndex >> 1; }
};

// Transparency sort modes after resolution.
enum TransparencySortResolved : int32_t
{
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

struct RenderLoopContext
{
    explicit RenderLoopContext(Camera* renderCamera);
    /// Drops the scene reference and frees both lists.
    ~RenderLoopContext();
    RenderLoopContext(const RenderLoopContext&) = delete;
    RenderLoopContext& operator=(const RenderLoopContext&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    /// The holder that drops the last reference destroys and frees the context. Any thread.
    void Release();

    std::atomic<int> refCount{1};
    Camera* camera;
    CullResults* cullResults = nullptr;
    Matrix4x4f worldToCameraMatrix = Matrix4x4f::identity;
    Rectf screenRect = Rectf(0, 0, 0, 0);
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    Vector3f customSortAxis = Vector3f(0, 0, 1);
    int32_t cameraTypeCode = 0;
    int32_t transparencySortMode = kTransparencySortPerspective;
    int32_t stackTargetKind = 2;
    SharedRendererScene* scene = nullptr; // +1 ref
    RenderNode* visibleNodes = nullptr;
    int visibleNodeCount = 0;
    dynamic_array<RenderObjectData> opaqueObjects;
    dynamic_array<RenderObjectData> transparentObjects;
};

// The camera's render loop object: holds the context of the render in progress.
struct RenderLoop
{
    RenderLoopContext* context = nullptr; // +1 ref while a render runs
    ImageFilterLists imageFilters;        // the camera's image filters
};

/// Creates the context for the camera and scene (raising the scene's count) and stores it in the loop. Main thread.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedRendererScene& scene, RenderLoop& loop);
/// Drops the loop's reference and clears it; nothing without a context.
void ReleaseRenderLoopContext(RenderLoop& loop);

/// The loop for one camera: builds the lists, then the opaque objects through deferred shading (path 3) or legacy
/// deferred lighting (path 2), their leftovers forward, or the forward path (any other path), the skybox step,
/// the transparent objects. Main thread.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results);

/// Camera data of the context: matrices, position, rectangle, type and resolved transparency sorting.
void SetupRenderLoopCameraData(RenderLoopContext& context);
/// Sort distance and camera-space z of a bounds centre for the context's transparency mode and a distance bias.
void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& center, float distanceBias, float* outSortDistance,
                            float* outViewZ);
/// Appends the records of the scene's visible nodes to the context's opaque and transparent lists.
void BuildRenderObjectLists(RenderLoopContext& context, Shader* replacementShader, int32_t replacementTag);
/// Subshader of the replacement shader matching the material's tag value, the material shader's active one without
/// a replacement, the first with tag 0 or below; -1 when none matches.
int FindReplacementSubShader(Shader* materialShader, Shader* replacementShader, int32_t replacementTag,
                             const SharedMaterialData* material);
/// The objects the deferred path left over, drawn forward without dynamic batching (and without fog for path 3).
void RenderForwardLeftovers(int renderingPath, RenderLoopContext& context, CullResults& results,
                            const dynamic_array<RenderObjectData>& leftovers);
/// Projection (jittered or the stored non-jittered one) and view of the camera onto the device.
void ApplyCameraMatrices(Camera& camera, bool jittered);
