// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/GraphicsBindings.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MatrixStack.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Binds the script-side GL, Graphics, ComputeBuffer and format calls to the graphics device.
// RegisterGraphicsBindings hands the name table to the scripting layer; from then on a script call
// enters a small wrapper that checks and converts managed arguments, then goes on to a plain C++
// function or straight to the device. Mesh drawing, blits, the camera view and the current pass
// are reached through atomic function hooks that setters install, so those parts do nothing or use
// defaults until their hook is set. The matrix stacks are one shared static, and each push must be
// matched by a pop. Immediate drawing depends on a material pass having been set beforehand.
constexpr uint32_t kMemorylessSurfaceFlag = 0x2000;
constexpr int kMaxDrawMeshInstanceCount = 1023;
// Stereo kinds saved by PushMatrix: projection, view and the camera's extra matrix.
constexpr StereoMatrixType kStackedStereoKinds[3] = {kStereoMatrixProjection, kStereoMatrixView, kStereoMatrixExtraA};

// Hooks start null and their absence is tolerated: no pass query gives a default
// ImmediatePassState, no mesh function draws nothing, no camera query keeps the device's view, and
// no blit table makes blits silent no-ops. Readers load a hook once into a local, so the null test
// and the call see the same pointer even if a setter runs in between.
std::atomic<ImmediatePassStateQuery> s_PassStateQuery{nullptr};
std::atomic<DrawMeshNowFunction> s_DrawMeshNow{nullptr};
std::atomic<CurrentCameraViewQuery> s_CameraViewQuery{nullptr};
std::atomic<const ScriptBlitFunctions*> s_BlitFunctions{nullptr};
// Capability bits of indirect draws (the shader feature word).
constexpr uint32_t kIndirectDrawFeatures = 0x800 | 0x4000;

// Saved matrices of GLPushMatrix. The stereo stacks are indexed by eye, then by position in
// kStackedStereoKinds, so push and pop must walk that array in the same order.
struct GLMatrixStacks
{
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
    MatrixStack stereo[2][3];
};

// A function-local static is built on the first call, which avoids depending on the order of
// static initialisation between source files. The pushes and pops on it take no lock.
GLMatrixStacks& Stacks()
{
    static GLMatrixStacks stacks;
    return stacks;
}

// The default query: the pass of the last Material::SetPass, while its material exists.
ImmediatePassState MaterialSetPassState()
{
    const CurrentSetPassState& current = GetCurrentSetPassState();
    // The material is looked up by instance ID instead of being held by pointer, so one destroyed
    // since SetPass comes back as null and not as a dangling pointer. ID 0 means no material and
    // skips the lookup.
    Object* material = current.material != 0 ? FindObjectInInstanceIDMap(current.material) : nullptr;
    ImmediatePassState state;
    state.hasMaterial = material != nullptr && material->Is<Material>();
    // The channels are copied even when the material is gone. GraphicsDrawMeshNow tests
    // hasMaterial first, while GL_Begin reads the channels alone.
    state.channels = current.channels;
    return state;
}

ImmediatePassState CurrentPassState()
{
    ImmediatePassStateQuery query = s_PassStateQuery.load();
    return query != nullptr ? query() : ImmediatePassState{};
}

bool StereoEnabled(GfxDevice& device)
{
    return device.GetSinglePassStereoSupport().IsStereoEnabled();
}

// Bindings.
void GL_Begin(int32_t mode)
{
    const int primitive = GLModeToPrimitive(mode);
    // GLModeToPrimitive answers -1 for an unknown mode. The cast below relies on the raise not
    // returning.
    if (primitive < 0)
        RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    // The channel mask is taken from the last pass at Begin time, so SetPass must come before
    // GL.Begin to affect this batch. The signed value is reinterpreted as bits: -1 would arrive as
    // 0xFFFFFFFF.
    GetGfxDevice().ImmediateBegin(static_cast<GfxPrimitiveType>(primitive), static_cast<uint32_t>(CurrentPassState().channels));
}

