// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: the graphics device over OpenGL ES 2.0 and 3.x (renderer kinds 8 and 11; the desktop GL levels,
// kind 17, share the code). Every GL call goes through GLESApi; capabilities come from GraphicsCaps and GLESCaps.
// Always direct: one thread owns the context and calls the device. No GL or EGL types in this header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"

class BufferGLES;
class TransformFeedbackSkinnerGLES;
class GpuProgramParameters;
class GlslGpuProgramGLES;
class DataBufferGLES;
struct TextureGLES;

// The GL form of a blend state: the description, then per target the four GL factors, the two equations and a
// needs mask (bit 0 min/max, bit 1 advanced), and whether blending is needed at all.
struct GLBlendStateGLES
{
    GfxBlendState description;
    uint16_t gl[kMaxColorRenderTargets][7];
    uint8_t blendingNeeded;
};
GLBlendStateGLES TranslateBlendState(const GfxBlendState& description);
GLStencilStateGLES TranslateStencilState(const GfxStencilState& description);

struct GLDepthStateGLES
{
    GfxDepthState description;
    uint16_t glFunc;
};

// The vertex layout of a declaration: per channel its stream, offset, format and dimension.
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& channels) : VertexDeclaration(channels), m_Channels(channels) {}
    VertexChannelsInfo m_Channels;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override;
    void DestroyAll();

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::vector<VertexDeclaration*> m_Created;
};

// One native context the device has rendered with: its framebuffers and default vertex array.
struct ContextGLES
{
    ContextGLES(GfxDeviceGLES& device, GLESApi& api, void* handle);
    void* handle;
    FrameBufferGLES frameBuffer;
    GLContextObject defaultVertexArray{0, kNoGLContext};
};

class ContextManagerGLES
{
public:
    explicit ContextManagerGLES(GfxDeviceGLES& device) : m_Device(device) {}
    /// The value 1 stands for the context the shell made current.
    ContextGLES* MakeCurrent(GLESApi& api, void* context);
    ContextGLES* GetCurrent() const { return m_Current; }
    FrameBufferGLES& GetCurrentFrameBuffer() const { return m_Current->frameBuffer; }
    GLContextObject GetValidDefaultVertexArray(GLESApi& api);
    /// Lets every context other than the current one forget a surface that is being destroyed.
    void ForgetSurface(RenderSurfaceBase* surface);
    /// After a context loss: forgets every context's framebuffers and blit resources and hands each default
    /// vertex array to the vertex-array shadow; no context is current afterwards.
    void DestroyContextObjects(GLESApi& api);

private:
    GfxDeviceGLES& m_Device;
    std::map<void*, std::unique_ptr<ContextGLES>> m_Contexts;
    void* m_CurrentHandle = kNoGLContext;
    ContextGLES* m_Current = nullptr;
    void* m_MasterHandle = kNoGLContext;
    ContextGLES* m_Master = nullptr;
};

// A uniform-block buffer of the device's constant-buffer list.
struct ConstantBufferGLES
{
    uint64_t id; // low half the name id, high half the size
    std::vector<uint8_t> data;
    DataBufferGLES* buffer = nullptr;
    int16_t binding = -1;
    bool dirty = true;
    int32_t variants[2] = {-1, -1}; // list indices of the buffers bound in its place for the left and right eye
};

