// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal graphics device (renderer 16) over our Metal-shaped layer (Platform/Metal). GfxDeviceMetalBase holds the
// render context (command buffers, encoders, active targets, bound state) and refuses buffer creation;
// GfxDeviceMetal, the class that is instantiated, adds the frame pacing, scratch buffers, GfxBuffers and the state
// caches. Every operation runs on the thread that owns the real device (main thread, or the render worker when
// rendering is threaded); only command-buffer completion handlers run on the layer's completion thread, and they
// touch nothing but the frame counters and the frame semaphore.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/MetalCompute.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Utilities/MemoryPool.h"

class BufferMetal;
class GpuProgramMetal;
struct MetalClearPrograms;
class GpuProgramParameters;
namespace metal
{
struct PipeKey;
}

/// A render surface of the Metal device: the generic record and its texture (null for surfaces that failed or whose
/// format the stand-in cannot render). Colour and depth surfaces share the record; the fields name what each uses.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    /// Colour: the (possibly multisampled) texture. Depth: the Depth32Float texture.
    metal::Ref<metal::Texture> texture;
    /// Surface flag 4: a multisampled surface rendered single-sampled at its caller's request.
    uint32_t surfaceFlags;
    /// The display surface whose screen this surface stands for (its texture is then a proxy): the device asks the
    /// shell for the drawable's texture when it first renders into it. Null for other surfaces.
    void* displaySurface;
    /// Colour: the single-sample twin a multisampled texture resolves into. Depth: the second depth texture (the
    /// depth resolve target, or the single-sample stand-in of surface flag 4).
    metal::Ref<metal::Texture> resolveTexture;
    /// Depth with stencil (depth format 2): the Stencil8 texture and its second one, as for the depth texture.
    metal::Ref<metal::Texture> stencilTexture;
    metal::Ref<metal::Texture> resolveStencilTexture;
    /// Depth: the depth format the surface was created with (0 before creation).
    int32_t depthFormat;
};

/// The active render targets with their load codes (0 load, 1 clear, 2 don't care) and store codes (0 store,
/// 1 resolve, 2 store and resolve, 3 don't care).
struct MetalTargetSurfaceSet
{
    RenderSurfaceMetal* color[kMaxColorRenderTargets];
    RenderSurfaceMetal* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint8_t colorLoad[kMaxColorRenderTargets];
    uint8_t colorStore[kMaxColorRenderTargets];
    uint8_t depthLoad;
    uint8_t depthStore;
};

