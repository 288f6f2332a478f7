// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The worker's handlers of stereo state, GPU fences, asynchronous upload steps, state resets, constant buffers,
// indirect and procedural draws, render surfaces, texture uploads and copies, and resource names: each reads its
// payload as the client wrote it and calls the real device.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Replays recorded commands on the worker thread: a handler takes its fields from m_Reader in the
// order they were written and passes them to m_RealDevice. That read order is the record's format,
// so one field read out of turn or skipped shifts everything after it. Leading fields go into
// locals and a device call holds at most one read among its arguments, because C++ leaves the
// order of argument evaluation open. Handlers that take bulk data call ReleaseData() only after
// the device has used it, and handlers that answer the client finish with Reply().
constexpr int kGfxWorkerMaxVertexStreams = 8;
}

void GfxDeviceWorker::SetStereoMatrix()
{
    const auto eye = static_cast<StereoscopicEye>(m_Reader.ReadI32());
    const auto type = static_cast<StereoMatrixType>(m_Reader.ReadI32());
    m_RealDevice->SetStereoMatrix(eye, type, m_Reader.ReadRecord<Matrix4x4f>());
}

void GfxDeviceWorker::RecomputeStereoViewProjection()
{
    // The matrix is dropped on return; the call is made only for what the device does while it
    // works out the product for this eye.
    Matrix4x4f viewProjection;
    m_RealDevice->GetStereoViewProjectionMatrix(static_cast<StereoscopicEye>(m_Reader.ReadI32()), viewProjection);
}

void GfxDeviceWorker::SetStereoViewport()
{
    const auto eye = static_cast<StereoscopicEye>(m_Reader.ReadI32());
    m_RealDevice->SetStereoViewport(eye, m_Reader.ReadRecord<RectInt>());
}

void GfxDeviceWorker::SetStereoScissorRects()
{
    // Two separate statements keep the order: the first record in the stream becomes rects[0], the
    // second rects[1].
    RectInt rects[2];
    rects[0] = m_Reader.ReadRecord<RectInt>();
    rects[1] = m_Reader.ReadRecord<RectInt>();
    m_RealDevice->SetStereoScissorRects(rects);
}

void GfxDeviceWorker::SaveStereoConstants()
{
    m_RealDevice->SaveStereoConstants();
}
void GfxDeviceWorker::RestoreStereoConstants()
{
    m_RealDevice->RestoreStereoConstants();
}

// Gives up the reference that a recorded fence command carries. Callers do this after the device
// call, so the fence stays alive while the device uses it. A missing pool or a null fence makes it
// a no-op.
void GfxDeviceWorker::ReleaseRecordedGPUFence(GPUFence* fence)
{
    // The last reference returns the record to its pool, whose device handle this thread's device releases.
    if (GPUFencePool* pool = GetGPUFencePool(); pool != nullptr && fence != nullptr)
        pool->Release(fence, *m_RealDevice);
}

void GfxDeviceWorker::FinishFrameFillJobsAndFences()
{
    m_RealDevice->FinishFrameFillJobsAndFences();
}