class GfxDeviceGLES : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;
    /// Creates the master context for the level (shell), loads GL and detects the capabilities; false when the
    /// shell could not make a context.
    bool Init(int level);

    // Lifetime and frame.
    void InvalidateState() override;
    void BeforePluginCallback() override;
    void AfterPluginCallback() override;
    int GetContextLevel() const override;
    void SetInvertProjectionMatrix(bool enable) override { (void)enable; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsReadyToPresent() const override { return true; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    void FlushCommands() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetWireframe(bool enable) override { (void)enable; }
    bool GetWireframe() const override { return false; }
    void BeginRecording() override {}

    // States.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetGlobalInvertCulling(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetObjectInvertCulling(bool enable) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Textures and programs.
    void SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override;
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                              const uint8_t* const* preparedValues) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(void* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int name, int size, const void* data) override;
    void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;

    // Matrices.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    // The device's own view and projection also fill the stereo block read without stereo (SinglePassStereoGLES.cpp).
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;

    // Buffers and draws.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;
    void BeforeDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                     int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int baseVertex) override;

    // Render surfaces and targets.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    size_t GetRenderSurfaceStructSize(bool color) const override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID) override;
    void SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void GenerateMips(TextureID texture) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;

    // Texture uploads and copies.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, GraphicsFormat format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int depth,
                              GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int width,
                           int height, TextureID destination, int dstElement, int dstMip, int dstMipCount, int dstX,
                           int dstY) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    // Sparse textures and plug-in texture updates (SparseTexturesGLES.cpp, TexturesGLES.cpp).
    SparseTextureTileSize CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                              int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize) override;
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData) override;

    // Debug names (labels when the driver offers them).
    void SetTextureName(TextureID texture, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Single-pass stereo: the stereo blocks and eye indices are constant buffers of the list; a stereo buffer binds
    // its per-eye variant while an eye is drawn (SinglePassStereoGLES.cpp).
    void SetViewportForStereo(const RectInt& rect) override;
    void EnableScissorForStereo(bool enable) override;
    void SetScissorRectForStereo(const RectInt& rect) override;
    void UpdateStereoConstants(int eye, bool onlyEyeIndex) override;
    void DrawWithInstanceFactor(int instanceFactor) override;
    void RegisterStereoConstantBlock(int slot, int32_t name, int size, const void* data) override;
    void UploadStereoBlock(int block, const void* data) override;
    void UploadStereoMatrix(int block, uint32_t offset, const Matrix4x4f& matrix) override;
    void UploadStereoVector(int block, uint32_t offset, const float vector[4]) override;
    void RegisterStereoConstantBuffer(int32_t leftName, int32_t rightName, int32_t sharedName, int size) override;
    void SetBothStereoScissorRects(const RectInt rects[2]) override;
    /// List index of a stereo slot's constant buffer, -1 before it was registered.
    int GetStereoConstantBufferIndex(int slot) const { return m_StereoBufferIndices[slot]; }

    // Compute (contexts with compute: ES 3.1 and desktop 4.3 levels) and transform-feedback skinning. Compute
    // programs take GLSL source text; ResolveComputeProgramResources reflects the linked program into the kernel's
    // lists with the program's bind points, and UpdateComputeResources binds a ComputeShaderKernelState's inputs
    // at the bind points it carries (textures with their sampler setting, buffers with their counter placement).
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int count, uint32_t* ids) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data, size_t dataSize,
                                      const uint32_t* offsets, const uint32_t* sizes, const void* bindings) override;
    void SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeShaderParam>& valueParams, bool updateOnly) override;
    void UpdateComputeResources(const void* resources) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteTargets.HasActive(); }
    GfxBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData) override;
    void SkinOnGPU(const void* skinData) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset) override;
    /// Binds a compute buffer as storage buffer `binding`; `written` stamps it as written by the next use.
    /// A counter placement (low 32 bits the atomic-counter binding, high 32 bits the byte offset in the shared
    /// counter buffer; negative halves: none) binds the buffer's counter too.
    void BindComputeBuffer(ComputeBufferID id, int binding, bool markUsed, bool written,
                           uint64_t counterPlacement = ~uint64_t{0});
    /// Binds a texture as a write-only image; sRGB textures need a texture view (nothing is bound without one).
    void BindImageTexture(TextureID texture, int unit);
    ComputeBarrierStateGLES& GetComputeBarriers() { return m_Barriers; }

    // OpenGL ES specifics.
    GLESApi& GetApi() { return m_Api; }
    ContextManagerGLES& GetContextManager() { return *m_ContextManager; }
    FrameBufferGLES& GetFrameBuffer() { return m_ContextManager->GetCurrentFrameBuffer(); }
    /// Registers the context current on this thread (1: the master) and makes its back buffer current.
    void UpdateBackBuffer(void* context);
    /// The device's program bind: GL program, patches, clip distances; marks the world matrices dirty.
    void UseProgram(uint32_t program, bool usesPatches, int patchVertices, uint32_t clipMask);
    /// Binds a texture on a unit with a packed sampler setting (-1 none); "OpenGL Error: Invalid texture unit!" past
    /// the caps' unit count.
    void BindTextureToUnit(uint32_t name, uint32_t target, int unit, int samplerSetting);
    /// Sets up the vertex attributes of a declaration for the channels of `channelMask`: the n-th channel of the mask
    /// gets location n. A channel whose stream index equals `vertexBufferCount` reads the device's default vertex
    /// buffer (sized for `defaultVertexCount` vertices; 0 leaves such channels unbound). Locations past the
    /// device's attribute count are not bound and print a console warning. Unused locations from 1 on are disabled.
    void SetupVertexAttributes(uint32_t channelMask, VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                               const uint32_t* strides, int vertexBufferCount, int baseVertex, int defaultVertexCount);
    /// Logs (once) when the active program's geometry stage expects another topology than `topology`.
    void CheckGeometryTopology(int topology) const;
    /// Draws a texture into the current target with a blit program; offset and scale of the texture coordinates.
    void BlitTexture(BlitProgramGLES& blit, TextureID texture, const float offsetAndScale[4]);
    /// Blits a source rectangle of a texture into a destination rectangle of the current target.
    void BlitTextureRect(BlitProgramGLES& blit, int sourceWidth, int sourceHeight, TextureID texture, int x, int y, int width,
                         int height, const RectInt& destination);
    /// Binds variants of the bound states for a clear: all write masks on, depth write on, stencil write mask 255.
    void BindClearStates(bool color, bool depth, bool stencil);
    const GLBlendStateGLES* GetBoundBlendState() const { return m_BoundBlend; }
    const GLDepthStateGLES* GetBoundDepthState() const { return m_BoundDepth; }
    GlslGpuProgramGLES* GetActiveProgram() const { return m_ActiveProgram; }
    int GetInstancingArraySize() const { return m_InstancingArraySize; }
    std::vector<ConstantBufferGLES>& GetConstantBuffers() { return m_ConstantBuffers; }
    /// Index of the constant buffer with the id, created when missing (with data or zeroed).
    int FindOrCreateConstantBuffer(uint64_t id, const void* data, size_t size);
    void WriteConstantBuffer(int index, size_t offset, const void* data, size_t size);
    void SetDefaultRenderTargetDontCareClear(bool enable) { (void)enable; }

