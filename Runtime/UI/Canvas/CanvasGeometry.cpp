// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/UI/Canvas/CanvasRendererData.h"

namespace UI
{
// One scheduled rebuild: the prepared inputs, the sorted copy and the geometry copies, owned until the fill.
struct CanvasGeometryJob
{
    // Not owned: it belongs to the caller of GenerateCanvasGeometry and the job thread writes into
    // it. Until FinishCanvasGeometry has waited for the fence it must neither be destroyed nor
    // touched by the main thread.
    CanvasBatchData* batchData = nullptr;
    // Each input that is not a nested canvas holds one reference on its mesh, taken in
    // PrepareCanvasInputs and given back in ReleaseCanvasJob.
    std::vector<CanvasBatchInput> inputs;
    // Filled by the job. Its mesh pointers carry no references of their own: ReleaseCanvasJob
    // walks the inputs and the copies, not this list.
    std::vector<CanvasBatchInput> sorted;
    // One entry per input, filled by the batch build. An active entry with a mesh holds a separate
    // reference, released after the fill has read the mesh.
    std::vector<CanvasGeometryCopy> copies;
    // Grown only by inputs with valid bounds; nested canvases are not counted. The job derives the
    // sort's cell size from it.
    MinMaxAABB bounds;
    int cellSize = kCanvasDefaultCellSize;
    float bucketSize = kCanvasDefaultBucketSize;
    ColorRGBAf tint = ColorRGBAf(1, 1, 1, 1);
    bool linear = false;
    // CanvasShaderChannels bits. They fix the vertex layout, so FillCanvasVertices and
    // GetCanvasVertexStride must be given the same value.
    int32_t channels = 0;
    // Vertices the buffers were sized for, an upper limit for the fill. Elements that were
    // filtered out leave the tail unwritten.
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
};
} // namespace UI

