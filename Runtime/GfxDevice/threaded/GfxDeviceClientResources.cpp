// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device client's recorded state resets, constant buffers, indirect and procedural draws, render surfaces,
// texture uploads and copies, and resource names. Each is recorded while the client serializes and forwarded to
// the real device otherwise (texture uploads and copies also while a non-threaded client records a display list).
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

// Carries state resets, constant buffers, indirect and procedural draws, render surfaces, texture
// traffic, names, GPU skinning, readbacks and plug-in calls from the main thread to the device.
// The usual method asserts its thread, tests whether it may call m_RealDevice directly, and
// otherwise writes command, arguments and payload through m_Writer. Objects travel as addresses or
// ids, so an object has to outlive the commands that name it. Calls that need an answer at once
// either take ScopedOwnership, pass the address of a local for the worker to fill, or go straight
// to a back end that allows it.
void GfxDeviceClient::InvalidateState()
{
    AssertMainThread();
    // The client is a GfxDevice with state of its own, so the base class is reset here and the
    // real device by the next line. The qualified name picks the base version; an unqualified call
    // would enter this method again.
    GfxDevice::InvalidateState();
    RecordOrForward(kGfxCmd_InvalidateState, &GfxDevice::InvalidateState);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    AssertMainThread();
    GfxDevice::UpdateViewProjectionMatrix();
    RecordOrForward(kGfxCmd_UpdateViewProjectionMatrix, &GfxDevice::UpdateViewProjectionMatrix);
}

void GfxDeviceClient::FlushCommands()
{
    RecordOrForward(kGfxCmd_FlushCommands, &GfxDevice::FlushCommands);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    AssertMainThread();
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    m_Writer.WriteCommand(kGfxCmd_SetGlobalDepthBias);
    m_Writer.WriteF32(bias);
    m_Writer.WriteF32(slopeBias);
}

void GfxDeviceClient::UpdateConstantBuffer(int name, int size, const void* data)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->UpdateConstantBuffer(name, size, data);
    m_Writer.WriteCommand(kGfxCmd_UpdateConstantBuffer);
    // The sign is kept while widening: a name of -1 is written as sixty-four set bits and is -1
    // again when the reader narrows it to int.
    m_Writer.WriteU64(static_cast<uint64_t>(static_cast<int64_t>(name)));
    // Null data turns into a size of 0 in the stream, and the payload is left out to match. A
    // reader therefore sees no difference between null data and a zero-size update, while the
    // direct path passes data and size on unchanged.
    const uint64_t dataSize = data != nullptr ? static_cast<uint64_t>(size) : 0;
    m_Writer.WriteU64(dataSize);
    if (dataSize != 0)
        m_Writer.WriteData(data, dataSize, false);
    EndCommand(kGfxCmd_UpdateConstantBuffer);
}

void GfxDeviceClient::BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->BindConstantBuffers(oldIDs, newIDs, count, instanceCount);
    m_Writer.WriteCommand(kGfxCmd_BindConstantBuffers);
    m_Writer.WriteU64(static_cast<uint64_t>(count));
    // Both lists share the one count and go out whole, old ids first. With count 2, old ids 3 and
    // 4 and new ids 5 and 6, the stream holds 2, 3, 4, 5, 6 and then instanceCount.
    for (const int* ids : {oldIDs, newIDs})
        for (int i = 0; i < count; ++i)
            m_Writer.WriteU64(static_cast<uint64_t>(static_cast<int64_t>(ids[i])));
    m_Writer.WriteI32(instanceCount);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                          const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                                          ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->DrawBuffersIndirect(indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, declaration,
                                                 argsBuffer, argsOffset);
    m_Writer.WriteCommand(kGfxCmd_DrawBuffersIndirect);
    m_Writer.WritePointer(indexBuffer);
    m_Writer.WriteU32(indexStride);
    m_Writer.WriteU32(static_cast<uint32_t>(vertexBufferCount));
    m_Writer.WritePointer(declaration);
    m_Writer.WriteU32(argsBuffer.m_ID);
    m_Writer.WriteU32(argsOffset);
    WriteVertexStreams(vertexBuffers, strides, vertexBufferCount);
    EndCommand(kGfxCmd_DrawBuffersIndirect);
}

