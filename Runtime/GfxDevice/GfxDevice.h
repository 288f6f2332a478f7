// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The graphics device interface. Everything that draws goes through one GfxDevice: the back ends implement
// GPU access, the threaded client records calls, and this base class owns the state every device shares
// (built-in shader values and matrices, the stereo block, frame statistics, render-pass bookkeeping, default
// vertex buffers, vertex declaration caches) and implements the operations all devices share.
// A device is used by one thread at a time: the main thread in direct mode, else the render thread.
// Misuse is logged with a fixed message and the call returns without effect. Each operation's `///` line says who
// owns what it returns or takes, what a failure looks like and which thread may call it; "device thread" is the
// thread using the device as above, "no base effect" means the base class does nothing and back ends may.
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
struct DrawBatch;

// Saved and restored together with the built-in values.
struct GfxDeviceFlags
{
    uint8_t insideFrame;
    int32_t activeCubeFace;
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t singlePassStereo; // 0 off, 1 side by side, 2 instancing
    StereoscopicEye stereoActiveEye;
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
using GfxPluginCustomBlitFunction = void (*)(uint32_t command, void* params);

// The record a plug-in blit callback receives: the source texture (0 for none), the destination colour surface
// (null for none), the command and the two parameters the recorder gave.
struct GfxPluginCustomBlitParams
{
    TextureID source;
    RenderSurfaceBase* destination = nullptr;
    uint32_t command = 0;
    uint32_t firstParameter = 0;
    uint32_t secondParameter = 0;
};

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
    /// Frees what the base owns (default buffers, caches, owned texture IDs); the back end frees its own first. Device thread.
    virtual ~GfxDevice();
    /// Forgets the cached state so the next draw sets everything again; never fails. Device thread.
    virtual void InvalidateState();
    /// Before a plug-in touches the native API: the cached state becomes invalid. Device thread.
    virtual void BeforePluginCallback() { InvalidateState(); }
    /// After a plug-in touched the native API: the cached state becomes invalid. Device thread.
    virtual void AfterPluginCallback() { InvalidateState(); }
    /// The back end's context level (0 in the base); any thread once the device exists.
    virtual int GetContextLevel() const { return 0; }
    /// Stores a capability override the back end reads at its next state change. Main thread, at start-up.
    virtual void SetCapsOverride(int value);
    virtual void SetStateSettingA(int value) { m_StateSettingA = value; }
    /// Clears the active targets' planes named by `clearFlags`; nothing when no target is bound. Device thread.
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
    /// Flips the device projection vertically (rendering into textures on a Y-up API). Device thread.
    virtual void SetInvertProjectionMatrix(bool enable);
    /// A back-end specific request; the base ignores it. Device thread.
    virtual void IssueBackendCall(int value) { (void)value; }
    /// A back-end limit (1 in the base); any thread once the device exists.
    virtual int GetDeviceLimitA() const { return 1; }
    /// A back-end limit (128 in the base); any thread once the device exists.
    virtual int GetDeviceLimitB() const { return 128; }

    // Render state objects.
    /// The device's state object for `state`, shared by equal descriptions; the device owns it. Device thread.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    /// The device's state object for `state`, shared by equal descriptions; the device owns it. Device thread.
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    /// The device's state object for `state`, shared by equal descriptions; the device owns it. Device thread.
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    /// The device's state object for `state`, shared by equal descriptions; the device owns it. Device thread.
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    /// Binds a state object this device created (borrowed). Device thread.
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    /// Binds a state object this device created (borrowed). Device thread.
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    /// Binds a state object this device created (borrowed). Device thread.
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    /// Binds a state object this device created (borrowed) with its reference value. Device thread.
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    /// Stores the stencil reference used while no stencil state is bound. Device thread.
    virtual void SetStencilReference(int stencilRef);
    /// Turns linear-to-sRGB conversion of colour writes on or off. Device thread.
    virtual void SetSRGBWrite(bool enable) = 0;
    /// Whether colour writes convert to sRGB. Device thread.
    virtual bool GetSRGBWrite() = 0;
    /// Swaps front and back faces for every draw (mirrored cameras). Device thread.
    virtual void SetGlobalInvertCulling(bool enable) = 0;
    /// Overrides the raster states' cull mode: -1 lifts the override, 0 turns culling off. Device thread.
    virtual void SetForceCullMode(int mode) = 0;
    /// Draws edges only; ignored where the API has no fill mode. Device thread.
    virtual void SetWireframe(bool enable) = 0;
    /// Whether draws are wireframe. Device thread.
    virtual bool GetWireframe() const = 0;