namespace
{
// Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
// The clamp keeps the result within 0 to 255, where the cast is well defined.
uint8_t CanvasFillToByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Fully transparent: no colour channel is never transparent; no vertices always is.
bool CanvasMeshIsTransparent(const SharedMeshData& mesh)
{
    const VertexData& vertices = mesh.m_VertexData;
    if (!vertices.HasChannel(kShaderChannelColor))
        return false;
    if (vertices.GetVertexCount() == 0)
        return true;
    const ChannelInfo& channel = vertices.GetChannel(kShaderChannelColor);
    if (channel.format == kChannelFormatFloat)
    {
        StrideIterator<float> colors = vertices.GetChannelStrideIterator<float>(kShaderChannelColor);
        // The iterator steps by whole vertices, so &colors[i] is the first component of vertex i
        // and [3] its alpha. The threshold lies below one byte step (1 / 255 is about 0.0039), so
        // the smallest nonzero byte alpha would count as visible in either format.
        for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
            if ((&colors[i])[3] > 0.001f)
                return false;
        return true;
    }
    StrideIterator<uint8_t> colors = vertices.GetChannelStrideIterator<uint8_t>(kShaderChannelColor);
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
        if ((&colors[i])[3] > 0)
            return false;
    return true;
}

// What every input takes from its element: where it lies in the canvas and its colour.
UI::CanvasBatchInput CanvasInputPlacedAs(const UI::CanvasRenderElement& element, int32_t inputIndex)
{
    UI::CanvasBatchInput input;
    input.matrix = element.matrix;
    input.bounds = element.canvasBounds;
    input.overlapMin = element.overlapMin;
    input.overlapMax = element.overlapMax;
    input.color = element.color;
    input.groupAlpha = element.groupAlpha;
    // The position this input takes in job.inputs, so the caller passes the size before it pushes.
    // It still names the input after sorting has moved it.
    input.inputIndex = inputIndex;
    return input;
}

// Main thread: one input per drawable sub-mesh slot of each element.
void PrepareCanvasInputs(UI::CanvasGeometryJob& job, const UI::CanvasRenderElement* elements, int elementCount, bool screenSpace)
{
    for (int e = 0; e < elementCount; ++e)
    {
        const UI::CanvasRenderElement& element = elements[e];
        // A nested canvas takes a place among the inputs so that it can be drawn between its
        // neighbours. It skips the tests below, including the cull flag, and carries neither mesh
        // nor material.
        if (element.nestedCanvas)
        {
            UI::CanvasBatchInput input = CanvasInputPlacedAs(element, static_cast<int32_t>(job.inputs.size()));
            input.isNestedCanvas = 1;
            job.inputs.push_back(input);
            continue;
        }
        const int slots = std::max(1, element.subMeshCount);
        for (int k = 0; k < slots; ++k)
        {
            if (element.cull || element.meshData == nullptr || k >= element.subMeshCount)
                continue;
            const Vector3f extent = element.canvasBounds.GetExtent();
            // Only screen-space canvases drop elements with invalid or empty bounds. A zero extent
            // must hold on both axes: an element 100 wide and 0 high is still kept.
            if (screenSpace && (!element.canvasBounds.IsValid() || (extent.x == 0.0f && extent.y == 0.0f)))
                continue;
            // Written as a negated comparison so that NaN is dropped as well as zero and negative
            // values.
            if (!(element.groupAlpha > 0.0f) || !(element.color.a > 0.0f))
                continue;
            const SubMesh& subMesh = element.subMeshes[k];
            if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
                continue;
            // The material has to exist now, not merely have an ID. A slot whose material was
            // destroyed gives no input, while the element's other slots are still tried.
            if (element.materials[k] == 0 || InstanceIDToObject(element.materials[k]) == nullptr)
                continue;
            // The costliest test comes last, since it may read every vertex colour of the mesh. It
            // runs only for elements that ask for it.
            if (element.cullTransparentMesh && CanvasMeshIsTransparent(*element.meshData))
                continue;
            UI::CanvasBatchInput input = CanvasInputPlacedAs(element, static_cast<int32_t>(job.inputs.size()));
            input.materialID = element.materials[k];
            input.textureID = element.texture;
            input.alphaTextureID = element.alphaTexture;
            input.texelSize = element.texelSize;
            // Taken after the last test that can skip the slot, so each reference belongs to a
            // pushed input and is released with it. It keeps the mesh alive while the job and the
            // fill read it. An element with three drawable slots takes three references.
            element.meshData->AddRef();
            input.meshData = element.meshData;
            input.subMesh = subMesh;
            input.clipRect = element.clipRect;
            input.isAlpha8 = element.alphaOnlyTexture;
            input.clipEnabled = element.clipping;
            input.isFlat = element.flat;
            job.inputs.push_back(input);
            if (input.bounds.IsValid())
            {
                job.bounds.Encapsulate(input.bounds.m_Min);
                job.bounds.Encapsulate(input.bounds.m_Max);
            }
        }
    }
}

// Job thread: the sort and the batch build.
void CanvasSortAndBatchJob(void* userData)
{
    UI::CanvasGeometryJob& job = *static_cast<UI::CanvasGeometryJob*>(userData);
    const int count = static_cast<int>(job.inputs.size());
    // The larger of the size derived from the bounds and the configured minimum wins. The sort
    // call below raises the result to at least 1, so a zero or negative setting cannot give an
    // empty cell.
    const int cellSize = std::max(UI::GetCellSizeFromBounds(job.bounds, job.bucketSize), job.cellSize);
    job.sorted.resize(job.inputs.size());
    UI::SortCanvasBatchInputs(job.inputs.data(), count, job.sorted.data(), std::max(cellSize, 1));
    // Sized like the inputs and reset to inactive, so an input for which the batch build makes no
    // copy is passed over by the fill.
    job.copies.assign(job.inputs.size(), UI::CanvasGeometryCopy());
    UI::BuildCanvasBatches(*job.batchData, job.sorted.data(), job.copies.data(), count, job.tint, job.linear);
}

// Copies bytes instead of casting the pointer, so the interleaved stream needs no alignment for T.
// It advances the cursor, which makes the order of the calls the vertex layout.
template <class T> void CanvasWrite(uint8_t*& out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// Writes the active copies one after another: for each, its transformed vertices, then its rebased
// indices. Per vertex the order is position, normal, tangent, colour, uv0 to uv3, with optional
// channels left out entirely. The bytes written per vertex must equal GetCanvasVertexStride for
// the same channels. Runs after the job has finished, while the device buffers are open for
// writing.
void FillCanvasVertices(const UI::CanvasGeometryJob& job, uint8_t* vertexOut, uint16_t* indexOut)
{
    uint32_t writtenVertices = 0, writtenIndices = 0;
    for (const UI::CanvasGeometryCopy& copy : job.copies)
    {
        if (!copy.isActive || copy.meshData == nullptr)
            continue;
        // The buffers were sized from the renderers' counts; never write past them.
        if (writtenVertices + copy.vertexCount > static_cast<uint32_t>(job.vertexTotal) ||
            writtenIndices + static_cast<uint32_t>(copy.indexCount) > static_cast<uint32_t>(job.indexTotal))
            break;
        const SharedMeshData& mesh = *copy.meshData;
        const VertexData& vertices = mesh.m_VertexData;
        // Gives an iterator only for a float channel with at least the wanted number of
        // components. Otherwise its pointer is null and the vertex loop writes that channel's
        // default.
        auto floats = [&](int channel, int dimension)
        {
            return vertices.HasChannel(channel) && vertices.GetChannel(channel).format == kChannelFormatFloat &&
                           vertices.GetChannel(channel).GetDimension() >= dimension
                       ? vertices.GetChannelStrideIterator<float>(channel)
                       : StrideIterator<float>();
        };
        const StrideIterator<float> positions = floats(kShaderChannelVertex, 3);
        const StrideIterator<float> normals = floats(kShaderChannelNormal, 3);
        const StrideIterator<float> tangents = floats(kShaderChannelTangent, 4);
        const StrideIterator<float> floatColors = floats(kShaderChannelColor, 4);
        // Colours come as packed bytes or as floats. The channel has one format, so at most one of
        // the two iterators is set.
        const bool byteColors =
            vertices.HasChannel(kShaderChannelColor) && vertices.GetChannel(kShaderChannelColor).format == kChannelFormatColor;
        const StrideIterator<uint8_t> colors32 =
            byteColors ? vertices.GetChannelStrideIterator<uint8_t>(kShaderChannelColor) : StrideIterator<uint8_t>();
        StrideIterator<float> uvs[4] = {floats(kShaderChannelTexCoord0, 2), floats(kShaderChannelTexCoord1, 2),
                                        floats(kShaderChannelTexCoord2, 2), floats(kShaderChannelTexCoord3, 2)};
        const Matrix4x4f& m = copy.matrix;
        // Vertices are fetched with the sub-mesh's base vertex added, while the stored indices do
        // not include it. That is why the rebasing below subtracts firstVertex alone.
        const uint32_t first = copy.firstVertex + copy.meshBaseVertex;
        for (uint32_t v = 0; v < copy.vertexCount; ++v)
        {
            const uint32_t source = first + v;
            // A range past the mesh's vertices writes zeros rather than reading outside.
            const bool inside = source < vertices.GetVertexCount();
            const float* p = inside && positions.pointer != nullptr ? &positions[source] : nullptr;
            CanvasWrite(vertexOut, m.MultiplyPoint3(p != nullptr ? Vector3f(p[0], p[1], p[2]) : Vector3f(0, 0, 0)));
            if (job.channels & UI::kCanvasChannelNormal)
            {
                const float* n = inside && normals.pointer != nullptr ? &normals[source] : nullptr;
                // The default normal is written as it stands, not turned by the matrix.
                CanvasWrite(vertexOut, n != nullptr ? m.MultiplyVector3(Vector3f(n[0], n[1], n[2])) : Vector3f(0, 0, -1));
            }
            if (job.channels & UI::kCanvasChannelTangent)
            {
                const float* t = inside && tangents.pointer != nullptr ? &tangents[source] : nullptr;
                const Vector3f xyz = t != nullptr ? m.MultiplyVector3(Vector3f(t[0], t[1], t[2])) : Vector3f(1, 0, 0);
                // Only xyz is transformed. The fourth component passes through unchanged, or is -1
                // for a mesh without tangents.
                CanvasWrite(vertexOut, Vector4f(xyz, t != nullptr ? t[3] : -1.0f));
            }
            // White is the neutral value: a mesh without colours shows the copy's colour
            // unchanged.
            uint8_t rgba[4] = {255, 255, 255, 255};
            if (inside && colors32.pointer != nullptr)
                std::memcpy(rgba, &colors32[source], 4);
            else if (inside && floatColors.pointer != nullptr)
                for (int c = 0; c < 4; ++c)
                    rgba[c] = CanvasFillToByte((&floatColors[source])[c]);
            float channels[4];
            for (int c = 0; c < 4; ++c)
            {
                channels[c] = rgba[c] / 255.0f;
                // For linear rendering the mesh's red, green and blue are converted before the
                // multiplication with the copy's colour. Alpha is coverage and stays as it is.
                if (job.linear && c < 3)
                    channels[c] = GammaToLinearSpace(channels[c]);
            }
            const float tint[4] = {copy.color.r, copy.color.g, copy.color.b, copy.color.a};
            for (int c = 0; c < 4; ++c)
                CanvasWrite(vertexOut, CanvasFillToByte(channels[c] * tint[c]));
            for (int set = 0; set < 4; ++set)
            {
                // uv0 is always written. For the others the shift gives the setting's bit: set 1
                // tests 1, set 2 tests 2 and set 3 tests 4, matching kCanvasChannelTexCoord1 to 3.
                if (set > 0 && (job.channels & (1 << (set - 1))) == 0)
                    continue;
                const float* uv = inside && uvs[set].pointer != nullptr ? &uvs[set][source] : nullptr;
                CanvasWrite(vertexOut, uv != nullptr ? Vector2f(uv[0], uv[1]) : Vector2f(0, 0));
            }
        }
        const uint32_t indexSize = mesh.GetIndexSize();
        const size_t indexBytes = mesh.m_IndexBuffer.size();
        for (int32_t i = 0; i < copy.indexCount; ++i)
        {
            // Counted in bytes because the source may hold 16-bit or 32-bit indices; the output is
            // 16-bit in either case.
            const size_t offset = copy.firstIndexByte + static_cast<size_t>(i) * indexSize;
            uint32_t index = 0;
            if (offset + indexSize <= indexBytes)
            {
                if (indexSize == 2)
                {
                    uint16_t value;
                    std::memcpy(&value, mesh.m_IndexBuffer.data() + offset, 2);
                    index = value;
                }
                else
                    std::memcpy(&index, mesh.m_IndexBuffer.data() + offset, 4);
            }
            // Relative to the sub-batch's base vertex, which the draw adds back.
            *indexOut++ = static_cast<uint16_t>(index - copy.firstVertex + writtenVertices - copy.baseVertex);
        }
        // Advanced only after the indices, which need the position where this copy's vertices
        // began. Example: with firstVertex 4, 100 vertices already written and baseVertex 90, mesh
        // index 6 becomes 6 - 4 + 100 - 90 = 12. The draw adds 90 and reaches vertex 102, the
        // copy's third.
        writtenVertices += copy.vertexCount;
        writtenIndices += static_cast<uint32_t>(copy.indexCount);
    }
}

// Gives back the mesh references of the inputs and of the active copies, then deletes the job.
// Call it only after the fence was waited for and the fill is done, as both read these meshes.
void ReleaseCanvasJob(UI::CanvasGeometryJob* job)
{
    for (UI::CanvasBatchInput& input : job->inputs)
        if (!input.isNestedCanvas && input.meshData != nullptr)
            input.meshData->Release();
    for (UI::CanvasGeometryCopy& copy : job->copies)
        if (copy.isActive && copy.meshData != nullptr)
            copy.meshData->Release();
    KORVA_DELETE(job, kMemDefault);
}
} // namespace

namespace UI
{
// Bits are the device's channel numbers, not the setting's bits, hence the mapping one by one. No
// extra channels give 0x19; normal and tangent raise it to 0x1F, and all five to 0xFF.
uint32_t GetCanvasVertexChannelMask(int32_t channels)
{
    uint32_t mask = 0x01 | 0x08 | 0x10;
    if (channels & kCanvasChannelNormal)
        mask |= 0x02;
    if (channels & kCanvasChannelTangent)
        mask |= 0x04;
    if (channels & kCanvasChannelTexCoord1)
        mask |= 0x20;
    if (channels & kCanvasChannelTexCoord2)
        mask |= 0x40;
    if (channels & kCanvasChannelTexCoord3)
        mask |= 0x80;
    return mask;
}

// The base of 24 is a 12-byte position, a 4-byte colour and an 8-byte uv0. With normal and uv1 it
// is 24 + 12 + 8 = 44, with everything 76. Change it together with the writes in
// FillCanvasVertices, or vertices land at the wrong offsets.
uint32_t GetCanvasVertexStride(int32_t channels)
{
    uint32_t stride = 24;
    if (channels & kCanvasChannelNormal)
        stride += 12;
    if (channels & kCanvasChannelTangent)
        stride += 16;
    for (int32_t bit : {kCanvasChannelTexCoord1, kCanvasChannelTexCoord2, kCanvasChannelTexCoord3})
        if (channels & bit)
            stride += 8;
    return stride;
}

// When the device is already gone the handles are left alone, because there is nothing to delete
// them through.
CanvasBuffers::~CanvasBuffers()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_VertexBuffer != nullptr)
        device.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != nullptr)
        device.DeleteBuffer(m_IndexBuffer);
    m_VertexBuffer = m_IndexBuffer = nullptr;
}

