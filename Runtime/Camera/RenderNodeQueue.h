// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Render nodes: the self-contained copy of one visible renderer for one camera render (matrices, bounds, the
// render data block, materials, property sheets, probe data, callbacks), written into a RenderNodeQueue after
// culling so that the render loops never touch renderer components. Node preparation is a parallel loop whose calls
// write nodes (or defer renderers to the main thread), then compacts the written nodes into one sequence.
// Threads: preparation jobs on workers, everything else on the main thread; the references nodes hold on property
// sheets and shared material data are counted atomically.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Material;
class SharedMaterialData;
class RenderNodeQueue;
struct PrepareRenderNodesContext;
bool FinishPrepareRenderNodes(PrepareRenderNodesContext* context);
struct RendererSceneNode;
struct RenderNodeVisibleParts;

// One material slot of a node: the material's shared data (a reference held) and its custom render queue (-1 for
// the default material).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue;
};

// The material a preparation job looked up last and the shared data it handed out: neighbouring renderers mostly
// share one material, and each look-up takes the object registry's mutex and each reference writes the shared
// data's count, both of which every preparation job would otherwise contend on for every node. The references
// handed to this job's nodes are counted on the shared data in one step when the material changes or the job ends
// (the material's own reference keeps the data alive meanwhile).
struct RenderNodeMaterialLookup
{
    InstanceID id = kInstanceIDNone;
    Material* material = nullptr;
    SharedMaterialData* data = nullptr; // null: the material could not be written in a job
    int uncountedReferences = 0;        // held by nodes, not yet added to data's count

    /// Adds the uncounted references to the shared data's count.
    void CountReferences();
};

// One entry of a node's per-material property sheets.
struct RenderNodeSheetEntry
{
    ShaderPropertySheet* sheet; // a reference held; may be null
    uint32_t valueHash;
    uint32_t layoutHash;
};

// Node side data (material lists, sheet arrays, the renderer kinds' draw records) in 8-byte steps out of blocks of
// at least 32 KiB. Rewinding keeps the blocks for the next frame, so a queue refilled every frame allocates nothing
// once it has grown. One writer at a time: the queue has one for the main thread, each preparation range its own.
class RenderNodeSideAllocator
{
public:
    static constexpr size_t kMinimumBlockBytes = 32768;

    explicit RenderNodeSideAllocator(MemLabelId label) : m_Label(label) {}
    ~RenderNodeSideAllocator() { FreeBlocks(); }
    RenderNodeSideAllocator(const RenderNodeSideAllocator&) = delete;
    RenderNodeSideAllocator& operator=(const RenderNodeSideAllocator&) = delete;

    /// 8-byte aligned memory, valid until Rewind or FreeBlocks. The thread that owns this allocator.
    void* Allocate(size_t bytes);
    /// Forgets every allocation; the blocks stay for reuse.
    void Rewind();
    void FreeBlocks();
    /// Moves the blocks of `other` (used and spare) into this allocator; `other` is left empty.
    void TakeBlocks(RenderNodeSideAllocator& other);
    /// Moves one spare block to `target`'s spares; false when there is none.
    bool MoveSpareBlock(RenderNodeSideAllocator& target);

private:
    struct Block;
    Block* m_Used = nullptr; // the block allocations come from first
    Block* m_Spare = nullptr;
    MemLabelId m_Label;
};

struct RenderNode;
/// Draws node `nodeIndex` of `nodes` with the requested vertex channels and subset (submesh); the node's world
/// matrix is already on the device.
using RenderNodeDrawCallback = void (*)(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex);
/// Releases what a node holds beyond its sheets and materials (the queue is reset or destroyed).
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, int nodeIndex);

class InstancingLayout;
// One pending draw of a render loop's batcher: 16 bytes, {node index, submesh index} in the first 8. An instanced
// draw is followed by one item per per-instance built-in vector it carries.
struct DrawBatchItem
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
    uint32_t reserved[2];
};
static_assert(sizeof(DrawBatchItem) == 16, "batch items are 16 bytes");
// What a batch of draws may do.
struct DrawBatchParameters
{
    uint8_t dynamicBatching; // the loop allows dynamic batching and the pass does not forbid it
    uint8_t batchingAllowed; // the pass does not forbid it
    uint8_t proceduralOnly;
    uint8_t probesWithoutOcclusion;
};
// A run of consecutive draws handed to the batch draw callback of its first node.
struct RenderNodeBatch
{
    const DrawBatchItem* items;
    int count;
    const DrawBatchParameters* parameters;
    const InstancingLayout* instancingLayout; // null when the pass is not instanced
};
/// Draws every item of `batch` (merged where the renderer can) with the requested vertex channels.
using RenderNodeBatchCallback = void (*)(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels);

