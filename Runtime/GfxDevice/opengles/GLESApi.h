// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GLESApi: the OpenGL ES device's one gateway to GL. It holds the entry-point table (looked up by name once the
// context exists), a shadow of the GL state the device binds so that calls that change nothing are skipped, and
// thin wrappers that add redundancy checks, per-context object checks, error reporting and compile/link logs.
// gGL names the device's instance; device code without a device reference (buffers, programs) calls through it.
// Render thread only (the thread that owns the context); no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"
#include "Runtime/Utilities/BasicString.h"

// The table of entry points; a null member is a function the process does not provide.
struct GLESFunctions
{
#define KORVA_GLES_DECLARE_ENTRY(name, ret, params) ret(*name) params = nullptr;
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_DECLARE_ENTRY)
#undef KORVA_GLES_DECLARE_ENTRY
};

// The context-level numbers of the layer: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack,
// 5 to 12 desktop GL 3.2 to 4.5.
enum GLContextLevel : int
{
    kGLContextNone = 0,
    kGLContextES20 = 1,
    kGLContextES30 = 2,
    kGLContextES31 = 3,
    kGLContextES31AEP = 4,
    kGLContextGL32 = 5,
    kGLContextGL45 = 12,
};
inline bool IsGLESLevel(int level)
{
    return level >= 1 && level <= 4;
}
inline bool IsDesktopGLLevel(int level)
{
    return level >= 5 && level <= 12;
}

// Shadowed GL capabilities, by bit of the enabled-capabilities mask.
enum GLESCapability : int
{
    kGLCapBlend = 0,
    kGLCapCullFace = 1,
    kGLCapDebugOutput = 2,
    kGLCapDebugOutputSynchronous = 3,
    kGLCapDepthTest = 4,
    kGLCapDither = 5,
    kGLCapFramebufferSRGB = 6,
    kGLCapLineSmooth = 7,
    kGLCapMultisample = 8,
    kGLCapPolygonOffsetFill = 9,
    kGLCapPolygonOffsetLine = 10,
    kGLCapRasterizerDiscard = 11,
    kGLCapSampleAlphaToCoverage = 12,
    kGLCapScissorTest = 13,
    kGLCapStencilTest = 14,
    kGLCapTextureCubeMapSeamless = 15,
    kGLCapProgramPointSize = 16,
    kGLCapDepthClamp = 17,
    kGLCapCount = 18,
};

// Buffer targets of the layer: the generic bindings 0 element array, 1 array, 2 copy write, 3 copy read,
// 4 dispatch indirect, 5 draw indirect.
enum GLESBufferTarget : int
{
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferDispatchIndirect = 4,
    kGLBufferDrawIndirect = 5,
    kGLBufferTargetCount = 6,
};

// The value that marks a per-context object record as belonging to no context.
inline void* const kNoGLContext = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeaddeaddeaddeadull));

// A GL object that belongs to one context (framebuffers, vertex arrays).
struct GLContextObject
{
    uint32_t name = 0xFFFFFFFFu;
    void* context = kNoGLContext;
    bool operator==(const GLContextObject& other) const { return name == other.name && context == other.context; }
};

// The GL form of a stencil description: the twelve description bytes, then eight GL values (front compare, pass,
// fail, depth-fail, back compare, pass, fail, depth-fail).
struct GLStencilStateGLES
{
    uint8_t description[12];
    uint16_t gl[8];
};

// One vertex attribute as last set (stride -1 = unknown).
struct GLVertexAttributeRecord
{
    uint32_t buffer = 0;
    uint16_t format = 0;
    uint8_t dimension = 0;
    uint32_t stride = 0xFFFFFFFFu;
    uintptr_t offset = 0;
};

class GLESApi
{
public:
    static constexpr int kMaxTextureUnits = 32;
    static constexpr int kMaxUniformBufferBindings = 64;
    static constexpr int kMaxVertexAttributes = 15;
    static constexpr int kMaxStorageBindings = 24;
    static constexpr int kMaxAtomicCounterBindings = 8;
    static constexpr int kMaxTransformFeedbackBindings = 4;

