// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
int s_GLSLRequestedLevel = 0;

constexpr uint16_t kBlendFactors[11] = {GL_ZERO,
                                        GL_ONE,
                                        GL_DST_COLOR,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA};
constexpr uint16_t kBlendOps[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
constexpr uint16_t kAdvancedOps[15] = {0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B,
                                       0x929C, 0x929E, 0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
constexpr uint16_t kCompareFunctions[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr uint16_t kStencilOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

uint16_t BlendFactor(uint8_t value)
{
    return value < 11 ? kBlendFactors[value] : GL_ONE;
}
uint16_t BlendOp(uint8_t value)
{
    if (value < 5)
        return kBlendOps[value];
    if (value >= 21 && value <= 35)
        return kAdvancedOps[value - 21];
    return GL_FUNC_ADD; // logic operations have no blend equation on OpenGL ES
}

template <typename T> std::vector<uint8_t> KeyBytes(const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

// The vertex count the default vertex buffer must cover for a draw of these ranges.
int LargestVertexCount(const DrawBuffersRange* ranges, int rangeCount)
{
    uint32_t largest = 0;
    for (int i = 0; i < rangeCount; ++i)
        largest = std::max(largest, ranges[i].vertexCount);
    return static_cast<int>(std::min<uint32_t>(largest, INT_MAX));
}

int PrimitiveCount(int topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return static_cast<int>(count / 3);
    case kPrimitiveTriangleStrip:
        return count >= 2 ? static_cast<int>(count - 2) : 0;
    case kPrimitiveQuads:
        return static_cast<int>((count / 2) & ~1u);
    case kPrimitiveLines:
        return static_cast<int>(count / 2);
    case kPrimitiveLineStrip:
        return count >= 1 ? static_cast<int>(count - 1) : 0;
    case kPrimitivePoints:
        return static_cast<int>(count);
    default:
        return 0;
    }
}

// Chunks of CPU-written geometry, drawn from stream buffers of the device.
class DynamicVBOGLES : public DynamicVBO
{
public:
    explicit DynamicVBOGLES(GfxDeviceGLES& device) : m_Device(device) {}
    ~DynamicVBOGLES() override
    {
        if (m_VertexBuffer != nullptr)
            m_Device.DeleteBuffer(m_VertexBuffer);
        if (m_IndexBuffer != nullptr)
            m_Device.DeleteBuffer(m_IndexBuffer);
    }
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override
    {
        if (outChunk == nullptr || vertexStride == 0 || maxVertices == 0)
            return false;
        m_Vertices.assign(static_cast<size_t>(vertexStride) * maxVertices, 0);
        m_Indices.assign(static_cast<size_t>(indexStride) * maxIndices, 0);
        *outChunk = DynamicVBOChunkHandle{};
        outChunk->vertexData = m_Vertices.data();
        outChunk->indexData = maxIndices != 0 ? m_Indices.data() : nullptr;
        outChunk->vertexStride = vertexStride;
        outChunk->maxVertices = maxVertices;
        outChunk->indexStride = indexStride;
        outChunk->maxIndices = maxIndices;
        outChunk->topology = topology;
        outChunk->id = ++m_NextID;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        chunk.verticesWritten = std::min(verticesWritten, chunk.maxVertices);
        chunk.indicesWritten = std::min(indicesWritten, chunk.maxIndices);
        // The counts are kept here too: the handle drawn may be a copy taken before the release (the batch fill
        // jobs hand out their handle when they are scheduled and release their own copy when they finish).
        m_ReleasedID = chunk.id;
        m_ReleasedVertices = chunk.verticesWritten;
        m_ReleasedIndices = chunk.indicesWritten;
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const void* drawParams) override
    {
        (void)drawParams;
        // Only the latest chunk still has its data; it draws what its release reported.
        if (handle.id == 0 || handle.id != m_NextID || handle.id != m_ReleasedID || declaration == nullptr)
            return;
        DynamicVBOChunkHandle chunk = handle;
        chunk.verticesWritten = m_ReleasedVertices;
        chunk.indicesWritten = m_ReleasedIndices;
        if (chunk.verticesWritten == 0)
            return;
        Upload(m_VertexBuffer, kGfxBufferTargetVertex, m_Vertices.data(),
               static_cast<size_t>(chunk.vertexStride) * chunk.verticesWritten);
        DrawBuffersRange range{};
        range.topology = chunk.topology;
        range.vertexCount = chunk.verticesWritten;
        range.instanceCount = 1;
        GfxBuffer* vertexBuffers[1] = {m_VertexBuffer};
        const uint32_t strides[1] = {chunk.vertexStride};
        if (chunk.topology == kPrimitiveQuads)
        {
            // GL has no quads: each quad a b c d is drawn as the triangles a b c and a c d.
            const std::vector<uint16_t> triangles = QuadTriangleIndices(chunk);
            if (triangles.empty())
                return;
            Upload(m_IndexBuffer, kGfxBufferTargetIndex, triangles.data(), triangles.size() * sizeof(uint16_t));
            range.topology = kPrimitiveTriangles;
            range.indexCount = static_cast<uint32_t>(triangles.size());
            m_Device.DrawBuffers(m_IndexBuffer, sizeof(uint16_t), vertexBuffers, strides, 1, &range, 1, declaration);
        }
        else if (chunk.indicesWritten != 0)
        {
            Upload(m_IndexBuffer, kGfxBufferTargetIndex, m_Indices.data(),
                   static_cast<size_t>(chunk.indexStride) * chunk.indicesWritten);
            range.indexCount = chunk.indicesWritten;
            m_Device.DrawBuffers(m_IndexBuffer, chunk.indexStride, vertexBuffers, strides, 1, &range, 1, declaration);
        }
        else
            m_Device.DrawBuffers(nullptr, 0, vertexBuffers, strides, 1, &range, 1, declaration);
    }
    void NewFrame(uint32_t frame) override { (void)frame; }

private:
    // The triangle indices of the chunk's quads: of its 16-bit indices when it has them, else of consecutive
    // vertices. Quads beyond the 16-bit range and a trailing partial quad are left out.
    std::vector<uint16_t> QuadTriangleIndices(const DynamicVBOChunkHandle& chunk) const
    {
        const bool indexed = chunk.indicesWritten != 0;
        if (indexed && chunk.indexStride != sizeof(uint16_t))
            return {};
        const uint32_t corners = std::min<uint32_t>(indexed ? chunk.indicesWritten : chunk.verticesWritten, 0x10000u);
        const auto* indices = reinterpret_cast<const uint16_t*>(m_Indices.data());
        std::vector<uint16_t> triangles;
        triangles.reserve(corners / 4 * 6);
        for (uint32_t q = 0; q + 3 < corners; q += 4)
        {
            uint16_t v[4];
            for (uint32_t k = 0; k < 4; ++k)
                v[k] = indexed ? indices[q + k] : static_cast<uint16_t>(q + k);
            triangles.insert(triangles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
        }
        return triangles;
    }

    void Upload(GfxBuffer*& buffer, uint32_t target, const void* data, size_t size)
    {
        if (buffer != nullptr && buffer->GetDesc().size < size)
        {
            m_Device.DeleteBuffer(buffer);
            buffer = nullptr;
        }
        if (buffer == nullptr)
        {
            GfxBufferDesc desc;
            desc.size = std::max<size_t>(size, 4096);
            desc.target = target;
            desc.reserved[0] = 2; // stream
            buffer = m_Device.CreateBuffer(desc);
            m_Device.InitializeBuffer(buffer, nullptr, 0);
        }
        void* destination = m_Device.BeginBufferWrite(buffer, 0, size);
        if (destination != nullptr)
        {
            std::memcpy(destination, data, size);
            m_Device.EndBufferWrite(buffer, size);
        }
    }

    GfxDeviceGLES& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_NextID = 0;
    uint32_t m_ReleasedID = 0;
    uint32_t m_ReleasedVertices = 0;
    uint32_t m_ReleasedIndices = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Translations.

GLBlendStateGLES TranslateBlendState(const GfxBlendState& description)
{
    GLBlendStateGLES state;
    std::memset(&state, 0, sizeof(state));
    state.description = description;
    bool needed = description.separateMRTBlend != 0;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        const GfxBlendTargetState& target = description.renderTarget[i];
        uint16_t* gl = state.gl[i];
        gl[0] = BlendFactor(target.srcBlend);
        gl[1] = BlendFactor(target.dstBlend);
        gl[2] = BlendFactor(target.srcBlendAlpha);
        gl[3] = BlendFactor(target.dstBlendAlpha);
        gl[4] = BlendOp(target.blendOp);
        gl[5] = BlendOp(target.blendOpAlpha);
        uint16_t needs = 0;
        for (uint8_t op : {target.blendOp, target.blendOpAlpha})
        {
            if (op == 3 || op == 4)
                needs |= 1;
            if (op >= 21 && op <= 35)
                needs |= 2;
        }
        gl[6] = needs;
        if (gl[0] != GL_ONE || gl[1] != GL_ZERO || gl[2] != GL_ONE || gl[3] != GL_ZERO || gl[4] != GL_FUNC_ADD ||
            gl[5] != GL_FUNC_ADD)
            needed = true;
    }
    state.blendingNeeded = needed ? 1 : 0;
    return state;
}

GLStencilStateGLES TranslateStencilState(const GfxStencilState& description)
{
    GLStencilStateGLES state;
    std::memcpy(state.description, &description, sizeof(state.description));
    state.gl[0] = kCompareFunctions[std::min<uint8_t>(description.stencilFuncFront, 8)];
    state.gl[1] = kStencilOps[description.stencilPassOpFront & 7];
    state.gl[2] = kStencilOps[description.stencilFailOpFront & 7];
    state.gl[3] = kStencilOps[description.stencilZFailOpFront & 7];
    state.gl[4] = kCompareFunctions[std::min<uint8_t>(description.stencilFuncBack, 8)];
    state.gl[5] = kStencilOps[description.stencilPassOpBack & 7];
    state.gl[6] = kStencilOps[description.stencilFailOpBack & 7];
    state.gl[7] = kStencilOps[description.stencilZFailOpBack & 7];
    return state;
}

// ---------------------------------------------------------------------------------------------------------------
// Vertex declarations.

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    DestroyAll();
}

void VertexDeclarationCacheGLES::DestroyAll()
{
    Clear();
    for (VertexDeclaration* declaration : m_Created)
        delete declaration;
    m_Created.clear();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& channels)
{
    VertexDeclaration* declaration = new VertexDeclarationGLES(channels);
    m_Created.push_back(declaration);
    return declaration;
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    m_Created.erase(std::remove(m_Created.begin(), m_Created.end(), declaration), m_Created.end());
    delete declaration;
}

// ---------------------------------------------------------------------------------------------------------------
// Contexts.

ContextGLES::ContextGLES(GfxDeviceGLES& device, GLESApi& api, void* nativeHandle) : handle(nativeHandle), frameBuffer(device, api)
{
    if (GetGLESCaps().useVertexArrayObjects)
        defaultVertexArray = api.CreateVertexArray();
    else
        defaultVertexArray = GLContextObject{0, reinterpret_cast<void*>(static_cast<intptr_t>(-1))};
}

void ContextManagerGLES::ForgetSurface(RenderSurfaceBase* surface)
{
    for (auto& [handle, context] : m_Contexts)
        if (context.get() != m_Current)
            context->frameBuffer.ForgetSurface(surface);
}

void ContextManagerGLES::DestroyContextObjects(GLESApi& api)
{
    for (auto& [handle, context] : m_Contexts)
    {
        context->frameBuffer.ClearCache();
        api.BindVertexArray(context->defaultVertexArray);
    }
    m_CurrentHandle = nullptr;
    m_Current = nullptr;
}

ContextGLES* ContextManagerGLES::MakeCurrent(GLESApi& api, void* context)
{
    if (context == reinterpret_cast<void*>(1))
    {
        void* current = GetGLESShellHooks().getCurrentContext != nullptr ? GetGLESShellHooks().getCurrentContext() : nullptr;
        api.SetCurrentContext(current != nullptr ? current : kNoGLContext);
        if (!m_Contexts.empty())
        {
            m_CurrentHandle = m_MasterHandle;
            m_Current = m_Master;
            api.ResetState(m_Current->frameBuffer.GetDefaultFramebuffer(), GetValidDefaultVertexArray(api));
            return m_Master;
        }
    }
    else
        api.SetCurrentContext(context);
    if (context != m_CurrentHandle)
    {
        auto found = m_Contexts.find(context);
        if (found == m_Contexts.end())
        {
            auto record = std::make_unique<ContextGLES>(m_Device, api, context);
            found = m_Contexts.emplace(context, std::move(record)).first;
            if (m_Master == nullptr)
            {
                m_Master = found->second.get();
                m_MasterHandle = context;
            }
        }
        m_CurrentHandle = context;
        m_Current = found->second.get();
    }
    api.ResetState(m_Current->frameBuffer.GetDefaultFramebuffer(), GetValidDefaultVertexArray(api));
    return m_Current;
}

GLContextObject ContextManagerGLES::GetValidDefaultVertexArray(GLESApi& api)
{
    if (m_Current == nullptr)
        return GLContextObject{0, kNoGLContext};
    if (GetGLESCaps().useVertexArrayObjects && !api.IsVertexArray(m_Current->defaultVertexArray))
    {
        // Bind once so that GL creates the object; a name never bound is not a vertex array yet.
        if (m_Current->defaultVertexArray.name != 0 && m_Current->defaultVertexArray.context == api.GetCurrentContext() &&
            api.gl.glBindVertexArray != nullptr)
            api.gl.glBindVertexArray(m_Current->defaultVertexArray.name);
        if (!api.IsVertexArray(m_Current->defaultVertexArray))
            m_Current->defaultVertexArray = api.CreateVertexArray();
    }
    return m_Current->defaultVertexArray;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation.

const char* GetContextLevelName(int level, bool clamped)
{
    static const char* const kNames[13][2] = {
        {" <OpenGL>", " <OpenGL>"},
        {" <OpenGL ES 2.0>", " <OpenGL ES 2.0 (no extensions)>"},
        {" <OpenGL ES 3.0>", " <OpenGL ES 3.0 (no extensions)>"},
        {" <OpenGL ES 3.1>", " <OpenGL ES 3.1 (no extensions)>"},
        {" <OpenGL ES 3.1 AEP>", " <OpenGL ES 3.1 AEP (no extensions)>"},
        {" <OpenGL 3.2>", " <OpenGL 3.2 (no extensions)>"},
        {" <OpenGL 3.3>", " <OpenGL 3.3 (no extensions)>"},
        {" <OpenGL 4.0>", " <OpenGL 4.0 (no extensions)>"},
        {" <OpenGL 4.1>", " <OpenGL 4.1 (no extensions)>"},
        {" <OpenGL 4.2>", " <OpenGL 4.2 (no extensions)>"},
        {" <OpenGL 4.3>", " <OpenGL 4.3 (no extensions)>"},
        {" <OpenGL 4.4>", " <OpenGL 4.4 (no extensions)>"},
        {" <OpenGL 4.5>", " <OpenGL 4.5 (no extensions)>"},
    };
    if (level < 0 || level > 12)
        level = 0;
    return kNames[level][clamped ? 1 : 0];
}

int GetRequestedContextLevel(GfxDeviceRenderer renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
        return 1;
    case kGfxRendererOpenGLCore:
        return 12;
    case kGfxRendererOpenGLES3x:
    {
        const int api = GetGLESShellHooks().getRenderingAPI != nullptr ? GetGLESShellHooks().getRenderingAPI() : 0;
        return (api >= 2 && api <= 5) ? api - 1 : 4;
    }
    default:
        return 0;
    }
}

int GetGLSLRequestedLevel()
{
    return s_GLSLRequestedLevel;
}

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kMemGfxDevice)
{
    std::memset(m_Units, 0, sizeof(m_Units));
    // The base owns these records; the device points at its context's back-buffer records while it lives.
    m_BaseBackBufferColor = m_BackBufferColor;
    m_BaseBackBufferDepth = m_BackBufferDepth;
}

bool GfxDeviceGLES::Init(int level)
{
    s_GLSLRequestedLevel = level;
    // The entry points first: without the library or one of its core names nothing is created and nothing is
    // called through a null entry.
    if (!OpenGLESLibrary(GetGLESLibraryName().c_str()) || !m_Api.LoadCoreEntryPoints(&GetGLProcAddress))
        return false;
    const GLESShellHooks& shell = GetGLESShellHooks();
    if (shell.createMasterContext == nullptr || !shell.createMasterContext(level == 1 ? 2 : 3))
        return false;
    if (level == 1)
        SetRenderer(kGfxRendererOpenGLES20);
    else if (level >= 2 && level <= 4)
        SetRenderer(kGfxRendererOpenGLES3x);
    else if (level >= 5 && level <= 12)
        SetRenderer(kGfxRendererOpenGLCore);
    m_ContextManager = std::make_unique<ContextManagerGLES>(*this);
    m_Api.Init(level);
    UpdateBackBuffer(reinterpret_cast<void*>(1));
    m_Api.LogDebugMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GLESCaps& caps = GetGLESCaps();
    PrintConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                 IsGLESLevel(level) ? " ES " : " ", caps.majorVersion, caps.minorVersion,
                 GetContextLevelName(level, caps.forceClamped),
                 static_cast<int>(reinterpret_cast<intptr_t>(m_Api.GetCurrentContext())));
    // Canonical states.
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = 0;
    m_NoDepthState = FindOrInsertDepth(noDepth);
    GfxBlendState noColor;
    for (GfxBlendTargetState& target : noColor.renderTarget)
        target.writeMask = 0;
    m_NoColorBlendState = FindOrInsertBlend(TranslateBlendState(noColor));
    ResetDeviceState();
    InvalidateState();
    m_Flags.globalDepthBias = 0.0f;
    m_Flags.globalSlopeDepthBias = 0.0f;
    m_GlobalInvertCulling = false;
    m_Flags.stateDirty = 1;
    m_Stereo.Initialize(this, this);
    Instancing::ComputeCaps(GetGraphicsCaps().hasInstancing != 0, GetGraphicsCaps().maxConstantBufferSize, GetRenderer());
    SendGfxDeviceEventToPlugins(nullptr, GetRenderer(), 0);
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    m_BackBufferColor = m_BaseBackBufferColor;
    m_BackBufferDepth = m_BaseBackBufferDepth;
    if (gGL != &m_Api)
        return; // Init never ran far enough to own GL objects
    SendGfxDeviceEventToPlugins(nullptr, GetRenderer(), 1);
    ReleaseDeviceResources();
    ReleaseDynamicVBO();
    ReleaseComputeAndSkinning();
    for (ConstantBufferGLES& buffer : m_ConstantBuffers)
        if (buffer.buffer != nullptr)
        {
            buffer.buffer->Destroy();
            delete buffer.buffer;
        }
    m_ConstantBuffers.clear();
    BufferManagerGLES::Destroy();
    m_VertexDeclarations.DestroyAll();
    if (GetGLESCaps().hasSamplerObjects && m_Api.gl.glDeleteSamplers != nullptr)
        for (uint32_t& sampler : m_Samplers)
            if (sampler != 0)
            {
                m_Api.gl.glDeleteSamplers(1, &sampler);
                sampler = 0;
            }
    if (GetGLESShellHooks().releaseShellBlitProgram != nullptr)
        GetGLESShellHooks().releaseShellBlitProgram();
    m_ContextManager.reset();
}

GfxDeviceGLES* CreateGfxDeviceGLES(GfxDeviceRenderer renderer)
{
    const int level = GetRequestedContextLevel(renderer);
    if (level == 0)
        return nullptr;
    GfxDeviceGLES* device = KORVA_NEW(GfxDeviceGLES, kMemGfxDevice)();
    if (!device->Init(level))
    {
        KORVA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

void DestroyGfxDeviceGLES(GfxDeviceGLES* device)
{
    if (device != nullptr)
        KORVA_DELETE(device, kMemGfxDevice);
}

void RegisterGfxDeviceGLES()
{
    auto factory = [](GfxDeviceRenderer renderer) -> GfxDevice* { return CreateGfxDeviceGLES(renderer); };
    RegisterRealGfxDeviceFactory(kGfxRendererOpenGLES20, factory);
    RegisterRealGfxDeviceFactory(kGfxRendererOpenGLES3x, factory);
    RegisterRealGfxDeviceFactory(kGfxRendererOpenGLCore, factory);
    SetGpuProgramFactories(CreateGlslGpuProgramGLES, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Lifetime and frame.

void GfxDeviceGLES::UpdateBackBuffer(void* context)
{
    m_ContextManager->MakeCurrent(m_Api, context);
    ResetDeviceState();
    EvaluateSRGBWrite();
    GetFrameBuffer().GeneratePendingMips();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetFrameBuffer().SetBackBuffer(&color, &depth);
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

void GfxDeviceGLES::ResetDeviceState()
{
    for (TextureUnitRecord& unit : m_Units)
        unit = TextureUnitRecord{0xFFFFFFFFu, -1, 0};
    m_UnitsUsed = 0;
    m_ActiveProgram = nullptr;
    m_ActiveParameters = nullptr;
    m_BoundStencilRef = -1;
    m_ObjectInvertCulling = false;
    m_SRGBWriteInGL = -1;
    m_TargetWithoutSRGB = -1;
    ContextGLES* context = m_ContextManager->GetCurrent();
    if (context != nullptr)
        m_Api.ResetState(context->frameBuffer.GetDefaultFramebuffer(), m_ContextManager->GetValidDefaultVertexArray(m_Api));
    m_BoundDepth = m_NoDepthState;
    m_BoundBlend = FindOrInsertBlend(TranslateBlendState(GfxBlendState{}));
    m_BoundStencil = FindOrInsertStencil(GfxStencilState{});
    m_BoundRaster = FindOrInsertRaster(GfxRasterState{});
    m_EngineRaster = m_BoundRaster;
    m_ScissorEnabled = false;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatricesDirty = true;
    ResetDeviceState();
    ApplyFrontFace();
    EvaluateSRGBWrite();
    GetFrameBuffer().Invalidate();
}

void GfxDeviceGLES::BeforePluginCallback()
{
    GetFrameBuffer().Prepare(false);
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 338);
}

void GfxDeviceGLES::AfterPluginCallback()
{
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 343);
    InvalidateState();
}

int GfxDeviceGLES::GetContextLevel() const
{
    return GetGraphicsCaps().gles.contextLevel;
}

void GfxDeviceGLES::BeginFrame()
{
    m_Flags.insideFrame = 1;
    m_Flags.stateDirty = 1;
    GetFrameBuffer().BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    GetFrameBuffer().EndOfFrameDiscard(GetGLESCaps().separateStencilInvalidate);
    BufferManagerGLES::Get().AdvanceFrame();
    m_Flags.insideFrame = 0;
    m_Flags.stateDirty = 1;
}

void GfxDeviceGLES::PresentFrame()
{
    if (GetGLESShellHooks().presentContext != nullptr)
        GetGLESShellHooks().presentContext();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    if (GetGLESShellHooks().isContextLost != nullptr && !GetGLESShellHooks().isContextLost(&lost))
        return false;
    if (lost)
    {
        BufferManagerGLES::Get().ReleaseAll();
        ReleaseDynamicVBO();
        ReloadDeviceResources(7);
        m_ContextManager->DestroyContextObjects(m_Api);
        // The context the shell made current becomes the device's current record again, with its default
        // framebuffer registered anew, before the state is rebuilt.
        UpdateBackBuffer(reinterpret_cast<void*>(1));
        InvalidateState();
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FlushCommands()
{
    m_Api.Submit(0);
}
void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (GetGLESShellHooks().makeRenderingContextCurrent != nullptr)
        GetGLESShellHooks().makeRenderingContextCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState())
        m_Api.gl.glFlush();
    if (GetGLESShellHooks().clearCurrentContext != nullptr)
        GetGLESShellHooks().clearCurrentContext();
}

// ---------------------------------------------------------------------------------------------------------------
// States.

const GLBlendStateGLES* GfxDeviceGLES::FindOrInsertBlend(const GLBlendStateGLES& state)
{
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_BlendCache.find(key);
    if (found == m_BlendCache.end())
        found = m_BlendCache.emplace(std::move(key), std::make_unique<GLBlendStateGLES>(state)).first;
    return found->second.get();
}

const GLDepthStateGLES* GfxDeviceGLES::FindOrInsertDepth(const GfxDepthState& description)
{
    GLDepthStateGLES state;
    std::memset(&state, 0, sizeof(state));
    state.description = description;
    state.glFunc = kCompareFunctions[std::min<uint8_t>(description.depthFunc, 8)];
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_DepthCache.find(key);
    if (found == m_DepthCache.end())
        found = m_DepthCache.emplace(std::move(key), std::make_unique<GLDepthStateGLES>(state)).first;
    return found->second.get();
}

const GLStencilStateGLES* GfxDeviceGLES::FindOrInsertStencil(const GfxStencilState& description)
{
    const GLStencilStateGLES state = TranslateStencilState(description);
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_StencilCache.find(key);
    if (found == m_StencilCache.end())
        found = m_StencilCache.emplace(std::move(key), std::make_unique<GLStencilStateGLES>(state)).first;
    return found->second.get();
}

const GfxRasterState* GfxDeviceGLES::FindOrInsertRaster(const GfxRasterState& description)
{
    std::vector<uint8_t> key = KeyBytes(description);
    auto found = m_RasterCache.find(key);
    if (found == m_RasterCache.end())
        found = m_RasterCache.emplace(std::move(key), std::make_unique<GfxRasterState>(description)).first;
    return found->second.get();
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(const_cast<GLBlendStateGLES*>(FindOrInsertBlend(TranslateBlendState(state))));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<GLDepthStateGLES*>(FindOrInsertDepth(state)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<GLStencilStateGLES*>(FindOrInsertStencil(state)));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<GfxRasterState*>(FindOrInsertRaster(state)));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* handle)
{
    const GLBlendStateGLES* state = reinterpret_cast<const GLBlendStateGLES*>(handle);
    if (state == nullptr)
        return;
    const RenderTargetSetup& pending = GetFrameBuffer().GetPendingSetup();
    if (pending.colorCount > 0 && pending.color[0] != nullptr && (pending.color[0]->flags & kSurfaceNoStorage) != 0)
    {
        bool allZero = true;
        for (const GfxBlendTargetState& target : state->description.renderTarget)
            allZero = allZero && target.writeMask == 0;
        if (!allZero)
        {
            GfxBlendState masked = state->description;
            for (GfxBlendTargetState& target : masked.renderTarget)
                target.writeMask = 0;
            state = FindOrInsertBlend(TranslateBlendState(masked));
        }
    }
    else if (state->description.renderTarget[0].writeMask == 0)
        state = m_NoColorBlendState;
    ApplyBlendState(state, GetActiveRenderTargetCount());
}

void GfxDeviceGLES::ApplyBlendState(const GLBlendStateGLES* next, int targetCount)
{
    const GLBlendStateGLES* bound = m_BoundBlend;
    if (next == bound)
        return;
    m_BoundBlend = next;
    const bool boundBlending = bound != nullptr && bound->blendingNeeded != 0;
    const bool perTargetChanged = bound == nullptr || bound->description.separateMRTBlend != next->description.separateMRTBlend;
    const bool full = !boundBlending || perTargetChanged;
    const GLESCaps& caps = GetGLESCaps();
    auto colorMask = [](uint8_t mask)
    {
        return std::array<uint8_t, 4>{static_cast<uint8_t>((mask >> 3) & 1), static_cast<uint8_t>((mask >> 2) & 1),
                                      static_cast<uint8_t>((mask >> 1) & 1), static_cast<uint8_t>(mask & 1)};
    };
    auto equationMode = [&](uint16_t needs)
    {
        if ((needs & 1) != 0 && !caps.hasBlendMinMax)
            return 2;
        if ((needs & 2) != 0)
            return caps.hasAdvancedBlend ? 0 : 2;
        return 1;
    };
    if (next->blendingNeeded != 0)
    {
        if (!boundBlending)
            m_Api.Enable(kGLCapBlend);
        const bool perTarget = next->description.separateMRTBlend != 0;
        const int targets = perTarget ? targetCount : (targetCount > 0 ? 1 : 0);
        for (int i = 0; i < targets; ++i)
        {
            const uint8_t mask = next->description.renderTarget[i].writeMask;
            const uint16_t* gl = next->gl[i];
            const uint16_t* old = bound != nullptr ? bound->gl[i] : nullptr;
            if (perTargetChanged || bound == nullptr || bound->description.renderTarget[i].writeMask != mask)
            {
                const auto m = colorMask(mask);
                if (perTarget)
                    m_Api.gl.glColorMaski(static_cast<uint32_t>(i), m[0], m[1], m[2], m[3]);
                else
                    m_Api.gl.glColorMask(m[0], m[1], m[2], m[3]);
            }
            if (full || old == nullptr || std::memcmp(gl, old, 4 * sizeof(uint16_t)) != 0)
            {
                if (perTarget)
                    m_Api.gl.glBlendFuncSeparatei(static_cast<uint32_t>(i), gl[0], gl[1], gl[2], gl[3]);
                else
                    m_Api.gl.glBlendFuncSeparate(gl[0], gl[1], gl[2], gl[3]);
            }
            if (full || old == nullptr || gl[4] != old[4] || gl[5] != old[5])
            {
                const int mode = equationMode(gl[6]);
                if (mode == 0)
                    perTarget ? m_Api.gl.glBlendEquationi(static_cast<uint32_t>(i), gl[4]) : m_Api.gl.glBlendEquation(gl[4]);
                else if (mode == 1)
                    perTarget ? m_Api.gl.glBlendEquationSeparatei(static_cast<uint32_t>(i), gl[4], gl[5])
                              : m_Api.gl.glBlendEquationSeparate(gl[4], gl[5]);
            }
        }
    }
    else
    {
        if (boundBlending)
            m_Api.Disable(kGLCapBlend);
        const uint8_t mask = next->description.renderTarget[0].writeMask;
        if (bound == nullptr || perTargetChanged || bound->description.renderTarget[0].writeMask != mask)
        {
            const auto m = colorMask(mask);
            m_Api.gl.glColorMask(m[0], m[1], m[2], m[3]);
        }
    }
    if (next->description.alphaToMask != 0)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* handle)
{
    const GLDepthStateGLES* state = reinterpret_cast<const GLDepthStateGLES*>(handle);
    if (state == nullptr)
        return;
    const RenderTargetSetup& pending = GetFrameBuffer().GetPendingSetup();
    if (pending.depth != nullptr && (pending.depth->flags & kSurfaceNoStorage) != 0)
        state = m_NoDepthState;
    if (state == m_BoundDepth)
        return;
    const GLDepthStateGLES* bound = m_BoundDepth;
    m_BoundDepth = state;
    if (bound == nullptr || bound->description.depthFunc != state->description.depthFunc)
        m_Api.gl.glDepthFunc(state->glFunc);
    if (bound == nullptr || bound->description.depthWrite != state->description.depthWrite)
        m_Api.gl.glDepthMask(state->description.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* handle, int stencilRef)
{
    const GLStencilStateGLES* state = reinterpret_cast<const GLStencilStateGLES*>(handle);
    if (state == m_BoundStencil && stencilRef == m_BoundStencilRef)
        return;
    m_BoundStencil = state;
    m_BoundStencilRef = stencilRef;
    m_StencilReference = stencilRef;
    m_Api.SetStencilState(state, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* handle)
{
    const GfxRasterState* state = reinterpret_cast<const GfxRasterState*>(handle);
    if (state == nullptr)
        state = m_EngineRaster;
    else
        m_EngineRaster = state;
    if (state == nullptr)
        return;
    ApplyRasterState(state);
}

void GfxDeviceGLES::ApplyRasterState(const GfxRasterState* state)
{
    GfxRasterState derived = *state;
    bool changed = false;
    if (m_Flags.globalDepthBias != 0.0f || m_Flags.globalSlopeDepthBias != 0.0f)
    {
        derived.depthBias = static_cast<int32_t>(m_Flags.globalDepthBias + static_cast<float>(state->depthBias));
        derived.slopeScaledDepthBias = m_Flags.globalSlopeDepthBias + state->slopeScaledDepthBias;
        changed = true;
    }
    if (m_ForceCullMode != -1)
    {
        derived.cullMode = m_ForceCullMode;
        changed = true;
    }
    const GfxRasterState* next = changed ? FindOrInsertRaster(derived) : state;
    if (next == m_BoundRaster)
        return;
    const GfxRasterState* bound = m_BoundRaster;
    m_BoundRaster = next;
    if (bound == nullptr || bound->cullMode != next->cullMode)
        m_Api.SetCullMode(next->cullMode);
    if (GetGLESCaps().hasDepthClamp && (bound == nullptr || bound->depthClip != next->depthClip))
    {
        if (next->depthClip != 0)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
    if (bound == nullptr || bound->depthBias != next->depthBias || bound->slopeScaledDepthBias != next->slopeScaledDepthBias)
    {
        m_Api.gl.glPolygonOffset(next->slopeScaledDepthBias, static_cast<float>(next->depthBias));
        if (next->depthBias != 0 || next->slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kGLCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (m_EngineRaster != nullptr)
        ApplyRasterState(m_EngineRaster);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    m_Api.gl.glFrontFace(m_ObjectInvertCulling == m_GlobalInvertCulling ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetGlobalInvertCulling(bool enable)
{
    if (enable == m_GlobalInvertCulling)
        return;
    m_GlobalInvertCulling = enable;
    m_Flags.stateDirty = 1;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetObjectInvertCulling(bool enable)
{
    if (enable == m_ObjectInvertCulling)
        return;
    m_ObjectInvertCulling = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_Flags.stateDirty = 1;
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_RequestedSRGBWrite = enable;
    EvaluateSRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_RequestedSRGBWrite && GetGraphicsCaps().hasSRGBReadWrite != 0 && GetGLESCaps().hasSRGBWriteControl;
}

void GfxDeviceGLES::EvaluateSRGBWrite()
{
    if (GetGraphicsCaps().hasSRGBReadWrite == 0)
        return;
    const int effective = m_RequestedSRGBWrite ? 1 : 0;
    if (effective == m_SRGBWriteInGL)
        return;
    if (GetGLESCaps().hasSRGBWriteControl)
    {
        if (effective != 0)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    m_SRGBWriteInGL = effective;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (m_Flags.singlePassStereo != 1)
        GetFrameBuffer().SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    GetFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

void GfxDeviceGLES::BindClearStates(bool color, bool depth, bool stencil)
{
    if (color && m_BoundBlend != nullptr)
    {
        GfxBlendState all = m_BoundBlend->description;
        for (GfxBlendTargetState& target : all.renderTarget)
            target.writeMask = 0x0F;
        ApplyBlendState(FindOrInsertBlend(TranslateBlendState(all)), 1);
    }
    if (depth && m_BoundDepth != nullptr)
    {
        GfxDepthState write = m_BoundDepth->description;
        write.depthWrite = 1;
        const GLDepthStateGLES* state = FindOrInsertDepth(write);
        if (state != m_BoundDepth)
        {
            const GLDepthStateGLES* bound = m_BoundDepth;
            m_BoundDepth = state;
            if (bound->description.depthFunc != state->description.depthFunc)
                m_Api.gl.glDepthFunc(state->glFunc);
            m_Api.gl.glDepthMask(GL_TRUE);
        }
    }
    if (stencil && m_BoundStencil != nullptr)
    {
        GfxStencilState write;
        std::memcpy(&write, m_BoundStencil->description, sizeof(write));
        write.writeMask = 255;
        SetStencilState(reinterpret_cast<const DeviceStencilState*>(FindOrInsertStencil(write)),
                        m_BoundStencilRef < 0 ? 0 : m_BoundStencilRef);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Textures.

void GfxDeviceGLES::BindTextureToUnit(uint32_t name, uint32_t target, int unit, int samplerSetting)
{
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 64);
    if (unit < 0 || unit >= units)
    {
        KORVA_ERROR("OpenGL Error: Invalid texture unit!");
        return;
    }
    TextureUnitRecord& record = m_Units[unit];
    if (record.sampler != samplerSetting && (GetGLESCaps().featureMask & kGLESFeatureCompute) != 0 &&
        GetGLESCaps().hasSamplerObjects)
    {
        if (samplerSetting < 0 || samplerSetting > 511)
            m_Api.BindSampler(unit, 0);
        else
        {
            uint32_t& sampler = m_Samplers[samplerSetting];
            if (sampler == 0)
            {
                static constexpr int32_t kWraps[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
                m_Api.gl.glGenSamplers(1, &sampler);
                const int filter = samplerSetting & 3;
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                             filter == 0   ? GL_NEAREST
                                             : filter == 1 ? GL_LINEAR
                                                           : GL_LINEAR_MIPMAP_LINEAR);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, kWraps[(samplerSetting >> 2) & 3]);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, kWraps[(samplerSetting >> 4) & 3]);
                m_Api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, kWraps[(samplerSetting >> 6) & 3]);
            }
            m_Api.BindSampler(unit, sampler);
        }
        record.sampler = samplerSetting;
    }
    if (unit >= m_UnitsUsed || record.name != name || record.target != target)
    {
        m_UnitsUsed = std::max(m_UnitsUsed, unit + 1);
        m_Api.BindTexture(unit, name, target);
        record.name = name;
        record.target = target;
    }
}

void GfxDeviceGLES::SetTextures(int shaderType, int count, const GfxTextureBinding* bindings)
{
    (void)shaderType;
    for (int i = 0; i < count; ++i)
    {
        const TextureGLES* texture = FindTextureRecord(bindings[i].texture);
        if (texture != nullptr && texture->name != 0)
        {
            m_Barriers.MarkPendingIfWritten(kBarrierTextureFetch, texture->writeStamp); // a shader may have written it
            BindTextureToUnit(texture->name, texture->target, bindings[i].index, -1);
        }
        else
            BindTextureToUnit(0, GL_TEXTURE_2D, bindings[i].index, -1);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW,
                                     int anisoLevel, float mipBias)
{
    (void)anisoLevel;
    (void)mipBias;
    if (dimension < 2 || dimension > 6)
        return;
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = m_Api.CreateTexture();
        record->target = GetGLTextureTarget(dimension);
    }
    BindTextureToUnit(record->name, record->target, 0, -1);
    static constexpr int32_t kWraps[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
    const bool mips = record->mipCount > 1;
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_S, kWraps[wrapU & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_T, kWraps[wrapV & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_R, kWraps[wrapW & 3]);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    m_Api.gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER,
                             filter == 0
                                 ? (mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST)
                                 : (mips ? (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : GL_LINEAR));
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                    GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    (void)uploadFlags;
    (void)colorSpace;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    record->target = GetGLTextureTarget(dimension);
    if (record->name != 0)
        m_Api.DeleteTexture(record->name); // immutable storage: a new upload takes a new texture
    record->name = 0;
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, 1, format, mipCount, 0);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                           int width, int height, GraphicsFormat format, int colorSpace)
{
    (void)colorSpace;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name == 0)
        return;
    UploadTextureRegion2DGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), mipLevel, x, y, width, height, format);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_CUBE_MAP;
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), size, size, 1, format, mipCount,
                          static_cast<size_t>(std::max(faceDataSize, 0)));
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                    GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_3D;
    UploadTextureFullGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, depth, format, mipCount, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                         int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_2D_ARRAY;
    UploadTextureFullGLES(*record, data, elementSize * static_cast<size_t>(std::max(depth, 0)), width, height, depth, format,
                          mipCount, elementSize);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    ForgetSparseTextureGLES(texture);
    const int units = std::min(GetGraphicsCaps().maxTexUnits, 64);
    for (int unit = 0; unit < units; ++unit)
        if (m_Units[unit].name == record->name)
            m_Units[unit] = TextureUnitRecord{0xFFFFFFFFu, -1, 0};
    m_Api.DeleteTexture(record->name);
    if (record->viewName != 0)
        m_Api.DeleteTexture(record->viewName);
    RemoveTextureRecord(texture);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY,
                                      int width, int height, TextureID destination, int dstElement, int dstMip, int dstMipCount,
                                      int dstX, int dstY)
{
    (void)srcMipCount;
    (void)dstMipCount;
    const TextureGLES* from = FindTextureRecord(source);
    const TextureGLES* to = FindTextureRecord(destination);
    if (from == nullptr || from->name == 0)
    {
        KORVA_ERROR(
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return;
    }
    if (to == nullptr || to->name == 0)
    {
        KORVA_ERROR("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not "
                    "created yet?");
        return;
    }
    const uint32_t fromBlock = GetGraphicsFormatDesc(from->format).blockSize;
    const uint32_t toBlock = GetGraphicsFormatDesc(to->format).blockSize;
    if (fromBlock != toBlock)
    {
        KORVA_ERROR("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
                    "blockSize=%i ; dst=%i, blockSize=%i)",
                    static_cast<int>(GetGLFormatGLES(from->format).internalFormat), static_cast<int>(fromBlock),
                    static_cast<int>(GetGLFormatGLES(to->format).internalFormat), static_cast<int>(toBlock));
        return;
    }
    if (m_Api.gl.glCopyImageSubData == nullptr)
        return;
    m_Api.gl.glCopyImageSubData(from->name, from->target, srcMip, srcX, srcY, srcElement, to->name, to->target, dstMip, dstX,
                                dstY, dstElement, width, height, 1);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->name)) : nullptr;
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0)
        return;
    BindTextureToUnit(record->name, record->target, 0, -1);
    m_Api.gl.glGenerateMipmap(record->target);
}

// ---------------------------------------------------------------------------------------------------------------
// Programs and constants.

void GfxDeviceGLES::UseProgram(uint32_t program, bool usesPatches, int patchVertices, uint32_t clipMask)
{
    (void)patchVertices;
    if (program != m_Api.GetCurrentProgram())
        m_Api.UseProgram(program, usesPatches);
    m_Api.SetClipDistances(clipMask);
    m_WorldMatricesDirty = true;
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                                         const uint8_t* const* preparedValues)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    if (vertex != nullptr && vertex->m_ProgramKind == 6)
    {
        m_ActiveProgram = static_cast<GlslGpuProgramGLES*>(vertex);
        m_ActiveParameters =
            parameters != nullptr ? static_cast<const GpuProgramParameters*>(parameters[kShaderVertex]) : nullptr;
        if (m_ActiveParameters == nullptr)
            m_ActiveParameters = m_ActiveProgram->GetParameters();
        for (ConstantBufferGLES& buffer : m_ConstantBuffers)
            buffer.binding = -1;
        if (m_ActiveParameters != nullptr)
            m_ActiveProgram->SetParameters(m_ProgramBindingCounter, *m_ActiveParameters,
                                           preparedValues != nullptr ? preparedValues[kShaderVertex] : nullptr, true);
        m_ActiveProgram->MarkForRebind();
        ++m_ProgramBindingCounter;
    }
    else
    {
        m_ActiveProgram = nullptr;
        m_ActiveParameters = nullptr;
    }
}

void GfxDeviceGLES::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    if (m_ActiveProgram == nullptr || m_ActiveParameters == nullptr)
        return;
    m_PreparedValues.clear();
    dynamic_array<uint8_t> values(kMemTempAlloc);
    m_ActiveParameters->PrepareValues(properties, values);
    m_ActiveProgram->SetParameters(m_ProgramBindingCounter, *m_ActiveParameters, values.data(), false);
    ++m_ProgramBindingCounter;
}

bool GfxDeviceGLES::IsShaderActive(int shaderType) const
{
    return m_ActiveProgram != nullptr && m_ActiveProgram->HasStage(shaderType);
}

void GfxDeviceGLES::DestroySubProgram(void* subProgram)
{
    // The shader system's variant goes with its GPU program (the destroy function the shader code installed).
    DestroySubProgramObject(subProgram);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParameters = nullptr;
    }
    delete program;
}

int GfxDeviceGLES::FindOrCreateConstantBuffer(uint64_t id, const void* data, size_t size)
{
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
        if (m_ConstantBuffers[i].id == id)
        {
            if (data != nullptr)
            {
                std::memcpy(m_ConstantBuffers[i].data.data(), data, std::min(size, m_ConstantBuffers[i].data.size()));
                m_ConstantBuffers[i].dirty = true;
            }
            return static_cast<int>(i);
        }
    ConstantBufferGLES buffer;
    buffer.id = id;
    buffer.data.assign(static_cast<size_t>(id >> 32), 0);
    if (data != nullptr)
        std::memcpy(buffer.data.data(), data, std::min(size, buffer.data.size()));
    buffer.buffer = BufferManagerGLES::Get().Acquire(buffer.data.size(), kDataBufferConstant, false);
    m_ConstantBuffers.push_back(std::move(buffer));
    return static_cast<int>(m_ConstantBuffers.size() - 1);
}

void GfxDeviceGLES::WriteConstantBuffer(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= m_ConstantBuffers.size())
        return;
    ConstantBufferGLES& buffer = m_ConstantBuffers[static_cast<size_t>(index)];
    if (offset + size > buffer.data.size())
        return;
    if (std::memcmp(buffer.data.data() + offset, data, size) == 0)
        return;
    std::memcpy(buffer.data.data() + offset, data, size);
    buffer.dirty = true;
}

void GfxDeviceGLES::UpdateConstantBuffer(int name, int size, const void* data)
{
    const uint64_t id = static_cast<uint32_t>(name) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32);
    if (data != nullptr && size > 0)
    {
        // Instanced draws upload only the instances they carry: without a buffer of exactly that size, the values
        // go into the front of the programs' buffers of that name (the instancing buffers the programs bind).
        bool exact = false;
        for (const ConstantBufferGLES& buffer : m_ConstantBuffers)
            exact |= buffer.id == id;
        bool written = false;
        for (ConstantBufferGLES& buffer : m_ConstantBuffers)
            if (!exact && static_cast<uint32_t>(buffer.id) == static_cast<uint32_t>(name) &&
                buffer.data.size() >= static_cast<size_t>(size))
            {
                std::memcpy(buffer.data.data(), data, static_cast<size_t>(size));
                buffer.dirty = true;
                written = true;
            }
        if (written)
            return;
    }
    FindOrCreateConstantBuffer(id, data, static_cast<size_t>(size));
}