// The object may delete itself here, so the caller must drop its pointer afterwards.
void CanvasBuffers::Release()
{
    if (--m_RefCount == 0)
        KORVA_DELETE(this, kMemDefault);
}

void EnsureCanvasBuffers(CanvasBatchData& batchData, CanvasGeometryState& state, int32_t vertexCount, int32_t indexCount,
                         int32_t channels)
{
    // Set before the early returns, so the mask and the state's channels are current even when the
    // buffers are kept or none can be made.
    batchData.channelMask = GetCanvasVertexChannelMask(channels);
    state.channels = channels;
    const uint64_t vertexBytes =
        static_cast<uint64_t>(GetCanvasVertexStride(channels)) * static_cast<uint64_t>(std::max(vertexCount, 0));
    const uint64_t indexBytes = 2ull * static_cast<uint64_t>(std::max(indexCount, 0));
    if (state.buffers != nullptr)
    {
        // A count of 1 means that only this state holds the buffers. With another holder, writing
        // in place would change geometry it still uses, so the pair is replaced and the old one
        // lives on until that holder releases it. Kept buffers may be larger than needed; they are
        // not shrunk.
        if (state.buffers->GetRefCount() == 1 && state.buffers->GetVertexBuffer()->GetDesc().size >= vertexBytes &&
            state.buffers->GetIndexBuffer()->GetDesc().size >= indexBytes)
            return;
        state.buffers->Release();
        state.buffers = nullptr;
    }
    // Without a device (tools that load scenes) there is nothing to draw into.
    if ((vertexBytes == 0 && indexBytes == 0) || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc vertexDesc;
    // If just one of the two sizes is 0, that buffer is still created with one byte, so both
    // pointers in CanvasBuffers are set.
    vertexDesc.size = vertexBytes != 0 ? vertexBytes : 1;
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBuffer* vertexBuffer = device.CreateBuffer(vertexDesc);
    device.InitializeBuffer(vertexBuffer, nullptr, 1);
    GfxBufferDesc indexDesc;
    indexDesc.size = indexBytes != 0 ? indexBytes : 1;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc);
    device.InitializeBuffer(indexBuffer, nullptr, 1);
    state.buffers = KORVA_NEW(CanvasBuffers, kMemDefault)(vertexBuffer, indexBuffer);
}

