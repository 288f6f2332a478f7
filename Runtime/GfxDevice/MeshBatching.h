// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mesh batching: the eligibility rules and index arithmetic of dynamic batching (quads expanded to triangles,
// strips joined by degenerate indices), the split of a run into fill jobs, the device-side dynamic batch
// (Begin / Append / End into one DynamicVBO chunk, with its statistics) and the buffer fill jobs whose mapped
// buffers are unmapped only after their job fences. Main or render thread; fill jobs run on job workers.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/VersionedIndexFreeList.h"

class GfxDevice;
class GfxBuffer;
class VertexDeclaration;
struct GfxRefCountedData;
struct VertexChannelsInfo;

inline constexpr uint32_t kMaxBatchMeshVertices = 300;
inline constexpr uint32_t kMaxBatchMeshVertexChannelProduct = 900;
inline constexpr uint32_t kMaxBatchVertices = 65535;
inline constexpr uint32_t kMaxBatchIndices = 32000;
inline constexpr int kMaxMeshesPerBatchJob = 64;
inline constexpr int kMaxBatchJobsPerDispatch = 88;
inline constexpr uint32_t kMinBatchJobIndexBudget = 4000;
inline constexpr uint32_t kMaxStaticBatchIndices = 393216;

// What batching reads of a mesh's shared data (the mesh library fills it).
struct BatchMeshData
{
    uint32_t vertexCount = 0;
    bool hasIndexData = false;
    uint8_t batchableFlag = 1; // the mesh data's byte flag that must be set
    uint32_t batchBlocker = 0; // the mesh data's value that must be zero
};

/// Eligibility of one mesh for dynamic batching: at most 300 vertices and 900 vertex x channel products, index
/// data present, the two mesh-data conditions, and no submesh flag.
bool CanDynamicBatchMesh(const BatchMeshData& mesh, uint32_t channelMask, uint32_t vertexCount, int submeshFlag);
/// Sets every bit between the lowest set bit of bits 3..11 and the highest set bit.
uint32_t WidenBatchChannelMask(uint32_t mask);
/// max(32000 / workers (1 without workers), 4000).
uint32_t DynamicBatchIndexBudget(int workerCount);
/// Indices a mesh adds to a batch: quads x 6 / 4; strips made even, plus 2 for a join after the first mesh.
uint32_t BatchIndexCount(int topology, uint32_t indexCount, bool joinsPrevious);

struct BatchJobRange
{
    int firstMesh;
    int meshCount;
    uint32_t indexCount;
};
/// Splits meshes (their raw index counts) into jobs: a job starts anew when it would pass 31999 indices and
/// closes at the budget or at 64 meshes. Only the first 88 jobs of a dispatch are returned; the count of meshes
/// taken goes to `outMeshesTaken`.
void PartitionBatchJobs(const uint32_t* indexCounts, int meshCount, int topology, uint32_t budget,
                        dynamic_array<BatchJobRange>& outJobs, int* outMeshesTaken);
/// Writes a mesh's indices into a batch: each index i becomes i + (base - firstVertex); quads become triangles
/// (a b c d -> a b c a c d); strips after the first mesh start with a degenerate join and an odd count repeats
/// its last index. Returns the end of what was written.
uint16_t* AppendBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t indexCount, int topology, uint32_t base,
                             uint32_t firstVertex, bool joinsPrevious);

/// The mesh library's vertex transform: writes `vertexCount` vertices from `source` (starting at `firstVertex`)
/// transformed by `world` into `destination`; returns the vertices written.
using BatchVertexTransform = uint32_t (*)(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                                          uint32_t vertexCount, uint32_t layoutA, uint32_t layoutB);
void SetBatchVertexTransform(BatchVertexTransform transform);

// The device-side dynamic batch: one at a time.
class DynamicBatch
{
public:
    /// Takes a chunk for at most `maxVertices` / `maxIndices` (quads counted as triangles); the batch is active
    /// only when a chunk was obtained.
    void Begin(GfxDevice& device, int valueA, int valueB, uint32_t vertexStride, VertexDeclaration* declaration,
               uint32_t maxVertices, uint32_t maxIndices, int topology);
    /// Adds one mesh; nothing when inactive, or when it would not fit (logged).
    void Append(const Matrix4x4f& world, const void* vertices, uint32_t firstVertex, uint32_t vertexCount,
                const uint16_t* indices, uint32_t indexCount, uint32_t layoutA, uint32_t layoutB);
    /// Draws the batch with the identity world matrix and `transformType`, then accounts one batch, its meshes,
    /// primitives and vertices in the device statistics.
    void End(int transformType);
    bool IsActive() const { return m_Active; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }

private:
    GfxDevice* m_Device = nullptr;
    uint64_t m_StartTicks = 0;
    int m_ValueA = 0, m_ValueB = 0;
    uint32_t m_MaxVertices = 0, m_MaxIndices = 0;
    uint32_t m_VertexCount = 0, m_IndexCount = 0, m_MeshCount = 0;
    int m_Topology = 0;
    uint32_t m_VertexStride = 0;
    DynamicVBOChunkHandle m_Chunk;
    uint8_t* m_VertexWrite = nullptr;
    uint16_t* m_IndexWrite = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    bool m_Active = false;
};

