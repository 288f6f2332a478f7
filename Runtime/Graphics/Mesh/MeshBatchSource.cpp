// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Logging/LogAssert.h"

// Draws batches of mesh render nodes, either instanced or through the shared node batching, which
// can be given vertices already transformed to world space. DrawMeshRenderNodeBatch is the entry:
// a batch with a usable instancing layout becomes instance records, and any other becomes one
// batch record per item with its mesh data, submeshes and vertex layout. The format builder
// decides whether a mesh's vertices can be transformed and packs their source layout into two
// words, which the vertex transform unpacks again. During a non-instanced draw, two thread-local
// pointers lead from a batch record back to its render node.
BatchMeshData GetBatchMeshData(const SharedMeshData& mesh)
{
    BatchMeshData data;
    data.vertexCount = mesh.m_VertexData.GetVertexCount();
    data.hasIndexData = !mesh.m_IndexBuffer.empty();
    data.batchableFlag = 1;
    // The number of bind poses, so the value is zero only for a mesh without them.
    data.batchBlocker = static_cast<uint32_t>(mesh.m_BindPoses.size());
    return data;
}

// Carries both index ranges of a submesh: the one in its own topology and the converted
// triangle-list one. The batching can then choose between them without access to the mesh.
BatchSubMesh GetBatchSubMesh(const SubMesh& subMesh)
{
    BatchSubMesh out;
    out.firstIndexByte = subMesh.firstByte;
    out.indexCount = subMesh.indexCount;
    out.topology = subMesh.topology;
    out.baseVertex = subMesh.baseVertex;
    out.firstVertex = subMesh.firstVertex;
    out.vertexCount = subMesh.vertexCount;
    out.triangleListFirstIndexByte = subMesh.convertedFirstByte;
    out.triangleListIndexCount = subMesh.convertedIndexCount;
    return out;
}

// Unpacks layoutA, one byte per field from the lowest: source stride, size of the raw-copied span,
// offset of that span in the vertex. For example, 0x180820 means a stride of 32 with 8 extra bytes
// at offset 24. layoutB holds the transform flags and is passed on as it is.
uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t layoutA, uint32_t layoutB)
{
    const uint32_t stride = layoutA & 0xff;
    const uint32_t extraBytes = (layoutA >> 8) & 0xff;
    const uint32_t extraOffset = (layoutA >> 16) & 0xff;
    // The product is computed in size_t so that a large first vertex times the stride does not
    // wrap at 32 bits.
    const uint8_t* first = static_cast<const uint8_t*>(source) + static_cast<size_t>(firstVertex) * stride;
    // The extra bytes are read from the same interleaved vertices, hence the same stride for both
    // sources. Without extra bytes the second source is null.
    TransformVertices(destination, world, vertexCount, first, stride, extraBytes != 0 ? first + extraOffset : nullptr, stride,
                      extraBytes, layoutB);
    return vertexCount;
}

// Hands TransformBatchVertices to the batching as a function pointer. Its parameters must stay in
// step with what BuildMeshBatchVertexFormat packs into layoutA and layoutB.
void InstallMeshBatchVertexTransform()
{
    SetBatchVertexTransform(&TransformBatchVertices);
}