void GenerateCanvasGeometry(CanvasBatchData& batchData, CanvasGeometryState& state, const CanvasRenderElement* elements,
                            int elementCount, int32_t vertexTotal, int32_t indexTotal, const CanvasGeometrySettings& settings,
                            float alpha)
{
    // Must come first: the previous job may still be writing batchData, which is cleared next, and
    // its fill needs the buffers that EnsureCanvasBuffers may replace.
    FinishCanvasGeometry(state);
    batchData.batches.clear();
    batchData.usedSubBatches = 0;
    batchData.bounds.Init();
    EnsureCanvasBuffers(batchData, state, vertexTotal, indexTotal, settings.channels);
    // The batches are already empty here, so returning leaves nothing to draw and no pending job.
    if (elementCount == 0 || vertexTotal == 0 || indexTotal == 0 || state.buffers == nullptr)
        return;
    CanvasGeometryJob* job = KORVA_NEW(CanvasGeometryJob, kMemDefault)();
    job->batchData = &batchData;
    job->bucketSize = settings.bucketSize;
    job->cellSize = settings.minimumCellSize;
    job->linear = settings.linear;
    job->channels = settings.channels;
    job->vertexTotal = vertexTotal;
    job->indexTotal = indexTotal;
    // Quantises the canvas alpha to steps of 1/255: 0.5 becomes 128 / 255, about 0.502. Red, green
    // and blue stay at 1.
    job->tint = ColorRGBAf(1, 1, 1, static_cast<float>(static_cast<int>(alpha * 255.0f + 0.5f)) / 255.0f);
    // Has to be complete before the job is scheduled, since the job reads the inputs without any
    // lock.
    PrepareCanvasInputs(*job, elements, elementCount, settings.screenSpace);
    state.pending = job;
    state.vertexTotal = vertexTotal;
    state.indexTotal = indexTotal;
    ScheduleJob(&state.fence, &CanvasSortAndBatchJob, job);
}

