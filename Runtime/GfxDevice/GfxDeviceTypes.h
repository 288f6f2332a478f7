// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Handles, enumerations and plain records of the graphics device interface.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GraphicsFormat.h"

struct TextureID
{
    uint32_t m_ID = 0;
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& other) const { return m_ID == other.m_ID; }
};

struct ComputeBufferID
{
    uint32_t m_ID = 0;
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const ComputeBufferID& other) const { return m_ID == other.m_ID; }
};

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeLegacyJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum SurfaceLoadAction : uint8_t
{
    kSurfaceLoad = 0,
    kSurfaceClear = 1,
    kSurfaceDontCareLoad = 2,
};

enum SurfaceStoreAction : uint8_t
{
    kSurfaceStore = 0,
    kSurfaceResolve = 1,
    kSurfaceStoreAndResolve = 2,
    kSurfaceDontCareStore = 3,
};

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateFailed = 0x40,
    kSurfaceDynamicallyScalable = 0x100,
    kSurfaceDepthNotScalable = 0x1000,
    kSurfaceMemoryless = 0x2000,
    kSurfaceFlipped = 0x8000,
};

// Clear flags: bit 0 colour, bits 1-2 depth and stencil.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

struct RectInt
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

struct ColorRGBAf;

// The head of every back end's render surface record; the back end's platform part follows it.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;   // volume depth or number of array slices
    int32_t samples; // 1 when not antialiased
    uint32_t flags;  // RenderSurfaceFlags plus bits of the texture code that pass through
    int32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t isBackBuffer; // back-buffer surfaces are never destroyed through DestroyRenderSurface
    uint8_t newRecord;    // 1 in new records
    RenderSurfaceBase* resolveSurface;
};

inline constexpr int kMaxColorRenderTargets = 8;

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    uint32_t flags; // 0x20 set by the render-pass code, 0x40 read-only depth
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint8_t colorLoadAction[kMaxColorRenderTargets];
    uint8_t colorStoreAction[kMaxColorRenderTargets];
};

struct RenderPassAttachment
{
    RenderSurfaceBase* surface;
    int32_t loadAction;
    int32_t storeAction;
    float clearColor[4]; // depth attachment: clear depth, then the clear stencil value as the second word
    uint32_t target;     // bits 0-19 depth slice, 20-27 mip level, 28-31 cube face
};

struct RenderPassSubPass
{
    const int32_t* inputAttachments;
    int32_t inputCount;
    const int32_t* colorAttachments;
    int32_t colorCount;
    uint8_t readOnlyDepth;
};

struct RenderPassSetup
{
    const RenderPassAttachment* attachments;
    int32_t attachmentCount;
    const RenderPassSubPass* subPasses;
    int32_t subPassCount;
    int32_t depthAttachment; // -1 none
};

// A texture bound to a program slot, as the packed values buffer carries it (16 bytes).
struct GfxTextureBinding
{
    int32_t index;
    int32_t samplerIndex;
    uint8_t multisampled;
    uint8_t padding[3];
    TextureID texture;
};
static_assert(sizeof(GfxTextureBinding) == 16);

struct SamplerBinding
{
    int32_t bindPoint;
    uint32_t sampler;
};
static_assert(sizeof(SamplerBinding) == 8);

struct GfxBufferDesc
{
    uint64_t size = 0;
    uint32_t target = 0; // bit 0 vertex, bit 1 index
    uint32_t reserved[2] = {0, 0};
    uint32_t stride = 0;
    uint32_t computeBufferID = 0;
};

enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1,
    kGfxBufferTargetIndex = 2,
};

// A device buffer; back ends derive their own. The list links are the device's intrusive buffer list.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() = default;
    const GfxBufferDesc& GetDesc() const { return m_Desc; }

    GfxBuffer* m_ListPrev = nullptr;
    GfxBuffer* m_ListNext = nullptr;
    bool m_Linked = false;