void GfxDeviceGLES::BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
{
    (void)oldIDs;
    (void)newIDs;
    (void)count;
    m_InstancingArraySize = instanceCount;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations.GetVertexDeclaration(channels);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_WorldMatricesDirty = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Buffers.

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferGLES* buffer = KORVA_NEW(BufferGLES, kMemGfxDevice)(desc);
    if (desc.computeBufferID != 0)
        m_ComputeBuffers[desc.computeBufferID] = ComputeBufferEntry{buffer, ComputeBufferGLES{}};
    return buffer;
}

void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    TrackBuffer(buffer);
    const size_t size = static_cast<size_t>(buffer->GetDesc().size);
    gles->EnsureDataBuffer(size);
    if (data != nullptr)
    {
        gles->m_DataBuffer->Upload(0, size, data);
        if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
        {
            ++m_Stats.m_Backend.vertexUploads;
            m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(size);
        }
        if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
        {
            ++m_Stats.m_Backend.indexUploads;
            m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(size);
        }
    }
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr || data == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const size_t size = static_cast<size_t>(buffer->GetDesc().size);
    gles->EnsureDataBuffer(size);
    gles->m_DataBuffer->Upload(0, size, data);
    if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
    {
        ++m_Stats.m_Backend.vertexUploads;
        m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(size);
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
    {
        ++m_Stats.m_Backend.indexUploads;
        m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(size);
    }
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const size_t bufferSize = static_cast<size_t>(buffer->GetDesc().size);
    if (offset > bufferSize)
    {
        KORVA_ERROR("BeginBufferWrite: offset %zu is past the end of a buffer of %zu bytes", offset, bufferSize);
        return nullptr;
    }
    if (size == 0)
        size = bufferSize - offset;
    const uint32_t mode = gles->GetUsageMode();
    if (GetGLESCaps().hasMapBufferRange && (mode == 1 || mode == 2))
    {
        gles->m_Mapped = true;
        gles->m_WriteOffset = offset;
        uint32_t access;
        if (mode == 1)
        {
            gles->EnsureDataBuffer(offset + size);
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else
        {
            if (offset == 0 || gles->m_DataBuffer == nullptr)
                gles->EnsureDataBuffer(std::max(size, bufferSize));
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        return gles->m_DataBuffer->Map(offset, size, access);
    }
    // Staging copy: every other usage mode (static buffers filled by jobs included), and devices without mapping.
    // The copy covers offset + size, so a write never runs past it.
    gles->m_Mapped = false;
    gles->m_WriteOffset = offset;
    if (gles->m_Staging.size() < std::max(bufferSize, offset + size))
        gles->m_Staging.resize(std::max(bufferSize, offset + size));
    return gles->m_Staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->m_Mapped)
    {
        gles->m_DataBuffer->FlushRange(0, bytesWritten);
        gles->m_DataBuffer->Unmap();
        gles->m_Mapped = false;
    }
    else
    {
        const size_t end = gles->m_WriteOffset + bytesWritten;
        if (end > gles->m_Staging.size())
        {
            KORVA_ERROR("EndBufferWrite: %zu bytes written at offset %zu exceed the write of %zu bytes", bytesWritten,
                        gles->m_WriteOffset, gles->m_Staging.size());
            return;
        }
        gles->EnsureDataBuffer(std::max(end, static_cast<size_t>(buffer->GetDesc().size)));
        gles->m_DataBuffer->Upload(gles->m_WriteOffset, bytesWritten, gles->m_Staging.data() + gles->m_WriteOffset);
        if (gles->GetUsageMode() == 0)
        {
            gles->m_Staging.clear();
            gles->m_Staging.shrink_to_fit();
        }
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
    {
        ++m_Stats.m_Backend.vertexUploads;
        m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(bytesWritten);
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
    {
        ++m_Stats.m_Backend.indexUploads;
        m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(bytesWritten);
    }
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UntrackBuffer(buffer);
    ForgetComputeAndSkinningBuffer(buffer);
    KORVA_DELETE(static_cast<BufferGLES*>(buffer), kMemGfxDevice);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<BufferGLES*>(buffer)->GetGLName()))
                             : nullptr;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new DynamicVBOGLES(*this);
}

// ---------------------------------------------------------------------------------------------------------------
// Draws.

void GfxDeviceGLES::SetupVertexAttributes(uint32_t channelMask, VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                          const uint32_t* strides, int vertexBufferCount, int baseVertex, int defaultVertexCount)
{
    const VertexChannelsInfo& channels = static_cast<VertexDeclarationGLES*>(declaration)->m_Channels;
    const int maximum = std::min(GetGLESCaps().maxVertexAttribs, static_cast<int>(GLESApi::kMaxVertexAttributes));
    uint32_t enabled = 0;
    int location = 0;
    // Each channel the program uses takes the next location, also when nothing feeds it.
    for (int channel = 0; channel < kVertexChannelCount && (1u << channel) <= channelMask; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const int at = location++;
        const VertexChannelsInfo::Channel& info = channels.channels[channel];
        const int dimension = info.dimension & 7;
        const int stream = info.stream;
        if (dimension == 0 || stream > vertexBufferCount || (stream == vertexBufferCount && defaultVertexCount == 0))
            continue;
        // The stream after the given ones is the device's buffer of default values.
        uint32_t stride = 0;
        GfxBuffer* buffer = nullptr;
        if (stream == vertexBufferCount)
            buffer = GetDefaultVertexBuffer(0, defaultVertexCount, &stride);
        else
        {
            buffer = vertexBuffers[stream];
            stride = strides[stream];
        }
        if (buffer == nullptr)
            continue;
        if (at >= maximum)
        {
            PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", at, maximum);
            continue;
        }
        // A stream a shader wrote (compute skinning) is read as vertices only after the vertex-attribute barrier.
        if (const uint32_t computeID = buffer->GetDesc().computeBufferID; computeID != 0)
            if (const ComputeBufferEntry* entry = FindComputeBuffer(computeID))
                m_Barriers.MarkPendingIfWritten(kBarrierVertexAttribArray, entry->record.writeStamp);
        m_Api.SetVertexAttrib(at, static_cast<BufferGLES*>(buffer)->GetGLName(), info.format, dimension, stride,
                              static_cast<uintptr_t>(info.offset) + static_cast<uintptr_t>(baseVertex) * stride);
        enabled |= 1u << at;
    }
    // Location 0 stays enabled: some drivers draw nothing without an enabled array there.
    for (int at = 1; at < maximum; ++at)
        if ((enabled & (1u << at)) == 0 && (m_Api.GetEnabledVertexArrays() & (1u << at)) != 0)
            m_Api.DisableVertexAttrib(at);
}

void GfxDeviceGLES::UploadBuiltinMatrices()
{
    const GlslProgramVariant* variant = m_ActiveProgram != nullptr ? m_ActiveProgram->GetCurrentVariant() : nullptr;
    if (variant == nullptr || m_ActiveParameters == nullptr)
    {
        m_WorldMatricesDirty = false;
        return;
    }
    const uint32_t dirty = m_MatrixChangedFlags;
    bool upload[6] = {m_WorldMatricesDirty, m_WorldMatricesDirty, (dirty & 1) != 0,
                      (dirty & 1) != 0,     (dirty & 2) != 0,     dirty != 0};
    Matrix4x4f values[6];
    if (upload[0] || upload[1])
    {
        values[0] = m_WorldMatrix;
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertAffine(m_WorldMatrix, inverse))
            inverse.SetIdentity();
        values[1] = inverse;
    }
    if (upload[2] || upload[3])
    {
        values[2] = m_BuiltinParamValues.matrices[kShaderMatView];
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertFull(values[2], inverse))
            inverse.SetIdentity();
        values[3] = inverse;
    }
    values[4] = m_BuiltinParamValues.matrices[kShaderMatProj];
    values[5] = values[4];
    values[5].MultiplyBy(m_BuiltinParamValues.matrices[kShaderMatView]);
    for (int slot = 0; slot < 6; ++slot)
    {
        const int32_t location = variant->builtinLocations[slot];
        if (!upload[slot] || location < 0)
            continue;
        if (m_ActiveParameters->GetBuiltinMatrixSlot(slot).vectorized != 0)
            m_Api.gl.glUniform4fv(location, 4, values[slot].GetPtr());
        else
            m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, values[slot].GetPtr());
    }
    m_MatrixChangedFlags = 0;
    m_WorldMatricesDirty = false;
}