void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
// The player settings' colour space (1 linear), which decides the sRGB mode of new render textures.
int32_t QualitySettings_GetActiveColorSpace()
{
    return GetActiveColorSpace();
}
void GL_LoadProjectionMatrix_Injected(const Matrix4x4f* matrix)
{
    GLLoadProjectionMatrix(*matrix);
}
void GL_GetGPUProjectionMatrix_Injected(const Matrix4x4f* matrix, bool renderIntoTexture, Matrix4x4f* out)
{
    GLGetGPUProjectionMatrix(*matrix, renderIntoTexture, out);
}
void GL_GLClear_Injected(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    GLClear(clearDepth, clearColor, *color, depth);
}

void Graphics_Internal_DrawMeshNow2_Injected(ScriptingObjectPtr mesh, int32_t submesh, const Matrix4x4f* matrix)
{
    // The hook receives this as void*, holding the address of the base object that the argument
    // helper returns. An installed DrawMeshNowFunction has to cast back through that same base
    // type. The bool result is dropped, so a refused draw shows up to scripts as a logged error
    // and not as an exception.
    GraphicsDrawMeshNow(&ScriptingGetRequiredObjectArgument(mesh), submesh, *matrix);
}

void Graphics_Internal_SetRTSimple_Injected(const ScriptingRenderBuffer* color, const ScriptingRenderBuffer* depth, int32_t mip,
                                            int32_t face, int32_t slice)
{
    // Validation must come first: TakeScriptRenderTargetActions dereferences the colour and depth
    // surfaces without testing them.
    if (const char* message = ValidateScriptRenderTargets(color, 1, *depth); message != nullptr)
        RaiseArgumentException("%s", message);
    RenderTargetSetup setup{};
    char message[160];
    // This consumes the surfaces' load and store actions, so it belongs after the checks that can
    // refuse the call without side effects and before the activation that uses the setup.
    if (!TakeScriptRenderTargetActions(color, 1, *depth, setup, message, sizeof(message)))
        RaiseArgumentException("%s", message);
    setup.colorCount = 1;
    setup.color[0] = color->surface;
    setup.depth = depth->surface;
    setup.mipLevel = mip;
    setup.cubeFace = face;
    setup.depthSlice = slice;
    const int32_t ids[1] = {color->renderTextureInstanceID};
    ActivateScriptRenderTargetSetup(setup, ids);
}

void Graphics_Internal_SetNullRT()
{
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup{};
    setup.colorCount = 1;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.cubeFace = -1;
    // Instance ID 0 tells the activation that no render texture stands behind the colour target.
    // The back buffer pair comes from the device itself, so it skips the script validation used by
    // the call above.
    const int32_t ids[1] = {0};
    ActivateScriptRenderTargetSetup(setup, ids);
}

// A missing texture passes through as null, leaving its meaning to the blit function;
// ScriptBlitSlice accepts a null source for this reason.
Texture* OptionalTexture(ScriptingObjectPtr texture)
{
    return static_cast<Texture*>(ScriptingGetObjectArgument(texture));
}

// The null check runs first so that the exception names the script parameter "mat"; the
// required-object helper then resolves the native object.
Material& RequiredMaterial(ScriptingObjectPtr material)
{
    ScriptingCheckArgumentNotNull(material, "mat");
    return static_cast<Material&>(ScriptingGetRequiredObjectArgument(material));
}

void Graphics_Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    GraphicsBlit(OptionalTexture(source), OptionalTexture(destination));
}

void Graphics_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material,
                                    int32_t pass, bool setRenderTarget)
{
    Material& native = RequiredMaterial(material);
    GraphicsBlitMaterial(OptionalTexture(source), OptionalTexture(destination), native, pass, setRenderTarget);
}

void Graphics_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material,
                                    ScriptingArrayPtr offsets)
{
    // The material is resolved before the offsets are looked at, so a call with both missing
    // reports the material.
    Material& native = RequiredMaterial(material);
    if (offsets == nullptr)
        RaiseArgumentNullException("offsets");
    // The managed Vector2 elements are read in place.
    const uint32_t count = ScriptingArrayLength(offsets);
    // sizeof(Vector2f) is used as the element stride, so the native type must keep the layout of
    // the managed one. An empty array gives a null pointer with count 0, because element 0 does
    // not exist to take the address of.
    const Vector2f* taps =
        count > 0 ? static_cast<const Vector2f*>(ScriptingArrayElementAddress(offsets, 0, sizeof(Vector2f))) : nullptr;
    GraphicsBlitMultiTap(OptionalTexture(source), OptionalTexture(destination), native, taps, static_cast<int>(count));
}

