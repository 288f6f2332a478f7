// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

// Gathers the vertex streams, index buffer, declaration and index range needed to draw a mesh, and
// manages the counted references that keep the mesh data alive meanwhile. Creating the references
// adds a count to each object given, and releasing them drops it. GetMeshDrawRange builds on
// GetMeshBuffersForNode, which builds on GetMeshBuffers; the result then goes to DrawMeshBuffers.
// At most four vertex streams are bound, and their order must match the declaration built with
// them.
void CreateMeshRenderingReferences(MeshRenderingReferences& out, SharedMeshData* meshData, SharedMeshRenderingData* renderingData,
                                   SharedMeshData* additionalMeshData, SharedMeshRenderingData* additionalRenderingData,
                                   int32_t userValue)
{
    out = MeshRenderingReferences{};
    out.meshData = meshData;
    out.renderingData = renderingData;
    out.additionalMeshData = additionalMeshData;
    out.additionalRenderingData = additionalRenderingData;
    out.userValue = userValue;
    if (meshData != nullptr)
        meshData->AddRef();
    if (renderingData != nullptr)
        renderingData->AddRef();
    if (additionalMeshData != nullptr)
        additionalMeshData->AddRef();
    if (additionalRenderingData != nullptr)
        additionalRenderingData->AddRef();
}

// Gives back the counts taken at creation. An object passed in two roles was counted twice and is
// released twice. Clearing the pointers makes a second call harmless; extraBuffer and
// firstStreamOverride are not counted and stay as they are.
void ReleaseMeshRenderingReferences(MeshRenderingReferences& references)
{
    if (references.meshData != nullptr)
        references.meshData->Release();
    if (references.renderingData != nullptr)
        references.renderingData->Release();
    if (references.additionalMeshData != nullptr)
        references.additionalMeshData->Release();
    if (references.additionalRenderingData != nullptr)
        references.additionalRenderingData->Release();
    references.meshData = nullptr;
    references.renderingData = nullptr;
    references.additionalMeshData = nullptr;
    references.additionalRenderingData = nullptr;
}

// Splits the stream list into the parallel buffer and stride arrays the device takes. They hold
// four entries, so streamCount must not exceed 4; unused slots stay null with stride 0.
void DrawMeshBuffers(GfxDevice& device, const MeshBuffers& buffers, uint32_t indexStride, const DrawBuffersRange* ranges,
                     int rangeCount)
{
    GfxBuffer* vertexBuffers[4] = {};
    uint32_t strides[4] = {};
    for (int s = 0; s < buffers.streamCount; ++s)
    {
        vertexBuffers[s] = buffers.streams[s].buffer;
        strides[s] = buffers.streams[s].stride;
    }
    device.DrawBuffers(buffers.indexBuffer, indexStride, vertexBuffers, strides, buffers.streamCount, ranges, rangeCount,
                       buffers.declaration);
}

// Appends the device's default buffer as the last stream when requested channels are not covered
// by the available ones. It must run after the other streams are in place, since it takes the next
// free slot, and it adds nothing once four are in use.
void AddDefaultVertexStream(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedMask,
                            uint32_t availableMask)
{
    if (!NeedsDefaultVertexStream(requestedMask, availableMask) || buffers.streamCount >= 4)
        return;
    uint32_t stride = 0;
    GfxBuffer* buffer = device.GetDefaultVertexBuffer(0, static_cast<int>(vertexCount), &stride);
    buffers.streams[buffers.streamCount++] = {buffer, stride};
}