void GfxDeviceGLES::BeforeDrawCall()
{
    GetFrameBuffer().Prepare(false);
    if (m_ActiveProgram != nullptr && m_ActiveParameters != nullptr)
        m_ActiveProgram->Apply(m_ProgramBindingCounter, *m_ActiveParameters, m_InstancingArraySize);
    UploadBuiltinMatrices();
    m_Stereo.BeforeDrawCall(); // the constant buffers, for neither eye without stereo
    BindDrawRandomWriteTargetsAndBarriers();
}

void GfxDeviceGLES::SetViewportForStereo(const RectInt& rect)
{
    GetFrameBuffer().SetViewport(rect);
}

void GfxDeviceGLES::EnableScissorForStereo(bool enable)
{
    if (enable && !m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
}

void GfxDeviceGLES::SetScissorRectForStereo(const RectInt& rect)
{
    GetFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::UpdateStereoConstants(int eye, bool onlyEyeIndex)
{
    UpdateConstantBuffersForDraw(eye, onlyEyeIndex);
}

void GfxDeviceGLES::DrawWithInstanceFactor(int instanceFactor)
{
    const PendingDraw& draw = m_PendingDraw;
    if (draw.declaration == nullptr)
        return;
    DrawRanges(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.strides, draw.vertexBufferCount, draw.ranges,
               draw.rangeCount, draw.declaration, instanceFactor);
}

void GfxDeviceGLES::CheckGeometryTopology(int topology) const
{
    if (m_ActiveProgram == nullptr || !m_ActiveProgram->HasStage(kShaderGeometry) ||
        topology == m_ActiveProgram->GetGeometryInputPrimitive())
        return;
    // Logged once as an error; the draw still goes ahead.
    LogMessageOnce(core::string("The given primitive topology does not match with the topology expected by the geometry shader"),
                   kLogModeFileLine, 0);
}

void GfxDeviceGLES::CountDraw(int topology, uint32_t count, uint32_t vertexCount, uint32_t instances, bool firstRange)
{
    const int64_t factor = std::max<uint32_t>(instances, 1);
    ++m_Stats.m_Draw.drawCalls;
    m_Stats.m_Draw.triangles += factor * PrimitiveCount(topology, count);
    m_Stats.m_Draw.vertices += factor * vertexCount;
    if (firstRange)
        ++m_Stats.m_Draw.batches;
}

void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                               const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                               VertexDeclaration* declaration, int instanceFactor)
{
    const uint32_t channelMask = m_ActiveProgram != nullptr ? static_cast<uint32_t>(m_ActiveProgram->m_InputChannelMask) : 0u;
    int lastBaseVertex = -1;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int instances = static_cast<int>(range.instanceCount);
        if (instanceFactor > 1)
            instances = instances == 0 ? 2 : instances * 2;
        if (!GetGLESCaps().hasBaseVertex && static_cast<int>(range.baseVertex) != lastBaseVertex)
        {
            SetupVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount,
                                  static_cast<int>(range.baseVertex), LargestVertexCount(ranges, rangeCount));
            lastBaseVertex = static_cast<int>(range.baseVertex);
        }
        CheckGeometryTopology(range.topology);
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<int>(range.indexCount),
                               GetGLESCaps().hasBaseVertex ? static_cast<int>(range.baseVertex) : 0, instances,
                               indexStride == 4 ? 4 : 2);
            CountDraw(range.topology, range.indexCount, range.vertexCount, range.instanceCount, i == 0);
        }
        else
        {
            m_Api.DrawArrays(range.topology, static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount), instances);
            CountDraw(range.topology, range.vertexCount, range.vertexCount, range.instanceCount, i == 0);
        }
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    if (GetGLESCaps().hasBaseVertex)
    {
        const uint32_t channelMask = m_ActiveProgram != nullptr ? static_cast<uint32_t>(m_ActiveProgram->m_InputChannelMask) : 0u;
        SetupVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount, 0,
                              LargestVertexCount(ranges, rangeCount));
    }
    BeforeDrawCall();
    m_PendingDraw =
        PendingDraw{indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration};
    m_Stereo.DispatchDraw();
    m_PendingDraw = PendingDraw{};
    if (indexBuffer != nullptr && static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer() != nullptr)
        static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer()->MarkUsed();
    for (ConstantBufferGLES& buffer : m_ConstantBuffers)
        if (buffer.binding >= 0)
            buffer.buffer->MarkUsed();
    for (int i = 0; i < vertexBufferCount; ++i)
        if (vertexBuffers[i] != nullptr && static_cast<BufferGLES*>(vertexBuffers[i])->GetDataBuffer() != nullptr)
            static_cast<BufferGLES*>(vertexBuffers[i])->GetDataBuffer()->MarkUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                            int baseVertex)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    const int indexSize = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
    m_Api.DrawElements(topology, static_cast<uintptr_t>(baseVertex) * static_cast<uintptr_t>(indexSize), indexCount, 0,
                       instanceCount, indexSize);
}

