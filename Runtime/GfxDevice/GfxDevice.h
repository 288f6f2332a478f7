// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The graphics device interface. Everything that draws goes through one GfxDevice: the back ends implement
// GPU access, the threaded client records calls, and this base class owns the state every device shares
// (built-in shader values and matrices, the stereo block, frame statistics, render-pass bookkeeping, default
// vertex buffers, vertex declaration caches) and implements the operations all devices share.
// A device is used by one thread at a time: the main thread in direct mode, else the render thread.
// Misuse is logged with a fixed message and the call returns without effect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

struct FastPropertyName;
struct JobFence;
struct GfxDeviceVertexDeclarationMRU;
class ShaderPropertySheet;
class ImmediateModeState;
struct GfxAsyncReadbackRequestDesc;
struct AsyncUploadRequest;

// Saved and restored together with the built-in values.
struct GfxDeviceFlags
{
    uint8_t insideFrame;
    int32_t activeCubeFace;
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t singlePassStereo; // 0 off, 1 side by side, 2 instancing
    int32_t stereoActiveEye;
    uint8_t invertProjectionMatrix;
    uint8_t invalidatedByte;  // InvalidateState resets it to 0
    int32_t invalidatedValue; // InvalidateState resets it to -1
    float globalDepthBias;
    float globalSlopeDepthBias;
    uint8_t stateDirty;
};

// The record of GetBuiltinParamsState / SetBuiltinParamsState, in copy order.
struct GfxBuiltinParamsState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint8_t worldViewDirty;
    GfxDeviceFlags flags;
    uint8_t trailing;
};

// Per-subpass load and store actions derived by BeginRenderPassImpl.
struct RenderPassActions
{
    uint8_t colorLoad[kMaxColorRenderTargets];
    uint8_t colorStore[kMaxColorRenderTargets];
    uint8_t depthLoad;
    uint8_t depthStore;
};

// A reference-counted object released on the device's thread (shared mesh and texture data, command arguments).
struct GfxRefCountedData
{
    virtual ~GfxRefCountedData() = default;
    /// Last step of ReleaseAsyncCommandArg: destroys and frees the object.
    virtual void Release() { delete this; }
    int32_t m_RefCount = 1;
};

// One argument of ExecuteAsync: the device is stored in it before the job runs, then its completion runs.
struct GfxAsyncCommandArg : GfxRefCountedData
{
    virtual void OnComplete() {}
    GfxDevice* m_Device = nullptr;
};
using GfxAsyncCommandFunction = void (*)(GfxAsyncCommandArg* arg, void* userData);

struct GfxAsyncReadbackData
{
    virtual ~GfxAsyncReadbackData() = default;
    int32_t status = 0x7FFFFFFF;
};
struct AsyncReadbackRequestDesc
{
    int32_t status = 0;
};

using GfxPluginRenderEventFunction = void (*)(int eventID);
using GfxPluginRenderEventAndDataFunction = void (*)(int eventID, void* data);
using GfxPluginCallbackFunction = void (*)(void* userData);
using GfxPluginTextureUpdateFunction = void (*)(int eventID, void* data);

// The record a plug-in texture update callback receives as its data: with event 7 the device has filled the
// texture's format, size and bytes per pixel and the plug-in may point `data` at level-0 pixels to upload; event 8
// follows the upload. `userData` is the plug-in's own and never touched by the device.
struct GfxPluginTextureUpdateParams
{
    void* data = nullptr;
    uint32_t userData = 0;
    uint32_t textureID = 0;
    uint32_t format = 0; // GraphicsFormat of the texture
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
};
static_assert(sizeof(GfxPluginTextureUpdateParams) == 32);