// Null comes back in two cases: the script passed no buffer, or its wrapper's native field was
// cleared on release. Callers cannot tell them apart and treat both as a missing buffer.
ComputeBuffer* OptionalComputeBuffer(ScriptingObjectPtr buffer)
{
    return buffer != nullptr ? static_cast<ComputeBuffer*>(GetCachedPtrFromScriptingWrapper(buffer)) : nullptr;
}

void Graphics_Internal_DrawProceduralIndirect(int32_t topology, ScriptingObjectPtr buffer, int32_t offset)
{
    GraphicsDrawProceduralIndirect(topology, OptionalComputeBuffer(buffer), static_cast<uint32_t>(offset));
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, ScriptingObjectPtr buffer, bool preserveCounterValue)
{
    // A null or released buffer would leave nothing to bind: refuse it as scripts expect of a missing argument.
    ComputeBuffer* native = OptionalComputeBuffer(buffer);
    if (native == nullptr)
        RaiseArgumentNullException("buffer");
    // Past the null test the buffer may still have no GPU buffer behind it;
    // GraphicsSetRandomWriteTargetBuffer handles that by passing an empty ID.
    GraphicsSetRandomWriteTargetBuffer(index, *native, preserveCounterValue);
}

void Graphics_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

// KorvaEngine.ComputeBuffer keeps its native buffer in its first field, as engine-object wrappers do; the managed
// side checks the count and the stride and clears the field when it releases the buffer.
void ComputeBuffer_InitBuffer(ScriptingObjectPtr self, int32_t count, int32_t stride, int32_t type)
{
    ScriptingCheckArgumentNotNull(self, "_korva_self");
    // The wrapper's field becomes the owner's handle to this object. ComputeBuffer_DestroyBuffer
    // deletes it with the same memory label, and the two labels must stay equal.
    ComputeBuffer* native = KORVA_NEW(ComputeBuffer, kMemGfxDevice)(static_cast<uint64_t>(count), static_cast<uint64_t>(stride),
                                                                    static_cast<uint32_t>(type));
    SetCachedPtrOfScriptingWrapper(self, native);
}

// Does nothing when the field is already cleared. It does not clear the field itself, so the
// native pointer must not be used between this call and the managed side's clearing.
void ComputeBuffer_DestroyBuffer(ScriptingObjectPtr self)
{
    ComputeBuffer* native = OptionalComputeBuffer(self);
    if (native != nullptr)
        KORVA_DELETE(native, kMemGfxDevice);
}

void ComputeBuffer_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t managedStart, int32_t bufferStart,
                                   int32_t count, int32_t elementSize)
{
    ComputeBuffer* native = OptionalComputeBuffer(self);
    if (native == nullptr)
        RaiseNullReferenceException("GetRef");
    const uint64_t stride = native->GetStride();
    const uint64_t size = elementSize > 0 ? static_cast<uint64_t>(elementSize) : 0;
    // One of the two sizes must divide the other. With a stride of 16, elements of 4 bytes pass
    // (16 % 4 = 0) and so do 64 (64 % 16 = 0), while 12 fails (16 % 12 = 4). The zero tests come
    // first because a modulo by zero is undefined.
    if (size == 0 || stride == 0 || (size > stride ? size % stride : stride % size) != 0)
        RaiseArgumentException(
            "ComputeBuffer.SetData() : C# Data stride (%d bytes) is not integer multiple of Compute Buffer stride (%d bytes)",
            elementSize, static_cast<int>(stride));
    if (data == nullptr)
        RaiseArgumentNullException("data");
    // The range must lie inside the script array: the upload reads it in place.
    const uint64_t arrayBytes =
        static_cast<uint64_t>(ScriptingArrayLength(data)) *
        ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(data)));
    // Bounds are compared in bytes, since elementSize comes from the caller separately from the
    // array's own element size. For start 2, count 3 and size 16, the array needs (2 + 3) * 16 =
    // 80 bytes. The sign tests must run before the arithmetic, as a negative int would turn into a
    // huge unsigned value; with 64-bit operands, non-negative 32-bit inputs cannot overflow the
    // product.
    if (managedStart < 0 || bufferStart < 0 || count < 0 || (static_cast<uint64_t>(managedStart) + count) * size > arrayBytes)
        RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:%d computeBufferStartIndex:%d count:%d)",
                               managedStart, bufferStart, count);
    const uint8_t* elements = static_cast<const uint8_t*>(ScriptingArrayElementAddress(data, 0, 1));
    // Both start indices count script elements, not buffer strides. With size 16, managedStart 2,
    // bufferStart 1 and count 3, this reads 48 bytes from byte 32 of the array and writes them at
    // byte 16 of the buffer.
    native->SetData(elements + size * static_cast<uint64_t>(managedStart), static_cast<size_t>(size * count),
                    static_cast<size_t>(size * bufferStart));
}