// ---------------------------------------------------------------------------------------------------------------
// Render surfaces and targets.

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float values[4] = {color.r, color.g, color.b, color.a};
    GetFrameBuffer().Clear(clearFlags, values, depth, static_cast<int>(stencil));
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    if (MakeFramebufferKey(setup) == MakeFramebufferKey(frameBuffer.GetPendingSetup()) && (setup.flags & 0x10) == 0)
        return;
    ++m_Stats.m_Frame.renderTargetChanges;
    frameBuffer.SetPendingTarget(setup);
    if ((setup.flags & 0x10) != 0)
        frameBuffer.Prepare(false);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kSurfaceDontCareLoad;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    if (frameBuffer.IsPendingChanged())
        return;
    const RenderTargetSetup& current = frameBuffer.GetCurrentSetup();
    for (int i = 0; i < current.colorCount && i < kMaxColorRenderTargets; ++i)
        if (surface->isColor != 0 && current.color[i] == surface)
            frameBuffer.GetStoreActions()[i] = kSurfaceDontCareStore;
    if (surface->isColor == 0 && frameBuffer.GetPendingSetup().depth == surface)
        frameBuffer.GetStoreActions()[kMaxColorRenderTargets] = kSurfaceDontCareStore;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& pending = m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup();
    return index >= 0 && index < kMaxColorRenderTargets ? pending.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup().colorCount;
}