// Writes the streams interleaved and without a count of its own: two streams give buffer 0, stride
// 0, buffer 1, stride 1. The caller has to send the count earlier, as DrawBuffersIndirect does
// directly and SkinOnGPU does inside its record. Both arrays must hold at least count entries; a
// count of 0 writes nothing.
void GfxDeviceClient::WriteVertexStreams(GfxBuffer* const* vertexBuffers, const uint32_t* strides, int count)
{
    for (int i = 0; i < count; ++i)
    {
        m_Writer.WritePointer(vertexBuffers[i]);
        m_Writer.WriteU32(strides[i]);
    }
}

void GfxDeviceClient::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    m_Writer.WriteCommand(kGfxCmd_DrawNullGeometry);
    for (int value : {topology, vertexCount, instanceCount})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_DrawNullGeometry);
}

void GfxDeviceClient::DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometryIndirect(topology, args, offset);
    m_Writer.WriteCommand(kGfxCmd_DrawNullGeometryIndirect);
    m_Writer.WriteI32(topology);
    m_Writer.WriteU32(args.m_ID);
    m_Writer.WriteU32(offset);
    EndCommand(kGfxCmd_DrawNullGeometryIndirect);
}

// The index buffer is sent as an address and used when the worker draws, so it must not be freed
// before this command has run; a deletion that goes through the same stream keeps that order.
void GfxDeviceClient::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                              int baseVertex)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
    m_Writer.WriteCommand(kGfxCmd_DrawIndexedNullGeometry);
    m_Writer.WriteI32(topology);
    m_Writer.WritePointer(indexBuffer);
    for (int value : {indexCount, instanceCount, baseVertex})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_DrawIndexedNullGeometry);
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DrawIndexedNullGeometryIndirect(topology, indexBuffer, args, offset);
    m_Writer.WriteCommand(kGfxCmd_DrawIndexedNullGeometryIndirect);
    m_Writer.WriteI32(topology);
    m_Writer.WritePointer(indexBuffer);
    m_Writer.WriteU32(args.m_ID);
    m_Writer.WriteU32(offset);
    EndCommand(kGfxCmd_DrawIndexedNullGeometryIndirect);
}

// Render surfaces. The client allocates every record with the back end's layout (GetRenderSurfaceStructSize is the
// real device's), so a record stands for itself: the worker creates, resolves and destroys the platform part of
// the record the command names, and frees the record after its last command.

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->CreateColorRenderSurfacePlatform(surface, format);
    // The texture ID is needed on the main thread at once; the back end makes this call safe against the worker.
    m_RealDevice->EnsureSurfaceTextureID(surface);
    m_Writer.WriteCommand(kGfxCmd_CreateColorRenderSurfacePlatform);
    m_Writer.WriteU32(static_cast<uint32_t>(format));
    m_Writer.WritePointer(surface);
    EndCommand(kGfxCmd_CreateColorRenderSurfacePlatform);
    return true; // a failure shows later as the creation-failed flag of the record
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->CreateDepthRenderSurfacePlatform(surface, depthFormat);
    // As for color, the ID is settled before the command is queued, since the caller may use it on
    // return. The true below says that the request was queued, not that the surface exists.
    m_RealDevice->EnsureSurfaceTextureID(surface);
    m_Writer.WriteCommand(kGfxCmd_CreateDepthRenderSurfacePlatform);
    m_Writer.WriteI32(depthFormat);
    m_Writer.WritePointer(surface);
    EndCommand(kGfxCmd_CreateDepthRenderSurfacePlatform);
    return true;
}

// Shared tail for commands whose one argument is a surface. It tests neither the thread nor
// m_Serialize, so callers do both first; used in direct mode it would write a command instead of
// reaching the device.
void GfxDeviceClient::RecordSurfaceCommand(GfxCommand command, RenderSurfaceBase* surface)
{
    m_Writer.WriteCommand(command);
    m_Writer.WritePointer(surface);
    EndCommand(command);
}