// Tile size of a sparse texture, in texels; 1 x 1 where the device has none.
struct SparseTextureTileSize
{
    int32_t width = 1;
    int32_t height = 1;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    // Lifetime, invalidation and general settings.
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeforePluginCallback() { InvalidateState(); }
    virtual void AfterPluginCallback() { InvalidateState(); }
    virtual int GetContextLevel() const { return 0; }
    virtual void SetCapsOverride(int value);
    virtual void SetStateSettingA(int value) { m_StateSettingA = value; }
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void IssueBackendCall(int value) { (void)value; }
    virtual int GetDeviceLimitA() const { return 1; }
    virtual int GetDeviceLimitB() const { return 128; }

    // Render state objects.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilReference(int stencilRef);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetGlobalInvertCulling(bool enable) = 0;
    virtual void SetForceCullMode(int mode) = 0;
    virtual void SetWireframe(bool enable) = 0;
    virtual bool GetWireframe() const = 0;

    // Matrices and stereo.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual void GetStereoViewProjectionMatrix(int eye, Matrix4x4f& out) const;
    virtual void SetStereoMatrix(int eye, int type, const Matrix4x4f& matrix);
    virtual const Matrix4x4f& GetStereoMatrix(int eye, int type) const;
    virtual void SetStereoViewport(int eye, const RectInt& rect);
    virtual void SetStereoScissorRects(const RectInt rects[2]);
    /// Declares a stereo constant buffer (names are property name IDs): the left and right buffers become the per-eye
    /// variants of the shared one. No base effect.
    virtual void RegisterStereoConstantBuffer(int32_t leftName, int32_t rightName, int32_t sharedName, int size)
    {
        (void)leftName;
        (void)rightName;
        (void)sharedName;
        (void)size;
    }
    virtual void SetStereoActiveEye(int eye);
    virtual void SaveStereoConstants();
    virtual void RestoreStereoConstants();
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY) const;
    virtual void SetObjectInvertCulling(bool enable) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual RectInt GetEyeViewport() const { return GetViewport(); }
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // Textures, programs and constants.
    virtual void SetTextures(int shaderType, int count, const GfxTextureBinding* bindings) = 0;
    virtual void SetSamplers(int shaderType, int count, const SamplerBinding* samplers)
    {
        (void)shaderType;
        (void)count;
        (void)samplers;
    }
    virtual void SetBufferBindings(int shaderType, int count, void* const* buffers)
    {
        (void)shaderType;
        (void)count;
        (void)buffers;
    }
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                                  float mipBias) = 0;
    virtual void ApplyShaderProperties(const ShaderPropertySheet& properties) = 0;
    virtual void ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties) { ApplyShaderProperties(properties); }
    virtual GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& createInfo);
    /// Binds one program per shader stage (null where absent) with its GpuProgramParameters (`parameters`, one per
    /// stage), its values taken from the two sheets.
    virtual void SetShadersMainThread(GpuProgram* const* programs, const void* const* parameters,
                                      const ShaderPropertySheet* localProperties,
                                      const ShaderPropertySheet* globalProperties) = 0;
    virtual bool IsShaderActive(int shaderType) const = 0;
    virtual void DestroySubProgram(void* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(int name, int size, const void* data)
    {
        (void)name;
        (void)size;
        (void)data;
    }
    virtual void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
    {
        (void)oldIDs;
        (void)newIDs;
        (void)count;
        (void)instanceCount;
    }
    /// One temporary block per requested size (16-byte aligned, temporary label) into `outBlocks`.
    virtual void AllocConstantBufferData(const int* sizes, int count, void** outBlocks);
    /// Syncs the fence when set, then UpdateConstantBuffer and frees each block.
    virtual void UpdateConstantBuffersFromData(JobFence* fence, const int* names, const int* sizes, void** blocks, int count);

    // Buffers, draws and batching.
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    virtual void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual void DrawImmediateRecords(const void* records, int count)
    {
        (void)records;
        (void)count;
    }
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels)
    {
        (void)channels;
        return nullptr;
    }
    /// Kind 0: 16-byte elements, kind 1: 28-byte elements; at least max(count, 1) elements. Not recorded.
    virtual GfxBuffer* GetDefaultVertexBuffer(int kind, int count, uint32_t* outStride);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                             VertexDeclaration* declaration)
    {
        (void)indexBuffer;
        (void)indexStride;
        (void)vertexBuffers;
        (void)strides;
        (void)vertexBufferCount;
        (void)ranges;
        (void)rangeCount;
        (void)declaration;
    }
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                     const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                                     ComputeBufferID argsBuffer, uint32_t argsOffset)
    {
        (void)indexBuffer;
        (void)indexStride;
        (void)vertexBuffers;
        (void)strides;
        (void)vertexBufferCount;
        (void)declaration;
        (void)argsBuffer;
        (void)argsOffset;
    }
    // Buffer fill jobs and dynamic batching: the batching code fills these in; until then they do nothing.
    virtual int ScheduleBufferFillJobs(void* jobData)
    {
        (void)jobData;
        return -1;
    }
    virtual int ScheduleBufferFillJobsWithCallback(void* jobData, void* callback)
    {
        (void)jobData;
        (void)callback;
        return -1;
    }
    virtual int ScheduleBufferFillJobsWithCallbacks(void* jobData, void* callbackA, void* callbackB)
    {
        (void)jobData;
        (void)callbackA;
        (void)callbackB;
        return -1;
    }
    virtual void FinishBufferFillJob(int handle) { (void)handle; }
    virtual void FinishAllBufferFillJobs() {}
    virtual void WaitForAsyncCommands();
    virtual void BeginDynamicBatching() {}
    virtual void AppendDynamicBatchMesh() {}
    virtual void EndDynamicBatching() {}
    virtual void RecordSetPassCall() { m_Stats.AddSetPassCall(); }
    virtual void ReleaseSharedMeshData(GfxRefCountedData* data);
    virtual void ReleaseSharedTextureData(GfxRefCountedData* data);
    virtual void ReleaseAsyncCommandArg(GfxRefCountedData* data);

    // Skinning.
    virtual GfxBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void InitGPUSkinPoseBuffer(GfxBuffer* buffer) { (void)buffer; }
    virtual GfxBuffer* CreateAndInitGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) { (void)buffer; }
    /// `poseData`: a GfxSkinPoseData; `skinData`: a GfxSkinOnGPUData (GfxDeviceTypes.h).
    virtual void UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData)
    {
        (void)buffer;
        (void)poseData;
    }
    virtual void SkinOnGPU(const void* skinData) { (void)skinData; }
    virtual void SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount,
                                  int bonesPerVertex, uint32_t channelMask);
    virtual void UpdateSkinPoseBufferCompute(GfxBuffer* buffer, GfxRefCountedData* poseData, const void* bones, int boneCount,
                                             JobFence* fence);

    // Render surfaces and texture IDs.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        int dimension, GraphicsFormat format, uint32_t flags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        int dimension, int depthFormat, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
    {
        (void)source;
        (void)destination;
    }
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;
    virtual void MarkActiveSurfacesUnresolved() {}
    virtual void MarkSurfaceUnresolved(RenderSurfaceBase* surface) { (void)surface; }
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderSurfaces(RenderSurfaceBase** outColors, RenderSurfaceBase** outDepth) const;
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsRenderingToBackBuffer() const;
    virtual RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    virtual void SurfaceCommandHook(uint64_t value) { (void)value; }
    virtual size_t GetRenderSurfaceStructSize(bool color) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) = 0;
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0;
    virtual void SurfacePlatformHookA(RenderSurfaceBase* surface, int a, int b, int c, int d)
    {
        (void)surface;
        (void)a;
        (void)b;
        (void)c;
        (void)d;
    }
    virtual void SurfacePlatformHookB(RenderSurfaceBase* surface, int a, int b, int c, int d)
    {
        (void)surface;
        (void)a;
        (void)b;
        (void)c;
        (void)d;
    }
    virtual void SurfacePlatformHookC(RenderSurfaceBase* surface, int a, int b, int c, int d)
    {
        (void)surface;
        (void)a;
        (void)b;
        (void)c;
        (void)d;
    }
    virtual void SurfacePlatformHookD(RenderSurfaceBase* surface, int a, int b, int c, int d)
    {
        (void)surface;
        (void)a;
        (void)b;
        (void)c;
        (void)d;
    }
    virtual void SurfacePlatformHookE(RenderSurfaceBase* surface, int a, int b, int c, int d)
    {
        (void)surface;
        (void)a;
        (void)b;
        (void)c;
        (void)d;
    }
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID)
    {
        (void)surface;
        (void)oldID;
    }
    virtual bool IsRenderTextureSizeSupported(int width, int height) const;
    virtual void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags)
    {
        (void)surface;
        (void)flags;
    }
    virtual TextureID CreateTextureID();
    virtual void EnsureSurfaceTextureID(RenderSurfaceBase* surface);
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture);
    virtual void UnregisterNativeTexture(TextureID texture);

    // Texture uploads and copies.
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                 GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                        int width, int height, GraphicsFormat format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                      int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
    {
        (void)texture;
        (void)data;
        (void)elementSize;
        (void)width;
        (void)height;
        (void)depth;
        (void)format;
        (void)mipCount;
        (void)uploadFlags;
    }
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                        GraphicsFormat format, int mipCount, uint32_t uploadFlags)
    {
        (void)texture;
        (void)data;
        (void)faceDataSize;
        (void)width;
        (void)cubeCount;
        (void)format;
        (void)mipCount;
        (void)uploadFlags;
    }
    /// Makes a 2D texture whose tiles are committed one by one; answers the tile size (1 x 1 in the base and when
    /// the device cannot make one). Render thread.
    virtual SparseTextureTileSize CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                                      int mipCount)
    {
        (void)texture;
        (void)width;
        (void)height;
        (void)format;
        (void)mipCount;
        return {};
    }
    /// Commits and fills one tile of a sparse texture (`dataSize` bytes of tile pixels), or releases it when `data`
    /// is null. No base effect.
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize)
    {
        (void)texture;
        (void)tileX;
        (void)tileY;
        (void)mip;
        (void)data;
        (void)dataSize;
    }
    virtual void GenerateMips(TextureID texture) { (void)texture; }
    virtual void CopyTexture(TextureID source, TextureID destination)
    {
        (void)source;
        (void)destination;
    }
    virtual void CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                                    int dstElement, int dstMip, int dstMipCount)
    {
        (void)source;
        (void)srcElement;
        (void)srcMip;
        (void)srcMipCount;
        (void)destination;
        (void)dstElement;
        (void)dstMip;
        (void)dstMipCount;
    }
    virtual void CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int width,
                                   int height, TextureID destination, int dstElement, int dstMip, int dstMipCount, int dstX,
                                   int dstY)
    {
        (void)source;
        (void)srcElement;
        (void)srcMip;
        (void)srcMipCount;
        (void)srcX;
        (void)srcY;
        (void)width;
        (void)height;
        (void)destination;
        (void)dstElement;
        (void)dstMip;
        (void)dstMipCount;
        (void)dstX;
        (void)dstY;
    }
    virtual void CreateStreamingTexture2D(TextureID texture, int width, int height, int* outWidth, int* outHeight)
    {
        (void)texture;
        (void)width;
        (void)height;
        *outWidth = 1;
        *outHeight = 1;
    }
    virtual void UpdateStreamingTexture2D(TextureID texture, const void* data, int dataSize)
    {
        (void)texture;
        (void)data;
        (void)dataSize;
    }
    /// One time-sliced step of the asynchronous upload manager (nothing while it does not exist).
    virtual void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB);
    /// Steps the upload manager until the request {request, version} has finished.
    virtual void SyncAsyncResourceUpload(int bufferSizeMB, AsyncUploadRequest* request, uint32_t version);
    virtual bool IsReadyToPresent() const = 0;

    // Frame, submission and threads.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameEx(int value)
    {
        (void)value;
        PresentFrame();
    }
    virtual void NotifyDynamicVBOFrame(uint32_t frame);
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void FlushCommands() {}
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) { (void)fence; }
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Immediate mode: forwarded to the device's ImmediateModeState (created on first use).
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    /// `requestedChannels`: vertex channel mask picking the declaration (default: position, normal, colour, uv0-3).
    virtual void ImmediateBegin(int primitiveType, uint32_t requestedChannels = 0xFB);
    virtual void ImmediateEnd();

    // Readback, draw bookkeeping and statistics.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void SyncFramebuffer() {}
    virtual void ResetFrameStats() { m_Stats.ResetFrame(); }
    virtual void BeginFrameStats() { m_Stats.BeginTiming(); }
    virtual void EndFrameStats() { m_Stats.EndTiming(); }
    virtual void SaveDrawStats() { m_Stats.Save(); }
    virtual void RestoreDrawStats() { m_Stats.Restore(); }
    virtual void SyncDrawStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float* outBias, float* outSlopeBias) const;
    virtual void ReservedOperationA() {}
    virtual void ReservedOperationB() {}
    virtual void ReservedOperationC() {}
    virtual void ReservedOperationD() {}
    virtual int ReservedOperationE() { return 0; }
    virtual void ReservedOperationF() {}
    virtual void ReservedOperationG() {}
    virtual void ReservedOperationH() {}
    virtual int ReservedOperationI() { return 0; }

    // Names, native access and plug-ins.
    virtual void SetTextureName(TextureID texture, const char* name)
    {
        (void)texture;
        (void)name;
    }
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
    {
        (void)surface;
        (void)name;
    }
    virtual void SetBufferName(GfxBuffer* buffer, const char* name)
    {
        (void)buffer;
        (void)name;
    }
    virtual void SetGpuProgramName(GpuProgram* program, const char* name)
    {
        (void)program;
        (void)name;
    }
    virtual GraphicsFormat GetDefaultFormatA() const;
    virtual GraphicsFormat GetDefaultFormatB() const;
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID texture)
    {
        (void)texture;
        return nullptr;
    }
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer)
    {
        (void)buffer;
        return nullptr;
    }
    virtual void IssuePluginEventAndData(GfxPluginRenderEventAndDataFunction callback, int eventID, void* data);
    virtual void IssuePluginEvent(GfxPluginRenderEventFunction callback, int eventID);
    virtual void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture)
    {
        (void)callback;
        (void)texture;
    }
    virtual void IssueRenderEventToPlugins(int eventID);
    virtual void IssuePluginCallback(GfxPluginCallbackFunction callback, void* userData);

    // Compute.
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id) { (void)id; }
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
    {
        (void)id;
        (void)data;
        (void)size;
        (void)offset;
    }
    virtual void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
    {
        (void)id;
        (void)out;
        (void)size;
        (void)offset;
    }
    virtual void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
    {
        (void)id;
        (void)value;
    }
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
    {
        (void)source;
        (void)destination;
        (void)offset;
    }
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData* data);
    virtual void SubmitAsyncReadback(AsyncReadbackRequestDesc& request);
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data) { (void)data; }
    /// Starts copying `desc` into its destination and sets the data's status (1 in flight, 0 done). The base
    /// device cannot read back: it logs and marks the request failed.
    virtual void SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc);
    /// Refreshes the data's status; with `wait` blocks until the copy is no longer in progress.
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
    {
        (void)data;
        (void)wait;
    }
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture)
    {
        (void)index;
        (void)texture;
    }
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
    {
        (void)index;
        (void)buffer;
    }
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size)
    {
        (void)code;
        (void)size;
        return nullptr;
    }
    virtual void DestroyComputeProgram(ComputeProgram*& program) { (void)program; }
    /// Fills a kernel's resource lists, bind points and thread-group size from its program; its constant buffers
    /// and loose value parameters join the ones given. `updateOnly` keeps the lists and moves entries of the same
    /// name to the program's bind points. Nothing for a null program.
    virtual void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                                std::vector<ComputeShaderCB>& constantBuffers,
                                                std::vector<ComputeShaderParam>& valueParams, bool updateOnly)
    {
        (void)program;
        (void)kernel;
        (void)constantBuffers;
        (void)valueParams;
        (void)updateOnly;
    }
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
    {
        (void)count;
        (void)sizes;
        (void)outIDs;
    }
    virtual void DestroyComputeConstantBuffers(int count, uint32_t* ids)
    {
        (void)count;
        (void)ids;
    }
    virtual void SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data)
    {
        (void)program;
        (void)parameter;
        (void)size;
        (void)data;
    }
    virtual void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                              size_t dataSize, const uint32_t* offsets, const uint32_t* sizes,
                                              const void* bindings)
    {
        (void)count;
        (void)ids;
        (void)dirtyMask;
        (void)data;
        (void)dataSize;
        (void)offsets;
        (void)sizes;
        (void)bindings;
    }
    /// `resources`: the kernel's ComputeShaderKernelState.
    virtual void UpdateComputeResources(const void* resources) { (void)resources; }
    virtual void SetComputeProgram(ComputeProgram* program) { (void)program; }
    virtual void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
    {
        (void)program;
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
    {
        (void)program;
        (void)args;
        (void)offset;
    }
    virtual void ComputeCommandHook() {}
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount)
    {
        (void)topology;
        (void)vertexCount;
        (void)instanceCount;
    }
    virtual void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
    {
        (void)topology;
        (void)args;
        (void)offset;
    }
    virtual void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex)
    {
        (void)topology;
        (void)indexBuffer;
        (void)indexCount;
        (void)instanceCount;
        (void)baseVertex;
    }
    virtual void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
    {
        (void)topology;
        (void)indexBuffer;
        (void)args;
        (void)offset;
    }

    // Miscellaneous, state transfer and render passes.
    virtual void SetDisplayEye(int eye) { (void)eye; }
    virtual void DisplayEyeHook(int value) { (void)value; }
    virtual void SetSinglePassStereo(int mode);
    virtual void UpdateStreamingTexture(TextureID texture, void* argument);
    virtual bool GetDeviceHintA() const { return true; }
    virtual uint32_t GetDeviceCacheKey() const { return 0; }
    virtual int GetDisplayHintA() const { return 0; }
    virtual int PrepareDisplay(int displayIndex, const RectInt& rect)
    {
        (void)displayIndex;
        (void)rect;
        return 0;
    }
    virtual void RequestAsyncReadbackA(AsyncReadbackRequestDesc& request);
    virtual void RequestAsyncReadbackB(AsyncReadbackRequestDesc& request);
    virtual void GetBuiltinParamsState(GfxBuiltinParamsState& outState) const;
    virtual void SetBuiltinParamsState(const GfxBuiltinParamsState& state);
    virtual void CopyBuiltinParamsFrom(const GfxDevice& other);
    virtual bool ShouldSyncAtFrameRender() const { return true; }
    virtual void SetRenderThread(uint64_t threadID) { (void)threadID; }
    virtual void ExecuteAsync(int count, GfxAsyncCommandFunction function, GfxAsyncCommandArg** args, void* userData,
                              const JobFence* dependency);
    virtual void* AllocAsyncScratch(size_t size)
    {
        (void)size;
        return nullptr;
    }
    virtual void CopyAsyncScratch(void** destination, void* source) { *destination = source; }
    virtual void FreeAsyncScratch(void** scratch) { *scratch = nullptr; }
    virtual void AsyncCommandHookA() {}
    virtual void AsyncCommandHookB() {}
    virtual DynamicVBO* CreateDynamicVBO() = 0;
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;
    virtual int RealDeviceHookA(int value)
    {
        (void)value;
        return 1;
    }
    virtual void RealDeviceHookB(int value) { (void)value; }
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl();
    // GPU fences and dynamic scaling, used by the fence pool and the scalable buffer manager. The base device
    // answers every fence passed and releases nothing.
    virtual void InsertGPUFence(GPUFence* fence, int stage)
    {
        (void)fence;
        (void)stage;
    }
    virtual void WaitOnGPUFence(GPUFence* fence, int stage)
    {
        (void)fence;
        (void)stage;
    }
    virtual bool HasGPUFencePassed(uint64_t deviceFence)
    {
        (void)deviceFence;
        return true;
    }
    virtual void ReleaseGPUFenceHandle(uint64_t deviceFence) { (void)deviceFence; }
    virtual void UpdateScalableBufferScale(const void* record) { (void)record; }
    virtual void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
    {
        (void)surface;
        (void)widthScale;
        (void)heightScale;
    }
    virtual void BeginRecording() = 0;

    // Non-virtual operations used by the back ends and the draw code.
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    RenderSurfaceBase* AliasRenderSurface(TextureID textureID, const RenderSurfaceBase* source);
    void CreateDefaultVertexBuffers();
    void ReleaseDeviceResources();
    void ReleaseDynamicVBO();
    void TrackBuffer(GfxBuffer* buffer);
    void UntrackBuffer(GfxBuffer* buffer);
    TextureID CreateOwnedTextureID();
    DynamicVBO& GetDynamicVBO();
    VertexDeclaration* GetVertexDeclarationFromCache(const VertexChannelsInfo& channels, int use);
    /// The shared quad index buffer for `quadCount` quads (six indices each); null above 16384 quads without
    /// 32-bit index support. Fills `outIndexStride` with 2 or 4.
    GfxBuffer* GetProceduralQuadIndexBuffer(int quadCount, uint32_t* outIndexStride = nullptr);
    void DrawBuffersFromIndexBuffer(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                    int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                    VertexDeclaration* declaration);
    /// Adds a fence of render-loop work that WaitForAsyncCommands syncs.
    void AddAsyncCommandFence(const JobFence& fence);

    // Accessors.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    const GfxDeviceFlags& GetDeviceFlags() const { return m_Flags; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    int GetStencilReference() const { return m_StencilReference; }
    uint32_t GetMatrixChangedFlags() const { return m_MatrixChangedFlags; }
    void ClearMatrixChangedFlags() { m_MatrixChangedFlags = 0; }
    bool IsInvertProjectionMatrix() const { return m_Flags.invertProjectionMatrix != 0; }
    bool IsStateDirty() const { return m_Flags.stateDirty != 0; }
    void ClearStateDirty() { m_Flags.stateDirty = 0; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassActions* GetSubPassActions(int subPass) const;
    int GetOwnedTextureIDCount() const { return static_cast<int>(m_OwnedTextureIDs.size()); }
    SinglePassStereoSupport& GetSinglePassStereoSupport() { return m_Stereo; }
    ImmediateModeState& GetImmediateModeState();
    GfxBuffer* GetTrackedBuffers() const { return m_TrackedBuffers; }
    /// The id of "_KorvaFBInput<index>" (read at use: it may resolve after the device was made).
    int32_t GetFrameBufferInputName(int index) const;

protected:
    void ResetBuiltinState();

    SinglePassStereoSupport m_Stereo;
    MemLabelId m_MemoryLabel;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint8_t m_WorldViewDirty;
    GfxDeviceFlags m_Flags;
    GfxDeviceStats m_Stats;
    GfxBuffer* m_DefaultVertexBuffers[2];
    GfxBuffer* m_QuadIndexBuffer16;
    GfxBuffer* m_QuadIndexBuffer32;
    int32_t m_QuadIndexBuffer32Count;
    int32_t m_StencilReference;
    uint32_t m_MatrixChangedFlags; // bit 0 view changed, bit 1 projection changed
    GfxDeviceRenderer m_Renderer;
    uint8_t m_BackendFlag;
    int32_t m_StateSettingA;
    int32_t m_ReservedValue;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    dynamic_array<JobFence> m_AsyncCommandFences;
    int32_t m_CurrentSubPass;
    dynamic_array<RenderPassAttachment> m_PassAttachments;
    dynamic_array<RenderPassSubPass> m_PassSubPasses;
    dynamic_array<int32_t> m_PassSubPassIndices; // storage of the copied subpasses' index lists
    int32_t m_PassDepthAttachment;
    dynamic_array<RenderPassActions> m_PassActions;
    DynamicVBO* m_DynamicVBO;
    GfxBuffer* m_TrackedBuffers;                            // head of the intrusive buffer list
    GfxDeviceVertexDeclarationMRU* m_VertexDeclarationMRUs; // four, one per use
    dynamic_array<TextureID> m_OwnedTextureIDs;
    const FastPropertyName* m_FrameBufferInputNames[8];
    ImmediateModeState* m_ImmediateState = nullptr; // created on first use, freed by ReleaseDeviceResources
};