    GLESApi();
    ~GLESApi();
    GLESApi(const GLESApi&) = delete;
    GLESApi& operator=(const GLESApi&) = delete;

    // Start-up.
    using GLProcAddressLookup = void* (*)(const char* name);
    /// Fills the table's core names through `lookup` (GetGLProcAddress; before any context exists). False, with one
    /// error line naming them, when an OpenGL ES 2.0 name every level calls is missing: the device must not start.
    bool LoadCoreEntryPoints(GLProcAddressLookup lookup);
    /// Records the current context, publishes gGL, loads the extension entry points for the requested level and
    /// detects the capabilities, which may lower the level (written back). The core names are loaded already.
    void Init(int& level);
    /// Fills the extension names of the table for a level (only when the extension is listed).
    void LoadEntryPoints(int level);
    /// Whole-name extension test at the caps' level ("no-extensions" answers false for every name).
    bool QueryExtension(const char* name) const;
    core::string GetExtensionsString() const;
    /// glGetString of GL_VENDOR + index (0 vendor, 1 renderer, 2 version, 3 extensions); empty for null.
    const char* GetDriverString(int index) const;
    int GetInteger(uint32_t name) const;
    /// Drains glGetError, logging each error (at most eleven); true only when there was none.
    bool CheckErrors(const char* prefix, const char* file, int line);
    /// Puts GL and the shadow into the known default state (see the README's list of steps).
    void ResetState(const GLContextObject& defaultFramebuffer, const GLContextObject& defaultVertexArray);
    bool SetCurrentContext(void* context);
    void* GetCurrentContext() const { return m_CurrentContext; }
    /// 0 glFlush, 1 glFinish.
    void Submit(int mode);
    void LogDebugMessage(const char* text);
    /// Object kind 0 buffer, 9 framebuffer (and the other GL object kinds of the translation table).
    void SetObjectLabel(int kind, uint32_t name, const char* text);

    // Fixed-function state (shadowed).
    void Enable(GLESCapability capability);
    void Disable(GLESCapability capability);
    bool IsEnabled(GLESCapability capability) const { return (m_EnabledCaps & (1u << capability)) != 0; }
    /// 0 off, 1 front, 2 back.
    void SetCullMode(int mode);
    void SetStencilState(const GLStencilStateGLES* state, int reference);
    void SetPolygonMode(bool wireframe);
    void SetClipDistances(uint32_t mask);

