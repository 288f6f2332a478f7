// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The rendering-side base of every renderer: the data culling and the render loops read (matrices, bounds, the
// render data block copied whole into each render node) and the operations the renderer scene and node
// preparation call. Component renderers (Renderer) and intermediate renderers derive from it. Main thread, except
// that node-preparation jobs read the data of renderers that cannot change while a camera culls and renders.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNodeParameters;

// Renderer type numbers (bits 0-5 of the renderer flags); each names its transform-change system.
enum RendererType : uint32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererSpriteMask = 10,
    kRendererSpriteShape = 11,
    kRendererIntermediate = 12,
};
inline constexpr int kRendererTypeTableSize = 13;
/// The name of a renderer type ("Unknown" for numbers outside the table).
const char* GetRendererTypeName(uint32_t type);

// Bit fields of the renderer flags word.
enum RendererFlagBits : uint32_t
{
    kRendererFlagTypeMask = 0x3F,
    kRendererFlagCastShadowsShift = 6, // 2 bits
    kRendererFlagReceiveShadowsShift = 8,
    kRendererFlagKeepsLastFramePositions = 1u << 9,
    kRendererFlagMotionVectorsShift = 10, // 2 bits
    kRendererFlagVisible = 1u << 12,
    kRendererFlagReflectionProbeUsageShift = 13, // 2 bits
    kRendererFlagLightProbeUsageShift = 15,      // 3 bits
    kRendererFlagDynamicOccludeeShift = 18,
};
// What the base constructor sets besides the type: cast shadows 1, receive shadows, motion vectors 1, dynamic
// occludee.
inline constexpr uint32_t kBaseRendererDefaultFlags = 0x40540;

inline constexpr uint32_t kSortingGroupNone = 0xFFFFF;

// Copied whole into every render node of the renderer.
struct RendererRenderData
{
    uint16_t firstSubMesh = 0;          // static batch: first submesh of the combined mesh
    uint16_t subMeshCount = 0;          // static batch: submeshes used; 0 = not statically batched
    uint32_t sortingKey = 0x80008000;   // (layer value + 0x8000) << 16 | (order + 0x8000)
    uint32_t sortingGroup = 0xFFFFF000; // group ID in bits 12-31 (0xFFFFF none), order in bits 0-11
    Vector4f lightmapST = {1, 1, 0, 0}; // baked lightmap scale (x, y) and offset (z, w)
    Vector4f lightmapSTDynamic = {1, 1, 0, 0};
    uint16_t lightmapIndex = 0xFFFF; // 0xFFFE and above: no lightmap
    uint16_t lightmapIndexDynamic = 0xFFFF;
    uint32_t rendererFlags = 0;
    uint32_t renderingLayerMask = 0xFFFFFFFF;
};
static_assert(sizeof(RendererRenderData) == 56);

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    /// Writes the renderer's node at `parameters.nodeIndex` of the queue's node array; returns the index of the
    /// next free node (the same index when it wrote none). Main thread.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) = 0;
    /// Runs the renderer type's engine callback array for this renderer alone while a camera is current.
    virtual void InvokeTypeCallbacksForCurrentCamera();
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    /// The instance ID of the material in `index` (below GetMaterialCount); 0 for an empty slot.
    virtual int32_t GetMaterialID(int index) const = 0;
    /// Extra vertex streams a renderer kind supplies; none by default.
    virtual const void* GetAdditionalVertexStreams() const { return nullptr; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual int GetSortingGroupEntryCount() const { return 1; }

    // What the renderer scene asks of a renderer registered in it.
    /// The scene moved the renderer's node: `handle` is its new index.
    virtual void SetSceneHandle(int32_t handle) { (void)handle; }
    /// A deferred addition is due: the renderer adds itself again (component renderers refresh their membership).
    virtual void ReAddToScene() {}
    /// The first camera of the frame sees the renderer.
    virtual void RendererBecameVisible() {}
    /// No camera saw the renderer this frame after one did the frame before.
    virtual void RendererBecameInvisible() {}
    /// previous world matrix = world matrix.
    virtual void CommitPreviousMatrix() { m_PreviousWorldMatrix = m_WorldMatrix; }
    /// The motion-vector frame in which the renderer last took its previous matrix; -1 never.
    virtual int32_t GetPreviousMatrixFrame() const { return -1; }
    /// The instance ID the renderer's nodes carry (0 for renderers without a component).
    virtual int32_t GetRendererInstanceID() const { return 0; }

    uint32_t GetSortingGroupID() const { return m_RenderData.sortingGroup >> 12; }
    void SetSortingGroupID(uint32_t id);
    uint32_t GetSortingGroupOrder() const { return m_RenderData.sortingGroup & 0xFFF; }
    void SetSortingGroupOrder(uint32_t order);
    /// Sorting key in the low 32 bits, sorting-group word in the high 32 bits.
    uint64_t GetSortingData() const;
    void SetSortingData(uint64_t data);

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RenderData.rendererFlags & kRendererFlagTypeMask); }
    uint32_t GetRendererFlags() const { return m_RenderData.rendererFlags; }
    /// Replaces the bits of `mask` with those of `value`.
    void SetRendererFlagBits(uint32_t mask, uint32_t value)
    {
        m_RenderData.rendererFlags = (m_RenderData.rendererFlags & ~mask) | (value & mask);
    }
    const RendererRenderData& GetRenderData() const { return m_RenderData; }
    RendererRenderData& GetRenderDataForWriting() { return m_RenderData; }

    const Matrix4x4f& GetWorldMatrixRaw() const { return m_WorldMatrix; }
    const Matrix4x4f& GetPreviousWorldMatrixRaw() const { return m_PreviousWorldMatrix; }
    const AABB& GetWorldBoundsRaw() const { return m_WorldBounds; }
    const AABB& GetLocalBoundsRaw() const { return m_LocalBounds; }
    int32_t GetTransformTypeRaw() const { return m_TransformType; }
    /// What a renderer kind's transform update writes; main thread or its transform job.
    void SetTransformInfo(const Matrix4x4f& world, const Matrix4x4f& previous, int32_t transformType, const AABB& localBounds,
                          const AABB& worldBounds);

    /// The renderer-wide property overrides; null until something sets a property. Shared with render jobs.
    ShaderPropertySheet* GetCustomProperties() const { return m_CustomProperties; }
    /// Stores `sheet` (taking a reference) and releases the previous one.
    void SetCustomProperties(ShaderPropertySheet* sheet);

protected:
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_PreviousWorldMatrix;
    AABB m_WorldBounds;
    AABB m_LocalBounds;
    int32_t m_TransformType = 0;
    RendererRenderData m_RenderData;
    ShaderPropertySheet* m_CustomProperties = nullptr; // +1 ref, released in ~BaseRenderer
};