// A submesh as static batching reads it (the mesh library fills it).
struct BatchSubMesh
{
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleListFirstIndexByte = 0; // the quads' triangle-list alternative
    uint32_t triangleListIndexCount = 0;
    int32_t batchFlag = 0; // a submesh with this flag set is never dynamically batched
};

// The combined mesh of a static batch: its buffers and declaration.
struct StaticBatchMesh
{
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* const* vertexBuffers = nullptr;
    const uint32_t* strides = nullptr;
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
};

// One node of a statically batched run, as the run extension compares them.
struct StaticBatchNode
{
    uint32_t staticBatchID;
    int32_t topology;
    const void* vertexBuffers; // identity of the node's vertex buffers
    uint32_t channelFlags;
    uint32_t indexCount;
};

/// How many nodes from the first one share its static batch, topology, vertex buffers and channel flags (under
/// `channelMask`) while the running index total (strips add 3 per further node) stays within 393216.
int ExtendStaticBatchRun(const StaticBatchNode* nodes, int count, uint32_t channelMask);
/// One DrawBuffers for the items: ranges whose 16-bit indices continue exactly where the previous range ended
/// (triangles or quads of the same topology) are merged. Quads draw their triangle-list alternative unless a
/// hull or domain program is bound.
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& world, const StaticBatchMesh& mesh, const BatchSubMesh* const* items,
                     int count);

/// Primitives of `indexCount` indices as the batch statistics count them (quads / 4 x 2).
uint32_t BatchPrimitiveCount(int topology, uint32_t indexCount);

// Jobs that write into mapped vertex and index buffers; the buffers are unmapped when their entry completes,
// after the job's fence.
class GfxBufferFillJobs
{
public:
    // The job's output: where to write, and how many bytes it may write. Null pointers when mapping failed.
    struct JobOutput
    {
        void* vertices;
        void* indices;
        uint32_t vertexBytes;
        uint32_t indexBytes;
    };
    struct Record
    {
        uint32_t handle; // from AllocateHandle
        JobOutput* output;
        GfxBuffer* vertexBuffer;
        uint32_t vertexOffset;
        uint32_t vertexBytes;
        GfxBuffer* indexBuffer;
        uint32_t indexOffset;
        uint32_t indexBytes;
    };
    using JobFunction = void (*)(JobOutput* output);

    // One writer of a DynamicVBO chunk shared by several jobs: the device writes its destinations.
    struct ChunkRecord
    {
        void* vertices;
        void* indices;
        uint32_t vertexCount;
        uint32_t indexCount;
        uint32_t vertexStride;
        uint32_t indexStride;
    };
    /// Runs once per record (on a worker), then `ChunkCompletion` once; both get the caller's `userData`.
    using ChunkJobFunction = void (*)(ChunkRecord& record, void* userData);
    using ChunkCompletion = void (*)(void* userData);
    using ChunkFenceCallback = void (*)(const JobFence& fence, void* userData);

    explicit GfxBufferFillJobs(GfxDevice& device);
    ~GfxBufferFillJobs();

    uint32_t AllocateHandle() { return m_Handles.Allocate(); }
    /// Maps each record's ranges and schedules one job per record (run inline without a job system).
    void ScheduleBufferFillJobs(JobFunction function, const Record* records, int count);
    /// Completes the entry (waits for its job, unmaps its buffers); a stale handle does nothing.
    void FinishBufferFillJob(uint32_t handle);
    void FinishAllBufferFillJobs();
    /// Completes the pending chunk, then takes one chunk for all records (each record's part aligned to its
    /// stride), gives the records their destinations and schedules the writers; the chunk stays pending until
    /// the next call or FinishAllBufferFillJobs. Records get no destinations when no chunk was obtained.
    /// `outChunk` receives the chunk (vertex pointer null when none). `records` must live until the job fence.
    void ScheduleBufferFillJobsWithCallbacks(ChunkJobFunction function, ChunkCompletion completion,
                                             ChunkFenceCallback fenceCallback, void* userData, ChunkRecord* records, int count,
                                             int topology, DynamicVBOChunkHandle* outChunk);
    /// Waits for the pending chunk's writers and releases it with their counts (before it is drawn).
    void FinishPendingChunk() { CompletePendingChunk(); }
    /// Whether a chunk filled by jobs waits to be released.
    bool HasPendingChunk() const { return m_PendingChunk.vertexData != nullptr || m_PendingChunk.indexData != nullptr; }

private:
    void CompletePendingChunk();
    struct ChunkJob
    {
        ChunkJobFunction function;
        ChunkCompletion completion;
        void* userData;
        ChunkRecord* records;
    };
    static void RunChunkRecord(void* userData, unsigned index);
    static void FinishChunkJob(void* userData);

