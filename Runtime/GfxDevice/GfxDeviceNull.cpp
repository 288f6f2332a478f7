// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

// Device state objects of the null device: one shared dummy of each kind.
struct DeviceBlendState
{
    int dummy;
};
struct DeviceDepthState
{
    int dummy;
};
struct DeviceStencilState
{
    int dummy;
};
struct DeviceRasterState
{
    int dummy;
};

namespace
{
// Every Create*State call hands back the address of one of these, whatever description it was
// given, so two different blend descriptions yield the same pointer. They have static storage, so
// a caller must not delete them.
DeviceBlendState s_BlendState;
DeviceDepthState s_DepthState;
DeviceStencilState s_StencilState;
DeviceRasterState s_RasterState;
// The platform part the null device appends to each surface record.
constexpr size_t kPlatformSurfaceBytes = 16;
} // namespace

// The bytes are allocated and zeroed up front, and the size of m_Data then serves as the bound for
// later copies and range checks. A desc.size of 0 leaves the vector empty, which the copy code
// tests for.
GfxBufferNull::GfxBufferNull(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Data(static_cast<size_t>(desc.size), 0) {}

GfxDeviceNull::GfxDeviceNull(GfxDeviceRenderer renderer) : GfxThreadableDevice(kMemGfxDevice)
{
    // The kind is whatever the caller passes, so the null device can present itself as a different
    // renderer while its operations stay the same.
    SetRenderer(renderer);
}

void RegisterGfxDeviceNull()
{
    // The lambda captures nothing and passes on the renderer it is called with, so the kind is
    // chosen at creation, not at registration.
    RegisterRealGfxDeviceFactory(kGfxRendererNull,
                                 [](GfxDeviceRenderer renderer) -> GfxDevice*
                                 { return KORVA_NEW(GfxDeviceNull, kMemGfxDevice)(renderer); });
}

GfxDeviceNull::~GfxDeviceNull()
{
    // Virtual calls made from here resolve to GfxDeviceNull, even when the object was created as a
    // GfxDeviceRecording. By now the derived part and its log are already destroyed, so teardown
    // reaches the empty Record and leaves no lines.
    ReleaseDeviceResources();
}

void GfxDeviceNull::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // %g drops trailing zeros: flags 7, opaque black, depth 1 and stencil 0 are logged as
    // "Clear(7, 0, 0, 0, 1, 1, 0)". Code that compares log text depends on this exact format.
    Record("Clear(%u, %g, %g, %g, %g, %g, %u)", clearFlags, color.r, color.g, color.b, color.a, depth, stencil);
}

DeviceBlendState* GfxDeviceNull::CreateBlendState(const GfxBlendState&)
{
    Record("CreateBlendState");
    return &s_BlendState;
}
DeviceDepthState* GfxDeviceNull::CreateDepthState(const GfxDepthState&)
{
    Record("CreateDepthState");
    return &s_DepthState;
}
DeviceStencilState* GfxDeviceNull::CreateStencilState(const GfxStencilState&)
{
    Record("CreateStencilState");
    return &s_StencilState;
}
DeviceRasterState* GfxDeviceNull::CreateRasterState(const GfxRasterState&)
{
    Record("CreateRasterState");
    return &s_RasterState;
}
void GfxDeviceNull::SetBlendState(const DeviceBlendState*)
{
    Record("SetBlendState");
}
void GfxDeviceNull::SetRasterState(const DeviceRasterState*)
{
    Record("SetRasterState");
}
void GfxDeviceNull::SetDepthState(const DeviceDepthState*)
{
    Record("SetDepthState");
}
void GfxDeviceNull::SetStencilState(const DeviceStencilState*, int stencilRef)
{
    Record("SetStencilState(%d)", stencilRef);
}
void GfxDeviceNull::SetSRGBWrite(bool enable)
{
    // Kept as well as logged, because GetSRGBWrite answers from this member. The culling setters
    // have no such getter here and just log.
    m_SRGBWrite = enable;
    Record("SetSRGBWrite(%d)", enable ? 1 : 0);
}
void GfxDeviceNull::SetGlobalInvertCulling(bool enable)
{
    Record("SetGlobalInvertCulling(%d)", enable ? 1 : 0);
}
void GfxDeviceNull::SetForceCullMode(int mode)
{
    Record("SetForceCullMode(%d)", mode);
}
void GfxDeviceNull::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    Record("SetWireframe(%d)", enable ? 1 : 0);
}
void GfxDeviceNull::SetObjectInvertCulling(bool enable)
{
    Record("SetObjectInvertCulling(%d)", enable ? 1 : 0);
}