// The order of the two surfaces is part of the command: CopyRenderSurfaceDesc sends the
// destination first, while the two resolve methods send the source first. Swapping them in here
// would reverse the direction for all three.
void GfxDeviceClient::RecordSurfacePair(GfxCommand command, const RenderSurfaceBase* first, const RenderSurfaceBase* second)
{
    m_Writer.WriteCommand(command);
    m_Writer.WritePointer(first);
    m_Writer.WritePointer(second);
    EndCommand(command);
}

void GfxDeviceClient::RecordNamedObject(GfxCommand command, const void* object, const char* name)
{
    m_Writer.WriteCommand(command);
    m_Writer.WritePointer(object);
    m_Writer.WriteString(name);
    EndCommand(command);
}

// Splits the recorded copy in two: the base structure is copied here byte for byte,
// sizeof(RenderSurfaceBase) and no more, so back-end fields beyond it stay untouched until the
// worker handles the command. Both records must still exist then.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->CopyRenderSurfaceDesc(destination, source);
    // The description now, for the caller; the back end's part once the worker has made the source's.
    std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceBase));
    RecordSurfacePair(kGfxCmd_CopyRenderSurfaceDesc, destination, source);
}

// Ends the platform part and is separate from DeallocRenderSurface, which gives up the record
// itself. Destruction has to be recorded before deallocation, since its command would otherwise
// name freed memory.
void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DestroyRenderSurfacePlatform(surface);
    RecordSurfaceCommand(kGfxCmd_DestroyRenderSurfacePlatform, surface);
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DeallocRenderSurface(surface);
    // Commands naming the record may still be queued: the worker frees it after them.
    RecordSurfaceCommand(kGfxCmd_DeallocRenderSurface, surface);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    AssertMainThread();
    if (surface == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DiscardContents(surface);
    RecordSurfaceCommand(kGfxCmd_DiscardContents, surface);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(source, destination);
    RecordSurfacePair(kGfxCmd_ResolveColorSurface, source, destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(source, destination);
    RecordSurfacePair(kGfxCmd_ResolveDepthIntoTexture, source, destination);
}

// On the recorded path nothing in the surface record changes on this thread, so a caller must not
// count on the scaling having been applied when this returns.
void GfxDeviceClient::ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->ScaleRenderSurface(surface, widthScale, heightScale);
    m_Writer.WriteCommand(kGfxCmd_ScaleRenderSurface);
    m_Writer.WritePointer(surface);
    m_Writer.WriteF32(widthScale);
    m_Writer.WriteF32(heightScale);
    EndCommand(kGfxCmd_ScaleRenderSurface);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(surface, name);
    RecordNamedObject(kGfxCmd_SetRenderSurfaceName, surface, name);
}

// Textures. Uploads and copies are recorded whenever the client is threaded, so that a non-threaded client
// recording a display list still uploads at once.