// Second half of GenerateCanvasGeometry. The mesh data is written here rather than in the job
// because the device buffers are opened and closed on the main thread.
void FinishCanvasGeometry(CanvasGeometryState& state)
{
    if (state.pending == nullptr)
        return;
    SyncFence(state.fence);
    CanvasGeometryJob* job = state.pending;
    // Cleared at once, so a second call returns early and the job is filled and freed only once.
    state.pending = nullptr;
    if (state.buffers != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // Computed from the job's own channels and totals, the same values the fill uses for its
        // layout and limits.
        const size_t vertexBytes =
            static_cast<size_t>(GetCanvasVertexStride(job->channels)) * static_cast<size_t>(job->vertexTotal);
        const size_t indexBytes = 2 * static_cast<size_t>(job->indexTotal);
        void* vertices = device.BeginBufferWrite(state.buffers->GetVertexBuffer(), 0, vertexBytes);
        void* indices = device.BeginBufferWrite(state.buffers->GetIndexBuffer(), 0, indexBytes);
        if (vertices != nullptr && indices != nullptr)
            FillCanvasVertices(*job, static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices));
        device.EndBufferWrite(state.buffers->GetVertexBuffer(), vertices != nullptr ? vertexBytes : 0);
        device.EndBufferWrite(state.buffers->GetIndexBuffer(), indices != nullptr ? indexBytes : 0);
    }
    // Runs even without buffers, otherwise the job and its mesh references would stay behind.
    ReleaseCanvasJob(job);
}

void ReleaseCanvasGeometry(CanvasBatchData& batchData, CanvasGeometryState& state)
{
    // The job writes into batchData, so it has to be finished before the batches are released.
    FinishCanvasGeometry(state);
    batchData.Release();
    if (state.buffers != nullptr)
        state.buffers->Release();
    // Cleared because Release may have deleted the object; a later EnsureCanvasBuffers then starts
    // anew. Draws that took their own reference keep the pair alive.
    state.buffers = nullptr;
}
} // namespace UI