void ComputeBuffer_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int32_t destinationOffset)
{
    // Missing or released buffers are passed on as null; no exception is raised at this level.
    ComputeBuffer::CopyCount(OptionalComputeBuffer(source), OptionalComputeBuffer(destination),
                             static_cast<uint32_t>(destinationOffset));
}

// Texture and render-texture formats of scripts as graphics formats; a value outside the tables answers none.
int32_t GraphicsFormatUtility_GetGraphicsFormat(int32_t textureFormat, bool isSRGB)
{
    // The negative test precedes the cast to the enum, which would otherwise carry an out-of-range
    // value into the format lookup.
    if (textureFormat < 0)
        return kFormatNone;
    return static_cast<int32_t>(GetGraphicsFormat(static_cast<TextureFormat>(textureFormat), isSRGB ? 1 : 0));
}
bool GraphicsFormatUtility_IsSRGBFormat(int32_t format)
{
    // The validity test has to stay ahead of IsSRGBFormat: short-circuiting keeps unknown values
    // out of that query, and they answer false.
    return format >= 0 && IsValidGraphicsFormat(static_cast<GraphicsFormat>(format)) &&
           IsSRGBFormat(static_cast<GraphicsFormat>(format));
}
int32_t GraphicsFormatUtility_GetRenderTextureFormat(int32_t format)
{
    return static_cast<int32_t>(format < 0 ? kRenderTextureFormatNone
                                           : GetRenderTextureFormat(static_cast<GraphicsFormat>(format)));
}