// Accepts only vertices whose requested channels all lie in stream 0, with float3 position at 0,
// float3 normal at 12 and float4 tangent at 24; other channels may follow in any format. On
// failure `out` keeps its default values, but outChannels may be partly filled, so callers must
// not use it then.
bool BuildMeshBatchVertexFormat(const VertexData& data, uint32_t mask, MeshBatchVertexFormat& out,
                                VertexChannelsInfo& outChannels)
{
    // The caller passes uninitialised storage and later compares whole channel tables, so unused
    // channels have to be zero for equal layouts to compare equal.
    std::memset(&outChannels, 0, sizeof(outChannels));
    out = MeshBatchVertexFormat{};
    // Channels that the mesh lacks are dropped, not refused. Two meshes with different channels
    // can thus both succeed here and still differ in their output tables.
    mask &= data.GetChannelMask();
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    if ((mask & 1u) == 0 || position.stream != 0 || position.offset != 0 || position.format != kChannelFormatFloat ||
        position.GetDimension() != 3)
        return false;
    uint32_t flags = 0;
    uint32_t transformedEnd = 12; // source bytes the transform reads itself
    outChannels.channels[kShaderChannelVertex] = VertexChannelsInfo::Channel{0, 0, kChannelFormatFloat, 3};
    const bool wantsNormal = (mask & (1u << kShaderChannelNormal)) != 0;
    const bool wantsTangent = (mask & (1u << kShaderChannelTangent)) != 0;
    // A tangent is accepted only together with a normal, because the fixed offsets place it right
    // after one.
    if (wantsTangent && !wantsNormal)
        return false;
    if (wantsNormal)
    {
        const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
        if (normal.stream != 0 || normal.offset != 12 || normal.format != kChannelFormatFloat || normal.GetDimension() != 3)
            return false;
        flags |= kTransformNormals;
        outChannels.channels[kShaderChannelNormal] = VertexChannelsInfo::Channel{0, 12, kChannelFormatFloat, 3};
        // The end of the transformed part moves from 12 to 24 with normals and to 40 with
        // tangents. Raw channels must start at or after it.
        transformedEnd = 24;
    }
    if (wantsTangent)
    {
        const ChannelInfo& tangent = data.GetChannel(kShaderChannelTangent);
        if (tangent.stream != 0 || tangent.offset != 24 || tangent.format != kChannelFormatFloat || tangent.GetDimension() != 4)
            return false;
        flags |= kTransformTangents;
        outChannels.channels[kShaderChannelTangent] = VertexChannelsInfo::Channel{0, 24, kChannelFormatFloat, 4};
        transformedEnd = 40;
    }
    // Every other channel is copied as raw words: one span from the first to the end of the last.
    uint32_t first = 0xFFFFFFFFu, end = 0;
    for (int c = kShaderChannelTangent + 1; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        // A raw channel in another stream cannot be part of the single copied span, and one that
        // starts before transformedEnd would overlap bytes that the transform handles itself.
        if (channel.stream != 0 || channel.offset < transformedEnd)
            return false;
        first = std::min<uint32_t>(first, channel.offset);
        end = std::max<uint32_t>(end, channel.offset + channel.GetDataSize());
    }
    // Rounded up to whole words: a span of 6 bytes becomes 8. With an 8-byte channel at 24 and a
    // 4-byte one at 32, first is 24, end is 36 and 12 bytes are copied. Unrequested channels lying
    // between two requested ones are copied along, which keeps the relative offsets intact.
    const uint32_t extraBytes = end > 0 ? ((end - first + 3u) & ~3u) : 0;
    if (extraBytes != 0 && (first % 4) != 0)
        return false;
    // Size of the transformed part of an output vertex, and so the place where the raw span
    // begins.
    const uint32_t base = GetTransformedVertexSize(flags, 0);
    for (int c = kShaderChannelTangent + 1; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        // Moves the channel from its place in the source span to the same place behind the
        // transformed part. If the mesh has normals that were not requested, a channel at source
        // offset 24 that starts the span lands at 12 when base is 12.
        outChannels.channels[c] = VertexChannelsInfo::Channel{0, static_cast<uint8_t>(base + channel.offset - first),
                                                              channel.format, channel.GetDimension()};
    }
    const uint32_t stride = data.GetStream(0).stride;
    // Stride, span size and span offset each get one byte in layoutA, so a value above 255 would
    // spill into the neighbouring field.
    if (stride == 0 || stride > 0xff || extraBytes > 0xff || (extraBytes != 0 && first > 0xff))
        return false;
    out.layoutA = MakeBatchLayoutA(stride, extraBytes, extraBytes != 0 ? first : 0);
    out.layoutB = flags;
    out.stride = GetTransformedVertexSize(flags, extraBytes);
    return true;
}

