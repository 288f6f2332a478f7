// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas buffers and geometry: each canvas owns one vertex buffer and one 16-bit index buffer on the device
// (UI::CanvasBuffers, shared by reference count with the draws that use them) and rebuilds their contents when
// its geometry changed. The elements are turned into batch inputs on the main thread (so that the live-material
// test reads the object map where that is safe), sorted and batched by a job, and written into the device
// buffers by FinishCanvasGeometry, which waits for that job; the canvas calls it before it draws or rebuilds.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/UI/Canvas/CanvasBatching.h"

class GfxBuffer;

namespace UI
{
struct CanvasRenderElement;

// Vertex channel bits of the canvas geometry (device channels) and the extra-channel bits of the canvas setting.
enum CanvasShaderChannels : int32_t
{
    kCanvasChannelTexCoord1 = 1,
    kCanvasChannelTexCoord2 = 2,
    kCanvasChannelTexCoord3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16,
};

/// The device channel mask: position, colour and uv0 always, the extra channels as set.
uint32_t GetCanvasVertexChannelMask(int32_t channels);
/// Bytes per vertex: 24, plus 12 with normal, 16 with tangent, 8 per extra uv set.
uint32_t GetCanvasVertexStride(int32_t channels);

// One vertex and one index buffer; the count is not atomic: main thread only.
class CanvasBuffers
{
public:
    CanvasBuffers(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer) : m_VertexBuffer(vertexBuffer), m_IndexBuffer(indexBuffer) {}
    CanvasBuffers(const CanvasBuffers&) = delete;
    CanvasBuffers& operator=(const CanvasBuffers&) = delete;

    void AddRef() { ++m_RefCount; }
    /// Deletes both device buffers and the object at zero.
    void Release();
    int GetRefCount() const { return m_RefCount; }
    GfxBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    GfxBuffer* GetIndexBuffer() const { return m_IndexBuffer; }

    /// Deletes both device buffers; reached through Release.
    ~CanvasBuffers();

private:
    int m_RefCount = 1;
    GfxBuffer* m_VertexBuffer;
    GfxBuffer* m_IndexBuffer;
};

struct CanvasGeometryJob;

// What one canvas keeps of its geometry besides the batches: the buffers and the pending rebuild.
struct CanvasGeometryState
{
    CanvasBuffers* buffers = nullptr; // +1 ref
    JobFence fence;                   // the sort-and-batch job
    CanvasGeometryJob* pending = nullptr;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t channels = 0;
};

struct CanvasGeometrySettings
{
    bool screenSpace = true;
    float bucketSize = kCanvasDefaultBucketSize;
    int minimumCellSize = kCanvasDefaultCellSize;
    int32_t channels = 0;
    bool linear = false;
};

/// Sets the channel mask and keeps the buffers while they are big enough and unshared; else replaces them
/// (none when both counts are 0). Main thread.
void EnsureCanvasBuffers(CanvasBatchData& batchData, CanvasGeometryState& state, int32_t vertexCount, int32_t indexCount,
                         int32_t channels);
/// Finishes the previous rebuild, resets the batches, ensures the buffers and, with elements and geometry,
/// prepares the inputs and schedules the sort and batch job. Main thread.
void GenerateCanvasGeometry(CanvasBatchData& batchData, CanvasGeometryState& state, const CanvasRenderElement* elements,
                            int elementCount, int32_t vertexTotal, int32_t indexTotal, const CanvasGeometrySettings& settings,
                            float alpha);
/// Waits for the pending job (helping with other jobs meanwhile) and writes the vertices and indices into the
/// buffers; nothing without a pending rebuild. Main thread.
void FinishCanvasGeometry(CanvasGeometryState& state);
/// Finishes the pending rebuild and drops the buffers. Main thread.
void ReleaseCanvasGeometry(CanvasBatchData& batchData, CanvasGeometryState& state);
} // namespace UI