// Fills out with the mesh's own streams, then the additional mesh's, then the extra buffer, while
// tracking which channels they supply. Returns false with out cleared when there is no vertex
// format or no vertices.
bool GetMeshBuffers(GfxDevice& device, MeshBuffers& out, const SharedMeshData& meshData,
                    const SharedMeshRenderingData& renderingData, const SharedMeshData* additionalMeshData,
                    const SharedMeshRenderingData* additionalRenderingData, uint32_t requestedMask, GfxBuffer* extraBuffer,
                    uint32_t flags)
{
    VertexFormat* format = renderingData.m_VertexFormat;
    const uint32_t vertexCount = meshData.m_VertexData.GetVertexCount();
    if (format == nullptr || vertexCount == 0)
    {
        out = MeshBuffers{};
        return false;
    }
    // With nonzero flags, out keeps its index buffer and stream count, and the mesh's streams are
    // appended after those already there. The caller must therefore pass an initialised out in
    // that case.
    if (flags == 0)
    {
        out.indexBuffer = renderingData.m_IndexBuffer;
        out.streamCount = 0;
    }
    for (uint32_t i = 0; i < kMaxVertexStreams && out.streamCount < 4; ++i)
    {
        // The mesh's own streams end at the first empty slot, whereas the additional streams
        // further down skip empty slots and go on.
        if (renderingData.m_Streams[i].buffer == nullptr)
            break;
        out.streams[out.streamCount++] = {renderingData.m_Streams[i].buffer, renderingData.m_Streams[i].stride};
    }

    uint32_t available = format->GetAvailableChannels();
    const VertexFormat* additionalFormat = nullptr;
    (void)additionalMeshData;
    if (additionalRenderingData != nullptr && additionalRenderingData->m_VertexFormat != nullptr)
    {
        // The format decides which slot the additional streams start at, replacing the count
        // reached so far. If it answers 1, slot 0 stays and the additional streams fill slots 1 to
        // 3; at 4 or more none fit.
        out.streamCount = static_cast<int>(format->GetStreamIndexForAdditional(requestedMask));
        if (out.streamCount <= 3)
        {
            int appended = 0;
            for (uint32_t i = 0; i < kMaxVertexStreams && out.streamCount < 4; ++i)
            {
                const SharedMeshRenderingData::Stream& stream = additionalRenderingData->m_Streams[i];
                if (stream.buffer == nullptr)
                    continue;
                out.streams[out.streamCount++] = {stream.buffer, stream.stride};
                ++appended;
            }
            // The additional format counts only if a buffer was really added, so the declaration
            // never describes channels with no stream behind them.
            if (appended > 0)
            {
                available |= additionalRenderingData->m_VertexFormat->GetAvailableChannels();
                additionalFormat = additionalRenderingData->m_VertexFormat;
            }
        }
    }
    if (extraBuffer != nullptr)
    {
        out.streamCount = static_cast<int>(format->GetStreamIndexForAdditional(requestedMask));
        if (out.streamCount <= 3)
        {
            // The extra buffer borrows the stride of stream 0, so its vertices must be spaced like
            // those of the first stream.
            out.streams[out.streamCount] = {extraBuffer, out.streams[0].stride};
            ++out.streamCount;
            // The extra stream is read as texture coordinate 4. Setting both masks puts it in the
            // declaration and keeps it from being treated as missing; its format replaces any
            // additional mesh format chosen above.
            requestedMask |= 1u << kShaderChannelTexCoord4;
            available |= 1u << kShaderChannelTexCoord4;
            additionalFormat = GetExtraPositionStreamFormat();
        }
    }
    // The slot index from the format can exceed 4 when nothing was appended, so the count is
    // brought back to the size of the arrays used for drawing.
    if (out.streamCount > 4)
        out.streamCount = 4;
    if ((flags & kMeshBuffersNoDeclaration) == 0)
    {
        // Needs the final channel mask, so it comes after both optional sources.
        AddDefaultVertexStream(device, out, vertexCount, requestedMask, available);
        out.declaration = format->GetVertexDeclaration(device, requestedMask, additionalFormat);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

// Resolves a node's references into buffers, then swaps in its replacement for the first stream if
// it has one.
bool GetMeshBuffersForNode(GfxDevice& device, MeshBuffers& out, const MeshRenderingReferences& references, uint32_t requestedMask,
                           uint32_t flags)
{
    if (references.meshData == nullptr || references.renderingData == nullptr)
    {
        out = MeshBuffers{};
        return false;
    }
    bool result = GetMeshBuffers(device, out, *references.meshData, *references.renderingData, references.additionalMeshData,
                                 references.additionalRenderingData, requestedMask, references.extraBuffer, flags);
    if (references.firstStreamOverride != nullptr)
    {
        // Only the buffer is replaced; the stride stays, so the override must use the same vertex
        // layout as the stream it stands in for.
        out.streams[0].buffer = references.firstStreamOverride;
        if (out.streamCount < 1)
            out.streamCount = 1;
        result = true;
    }
    return result;
}

bool GetMeshDrawRange(GfxDevice& device, MeshBuffers& outBuffers, DrawBuffersRange& outRange,
                      const MeshRenderingReferences& references, uint32_t requestedMask, int submesh, uint32_t flags)
{
    // Works on a copy so the caller's extra buffer is left alone. The copy takes no counts and
    // must not be released.
    MeshRenderingReferences withoutExtra = references;
    withoutExtra.extraBuffer = nullptr;
    if (!GetMeshBuffersForNode(device, outBuffers, withoutExtra, requestedMask, flags))
        return false;
    const dynamic_array<SubMesh>& subMeshes = references.meshData->m_SubMeshes;
    if (subMeshes.empty())
        return false;
    if (submesh < 0)
        submesh = 0;
    // Out-of-range submeshes are clamped rather than refused: with 3 submeshes, -1 draws submesh 0
    // and 7 draws submesh 2.
    const SubMesh& sub =
        subMeshes[static_cast<size_t>(submesh) < subMeshes.size() ? static_cast<size_t>(submesh) : subMeshes.size() - 1];
    outRange = DrawBuffersRange{sub.topology, sub.firstByte, sub.indexCount, sub.baseVertex, sub.firstVertex, sub.vertexCount, 0};
    // Hull and domain programs take patches: quads then draw as they are stored.
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    // Quads without tessellation, and strips with it, switch to the submesh's converted triangle
    // list. Only topology, start byte and index count change; base vertex and vertex range still
    // apply, as both lists address the same vertices.
    if ((!tessellating && sub.topology == kMeshTopologyQuads) || (tessellating && sub.topology == kMeshTopologyTriangleStrip))
    {
        outRange.topology = kMeshTopologyTriangles;
        outRange.firstIndexByte = sub.convertedFirstByte;
        outRange.indexCount = sub.convertedIndexCount;
    }
    return true;
}