namespace
{
// The render nodes of the batch being drawn, for forwarding single draws to the nodes' own callbacks.
thread_local const RenderNode* t_BatchNodes = nullptr;
// Indexed by the batch record number that ForwardBatchNodeDraw receives; each item then gives the
// index into t_BatchNodes. Both pointers are set and restored together.
thread_local const DrawBatchItem* t_BatchItems = nullptr;

// nodeIndex counts batch records, not render nodes, so it goes through the item first: if record 2
// was built from an item with node index 17, the callback gets 17 together with the full node
// array. A node without a callback draws nothing.
void ForwardBatchNodeDraw(const BatchRenderNode*, int nodeIndex, uint32_t channels, int subMesh)
{
    const RenderNode& node = t_BatchNodes[t_BatchItems[nodeIndex].nodeIndex];
    if (node.renderCallback != nullptr)
        node.renderCallback(t_BatchNodes, static_cast<int>(t_BatchItems[nodeIndex].nodeIndex), channels, subMesh);
}
} // namespace

namespace
{
// The vertex streams of a statically batched node's combined mesh, kept for the batch's draw.
struct MeshStaticBatchStreams
{
    GfxBuffer* buffers[4];
    uint32_t strides[4];
};

// An instanced batch of mesh nodes: the instances' records and what the fill jobs read of their nodes, and the
// buffers of the draw being prepared (one at a time).
struct MeshInstancingBatch
{
    const RenderNode* nodes;
    const RenderNodeBatch* batch;
    uint32_t channels;
    uint32_t recordsPerInstance;
    const Instancing::InstancingRenderNode* instanceNodes;
    MeshBuffers buffers;
    GfxBuffer* vertexBuffers[4];
    uint32_t strides[4];
};

// Finds the mesh buffers and the draw range for one instanced draw; subKey is used as the submesh
// index. The setup it returns points into the batch context, so the next call overwrites the
// arrays of the previous one.
bool PrepareMeshInstance(const Instancing::InstancingRenderNode& node, void* userArg, uint32_t subKey,
                         Instancing::PreparedInstancedDraw* out)
{
    MeshInstancingBatch& batch = *static_cast<MeshInstancingBatch*>(userArg);
    // The instance number comes from pointer subtraction, so `node` must be an element of the
    // instanceNodes array itself, not a copy.
    const size_t instance = static_cast<size_t>(&node - batch.instanceNodes);
    // Reads the batch's original items, because the copied records no longer hold render node
    // indices by now. With 9 records per instance, instance 2 starts at item 18.
    const RenderNode& renderNode = batch.nodes[batch.batch->items[instance * batch.recordsPerInstance].nodeIndex];
    const auto* references = static_cast<const MeshRenderingReferences*>(renderNode.customData);
    if (references == nullptr || references->meshData == nullptr || !IsGfxDevice())
        return false;
    if (!GetMeshDrawRange(GetGfxDevice(), batch.buffers, out->range, *references, batch.channels, static_cast<int>(subKey), 0))
        return false;
    for (int s = 0; s < batch.buffers.streamCount; ++s)
    {
        batch.vertexBuffers[s] = batch.buffers.streams[s].buffer;
        batch.strides[s] = batch.buffers.streams[s].stride;
    }
    out->setup = Instancing::DrawSetup{batch.buffers.indexBuffer, batch.vertexBuffers, batch.strides, batch.buffers.streamCount,
                                       batch.buffers.declaration};
    return true;
}

// Records per instance of a layout: the draw record, then the probe, occlusion and lightmap vectors it holds.
uint32_t MeshInstanceRecordCount(uint32_t builtinMask)
{
    // Starts at one for the draw record, so the result is never zero and can be divided by. A mask
    // with all seven probe bits and occlusion gives 1 + 7 + 1 = 9.
    uint32_t count = 1;
    if ((builtinMask & 0x7Fu << kInstancingSHAr) != 0)
        count += 7;
    if ((builtinMask & 1u << kInstancingProbesOcclusion) != 0)
        count += 1;
    // Either lightmap bit adds both vectors, so the record spacing is the same whether one or both
    // are used.
    if ((builtinMask & (1u << kInstancingLightmapST | 1u << kInstancingDynamicLightmapST)) != 0)
        count += 2;
    return count;
}

// One instanced draw per run of equal meshes and submeshes, in draws of at most the layout's maximum: the batch's
// items are the instance records (each draw item followed by its per-instance vectors).
void DrawMeshRenderNodesInstanced(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels)
{
    const InstancingLayout& layout = *batch.instancingLayout;
    const uint32_t recordsPerInstance = MeshInstanceRecordCount(layout.m_BuiltinMask);
    const uint32_t instanceCount = static_cast<uint32_t>(batch.count) / recordsPerInstance;
    dynamic_array<Instancing::InstancingRenderNode> instanceNodes(kMemTempAlloc);
    dynamic_array<Instancing::InstanceRecord> records(kMemTempAlloc);
    // All the memory is reserved before anything is filled, so a failed allocation skips the whole
    // batch instead of drawing part of it.
    if (!instanceNodes.reserve(instanceCount) || !records.reserve(static_cast<size_t>(batch.count)))
    {
        KORVA_ERROR("Out of memory for an instanced batch of %u mesh renderers: the batch is not drawn", instanceCount);
        return;
    }
    records.resize_uninitialized(static_cast<size_t>(instanceCount) * recordsPerInstance);
    // The items are copied byte for byte, so a draw item and an instance record must have the same
    // size, with the node index in word 0 and the submesh index in word 1. The copy leaves the
    // shared batch unchanged when word 0 is rewritten below.
    std::memcpy(records.data(), batch.items, records.size() * sizeof(Instancing::InstanceRecord));
    for (uint32_t i = 0; i < instanceCount; ++i)
    {
        Instancing::InstanceRecord& record = records[static_cast<size_t>(i) * recordsPerInstance];
        const RenderNode& node = nodes[record.words[0]];
        Instancing::InstancingRenderNode& out = instanceNodes.emplace_back();
        out.worldMatrix = node.worldMatrix;
        out.transformType = static_cast<int>(node.transformType);
        out.lodFade = node.lodFade;
        // Property sheets are looked up by material slot, counted from the node's first submesh:
        // submesh 5 of a node that starts at submesh 3 uses slot 2.
        out.rendererSheet =
            node.GetCustomPropertiesForSlot(static_cast<int>(record.words[1]) - static_cast<int>(node.renderData.firstSubMesh));
        // Instances of another mesh need other buffers: they start a run of their own.
        out.stateKey = static_cast<uint32_t>(node.meshReference);
        out.instanceID = node.instanceID;
        // Must come after the node lookup above, which needs the original index in this word.
        record.words[0] = i; // the fill jobs index the instance nodes
    }
    MeshInstancingBatch context{nodes, &batch, channels, recordsPerInstance, instanceNodes.data(), {}, {}, {}};
    Instancing::DrawRenderLoopBatch(device, layout, instanceNodes.data(), records.data(), static_cast<uint32_t>(records.size()),
                                    &context, &PrepareMeshInstance);
}
} // namespace