void GfxDeviceClient::WriteTextureData(const uint8_t* data, uint64_t size, uint32_t uploadFlags)
{
    // Bit 0 of uploadFlags becomes the last argument of WriteData. Flags of 0 or 2 give false,
    // which copies the bytes into the stream; 1 or 3 give true, which does not ask for that copy,
    // so the caller's bytes must then stay valid until the worker has read them.
    m_Writer.WriteData(data, size, (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                             int width, int height, GraphicsFormat format, int colorSpace)
{
    AssertMainThread();
    // Direct only with both flags clear. BeginRecording raises m_Serialize, so an upload made by a
    // non-threaded client during a recording is written to the list; a threaded client writes its
    // uploads to the stream even while m_Serialize is down.
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    m_Writer.WriteCommand(kGfxCmd_UploadTextureSubData2D);
    // All nine values, texture id and format included, are sent as signed 32-bit words. The cast
    // keeps the bits of the id, so a reader that casts back gets the same number.
    for (int value :
         {static_cast<int>(texture.m_ID), dataSize, mipLevel, x, y, width, height, static_cast<int>(format), colorSpace})
        m_Writer.WriteI32(value);
    WriteTextureData(data, static_cast<uint64_t>(dataSize), 0); // always copied
    EndCommand(kGfxCmd_UploadTextureSubData2D);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                        GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags);
    // Adjusted before anything is written, because the flags are used twice: as the last word of
    // the command header and to choose how the payload is stored. Sending the unadjusted value
    // could tell the reader of a different layout from the one written.
    uploadFlags = CopyDataWhileRecording(uploadFlags);
    m_Writer.WriteCommand(kGfxCmd_UploadTextureCube);
    for (uint32_t word :
         {texture.m_ID, static_cast<uint32_t>(dataSize), static_cast<uint32_t>(faceDataSize), static_cast<uint32_t>(size),
          static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), uploadFlags})
        m_Writer.WriteU32(word);
    // The payload length is taken from dataSize alone; faceDataSize travels as a separate word and
    // is not multiplied out here, unlike in UploadTextureCubeArray.
    WriteTextureData(data, static_cast<uint64_t>(dataSize), uploadFlags);
    EndCommand(kGfxCmd_UploadTextureCube);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    uploadFlags = CopyDataWhileRecording(uploadFlags);
    m_Writer.WriteCommand(kGfxCmd_UploadTexture3D);
    for (uint32_t word :
         {texture.m_ID, static_cast<uint32_t>(dataSize), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
          static_cast<uint32_t>(depth), static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), uploadFlags})
        m_Writer.WriteU32(word);
    WriteTextureData(data, static_cast<uint64_t>(dataSize), uploadFlags);
    EndCommand(kGfxCmd_UploadTexture3D);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                           int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture2DArray(texture, data, elementSize, width, height, depth, format, mipCount,
                                                  uploadFlags);
    uploadFlags = CopyDataWhileRecording(uploadFlags);
    m_Writer.WriteCommand(kGfxCmd_UploadTexture2DArray);
    m_Writer.WriteU32(texture.m_ID);
    // The element size is a size_t and gets 64 bits, so it stays out of the loop of 32-bit words
    // below. An element of 4 GiB or more would lose its upper bits there.
    m_Writer.WriteU64(elementSize);
    for (uint32_t word : {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(depth),
                          static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), uploadFlags})
        m_Writer.WriteU32(word);
    // No total is passed in, so it is worked out: elements of 65536 bytes and depth 4 give 262144.
    // The multiplication is done in 64 bits, so 64 MiB times 64 gives the full 4 GiB rather than
    // wrapping to 0.
    WriteTextureData(data, uint64_t{elementSize} * static_cast<uint64_t>(depth), uploadFlags);
    EndCommand(kGfxCmd_UploadTexture2DArray);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width,
                                             int cubeCount, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureCubeArray(texture, data, faceDataSize, width, cubeCount, format, mipCount, uploadFlags);
    uploadFlags = CopyDataWhileRecording(uploadFlags);
    m_Writer.WriteCommand(kGfxCmd_UploadTextureCubeArray);
    m_Writer.WriteU32(texture.m_ID);
    m_Writer.WriteU64(faceDataSize);
    for (uint32_t word : {static_cast<uint32_t>(width), static_cast<uint32_t>(cubeCount), static_cast<uint32_t>(format),
                          static_cast<uint32_t>(mipCount), uploadFlags})
        m_Writer.WriteU32(word);
    // A cube has six faces, and cubeCount counts whole cubes: faceDataSize 1024 and cubeCount 2
    // make 1024 * 2 * 6 = 12288 bytes, which data must hold.
    WriteTextureData(data, uint64_t{faceDataSize} * static_cast<uint64_t>(cubeCount) * 6, uploadFlags);
    EndCommand(kGfxCmd_UploadTextureCubeArray);
}