private:
    GfxBufferDesc m_Desc;
};

struct DrawBuffersRange
{
    int32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
};

// Descriptions of fixed-function state; the shader code fills them, the back ends turn them into device state
// objects (cached by content, so padding bytes stay zero).
struct GfxBlendTargetState
{
    uint8_t writeMask = 15; // bit per colour channel
    uint8_t srcBlend = 1;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
    uint8_t padding = 0;
};

struct GfxBlendState
{
    GfxBlendTargetState renderTarget[kMaxColorRenderTargets];
    uint8_t separateMRTBlend = 0; // 0: target 0 applies to every target
    uint8_t alphaToMask = 0;
    uint8_t padding[2] = {0, 0};
};
static_assert(sizeof(GfxBlendState) == 68);

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    int8_t depthFunc = 4; // 0 disabled, 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal, 7 greater-equal, 8 always
};
static_assert(sizeof(GfxDepthState) == 2);

struct GfxStencilState
{
    uint8_t enabled = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t padding = 0;
    uint8_t stencilFuncFront = 8, stencilPassOpFront = 0, stencilFailOpFront = 0, stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 8, stencilPassOpBack = 0, stencilFailOpBack = 0, stencilZFailOpBack = 0;
};
static_assert(sizeof(GfxStencilState) == 12);

struct GfxRasterState
{
    int32_t cullMode = 2; // 0 off, 1 front, 2 back
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint8_t depthClip = 1;
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(GfxRasterState) == 16);

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
class VertexDeclaration;
struct VertexChannelsInfo;
struct GPUFence;
struct GfxAsyncReadbackData;
struct AsyncReadbackRequestDesc;
struct ComputeProgram;
class GpuProgram;
struct GpuProgramCreateInfo;
class ShaderPropertySheet;
class DynamicVBO;
class ImageReference;

// Compute kernels. The shader system owns the kernel tables; the device reads them when binding a dispatch
// (UpdateComputeResources) and fills them from the linked program (ResolveComputeProgramResources).
inline constexpr int kMaxComputeTextures = 64;
inline constexpr int kMaxComputeSamplers = 16;
inline constexpr int kMaxComputeBuffers = 16;
inline constexpr int kMaxComputeRandomWriteTargets = 8;
inline constexpr int kMaxComputeConstantBuffers = 16;

// A value parameter of a compute kernel: inside a constant buffer `offset` is its byte offset; outside one (a
// loose parameter) the device's location for it.
struct ComputeShaderParam
{
    int32_t name = -1;     // FastPropertyName id
    int32_t type = 0;      // 1 and 4 signed integer, 5 unsigned integer, else float
    int32_t offset = 0;    // bytes inside its buffer, or the uniform location of a loose parameter
    int32_t arraySize = 0; // 0 or less: not an array
    int32_t rowCount = 1;
    int32_t columnCount = 4;

    /// Bytes the parameter occupies in its constant buffer.
    int32_t GetByteSize() const
    {
        if (rowCount >= 2)
            return 16 * columnCount * (arraySize > 0 ? arraySize : 1);
        if (arraySize <= 0)
            return 4 * columnCount;
        return 16 * arraySize;
    }
};

struct ComputeShaderCB
{
    int32_t name = -1;
    int32_t size = 0;
    std::vector<ComputeShaderParam> params;
};

// An input of a kernel: its property name, the bind point the program reads it from and the expected texture
// dimension (-1 any). Textures may name a sampler setting; storage buffers may carry an atomic counter at a
// binding and byte offset of the shared counter buffer (-1: none).
struct ComputeShaderResource
{
    int32_t name = -1;
    int32_t bindPoint = 0;
    int32_t dimension = -1;
    int32_t samplerBindPoint = -1;
    int32_t counterBindPoint = -1;
    int32_t counterOffset = -1;
};