    // Matrices and stereo.
    /// SetWorldMatrix, then SetObjectInvertCulling with the transform type's negative-scale bit. Device thread.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    /// Sets the object-to-world matrix. Device thread.
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    /// Sets the world-to-camera matrix (the world matrix goes back to identity) and marks the view changed. Device
    /// thread.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    /// Sets the projection and derives the device projection from it. Device thread.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    /// Recomputes the view-projection built-ins from the current matrices. Device thread.
    virtual void UpdateViewProjectionMatrix();
    /// Writes one eye's view-projection into `out`. Device thread.
    virtual void GetStereoViewProjectionMatrix(StereoscopicEye eye, Matrix4x4f& out) const;
    /// Sets one eye's matrix of a kind (view, projection, ...). Device thread.
    virtual void SetStereoMatrix(StereoscopicEye eye, StereoMatrixType type, const Matrix4x4f& matrix);
    /// One eye's matrix of a kind; the device owns it. Device thread.
    virtual const Matrix4x4f& GetStereoMatrix(StereoscopicEye eye, StereoMatrixType type) const;
    /// Sets one eye's viewport. Device thread.
    virtual void SetStereoViewport(StereoscopicEye eye, const RectInt& rect);
    /// Sets both eyes' scissor rectangles. Device thread.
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
    /// Selects the eye whose matrices the built-ins show: left, right, both, or none (mono). Device thread.
    virtual void SetStereoActiveEye(StereoscopicEye eye);
    /// Saves the stereo built-ins for RestoreStereoConstants. Device thread.
    virtual void SaveStereoConstants();
    /// Restores the stereo built-ins SaveStereoConstants saved. Device thread.
    virtual void RestoreStereoConstants();
    /// World times view, recomputed when either changed; the device owns it. Device thread.
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    /// The object-to-world matrix; the device owns it. Device thread.
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    /// The world-to-camera matrix; the device owns it. Device thread.
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    /// The projection as given; the device owns it. Device thread.
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    /// The projection as the API wants it; the device owns it. Device thread.
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    /// Turns `matrix` into this API's depth range and Y direction in place. Any thread.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY) const;
    /// Swaps front and back faces for the next draws (negatively scaled objects). Device thread.
    virtual void SetObjectInvertCulling(bool enable) = 0;
    /// Sets the viewport in pixels of the active target. Device thread.
    virtual void SetViewport(const RectInt& rect) = 0;
    /// The viewport in pixels. Device thread.
    virtual RectInt GetViewport() const = 0;
    /// The active eye's viewport (the viewport without stereo). Device thread.
    virtual RectInt GetEyeViewport() const { return GetViewport(); }
    /// Enables the scissor test with `rect` in pixels. Device thread.
    virtual void SetScissorRect(const RectInt& rect) = 0;
    /// Disables the scissor test. Device thread.
    virtual void DisableScissor() = 0;
    /// Whether the scissor test is on. Device thread.
    virtual bool IsScissorEnabled() const = 0;
    /// The scissor rectangle in pixels. Device thread.
    virtual RectInt GetScissorRect() const = 0;