    // Programs and shaders. Stage codes: 0 vertex, 1 hull, 2 domain, 3 geometry, 4 fragment, 5 compute.
    uint32_t CompileShader(int stage, const char* source);
    bool CheckShader(uint32_t& shader);
    bool CheckProgram(uint32_t& program);
    uint32_t CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    void DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment);
    void UseProgram(uint32_t program, bool usesPatches);
    uint32_t GetCurrentProgram() const { return m_CurrentProgram; }
    void DeleteShader(uint32_t& shader);
    void DeleteProgram(uint32_t& program);
    /// Lets the driver free what its shader compiler keeps between compiles, when something was compiled since the
    /// last call; the next compile builds it again. True when it did.
    bool ReleaseShaderCompiler();

    // Draws and clears (engine topologies; a quad topology is refused).
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexSize);
    /// Mask of GL clear bits; nothing for an empty mask.
    void Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth);

    // Buffers (engine buffer targets above).
    uint32_t CreateBuffer(int target, size_t size, const void* data, uint32_t usageHint);
    void BufferData(uint32_t buffer, int target, size_t size, const void* data, uint32_t usageHint);
    void BufferSubData(uint32_t buffer, int target, size_t offset, size_t size, const void* data);
    void ClearBuffer(uint32_t buffer, int target, size_t offset, size_t size);
    void* MapBuffer(uint32_t buffer, int target, size_t offset, size_t size, uint32_t access);
    void FlushMappedBuffer(uint32_t buffer, int target, size_t offset, size_t size);
    void UnmapBuffer(uint32_t buffer, int target);
    void CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    /// Unbinds the buffer from every binding that holds it (generic and indexed), then deletes it; 0 becomes 0.
    void DeleteBuffer(uint32_t& buffer);
    void BindBuffer(int target, uint32_t buffer);
    void BindElementArrayBuffer(uint32_t buffer) { BindBuffer(kGLBufferElementArray, buffer); }
    void BindUniformBuffer(int binding, uint32_t buffer);
    uint32_t GetBoundBuffer(int target) const { return m_BufferBindings[target]; }
    uint32_t GetBoundUniformBuffer(int binding) const { return m_IndexedUniformBindings[binding]; }
    // Indexed bindings of compute and transform feedback (shadowed like the uniform-buffer bindings).
    void BindShaderStorageBuffer(int binding, uint32_t buffer);
    void BindAtomicCounterBuffer(int binding, uint32_t buffer);
    void BindTransformFeedbackBuffer(int binding, uint32_t buffer);
    uint32_t GetBoundShaderStorageBuffer(int binding) const { return m_StorageBindings[binding]; }
    uint32_t GetBoundTransformFeedbackBuffer(int binding) const { return m_TransformFeedbackBindings[binding]; }

    // Compute and capture.
    /// Links a program of one compute shader (check it with CheckProgram).
    uint32_t CreateComputeProgram(uint32_t shader);
    void DispatchCompute(uint32_t x, uint32_t y, uint32_t z);
    /// Group counts read from `buffer` at a byte offset (bound to the dispatch-indirect target).
    void DispatchComputeIndirect(uint32_t buffer, uintptr_t offset);
    void MemoryBarrier(uint32_t bits);
    /// Write-only image of level 0, all layers.
    void BindImageTexture(int unit, uint32_t texture, uint32_t format);
    /// Draws `count` points with transform feedback capturing into the bound capture buffers.
    void DrawCapture(int count);
    /// Draws with the arguments read from `buffer` at a byte offset (bound to the draw-indirect target); index size
    /// 4 reads 32-bit indices, any other 16-bit ones. A quad topology is refused like the direct draws.
    void DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset);
    void DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexSize);

    // Vertex attributes and arrays.
    /// Stride 0 disables the array and sets the attribute to a constant chosen by format and offset. A format
    /// with kVertexAttribIntegerAsFloat reads integer data into a float input (converted, not normalised).
    static constexpr int kVertexAttribIntegerAsFloat = 0x100;
    void SetVertexAttrib(int location, uint32_t buffer, int format, int dimension, uint32_t stride, uintptr_t offset);
    void DisableVertexAttrib(int location);
    uint32_t GetEnabledVertexArrays() const { return m_EnabledArrays; }
    const GLVertexAttributeRecord& GetVertexAttribute(int location) const { return m_Attributes[location]; }
    GLContextObject CreateVertexArray();
    void BindVertexArray(const GLContextObject& vertexArray);
    void DeleteVertexArray(GLContextObject& vertexArray);
    bool IsVertexArray(const GLContextObject& vertexArray);

    // Framebuffers. A record of another context reaches GL as name -1; name 0 always as 0.
    GLContextObject CreateFramebuffer();
    /// Draw binding (0) or read binding (1).
    void BindFramebuffer(int binding, const GLContextObject& framebuffer);
    const GLContextObject& GetFramebufferBinding(int binding) const
    {
        return binding == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    }
    /// Deletes the framebuffer (nothing for names 0 and -1); a draw or read binding of it moves to
    /// `defaultFramebuffer`, or to 0 when that is the framebuffer itself. The record becomes {-1, no context}.
    void DeleteFramebuffer(GLContextObject& framebuffer, const GLContextObject& defaultFramebuffer);
    void DrawBuffers(int count, const uint32_t* buffers);
    uint32_t PassContextName(const GLContextObject& object) const;

    // Textures.
    /// Activates the unit when needed; false (and the error "OpenGL Error: Invalid texture unit!") past the caps'
    /// texture unit count.
    bool ActivateTextureUnit(int unit);
    void BindTexture(int unit, uint32_t texture, uint32_t target);
    uint32_t GetBoundTexture(int unit) const { return m_TextureNames[unit]; }
    uint32_t GetBoundTextureTarget(int unit) const { return m_TextureTargets[unit]; }
    void BindSampler(int unit, uint32_t sampler);
    uint32_t CreateTexture();
    void DeleteTexture(uint32_t& texture);
    /// Sparse 2D storage of a graphics format on the texture bound to `target`: reads the tile size, refuses a size
    /// that is not whole tiles (error logged), allocates the levels and commits the mip tail whole. False also
    /// without the sparse-texture extension. (SparseTexturesGLES.cpp)
    bool AllocateSparseTexture(uint32_t target, int levelCount, uint32_t format, int width, int height, int* outTileWidth,
                               int* outTileHeight, int* outFirstTailLevel);
    /// Commits (or releases) a region of one level of the texture bound to `target`.
    void CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit);

    GLESFunctions gl;
    /// Set from the command line at Init; tests set them directly.
    bool m_NoExtensions = false;
    bool m_ForceClamped = false;
    bool m_ForceDesktopContext = false;