void GfxDeviceNull::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Record("SetViewport(%d, %d, %d, %d)", rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceNull::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // Setting a rectangle also switches the scissor on; there is no separate enable call.
    m_ScissorEnabled = true;
    Record("SetScissorRect(%d, %d, %d, %d)", rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceNull::DisableScissor()
{
    // m_Scissor keeps its last rectangle, so GetScissorRect still returns it while
    // IsScissorEnabled is false.
    m_ScissorEnabled = false;
    Record("DisableScissor");
}

void GfxDeviceNull::SetTextures(ShaderType shaderType, int count, const GfxTextureBinding*)
{
    Record("SetTextures(%d, %d)", shaderType, count);
}
void GfxDeviceNull::SetSamplers(ShaderType shaderType, int count, const SamplerBinding*)
{
    Record("SetSamplers(%d, %d)", shaderType, count);
}

void GfxDeviceNull::SetTextureParams(TextureID texture, int dimension, int, int, int, int, int, float, int)
{
    Record("SetTextureParams(%u, %d)", texture.m_ID, dimension);
}

void GfxDeviceNull::ApplyShaderProperties(const ShaderPropertySheet&)
{
    Record("ApplyShaderProperties");
}
bool GfxDeviceNull::IsShaderActive(ShaderType) const
{
    // No program is ever bound here, so the answer is fixed. Record is not const, so this const
    // query cannot log itself.
    return false;
}
void GfxDeviceNull::DestroySubProgram(void* subProgram)
{
    Record("DestroySubProgram");
    // Unlike the GPU calls around it, this does real work: the object is handed on for destruction
    // after the line is logged.
    DestroySubProgramObject(subProgram);
}

GfxBuffer* GfxDeviceNull::CreateBuffer(const GfxBufferDesc& desc)
{
    Record("CreateBuffer(%llu, %u)", static_cast<unsigned long long>(desc.size), desc.target);
    // Atomic, since creation and deletion may happen on different threads. DeleteBuffer takes the
    // count back down, so a non-zero GetLiveBufferCount at the end of a run points to buffers not
    // yet deleted.
    ++m_LiveBuffers;
    return new GfxBufferNull(desc);
}

// Fills a buffer made by CreateBuffer and starts tracking it; DeleteBuffer undoes the tracking.
// The buffer must be a GfxBufferNull, as the cast is unchecked. Null data is allowed and leaves
// the zeros from construction.
void GfxDeviceNull::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Record("InitializeBuffer(%u)", flags);
    auto* nullBuffer = static_cast<GfxBufferNull*>(buffer);
    // The copy length is the whole buffer, not a size from the caller, so data must hold at least
    // desc.size bytes.
    if (data != nullptr && !nullBuffer->m_Data.empty())
        std::memcpy(nullBuffer->m_Data.data(), data, nullBuffer->m_Data.size());
    TrackBuffer(buffer);
}

// Replaces the whole contents, under the same demands on data as InitializeBuffer, but does not
// track the buffer again.
void GfxDeviceNull::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Record("UpdateBuffer(%u)", flags);
    auto* nullBuffer = static_cast<GfxBufferNull*>(buffer);
    if (data != nullptr && !nullBuffer->m_Data.empty())
        std::memcpy(nullBuffer->m_Data.data(), data, nullBuffer->m_Data.size());
}