    // Textures, programs and constants.
    /// Binds `count` textures to one stage (bindings borrowed); unknown IDs bind nothing. Device thread.
    virtual void SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings) = 0;
    /// Binds `count` sampler states to one stage; no base effect. Device thread.
    virtual void SetSamplers(ShaderType shaderType, int count, const SamplerBinding* samplers)
    {
        (void)shaderType;
        (void)count;
        (void)samplers;
    }
    /// Binds `count` buffers to one stage (borrowed); no base effect. Device thread.
    virtual void SetBufferBindings(ShaderType shaderType, int count, void* const* buffers)
    {
        (void)shaderType;
        (void)count;
        (void)buffers;
    }
    /// Sets a texture's filter, wrap, anisotropy, mip bias and depth comparison (`shadowSamplingMode`: 0 compares
    /// with less-or-equal, 1 does not compare, 2 keeps what the texture had); an unknown ID is ignored. Device thread.
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                                  float mipBias, int shadowSamplingMode) = 0;
    /// Sets the bound programs' values from `properties` (borrowed for the call). Device thread.
    virtual void ApplyShaderProperties(const ShaderPropertySheet& properties) = 0;
    /// As ApplyShaderProperties, for a sheet that does not outlive the call. Device thread.
    virtual void ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties) { ApplyShaderProperties(properties); }
    /// A program of `programType` from `code`; the caller owns it (DestroyGpuProgram); null for a type this renderer
    /// cannot run. Device thread.
    virtual GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& createInfo);
    /// Binds one program per shader stage (null where absent) with its GpuProgramParameters (`parameters`, one per
    /// stage), its values taken from the two sheets.
    virtual void SetShadersMainThread(GpuProgram* const* programs, const void* const* parameters,
                                      const ShaderPropertySheet* localProperties,
                                      const ShaderPropertySheet* globalProperties) = 0;
    /// Whether a program is bound to the stage. Device thread.
    virtual bool IsShaderActive(ShaderType shaderType) const = 0;
    /// Releases the device resources of a sub-program the caller owns. Device thread.
    virtual void DestroySubProgram(void* subProgram) = 0;
    /// Destroys a program CreateGpuProgram made; null is ignored. Device thread.
    virtual void DestroyGpuProgram(GpuProgram* program);
    /// Copies `size` bytes (borrowed) into the constant buffer `name`; no base effect. Device thread.
    virtual void UpdateConstantBuffer(int name, int size, const void* data)
    {
        (void)name;
        (void)size;
        (void)data;
    }
    /// Replaces `count` constant buffer bindings; no base effect. Device thread.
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
    /// A buffer without storage yet (InitializeBuffer gives it some); the caller owns it (DeleteBuffer). Device thread.
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    /// Allocates the buffer's storage and fills it from `data` when not null; null buffer ignored. Device thread.
    virtual void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    /// Replaces the whole contents from `data` (borrowed); null buffer or data ignored. Device thread.
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    /// Memory to write `size` bytes at `offset` into (device-owned until EndBufferWrite); null on a bad range. Device thread.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    /// Publishes the first `bytesWritten` bytes written since BeginBufferWrite. Device thread.
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    /// Frees a buffer CreateBuffer made; null is ignored. Device thread.
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    /// Draws a batch of items (DrawBatch.h) and frees its items array; the base draws nothing and only frees it (the
    /// Metal device draws). Device thread.
    virtual void DrawBatch(const ::DrawBatch& batch);
    /// The declaration for `channels`, cached and owned by the device; null in the base. Device thread.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels)
    {
        (void)channels;
        return nullptr;
    }
    /// Kind 0: 16-byte elements, kind 1: 28-byte elements; at least max(count, 1) elements. Not recorded.
    virtual GfxBuffer* GetDefaultVertexBuffer(int kind, int count, uint32_t* outStride);
    /// Draws `rangeCount` ranges from the given buffers (borrowed); no base effect. Device thread.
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
    /// Draws with arguments read from `argsBuffer` at `argsOffset`; no base effect. Device thread.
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
    /// Schedules buffer fill jobs; a handle for FinishBufferFillJob, or -1 (the base). Device thread.
    virtual int ScheduleBufferFillJobs(void* jobData)
    {
        (void)jobData;
        return -1;
    }
    /// As ScheduleBufferFillJobs with a completion callback; -1 in the base. Device thread.
    virtual int ScheduleBufferFillJobsWithCallback(void* jobData, void* callback)
    {
        (void)jobData;
        (void)callback;
        return -1;
    }
    /// As ScheduleBufferFillJobs with two callbacks; -1 in the base. Device thread.
    virtual int ScheduleBufferFillJobsWithCallbacks(void* jobData, void* callbackA, void* callbackB)
    {
        (void)jobData;
        (void)callbackA;
        (void)callbackB;
        return -1;
    }
    /// Waits for one scheduled fill and publishes it; no base effect. Device thread.
    virtual void FinishBufferFillJob(int handle) { (void)handle; }
    /// Waits for every scheduled fill; no base effect. Device thread.
    virtual void FinishAllBufferFillJobs() {}
    /// Waits for the render-loop jobs AddAsyncCommandFence registered, then processes completed GPU fences
    /// (ProcessCompletedGPUFences). Device thread.
    virtual void WaitForAsyncCommands();
    /// Waits for every scheduled fill, then lets the GPU fence pool release the fences this device has seen pass.
    /// The threaded client hands it to the render thread, which owns the real device. Main or device thread.
    virtual void FinishFrameFillJobsAndFences();
    /// Starts a dynamic batch; no base effect. Device thread.
    virtual void BeginDynamicBatching() {}
    /// Adds the current mesh to the dynamic batch; no base effect. Device thread.
    virtual void AppendDynamicBatchMesh() {}
    /// Draws and ends the dynamic batch; no base effect. Device thread.
    virtual void EndDynamicBatching() {}
    /// Counts a set-pass call in the frame statistics. Device thread.
    virtual void RecordSetPassCall() { m_Stats.AddSetPassCall(); }
    /// Drops one reference of mesh data shared with the device; the last one frees it. Device thread.
    virtual void ReleaseSharedMeshData(GfxRefCountedData* data);
    /// Drops one reference of texture data shared with the device; the last one frees it. Device thread.
    virtual void ReleaseSharedTextureData(GfxRefCountedData* data);
    /// Drops one reference of an ExecuteAsync argument; the last one calls its Release. Device thread.
    virtual void ReleaseAsyncCommandArg(GfxRefCountedData* data);

    // Skinning.
    /// A pose buffer the caller owns (DeleteGPUSkinPoseBuffer); null where GPU skinning is absent. Device thread.
    virtual GfxBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    /// Gives a pose buffer its storage; no base effect. Device thread.
    virtual void InitGPUSkinPoseBuffer(GfxBuffer* buffer) { (void)buffer; }
    /// CreateGPUSkinPoseBuffer then InitGPUSkinPoseBuffer; null where GPU skinning is absent. Device thread.
    virtual GfxBuffer* CreateAndInitGPUSkinPoseBuffer();
    /// Frees a pose buffer; null is ignored. Device thread.
    virtual void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) { (void)buffer; }
    /// `poseData`: a GfxSkinPoseData; `skinData`: a GfxSkinOnGPUData (GfxDeviceTypes.h).
    virtual void UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData)
    {
        (void)buffer;
        (void)poseData;
    }
    virtual void SkinOnGPU(const void* skinData) { (void)skinData; }
    /// Skins `vertexCount` vertices into `output` with the installed compute dispatcher; nothing without one. Device thread.
    virtual void SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount,
                                  int bonesPerVertex, uint32_t channelMask);
    /// Syncs `fence`, writes `boneCount` matrices and drops the pose data's reference. Device thread.
    virtual void UpdateSkinPoseBufferCompute(GfxBuffer* buffer, GfxRefCountedData* poseData, const void* bones, int boneCount,
                                             JobFence* fence);

    // Render surfaces and texture IDs.
    /// A colour surface the caller owns (DestroyRenderSurface); on failure it carries kSurfaceCreateFailed. Device thread.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        int dimension, GraphicsFormat format, uint32_t flags);
    /// A depth surface the caller owns (DestroyRenderSurface); on failure it carries kSurfaceCreateFailed. Device thread.
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        int dimension, int depthFormat, uint32_t flags);
    /// Waits for render-loop jobs, frees the surface and nulls the pointer; null and back buffers are ignored. Device thread.
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    /// Resolves a multisampled colour surface into `destination` (both borrowed). Device thread.
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    /// Resolves a depth surface into a texture's surface; no base effect. Device thread.
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
    {
        (void)source;
        (void)destination;
    }
    /// Lets the device drop the surface's contents before its next use. Device thread.
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;
    /// Marks the bound multisampled surfaces as needing a resolve; no base effect. Device thread.
    virtual void MarkActiveSurfacesUnresolved() {}
    /// Marks one multisampled surface as needing a resolve; no base effect. Device thread.
    virtual void MarkSurfaceUnresolved(RenderSurfaceBase* surface) { (void)surface; }
    /// The bound colour surface at `index` (borrowed), or null. Device thread.
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;
    /// The bound depth surface (borrowed), or null. Device thread.
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;
    /// How many colour surfaces are bound. Device thread.
    virtual int GetActiveRenderTargetCount() const = 0;
    /// Fills the bound colour surfaces and the depth surface (borrowed); returns the colour count. Device thread.
    virtual int GetActiveRenderSurfaces(RenderSurfaceBase** outColors, RenderSurfaceBase** outDepth) const;
    /// Width in pixels of the first bound surface. Device thread.
    virtual int GetActiveRenderTargetWidth() const;
    /// Height in pixels of the first bound surface. Device thread.
    virtual int GetActiveRenderTargetHeight() const;
    /// Whether the bound colour surface is the back buffer. Device thread.
    virtual bool IsRenderingToBackBuffer() const;
    /// The back buffer's colour surface, owned by the device. Device thread.
    virtual RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColor; }
    /// The back buffer's depth surface, owned by the device. Device thread.
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    /// Copies the given descriptions (borrowed; null keeps one) into the device's back buffer surfaces. Device thread.
    virtual void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    /// A back-end specific surface request; the base ignores it. Device thread.
    virtual void SurfaceCommandHook(uint64_t value) { (void)value; }
    /// Bytes of the back end's surface record. Any thread.
    virtual size_t GetRenderSurfaceStructSize(bool color) const = 0;
    /// A zeroed surface record of the back end's size; the caller owns it (DeallocRenderSurface). Device thread.
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    /// Frees a record AllocRenderSurface made, without its native resources. Device thread.
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    /// Creates the native colour resources of `surface`; false when the device cannot. Device thread.
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) = 0;
    /// Creates the native depth resources of `surface`; false when the device cannot. Device thread.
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
    /// Frees the native resources of `surface`, keeping the record. Device thread.
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    /// Copies a surface record of the back end's size from `source`. Device thread.
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    /// Tells the back end a surface changed texture ID from `oldID`; no base effect. Device thread.
    virtual void SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID)
    {
        (void)surface;
        (void)oldID;
    }
    /// Whether both sides fit the capabilities' largest render texture. Any thread.
    virtual bool IsRenderTextureSizeSupported(int width, int height) const;
    /// Changes a surface's flags; no base effect. Device thread.
    virtual void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags)
    {
        (void)surface;
        (void)flags;
    }
    /// A fresh texture ID from the process-wide allocator; the caller frees it (FreeTextureID). Any thread.
    virtual TextureID CreateTextureID();
    /// Gives a surface without a texture ID a fresh one; null is ignored. Device thread.
    virtual void EnsureSurfaceTextureID(RenderSurfaceBase* surface);
    /// Returns an ID to the allocator; the texture itself must be deleted first. Any thread.
    virtual void FreeTextureID(TextureID texture);
    /// Records the native object behind `texture` (borrowed) for plug-ins. Device thread.
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture);
    /// Forgets the native object behind `texture`. Device thread.
    virtual void UnregisterNativeTexture(TextureID texture);

    // Texture uploads and copies.
    /// Creates or replaces a 2D texture from `data` (borrowed for the call); an ID the device cannot record uploads
    /// nothing. Device thread.
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                 GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    /// Replaces a rectangle of one mip level from `data` (borrowed); a texture never uploaded is left alone. Device
    /// thread.
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                        int width, int height, GraphicsFormat format, int colorSpace) = 0;
    /// Creates or replaces a cube texture from six faces of `faceDataSize` bytes (borrowed). Device thread.
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    /// Creates or replaces a volume texture from `data` (borrowed). Device thread.
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0;
    /// Frees the texture's device resources; the ID stays the caller's (FreeTextureID). Device thread.
    virtual void DeleteTexture(TextureID texture) = 0;
    /// Creates or replaces a 2D array texture of `depth` elements (borrowed); no base effect. Device thread.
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
    /// Creates or replaces a cube array texture (borrowed data); no base effect. Device thread.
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
    /// Fills a texture's mip chain from level 0; no base effect. Device thread.
    virtual void GenerateMips(TextureID texture) { (void)texture; }
    /// Copies a whole texture into one of the same size and format; no base effect. Device thread.
    virtual void CopyTexture(TextureID source, TextureID destination)
    {
        (void)source;
        (void)destination;
    }
    /// Copies mips of one element (face or slice) between textures; no base effect. Device thread.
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
    /// Copies a rectangle of one element and mip between textures; no base effect. Device thread.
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
    /// Creates a texture fed by UpdateStreamingTexture2D and answers its real size (1 x 1 in the base). Device thread.
    virtual void CreateStreamingTexture2D(TextureID texture, int width, int height, int* outWidth, int* outHeight)
    {
        (void)texture;
        (void)width;
        (void)height;
        *outWidth = 1;
        *outHeight = 1;
    }
    /// Replaces a streaming texture's pixels from `data` (borrowed); no base effect. Device thread.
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
    /// Whether the device can present now. Device thread.
    virtual bool IsReadyToPresent() const = 0;

    // Frame, submission and threads.
    /// Starts a frame; calls before it draw nothing. Device thread.
    virtual void BeginFrame() = 0;
    /// Ends the frame BeginFrame started. Device thread.
    virtual void EndFrame() = 0;
    /// Shows the back buffer. Device thread.
    virtual void PresentFrame() = 0;
    /// PresentFrame with a back-end specific value. Device thread.
    virtual void PresentFrameEx(int value)
    {
        (void)value;
        PresentFrame();
    }
    /// Passes the frame value to the dynamic vertex buffer so it can reuse old chunks. Device thread.
    virtual void NotifyDynamicVBOFrame(uint32_t frame);
    /// False when the device was lost and must be restored. Device thread.
    virtual bool IsValidState() { return true; }
    /// Tries to restore a lost device; false when it cannot yet. Device thread.
    virtual bool HandleInvalidState() { return true; }
    /// Sends the recorded commands to the GPU without waiting. Device thread.
    virtual void FlushCommands() {}
    /// Waits until the GPU has finished every command sent. Device thread.
    virtual void FinishRendering() = 0;
    /// A fence value that WaitOnCPUFence waits for (0 in the base). Main thread.
    virtual uint32_t InsertCPUFence() { return 0; }
    /// The value the next InsertCPUFence returns (0 in the base). Main thread.
    virtual uint32_t GetNextCPUFence() { return 0; }
    /// Waits until the device thread has passed `fence`; no base effect. Main thread.
    virtual void WaitOnCPUFence(uint32_t fence) { (void)fence; }
    /// Makes the calling thread the device's thread; no base effect. The thread taking over.
    virtual void AcquireThreadOwnership() {}
    /// Gives the device up for AcquireThreadOwnership on another thread; no base effect. The device thread.
    virtual void ReleaseThreadOwnership() {}

    // Immediate mode: forwarded to the device's ImmediateModeState (created on first use).
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    /// `requestedChannels`: vertex channel mask picking the declaration (default: position, normal, colour, uv0-3).
    virtual void ImmediateBegin(GfxPrimitiveType primitiveType, uint32_t requestedChannels = 0xFB);
    virtual void ImmediateEnd();

    // Readback, draw bookkeeping and statistics.
    /// Reads a rectangle of the back buffer into `rgba32` (caller's, width * height * 4 bytes); false when it cannot. Device
    /// thread.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    /// Reads a rectangle of the active target into `image` at (destX, destY); false when it cannot. Device thread.
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    /// Copies a rectangle of the active target into the given surfaces (borrowed). Device thread.
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                                       int height) = 0;
    /// Applies the pending state before a draw. Device thread.
    virtual void BeforeDrawCall() = 0;
    /// Bookkeeping after a draw; no base effect. Device thread.
    virtual void AfterDrawCall() {}
    /// Makes framebuffer fetches see the last draw; no base effect. Device thread.
    virtual void SyncFramebuffer() {}
    /// Zeroes the frame statistics. Device thread.
    virtual void ResetFrameStats() { m_Stats.ResetFrame(); }
    /// Starts timing the frame statistics. Device thread.
    virtual void BeginFrameStats() { m_Stats.BeginTiming(); }
    /// Stops timing the frame statistics. Device thread.
    virtual void EndFrameStats() { m_Stats.EndTiming(); }
    /// Keeps a copy of the draw statistics for RestoreDrawStats. Device thread.
    virtual void SaveDrawStats() { m_Stats.Save(); }
    /// Puts back the statistics SaveDrawStats kept. Device thread.
    virtual void RestoreDrawStats() { m_Stats.Restore(); }
    /// Brings the statistics over from the device thread; no base effect. Main thread.
    virtual void SyncDrawStats() {}
    /// Sets the depth bias added to every raster state. Device thread.
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    /// Writes the global depth bias into both out-values. Device thread.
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
    /// Labels a texture for GPU debuggers (name borrowed); no base effect. Device thread.
    virtual void SetTextureName(TextureID texture, const char* name)
    {
        (void)texture;
        (void)name;
    }
    /// Labels a surface for GPU debuggers (name borrowed); no base effect. Device thread.
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
    {
        (void)surface;
        (void)name;
    }
    /// Labels a buffer for GPU debuggers (name borrowed); no base effect. Device thread.
    virtual void SetBufferName(GfxBuffer* buffer, const char* name)
    {
        (void)buffer;
        (void)name;
    }
    /// Labels a program for GPU debuggers (name borrowed); no base effect. Device thread.
    virtual void SetGpuProgramName(GpuProgram* program, const char* name)
    {
        (void)program;
        (void)name;
    }
    /// The first default format of the capabilities. Any thread.
    virtual GraphicsFormat GetDefaultFormatA() const;
    /// The second default format of the capabilities. Any thread.
    virtual GraphicsFormat GetDefaultFormatB() const;
    /// The native device object, owned by the device; null in the base. Device thread.
    virtual void* GetNativeGfxDevice() { return nullptr; }
    /// The native object of a texture, owned by the device; null when unknown. Device thread.
    virtual void* GetNativeTexturePointer(TextureID texture)
    {
        (void)texture;
        return nullptr;
    }
    /// The native object of a buffer, owned by the device; null in the base. Device thread.
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer)
    {
        (void)buffer;
        return nullptr;
    }
    /// Calls `callback(eventID, data)` with the device state invalidated around it; null is ignored. Device thread.
    virtual void IssuePluginEventAndData(GfxPluginRenderEventAndDataFunction callback, int eventID, void* data);
    /// Calls `callback(eventID)` with the device state invalidated around it; null is ignored. Device thread.
    virtual void IssuePluginEvent(GfxPluginRenderEventFunction callback, int eventID);
    /// Lets a plug-in fill `texture` through `callback` (events 7 and 8); `userData` reaches the callback's record
    /// untouched. No base effect. Device thread.
    virtual void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData)
    {
        (void)callback;
        (void)texture;
        (void)userData;
    }
    /// Calls `callback(params.command, &params)` with the device state invalidated around it; null is ignored.
    /// Device thread.
    virtual void IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, const GfxPluginCustomBlitParams& params);
    /// Sends `eventID` to every loaded plug-in's render event. Device thread.
    virtual void IssueRenderEventToPlugins(int eventID);
    /// Calls `callback(userData)` with the device state invalidated around it; null is ignored. Device thread.
    virtual void IssuePluginCallback(GfxPluginCallbackFunction callback, void* userData);

    // Compute.
    /// A fresh compute buffer ID from the process-wide counter. Any thread.
    virtual ComputeBufferID CreateComputeBufferID();
    /// Forgets a compute buffer ID; no base effect. Device thread.
    virtual void FreeComputeBufferID(ComputeBufferID id) { (void)id; }
    /// Copies `size` bytes (borrowed) into a compute buffer at `offset`; no base effect. Device thread.
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
    {
        (void)id;
        (void)data;
        (void)size;
        (void)offset;
    }
    /// Copies `size` bytes at `offset` into `out` (caller's); no base effect. Device thread.
    virtual void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
    {
        (void)id;
        (void)out;
        (void)size;
        (void)offset;
    }
    /// Sets an append buffer's counter; no base effect. Device thread.
    virtual void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
    {
        (void)id;
        (void)value;
    }
    /// Writes an append buffer's counter into another buffer at `offset`; no base effect. Device thread.
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
    {
        (void)source;
        (void)destination;
        (void)offset;
    }
    /// A readback record the caller owns (DeleteAsyncReadbackData). Any thread.
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    /// Frees a record CreateAsyncReadbackData made. Any thread.
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData* data);
    /// Starts a readback; the base logs and marks the request failed. Device thread.
    virtual void SubmitAsyncReadback(AsyncReadbackRequestDesc& request);
    /// Refreshes the record's status without waiting; no base effect. Device thread.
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
    /// Binds a texture for random writes at `index`; no base effect. Device thread.
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture)
    {
        (void)index;
        (void)texture;
    }
    /// Binds a compute buffer for random writes at `index`; no base effect. Device thread.
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
    {
        (void)index;
        (void)buffer;
    }
    /// Unbinds every random-write target; no base effect. Device thread.
    virtual void ClearRandomWriteTargets() {}
    /// Whether any random-write target is bound. Device thread.
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    /// A compute program from `code` (borrowed); the caller owns it (DestroyComputeProgram); null when unsupported. Device
    /// thread.
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size)
    {
        (void)code;
        (void)size;
        return nullptr;
    }
    /// Frees a compute program and nulls the pointer; null is ignored. Device thread.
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
    /// Creates `count` constant buffers of `sizes` into `outIDs` (caller's array); no base effect. Device thread.
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
    {
        (void)count;
        (void)sizes;
        (void)outIDs;
    }
    /// Frees `count` constant buffers; no base effect. Device thread.
    virtual void DestroyComputeConstantBuffers(int count, uint32_t* ids)
    {
        (void)count;
        (void)ids;
    }
    /// Sets one loose value of a compute program from `data` (borrowed); no base effect. Device thread.
    virtual void SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data)
    {
        (void)program;
        (void)parameter;
        (void)size;
        (void)data;
    }
    /// Uploads the dirty constant buffers from `data` (borrowed); no base effect. Device thread.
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
    /// Binds a compute program for the next dispatch; no base effect. Device thread.
    virtual void SetComputeProgram(ComputeProgram* program) { (void)program; }
    /// Runs x * y * z thread groups of a program; no base effect. Device thread.
    virtual void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
    {
        (void)program;
        (void)x;
        (void)y;
        (void)z;
    }
    /// Runs a program with group counts read from `args` at `offset`; no base effect. Device thread.
    virtual void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
    {
        (void)program;
        (void)args;
        (void)offset;
    }
    /// A back-end specific compute request; the base ignores it. Device thread.
    virtual void ComputeCommandHook() {}
    /// Draws vertices without buffers (the program makes them); no base effect. Device thread.
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount)
    {
        (void)topology;
        (void)vertexCount;
        (void)instanceCount;
    }
    /// As DrawNullGeometry with counts read from `args`; no base effect. Device thread.
    virtual void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
    {
        (void)topology;
        (void)args;
        (void)offset;
    }
    /// Draws indices of `indexBuffer` without vertex buffers; no base effect. Device thread.
    virtual void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex)
    {
        (void)topology;
        (void)indexBuffer;
        (void)indexCount;
        (void)instanceCount;
        (void)baseVertex;
    }
    /// As DrawIndexedNullGeometry with counts read from `args`; no base effect. Device thread.
    virtual void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
    {
        (void)topology;
        (void)indexBuffer;
        (void)args;
        (void)offset;
    }

    // Miscellaneous, state transfer and render passes.
    /// Selects the eye a stereo display shows next; no base effect. Device thread.
    virtual void SetDisplayEye(int eye) { (void)eye; }
    virtual void DisplayEyeHook(int value) { (void)value; }
    /// Sets the single-pass stereo mode (0 off, 1 side by side, 2 instancing). Device thread.
    virtual void SetSinglePassStereo(int mode);
    /// Passes `argument` to the installed texture streaming service; nothing without one. Device thread.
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
    /// Starts a readback of the first kind; the base logs and marks the request failed. Device thread.
    virtual void RequestAsyncReadbackA(AsyncReadbackRequestDesc& request);
    /// Starts a readback of the second kind; the base logs and marks the request failed. Device thread.
    virtual void RequestAsyncReadbackB(AsyncReadbackRequestDesc& request);
    /// Copies the built-in values, matrices and flags into `outState`. Device thread.
    virtual void GetBuiltinParamsState(GfxBuiltinParamsState& outState) const;
    /// Restores what GetBuiltinParamsState copied. Device thread.
    virtual void SetBuiltinParamsState(const GfxBuiltinParamsState& state);
    /// Takes over another device's built-in values (the client handing over to its worker). Device thread.
    virtual void CopyBuiltinParamsFrom(const GfxDevice& other);
    /// Whether the frame waits for async commands before rendering (true in the base). Any thread.
    virtual bool ShouldSyncAtFrameRender() const { return true; }
    /// Tells the device which thread now uses it; no base effect. The new render thread.
    virtual void SetRenderThread(uint64_t threadID) { (void)threadID; }
    /// Runs `function` on `count` args (references held until done) as jobs after `dependency`. Device thread.
    virtual void ExecuteAsync(int count, GfxAsyncCommandFunction function, GfxAsyncCommandArg** args, void* userData,
                              const JobFence* dependency);
    /// Scratch memory for an async command, owned by the device until FreeAsyncScratch; null in the base. Device thread.
    virtual void* AllocAsyncScratch(size_t size)
    {
        (void)size;
        return nullptr;
    }
    /// Points `destination` at the scratch of `source`. Device thread.
    virtual void CopyAsyncScratch(void** destination, void* source) { *destination = source; }
    /// Frees scratch AllocAsyncScratch gave and nulls the pointer. Device thread.
    virtual void FreeAsyncScratch(void** scratch) { *scratch = nullptr; }
    virtual void AsyncCommandHookA() {}
    virtual void AsyncCommandHookB() {}
    /// The back end's dynamic vertex buffer; the device owns it (ReleaseDynamicVBO). Device thread.
    virtual DynamicVBO* CreateDynamicVBO() = 0;
    /// Binds the surfaces of `setup` (borrowed); called by SetRenderTargets. Device thread.
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;
    virtual int RealDeviceHookA(int value)
    {
        (void)value;
        return 1;
    }
    virtual void RealDeviceHookB(int value) { (void)value; }
    /// Binds the first subpass of `setup` and derives its load and store actions. Device thread.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    /// Binds the next subpass. Device thread.
    virtual void NextSubPassImpl();
    /// Stores the pass's attachments and unbinds it. Device thread.
    virtual void EndRenderPassImpl();
    // GPU fences and dynamic scaling, used by the fence pool and the scalable buffer manager. The base device
    // answers every fence passed and releases nothing.
    /// Records `fence` after the commands sent so far; no base effect. Device thread.
    virtual void InsertGPUFence(GPUFence* fence, int stage)
    {
        (void)fence;
        (void)stage;
    }
    /// Makes later GPU work wait for `fence`; no base effect. Device thread.
    virtual void WaitOnGPUFence(GPUFence* fence, int stage)
    {
        (void)fence;
        (void)stage;
    }
    /// Whether the GPU has passed the fence (true in the base). Any thread.
    virtual bool HasGPUFencePassed(uint64_t deviceFence)
    {
        (void)deviceFence;
        return true;
    }
    /// Frees a fence handle; no base effect. Device thread.
    virtual void ReleaseGPUFenceHandle(uint64_t deviceFence) { (void)deviceFence; }
    /// Applies a new dynamic-resolution scale record (borrowed); no base effect. Device thread.
    virtual void UpdateScalableBufferScale(const void* record) { (void)record; }
    /// Resizes a scalable surface by the given factors; no base effect. Device thread.
    virtual void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
    {
        (void)surface;
        (void)widthScale;
        (void)heightScale;
    }
    /// Starts recording for a threaded client; a no-op on back ends. Device thread.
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