void GfxDeviceClient::GenerateMips(TextureID texture)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->GenerateMips(texture);
    m_Writer.WriteCommand(kGfxCmd_GenerateMips);
    m_Writer.WriteU32(texture.m_ID);
    EndCommand(kGfxCmd_GenerateMips);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    AssertMainThread();
    // The same test as for uploads, so a copy keeps its place among them: a texture uploaded and
    // then copied is read after its new contents have arrived.
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->CopyTexture(source, destination);
    m_Writer.WriteCommand(kGfxCmd_CopyTexture);
    m_Writer.WriteU32(source.m_ID);
    m_Writer.WriteU32(destination.m_ID);
    EndCommand(kGfxCmd_CopyTexture);
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                                         int dstElement, int dstMip, int dstMipCount)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->CopyTextureElement(source, srcElement, srcMip, srcMipCount, destination, dstElement, dstMip,
                                                dstMipCount);
    m_Writer.WriteCommand(kGfxCmd_CopyTextureElement);
    for (int value : {static_cast<int>(source.m_ID), srcElement, srcMip, srcMipCount, static_cast<int>(destination.m_ID),
                      dstElement, dstMip, dstMipCount})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_CopyTextureElement);
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY,
                                        int width, int height, TextureID destination, int dstElement, int dstMip, int dstMipCount,
                                        int dstX, int dstY)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->CopyTextureRegion(source, srcElement, srcMip, srcMipCount, srcX, srcY, width, height, destination,
                                               dstElement, dstMip, dstMipCount, dstX, dstY);
    m_Writer.WriteCommand(kGfxCmd_CopyTextureRegion);
    // Fourteen values: six for the source and its corner, then the shared width and height, then
    // six for the destination. The size appears once because source and destination regions are
    // equally large.
    for (int value : {static_cast<int>(source.m_ID), srcElement, srcMip, srcMipCount, srcX, srcY, width, height,
                      static_cast<int>(destination.m_ID), dstElement, dstMip, dstMipCount, dstX, dstY})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_CopyTextureRegion);
}

// The native texture is sent as an address, so the object behind it must exist at least until the
// command has run. The registration takes effect in stream order, ahead of draws recorded after
// this call.
void GfxDeviceClient::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture);
    m_Writer.WriteCommand(kGfxCmd_RegisterNativeTexture);
    m_Writer.WriteU32(texture.m_ID);
    m_Writer.WritePointer(nativeTexture);
    EndCommand(kGfxCmd_RegisterNativeTexture);
}

// Goes through the stream so that commands recorded earlier still find the texture registered.
// Those commands may be waiting when this returns, so the native object must not be released at
// that moment.
void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(texture);
    m_Writer.WriteCommand(kGfxCmd_UnregisterNativeTexture);
    m_Writer.WriteU32(texture.m_ID);
    EndCommand(kGfxCmd_UnregisterNativeTexture);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    m_Writer.WriteCommand(kGfxCmd_SetTextureName);
    m_Writer.WriteU32(texture.m_ID);
    m_Writer.WriteString(name);
    EndCommand(kGfxCmd_SetTextureName);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetBufferName(buffer, name);
    RecordNamedObject(kGfxCmd_SetBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetGpuProgramName(program, name);
    RecordNamedObject(kGfxCmd_SetGpuProgramName, program, name);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // Forwarded even when threaded: the back end makes the lookup safe against the worker.
    AssertMainThread();
    return m_RealDevice->GetVertexDeclaration(channels);
}

// GPU skinning. The pose and the skinning job point into the caller's memory, which is gone by the time the worker
// runs them: the bone matrices and the stream arrays travel in the stream.

void* GfxDeviceClient::GetNativeGfxDevice()
{
    // Ownership covers fetching the pointer, not its later use: the scope ends when this returns,
    // and the worker may then use the device again.
    ScopedOwnership owner(*this);
    return m_RealDevice->GetNativeGfxDevice();
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    // Every upload recorded before has run once the worker handed the device over.
    ScopedOwnership owner(*this);
    return m_RealDevice->GetNativeTexturePointer(texture);
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    ScopedOwnership owner(*this);
    return m_RealDevice->GetNativeBufferPointer(buffer);
}

GfxBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // Forwarded even when threaded: the back end makes creation safe against the worker.
    AssertMainThread();
    return m_RealDevice->CreateGPUSkinPoseBuffer();
}

// Second step of a pose buffer's life: CreateGPUSkinPoseBuffer hands out the object at once, this
// call takes ownership to reach the device itself, and updates and deletion then travel in the
// stream on a threaded client.
void GfxDeviceClient::InitGPUSkinPoseBuffer(GfxBuffer* buffer)
{
    ScopedOwnership owner(*this);
    m_RealDevice->InitGPUSkinPoseBuffer(buffer);
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GfxBuffer* buffer)
{
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->DeleteGPUSkinPoseBuffer(buffer);
    m_Writer.WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
    m_Writer.WritePointer(buffer);
    EndCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData)
{
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinPoseBuffer(buffer, poseData);
    const auto* pose = static_cast<const GfxSkinPoseData*>(poseData);
    m_Writer.WriteCommand(kGfxCmd_UpdateSkinPoseBuffer);
    m_Writer.WritePointer(buffer);
    m_Writer.WriteI32(pose->boneCount);
    // An empty pose sends its count and no matrices. Otherwise the length is worked out in 64
    // bits, so 50 bones send 50 times sizeof(Matrix4x4f) bytes, and the reader can derive the same
    // length from the count.
    if (pose->boneCount > 0)
        m_Writer.WriteData(pose->matrices, uint64_t{sizeof(Matrix4x4f)} * static_cast<uint64_t>(pose->boneCount), false);
    EndCommand(kGfxCmd_UpdateSkinPoseBuffer);
}

void GfxDeviceClient::SkinOnGPU(const void* skinData)
{
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->SkinOnGPU(skinData);
    const auto* skin = static_cast<const GfxSkinOnGPUData*>(skinData);
    m_Writer.WriteCommand(kGfxCmd_SkinOnGPU);
    m_Writer.WriteRecord(*skin); // its stream pointers are replaced on the worker
    // The record just written still holds the caller's array addresses, which may be stale once
    // the caller has returned. The pairs written here stand in for them, and streamCount inside
    // the record tells the worker how many to read.
    WriteVertexStreams(skin->sourceStreams, skin->strides, skin->streamCount);
    EndCommand(kGfxCmd_SkinOnGPU);
}

// Readback into the caller's memory: synchronous, the worker stores the result in the caller's frame.

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    // The worker writes its answer through this variable's address, so EndCommand must not return
    // before the command has run. It starts as false, which is what the caller gets if nothing is
    // stored.
    bool result = false;
    m_Writer.WriteCommand(kGfxCmd_CaptureScreenshot);
    for (int value : {left, bottom, width, height})
        m_Writer.WriteI32(value);
    m_Writer.WritePointer(rgba32);
    m_Writer.WritePointer(&result);
    EndCommand(kGfxCmd_CaptureScreenshot);
    return result;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    bool result = false;
    m_Writer.WriteCommand(kGfxCmd_ReadbackImage);
    // The image is passed by address, like result below: the worker works on the caller's own
    // ImageReference, and both have to live until the command has run.
    m_Writer.WritePointer(&image);
    for (int value : {left, bottom, width, height, destX, destY})
        m_Writer.WriteI32(value);
    m_Writer.WritePointer(&result);
    EndCommand(kGfxCmd_ReadbackImage);
    return result;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                            int height)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(color, depth, x, y, width, height);
    m_Writer.WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    m_Writer.WritePointer(color);
    m_Writer.WritePointer(depth);
    for (int value : {x, y, width, height})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_GrabIntoRenderTexture);
}

// Plug-in events run on the thread that owns the device, in command order. The callbacks travel as addresses.