// The resources a kernel's program declares. `constantBuffers` holds the kernel's constant-buffer bindings (name
// and uniform-block binding); `randomWriteTargets` are images (bindPoint: the image unit, bit 30 set for buffer
// images) or buffers the kernel writes.
struct ComputeKernelResources
{
    std::vector<ComputeShaderResource> constantBuffers;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderResource> samplers;
    std::vector<ComputeShaderResource> buffers;
    std::vector<ComputeShaderResource> randomWriteTargets;
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

// Where one bound input of a kernel goes on the device.
struct ComputeResourceBinding
{
    int32_t bindPoint = -1;        // texture unit, storage or image binding; -1 unused
    int32_t samplerBindPoint = -1; // textures: the sampler setting, -1 none
    int32_t counterBindPoint = -1; // buffers with a counter: atomic-counter binding and byte offset (-1 none)
    int32_t counterOffset = -1;

    /// Low 32 bits the counter binding, high 32 bits the byte offset; all ones without a counter.
    uint64_t GetCounterPlacement() const
    {
        if (counterBindPoint < 0 || counterOffset < 0)
            return ~uint64_t{0};
        return (static_cast<uint64_t>(static_cast<uint32_t>(counterOffset)) << 32) | static_cast<uint32_t>(counterBindPoint);
    }
};

// What the device receives for one kernel's dispatch (UpdateComputeResources): the constant-buffer bindings and,
// per input of the kernel's lists (same index), where it binds and what is bound.
struct ComputeShaderKernelState
{
    static constexpr uint32_t kTextureBoundFlag = 1u << 31;

    int32_t constantBufferBindings[kMaxComputeConstantBuffers];
    ComputeResourceBinding textureBindings[kMaxComputeTextures];
    uint32_t textureIDs[kMaxComputeTextures] = {};
    int32_t textureDimensions[kMaxComputeTextures] = {};
    ComputeResourceBinding samplerBindings[kMaxComputeSamplers];
    ComputeResourceBinding bufferBindings[kMaxComputeBuffers];
    uint32_t bufferIDs[kMaxComputeBuffers] = {};
    ComputeResourceBinding randomWriteBindings[kMaxComputeRandomWriteTargets];
    uint32_t randomWriteFlags[kMaxComputeRandomWriteTargets] = {};
    uint32_t randomWriteBufferIDs[kMaxComputeRandomWriteTargets] = {};
    uint32_t randomWriteTextureIDs[kMaxComputeRandomWriteTargets] = {};
    int32_t randomWriteDimensions[kMaxComputeRandomWriteTargets] = {};
    int32_t textureCount = 0, samplerCount = 0, bufferCount = 0, randomWriteCount = 0;

    ComputeShaderKernelState()
    {
        for (int32_t& binding : constantBufferBindings)
            binding = -1;
    }
};

// The records behind the untyped GPU skinning operations of GfxDevice (filled by the mesh skinning code, read by
// the back ends).
// UpdateSkinPoseBuffer(poseBuffer, const GfxSkinPoseData*): column-major 4x4 bone matrices.
struct GfxSkinPoseData
{
    const float* matrices;
    int boneCount;
};
// SkinOnGPU(const GfxSkinOnGPUData*): one job; `flush` draws every queued job. The source layout's channels give
// position, normal and tangent; texture coordinates 1 and 2 carry bone indices and weights (integer indices are
// read as floats).
// Channel flags: bit 0 capture the position, bit 1 normals, bit 2 tangents.
struct GfxSkinOnGPUData
{
    GfxBuffer* const* sourceStreams;
    const uint32_t* strides;
    int streamCount;
    GfxBuffer* pose;        // from CreateGPUSkinPoseBuffer
    GfxBuffer* destination; // receives the captured vertices, interleaved
    int vertexCount;
    int bonesPerVertex; // 1, 2 or 4
    VertexDeclaration* sourceLayout;
    uint32_t channelFlags;
    bool flush;
};