// Process-wide accessors.
bool IsGfxDevice();
/// The device engine code talks to: the client when one exists, else the back end; any thread may read it.
GfxDevice& GetGfxDevice();
GfxDevice& GetCurrentGfxDevice();
GfxDevice* GetGfxDevicePointer();
/// The back end behind the client (the device itself in direct mode).
GfxDevice& GetRealGfxDevice();
GfxDevice& GetCurrentRealGfxDevice();
void SetGfxDevice(GfxDevice* device);
void SetRealGfxDevice(GfxDevice* device);
/// True when the calling thread owns the real device.
bool IsRealGfxDeviceThread();
/// Records the calling thread as the render thread and tells the real device through SetRenderThread.
void SetRealGfxDeviceThread();
/// Destroys the real device (virtual destructor, graphics-device label) and clears its pointer.
void DestroyRealGfxDevice();
int RealDeviceHookA(int value);
void RealDeviceHookB(int value);
void WaitForAsyncCommandsOnDevice();
/// End-of-frame step installed by creation: when the device does not sync at frame render, waits for async
/// commands, passes the dynamic-buffer frame value on and processes completed GPU fences.
void EndOfFrameGpuSync();
/// The process-wide graphics-device mutex (GetDynamicVBO creation).
class Mutex;
Mutex& GetGfxDeviceMutex();