/// Command buffers, encoders, targets and bound state of the device.
struct MetalRenderContext
{
    metal::Ref<metal::CommandBuffer> commandBuffer;
    metal::Ref<metal::CommandBuffer> secondaryCommandBuffer; // compute work taken through GetComputeEncoder
    /// A parallel pass: the parallel encoder, whose first sub-encoder is `renderEncoder` (the device's own draws).
    metal::Ref<metal::ParallelRenderCommandEncoder> parallelEncoder;
    metal::Ref<metal::RenderCommandEncoder> renderEncoder;
    metal::Ref<metal::ComputeCommandEncoder> computeEncoder;
    bool parallel = false;
    bool backBuffer = false; // colour attachment 0 of the current pass is the placeholder colour surface's texture
    bool hasDescriptor = false;
    metal::RenderPassDescriptor descriptor;
    // Viewport and scissor as set on the encoder (top-left origin) and as callers gave them (what the getters
    // return, so that a saved and restored rectangle is converted once).
    RectInt viewport{0, 0, 0, 0};
    RectInt scissor{0, 0, 0, 0};
    RectInt requestedViewport{0, 0, 0, 0};
    RectInt requestedScissor{0, 0, 0, 0};
    uint16_t formatKeyIndex = 0xFFFF;
    bool scissorEnabled = false;
    bool encoderOpen = false;
    // Every stencil value of the open pass is 0: its stencil was cleared to 0 when it opened and no draw since may
    // have written stencil. A clear drawn inside the pass then has no stencil to clear.
    bool stencilKnownZero = false;
    const GfxBlendState* blend = nullptr;
    const GfxRasterState* raster = nullptr;
    const GfxDepthState* depth = nullptr;
    const GfxStencilState* stencil = nullptr;
    int32_t stencilReference = -1;
    MetalTargetSurfaceSet targets{};
    MetalConstantBufferManager constantBuffers;
    MetalBufferBindings bufferBindings[MetalConstantBufferManager::kBoundStages]; // compute, vertex, fragment
    float passClearColors[kMaxColorRenderTargets][4] = {};
    float passClearDepth = 0.0f;
    uint32_t passClearStencil = 0;
    void (*endOfRenderEncoding)(void* argument) = nullptr;
    void* endOfRenderEncodingArgument = nullptr;
};

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(metal::Device& device);
    ~GfxDeviceMetalBase() override;

    // Command buffers and encoders.
    /// Chooses the command queue (the display's first) and makes sure a main command buffer exists.
    void EnsureCommandBuffer();
    /// Mode 0 commit only, 1 wait until scheduled, 2 wait until completed. Nothing without a main command buffer.
    void CommitCommandBuffer(int mode);
    void BeginRenderEncoder(const metal::RenderPassDescriptor& descriptor, bool parallel);
    void EndRenderEncoder();
    void EndComputeEncoder();
    metal::ComputeCommandEncoder* EnsureComputeEncoder();
    /// A compute encoder on the secondary command buffer, enqueued at creation: its work runs before the main
    /// command buffer of the same commit.
    metal::ComputeCommandEncoder* GetComputeEncoder();
    /// A new blit encoder on the main command buffer; callers end the render encoder first and this one after.
    metal::Ref<metal::BlitCommandEncoder> GetBlitEncoder();
    /// Opens the pass of the active targets without clears when no render encoder is open.
    void EnsureRenderEncoder();
    void EndCurrentRenderPass(bool keepTargets);

    const MetalRenderContext& GetRenderContext() const { return m_Context; }
    /// The command queue the current command buffer was taken from (null before the first).
    static metal::CommandQueue* GetCurrentCommandQueue();
    /// Someone else draws into the open pass (a native plug-in): the device no longer knows its stencil values.
    void ForgetKnownStencil() { m_Context.stencilKnownZero = false; }
    MetalConstantBufferManager& GetConstantBuffers() { return m_Context.constantBuffers; }
    metal::Device& GetMTLDevice() const { return m_Device; }
    RenderSurfaceMetal& GetPlaceholderColorSurface() { return m_PlaceholderColor; }
    RenderSurfaceMetal& GetPlaceholderDepthSurface() { return m_PlaceholderDepth; }
    /// Render encoders opened so far (tests count passes).
    int GetRenderEncoderCount() const { return m_RenderEncoderCount; }

    // GfxDevice.
    void InvalidateState() override;
    void AfterPluginCallback() override {}
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetGlobalInvertCulling(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetObjectInvertCulling(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetInvertProjectionMatrix(bool enable) override;
    bool IsRasterStateDirty() const { return m_RasterDirty; }
    bool IsDepthStencilStateDirty() const { return m_DepthStencilDirty; }
    /// The depth-stencil state the last draw looked up (tests).
    const metal::DepthStencilState* GetLastDepthStencilState() const { return m_LastDepthStencil; }
    /// Back-buffer and flipped targets take the rectangle with its origin moved from the bottom to the top left;
    /// side by side the eye's viewport stays on the encoder.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Context.requestedViewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_Context.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_Context.requestedScissor; }
    void SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override;
    /// Prepares the values of every bound program's layout from `properties` and writes them (no effect for an
    /// empty sheet).
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    /// Writes the whole buffer `name` of `size` bytes; a buffer sized per draw (below) first takes `size`.
    void UpdateConstantBuffer(int name, int size, const void* data) override;
    /// Instanced draws size their instancing buffers per draw: with an instance count the buffers `newIDs` (names)
    /// take the size of each update that follows; with 0 they go back to the size their programs declare.
    void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount) override;
    /// Opens the render encoder when none is open and binds the programs of stages 1 to 5 (null unbinds).
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                              const uint8_t* const* preparedValues) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                     int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override;
    /// Single-pass stereo draws it once per active eye side by side (mode 1), or once with twice the instances
    /// for both eyes by instancing (mode 2); statistics count the instances drawn once.
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    /// As DrawNullGeometry with `indexCount` indices of `indexBuffer` (32-bit when its stride is 4, else 16-bit)
    /// from index `firstIndex` on; statistics count the indices as vertices.
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int firstIndex) override;
    // Single-pass stereo (what the stereo block asks of the device): an eye's viewport and scissor go straight to
    // the open encoder, and the pending draw goes once per eye or with its instances doubled.
    void SetViewportForStereo(const RectInt& rect) override;
    void EnableScissorForStereo(bool enable) override;
    void SetScissorRectForStereo(const RectInt& rect) override;
    /// Draws the pending DrawBuffers or DrawNullGeometry call; a factor of 2 doubles its instance counts.
    void DrawWithInstanceFactor(int instanceFactor) override;
    /// The eye index of `eye` (both eyes: 0) into "KorvaStereoEyeIndex"; unless `onlyEyeIndex`, the stereo block
    /// of the eye (block 1 for an eye, block 0 for neither) into "KorvaStereoGlobals" piece by piece, so that
    /// unchanged pieces move nothing. Then the changed buffers are bound.
    void UpdateStereoConstants(int eye, bool onlyEyeIndex) override;
    // The device's own matrices also fill the stereo block read without stereo.
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    /// Triangles with arguments from compute buffer `argsBuffer` at `argsOffset`: read by the GPU with
    /// `hasIndirectDraw`, else read on the CPU (after any GPU write to them finished). Not counted in statistics.
    /// Side by side and by instancing drawn once per drawn eye, with that eye's constants.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    /// Arguments always read by the GPU; side by side drawn once per drawn eye.
    void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    /// The indexed form: arguments (index count, instance count, first index, base vertex, first instance) always
    /// read by the GPU; side by side drawn once per drawn eye.
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset) override;
    /// The shader system's variant goes with its GPU program (the destroy function the shader code installed).
    void DestroySubProgram(void* subProgram) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    /// No GPU work (passes resolve in their store actions): `destination` samples the source's resolve texture, or
    /// its texture when it has none, under its own texture ID.
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    /// Ends the open pass (targets kept, no mip generation) and copies level 0 of the active depth target's
    /// texture into `destination`'s texture on a blit encoder; nothing without either texture.
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    /// A surface copied under a new texture ID: its texture is registered under that ID.
    void SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID) override;
    /// Stores the surface flags; surface flag 4 is dropped without store-and-resolve while an active target renders
    /// into the surface's texture.
    void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Context.targets.depth; }
    int GetActiveRenderTargetCount() const override { return m_Context.targets.colorCount; }
    size_t GetRenderSurfaceStructSize(bool color) const override
    {
        (void)color;
        return sizeof(RenderSurfaceMetal);
    }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    /// 2D textures (dimension 2) in the formats the stand-in samples, converted into their upload formats.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    /// Writes the rectangle into `mipLevel`, converted as full uploads are.
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, GraphicsFormat format, int colorSpace) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int depth,
                              GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    /// Six square faces per level, faces `faceDataSize` bytes apart.
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    /// Each level's depth planes in turn, then the next level; always the linear pixel format.
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    /// Forgets the ID; an unknown ID changes nothing.
    void DeleteTexture(TextureID texture) override;
    /// Makes an outside `metal::Texture` the ID's texture (retained); null forgets the ID.
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override { DeleteTexture(texture); }
    void SetTextureName(TextureID texture, const char* name) override;
    /// Labels the surface's textures after `name` (" MSAA" for a multisampled surface); a resolve or single-sample
    /// twin is the same label with " resolved", a separate stencil texture takes its depth texture's label.
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    /// Makes `name` the label of a program made from source (pipeline errors name it) and of its patch kernel
    /// where functions take labels; the empty vertex program of a pass without one is left alone.
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    /// Fills the lower levels of the ID's texture from its first with the blit encoder (nothing for one level).
    void GenerateMips(TextureID texture) override;
    /// Whole textures: every slice and the levels both have; same pixel format (or a destination that cannot be
    /// rendered into) with the blit encoder, else drawn level by level with the final blit.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination, int dstElement,
                            int dstMip, int dstMipCount) override;
    /// Always with the blit encoder (the texel sizes must agree).
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int width,
                           int height, TextureID destination, int dstElement, int dstMip, int dstMipCount, int dstX,
                           int dstY) override;
    /// Levels the last blit-encoder copy copied per slice, and the region of its first level (tests).
    int GetLastCopyLevelCount() const { return m_LastCopyLevels; }
    const metal::Region& GetLastCopyRegion() const { return m_LastCopyRegion; }
    MetalTextureMap& GetTextures() { return m_Textures; }
    MetalTextureBindings& GetTextureBindings() { return *m_TextureBindings; }
    /// The pool of the asynchronous readback's data objects (tests).
    const MemoryPool& GetAsyncDataPool() const { return m_AsyncDataPool; }
    bool IsReadyToPresent() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override {}
    void FinishRendering() override {}
    /// Reads the back buffer's rectangle (origin bottom left) as RGBA32 rows, bottom row first; false when it cannot
    /// be read.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    /// Reads a rectangle of the active colour target into `image` at (destX, destY), converted into its format.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    /// Copies a rectangle of the active colour target into `destination`: a blit for the same pixel format, else
    /// the pixels read and converted into the destination's own format.
    void GrabIntoRenderTexture(RenderSurfaceBase* destination, RenderSurfaceBase* depth, int left, int bottom, int width,
                               int height) override;
    /// Sends the buffer bindings that changed to the render encoder.
    void BeforeDrawCall() override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    /// Colour slots from the non-depth attachments in order, the depth attachment as depth target, the pass's
    /// clear values; then the first sub-pass's attachment remapping.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    /// The remap words of the current sub-pass (one 4-bit field per slot); no encoder is opened or ended.
    void NextSubPassImpl() override;
    /// Both remap words back to the identity; the encoder stays open until the targets change.
    void EndRenderPassImpl() override;
    /// Input remap in the low 32 bits, colour-output remap in the high 32 bits; 0x0123456701234567 outside passes.
    uint64_t GetRemapKey() const { return m_RemapKey; }
    void* GetNativeGfxDevice() override { return &m_Device; }
    /// The ID's `metal::Texture` for a plug-in (null without one); see MetalTextureMap::GetNativeTexture.
    void* GetNativeTexturePointer(TextureID texture) override { return m_Textures.GetNativeTexture(texture); }
    /// Sets up a surface whose textures the shell or a plug-in owns (the display glue stores them afterwards):
    /// `surface` (null: one is allocated through the device with `color`, and the device's thread ownership taken
    /// and given back once) gets `id`, no flags, `dimension`, the description's size, depth and back-buffer flag,
    /// and its sample count fitted with MetalFitNativeSampleCount. Returns the surface (the caller owns an allocated
    /// one); device thread. MetalTextures.cpp.
    RenderSurfaceBase* SetupNativeRenderSurface(RenderSurfaceBase* surface, bool color, int dimension, TextureID id,
                                                const MetalNativeSurfaceDesc& description);
    /// The ID under which a surface the shell or a plug-in owns samples `texture`: the surface's ID (0 without a
    /// surface), a new ID of the device's own when a texture is given and there is none, registered with `texture`
    /// unless it stays 0. Device thread. MetalTextures.cpp.
    TextureID RegisterSurfaceNativeTexture(RenderSurfaceBase* surface, metal::Texture* texture);
    /// The device's record behind a surface handle: back-buffer records that are not the device's own stand for
    /// the placeholder surfaces; null stays null.
    RenderSurfaceMetal* GetRealRenderSurface(RenderSurfaceBase* surface) { return ToMetalSurface(surface); }
    /// Calls `callback` with event 7 and the texture's readback format, size and bytes per pixel; pixels the plug-in
    /// points `data` at are written into level 0; then event 8. Nothing without a texture.
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData) override;
    /// Runs the copies into handed-out textures that re-uploads queued; after each render encoder.
    void CopyToHandedOutTextures();