enum RenderNodeInstancingFlags : uint32_t
{
    kRenderNodeDynamicBatchCandidate = 1u << 0, // may share a submission with its neighbours
    kRenderNodeInstancing = 1u << 1,
    kRenderNodeProceduralInstancing = 1u << 2,
    kRenderNodeSingleDrawInstancing = 1u << 3,
};

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType;
    RendererRenderData renderData;
    int32_t layer;
    int32_t materialCount;
    int32_t meshReference;
    float lodFade;
    uint8_t lodMask;
    int32_t nodeType;
    // One sheet (customPropertiesWord bit 0 clear) or an array of materialCount entries (bit 0 set).
    void* customProperties;
    uint32_t customPropertiesWord;  // bit 0: array; bits 1-31: the sheet's value hash
    uint32_t customPropertiesWord2; // the sheet's layout hash
    uint16_t lightProbeProxyVolumeIndex;
    int16_t sortPriority;
    int16_t anchorProbeIndex;
    int16_t anchorProbeImportance;
    AABB probeSampleBounds;
    int32_t lightProbeTetrahedron; // the light probe sample: the tetrahedron found (-1 none)
    // A renderer with a probe anchor samples its light probes at the anchor's position, not its bounds' centre.
    Vector3f lightProbeAnchorPosition;
    uint8_t lightProbeAnchored;
    RenderNodeMaterial* materials;
    void* customData; // the renderer kind's per-node record (mesh renderers: their mesh draw record)
    RenderNodeDrawCallback renderCallback;
    RenderNodeDrawCallback motionVectorCallback;
    RenderNodeDrawCallback extraCallback;
    RenderNodeCleanupCallback cleanupCallback;
    RenderNodeBatchCallback batchCallback; // null: every draw goes through renderCallback alone
    uint32_t instancingFlags;              // RenderNodeInstancingFlags
    uint32_t batchGroup;                   // nodes of different groups never share a batch
    uint64_t callbackFlags;
    int32_t instanceID;
    BaseRenderer* renderer;

    /// The sheet for material slot `index`: the array entry or the single sheet; null when none.
    ShaderPropertySheet* GetCustomPropertiesForSlot(int index) const;

    /// Clears the node, copies the renderer's matrices, bounds, transform type and render data block, stores the
    /// LOD fade, the layer and the renderer. Any thread (reads the renderer only).
    static void InitCommonPart(const BaseRenderer& renderer, RenderNode& node, float lodFade);
    /// One sheet is stored directly; more go into an array from the queue's block allocator. Each sheet gets a
    /// reference; null sheets are stored as null.
    static void SetCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeQueue& queue, RenderNode& node);
    /// The same into side data of a preparation range. Any thread (reads the sheets, counts references atomically).
    static void SetCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeSideAllocator& sideData,
                                    RenderNode& node);
    /// One entry per material slot of the renderer: the slot's material's shared data, or the default material's
    /// with queue -1 when the slot is empty or its material is gone. Main thread.
    static void SetMaterials(const BaseRenderer& renderer, RenderNodeQueue& queue, RenderNode& node);
    /// The job form of SetMaterials: false, with no reference kept and the node's materials unset, when a slot is
    /// empty, its material is not in memory or its shared data needs the main thread first (those renderers go
    /// to the main thread). `lookup` is the job's last material look-up, kept for its next renderers. Preparation
    /// jobs, while the main thread waits for them (so no material is destroyed meanwhile).
    static bool TrySetMaterials(const BaseRenderer& renderer, RenderNodeSideAllocator& sideData, RenderNode& node,
                                RenderNodeMaterialLookup& lookup);
    /// Light probe usage cleared (flag bits 13-17), proxy volume index, sort priority and anchor fields all ones.
    static void ClearLightProbeData(RenderNode& node);
};

// What a renderer's AddAsRenderNode receives.
struct RenderNodeParameters
{
    float lodFade = 0.0f;
    int nodeIndex = 0;
};

class RenderNodeQueue
{
public:
    static constexpr size_t kMinimumBlockBytes = RenderNodeSideAllocator::kMinimumBlockBytes;

    explicit RenderNodeQueue(MemLabelId label);
    /// Resets the queue (clean-up callbacks, references released) and frees its memory.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    /// Calls each node's clean-up callback, drops the references nodes hold (node by node, in node order), empties
    /// the queue and rewinds the side data; with `keepMemory` the node array and the side blocks stay for the next
    /// preparation, else they are freed. Of the nodes the preparation jobs wrote it releases what the jobs noted
    /// when they wrote them (a job-written node is final once the jobs end); every other node is read. Main thread.
    void Reset(bool keepMemory);

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[index]; }
    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }

    /// 8-byte aligned memory for node side data, valid until Reset; grows in blocks of at least 32 KiB. Main
    /// thread (preparation jobs use their range's RenderNodeJobOutput::sideData).
    void* AllocateSideData(size_t bytes) { return m_SideData.Allocate(bytes); }
    RenderNodeSideAllocator& GetSideData() { return m_SideData; }

    void AddFence(const JobFence& fence) { m_Fences.push_back(fence); }
    /// Waits for every collected fence, then forgets them.
    void SyncFences();

