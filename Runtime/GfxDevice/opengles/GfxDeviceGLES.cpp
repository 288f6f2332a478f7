// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: creation and registration, contexts, vertex declarations, the device's lifetime and frame, and
// native textures and object names. The other concerns live in GfxDeviceGLES<Concern>.cpp beside this file:
// states, textures, programs, buffers, draws, render targets, readback and compute.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Brings an OpenGL ES or desktop GL device up and down and keeps its cached view of GL state in
// step with the current context. A renderer is turned into a context level from 1 to 12, and Init
// uses that level to load entry points, have the shell create the master context and build the
// context records. UpdateBackBuffer then points the device at the current context's back-buffer
// records. Whatever may disturb GL behind the caches, such as a plug-in callback or a lost
// context, ends in InvalidateState, which rebuilds the cached records from defaults. The requested
// level below is shared by the whole process.
int s_GLSLRequestedLevel = 0;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Vertex declarations.

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    DestroyAll();
}

// Frees the declarations through m_Created, the owning list. Emptying that list makes a second
// call harmless, which matters because the device destructor calls this and the cache's own
// destructor calls it again.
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
    // The pointer leaves the owning list before it is deleted, otherwise DestroyAll would delete
    // it a second time. A pointer that is not in the list erases nothing.
    m_Created.erase(std::remove(m_Created.begin(), m_Created.end(), declaration), m_Created.end());
    delete declaration;
}

// ---------------------------------------------------------------------------------------------------------------
// Contexts.

ContextGLES::ContextGLES(GfxDeviceGLES& device, GLESApi& api, void* nativeHandle) : handle(nativeHandle), frameBuffer(device, api)
{
    // Without vertex array objects the record holds name 0, GL's default vertex array, tagged with
    // context -1 so that it belongs to no real native context.
    if (GetGLESCaps().useVertexArrayObjects)
        defaultVertexArray = api.CreateVertexArray();
    else
        defaultVertexArray = GLContextObject{0, reinterpret_cast<void*>(static_cast<intptr_t>(-1))};
}

// Drops a surface from the framebuffer of every context record except the current one, whose
// framebuffer is left untouched here.
void ContextManagerGLES::ForgetSurface(RenderSurfaceBase* surface)
{
    for (auto& [handle, context] : m_Contexts)
        if (context.get() != m_Current)
            context->frameBuffer.ForgetSurface(surface);
}

// Clears what the records cache but keeps the records and the master pointer, so a later
// MakeCurrent with handle 1 finds the map filled and restores the master.
void ContextManagerGLES::DestroyContextObjects(GLESApi& api)
{
    for (auto& [handle, context] : m_Contexts)
    {
        context->frameBuffer.ClearCache();
        api.BindVertexArray(context->defaultVertexArray);
    }
    // Both are cleared together. If the handle kept its value, MakeCurrent with that same handle
    // would skip the lookup and go on to use a null m_Current.
    m_CurrentHandle = nullptr;
    m_Current = nullptr;
}

// Selects the record for a native context, creating it on first sight, and resets the GL state to
// that record's default framebuffer and vertex array. The first record ever created becomes the
// master.
ContextGLES* ContextManagerGLES::MakeCurrent(GLESApi& api, void* context)
{
    // Handle 1 is a marker, not a pointer: it means the context the shell has already made
    // current. On the first such call the map is empty, so control falls through and a record is
    // created under key 1, which becomes the master. Later calls with 1 return that master
    // directly.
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
    // Asking for the context that is already current skips the lookup, but the state reset below
    // still runs.
    if (context != m_CurrentHandle)
    {
        auto found = m_Contexts.find(context);
        if (found == m_Contexts.end())
        {
            auto record = std::make_unique<ContextGLES>(m_Device, api, context);
            // The map holds the record through a unique_ptr, so the raw m_Master and m_Current
            // pointers stay valid when more contexts are added.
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
    // m_Current has to be set by now, because both arguments are read from it.
    api.ResetState(m_Current->frameBuffer.GetDefaultFramebuffer(), GetValidDefaultVertexArray(api));
    return m_Current;
}

// Returns the current record's default vertex array, replacing it when GL no longer recognises the
// name, for example after the context was lost. With no current record it returns name 0 and no
// context.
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
        // The second test tells a name that was merely unbound from one that is really gone. Only
        // the latter is replaced.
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
    // Out-of-range levels use entry 0, so the lookup stays inside the table. Level 4 with clamped
    // set gives " <OpenGL ES 3.1 AEP (no extensions)>", while level 13 gives " <OpenGL>".
    if (level < 0 || level > 12)
        level = 0;
    return kNames[level][clamped ? 1 : 0];
}

// Maps a renderer to an index into the level table above. 0 means this device does not handle the
// renderer, and CreateGfxDeviceGLES then returns null.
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
        // Launch choices 2 to 5 map to levels 1 to 4, so 3 gives level 2 (ES 3.0). Anything else,
        // including 0 for an absent hook, gives level 4. A choice of 2 gives level 1, for which
        // Init sets the renderer to ES 2 although ES 3 was asked for.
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
    // Stored before any step that can fail, so GetGLSLRequestedLevel reports the last level tried
    // even when Init returns false.
    s_GLSLRequestedLevel = level;
    // The entry points first: without the library or one of its core names nothing is created and nothing is
    // called through a null entry.
    if (!OpenGLESLibrary(GetGLESLibraryName().c_str()) || !m_Api.LoadCoreEntryPoints(&GetGLProcAddress))
        return false;
    const GLESShellHooks& shell = GetGLESShellHooks();
    // The shell is only told the major ES version: level 1 asks for 2, and every other level, the
    // desktop ones included, asks for 3.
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
    // Handle 1 adopts the context the shell has just made current. The context manager must exist
    // before this call, which creates its first record, the master.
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
    // UpdateBackBuffer already ran a reset, but m_NoDepthState had not been assigned then.
    // Resetting again puts the real record into m_BoundDepth.
    ResetDeviceState();
    InvalidateState();
    m_Flags.globalDepthBias = 0.0f;
    m_Flags.globalSlopeDepthBias = 0.0f;
    m_GlobalInvertCulling = false;
    m_Flags.stateDirty = 1;
    m_Stereo.Initialize(this, this);
    Instancing::ComputeCaps(GetGraphicsCaps().hasInstancing != 0, GetGraphicsCaps().maxConstantBufferSize, GetRenderer());
    VerifyMirrorOnceWrap();
    SendGfxDeviceEventToPlugins(nullptr, GetRenderer(), 0);
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // The back-buffer pointers go back to the records the base owns before anything else, so this
    // also holds on the early return below.
    m_BackBufferColor = m_BaseBackBufferColor;
    m_BackBufferDepth = m_BaseBackBufferDepth;
    if (gGL != &m_Api)
        return; // Init never ran far enough to own GL objects
    // Plug-ins are told before any resource is released, while the device's GL objects still
    // exist.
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
    // The context records go last, so that every release step above can still reach them.
    m_ContextManager.reset();
}