protected:
    /// The pipeline key of the bound programs and state for a draw with `declaration` and up to four `strides`;
    /// sets the pipeline, raster and depth-stencil state on the encoder. False (the draw is skipped) without a
    /// pipeline state.
    bool ApplyDrawState(VertexDeclaration* declaration, const uint32_t* strides, int streamCount, bool callBeforeDraw,
                        metal::PipeKey* outKey);
    void FlushBuffers();
    /// Draws `ranges` with the pipeline `key` was made for: the streams bound after the vertex program's buffers,
    /// rebound only when the base vertex changes; each range counts a draw call, the first a batch.
    void DrawRanges(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                    const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                    int instanceShift = 0);
    /// Draws `ranges` of a tessellated key: per range the program's patch kernel writes the control points and
    /// factors of its patches into scratch memory on the compute encoder, then the render encoder draws the
    /// patches. A program without a patch kernel draws nothing. The overlay form draws as the plain one.
    void DrawTessellatedWithOverlay(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride,
                                    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int vertexBufferCount,
                                    const DrawBuffersRange* ranges, int rangeCount, int instanceShift);
    void DrawTessellated(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                         int instanceShift);
    /// Runs `draw` once per stereo pass of an indirect draw, whose instance count cannot be doubled: outside
    /// stereo once; side by side (and by instancing with `instancedPerEye`) for the applied eye when it is drawn,
    /// then, with the eye switched and the buffers flushed, for the other one when it is drawn.
    template <class Draw> void DrawStereoPasses(bool instancedPerEye, const Draw& draw);
    /// An indirect draw whose key draws patches: logs the refusal, ends the draw and answers true.
    bool RefuseIndirectPatches(const metal::PipeKey& key, const char* draw);
    /// DrawNullGeometry and its indexed form (with an index buffer).
    void DrawNullGeometryCore(int topology, int vertexCount, int instanceCount, GfxBuffer* indexBuffer, int firstIndex);
    /// Sends the changed texture bindings of the vertex and fragment stages to the render encoder.
    void ApplyTextureBindings();
    /// Writes one program's packed values (value blocks of the global list and of each constant buffer, then
    /// texture bindings) into its constant buffers, converting to each member's type, and binds the compute buffers
    /// its buffer parameters name (BindDrawComputeBuffer).
    void ApplyPreparedValues(int stage, const GpuProgramParameters& parameters, const uint8_t* values);
    /// Binds compute buffer `id` at buffer index `index` of a draw's `stage` (1 vertex, 2 fragment); the base binds
    /// nothing (it keeps no compute buffers).
    virtual void BindDrawComputeBuffer(int stage, uint32_t id, int index)
    {
        (void)stage;
        (void)id;
        (void)index;
    }
    /// The six built-in matrices into the constant buffers of the bound programs that use them.
    void WriteBuiltinMatrices();
    /// A clear inside the open encoder: the clear programs draw a quad with `color` into the colour targets the
    /// flags name (bit 0 colour; depth and stencil take the far value and 0).
    void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color);
    /// Opens the pass of the active targets; with clear flags (bit 0 colour, 1 depth, 2 stencil) the pass clears.
    void OpenRenderEncoder(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    /// The level and slice of `texture` (a texture of `surface`) that a pass over the active targets renders into.
    void PlaceAttachment(const RenderSurfaceMetal& surface, const metal::Texture& texture, uint32_t& level,
                         uint32_t& slice) const;
    void ResetTargetsToPlaceholders();
    /// Fills the mip chains of the active colour targets whose surfaces generate them automatically.
    void GenerateTargetMips();
    /// The second depth (and stencil) texture of a depth surface rendered single-sampled under surface flag 4.
    void CreateSingleSampleDepthTextures(RenderSurfaceMetal& surface);
    /// Pixels read from a surface: rows top first, `rowBytes` apart, in `format` (whose pixels have the texture's
    /// own size).
    struct MetalPixelRead
    {
        std::vector<uint8_t> bytes;
        int width = 0;
        int height = 0;
        int rowBytes = 0;
        TextureFormat format = 0;
    };
    /// A texture copy request: textures (null: nothing is copied), elements, levels, origins, counts, size, the
    /// block width of the source format and whether the blit encoder copies (else the final blit).
    struct MetalTextureCopy
    {
        metal::Texture* source = nullptr;
        metal::Texture* destination = nullptr;
        int sourceElement = 0;
        int sourceLevel = 0;
        int destinationElement = 0;
        int destinationLevel = 0;
        uint32_t sourceX = 0;
        uint32_t sourceY = 0;
        uint32_t destinationX = 0;
        uint32_t destinationY = 0;
        int sliceCount = 1;
        int levelCount = 1;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t blockWidth = 1;
        bool direct = true;
        bool wholeVolume = false; // whole and element copies: volumes copy every depth plane of each level
    };
    MetalTextureCopy MakeTextureCopy(TextureID source, TextureID destination, bool region);
    void CopyTextureCore(const MetalTextureCopy& copy);
    /// The load actions of the active targets become load, so that the pass reopened after a read keeps them.
    void KeepTargetContents();
    /// Finishes the pass, copies the rectangle (origin bottom left unless the projection is inverted) of level 0
    /// into staging memory, commits and waits. False when the surface has no texture or the rectangle is empty, and
    /// with the restricted-buffer error for a framebuffer-only drawable.
    bool ReadPixels(RenderSurfaceBase* surface, int x, int y, int width, int height, MetalPixelRead* read);
    /// ReadPixels, then the rows bottom first into `destination`, converted into `destinationFormat`.
    bool ReadIntoImage(uint8_t* destination, int destinationRowBytes, TextureFormat destinationFormat, RenderSurfaceBase* surface,
                       int x, int y, int width, int height);
    /// The device's record for `surface`: back-buffer records that are not the device's own (the device client's,
    /// of the generic record size) map to the placeholder surfaces.
    RenderSurfaceMetal* ToMetalSurface(RenderSurfaceBase* surface);
    void SetFullTargetViewport();

    metal::Device& m_Device;
    MetalRenderContext m_Context;
    RenderSurfaceMetal m_PlaceholderColor{};
    RenderSurfaceMetal m_PlaceholderDepth{};
    RenderSurfaceBase* m_BaseBackBufferColor = nullptr;
    RenderSurfaceBase* m_BaseBackBufferDepth = nullptr;
    bool m_SRGBWrite = false;
    bool m_GlobalInvertCulling = false;
    bool m_ObjectInvertCulling = false;
    bool m_Wireframe = false;
    int m_ForceCullMode = -1;
    int m_RenderEncoderCount = 0;
    GpuProgramMetal* m_Programs[6] = {};
    const GpuProgramParameters* m_Parameters[6] = {};
    metal::RenderPipelineState* m_CurrentPipeline = nullptr;
    const metal::DepthStencilState* m_LastDepthStencil = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    uint64_t m_RemapKey = 0x0123456701234567ull;
    // The constant buffers an instanced draw sizes for its instance count (names).
    std::vector<int32_t> m_PerDrawSizedBuffers;
    bool m_InstallingPass = false; // BeginRenderPass is installing its targets
    // The draw the stereo block dispatches (DrawWithInstanceFactor): DrawBuffers' arguments, or a null-geometry
    // draw (no declaration) with the instances its draws used.
    struct PendingDraw
    {
        GfxBuffer* indexBuffer = nullptr;
        uint32_t indexStride = 0;
        GfxBuffer* const* vertexBuffers = nullptr;
        const uint32_t* strides = nullptr;
        int vertexBufferCount = 0;
        const DrawBuffersRange* ranges = nullptr;
        int rangeCount = 0;
        VertexDeclaration* declaration = nullptr;
        bool nullGeometry = false; // indexed when indexBuffer is set, from index firstIndex
        int firstIndex = 0;
        int topology = 0;
        int vertexCount = 0;
        int instanceCount = 0;
        int drawnInstances = 0;
    };
    PendingDraw m_PendingDraw;
    std::unique_ptr<MetalClearPrograms> m_ClearPrograms; // made by the first in-pass clear
    MetalTextureMap m_Textures;
    int m_LastCopyLevels = 0;
    metal::Region m_LastCopyRegion{};
    std::unique_ptr<MetalTextureBindings> m_TextureBindings;
    // The asynchronous readback's data objects, one 16-byte block each; used on the device's thread only.
    MemoryPool m_AsyncDataPool{kMemGfxDevice, false, "AsyncDataPool", 16, 4096, 16};
};

