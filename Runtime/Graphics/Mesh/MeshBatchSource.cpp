// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Logging/LogAssert.h"

BatchMeshData GetBatchMeshData(const SharedMeshData& mesh)
{
    BatchMeshData data;
    data.vertexCount = mesh.m_VertexData.GetVertexCount();
    data.hasIndexData = !mesh.m_IndexBuffer.empty();
    data.batchableFlag = 1;
    data.batchBlocker = static_cast<uint32_t>(mesh.m_BindPoses.size());
    return data;
}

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

uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t layoutA, uint32_t layoutB)
{
    const uint32_t stride = layoutA & 0xff;
    const uint32_t extraBytes = (layoutA >> 8) & 0xff;
    const uint32_t extraOffset = (layoutA >> 16) & 0xff;
    const uint8_t* first = static_cast<const uint8_t*>(source) + static_cast<size_t>(firstVertex) * stride;
    TransformVertices(destination, world, vertexCount, first, stride, extraBytes != 0 ? first + extraOffset : nullptr, stride,
                      extraBytes, layoutB);
    return vertexCount;
}

void InstallMeshBatchVertexTransform()
{
    SetBatchVertexTransform(&TransformBatchVertices);
}

bool BuildMeshBatchVertexFormat(const VertexData& data, uint32_t mask, MeshBatchVertexFormat& out, VertexChannelsInfo& outChannels)
{
    std::memset(&outChannels, 0, sizeof(outChannels));
    out = MeshBatchVertexFormat{};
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
    if (wantsTangent && !wantsNormal)
        return false;
    if (wantsNormal)
    {
        const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
        if (normal.stream != 0 || normal.offset != 12 || normal.format != kChannelFormatFloat || normal.GetDimension() != 3)
            return false;
        flags |= kTransformNormals;
        outChannels.channels[kShaderChannelNormal] = VertexChannelsInfo::Channel{0, 12, kChannelFormatFloat, 3};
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
        if (channel.stream != 0 || channel.offset < transformedEnd)
            return false;
        first = std::min<uint32_t>(first, channel.offset);
        end = std::max<uint32_t>(end, channel.offset + channel.GetDataSize());
    }
    const uint32_t extraBytes = end > 0 ? ((end - first + 3u) & ~3u) : 0;
    if (extraBytes != 0 && (first % 4) != 0)
        return false;
    const uint32_t base = GetTransformedVertexSize(flags, 0);
    for (int c = kShaderChannelTangent + 1; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        outChannels.channels[c] = VertexChannelsInfo::Channel{0, static_cast<uint8_t>(base + channel.offset - first), channel.format,
                                                              channel.GetDimension()};
    }
    const uint32_t stride = data.GetStream(0).stride;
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
thread_local const DrawBatchItem* t_BatchItems = nullptr;

void ForwardBatchNodeDraw(const BatchRenderNode*, int nodeIndex, uint32_t channels, int subMesh)
{
    const RenderNode& node = t_BatchNodes[t_BatchItems[nodeIndex].nodeIndex];
    if (node.renderCallback != nullptr)
        node.renderCallback(t_BatchNodes, static_cast<int>(t_BatchItems[nodeIndex].nodeIndex), channels, subMesh);
}
} // namespace

void DrawMeshRenderNodeBatch(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels)
{
    if (batch.count <= 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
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
    bool reserved = batchNodes.reserve(count) && meshData.reserve(count) && channelInfos.reserve(count) &&
                    firstSubMesh.reserve(count) && items.reserve(count);
    if (reserved)
    {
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
    batchNodes.resize_initialized(count);
    meshData.resize_initialized(count);
    channelInfos.resize_uninitialized(count);
    items.resize_uninitialized(count);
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
        items[i] = BatchNodeItem{i, static_cast<int32_t>(batch.items[i].subMeshIndex)};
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
        out.indexData = mesh.GetIndexSize() == 2 && !mesh.m_IndexBuffer.empty()
                            ? reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data())
                            : nullptr;
        // Static batches are drawn through the nodes' own draws until combined meshes exist.
        out.staticBatchID = 0;
        MeshBatchVertexFormat format;
        const bool transformable = out.vertexData != nullptr && out.indexData != nullptr &&
                                   BuildMeshBatchVertexFormat(mesh.m_VertexData, mask, format, channelInfos[i]);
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
    for (int i = 0; i < batch.count; ++i)
        if (batchNodes[i].isMesh)
            batchNodes[i].subMeshes = subMeshes.data() + firstSubMesh[i];

    const RenderNode* savedNodes = t_BatchNodes;
    const DrawBatchItem* savedItems = t_BatchItems;
    t_BatchNodes = nodes;
    t_BatchItems = batch.items;
    GfxBufferFillJobs fillJobs(device);
    BatchRun run;
    run.allowsBatching = batch.parameters != nullptr && batch.parameters->dynamicBatching != 0 && haveRunFormat;
    run.fillJobs = &fillJobs;
    run.layout = BatchVertexLayout{runIndex >= 0 ? &channelInfos[runIndex] : nullptr, runFormat.stride};
    DrawNodeBatch(device, batchNodes.data(), items.data(), batch.count, channels, run);
    fillJobs.FinishAllBufferFillJobs();
    t_BatchNodes = savedNodes;
    t_BatchItems = savedItems;
}
