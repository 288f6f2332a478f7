// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What one draw of a mesh binds: its index buffer, up to four vertex streams (the mesh's own, an optional mesh of
// additional streams, an optional extra position buffer and the device's default-values stream) and the vertex
// declaration that maps the shader's inputs onto them. The thread that prepares draws calls these.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class GfxDevice;
class SharedMeshData;
class SharedMeshRenderingData;
class VertexDeclaration;

struct MeshBuffers
{
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };
    GfxBuffer* indexBuffer = nullptr;
    int streamCount = 0;
    Stream streams[4];
    VertexDeclaration* declaration = nullptr;
};

/// Flags of GetMeshBuffers.
enum MeshBuffersFlags : uint32_t
{
    /// Neither the default-values stream nor a declaration is added. Also: the caller's index buffer and
    /// streams are kept and the mesh's are appended (any nonzero flags do that).
    kMeshBuffersNoDeclaration = 1,
};

// The references one render node holds while it may still draw a mesh. Each of the four shared records is held
// by one reference from CreateMeshRenderingReferences until ReleaseMeshRenderingReferences.
struct MeshRenderingReferences
{
    SharedMeshData* meshData = nullptr;
    SharedMeshRenderingData* renderingData = nullptr;
    SharedMeshData* additionalMeshData = nullptr;
    SharedMeshRenderingData* additionalRenderingData = nullptr;
    int32_t userValue = 0;
    GfxBuffer* firstStreamOverride = nullptr; // replaces stream 0 (a skinned result)
    GfxBuffer* extraBuffer = nullptr;
};

/// Fills `out` taking one reference on each given record (the additional pair may be null).
void CreateMeshRenderingReferences(MeshRenderingReferences& out, SharedMeshData* meshData, SharedMeshRenderingData* renderingData,
                                   SharedMeshData* additionalMeshData, SharedMeshRenderingData* additionalRenderingData,
                                   int32_t userValue);
/// Drops the references (records are freed at zero) and nulls the pointers.
void ReleaseMeshRenderingReferences(MeshRenderingReferences& references);

/// Draws `ranges` from the bound buffers (indices of `indexStride` bytes) with the device.
void DrawMeshBuffers(GfxDevice& device, const MeshBuffers& buffers, uint32_t indexStride, const DrawBuffersRange* ranges,
                     int rangeCount);

/// Appends the device's default-values stream when NeedsDefaultVertexStream holds for the request.
void AddDefaultVertexStream(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedMask,
                            uint32_t availableMask);

/// The buffers and declaration of a mesh for `requestedMask`. False (and `out` empty) when the mesh has no vertex
/// format or no vertices; otherwise true when there is an index buffer or a stream.
bool GetMeshBuffers(GfxDevice& device, MeshBuffers& out, const SharedMeshData& meshData,
                    const SharedMeshRenderingData& renderingData, const SharedMeshData* additionalMeshData,
                    const SharedMeshRenderingData* additionalRenderingData, uint32_t requestedMask, GfxBuffer* extraBuffer,
                    uint32_t flags);
/// GetMeshBuffers from a reference record; a replacement first-stream buffer then takes stream 0.
bool GetMeshBuffersForNode(GfxDevice& device, MeshBuffers& out, const MeshRenderingReferences& references, uint32_t requestedMask,
                           uint32_t flags);
/// The buffers (without the extra buffer) and the draw range of one submesh, the index clamped to the last
/// submesh. False when the mesh has no buffers or no submesh.
bool GetMeshDrawRange(GfxDevice& device, MeshBuffers& outBuffers, DrawBuffersRange& outRange,
                      const MeshRenderingReferences& references, uint32_t requestedMask, int submesh, uint32_t flags);