void GfxDeviceWorker::InsertGPUFence()
{
    // The pointer is kept in a local because it is needed twice: for the device, then for the
    // release of its reference.
    auto* fence = m_Reader.ReadPointer<GPUFence>();
    m_RealDevice->InsertGPUFence(fence, m_Reader.ReadI32());
    ReleaseRecordedGPUFence(fence);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::WaitOnGPUFence()
{
    auto* fence = m_Reader.ReadPointer<GPUFence>();
    m_RealDevice->WaitOnGPUFence(fence, m_Reader.ReadI32());
    // After this the fence may already be back in its pool, so nothing below may touch it.
    ReleaseRecordedGPUFence(fence);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::AsyncResourceUpload()
{
    const int timeSliceMs = m_Reader.ReadI32();
    m_RealDevice->AsyncResourceUpload(timeSliceMs, m_Reader.ReadI32());
}

void GfxDeviceWorker::SyncAsyncResourceUpload()
{
    auto* request = m_Reader.ReadPointer<AsyncUploadRequest>();
    // The size travels as 64 bits; going through int64_t before int keeps a negative value
    // negative.
    const int bufferSizeMB = static_cast<int>(static_cast<int64_t>(m_Reader.ReadU64()));
    m_RealDevice->SyncAsyncResourceUpload(bufferSizeMB, request, m_Reader.ReadU32());
    m_Reader.ReleaseData();
    // The reply comes last, once the device has finished with the request, so a client that waits
    // for it does not go on too early.
    Reply();
}

void GfxDeviceWorker::InvalidateState()
{
    m_RealDevice->InvalidateState();
}
void GfxDeviceWorker::UpdateViewProjectionMatrix()
{
    m_RealDevice->UpdateViewProjectionMatrix();
}

void GfxDeviceWorker::FlushCommands()
{
    m_RealDevice->FlushCommands();
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::SetGlobalDepthBias()
{
    const float bias = m_Reader.ReadF32();
    m_RealDevice->SetGlobalDepthBias(bias, m_Reader.ReadF32());
}

void GfxDeviceWorker::UpdateConstantBuffer()
{
    // The name is a signed int widened to 64 bits in the record; the two casts bring back the same
    // value, negative ones included.
    const int name = static_cast<int>(static_cast<int64_t>(m_Reader.ReadU64()));
    const uint64_t size = m_Reader.ReadU64();
    // With size 0 no data is read and the device gets a null pointer, yet the update call is still
    // made.
    const void* data = size != 0 ? m_Reader.ReadData(size, false) : nullptr;
    m_RealDevice->UpdateConstantBuffer(name, static_cast<int>(size), data);
    m_Reader.ReleaseData();
}

// Reads two parallel arrays of equal length that are stored one after the other, then the instance
// count that follows them.
void GfxDeviceWorker::BindConstantBuffers()
{
    const int count = static_cast<int>(m_Reader.ReadU64());
    // One vector holds both arrays. With count 3 it has six entries: ids[0..2] form the first
    // array and ids[3..5], starting at ids.data() + count, the second.
    std::vector<int> ids(static_cast<size_t>(count) * 2);
    for (int& id : ids)
        id = static_cast<int>(static_cast<int64_t>(m_Reader.ReadU64()));
    // This can be read only after the loop has consumed all 2 * count values, since it lies behind
    // them in the record.
    const int instanceCount = m_Reader.ReadI32();
    m_RealDevice->BindConstantBuffers(ids.data(), ids.data() + count, count, instanceCount);
}

void GfxDeviceWorker::DrawBuffersIndirect()
{
    auto* indexBuffer = m_Reader.ReadPointer<GfxBuffer>();
    const uint32_t indexStride = m_Reader.ReadU32();
    const uint32_t streamCount = m_Reader.ReadU32();
    auto* declaration = m_Reader.ReadPointer<VertexDeclaration>();
    // The arguments of the draw come from this GPU buffer at argsOffset, so the record holds no
    // vertex or instance counts.
    const ComputeBufferID args{m_Reader.ReadU32()};
    const uint32_t argsOffset = m_Reader.ReadU32();
    // The arrays below have a fixed size, so the count has to be checked before ReadVertexStreams
    // writes to them.
    KORVA_ASSERT(streamCount <= kGfxWorkerMaxVertexStreams, "%u vertex streams in one draw", streamCount);
    // Slots beyond streamCount stay null with stride 0: with two streams, entries 0 and 1 are
    // filled and the other six are empty.
    GfxBuffer* buffers[kGfxWorkerMaxVertexStreams] = {};
    uint32_t strides[kGfxWorkerMaxVertexStreams] = {};
    ReadVertexStreams(buffers, strides, streamCount);
    m_RealDevice->DrawBuffersIndirect(indexBuffer, indexStride, buffers, strides, static_cast<int>(streamCount), declaration,
                                      args, argsOffset);
    m_Reader.ReleaseData();
}

// Reads count pairs, each a buffer pointer followed by its stride. The caller must have consumed
// all fields before the pairs and must provide room for count entries, as no bound is checked
// here. DrawBuffersIndirect and SkinOnGPU share it, so a change of the pair's layout affects both
// records.
void GfxDeviceWorker::ReadVertexStreams(GfxBuffer** buffers, uint32_t* strides, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        buffers[i] = m_Reader.ReadPointer<GfxBuffer>();
        strides[i] = m_Reader.ReadU32();
    }
}

void GfxDeviceWorker::DrawNullGeometry()
{
    const int topology = m_Reader.ReadI32();
    const int vertexCount = m_Reader.ReadI32();
    m_RealDevice->DrawNullGeometry(topology, vertexCount, m_Reader.ReadI32());
}

void GfxDeviceWorker::DrawNullGeometryIndirect()
{
    const int topology = m_Reader.ReadI32();
    const ComputeBufferID args{m_Reader.ReadU32()};
    m_RealDevice->DrawNullGeometryIndirect(topology, args, m_Reader.ReadU32());
}

void GfxDeviceWorker::DrawIndexedNullGeometry()
{
    const int topology = m_Reader.ReadI32();
    // The index buffer sits between the topology and the counts, unlike in DrawNullGeometry, where
    // the counts follow the topology directly.
    auto* indexBuffer = m_Reader.ReadPointer<GfxBuffer>();
    const int indexCount = m_Reader.ReadI32();
    const int instanceCount = m_Reader.ReadI32();
    m_RealDevice->DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, m_Reader.ReadI32());
}

void GfxDeviceWorker::DrawIndexedNullGeometryIndirect()
{
    const int topology = m_Reader.ReadI32();
    auto* indexBuffer = m_Reader.ReadPointer<GfxBuffer>();
    const ComputeBufferID args{m_Reader.ReadU32()};
    m_RealDevice->DrawIndexedNullGeometryIndirect(topology, indexBuffer, args, m_Reader.ReadU32());
}

// No reply is sent, so a failure is recorded as kSurfaceCreateFailed in the surface's own flags.
// The bit is added with |=, which leaves the other flags as they were.
void GfxDeviceWorker::CreateColorRenderSurfacePlatform()
{
    // The format precedes the surface in the record, although the device call takes them the other
    // way round.
    const auto format = static_cast<GraphicsFormat>(m_Reader.ReadU32());
    auto* surface = m_Reader.ReadPointer<RenderSurfaceBase>();
    if (!m_RealDevice->CreateColorRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateFailed;
}

// Handles failure like the colour variant, but the format is a plain signed int here.
void GfxDeviceWorker::CreateDepthRenderSurfacePlatform()
{
    const int depthFormat = m_Reader.ReadI32();
    auto* surface = m_Reader.ReadPointer<RenderSurfaceBase>();
    if (!m_RealDevice->CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
}

// Copies only the bytes behind the common RenderSurfaceBase part. Both surfaces must be of the
// same kind and allocated at the back end's full size, since the copy is raw and checks neither.
void GfxDeviceWorker::CopyRenderSurfaceDesc()
{
    // The client has copied the description; the back end's part follows it in the record.
    auto* destination = m_Reader.ReadPointer<RenderSurfaceBase>();
    const auto* source = m_Reader.ReadPointer<const RenderSurfaceBase>();
    // Colour and depth surfaces can differ in size, so the source's kind selects which size to ask
    // for.
    const size_t size = m_RealDevice->GetRenderSurfaceStructSize(source->isColor != 0);
    // If the base took 96 bytes and the back end's structure 160, the 64 bytes from offset 96 on
    // would be copied. Equal sizes mean there is nothing to add, and the test also keeps the
    // unsigned subtraction from wrapping.
    if (size > sizeof(RenderSurfaceBase))
        std::memcpy(reinterpret_cast<uint8_t*>(destination) + sizeof(RenderSurfaceBase),
                    reinterpret_cast<const uint8_t*>(source) + sizeof(RenderSurfaceBase), size - sizeof(RenderSurfaceBase));
}

void GfxDeviceWorker::DestroyRenderSurfacePlatform()
{
    m_RealDevice->DestroyRenderSurfacePlatform(m_Reader.ReadPointer<RenderSurfaceBase>());
}

void GfxDeviceWorker::DeallocRenderSurface()
{
    m_RealDevice->DeallocRenderSurface(m_Reader.ReadPointer<RenderSurfaceBase>());
}
void GfxDeviceWorker::DiscardContents()
{
    m_RealDevice->DiscardContents(m_Reader.ReadPointer<RenderSurfaceBase>());
}

void GfxDeviceWorker::ResolveColorSurface()
{
    // The source comes first in the record and the destination second; swapping the reads would
    // resolve in the wrong direction.
    auto* source = m_Reader.ReadPointer<RenderSurfaceBase>();
    m_RealDevice->ResolveColorSurface(source, m_Reader.ReadPointer<RenderSurfaceBase>());
}

void GfxDeviceWorker::ResolveDepthIntoTexture()
{
    auto* source = m_Reader.ReadPointer<RenderSurfaceBase>();
    m_RealDevice->ResolveDepthIntoTexture(source, m_Reader.ReadPointer<RenderSurfaceBase>());
}

void GfxDeviceWorker::ScaleRenderSurface()
{
    auto* surface = m_Reader.ReadPointer<RenderSurfaceBase>();
    const float widthScale = m_Reader.ReadF32();
    m_RealDevice->ScaleRenderSurface(surface, widthScale, m_Reader.ReadF32());
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::SetRenderSurfaceName()
{
    auto* surface = m_Reader.ReadPointer<RenderSurfaceBase>();
    m_RealDevice->SetRenderSurfaceName(surface, m_Reader.ReadString());
}

void GfxDeviceWorker::UploadTextureSubData2D()
{
    // Nine 32-bit words precede the pixels: words[0] is the texture, words[1] the byte count and
    // words[7] the format. All are read first, because the byte count is needed to fetch the data
    // behind them.
    int32_t words[9];
    for (int32_t& word : words)
        word = m_Reader.ReadI32();
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(static_cast<uint64_t>(words[1]), false));
    m_RealDevice->UploadTextureSubData2D(TextureID{static_cast<uint32_t>(words[0])}, data, words[1], words[2], words[3], words[4],
                                         words[5], words[6], static_cast<GraphicsFormat>(words[7]), words[8]);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::UploadTextureCube()
{
    // The same scheme with seven unsigned words, where the last one holds the upload flags.
    uint32_t words[7];
    for (uint32_t& word : words)
        word = m_Reader.ReadU32();
    // Bit 0 of the flags is passed to ReadData as its second argument, while the device receives
    // the whole word. Flags of 3 give true here, flags of 2 give false.
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(words[1], (words[6] & 1u) != 0));
    m_RealDevice->UploadTextureCube(TextureID{words[0]}, data, static_cast<int>(words[1]), static_cast<int>(words[2]),
                                    static_cast<int>(words[3]), static_cast<GraphicsFormat>(words[4]), static_cast<int>(words[5]),
                                    words[6]);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::UploadTexture3D()
{
    // One word more than for a cube, which moves the format to words[5] and the flags to words[7];
    // the index in the bit test below has to move with them.
    uint32_t words[8];
    for (uint32_t& word : words)
        word = m_Reader.ReadU32();
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(words[1], (words[7] & 1u) != 0));
    m_RealDevice->UploadTexture3D(TextureID{words[0]}, data, static_cast<int>(words[1]), static_cast<int>(words[2]),
                                  static_cast<int>(words[3]), static_cast<int>(words[4]), static_cast<GraphicsFormat>(words[5]),
                                  static_cast<int>(words[6]), words[7]);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::UploadTexture2DArray()
{
    const TextureID texture{m_Reader.ReadU32()};
    // The element size is a 64-bit field, so it is read on its own, ahead of the loop over 32-bit
    // words.
    const uint64_t elementSize = m_Reader.ReadU64();
    uint32_t words[6];
    for (uint32_t& word : words)
        word = m_Reader.ReadU32();
    // The data covers all elements: an elementSize of 1024 with words[2] at 6 reads 6144 bytes.
    // The product is computed in 64 bits because elementSize is, so large arrays do not wrap at 4
    // GiB.
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(elementSize * words[2], (words[5] & 1u) != 0));
    m_RealDevice->UploadTexture2DArray(texture, data, elementSize, static_cast<int>(words[0]), static_cast<int>(words[1]),
                                       static_cast<int>(words[2]), static_cast<GraphicsFormat>(words[3]),
                                       static_cast<int>(words[4]), words[5]);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::UploadTextureCubeArray()
{
    const TextureID texture{m_Reader.ReadU32()};
    const uint64_t faceDataSize = m_Reader.ReadU64();
    uint32_t words[5];
    for (uint32_t& word : words)
        word = m_Reader.ReadU32();
    // The recorded size is for a single face, so it is multiplied by the number of cubes and by
    // six faces: 1024 bytes with words[1] at 2 gives 12288. The flags are in words[4] here.
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(faceDataSize * words[1] * 6, (words[4] & 1u) != 0));
    m_RealDevice->UploadTextureCubeArray(texture, data, faceDataSize, static_cast<int>(words[0]), static_cast<int>(words[1]),
                                         static_cast<GraphicsFormat>(words[2]), static_cast<int>(words[3]), words[4]);
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::GenerateMips()
{
    m_RealDevice->GenerateMips(TextureID{m_Reader.ReadU32()});
}

void GfxDeviceWorker::CopyTexture()
{
    const TextureID source{m_Reader.ReadU32()};
    m_RealDevice->CopyTexture(source, TextureID{m_Reader.ReadU32()});
}

void GfxDeviceWorker::CopyTextureElement()
{
    // The first four values describe the source and the last four the destination, each group
    // starting with a texture ID. The IDs are read as signed words and cast back, which keeps
    // their bits.
    int32_t v[8];
    for (int32_t& value : v)
        value = m_Reader.ReadI32();
    m_RealDevice->CopyTextureElement(TextureID{static_cast<uint32_t>(v[0])}, v[1], v[2], v[3],
                                     TextureID{static_cast<uint32_t>(v[4])}, v[5], v[6], v[7]);
}

void GfxDeviceWorker::CopyTextureRegion()
{
    // The halves are uneven: v[0..7] belong to the source and v[8..13] to the destination, so the
    // second texture ID is at index 8.
    int32_t v[14];
    for (int32_t& value : v)
        value = m_Reader.ReadI32();
    m_RealDevice->CopyTextureRegion(TextureID{static_cast<uint32_t>(v[0])}, v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                    TextureID{static_cast<uint32_t>(v[8])}, v[9], v[10], v[11], v[12], v[13]);
}

void GfxDeviceWorker::RegisterNativeTexture()
{
    const TextureID texture{m_Reader.ReadU32()};
    // The native texture is an untyped pointer that is handed on as it is; this handler neither
    // looks into it nor frees it.
    m_RealDevice->RegisterNativeTexture(texture, m_Reader.ReadPointer());
}

void GfxDeviceWorker::UnregisterNativeTexture()
{
    m_RealDevice->UnregisterNativeTexture(TextureID{m_Reader.ReadU32()});
}

void GfxDeviceWorker::SetTextureName()
{
    const TextureID texture{m_Reader.ReadU32()};
    m_RealDevice->SetTextureName(texture, m_Reader.ReadString());
}

void GfxDeviceWorker::SetBufferName()
{
    // The target pointer is read before the string, the same order that the other naming handlers
    // use.
    auto* buffer = m_Reader.ReadPointer<GfxBuffer>();
    m_RealDevice->SetBufferName(buffer, m_Reader.ReadString());
}

void GfxDeviceWorker::SetGpuProgramName()
{
    auto* program = m_Reader.ReadPointer<GpuProgram>();
    m_RealDevice->SetGpuProgramName(program, m_Reader.ReadString());
}

void GfxDeviceWorker::DeleteGPUSkinPoseBuffer()
{
    m_RealDevice->DeleteGPUSkinPoseBuffer(m_Reader.ReadPointer<GfxBuffer>());
}

// Reads the buffer, a bone count and one matrix per bone. If the count is zero or negative there
// is no matrix data in the record, and the device is called with null matrices.
void GfxDeviceWorker::UpdateSkinPoseBuffer()
{
    auto* buffer = m_Reader.ReadPointer<GfxBuffer>();
    GfxSkinPoseData pose{nullptr, m_Reader.ReadI32()};
    // The byte count is computed in 64 bits: for ten bones it is ten times sizeof(Matrix4x4f).
    if (pose.boneCount > 0)
        pose.matrices = static_cast<const float*>(
            m_Reader.ReadData(uint64_t{sizeof(Matrix4x4f)} * static_cast<uint64_t>(pose.boneCount), false));
    m_RealDevice->UpdateSkinPoseBuffer(buffer, &pose);
    m_Reader.ReleaseData();
}

// Rebuilds the stream arrays that the record cannot carry by itself: the structure comes first,
// then one pair for each source stream.
void GfxDeviceWorker::SkinOnGPU()
{
    GfxSkinOnGPUData skin = m_Reader.ReadRecord<GfxSkinOnGPUData>();
    // The lower bound matters as well, because the count is cast to unsigned below and -1 would
    // turn into 4294967295 pairs.
    KORVA_ASSERT(skin.streamCount >= 0 && skin.streamCount <= kGfxWorkerMaxVertexStreams, "%d source streams", skin.streamCount);
    GfxBuffer* streams[kGfxWorkerMaxVertexStreams] = {};
    uint32_t strides[kGfxWorkerMaxVertexStreams] = {};
    ReadVertexStreams(streams, strides, static_cast<uint32_t>(skin.streamCount));
    // The pointers that came with the record are replaced by local arrays. These exist only until
    // this handler returns, so the device must not keep them after the call.
    skin.sourceStreams = streams;
    skin.strides = strides;
    m_RealDevice->SkinOnGPU(&skin);
}

void GfxDeviceWorker::CaptureScreenshot()
{
    int32_t v[4];
    for (int32_t& value : v)
        value = m_Reader.ReadI32();
    // Both pointers lead to memory supplied by the client, which must stay valid until Reply().
    auto* rgba32 = m_Reader.ReadPointer<uint8_t>();
    auto* result = m_Reader.ReadPointer<bool>();
    *result = m_RealDevice->CaptureScreenshot(v[0], v[1], v[2], v[3], rgba32);
    m_Reader.ReleaseData();
    // The pixels and the result have been written by now, so a client woken by the reply can read
    // them.
    Reply();
}

void GfxDeviceWorker::ReadbackImage()
{
    // The image is used through the client's pointer and not copied here, so it has to outlive the
    // call.
    auto* image = m_Reader.ReadPointer<ImageReference>();
    int32_t v[6];
    for (int32_t& value : v)
        value = m_Reader.ReadI32();
    // The result pointer lies behind the six integers in the record, so it can only be read after
    // the loop.
    auto* result = m_Reader.ReadPointer<bool>();
    *result = m_RealDevice->ReadbackImage(*image, v[0], v[1], v[2], v[3], v[4], v[5]);
    m_Reader.ReleaseData();
    Reply();
}

void GfxDeviceWorker::GrabIntoRenderTexture()
{
    // The colour and depth surfaces come before the four integers; both are passed on without a
    // null check.
    auto* color = m_Reader.ReadPointer<RenderSurfaceBase>();
    auto* depth = m_Reader.ReadPointer<RenderSurfaceBase>();
    int32_t v[4];
    for (int32_t& value : v)
        value = m_Reader.ReadI32();
    m_RealDevice->GrabIntoRenderTexture(color, depth, v[0], v[1], v[2], v[3]);
}

void GfxDeviceWorker::IssuePluginEvent()
{
    // A function pointer travels as a 64-bit integer; the step through uintptr_t narrows it to the
    // platform's pointer width before the cast to the function type.
    const auto callback = reinterpret_cast<GfxPluginRenderEventFunction>(static_cast<uintptr_t>(m_Reader.ReadU64()));
    m_RealDevice->IssuePluginEvent(callback, m_Reader.ReadI32());
}

void GfxDeviceWorker::IssuePluginEventAndData()
{
    const auto callback = reinterpret_cast<GfxPluginRenderEventAndDataFunction>(static_cast<uintptr_t>(m_Reader.ReadU64()));
    const int eventID = m_Reader.ReadI32();
    const uint64_t size = m_Reader.ReadU64();
    // A size other than zero means that the data itself is in the record. With size 0 a pointer is
    // stored in its place, and it must be read even when it is null. The const_cast is needed
    // because the device call takes a mutable pointer.
    void* data = size != 0 ? const_cast<void*>(m_Reader.ReadData(size, false)) : m_Reader.ReadPointer();
    m_RealDevice->IssuePluginEventAndData(callback, eventID, data);
    // Must follow the callback, which may still be reading data out of the record.
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::IssuePluginCallback()
{
    const auto callback = reinterpret_cast<GfxPluginCallbackFunction>(static_cast<uintptr_t>(m_Reader.ReadU64()));
    m_RealDevice->IssuePluginCallback(callback, m_Reader.ReadPointer());
}

void GfxDeviceWorker::SendRenderEventToPlugins()
{
    m_RealDevice->IssueRenderEventToPlugins(m_Reader.ReadI32());
}

void GfxDeviceWorker::IssuePluginTextureUpdate()
{
    // The callback is read first, then the texture and the user value; the latter is passed
    // through without being interpreted.
    const auto callback = reinterpret_cast<GfxPluginTextureUpdateFunction>(static_cast<uintptr_t>(m_Reader.ReadU64()));
    const TextureID texture{m_Reader.ReadU32()};
    const uint32_t userData = m_Reader.ReadU32();
    m_RealDevice->IssuePluginTextureUpdate(callback, texture, userData);
}