    struct Entry
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        uint32_t vertexBytes;
        uint32_t indexBytes;
        JobFence fence;
    };
    void CompleteEntry(Entry& entry);

    GfxDevice& m_Device;
    dynamic_array<Entry> m_Entries;
    VersionedIndexFreeList m_Handles;
    DynamicVBOChunkHandle m_PendingChunk;
    uint32_t m_PendingVertices = 0;
    uint32_t m_PendingIndices = 0;
    JobFence m_PendingFence;
};

// Render nodes as the per-run batching decision reads them. The render loops own the real nodes and fill one
// record per node; the node's own draw callback draws it alone.
struct BatchRenderNode;
/// Draws node `nodeIndex` of `nodes` with the requested channels and submesh; called with the node's world
/// matrix and transform type already on the device.
using BatchNodeDrawFunction = void (*)(const BatchRenderNode* nodes, int nodeIndex, uint32_t channels, int subMesh);
struct BatchRenderNode
{
    Matrix4x4f worldMatrix;
    int32_t transformType = 0;
    bool isMesh = false; // a mesh renderer with shared mesh data
    bool hasAdditionalStreams = false;
    bool unbatchable = false;
    uint32_t staticBatchID = 0; // 0: not statically batched
    const BatchMeshData* meshData = nullptr;
    const BatchSubMesh* subMeshes = nullptr;
    int32_t subMeshCount = 0;
    const void* vertexBuffers = nullptr; // identity of the node's vertex buffers; null without them
    uint32_t channelFlags = 0;
    const VertexChannelsInfo* channels = nullptr; // format and dimension of each channel
    const void* vertexData = nullptr;             // CPU vertices the batch transform reads
    const uint16_t* indexData = nullptr;          // the submeshes' 16-bit indices, by firstIndexByte
    uint32_t layoutA = 0, layoutB = 0;            // packed layout words for the vertex transform
    StaticBatchMesh staticBatchMesh;              // the combined mesh of the node's static batch
    GfxRefCountedData* sharedMeshData = nullptr;  // held by batch jobs until their draw is issued
    BatchNodeDrawFunction draw = nullptr;
};

struct BatchNodeItem
{
    int32_t nodeIndex;
    int32_t subMeshIndex;
};

// The vertex layout a dynamic batch is written in (the mesh code builds it from the channel mask).
struct BatchVertexLayout
{
    const VertexChannelsInfo* channels;
    uint32_t stride;
};

/// What the nodes of one run share (material and pass).
struct BatchRun
{
    bool allowsBatching = true;
    BatchVertexLayout layout{nullptr, 0};
    GfxBufferFillJobs* fillJobs = nullptr; // the device's fill jobs; without them no dynamic batch is made
    /// Runs with instancing data go to the instanced path whole; null for runs without it.
    void (*drawInstanced)(const BatchRenderNode* nodes, const BatchNodeItem* items, int count, uint32_t channels,
                          void* userData) = nullptr;
    void* instancingUserData = nullptr;
};

/// The per-run decision: instanced runs go whole to the instanced path; statically batched nodes are drawn in
/// one static batch per stretch of equal batch, topology, buffers and channels; stretches of dynamically
/// batchable nodes of two or more go to DrawDynamicBatchWithJobs; every other node is drawn alone. Main or
/// render thread.
void DrawNodeBatch(GfxDevice& device, const BatchRenderNode* nodes, const BatchNodeItem* items, int count, uint32_t channelFlags,
                   const BatchRun& run);
/// Transforms the items' meshes into DynamicVBO chunks on job workers (up to 88 jobs per dispatch, 64 meshes
/// per job) and draws each chunk with the identity world matrix. The nodes' shared mesh data is held until the
/// draw is issued. Strips stay one strip across jobs (each job after the first starts with a degenerate join).
void DrawDynamicBatchWithJobs(GfxDevice& device, GfxBufferFillJobs& fillJobs, const BatchRenderNode* nodes,
                              const BatchNodeItem* items, int count, uint32_t channelMask, const BatchVertexLayout& layout,
                              int topology);