private:
    uint32_t GLTopology(int topology) const;
    void BindIndexedBuffer(uint32_t target, uint32_t* shadow, int count, int binding, uint32_t buffer);

    uint32_t m_CurrentProgram = 0;
    bool m_ProgramUsesPatches = false;
    GLContextObject m_DrawFramebuffer;
    GLContextObject m_ReadFramebuffer;
    uint32_t m_BufferBindings[kGLBufferTargetCount];
    uint32_t m_IndexedUniformBindings[kMaxUniformBufferBindings];
    uint32_t m_StorageBindings[kMaxStorageBindings];
    uint32_t m_AtomicCounterBindings[kMaxAtomicCounterBindings];
    uint32_t m_TransformFeedbackBindings[kMaxTransformFeedbackBindings];
    GLContextObject m_VertexArray{0, kNoGLContext};
    GLVertexAttributeRecord m_Attributes[kMaxVertexAttributes];
    GLContextObject m_DefaultVertexArray{0, kNoGLContext};
    uint32_t m_EnabledArrays = 0;
    int m_CullMode = -1;
    const GLStencilStateGLES* m_StencilState = nullptr;
    int m_StencilReference = -1;
    uint32_t m_EnabledCaps = 0;
    int m_PolygonMode = -1;
    uint32_t m_ClipDistances = 0;
    bool m_CompiledSinceRelease = false;
    int m_ActiveUnit = -1;
    uint32_t m_TextureNames[kMaxTextureUnits];
    uint32_t m_TextureTargets[kMaxTextureUnits];
    uint32_t m_Samplers[kMaxTextureUnits];
    void* m_CurrentContext = kNoGLContext;
    bool m_ShadowValid = false;
    int m_ErrorsReported = 0;
};

/// The constant a stride-0 attribute gets: format 0 at offset 0 (0, 0, -1, 0), format 0 elsewhere (1, 0, 0, -1);
/// other formats at offset 0 (0, 0, 1, 0), 4 (1, 0, 0, 1), 8 (1, 1, 1, 1), elsewhere (0, 0, 0, 0).
void GetStrideZeroAttributeConstant(int format, uintptr_t offset, float out[4]);

/// The device's GLESApi (null while no OpenGL ES device exists).
extern GLESApi* gGL;

/// The OpenGL ES library's file name; the engine option "-gles-library FILE" names another one.
inline constexpr char kGLESLibraryName[] = "libGLESv2.so.2";
/// kGLESLibraryName, or the file the engine option names.
core::string GetGLESLibraryName();
/// Opens the OpenGL ES library by file name for GetGLProcAddress (nothing needs to link it); opening the library
/// already open does nothing. False, with the error "The OpenGL ES library '<file>' could not be loaded: <reason>"
/// logged, when it does not open; lookups then answer null until one opens. Any thread (locked).
bool OpenGLESLibrary(const char* fileName);
/// The GL function for a name from the opened library, or null. An OpenGL ES 2.0 name of the entry-point table the
/// library does not answer comes from the EGL loader's eglGetProcAddress; other names never do, because the loader
/// answers a non-null stub for any name.
void* GetGLProcAddress(const char* name);