void* GfxDeviceNull::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Record("BeginBufferWrite(%zu, %zu)", offset, size);
    auto* nullBuffer = static_cast<GfxBufferNull*>(buffer);
    const size_t bufferSize = nullBuffer->m_Data.size();
    // Testing offset first keeps the subtraction from wrapping below zero. With 256 bytes, offset
    // 200 and size 100, 100 > 56 and the result is null; size 56 just fits.
    if (offset > bufferSize || size > bufferSize - offset)
        return nullptr;
    // The caller writes straight into the buffer's own memory, so the bytes are in place at once
    // and EndBufferWrite has nothing to copy.
    return nullBuffer->m_Data.data() + offset;
}

void GfxDeviceNull::EndBufferWrite(GfxBuffer*, size_t bytesWritten)
{
    Record("EndBufferWrite(%zu)", bytesWritten);
}

void GfxDeviceNull::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The description is read and the buffer untracked before the delete, because both need the
    // object alive. A null buffer returns earlier, with no log line and no change to the count.
    Record("DeleteBuffer(%llu)", static_cast<unsigned long long>(buffer->GetDesc().size));
    UntrackBuffer(buffer);
    --m_LiveBuffers;
    delete buffer;
}

void GfxDeviceNull::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // Both surfaces must be non-null even on the plain null device: the arguments are evaluated
    // before the empty Record discards them. The same holds for the other surface calls that log a
    // textureID.
    Record("ResolveColorSurface(%u, %u)", source->textureID.m_ID, destination->textureID.m_ID);
}

void GfxDeviceNull::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    Record("ResolveDepthIntoTexture(%u, %u)", source->textureID.m_ID, destination->textureID.m_ID);
}

void GfxDeviceNull::DiscardContents(RenderSurfaceBase* surface)
{
    Record("DiscardContents(%u)", surface->textureID.m_ID);
}

RenderSurfaceBase* GfxDeviceNull::GetActiveRenderColorSurface(int index) const
{
    // An index inside the array but beyond the current target count also gives null, because
    // SetRenderTargetsImpl clears the unused slots.
    if (index < 0 || index >= kMaxColorRenderTargets)
        return nullptr;
    return m_ActiveColor[index];
}

size_t GfxDeviceNull::GetRenderSurfaceStructSize(bool) const
{
    // The size is the same for colour and depth surfaces, so the flag is ignored.
    return sizeof(RenderSurfaceBase) + kPlatformSurfaceBytes;
}

bool GfxDeviceNull::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    Record("CreateColorRenderSurfacePlatform(%u, %u)", surface->textureID.m_ID, format);
    // The attempt is logged whether or not it succeeds. Tests choose the answer with
    // SetPlatformSurfaceCreationResult, which governs colour and depth alike.
    return m_PlatformSurfaceCreationSucceeds;
}

bool GfxDeviceNull::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    Record("CreateDepthRenderSurfacePlatform(%u, %d)", surface->textureID.m_ID, depthFormat);
    return m_PlatformSurfaceCreationSucceeds;
}

void GfxDeviceNull::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Record("DestroyRenderSurfacePlatform(%u)", surface->textureID.m_ID);
}

void GfxDeviceNull::UploadTexture2D(TextureID texture, int, const uint8_t*, int, int width, int height, GraphicsFormat format,
                                    int, uint32_t, int)
{
    // The pixel pointer is never read, so the log shows the size and format but not the contents.
    Record("UploadTexture2D(%u, %d, %d, %u)", texture.m_ID, width, height, format);
}

void GfxDeviceNull::UploadTextureSubData2D(TextureID texture, const uint8_t*, int, int mipLevel, int, int, int, int,
                                           GraphicsFormat, int)
{
    Record("UploadTextureSubData2D(%u, %d)", texture.m_ID, mipLevel);
}

void GfxDeviceNull::UploadTextureCube(TextureID texture, const uint8_t*, int, int, int size, GraphicsFormat, int, uint32_t)
{
    Record("UploadTextureCube(%u, %d)", texture.m_ID, size);
}