// Casting to const void* erases the function types, so the compiler cannot check them against the
// script declarations. When a parameter list or return type changes here, the managed extern must
// change with it, and the name string must match the script's class and method. Functions whose
// arguments need no conversion, such as GLPushMatrix, are listed directly without a wrapper.
const ScriptingBinding kGraphicsBindings[] = {
    {"KorvaEngine.GL::PushMatrix", reinterpret_cast<const void*>(&GLPushMatrix)},
    {"KorvaEngine.GL::PopMatrix", reinterpret_cast<const void*>(&GLPopMatrix)},
    {"KorvaEngine.GL::LoadOrtho", reinterpret_cast<const void*>(&GLLoadOrtho)},
    {"KorvaEngine.GL::LoadIdentity", reinterpret_cast<const void*>(&GLLoadIdentity)},
    {"KorvaEngine.GL::LoadProjectionMatrix_Injected", reinterpret_cast<const void*>(&GL_LoadProjectionMatrix_Injected)},
    {"KorvaEngine.GL::GetGPUProjectionMatrix_Injected", reinterpret_cast<const void*>(&GL_GetGPUProjectionMatrix_Injected)},
    {"KorvaEngine.GL::Begin", reinterpret_cast<const void*>(&GL_Begin)},
    {"KorvaEngine.GL::End", reinterpret_cast<const void*>(&GL_End)},
    {"KorvaEngine.GL::Vertex3", reinterpret_cast<const void*>(&GL_Vertex3)},
    {"KorvaEngine.GL::TexCoord3", reinterpret_cast<const void*>(&GL_TexCoord3)},
    {"KorvaEngine.GL::MultiTexCoord3", reinterpret_cast<const void*>(&GL_MultiTexCoord3)},
    {"KorvaEngine.QualitySettings::get_activeColorSpace", reinterpret_cast<const void*>(&QualitySettings_GetActiveColorSpace)},
    {"KorvaEngine.GL::GLClear_Injected", reinterpret_cast<const void*>(&GL_GLClear_Injected)},
    {"KorvaEngine.Graphics::Internal_DrawMeshNow2_Injected",
     reinterpret_cast<const void*>(&Graphics_Internal_DrawMeshNow2_Injected)},
    {"KorvaEngine.Graphics::Internal_SetRTSimple_Injected",
     reinterpret_cast<const void*>(&Graphics_Internal_SetRTSimple_Injected)},
    {"KorvaEngine.Graphics::Internal_SetNullRT", reinterpret_cast<const void*>(&Graphics_Internal_SetNullRT)},
    {"KorvaEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount",
     reinterpret_cast<const void*>(&GraphicsGetMaxDrawMeshInstanceCount)},
    {"KorvaEngine.Graphics::Blit2", reinterpret_cast<const void*>(&Graphics_Blit2)},
    {"KorvaEngine.Graphics::Internal_BlitMaterial", reinterpret_cast<const void*>(&Graphics_Internal_BlitMaterial)},
    {"KorvaEngine.Graphics::Internal_BlitMultiTap", reinterpret_cast<const void*>(&Graphics_Internal_BlitMultiTap)},
    {"KorvaEngine.Graphics::Internal_DrawProceduralIndirect",
     reinterpret_cast<const void*>(&Graphics_Internal_DrawProceduralIndirect)},
    {"KorvaEngine.Graphics::Internal_SetRandomWriteTargetBuffer",
     reinterpret_cast<const void*>(&Graphics_Internal_SetRandomWriteTargetBuffer)},
    {"KorvaEngine.Graphics::ClearRandomWriteTargets", reinterpret_cast<const void*>(&Graphics_ClearRandomWriteTargets)},
    {"KorvaEngine.ComputeBuffer::InitBuffer", reinterpret_cast<const void*>(&ComputeBuffer_InitBuffer)},
    {"KorvaEngine.ComputeBuffer::DestroyBuffer", reinterpret_cast<const void*>(&ComputeBuffer_DestroyBuffer)},
    {"KorvaEngine.ComputeBuffer::InternalSetData", reinterpret_cast<const void*>(&ComputeBuffer_InternalSetData)},
    {"KorvaEngine.ComputeBuffer::CopyCount", reinterpret_cast<const void*>(&ComputeBuffer_CopyCount)},
    {"KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
     reinterpret_cast<const void*>(&GraphicsFormatUtility_GetGraphicsFormat)},
    {"KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat",
     reinterpret_cast<const void*>(&GraphicsFormatUtility_IsSRGBFormat)},
    {"KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat",
     reinterpret_cast<const void*>(&GraphicsFormatUtility_GetRenderTextureFormat)},
};
} // namespace

// Passing null uninstalls the query, after which CurrentPassState returns a default state.
// RegisterGraphicsBindings also calls this, so whichever call comes last wins.
void SetImmediatePassStateQuery(ImmediatePassStateQuery query)
{
    s_PassStateQuery.store(query);
}
void SetDrawMeshNowFunction(DrawMeshNowFunction function)
{
    s_DrawMeshNow.store(function);
}
void SetCurrentCameraViewQuery(CurrentCameraViewQuery query)
{
    s_CameraViewQuery.store(query);
}

// Translates the mode numbers of GL.Begin, which are not GfxPrimitiveType values. Numbers in the
// gaps, such as 0, 3 and 6, give -1. GraphicsDrawProceduralIndirect takes device topology values
// directly and must not be routed through here.
int GLModeToPrimitive(int mode)
{
    switch (mode)
    {
    case 1:
        return kPrimitiveLines;
    case 2:
        return kPrimitiveLineStrip;
    case 4:
        return kPrimitiveTriangles;
    case 5:
        return kPrimitiveTriangleStrip;
    case 7:
        return kPrimitiveQuads;
    default:
        return -1;
    }
}