private:
    // What Reset releases for one node: its clean-up callback, its sheet or sheet array (of materialCount entries)
    // and its materials. The preparation jobs note it for their nodes while those are still in their cache, so that
    // Reset reads these compact entries in order instead of the nodes (at 100k nodes far more than the cache holds).
    struct NodeRelease
    {
        RenderNodeCleanupCallback cleanupCallback;
        void* customProperties;
        RenderNodeMaterial* materials;
        int32_t materialCount;
        uint32_t nodeOffset : 31; // from the first node its range wrote
        uint32_t sheetArray : 1;
    };
    // Where one range's entries lie in m_JobReleases and where its nodes lie after the compaction.
    struct JobReleaseRange
    {
        int32_t first;
        int32_t count;
        int32_t nodeBase;
    };
    static NodeRelease NoteRelease(const RenderNode& node, int nodeOffset);
    // The clean-up callback of node `index`, then the sheets' and the materials' references `release` names.
    void Release(int index, const NodeRelease& release);
    // Release for a node the jobs did not note: read from the node, whose references are then cleared.
    void ReleaseNode(int index);

    dynamic_array<RenderNode> m_Nodes;
    RenderNodeSideAllocator m_SideData;
    MemLabelId m_Label;
    int m_WrittenCount = 0;
    dynamic_array<JobFence> m_Fences;
    // The jobs' nodes lie at [0, m_JobWrittenCount); each range notes those holding a callback or references from
    // its first visible index on, in node order (room for every visible renderer, kept across frames).
    int m_JobWrittenCount = 0;
    dynamic_array<NodeRelease> m_JobReleases;
    dynamic_array<JobReleaseRange> m_JobReleaseRanges;

    friend struct PrepareRenderNodesContext;
    friend PrepareRenderNodesContext* PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeVisibleParts& parts);
    friend bool FinishPrepareRenderNodes(PrepareRenderNodesContext* context);
};

// Per renderer type node building. The main-thread form writes through BaseRenderer::AddAsRenderNode; the job form
// writes nodes itself or defers renderers to the main thread.
struct RenderNodeJobOutput;
using RenderNodeMainThreadAdd = int (*)(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters);
/// Handles `count` entries of one type; returns the number of nodes written from `output.writeIndex` on.
using RenderNodeJobAdd = void (*)(RenderNodeJobOutput& output, const RendererSceneNode* const* nodes, int count);

class GfxDevice;
/// Puts a node's object-to-world matrix and transform type on the device. Main or render thread.
void ApplyObjectToWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType);

/// Installs the node-building functions of a renderer type; null keeps the default. Main thread, at start-up.
void RegisterRenderNodeTypeFunctions(uint32_t type, RenderNodeMainThreadAdd mainThreadAdd, RenderNodeJobAdd jobAdd);
/// Writes the renderer's node at `parameters.nodeIndex` through its type's main-thread function; the next free index.
int AddRendererRenderNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters);

// The visible renderers of one cull: up to five scene parts, each a node array with the visible indices into it.
struct RenderNodeVisibleParts
{
    static constexpr int kPartCount = 5;
    const RendererSceneNode* nodes[kPartCount] = {};
    const int32_t* indices[kPartCount] = {};
    int counts[kPartCount] = {};
    // The camera's LOD selection per group (see SceneCullingParameters): the nodes' LOD fades come from it.
    const uint8_t* lodMasks = nullptr;
    const float* lodFades = nullptr;
    int lodGroupCount = 0;
};

struct PrepareRenderNodesContext;
/// Writes the visible renderers' nodes into an empty queue in a parallel loop (the caller with the workers that
/// join it) and compacts them; null (and no loop) when nothing is visible, the queue is left as it is then. The
/// renderers deferred to the main thread wait for FinishPrepareRenderNodes. Main thread.
PrepareRenderNodesContext* PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeVisibleParts& parts);
/// Runs the main-thread additions in entry order, sets the node count and frees the context;
/// true when fewer nodes were written than renderers were visible. Main thread.
bool FinishPrepareRenderNodes(PrepareRenderNodesContext* context);
/// Both steps; true when the node count differs from the visible count.
bool PrepareSceneRenderNodes(RenderNodeQueue& queue, const RenderNodeVisibleParts& parts);

// What a type's job add function writes into.
struct RenderNodeJobOutput
{
    RenderNodeQueue* queue;
    int writeIndex;                                          // next node slot of this range
    dynamic_array<const RendererSceneNode*>* mainThreadList; // entries deferred to the main thread
    const RenderNodeVisibleParts* visible;                   // the LOD selection for the nodes' fades (GetNodeLODFade)
    RenderNodeSideAllocator* sideData;                       // the side data this call writes, the queue's after the loop
    bool lightProbeCells; // the active light probes have cells to walk (taken on the main thread before the jobs)
    mutable RenderNodeMaterialLookup lastMaterial; // this range's last look-up (TrySetMaterials)
};