void GfxDeviceNull::UploadTexture3D(TextureID texture, const uint8_t*, int, int width, int height, int depth, GraphicsFormat, int,
                                    uint32_t)
{
    Record("UploadTexture3D(%u, %d, %d, %d)", texture.m_ID, width, height, depth);
}

void GfxDeviceNull::DeleteTexture(TextureID texture)
{
    Record("DeleteTexture(%u)", texture.m_ID);
}

void GfxDeviceNull::BeginFrame()
{
    m_Flags.insideFrame = 1;
    Record("BeginFrame");
}

void GfxDeviceNull::EndFrame()
{
    m_Flags.insideFrame = 0;
    Record("EndFrame");
}

void GfxDeviceNull::PresentFrame()
{
    Record("PresentFrame");
}
void GfxDeviceNull::FinishRendering()
{
    Record("FinishRendering");
}

bool GfxDeviceNull::CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32)
{
    Record("CaptureScreenshot(%d, %d)", width, height);
    // The image comes back as zeros, alpha included, at 4 bytes per pixel: 2 by 3 pixels clear 24
    // bytes. Widening to size_t before multiplying avoids int overflow for large sizes. The call
    // reports success even when nothing was written.
    if (rgba32 != nullptr && width > 0 && height > 0)
        std::memset(rgba32, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
}

bool GfxDeviceNull::ReadbackImage(ImageReference&, int, int, int width, int height, int, int)
{
    Record("ReadbackImage(%d, %d)", width, height);
    // Reports failure and leaves the image untouched, so callers must not expect pixels from it.
    return false;
}

void GfxDeviceNull::GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int width, int height)
{
    Record("GrabIntoRenderTexture(%d, %d)", width, height);
}

void GfxDeviceNull::BeforeDrawCall()
{
    m_Stereo.BeforeDrawCall();
    Record("BeforeDrawCall");
}

DynamicVBO* GfxDeviceNull::CreateDynamicVBO()
{
    Record("CreateDynamicVBO");
    // Each call makes a new object with its own log. Chunk calls therefore show up there and not
    // in the device's log, even when the device is the plain null one.
    return new DynamicVBORecording();
}

void GfxDeviceNull::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    m_ActiveColorCount = setup.colorCount;
    // Runs over the whole array, not just colorCount entries, so targets left from an earlier,
    // larger setup are cleared. Going from three targets to one sets slots 1 and 2 to null.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    std::string colors;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        // Room for the longest entry: a space, three 32-bit numbers of up to 10 digits and two
        // separators make 33 characters plus the terminator.
        char part[48];
        // One entry is textureID:load/store, with 0 for a null surface. Textures 5 and 6 with load
        // 1 and store 0 give "5:1/0 6:1/0".
        std::snprintf(part, sizeof(part), "%s%u:%u/%u", i == 0 ? "" : " ",
                      setup.color[i] != nullptr ? setup.color[i]->textureID.m_ID : 0u, setup.colorLoadAction[i],
                      setup.colorStoreAction[i]);
        colors += part;
    }
    Record("SetRenderTargetsImpl(colors=[%s] depth=%u:%u/%u flags=0x%x mip=%d face=%d slice=%d)", colors.c_str(),
           setup.depth != nullptr ? setup.depth->textureID.m_ID : 0u, setup.depthLoadAction, setup.depthStoreAction, setup.flags,
           setup.mipLevel, setup.cubeFace, setup.depthSlice);
}

void GfxDeviceNull::ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    Record("ScaleRenderSurface(%u, %g, %g)", surface->textureID.m_ID, widthScale, heightScale);
}

bool GfxDeviceNull::HasGPUFencePassed(uint64_t deviceFence)
{
    // The limit itself counts as passed: with a limit of 5, fence 5 has passed and fence 6 has
    // not. Nothing is logged, so polling does not fill the log.
    return deviceFence <= m_PassedFenceLimit;
}
void GfxDeviceNull::ReleaseGPUFenceHandle(uint64_t deviceFence)
{
    Record("ReleaseGPUFenceHandle(%llu)", static_cast<unsigned long long>(deviceFence));
}