/// The device of the process; created by CreateGfxDeviceMetal.
class GfxDeviceMetal final : public GfxDeviceMetalBase
{
public:
    static constexpr int kBufferedFrames = 4;

    explicit GfxDeviceMetal(metal::Device& device);
    ~GfxDeviceMetal() override;

    // Frame.
    void PresentFrame() override;
    void FlushCommands() override;
    void FinishRendering() override;
    /// Waits for a frame slot, hands the frame's command buffer a completion handler that records the frame and
    /// returns the slot, and commits it without waiting.
    void CommitFrame();
    /// Frame index + 1, command buffer, back-buffer surfaces and the per-frame resets.
    void StartNextFrame();

    // Buffers.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    // Asynchronous readback: the copy goes into a shared staging buffer at the end of the command buffer, which is
    // committed; its completion handler converts the data into the destination and sets the status to 0.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    /// Refused requests leave the status at 0x7FFFFFFF; buffers are read from their data (after the counter).
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc) override;
    /// With `wait`, yields until a pending request completed; otherwise returns at once.
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    using GfxDeviceMetalBase::SubmitAsyncReadback;
    using GfxDeviceMetalBase::UpdateAsyncReadbackData;
    /// Draws the items of `batch` with the bound programs (the batch's arrays are borrowed, its items array is
    /// freed here). An item without a pipeline state is skipped, one error for each pipeline key; the items after
    /// it still take their own ranges, texture records, data and meshes.
    void DrawBatch(const ::DrawBatch& batch) override;
    /// A MetalDynamicVBO over the general scratch buffer.
    DynamicVBO* CreateDynamicVBO() override;

    // Compute (MetalCompute.cpp). A program blob is kernel source (a library with the section "computeMain")
    // followed by the thread-group size as three 32-bit words. Per dispatch: SetComputeProgram,
    // UpdateComputeConstantBuffers, UpdateComputeResources, then a dispatch, which ends the compute encoder.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override;
    /// As CreateComputeProgram; `name` (may be null) labels the function and names the program in messages.
    MetalComputeProgram* CreateComputeProgramNamed(const uint8_t* code, size_t size, const char* name);
    /// Erases the program's pipeline from the cache; the handle becomes null.
    void DestroyComputeProgram(ComputeProgram*& program) override;
    /// Ends the render pass (targets kept), opens a compute encoder on the frame command buffer and forgets the
    /// cached state; null does nothing.
    void SetComputeProgram(ComputeProgram* program) override;
    /// Entries with a bind index (`bindings`, 32-bit each) become the compute stage's constant buffers, filled
    /// from `data`; nothing without any.
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data, size_t dataSize,
                                      const uint32_t* offsets, const uint32_t* sizes, const void* bindings) override;
    /// `resources`: a ComputeShaderKernelState (texture slot and sampler slot per texture, buffer index per buffer,
    /// random-write targets with bit 31 of their flags for textures).
    void UpdateComputeResources(const void* resources) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    /// Counts read by the GPU with `hasIndirectDraw`, else on the CPU after any GPU write to them finished; both
    /// at the counter offset + `offset`. An unknown buffer dispatches nothing.
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset) override;
    /// Also forgets the active compute program and the compute pipeline last set.
    void InvalidateState() override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        m_RandomWriteTargets.SetTexture(index, texture.m_ID);
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        m_RandomWriteTargets.SetBuffer(index, buffer.m_ID);
    }
    void ClearRandomWriteTargets() override { m_RandomWriteTargets.Clear(); }
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteTargets.highest != -1; }
    const MetalRandomWriteTargets& GetRandomWriteTargets() const { return m_RandomWriteTargets; }
    /// Binds the random-write targets for the fragment stage, then the draw's textures, constants and buffers.
    void BeforeDrawCall() override;
    void BindDrawComputeBuffer(int stage, uint32_t id, int index) override { BindComputeBuffer(id, stage, index, false); }
    /// The cached pipeline of `key`, built on a miss (a failed build is cached as null); a key with a stage-input
    /// layout gets the stage-input description it lays out.
    metal::ComputePipelineState* GetComputePipeline(const MetalComputePipelineKey& key, metal::Function* function);
    /// Also erases the stage-input pipelines of the program from the compute pipeline cache.
    void DestroyGpuProgram(GpuProgram* program) override;
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }

    /// The compute buffer registered under `id`, or null.
    BufferMetal* FindComputeBuffer(ComputeBufferID id) const;
    void RegisterComputeBuffer(uint32_t id, BufferMetal* buffer) { m_ComputeBuffers[id] = buffer; }
    void UnregisterComputeBuffer(uint32_t id) { m_ComputeBuffers.erase(id); }

    MetalFrameCounters& GetFrameCounters() { return m_FrameCounters; }
    CappedSemaphore& GetFrameSemaphore() { return m_FrameSemaphore; }
    MetalScratchBuffer& GetScratchBuffer() { return *m_ScratchBuffer; }
    MetalScratchBuffer& GetTessellationScratchBuffer() { return *m_TessellationScratchBuffer; }
    MetalRetiredScratchRecords& GetRetiredScratchRecords() { return m_RetiredScratchRecords; }
    MetalStateDescriptions& GetStateDescriptions() { return *m_StateDescriptions; }
    MetalDepthStencilCache& GetDepthStencilCache() { return m_DepthStencilCache; }
    MetalRenderTargetFormatRegistry& GetRenderTargetFormatRegistry() { return m_FormatRegistry; }

