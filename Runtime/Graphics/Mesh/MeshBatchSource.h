// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the device layer's mesh batching reads of a mesh (Runtime/GfxDevice/MeshBatching.h), filled from the mesh's
// shared data, and the batching vertex transform over TransformVertices. Main or render thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/MeshBatching.h"

class SharedMeshData;
struct SubMesh;

/// The eligibility record: vertex count, index data present, always batchable; skinned meshes (with bind poses)
/// are blocked.
BatchMeshData GetBatchMeshData(const SharedMeshData& mesh);
/// A submesh as static batching reads it, with its triangle-list alternative.
BatchSubMesh GetBatchSubMesh(const SubMesh& subMesh);

/// The batching transform's layout words: layout A packs the source stride (bits 0-7), the extra bytes (bits 8-15)
/// and their offset inside the source vertex (bits 16-23); layout B is the low word of the TransformVertices flags.
inline constexpr uint32_t MakeBatchLayoutA(uint32_t sourceStride, uint32_t extraBytes, uint32_t extraOffset)
{
    return (sourceStride & 0xff) | (extraBytes & 0xff) << 8 | (extraOffset & 0xff) << 16;
}
/// BatchVertexTransform over TransformVertices: vertices from `firstVertex` of `source`, the extras taken from the
/// same stream. Returns `vertexCount`.
uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t layoutA, uint32_t layoutB);
/// Installs TransformBatchVertices as the batching transform. Graphics start-up, main thread.
void InstallMeshBatchVertexTransform();

struct RenderNode;
struct RenderNodeBatch;
class VertexData;
struct VertexChannelsInfo;

// How a mesh's vertices go through the batching transform for a channel request, and the layout they come out in.
struct MeshBatchVertexFormat
{
    uint32_t layoutA = 0;
    uint32_t layoutB = 0;
    uint32_t stride = 0; // of the output vertex
};
/// Fills `out` and `outChannels` for the channels of `mask` the mesh has. False when the transform cannot write
/// them: channels outside stream 0, a position that is not three floats at the start of the vertex, a normal or
/// tangent not right after it, or other channels not 4-byte aligned after those.
bool BuildMeshBatchVertexFormat(const VertexData& data, uint32_t mask, MeshBatchVertexFormat& out,
                                VertexChannelsInfo& outChannels);

/// The mesh renderer's batch draw callback: runs of its nodes go to the device's node batching (static batches,
/// dynamic batches written by fill jobs), every other draw through the node's own draw callback.
void DrawMeshRenderNodeBatch(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels);