// Returns null when the set is usable, otherwise a string literal that the caller need not free.
// It changes nothing, so a refused call leaves the surfaces' pending actions intact.
const char* ValidateScriptRenderTargets(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth)
{
    if (colors == nullptr || colorCount <= 0)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    if (depth.surface == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    // Entries past the device limit are ignored, not refused. TakeScriptRenderTargetActions clamps
    // the same way, so exactly the entries checked here are dereferenced there.
    const int count = colorCount < kMaxColorRenderTargets ? colorCount : kMaxColorRenderTargets;
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceBase* surface = colors[i].surface;
        if (surface == nullptr)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        // Comparing with entry 0 is enough to find a mixed array. It runs before the depth
        // comparisons so the message fits: for colours {texture, screen} with a texture depth,
        // entry 0 passes and entry 1 is reported as a mixed array rather than as a depth mismatch.
        if (colors[0].surface != nullptr && surface->isBackBuffer != colors[0].surface->isBackBuffer)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
                   "RenderBuffers.";
        if (surface->isBackBuffer != 0 && depth.surface->isBackBuffer == 0)
            return "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
                   "RenderTexture";
        if (surface->isBackBuffer == 0 && depth.surface->isBackBuffer != 0)
            return "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
                   "RenderTexture";
    }
    return nullptr;
}

// Moves the pending load and store actions from the surfaces into the setup and resets the
// surfaces to load and store, so an action set by a script applies to one bind. Surfaces must be
// non-null, which ValidateScriptRenderTargets establishes. On false, the message is filled, but
// the actions have already been taken and the setup is partly written, so it should not be
// activated.
bool TakeScriptRenderTargetActions(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth,
                                   RenderTargetSetup& setup, char* message, int messageSize)
{
    const int count = colorCount < kMaxColorRenderTargets ? colorCount : kMaxColorRenderTargets;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = colors[i].surface;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        surface->loadAction = kSurfaceLoad;
        surface->storeAction = kSurfaceStore;
    }
    setup.depthLoadAction = depth.surface->loadAction;
    setup.depthStoreAction = depth.surface->storeAction;
    depth.surface->loadAction = kSurfaceLoad;
    depth.surface->storeAction = kSurfaceStore;
    for (int i = 0; i < count; ++i)
    {
        // The test reads the copies in the setup because the surfaces were just reset to load and
        // store and would fail here regardless of what the script chose. It also means a
        // memoryless surface needs its actions set again before another bind: a second call
        // without that finds load and store, and is refused.
        if ((colors[i].surface->flags & kMemorylessSurfaceFlag) != 0 &&
            (setup.colorLoadAction[i] == kSurfaceLoad || setup.colorStoreAction[i] == kSurfaceStore))
        {
            std::snprintf(message, static_cast<size_t>(messageSize),
                          "Memoryless color RenderBuffer with index %d can't be used with load/store action.", i);
            return false;
        }
    }
    // Either action alone is enough to refuse: a depth surface that is cleared on load but stored
    // at the end still fails.
    if ((depth.surface->flags & kMemorylessSurfaceFlag) != 0 &&
        (setup.depthLoadAction == kSurfaceLoad || setup.depthStoreAction == kSurfaceStore))
    {
        std::snprintf(message, static_cast<size_t>(messageSize), "%s",
                      "Memoryless depth RenderBuffer can't be used with load/store action.");
        return false;
    }
    return true;
}

void GLPushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = Stacks();
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
    // The stereo stacks move only while stereo is on, in the push as in the pop. Stereo must
    // therefore be in the same state at both ends of a pair, or the stereo stacks lose step with
    // the mono ones.
    if (!StereoEnabled(device))
        return;
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        for (int k = 0; k < 3; ++k)
            stacks.stereo[eye][k].Push(device.GetStereoMatrix(eye, kStackedStereoKinds[k]));
    }
}