private:
    struct ComputePipelineEntry
    {
        metal::Ref<metal::Function> function; // the key's function, owned by the entry
        metal::Ref<metal::ComputePipelineState> state;
    };
    /// Binds the active program's pipeline on the compute encoder (the open one, else one on the secondary command
    /// buffer); null without an active program.
    metal::ComputeCommandEncoder* BindActiveComputePipeline();
    /// The compute encoder with `program`'s pipeline set (only when it changed); null without a program.
    metal::ComputeCommandEncoder* ComputeEncoderWithPipeline(MetalComputeProgram* program);
    /// Binds compute buffer `id` at `index` of `stage` (0 compute, 2 fragment), stamped with the frame; a
    /// random-write binding marks it written by the frame command buffer.
    void BindComputeBuffer(uint32_t id, int stage, int index, bool randomWrite);
    /// Sends the compute stage's changed buffer bindings to `encoder`.
    void FlushComputeBuffers(metal::ComputeCommandEncoder& encoder);

    std::map<MetalComputePipelineKey, ComputePipelineEntry> m_ComputePipelines;
    std::vector<metal::PipeKey> m_ReportedBatchFailures; // keys whose skipped batch items were logged
    MetalComputeProgram* m_ActiveComputeProgram = nullptr;
    metal::ComputePipelineState* m_LastComputePipeline = nullptr;
    MetalRandomWriteTargets m_RandomWriteTargets;
    MetalFrameCounters m_FrameCounters;
    MetalRetiredScratchRecords m_RetiredScratchRecords;
    MetalRenderTargetFormatRegistry m_FormatRegistry;
    MetalDepthStencilCache m_DepthStencilCache;
    VertexDeclarationCacheMetal m_VertexDeclarations;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    std::unique_ptr<MetalStateDescriptions> m_StateDescriptions;
    CappedSemaphore m_FrameSemaphore{kBufferedFrames};
    std::unique_ptr<MetalScratchBuffer> m_ScratchBuffer;
    std::unique_ptr<MetalScratchBuffer> m_TessellationScratchBuffer;
};