void DrawMeshRenderNodeBatch(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels)
{
    // The test for a positive count also protects the conversion to size_t below, where a negative
    // count would become huge.
    if (batch.count <= 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (batch.instancingLayout != nullptr && batch.instancingLayout->IsUsable())
    {
        DrawMeshRenderNodesInstanced(device, nodes, batch, channels);
        return;
    }
    const uint32_t mask = WidenBatchChannelMask(channels);
    // One batch record per item (the batching reads nodes by the items' indices). Without the memory for them (the
    // memory manager has reported it) the batch is skipped rather than written past the arrays' ends.
    const size_t count = static_cast<size_t>(batch.count);
    dynamic_array<BatchRenderNode> batchNodes(kMemTempAlloc);
    dynamic_array<BatchMeshData> meshData(kMemTempAlloc);
    dynamic_array<VertexChannelsInfo> channelInfos(kMemTempAlloc);
    dynamic_array<BatchSubMesh> subMeshes(kMemTempAlloc);
    dynamic_array<int> firstSubMesh(kMemTempAlloc);
    dynamic_array<BatchNodeItem> items(kMemTempAlloc);
    dynamic_array<MeshStaticBatchStreams> staticStreams(kMemTempAlloc);
    bool reserved = batchNodes.reserve(count) && meshData.reserve(count) && channelInfos.reserve(count) &&
                    firstSubMesh.reserve(count) && items.reserve(count) && staticStreams.reserve(count);
    if (reserved)
    {
        // An upper bound: nodes without rendering data are counted here but add no submeshes
        // later. A mesh used by several items counts once per item, because its submeshes are
        // copied for each.
        size_t subMeshCount = 0;
        for (int i = 0; i < batch.count; ++i)
        {
            const auto* references = static_cast<const MeshRenderingReferences*>(nodes[batch.items[i].nodeIndex].customData);
            if (references != nullptr && references->meshData != nullptr)
                subMeshCount += references->meshData->m_SubMeshes.size();
        }
        reserved = subMeshes.reserve(subMeshCount);
    }
    if (!reserved)
    {
        KORVA_ERROR("Out of memory for a batch of %d mesh renderers: the batch is not drawn", batch.count);
        return;
    }
    // These arrays get their final size before the loop, since the records store pointers to their
    // elements. The batch nodes start initialised because items without mesh data leave the loop
    // early, yet their isMesh is still tested afterwards.
    batchNodes.resize_initialized(count);
    meshData.resize_initialized(count);
    channelInfos.resize_uninitialized(count);
    items.resize_uninitialized(count);
    staticStreams.resize_initialized(count);
    MeshBatchVertexFormat runFormat;
    bool haveRunFormat = false;
    int runIndex = -1; // the first transformable mesh: its output layout is the batches' layout
    for (int i = 0; i < batch.count; ++i)
    {
        const RenderNode& node = nodes[batch.items[i].nodeIndex];
        BatchRenderNode& out = batchNodes[i];
        out.worldMatrix = node.worldMatrix;
        out.transformType = static_cast<int32_t>(node.transformType);
        out.draw = &ForwardBatchNodeDraw;
        // The batching sees the record number i in place of the render node index;
        // ForwardBatchNodeDraw translates it back.
        items[i] = BatchNodeItem{i, static_cast<int32_t>(batch.items[i].subMeshIndex)};
        // Pushed before the early exit so that the entries stay aligned with the items. Three
        // items of a two-submesh mesh give 0, 2 and 4.
        firstSubMesh.push_back(static_cast<int>(subMeshes.size()));
        const auto* references = static_cast<const MeshRenderingReferences*>(node.customData);
        if (references == nullptr || references->meshData == nullptr || references->renderingData == nullptr)
            continue;
        const SharedMeshData& mesh = *references->meshData;
        for (const SubMesh& subMesh : mesh.m_SubMeshes)
            subMeshes.push_back(GetBatchSubMesh(subMesh));
        out.isMesh = true;
        out.subMeshCount = static_cast<int32_t>(mesh.m_SubMeshes.size());
        meshData[i] = GetBatchMeshData(mesh);
        out.meshData = &meshData[i];
        out.hasAdditionalStreams = references->additionalMeshData != nullptr || references->firstStreamOverride != nullptr;
        out.vertexBuffers = references->renderingData;
        out.channelFlags = mesh.m_VertexData.GetChannelMask();
        out.vertexData = mesh.m_VertexData.GetData();
        // Only 16-bit indices are offered. A mesh with 32-bit or no CPU indices gets null here,
        // which makes it unbatchable below.
        out.indexData = mesh.GetIndexSize() == 2 && !mesh.m_IndexBuffer.empty()
                            ? reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data())
                            : nullptr;
        // A statically batched renderer draws its submeshes of a combined mesh: consecutive ones of the same mesh
        // are drawn together, with the combined mesh's buffers.
        MeshBuffers buffers;
        if (node.renderData.subMeshCount != 0 && GetMeshBuffersForNode(device, buffers, *references, channels, 0))
        {
            // The static batch record refers to these arrays, so they live in a per-item element
            // that outlasts this loop pass; `buffers` does not.
            MeshStaticBatchStreams& streams = staticStreams[i];
            for (int s = 0; s < buffers.streamCount; ++s)
            {
                streams.buffers[s] = buffers.streams[s].buffer;
                streams.strides[s] = buffers.streams[s].stride;
            }
            // The mesh reference serves as the ID, so items that draw the same combined mesh get
            // equal IDs.
            out.staticBatchID = static_cast<uint32_t>(node.meshReference);
            out.staticBatchMesh =
                StaticBatchMesh{buffers.indexBuffer, streams.buffers, streams.strides, buffers.streamCount, buffers.declaration};
        }
        MeshBatchVertexFormat format;
        const bool transformable = out.vertexData != nullptr && out.indexData != nullptr &&
                                   BuildMeshBatchVertexFormat(mesh.m_VertexData, mask, format, channelInfos[i]);
        // The first transformable mesh sets the layout for the whole call. If its output stride is
        // 36, a later mesh with 32 is marked unbatchable. runIndex is valid whenever the
        // comparison below reads it, because a non-transformable mesh stops at the first
        // condition.
        if (transformable && !haveRunFormat)
        {
            runFormat = format;
            haveRunFormat = true;
            runIndex = i;
        }
        // Meshes whose vertices come out in another layout stay out of the batches.
        out.unbatchable = !transformable || format.stride != runFormat.stride || !(channelInfos[i] == channelInfos[runIndex]);
        out.channels = transformable ? &channelInfos[i] : nullptr;
        out.layoutA = format.layoutA;
        out.layoutB = format.layoutB;
    }
    // Submesh pointers are set only now, when the array has stopped growing.
    for (int i = 0; i < batch.count; ++i)
        if (batchNodes[i].isMesh)
            batchNodes[i].subMeshes = subMeshes.data() + firstSubMesh[i];

    // Saved so that a node callback that draws another batch on this thread does not leave the
    // outer batch with the wrong nodes and items.
    const RenderNode* savedNodes = t_BatchNodes;
    const DrawBatchItem* savedItems = t_BatchItems;
    t_BatchNodes = nodes;
    t_BatchItems = batch.items;
    GfxBufferFillJobs fillJobs(device);
    BatchRun run;
    // Without any transformable mesh there is no common layout, so dynamic batching stays off even
    // when the parameters ask for it.
    run.allowsBatching = batch.parameters != nullptr && batch.parameters->dynamicBatching != 0 && haveRunFormat;
    run.fillJobs = &fillJobs;
    run.layout = BatchVertexLayout{runIndex >= 0 ? &channelInfos[runIndex] : nullptr, runFormat.stride};
    DrawNodeBatch(device, batchNodes.data(), items.data(), batch.count, channels, run);
    // The fill jobs are finished while the local arrays that describe the batch still exist.
    fillJobs.FinishAllBufferFillJobs();
    t_BatchNodes = savedNodes;
    t_BatchItems = savedItems;
}