// Must follow a matching GLPushMatrix, since the stack depth is not tested here. World, view and
// projection are pushed and popped together, so their depths stay equal.
void GLPopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GLMatrixStacks& stacks = Stacks();
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    device.SetProjectionMatrix(stacks.projection.GetTop());
    device.SetViewMatrix(stacks.view.GetTop());
    device.SetWorldMatrix(stacks.world.GetTop());
    if (!StereoEnabled(device))
        return;
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        for (int k = 0; k < 3; ++k)
        {
            stacks.stereo[eye][k].Pop();
            device.SetStereoMatrix(eye, kStackedStereoKinds[k], stacks.stereo[eye][k].GetTop());
        }
    }
}

void GLLoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    // The x and y ranges are 0 to 1, so scripts place vertices in fractions of the target: (0.5,
    // 0.5) is its centre. The world matrix is left as it was.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    if (!StereoEnabled(device))
        return;
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        // The eyes receive the projection read back from the device, so this must come after
        // SetProjectionMatrix above.
        device.SetStereoMatrix(eye, kStereoMatrixProjection, device.GetProjectionMatrix());
        device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
        device.SetStereoMatrix(eye, kStereoMatrixExtraA, Matrix4x4f::identity);
    }
}

// Resets the view side only; projection and world matrices keep their values. In stereo the extra
// matrix is reset along with the view, as GLLoadOrtho does, so that no camera transform remains in
// it.
void GLLoadIdentity()
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(Matrix4x4f::identity);
    if (!StereoEnabled(device))
        return;
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
        device.SetStereoMatrix(eye, kStereoMatrixExtraA, Matrix4x4f::identity);
    }
}

void GLLoadProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrix);
    // Makes the device refresh its combined matrix at once, a step that GLLoadOrtho and
    // GLLoadIdentity do not request.
    device.UpdateViewProjectionMatrix();
    if (!StereoEnabled(device))
        return;
    for (StereoscopicEye eye : kStereoscopicEyes)
    {
        device.SetStereoMatrix(eye, kStereoMatrixProjection, matrix);
        Matrix4x4f viewProjection;
        device.GetStereoViewProjectionMatrix(eye, viewProjection);
    }
}

void GLGetGPUProjectionMatrix(const Matrix4x4f& matrix, bool renderIntoTexture, Matrix4x4f* out)
{
    *out = matrix;
    const bool clipMinusOneToOne = GetGraphicsCaps().usesOpenGLConventions != 0;
    // The conversion works in place on the copy made above. Under OpenGL conventions the flags are
    // (true, false) whatever the script asked; otherwise the first is false and the second follows
    // renderIntoTexture. The real device is asked, not the one that GetGfxDevice returns.
    GetRealGfxDevice().CalculateDeviceProjectionMatrix(*out, clipMinusOneToOne, renderIntoTexture && !clipMinusOneToOne);
}

void GLClear(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth)
{
    // Colour contributes bit 1 and depth contributes bits 2 and 4 together, so both give 7, colour
    // alone 1 and depth alone 6. With neither, the device still receives a clear with flags 0.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    GetGfxDevice().Clear(flags, color, depth, 0);
}