/// Initialises rendering through the shell (the headless shell when none is installed), fills the capabilities
/// and creates the device; null when the shell has no Metal device. Main thread.
GfxDeviceMetal* CreateGfxDeviceMetal();
/// Copies `width` x `height` pixels between rows `sourceRowBytes` and `destinationRowBytes` apart (negative: rows
/// walked upwards), converting among RGBA32, BGRA32, RGBAHalf, RGBAFloat, RG16 and R8; false with an error for
/// other formats.
bool MetalConvertPixelRows(TextureFormat sourceFormat, const uint8_t* source, ptrdiff_t sourceRowBytes,
                           TextureFormat destinationFormat, uint8_t* destination, ptrdiff_t destinationRowBytes, int width,
                           int height);
/// The TextureFormat pixels of `format` are read back in: one of the texture's own pixel size.
TextureFormat MetalReadbackTextureFormat(metal::PixelFormat format);
/// Whether copies and grabs from another format draw into `format` (the platform's renderable colour formats).
bool MetalIsRenderable(metal::PixelFormat format);
/// The process's Metal device, or null.
GfxDeviceMetal* GetMetalDevice();
/// The device's current frame command buffer, or null when none is open.
metal::CommandBuffer* KorvaCurrentMTLCommandBuffer();
/// Registers the factory of renderer 16 with device creation and the plug-in interface table.
void RegisterGfxDeviceMetal();