void GfxDeviceNull::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The cast lets one comparison refuse both ends: -1 becomes 4294967295, which is above 7. A
    // refused index returns before the flag and the log are touched.
    if (static_cast<unsigned>(index) > 7)
    {
        KORVA_WARNING("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTargetActive = true;
    Record("SetRandomWriteTargetTexture(%d, %u)", index, texture.m_ID);
}

void GfxDeviceNull::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (static_cast<unsigned>(index) > 7)
    {
        KORVA_WARNING("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTargetActive = true;
    Record("SetRandomWriteTargetBuffer(%d, %u)", index, buffer.m_ID);
}

void GfxDeviceNull::ClearRandomWriteTargets()
{
    // One flag covers all slots, textures and buffers together, so it drops only here and not when
    // a single slot is replaced.
    m_RandomWriteTargetActive = false;
    Record("ClearRandomWriteTargets");
}

void GfxDeviceNull::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    Record("SetComputeBufferCounterValue(%u, %u)", id.m_ID, value);
}

void GfxDeviceNull::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    uint32_t words[4] = {};
    // Copies at most 16 bytes; words beyond the data stay 0. For size 8 the log shows two real
    // words and then "0 0", while the size printed is still the full one.
    std::memcpy(words, data, std::min(size, sizeof(words)));
    Record("SetComputeBufferData(%u, %zu, %zu: %u %u %u %u)", id.m_ID, size, offset, words[0], words[1], words[2], words[3]);
}

void GfxDeviceNull::DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    Record("DrawNullGeometryIndirect(%d, %u, %u)", topology, args.m_ID, offset);
}

void GfxDeviceNull::InsertGPUFence(GPUFence* fence, int stage)
{
    // Logs whether a fence was given rather than its address, which would differ from run to run.
    Record("InsertGPUFence(%s, %d)", fence != nullptr ? "fence" : "null", stage);
}

void GfxDeviceNull::WaitOnGPUFence(GPUFence* fence, int stage)
{
    Record("WaitOnGPUFence(%s, %d)", fence != nullptr ? "fence" : "null", stage);
}

void GfxDeviceNull::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                        const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                                        ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    (void)indexBuffer;
    (void)vertexBuffers;
    (void)strides;
    (void)declaration;
    Record("DrawBuffersIndirect(%u, %d, %u, %u)", indexStride, vertexBufferCount, argsBuffer.m_ID, argsOffset);
}

void GfxDeviceNull::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    (void)program;
    Record("DispatchComputeProgram(%d, %d, %d)", x, y, z);
}

void GfxDeviceNull::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
{
    (void)program;
    Record("DispatchComputeProgramIndirect(%u, %u)", args.m_ID, offset);
}

void GfxDeviceNull::IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData)
{
    Record("IssuePluginTextureUpdate(%s, %u, %u)", callback != nullptr ? "callback" : "null", texture.m_ID, userData);
}

void GfxDeviceNull::DrawBatch(const ::DrawBatch& batch)
{
    std::string items;
    int rangeCount = 0;
    for (int item = 0; item < batch.itemCount; ++item)
    {
        // One entry is flags/rangeCount, so two items with flags 0 and 1 and with 2 and 1 ranges
        // read "0/2 1/1" and bring rangeCount to 3.
        items +=
            (item == 0 ? "" : " ") + std::to_string(batch.items[item].flags) + "/" + std::to_string(batch.items[item].rangeCount);
        rangeCount += batch.items[item].rangeCount;
    }
    uint32_t firstWord = 0;
    // memcpy reads the word without requiring itemData to be aligned. With less than 4 bytes, or
    // none, the log shows 0.
    if (batch.itemData != nullptr && batch.itemDataSize >= 4)
        std::memcpy(&firstWord, batch.itemData, sizeof(firstWord));
    // ranges[0] is read only when the items hold at least one range; otherwise the index count is
    // logged as 0.
    Record("DrawBatch(%d: %s, %d indices, masks %x %x, data %d: %u, tail %d)", batch.itemCount, items.c_str(),
           rangeCount > 0 ? static_cast<int>(batch.ranges[0].indexCount) : 0, batch.userBufferBindMask, batch.itemDataBindMask,
           batch.itemDataSize, firstWord, batch.minBufferTailSize);
    // Comes last because the base frees the items, which the logging above still reads.
    GfxDevice::DrawBatch(batch);
}