size_t GfxDeviceGLES::GetRenderSurfaceStructSize(bool color) const
{
    (void)color;
    return sizeof(RenderSurfaceGLES);
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    // The render texture has already resolved its format (and its sRGB form) to a graphics format.
    RenderSurfaceGLES* gles = AsGLES(surface);
    gles->format = format;
    const GLFormatGLES gl = GetGLFormatGLES(format);
    if (gl.internalFormat == 0)
        return false;
    const int width = std::max(surface->width, 1);
    const int height = std::max(surface->height, 1);
    if (surface->textureID.m_ID != 0)
    {
        TextureGLES* texture = FindOrAddTextureRecord(surface->textureID);
        if (texture == nullptr)
            return false;
        texture->target = GetGLTextureTarget(surface->dimension);
        const int mips = (surface->flags & 0x2) != 0 ? CalculateMipMapCount(width, height) : 1;
        return UploadTextureFullGLES(*texture, nullptr, 0, width, height, std::max(surface->depth, 1), format, mips, 0);
    }
    return CreateRenderBufferStorage(*gles, gl.internalFormat, width, height, surface->samples);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* gles = AsGLES(surface);
    const GraphicsFormat format = GetDepthStencilFormat(depthFormat);
    gles->format = format;
    if (format == 0)
        return true; // no depth buffer asked for
    const GLFormatGLES gl = GetGLFormatGLES(format);
    if (gl.internalFormat == 0)
        return false;
    const int width = std::max(surface->width, 1);
    const int height = std::max(surface->height, 1);
    if (surface->textureID.m_ID != 0)
    {
        TextureGLES* texture = FindOrAddTextureRecord(surface->textureID);
        if (texture == nullptr)
            return false;
        texture->target = GetGLTextureTarget(surface->dimension);
        return UploadTextureFullGLES(*texture, nullptr, 0, width, height, 1, format, 1, 0);
    }
    return CreateRenderBufferStorage(*gles, gl.internalFormat, width, height, surface->samples);
}