void GfxDeviceClient::IssuePluginEvent(GfxPluginRenderEventFunction callback, int eventID)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEvent(callback, eventID);
    m_Writer.WriteCommand(kGfxCmd_IssuePluginEvent);
    // The function pointer is turned into an integer and widened to 64 bits, so the field has the
    // same size on 32-bit and 64-bit platforms. The code behind it must stay loaded until the
    // worker has called it.
    m_Writer.WriteU64(reinterpret_cast<uintptr_t>(callback));
    m_Writer.WriteI32(eventID);
    EndCommand(kGfxCmd_IssuePluginEvent);
}

void GfxDeviceClient::IssuePluginEventAndData(GfxPluginRenderEventAndDataFunction callback, int eventID, void* data)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEventAndData(callback, eventID, data);
    m_Writer.WriteCommand(kGfxCmd_IssuePluginEventAndData);
    m_Writer.WriteU64(reinterpret_cast<uintptr_t>(callback));
    m_Writer.WriteI32(eventID);
    m_Writer.WriteU64(0); // the data's size is unknown: the caller's pointer travels instead of bytes
    m_Writer.WritePointer(data);
    EndCommand(kGfxCmd_IssuePluginEventAndData);
}

void GfxDeviceClient::IssuePluginCallback(GfxPluginCallbackFunction callback, void* userData)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssuePluginCallback(callback, userData);
    m_Writer.WriteCommand(kGfxCmd_IssuePluginCallback);
    m_Writer.WriteU64(reinterpret_cast<uintptr_t>(callback));
    // The client does not free userData; an allocation handed over here has to be released by the
    // callback, as RunClientPluginCustomBlit does.
    m_Writer.WritePointer(userData);
    EndCommand(kGfxCmd_IssuePluginCallback);
}

namespace
{
// A plug-in blit on its way to the worker: the callback and the client's copy of its record.
struct ClientPluginCustomBlit
{
    // Not null: IssuePluginCustomBlit returns before making the record otherwise.
    GfxPluginCustomBlitFunction callback;
    // A copy by value, so the caller's struct may go away; whatever any pointers in it refer to is
    // not copied and must last until the callback has run.
    GfxPluginCustomBlitParams params;
};

// Runs on the worker between the real device's plug-in brackets, then frees the copy.
void RunClientPluginCustomBlit(void* userData)
{
    auto* blit = static_cast<ClientPluginCustomBlit*>(userData);
    // The callback gets the address of the copy, which the next line frees, so it must not keep
    // that address. Since the run ends with the delete, one record serves exactly one run.
    blit->callback(blit->params.command, &blit->params);
    KORVA_DELETE(blit, kMemGfxThread);
}
} // namespace

void GfxDeviceClient::IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, const GfxPluginCustomBlitParams& params)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssuePluginCustomBlit(callback, params);
    // On the recorded path a null callback is dropped here, before a record is allocated whose run
    // would call through null. In direct mode it goes to the device like any other.
    if (callback == nullptr)
        return;
    // Reuses the plain callback command instead of having one of its own: the worker calls
    // RunClientPluginCustomBlit with the new record, which in turn calls callback. Ownership of
    // the record passes to that function.
    IssuePluginCallback(&RunClientPluginCustomBlit,
                        KORVA_NEW(ClientPluginCustomBlit, kMemGfxThread)(ClientPluginCustomBlit{callback, params}));
}

void GfxDeviceClient::IssueRenderEventToPlugins(int eventID)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssueRenderEventToPlugins(eventID);
    m_Writer.WriteCommand(kGfxCmd_SendRenderEventToPlugins);
    m_Writer.WriteI32(eventID);
    EndCommand(kGfxCmd_SendRenderEventToPlugins);
}

void GfxDeviceClient::IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->IssuePluginTextureUpdate(callback, texture, userData);
    m_Writer.WriteCommand(kGfxCmd_IssuePluginTextureUpdate);
    m_Writer.WriteU64(reinterpret_cast<uintptr_t>(callback));
    m_Writer.WriteU32(texture.m_ID);
    // Here userData is a plain 32-bit value, not an address as in IssuePluginCallback, so nothing
    // has to be kept alive for it.
    m_Writer.WriteU32(userData);
    EndCommand(kGfxCmd_IssuePluginTextureUpdate);
}