// Returns null for an unhandled renderer or a failed Init; in the second case the half-built
// device is deleted, and its destructor copes with that. The caller owns the result and gives it
// back through DestroyGfxDeviceGLES, which uses the same memory label.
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
    // One factory serves all three renderers, because the renderer it is passed selects the level.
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

// Returns the cached records to defaults and resets GL to match if a context is current. With no
// current context only the records change.
void GfxDeviceGLES::ResetDeviceState()
{
    // These values mean unknown rather than naming a state. Zero would not do for the stencil
    // reference below, for instance, since 0 is a valid reference.
    for (TextureUnitRecord& unit : m_Units)
        unit = TextureUnitRecord{0xFFFFFFFFu, -1, 0};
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

// Call this after foreign code may have changed GL state.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatricesDirty = true;
    // The reset comes before the front face and sRGB steps, because it sets m_ObjectInvertCulling
    // and m_SRGBWriteInGL itself and would wipe out anything they had worked out.
    ResetDeviceState();
    ApplyFrontFace();
    EvaluateSRGBWrite();
    GetFrameBuffer().Invalidate();
}

void GfxDeviceGLES::BeforePluginCallback()
{
    GetFrameBuffer().Prepare(false);
    // Checking here as well as after the callback separates errors already pending from those the
    // plug-in raised; the numbers 338 and 343 tell the two reports apart.
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 338);
}

void GfxDeviceGLES::AfterPluginCallback()
{
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 343);
    // A plug-in can change any GL state without the caches noticing, so none of them is kept.
    InvalidateState();
}

int GfxDeviceGLES::GetContextLevel() const
{
    // This is the level recorded in the caps, whereas GetGLSLRequestedLevel returns the one passed
    // to Init.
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
    // A driver's compiler keeps its built-in functions and scratch between compiles (a few MiB on Mesa); programs
    // are compiled in bursts, while shaders load, so a frame that compiled lets them go. What the compiles and the
    // links freed stays resident in the system heap's free blocks (about 6 MiB after the menu's shaders on Mesa's
    // software rasterizer) until the heap's free pages go back too.
    if (m_Api.ReleaseShaderCompiler())
        GetMemoryManager().ReleaseFreeSystemPages();
    m_Flags.insideFrame = 0;
    m_Flags.stateDirty = 1;
}

void GfxDeviceGLES::PresentFrame()
{
    if (GetGLESShellHooks().presentContext != nullptr)
        GetGLESShellHooks().presentContext();
}

// Returns false only when the shell's query itself fails. Without the hook the context counts as
// not lost, and the cached state is still invalidated.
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
        // This follows the buffer and resource steps and leaves no current record, so
        // UpdateBackBuffer has to run before anything needs a framebuffer.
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
    // The flush needs the context to be current, so it comes before the context is cleared. It
    // hands queued commands to GL before another thread takes over.
    if (IsValidState())
        m_Api.gl.glFlush();
    if (GetGLESShellHooks().clearCurrentContext != nullptr)
        GetGLESShellHooks().clearCurrentContext();
}

// ---------------------------------------------------------------------------------------------------------------
// Native textures and names.

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    // The pointer carries the GL name itself and is never dereferenced: a value of 42 becomes
    // texture name 42.
    record->name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nativeTexture));
    // Only a record without a target becomes 2D; one that already has a target, such as a cube
    // map, keeps it.
    if (record->target == 0)
        record->target = GL_TEXTURE_2D;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    RemoveTextureRecord(texture);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    // Name 0 is not a texture object of its own, so there is nothing to label.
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
    // The kind test must come before the cast, because static_cast does not check the real type at
    // run time.
    if (program != nullptr && program->m_ProgramKind == 6 && program->IsSupported())
        static_cast<GlslGpuProgramGLES*>(program)->SetDebugName(name);
}