private:
    /// A render buffer's storage for a surface: refused above the device's maximum size, deleted again when GL reports
    /// an error; either logs one error and returns false.
    /// A multisampled 2D surface that shaders sample multisampled gets multisampled texture storage (no resolve).
    bool IsMultisampledTextureSurface(const RenderSurfaceBase& surface) const;
    bool CreateMultisampledTextureStorage(TextureGLES& texture, const RenderSurfaceBase& surface, uint32_t internalFormat,
                                          GraphicsFormat format);
    bool CreateRenderBufferStorage(RenderSurfaceGLES& surface, uint32_t internalFormat, int width, int height, int samples);
    const GLBlendStateGLES* FindOrInsertBlend(const GLBlendStateGLES& state);
    const GLDepthStateGLES* FindOrInsertDepth(const GfxDepthState& state);
    const GLStencilStateGLES* FindOrInsertStencil(const GfxStencilState& state);
    const GfxRasterState* FindOrInsertRaster(const GfxRasterState& state);
    void ApplyBlendState(const GLBlendStateGLES* state, int targetCount);
    void ApplyRasterState(const GfxRasterState* state);
    void ApplyFrontFace();
    void EvaluateSRGBWrite();
    /// Clears the mirror-once capability when GL refuses the wrap mode: some drivers list the extension but accept
    /// the mode only at desktop levels.
    void VerifyMirrorOnceWrap();
    void ResetDeviceState();
    void UploadBuiltinMatrices();
    void UpdateConstantBuffersForDraw(int eye, bool skipSharedVariants);
    void DrawRanges(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                    int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                    int instanceFactor);
    /// True when the current colour source is multisampled and must be resolved before reading.
    bool NeedsResolve(const RenderSurfaceBase* source);
    /// A single-sample copy of the current (multisampled) target, bound for reading until it is finished.
    struct ResolvedCopyGLES
    {
        uint32_t renderBuffer = 0;
        GLContextObject framebuffer{0, kNoGLContext};
    };
    ResolvedCopyGLES MakeResolvedCopy(GraphicsFormat format, int width, int height);
    void FinishResolvedCopy(ResolvedCopyGLES& copy);
    void CountDraw(int topology, uint32_t count, uint32_t vertexCount, uint32_t instances, bool firstRange);
    /// Stamps the buffers a draw read with this frame (the index and vertex buffers given and every bound constant
    /// buffer), so that none of them is rewritten in place while the GPU may still read it.
    void MarkDrawBuffersUsed(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int vertexBufferCount);
    struct ComputeBufferEntry
    {
        BufferGLES* buffer;
        ComputeBufferGLES record;
    };
    /// The compute record of an id with its GL names brought up to date; null for unknown ids.
    ComputeBufferEntry* FindComputeBuffer(uint32_t id);
    /// Binds a compute buffer through its buffer texture (made on first need) for a texture or image code; false
    /// without buffer textures on this context.
    bool BindBufferTexture(ComputeBufferEntry& entry, uint32_t code, bool written);
    static constexpr GraphicsFormat kBufferTextureFormat = 49; // R32 SFloat
    /// After compute or skinning used GL directly: the draw program and texture unit 0 are bound again.
    void AfterForeignProgramUse();
    void ReleaseComputeAndSkinning();
    /// A deleted buffer leaves the compute records and the queued skinning destinations.
    void ForgetComputeAndSkinningBuffer(GfxBuffer* buffer);
    /// Last step of BeforeDrawCall: random-write targets of pixel shaders, then the pending barriers of the draw.
    void BindDrawRandomWriteTargetsAndBarriers();

    GLESApi m_Api;
    RenderSurfaceBase* m_BaseBackBufferColor;
    RenderSurfaceBase* m_BaseBackBufferDepth;
    std::unique_ptr<ContextManagerGLES> m_ContextManager;
    VertexDeclarationCacheGLES m_VertexDeclarations;

    // Device state.
    std::map<std::vector<uint8_t>, std::unique_ptr<GLBlendStateGLES>> m_BlendCache;
    std::map<std::vector<uint8_t>, std::unique_ptr<GLDepthStateGLES>> m_DepthCache;
    std::map<std::vector<uint8_t>, std::unique_ptr<GLStencilStateGLES>> m_StencilCache;
    std::map<std::vector<uint8_t>, std::unique_ptr<GfxRasterState>> m_RasterCache;
    const GLBlendStateGLES* m_BoundBlend = nullptr;
    const GLDepthStateGLES* m_BoundDepth = nullptr;
    const GLStencilStateGLES* m_BoundStencil = nullptr;
    const GfxRasterState* m_BoundRaster = nullptr;
    const GfxRasterState* m_EngineRaster = nullptr;
    int m_BoundStencilRef = -1;
    const GLDepthStateGLES* m_NoDepthState = nullptr;
    const GLBlendStateGLES* m_NoColorBlendState = nullptr;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_ObjectInvertCulling = false;
    bool m_GlobalInvertCulling = false;
    int m_ForceCullMode = -1;
    bool m_RequestedSRGBWrite = false;
    int m_SRGBWriteInGL = -1;
    int m_TargetWithoutSRGB = -1;
    struct TextureUnitRecord
    {
        uint32_t name;
        int32_t sampler;
        uint32_t target;
    };
    TextureUnitRecord m_Units[64];
    uint32_t m_Samplers[512] = {};
    bool m_WorldMatricesDirty = true;

    // Programs and constants.
    GlslGpuProgramGLES* m_ActiveProgram = nullptr;
    const GpuProgramParameters* m_ActiveParameters = nullptr;
    int m_ProgramBindingCounter = 0;
    int m_InstancingArraySize = 0;
    std::vector<ConstantBufferGLES> m_ConstantBuffers;
    int m_StereoBufferIndices[kStereoSlotCount] = {-1, -1, -1, -1, -1};
    std::vector<uint8_t> m_PreparedValues;
    // The draw the stereo block dispatches (DrawWithInstanceFactor).
    struct PendingDraw
    {
        GfxBuffer* indexBuffer;
        uint32_t indexStride;
        GfxBuffer* const* vertexBuffers;
        const uint32_t* strides;
        int vertexBufferCount;
        const DrawBuffersRange* ranges;
        int rangeCount;
        VertexDeclaration* declaration;
    };
    PendingDraw m_PendingDraw{};

    // Compute and skinning.
    ComputeBarrierStateGLES m_Barriers;
    RandomWriteTargetsGLES m_RandomWriteTargets;
    std::unique_ptr<AtomicCounterSlotsGLES> m_CounterSlots;
    // Surfaces aliasing another surface's GL objects, beyond the first, by the objects' key (the GL texture or, for
    // render-buffer surfaces, the render buffer): the objects are freed with the last surface that uses them.
    std::map<uint64_t, int> m_SurfaceAliases;
    std::map<uint32_t, ComputeBufferEntry> m_ComputeBuffers;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    std::unique_ptr<TransformFeedbackSkinnerGLES> m_Skinner;
    std::vector<BufferGLES*> m_SkinDestinations;   // written by the queued skinning jobs
    uint32_t m_DrawBarrierMask = kBarrierMaskDraw; // the barrier types the next draw waits on (indirect draws widen it)
};

/// The factory of renderers 8, 11 and 17: null when the shell has no context or the level is unknown.
GfxDeviceGLES* CreateGfxDeviceGLES(GfxDeviceRenderer renderer);
void DestroyGfxDeviceGLES(GfxDeviceGLES* device);
/// Registers the factory for renderers 8, 11 and 17 and the GLSL program factory.
void RegisterGfxDeviceGLES();
/// " <OpenGL ES 3.0>" and the other level names of the start-up line.
const char* GetContextLevelName(int level, bool clamped);
/// The level the device asks for: 8 gives 1, 17 gives 12, 11 the shell's API value - 1 (2..5), else 4.
int GetRequestedContextLevel(GfxDeviceRenderer renderer);
/// The GLSL level global: the requested level, written before detection may lower it.
int GetGLSLRequestedLevel();