bool GfxDeviceGLES::CreateRenderBufferStorage(RenderSurfaceGLES& surface, uint32_t internalFormat, int width, int height,
                                              int samples)
{
    const int limit = GetGraphicsCaps().maxRenderBufferSize;
    if (width > limit || height > limit)
    {
        KORVA_ERROR("OpenGL ES: cannot create a render surface of %dx%d: larger than the device's maximum size (limit %d)",
                    width, height, limit);
        return false;
    }
    ReportEarlierGLErrorsGLES();
    m_Api.gl.glGenRenderbuffers(1, &surface.renderBuffer);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, surface.renderBuffer);
    if (samples > 1 && GetGLESCaps().hasMultisampledRenderBuffer)
        m_Api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::min(samples, GetGLESCaps().maxSamples), internalFormat,
                                                  width, height);
    else
        m_Api.gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const uint32_t error = TakeGLErrorGLES();
    if (error == GL_NO_ERROR)
        return true;
    KORVA_ERROR("OpenGL ES: storage of a render surface of %dx%d, %d samples failed (GL error 0x%04X)", width, height, samples,
                error);
    m_Api.gl.glDeleteRenderbuffers(1, &surface.renderBuffer);
    surface.renderBuffer = 0;
    return false;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->isBackBuffer != 0)
        return;
    if (m_ContextManager != nullptr)
        m_ContextManager->ForgetSurface(surface);
    GetFrameBuffer().OnSurfaceDestroyed(surface);
    RenderSurfaceGLES* gles = AsGLES(surface);
    if (gles->renderBuffer != 0)
        m_Api.gl.glDeleteRenderbuffers(1, &gles->renderBuffer);
    if (gles->stencilRenderBuffer != 0)
        m_Api.gl.glDeleteRenderbuffers(1, &gles->stencilRenderBuffer);
    gles->renderBuffer = gles->stencilRenderBuffer = 0;
    if (surface->textureID.m_ID != 0)
        DeleteTexture(surface->textureID);
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || source->isColor == 0 || destination->isColor == 0)
    {
        KORVA_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTextureRecord(destination->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        KORVA_WARNING("RenderTexture: Resolving NULL buffers.");
        return;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    if (!GetGLESCaps().hasBlitFramebuffer)
        return;
    const GLContextObject target = frameBuffer.GetOrCreateForSurface(destination);
    const GLContextObject sourceFramebuffer = frameBuffer.GetOrCreateForSurface(source);
    const GLContextObject draw = m_Api.GetFramebufferBinding(0);
    // The draw binding may bind both targets: bind it first, then the source for reading.
    m_Api.BindFramebuffer(0, target);
    m_Api.BindFramebuffer(1, sourceFramebuffer);
    m_Api.gl.glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, destination->width, destination->height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_Api.BindFramebuffer(0, draw);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // The depth comes from the current target; `source` only names it for devices that need it.
    (void)source;
    if (!GetGLESCaps().hasBlitFramebuffer)
        return;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    if (destination == nullptr || destination->isColor != 0)
    {
        KORVA_ERROR("ResolveDepthIntoTexture: the destination is not a depth surface");
        return;
    }
    const GLContextObject current = frameBuffer.GetCurrentFramebuffer();
    const GLContextObject target = frameBuffer.GetOrCreateForDepth(destination);
    const GLContextObject draw = m_Api.GetFramebufferBinding(0);
    const GLContextObject read = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(0, target);
    m_Api.BindFramebuffer(1, current);
    m_Api.gl.glBlitFramebuffer(0, 0, destination->width, destination->height, 0, 0, destination->width, destination->height,
                               GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    m_Api.BindFramebuffer(0, draw);
    m_Api.BindFramebuffer(1, read);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    ImageReference image(width, height, width * 4, GetRGBA32TextureFormat(), rgba32);
    return ReadbackImage(image, left, bottom, width, height, 0, 0);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
    {
        KORVA_ERROR("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit into the %dx%d image", width, height, destX, destY,
                    image.GetWidth(), image.GetHeight());
        return false;
    }
    const GraphicsFormat imageFormat = GetImageGraphicsFormat(image.GetFormat());
    if (imageFormat == 0)
    {
        KORVA_ERROR("ReadbackImage: unsupported image format %u", image.GetFormat());
        return false;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    const GLContextObject savedRead = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
    const RenderSurfaceBase* surface =
        frameBuffer.GetCurrentSetup().colorCount > 0 ? frameBuffer.GetCurrentSetup().color[0] : nullptr;
    GraphicsFormat surfaceFormat = surface != nullptr ? AsGLES(surface)->format : 8;
    if (surfaceFormat == 0)
        surfaceFormat = 8;
    // A multisampled source cannot be read directly: resolve it into a temporary single-sample copy first.
    uint32_t resolvedBuffer = 0;
    GLContextObject resolvedFramebuffer{0, kNoGLContext};
    if (NeedsResolve(surface))
    {
        const GLFormatGLES gl = GetGLFormatGLES(surfaceFormat);
        const int sourceWidth = surface != nullptr ? surface->width : left + width;
        const int sourceHeight = surface != nullptr ? surface->height : bottom + height;
        m_Api.gl.glGenRenderbuffers(1, &resolvedBuffer);
        m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, resolvedBuffer);
        m_Api.gl.glRenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat != 0 ? gl.internalFormat : GL_RGBA8, sourceWidth,
                                       sourceHeight);
        m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        resolvedFramebuffer = m_Api.CreateFramebuffer();
        const GLContextObject savedDraw = m_Api.GetFramebufferBinding(0);
        // The draw binding may bind both targets: bind it first, then the source for reading.
        m_Api.BindFramebuffer(0, resolvedFramebuffer);
        m_Api.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolvedBuffer);
        m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
        m_Api.gl.glBlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
        m_Api.BindFramebuffer(0, savedDraw);
        m_Api.BindFramebuffer(1, resolvedFramebuffer);
    }
    const size_t pixelBytes = GetGraphicsFormatDesc(imageFormat).blockSize;
    uint8_t* destination = image.GetImageData() + static_cast<size_t>(image.GetRowBytes()) * static_cast<size_t>(destY) +
                           static_cast<size_t>(destX) * pixelBytes;
    const bool surfaceFloat = IsFloatFormat(surfaceFormat);
    const bool imageFloat = IsFloatFormat(imageFormat);
    const bool fourChannels = GetColorComponentCount(imageFormat) + GetAlphaComponentCount(imageFormat) == 4;
    bool ok = true;
    if (fourChannels && (imageFormat == surfaceFormat || (imageFloat && surfaceFloat && imageFormat == 52)) &&
        image.GetRowBytes() == static_cast<int>(pixelBytes) * width)
    {
        const bool readFloats = imageFormat == 52;
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, readFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, destination);
    }
    else
    {
        const bool readFloats = surfaceFloat;
        const TextureFormat readFormat = readFloats ? GetRGBAFloatTextureFormat() : GetRGBA32TextureFormat();
        const size_t readPixel = readFloats ? 16 : 4;
        std::vector<uint8_t> temporary(readPixel * static_cast<size_t>(width) * static_cast<size_t>(height));
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, readFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, temporary.data());
        ImageReference source(width, height, static_cast<int>(readPixel) * width, readFormat, temporary.data());
        ImageReference target(width, height, image.GetRowBytes(), image.GetFormat(), destination);
        ok = ConvertImage(source, target);
    }
    m_Api.BindFramebuffer(1, savedRead);
    if (resolvedBuffer != 0)
    {
        m_Api.DeleteFramebuffer(resolvedFramebuffer, frameBuffer.GetDefaultFramebuffer());
        m_Api.gl.glDeleteRenderbuffers(1, &resolvedBuffer);
    }
    return ok;
}

bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceBase* source)
{
    const GLESCaps& caps = GetGLESCaps();
    if (!caps.hasMultisampledRenderBuffer || caps.hasMultisampledRenderToTexture || !caps.hasBlitFramebuffer)
        return false;
    if (source == nullptr || source->isBackBuffer != 0)
        return m_Api.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    (void)depth;
    if (color == nullptr || color->isBackBuffer != 0)
        return;
    const TextureGLES* texture = FindTextureRecord(color->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        KORVA_ERROR("GrabIntoRenderTexture: the destination surface has no texture");
        return;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    const GLContextObject savedRead = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
    BindTextureToUnit(texture->name, texture->target, 0, -1);
    const RenderSurfaceBase* source =
        frameBuffer.GetCurrentSetup().colorCount > 0 ? frameBuffer.GetCurrentSetup().color[0] : nullptr;
    const GraphicsFormat from = source != nullptr && AsGLES(source)->format != 0 ? AsGLES(source)->format : 8;
    const GraphicsFormat to = texture->format;
    const TextureGLES* sourceTexture =
        source != nullptr && source->textureID.m_ID != 0 ? FindTextureRecord(source->textureID) : nullptr;
    if (sourceTexture != nullptr && sourceTexture->name != 0 && !IsIntegerFormat(from))
    {
        // A textured source: draw its rectangle into the destination with the context's blit program.
        const GLContextObject savedDraw = m_Api.GetFramebufferBinding(0);
        const GLContextObject target = frameBuffer.GetOrCreateForSurface(color);
        m_Api.BindFramebuffer(0, target);
        m_Api.gl.glViewport(0, 0, width, height);
        BlitProgramGLES& blit = frameBuffer.GetBlitResources();
        const RectInt viewport = m_Viewport;
        BlitTextureRect(blit, source->width, source->height, source->textureID, x, y, width, height,
                        RectInt{0, 0, width, height});
        m_Viewport = viewport;
        m_Api.BindFramebuffer(0, savedDraw);
        frameBuffer.Invalidate(); // viewport and scissor are applied again at the next draw
        ++m_Stats.m_Frame.grabs;
        m_Api.BindFramebuffer(1, savedRead);
        return;
    }
    if (from == to || (!IsFloatFormat(from) && !IsIntegerFormat(from) && !IsIntegerFormat(to) && !IsFloatFormat(to)))
        m_Api.gl.glCopyTexSubImage2D(texture->target, 0, 0, 0, x, y, width, height);
    else
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const GLFormatGLES gl = GetGLFormatGLES(8);
        if (to == 8 || to == 4)
            m_Api.gl.glTexSubImage2D(texture->target, 0, 0, 0, width, height, gl.format, gl.type, pixels.data());
    }
    ++m_Stats.m_Frame.grabs;
    m_Api.BindFramebuffer(1, savedRead);
}