bool GraphicsDrawMeshNow(void* mesh, int submesh, const Matrix4x4f& matrix)
{
    const ImmediatePassState state = CurrentPassState();
    if (!state.hasMaterial)
    {
        KORVA_ERROR("DrawMesh requires material.SetPass before!");
        return false;
    }
    // Channels of -1 mark a pass that did not apply, which is separate from having no material:
    // here SetPass was called but failed.
    if (state.channels == -1)
    {
        KORVA_ERROR("DrawMesh requires a successful material.SetPass before!");
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    // Saved by value, because the device's matrix is about to be overwritten and a reference could
    // change with it.
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f cameraView;
    // The view is replaced only if a query is installed and reports a camera; otherwise the mesh
    // is drawn with the view that the device holds, for example one set through GL.LoadIdentity.
    if (CurrentCameraViewQuery query = s_CameraViewQuery.load(); query != nullptr && query(&cameraView))
        device.SetViewMatrix(cameraView);
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    device.SetWorldMatrix(matrix);
    // With no function installed nothing is drawn, yet the matrices are still restored and the
    // result is true.
    if (DrawMeshNowFunction draw = s_DrawMeshNow.load(); draw != nullptr)
        draw(mesh, submesh, state.channels);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    return true;
}

int GraphicsGetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

// Only the pointer is stored, so the table must outlive its use by later blits. Null turns the
// blits off; a null member turns off that one kind.
void SetScriptBlitFunctions(const ScriptBlitFunctions* functions)
{
    s_BlitFunctions.store(functions);
}

// Chooses the slice argument from the source alone: -1 for a source of dimension 5, and 0 for
// other dimensions or a null source.
int ScriptBlitSlice(const Texture* source)
{
    return source != nullptr && source->GetDimension() == 5 ? -1 : 0;
}

void GraphicsBlit(Texture* source, Texture* destination)
{
    const ScriptBlitFunctions* functions = s_BlitFunctions.load();
    // The two vectors are fixed here, so blits through this path cannot vary them.
    if (functions != nullptr && functions->blit != nullptr)
        functions->blit(source, destination, ScriptBlitSlice(source), Vector2f(1, 1), Vector2f(0, 0));
}

void GraphicsBlitMaterial(Texture* source, Texture* destination, Material& material, int pass, bool setRenderTarget)
{
    const ScriptBlitFunctions* functions = s_BlitFunctions.load();
    if (functions != nullptr && functions->blitWithMaterial != nullptr)
        functions->blitWithMaterial(source, destination, ScriptBlitSlice(source), material, pass, setRenderTarget, Vector2f(1, 1),
                                    Vector2f(0, 0));
}

void GraphicsBlitMultiTap(Texture* source, Texture* destination, Material& material, const Vector2f* offsets, int offsetCount)
{
    const ScriptBlitFunctions* functions = s_BlitFunctions.load();
    if (functions != nullptr && functions->blitMultiTap != nullptr)
        functions->blitMultiTap(source, destination, ScriptBlitSlice(source), material, offsets, offsetCount);
}

bool GraphicsDrawProceduralIndirect(int topology, const ComputeBuffer* arguments, uint32_t argumentsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both feature bits are needed, hence the comparison with the whole mask: a device with 0x800
    // alone gives 0x800, not 0x4800, and is refused.
    if ((caps.shaderFeatures & kIndirectDrawFeatures) != kIndirectDrawFeatures)
    {
        KORVA_ERROR("Can't do indirect Graphics.DrawProcedural");
        return false;
    }
    // A null argument, or a ComputeBuffer without a GPU buffer, becomes an empty ID, so one
    // validity test below covers both cases.
    const ComputeBufferID id =
        arguments != nullptr && arguments->GetGfxBuffer() != nullptr ? arguments->GetBufferID() : ComputeBufferID{};
    if (!id.IsValid())
    {
        KORVA_ERROR("Graphics.DrawProceduralIndirect with invalid buffer");
        return false;
    }
    if (topology == kPrimitiveQuads && caps.hasNativeQuad == 0)
    {
        KORVA_ERROR("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, id, argumentsOffset);
    // The real counts are on the GPU: one unit stands for them.
    GfxDrawCounters& counters = device.GetFrameStats().m_Draw;
    ++counters.drawCalls;
    ++counters.batches;
    ++counters.vertices;
    return true;
}

void GraphicsSetRandomWriteTargetBuffer(int index, ComputeBuffer& buffer, bool preserveCounterValue)
{
    // The reset happens before binding, so shaders that append to the buffer start from 0. With
    // preserveCounterValue the count left by earlier work carries on.
    if (!preserveCounterValue)
        buffer.SetCounterValue(0);
    // Without a GPU buffer an empty ID is sent to the slot instead of an ID with nothing behind
    // it.
    const ComputeBufferID id = buffer.GetGfxBuffer() != nullptr ? buffer.GetBufferID() : ComputeBufferID{};
    GetGfxDevice().SetRandomWriteTargetBuffer(index, id);
}

// Until this runs, scripts cannot reach these functions through the table, and the pass query is
// null unless something else set it. Running it replaces a query installed earlier, so a custom
// one must be set afterwards.
void RegisterGraphicsBindings()
{
    RegisterBindings(kGraphicsBindings);
    // Immediate drawing reads the pass that the material's SetPass recorded.
    SetImmediatePassStateQuery(MaterialSetPassState);
}