// Hooks installed by the libraries above: the frame value of the dynamic vertex buffer (meshes), global texture
// properties (shaders), the texture streaming service and compute skinning.
using DynamicVBOFrameProvider = uint32_t (*)();
void SetDynamicVBOFrameProvider(DynamicVBOFrameProvider provider);
using GlobalTexturePropertySetter = void (*)(int32_t name, TextureID texture);
void SetGlobalTexturePropertySetter(GlobalTexturePropertySetter setter);
using TextureStreamingUpdater = void (*)(TextureID texture, void* argument);
void SetTextureStreamingUpdater(TextureStreamingUpdater updater);
struct ComputeSkinningDispatch
{
    int kernel;
    int groupsX;
};
/// Kernel index and thread-group count of compute skinning; false for an unsupported channel mask.
bool ComputeSkinningKernel(int vertexCount, int bonesPerVertex, uint32_t channelMask, ComputeSkinningDispatch* out);
using ComputeSkinningDispatcher = void (*)(GfxDevice& device, const ComputeSkinningDispatch& dispatch, GfxBuffer* sourceVertices,
                                           GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount);
/// Installed by the shader code once "internalskinning.compute" is loaded; without it skinning does nothing.
void SetComputeSkinningDispatcher(ComputeSkinningDispatcher dispatcher);

// A back end that may run on the render worker thread.
class GfxThreadableDevice : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;
    /// Refused: logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead".
    void SetShadersMainThread(GpuProgram* const* programs, const void* const* parameters,
                              const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) override;
    void BeginRecording() override {}
    virtual void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                                      const uint8_t* const* preparedValues)
    {
        (void)programs;
        (void)parameters;
        (void)preparedValues;
    }
    virtual void OnDeviceCreated(bool callingFromRenderThread) { (void)callingFromRenderThread; }
};