// The match is on plain text, so "Clear" also counts "ClearRandomWriteTargets"; pass "Clear(" to
// count just the clears. An empty prefix counts every line.
int GfxDeviceRecording::CountCalls(const char* prefix) const
{
    int count = 0;
    const size_t length = std::strlen(prefix);
    for (const std::string& line : m_Log)
    {
        if (line.compare(0, length, prefix) == 0)
            ++count;
    }
    return count;
}

void GfxDeviceRecording::Record(const char* format, ...)
{
    // Longer lines are cut to 511 characters, which can happen to a DrawBatch line with many
    // items.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // Formatting uses a local buffer, so the lock is needed just for the append. Lines from two
    // threads stay whole, in the order in which they take the lock.
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_Log.emplace_back(line);
}

// All chunks share one vertex and one index array. The next GetChunk zeroes them and may move
// them, so an earlier chunk's data pointers must not be used after that.
bool DynamicVBORecording::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                                   int topology, DynamicVBOChunkHandle* outChunk)
{
    char line[128];
    std::snprintf(line, sizeof(line), "GetChunk(%u, %u, %u, %u, %d)", vertexStride, maxVertices, indexStride, maxIndices,
                  topology);
    m_Log.emplace_back(line);
    // The cast makes the product a size_t, so it does not wrap at 32 bits where size_t is wider.
    // Stride 16 and 4 vertices give 64 zero bytes.
    m_Vertices.assign(static_cast<size_t>(vertexStride) * maxVertices, 0);
    m_Indices.assign(static_cast<size_t>(indexStride) * maxIndices, 0);
    *outChunk = DynamicVBOChunkHandle{};
    // A zero stride or count gives a null pointer, so a caller that asks for no indices can tell.
    outChunk->vertexData = m_Vertices.empty() ? nullptr : m_Vertices.data();
    outChunk->indexData = m_Indices.empty() ? nullptr : m_Indices.data();
    outChunk->vertexStride = vertexStride;
    outChunk->maxVertices = maxVertices;
    outChunk->indexStride = indexStride;
    outChunk->maxIndices = maxIndices;
    outChunk->topology = topology;
    // Ids start at 1 and NewFrame does not reset them, so log lines of different frames can be
    // told apart by id.
    outChunk->id = m_NextID++;
    return true;
}

void DynamicVBORecording::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    char line[96];
    std::snprintf(line, sizeof(line), "ReleaseChunk(%u, %u, %u)", chunk.id, verticesWritten, indicesWritten);
    m_Log.emplace_back(line);
    // The counts go into the caller's handle as given, without a check against maxVertices or
    // maxIndices. The written bytes stay in the arrays until the next GetChunk.
    chunk.verticesWritten = verticesWritten;
    chunk.indicesWritten = indicesWritten;
}

void DynamicVBORecording::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration*, const void*)
{
    char line[64];
    std::snprintf(line, sizeof(line), "DrawChunk(%u)", chunk.id);
    m_Log.emplace_back(line);
}

void DynamicVBORecording::NewFrame(uint32_t frame)
{
    // Just the frame number changes; the log, the arrays and the ids carry over.
    m_Frame = frame;
    char line[48];
    std::snprintf(line, sizeof(line), "NewFrame(%u)", frame);
    m_Log.emplace_back(line);
}