// ---------------------------------------------------------------------------------------------------------------
// Blits.

void GfxDeviceGLES::BlitTexture(BlitProgramGLES& blit, TextureID texture, const float offsetAndScale[4])
{
    if (blit.program == 0 || blit.program == 0xFFFFFFFFu)
        return;
    const TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0)
        return;
    UseProgram(blit.program, false, 0, 0);
    m_ActiveProgram = nullptr; // the engine's program is bound again by its next pass
    m_ActiveParameters = nullptr;
    m_Api.SetVertexAttrib(0, blit.vertexBuffer, 0, 4, 16, 0);
    const int attributes = std::min(GetGLESCaps().maxVertexAttribs, static_cast<int>(GLESApi::kMaxVertexAttributes));
    for (int location = 1; location < attributes; ++location)
        if ((m_Api.GetEnabledVertexArrays() & (1u << location)) != 0)
            m_Api.DisableVertexAttrib(location);
    m_Api.BindElementArrayBuffer(blit.indexBuffer);
    BindTextureToUnit(record->name, record->target, 0, -1);
    m_Api.BindSampler(0, 0);
    m_Api.gl.glUniform1i(blit.textureLocation, 0);
    m_Api.gl.glUniform4fv(blit.uvOffsetAndScaleLocation, 1, offsetAndScale);
    SetBlendState(reinterpret_cast<const DeviceBlendState*>(blit.blendState));
    SetDepthState(reinterpret_cast<const DeviceDepthState*>(blit.depthState));
    SetStencilState(reinterpret_cast<const DeviceStencilState*>(blit.stencilState), 0);
    SetRasterState(reinterpret_cast<const DeviceRasterState*>(blit.rasterState));
    m_Api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    m_Api.BindElementArrayBuffer(0);
}

void GfxDeviceGLES::BlitTextureRect(BlitProgramGLES& blit, int sourceWidth, int sourceHeight, TextureID texture, int x, int y,
                                    int width, int height, const RectInt& destination)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const RectInt viewport = m_Viewport;
    const bool scissor = m_ScissorEnabled;
    const RectInt scissorRect = m_Scissor;
    SetViewport(destination);
    DisableScissor();
    const float offsetAndScale[4] = {static_cast<float>(x) / static_cast<float>(sourceWidth),
                                     static_cast<float>(y) / static_cast<float>(sourceHeight),
                                     static_cast<float>(width) / static_cast<float>(sourceWidth),
                                     static_cast<float>(height) / static_cast<float>(sourceHeight)};
    BlitTexture(blit, texture, offsetAndScale);
    SetViewport(viewport);
    if (scissor)
        SetScissorRect(scissorRect);
}

// ---------------------------------------------------------------------------------------------------------------
// Native textures and names.

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    record->name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeTexture));
    if (record->target == 0)
        record->target = GL_TEXTURE_2D;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    RemoveTextureRecord(texture);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = FindTextureRecord(texture); record != nullptr && record->name != 0)
        m_Api.SetObjectLabel(1, record->name, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr && static_cast<BufferGLES*>(buffer)->GetGLName() != 0)
        m_Api.SetObjectLabel(0, static_cast<BufferGLES*>(buffer)->GetGLName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr && program->m_ProgramKind == 6 && program->IsSupported())
        static_cast<GlslGpuProgramGLES*>(program)->SetDebugName(name);
}
