// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDevice.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MatrixBatch.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// The frame-buffer input names live for the whole process: a name interned before the shader system installs its
// registry is queued by address and resolved later.
const FastPropertyName* GetFrameBufferInputNames()
{
    static FastPropertyName s_Names[8];
    static std::once_flag s_Once;
    // Devices constructed on different threads share this array; call_once lets one of them fill
    // it while the others wait until the names are initialised.
    std::call_once(s_Once,
                   []
                   {
                       static const char* const kNames[8] = {"_KorvaFBInput0", "_KorvaFBInput1", "_KorvaFBInput2",
                                                             "_KorvaFBInput3", "_KorvaFBInput4", "_KorvaFBInput5",
                                                             "_KorvaFBInput6", "_KorvaFBInput7"};
                       for (int i = 0; i < 8; ++i)
                           s_Names[i].Init(kNames[i]);
                   });
    return s_Names;
}

// The device callers talk to through GetGfxDevice. It may be a front end that passes work to the
// real device below, or the same object.
std::atomic<GfxDevice*> s_GfxDevice{nullptr};
// The device that fence handles belong to; GPU fence queries go to it on the thread recorded in
// s_RenderThread.
std::atomic<GfxDevice*> s_RealGfxDevice{nullptr};
// The render thread starts as the loading (main) thread.
std::atomic<pthread_t> s_RenderThread{pthread_self()};
// This hook and the three below are installed by other systems through the setters at the end.
// Each may be null, and the code that calls it checks for that.
std::atomic<DynamicVBOFrameProvider> s_DynamicVBOFrameProvider{nullptr};
std::atomic<GlobalTexturePropertySetter> s_GlobalTexturePropertySetter{nullptr};
std::atomic<TextureStreamingUpdater> s_TextureStreamingUpdater{nullptr};
std::atomic<ComputeSkinningDispatcher> s_ComputeSkinningDispatcher{nullptr};

// Default vertex buffer elements: kind 0 four bytes of colour data in a 16-byte element, kind 1 seven floats.
constexpr uint8_t kDefaultElement0[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
// Seven floats make 28 bytes, which must agree with kDefaultStrides[1], since the stride is also
// the number of bytes copied per element.
constexpr float kDefaultElement1[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
constexpr uint32_t kDefaultStrides[2] = {16, 28};
// The most quads that 16-bit indices can address: 16384 quads of 4 vertices use 65536 vertices,
// with 65535 as the last index.
constexpr int kMaxQuads16 = 16384;
// Default vertex data below this size is built on the stack; for kind 1, 64 elements take 1792
// bytes and fit, while 128 take 3584 and go to the heap.
constexpr size_t kStackElementBytes = 2000;

// Rounds up by doubling from 1: 0 and 1 give 1, 5 gives 8, and 8 stays 8. The caller passes a
// positive int, so the result is at most 2^31 and fits.
uint32_t GfxDeviceNextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Drops one reference and destroys the object when the count reaches zero. useRelease picks how:
// through the object's own Release, or with a plain delete. Null is ignored.
void ReleaseRefCounted(GfxRefCountedData* data, bool useRelease)
{
    if (data == nullptr)
        return;
    if (__atomic_sub_fetch(&data->m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    if (useRelease)
        data->Release();
    else
        delete data;
}
} // namespace

// Leaves the device with identity matrices, default shader parameters and state marked dirty.
// Buffers, the dynamic VBO and the immediate-mode state are not created here but on first use.
GfxDevice::GfxDevice(MemLabelId label)
    : m_MemoryLabel(label), m_WorldMatrix(Matrix4x4f::identity), m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldViewMatrix(Matrix4x4f::identity), m_WorldViewDirty(0), m_Flags{}, m_DefaultVertexBuffers{nullptr, nullptr},
      m_QuadIndexBuffer16(nullptr), m_QuadIndexBuffer32(nullptr), m_QuadIndexBuffer32Count(0), m_StencilReference(0),
      m_MatrixChangedFlags(0), m_Renderer(kGfxRendererNull), m_BackendFlag(0), m_StateSettingA(0), m_ReservedValue(0),
      m_BackBufferColor(nullptr), m_BackBufferDepth(nullptr), m_AsyncCommandFences(kMemGfxDevice), m_CurrentSubPass(-1),
      m_PassAttachments(kMemGfxDevice), m_PassSubPasses(kMemGfxDevice), m_PassSubPassIndices(kMemGfxDevice),
      m_PassDepthAttachment(-1), m_PassActions(kMemGfxDevice), m_DynamicVBO(nullptr), m_TrackedBuffers(nullptr),
      m_VertexDeclarationMRUs(nullptr), m_OwnedTextureIDs(kMemGfxDevice)
{
    m_Stereo.Initialize(this, nullptr);
    ResetBuiltinState();
    m_Flags.insideFrame = 0;
    m_Flags.stateDirty = 1;
    // -1 stands for no known value here, where the zero from m_Flags{} could be mistaken for a
    // real one; InvalidateState puts the same value back.
    m_Flags.invalidatedValue = -1;
    m_Flags.activeCubeFace = -1;
    m_Flags.activeMipLevel = 0;
    m_Flags.activeDepthSlice = 0;
    m_Flags.singlePassStereo = 0;
    m_Flags.stereoActiveEye = kStereoscopicEyeMono;
    // One cache per declaration use, 0 to 3; the range check in GetVertexDeclarationFromCache
    // depends on this count.
    m_VertexDeclarationMRUs = new GfxDeviceVertexDeclarationMRU[4];
    // The back-buffer records are device members replaced by copy; they start zeroed.
    m_BackBufferColor = static_cast<RenderSurfaceBase*>(KORVA_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceBase)));
    m_BackBufferDepth = static_cast<RenderSurfaceBase*>(KORVA_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceBase)));
    std::memset(static_cast<void*>(m_BackBufferColor), 0, sizeof(RenderSurfaceBase));
    std::memset(static_cast<void*>(m_BackBufferDepth), 0, sizeof(RenderSurfaceBase));
    m_BackBufferColor->isColor = 1;
    m_BackBufferColor->isBackBuffer = 1;
    m_BackBufferColor->samples = 1;
    m_BackBufferDepth->isBackBuffer = 1;
    m_BackBufferDepth->samples = 1;
    // Only addresses are kept. The names are static and outlive the device, so nothing has to be
    // freed for them.
    for (int i = 0; i < 8; ++i)
        m_FrameBufferInputNames[i] = &GetFrameBufferInputNames()[i];
}

GfxDevice::~GfxDevice()
{
    // Fill jobs may still be writing to memory the device manages, so they finish before anything
    // is torn down.
    FinishAllBufferFillJobs();
    KORVA_DELETE(m_ImmediateState, kMemGfxDevice);
    m_ImmediateState = nullptr;
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    // Ids from CreateOwnedTextureID go back to the process-wide allocator here, which outlives the
    // device.
    for (const TextureID& id : m_OwnedTextureIDs)
        GetTextureIDAllocator().Free(id);
    m_OwnedTextureIDs.clear();
    delete[] m_VertexDeclarationMRUs;
    KORVA_FREE(kMemGfxDevice, m_BackBufferColor);
    KORVA_FREE(kMemGfxDevice, m_BackBufferDepth);
}

void GfxDevice::ResetBuiltinState()
{
    // Placement new runs the constructor over the existing values to bring back the defaults. The
    // old object's destructor does not run, so the type must not come to own memory.
    new (&m_BuiltinParamValues) BuiltinShaderParamValues();
}

void GfxDevice::InvalidateState()
{
    m_Flags.invalidatedByte = 0;
    m_Flags.invalidatedValue = -1;
    m_Flags.stateDirty = 1;
    // The immediate-mode state exists only once it has been used; resetting must not create it.
    if (m_ImmediateState != nullptr)
        m_ImmediateState->ResetAttributes();
}

void GfxDevice::SetCapsOverride(int value)
{
    // This writes the shared capabilities, not a member, so the value is seen wherever
    // GetGraphicsCaps is read.
    GetGraphicsCaps().capsOverride = value;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The sign changes below are toggles: repeating them for an unchanged setting would undo the
    // flip, so an equal value has to stop here.
    if ((m_Flags.invertProjectionMatrix != 0) == enable)
        return;
    m_Flags.invertProjectionMatrix = enable ? 1 : 0;
    m_Flags.stateDirty = 1;
    m_BuiltinParamValues.vectors[kShaderVecProjectionParams][0] = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    projection.m_Data[5] = -projection.m_Data[5];
    projection.m_Data[13] = -projection.m_Data[13];
    m_MatrixChangedFlags |= 2;
    m_BuiltinParamValues.dirty = 1;
    // The stored view-projection product was made with the old projection and has to be rebuilt.
    Matrix4x4Multiply(&m_BuiltinParamValues.matrices[kShaderMatProj], &m_BuiltinParamValues.matrices[kShaderMatView],
                      &m_BuiltinParamValues.matrices[kShaderMatViewProj]);
}

void GfxDevice::SetStencilReference(int stencilRef)
{
    m_StencilReference = stencilRef;
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // Only the bit of value 4 is read: type 5 turns inverted culling on, type 3 turns it off.
    SetObjectInvertCulling((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // The product with the view matrix is put off until GetWorldViewMatrix asks for it, so setting
    // many world matrices in a row costs only copies.
    m_WorldViewDirty = 1;
}

// Stores the view matrix and refreshes what depends on it: the inverse, the view-projection
// product and, with stereo enabled, both eyes. The world matrix goes back to identity, so callers
// set the view first and the world matrix after it.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = 1;
    m_BuiltinParamValues.dirty = 1;
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    // InvertAffine is meant for affine matrices, so a view matrix with a projective last row does
    // not belong here.
    Matrix4x4f::InvertAffine(matrix, m_BuiltinParamValues.matrices[kShaderMatInvView]);
    m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4Multiply(&m_BuiltinParamValues.matrices[kShaderMatProj], &m_BuiltinParamValues.matrices[kShaderMatView],
                      &m_BuiltinParamValues.matrices[kShaderMatViewProj]);
    // Bit 1 records a changed view matrix; bit 2, set with the projection, a changed projection.
    // The bits are or-ed in, so one change does not hide the other.
    m_MatrixChangedFlags |= 1;
    if (m_Stereo.m_Enabled != 0)
    {
        SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, matrix);
        SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, matrix);
    }
}

// Keeps two versions: the matrix as given in m_ProjectionMatrix, and the one converted to the
// device's clip space among the shader parameters. The view-projection product is not rebuilt
// here; UpdateViewProjectionMatrix or a later SetViewMatrix does that.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.dirty = 1;
    Matrix4x4f& device = m_BuiltinParamValues.matrices[kShaderMatProj];
    device = matrix;
    // The real device does the conversion, so a front end ends up with the matrix its back end
    // expects. Before a real device is set, this one converts for itself. The invert flag is this
    // device's own in both cases.
    GfxDevice* real = s_RealGfxDevice.load(std::memory_order_acquire);
    (real != nullptr ? real : this)
        ->CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().usesOpenGLConventions != 0,
                                          m_Flags.invertProjectionMatrix != 0);
    m_ProjectionMatrix = matrix;
    m_MatrixChangedFlags |= 2;
    if (m_Stereo.m_Enabled != 0)
    {
        // The eyes receive the matrix as the caller gave it, not the converted one.
        SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixProjection, matrix);
        SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, matrix);
    }
}

// Call after SetProjectionMatrix when no SetViewMatrix follows, or shaders keep the product made
// with the earlier projection.
void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParamValues.dirty = 1;
    Matrix4x4Multiply(&m_BuiltinParamValues.matrices[kShaderMatProj], &m_BuiltinParamValues.matrices[kShaderMatView],
                      &m_BuiltinParamValues.matrices[kShaderMatViewProj]);
}

void GfxDevice::GetStereoViewProjectionMatrix(StereoscopicEye eye, Matrix4x4f& out) const
{
    // UpdateViewProjection is not called through a const path: asking for the product may change
    // the stereo block even though this method is const.
    out = const_cast<SinglePassStereoSupport&>(m_Stereo).UpdateViewProjection(eye);
}

void GfxDevice::SetStereoMatrix(StereoscopicEye eye, StereoMatrixType type, const Matrix4x4f& matrix)
{
    m_Stereo.SetStereoMatrix(eye, type, matrix);
}

// The reference points to one matrix per thread, and the next call on the same thread overwrites
// it. To compare two eyes, copy the first result before asking for the second.
const Matrix4x4f& GfxDevice::GetStereoMatrix(StereoscopicEye eye, StereoMatrixType type) const
{
    // The stereo block logs unsupported kinds; they read as the identity.
    static thread_local Matrix4x4f s_Result;
    // Reset before each query, or a kind the stereo block does not fill in would return the
    // previous call's matrix.
    s_Result = Matrix4x4f::identity;
    m_Stereo.GetStereoMatrix(eye, type, s_Result);
    return s_Result;
}

void GfxDevice::SetStereoViewport(StereoscopicEye eye, const RectInt& rect)
{
    m_Stereo.SetStereoViewport(eye, rect);
}

void GfxDevice::SetStereoScissorRects(const RectInt rects[2])
{
    m_Stereo.SetStereoScissorRects(rects);
}

void GfxDevice::SetStereoActiveEye(StereoscopicEye eye)
{
    // The eye is kept both in the flags and in the stereo block; the two must change together.
    m_Flags.stereoActiveEye = eye;
    m_Stereo.m_ActiveEye = eye;
    m_Flags.stateDirty = 1;
}

void GfxDevice::SaveStereoConstants()
{
    m_Stereo.SaveStereoConstants();
}
void GfxDevice::RestoreStereoConstants()
{
    m_Stereo.RestoreStereoConstants();
}

void GfxDevice::SetSinglePassStereo(int mode)
{
    // An unchanged mode returns early, so repeated calls do not mark the state dirty.
    if (mode == m_Stereo.GetMode())
        return;
    m_Stereo.SetSinglePassStereo(mode);
    m_Flags.singlePassStereo = mode;
    m_Flags.stateDirty = 1;
}

// Multiplies view by world only when one of them has changed since the last call, then keeps the
// result. The cache and its dirty flag are written from a const method, so even reading it is not
// for several threads at once.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    if (m_WorldViewDirty != 0)
    {
        Matrix4x4Multiply(&m_BuiltinParamValues.matrices[kShaderMatView], &m_WorldMatrix, &m_WorldViewMatrix);
        m_WorldViewDirty = 0;
    }
    return m_WorldViewMatrix;
}

// Converts a projection with clip depth from -1 to 1 into the device's form, in place. The matrix
// is stored by columns: indices 1, 5, 9, 13 form the y row, 2, 6, 10, 14 the z row and 3, 7, 11,
// 15 the w row.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool clipDepthMinusOneToOne, bool invertY) const
{
    const bool reversed = GetGraphicsCaps().usesReverseZ != 0;
    float* d = m.m_Data;
    if (clipDepthMinusOneToOne)
    {
        // The depth range already fits, so reversing it only needs the z row negated: near goes
        // from -1 to 1 and far from 1 to -1. invertY is not used on this path.
        if (reversed)
        {
            d[2] = -d[2];
            d[6] = -d[6];
            d[10] = -d[10];
            d[14] = -d[14];
        }
        return;
    }
    if (invertY)
    {
        d[1] = -d[1];
        d[5] = -d[5];
        d[9] = -d[9];
        d[13] = -d[13];
    }
    // New z is s * z + 0.5 * w. With w = 1, depths -1 and 1 become 0 and 1 normally, and 1 and 0
    // when reversed. The w row is only read, so the order of the four lines does not matter.
    const float s = reversed ? -0.5f : 0.5f;
    d[2] = s * d[2] + 0.5f * d[3];
    d[6] = s * d[6] + 0.5f * d[7];
    d[10] = s * d[10] + 0.5f * d[11];
    d[14] = s * d[14] + 0.5f * d[15];
}

// Hands out one 16-byte aligned block per size for the caller to fill. The blocks belong to the
// caller until UpdateConstantBuffersFromData uploads and frees them, so the two calls go in pairs
// with the same count.
void GfxDevice::AllocConstantBufferData(const int* sizes, int count, void** outBlocks)
{
    for (int i = 0; i < count; ++i)
        outBlocks[i] = KORVA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(sizes[i]), 16);
}

void GfxDevice::UpdateConstantBuffersFromData(JobFence* fence, const int* names, const int* sizes, void** blocks, int count)
{
    // Jobs behind the fence may still be filling the blocks, so the wait comes before the first
    // block is read. A fence without a group has nothing to wait for.
    if (fence != nullptr && fence->m_Group != nullptr)
        SyncFence(*fence);
    for (int i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(names[i], sizes[i], blocks[i]);
        KORVA_FREE(kMemTempAlloc, blocks[i]);
        // Cleared so that the caller's array keeps no pointer to freed memory.
        blocks[i] = nullptr;
    }
}

void GfxDevice::DrawBatch(const ::DrawBatch& batch)
{
    // Nothing to draw with here, but the items were handed over to the device like to one that draws them.
    KORVA_FREE(kMemTempJobAlloc, batch.items);
}

// Returns a shared buffer holding at least count copies of the kind's default element, creating or
// enlarging it as needed. Growing deletes the old buffer, so a pointer from an earlier call must
// not be kept across a call with a larger count.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, int count, uint32_t* outStride)
{
    KORVA_FAIL_COND_V(kind < 0 || kind > 1, nullptr, "Unknown default vertex buffer kind %d", kind);
    GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
    if (GetGraphicsCaps().disableDefaultVertexBuffers != 0)
    {
        // With default buffers disabled nothing is created: the stride is 0 and the result is
        // whatever the slot holds, null if it was never filled.
        if (outStride != nullptr)
            *outStride = 0;
        return buffer;
    }
    const uint32_t stride = kDefaultStrides[kind];
    if (outStride != nullptr)
        *outStride = stride;
    // Zero and negative counts are served as one element, so the buffer is never empty.
    const uint32_t needed = static_cast<uint32_t>(std::max(count, 1));
    if (buffer != nullptr && buffer->GetDesc().size >= static_cast<uint64_t>(needed) * stride)
        return buffer;
    if (buffer != nullptr)
    {
        DeleteBuffer(buffer);
        buffer = nullptr;
    }
    // Rounding up limits how often the buffer is rebuilt: a request for 5 elements makes 8, and
    // later requests for 6 to 8 reuse it. For kind 1 that is 8 * 28 = 224 bytes.
    const uint32_t elements = GfxDeviceNextPowerOfTwo(needed);
    const size_t bytes = static_cast<size_t>(elements) * stride;
    alignas(16) uint8_t stackBytes[kStackElementBytes];
    uint8_t* data = bytes < kStackElementBytes ? stackBytes : static_cast<uint8_t*>(KORVA_MALLOC(kMemTempAlloc, bytes));
    for (uint32_t i = 0; i < elements; ++i)
    {
        if (kind == 0)
            std::memcpy(data + i * stride, kDefaultElement0, stride);
        else
            std::memcpy(data + i * stride, kDefaultElement1, stride);
    }
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    // The slot is a reference into m_DefaultVertexBuffers, so this assignment caches the buffer.
    // If creation fails the slot stays null and the next call tries again.
    buffer = CreateBuffer(desc);
    if (buffer != nullptr)
        InitializeBuffer(buffer, data, 0);
    // Only data that went past the stack limit was allocated; the stack array must not reach the
    // free.
    if (data != stackBytes)
        KORVA_FREE(kMemTempAlloc, data);
    return buffer;
}

void GfxDevice::AddAsyncCommandFence(const JobFence& fence)
{
    m_AsyncCommandFences.push_back(fence);
}

void GfxDevice::WaitForAsyncCommands()
{
    for (size_t i = m_AsyncCommandFences.size(); i > 0; --i)
        SyncFence(m_AsyncCommandFences[i - 1]);
    // Cleared after the waits, so a later call does not wait on the same fences again.
    m_AsyncCommandFences.clear();
    // Not this device's own answer: a threaded client would see every fence passed; the real device answers.
    ProcessCompletedGPUFences();
}

// Passes this object to the pool as the device that owns the fence handles, so this version must
// run on the real device's thread.
void GfxDevice::FinishFrameFillJobsAndFences()
{
    FinishAllBufferFillJobs();
    if (GPUFencePool* pool = GetGPUFencePool())
        pool->ProcessCompleted(*this);
}

// Mesh and texture data are deleted at the last reference, while command arguments, further down,
// go through their own Release.
void GfxDevice::ReleaseSharedMeshData(GfxRefCountedData* data)
{
    ReleaseRefCounted(data, false);
}
void GfxDevice::ReleaseSharedTextureData(GfxRefCountedData* data)
{
    ReleaseRefCounted(data, false);
}
void GfxDevice::ReleaseAsyncCommandArg(GfxRefCountedData* data)
{
    ReleaseRefCounted(data, true);
}

GfxBuffer* GfxDevice::CreateAndInitGPUSkinPoseBuffer()
{
    GfxBuffer* buffer = CreateGPUSkinPoseBuffer();
    InitGPUSkinPoseBuffer(buffer);
    return buffer;
}

// Picks the compute kernel and group count, or returns false and leaves out untouched when the
// channels are not supported. Channel bits are 1 for position, 2 for normal and 4 for tangent.
bool ComputeSkinningKernel(int vertexCount, int bonesPerVertex, uint32_t channelMask, ComputeSkinningDispatch* out)
{
    // Position is required; only normal and tangent may come with it.
    if ((channelMask & 1) == 0 || (channelMask & ~7u) != 0)
        return false;
    // Each bone step holds four channel variants: 1, 2 and 4 bones start at 0, 4 and 8, and normal
    // adds 1, tangent 2. Four bones with mask 7 give 8 + 3 = 11.
    out->kernel = (bonesPerVertex / 2) * 4 + static_cast<int>((channelMask / 2) & 3);
    // Rounded up to groups of 64 vertices: 64 need one group, 65 need two, and 0 need none.
    out->groupsX = (vertexCount + 63) / 64;
    return true;
}

void GfxDevice::SkinOnGPUCompute(GfxBuffer* sourceVertices, GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount,
                                 int bonesPerVertex, uint32_t channelMask)
{
    ComputeSkinningDispatcher dispatcher = s_ComputeSkinningDispatcher.load(std::memory_order_acquire);
    if (dispatcher == nullptr) // the internal skinning shader is not there
        return;
    ComputeSkinningDispatch dispatch;
    // An unsupported channel mask skips the dispatch without an error, so the output buffer keeps
    // its old contents.
    if (!ComputeSkinningKernel(vertexCount, bonesPerVertex, channelMask, &dispatch))
        return;
    dispatcher(*this, dispatch, sourceVertices, skin, pose, output, vertexCount);
}

void GfxDevice::UpdateSkinPoseBufferCompute(GfxBuffer* buffer, GfxRefCountedData* poseData, const void* bones, int boneCount,
                                            JobFence* fence)
{
    // The pose may still be being computed, so the fence comes before bones is read.
    if (fence != nullptr && fence->m_Group != nullptr)
        SyncFence(*fence);
    const ComputeBufferID id{buffer != nullptr ? buffer->GetDesc().computeBufferID : 0u};
    // Each bone takes 64 bytes, so 50 bones upload 3200. A null buffer is passed on as id 0.
    SetComputeBufferData(id, bones, static_cast<size_t>(boneCount) * 64, 0);
    // The reference is dropped only after the upload, so pose data that backs bones stays alive
    // while it is read.
    ReleaseRefCounted(poseData, false);
}

bool GfxDevice::IsRenderTextureSizeSupported(int width, int height) const
{
    const int maximum = GetGraphicsCaps().maxRenderTextureSize;
    // Only the upper limit is checked, for each side on its own; zero or negative sizes pass.
    return width <= maximum && height <= maximum;
}

TextureID GfxDevice::CreateTextureID()
{
    return GetTextureIDAllocator().Create();
}

void GfxDevice::EnsureSurfaceTextureID(RenderSurfaceBase* surface)
{
    // An id that is already valid is kept, so calling this again for the same surface does not use
    // up another.
    if (surface != nullptr && !surface->textureID.IsValid())
        surface->textureID = CreateTextureID();
}

void GfxDevice::FreeTextureID(TextureID texture)
{
    GetTextureIDAllocator().Free(texture);
}
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    GetResourceIDTable().UpdateResource(texture.m_ID, nativeTexture);
}
void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    // Only the table entry is emptied; the id itself stays allocated until FreeTextureID.
    GetResourceIDTable().UpdateResource(texture.m_ID, nullptr);
}

// The id is freed by the destructor. FreeTextureID does not take it off the list, so callers must
// not free it themselves or it would be freed twice.
TextureID GfxDevice::CreateOwnedTextureID()
{
    const TextureID id = CreateTextureID();
    m_OwnedTextureIDs.push_back(id);
    return id;
}

void GfxDevice::NotifyDynamicVBOFrame(uint32_t frame)
{
    // Goes through GetDynamicVBO, so the buffer is created here if nothing has used it yet.
    GetDynamicVBO().NewFrame(frame);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_Flags.globalDepthBias = bias;
    m_Flags.globalSlopeDepthBias = slopeBias;
    m_Flags.stateDirty = 1;
}

void GfxDevice::GetGlobalDepthBias(float* outBias, float* outSlopeBias) const
{
    *outBias = m_Flags.globalDepthBias;
    *outSlopeBias = m_Flags.globalSlopeDepthBias;
}

// The two default formats kept at the end of the capabilities' format table.
GraphicsFormat GfxDevice::GetDefaultFormatA() const
{
    return GetGraphicsCaps().defaultFormats[4];
}
GraphicsFormat GfxDevice::GetDefaultFormatB() const
{
    return GetGraphicsCaps().defaultFormats[5];
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return CreateComputeBufferIDFromCounter();
}

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return new GfxAsyncReadbackData();
}
void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    delete data;
}

void GfxDevice::SubmitAsyncReadback(AsyncReadbackRequestDesc& request)
{
    // Nothing is queued in the base class: the request ends here, with the error logged and its
    // status set before the call returns.
    KORVA_ERROR("This GfxDevice does not support asynchronous readback");
    request.status = 0x7FFFFFFF;
}

void GfxDevice::SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc&)
{
    KORVA_ERROR("This GfxDevice does not support asynchronous readback");
    data->status = 0x7FFFFFFF;
}

void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    // Without an upload manager there is nothing to upload and the call does nothing.
    if (AsyncUploadManager* manager = GetAsyncUploadManager(); manager != nullptr)
        manager->AsyncResourceUpload(*this, timeSliceMs, bufferSizeMB);
}

void GfxDevice::SyncAsyncResourceUpload(int bufferSizeMB, AsyncUploadRequest* request, uint32_t version)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager(); manager != nullptr)
        manager->SyncAsyncResourceUpload(*this, bufferSizeMB, AsyncUploadHandle{request, version});
}

// The asynchronous readback manager takes requests here once it exists; until then the device answers.
void GfxDevice::RequestAsyncReadbackA(AsyncReadbackRequestDesc& request)
{
    SubmitAsyncReadback(request);
}
void GfxDevice::RequestAsyncReadbackB(AsyncReadbackRequestDesc& request)
{
    SubmitAsyncReadback(request);
}

void GfxDevice::UpdateStreamingTexture(TextureID texture, void* argument)
{
    TextureStreamingUpdater updater = s_TextureStreamingUpdater.load(std::memory_order_acquire);
    if (updater != nullptr)
        updater(texture, argument);
}

// Takes a snapshot that SetBuiltinParamsState can put back. The two list the same members, and a
// new member has to be added to both. The stereo block, the stencil reference and
// m_MatrixChangedFlags are not part of it.
void GfxDevice::GetBuiltinParamsState(GfxBuiltinParamsState& out) const
{
    std::memcpy(static_cast<void*>(&out.builtins), &m_BuiltinParamValues, sizeof(m_BuiltinParamValues));
    out.worldMatrix = m_WorldMatrix;
    out.projectionMatrix = m_ProjectionMatrix;
    out.worldViewMatrix = m_WorldViewMatrix;
    // Copied together with the matrix: a stale product stays marked stale and is recomputed by
    // whichever device restores it.
    out.worldViewDirty = m_WorldViewDirty;
    std::memcpy(static_cast<void*>(&out.flags), &m_Flags, sizeof(m_Flags));
}

void GfxDevice::SetBuiltinParamsState(const GfxBuiltinParamsState& state)
{
    std::memcpy(static_cast<void*>(&m_BuiltinParamValues), &state.builtins, sizeof(m_BuiltinParamValues));
    m_WorldMatrix = state.worldMatrix;
    m_ProjectionMatrix = state.projectionMatrix;
    m_WorldViewMatrix = state.worldViewMatrix;
    m_WorldViewDirty = state.worldViewDirty;
    std::memcpy(static_cast<void*>(&m_Flags), &state.flags, sizeof(m_Flags));
}

void GfxDevice::CopyBuiltinParamsFrom(const GfxDevice& other)
{
    GfxBuiltinParamsState* state = new GfxBuiltinParamsState();
    state->trailing = 0;
    // Copying through the snapshot pair means a member added there is carried over here as well.
    other.GetBuiltinParamsState(*state);
    SetBuiltinParamsState(*state);
    delete state;
}

// The base version runs the commands one after another on the calling thread, so they are done
// when it returns and no fence is handed back.
void GfxDevice::ExecuteAsync(int count, GfxAsyncCommandFunction function, GfxAsyncCommandArg** args, void* userData,
                             const JobFence* dependency)
{
    // The NoClear wait leaves the dependency as it was, since the fence is the caller's and const
    // here.
    if (dependency != nullptr && dependency->m_Group != nullptr)
        SyncFenceNoClear(*dependency);
    for (int i = 0; i < count; ++i)
    {
        args[i]->m_Device = this;
        function(args[i], userData);
        // The argument is not touched after OnComplete, which may give up its last reference.
        args[i]->OnComplete();
    }
}

void GfxDevice::CreateDefaultVertexBuffers()
{
    // One element is enough to make the buffers exist; a later request for more replaces them.
    GetDefaultVertexBuffer(0, 1, nullptr);
    GetDefaultVertexBuffer(1, 1, nullptr);
}

// Deletes the buffers this class created on demand and the immediate-mode state. The destructor
// does not delete those buffers, so this has to run first. The pointers are cleared, so a repeated
// call does nothing and a later use creates them afresh.
void GfxDevice::ReleaseDeviceResources()
{
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (m_QuadIndexBuffer16 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer16);
    if (m_QuadIndexBuffer32 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer32);
    m_QuadIndexBuffer16 = nullptr;
    m_QuadIndexBuffer32 = nullptr;
    // Kept in step with the pointer, since the count says how many quads the 32-bit buffer covers.
    m_QuadIndexBuffer32Count = 0;
    KORVA_DELETE(m_ImmediateState, kMemGfxDevice);
    m_ImmediateState = nullptr;
}

ImmediateModeState& GfxDevice::GetImmediateModeState()
{
    // Created on the first immediate-mode call, without a lock, so immediate mode is for one
    // thread at a time.
    if (m_ImmediateState == nullptr)
        m_ImmediateState = KORVA_NEW(ImmediateModeState, kMemGfxDevice)(*this);
    return *m_ImmediateState;
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GetImmediateModeState().Vertex(x, y, z);
}
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    GetImmediateModeState().Normal(x, y, z);
}
void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    GetImmediateModeState().Color(r, g, b, a);
}
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    GetImmediateModeState().TexCoordAll(x, y, z);
}
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    GetImmediateModeState().TexCoord(unit, x, y, z);
}
void GfxDevice::ImmediateBegin(GfxPrimitiveType primitiveType, uint32_t requestedChannels)
{
    GetImmediateModeState().Begin(primitiveType, requestedChannels);
}
void GfxDevice::ImmediateEnd()
{
    GetImmediateModeState().End();
}

// References from GetDynamicVBO end here, so no thread may still be using one. The cleared pointer
// lets the next GetDynamicVBO create a new buffer.
void GfxDevice::ReleaseDynamicVBO()
{
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

// Puts the buffer at the head of an intrusive list: the links live in the buffer, so tracking
// allocates nothing and a buffer can be in only one such list.
void GfxDevice::TrackBuffer(GfxBuffer* buffer)
{
    // Unlinked first, or overwriting its links would cut off its old neighbours. A buffer tracked
    // twice simply moves to the head.
    if (buffer->m_Linked)
        UntrackBuffer(buffer);
    buffer->m_ListPrev = nullptr;
    buffer->m_ListNext = m_TrackedBuffers;
    if (m_TrackedBuffers != nullptr)
        m_TrackedBuffers->m_ListPrev = buffer;
    m_TrackedBuffers = buffer;
    buffer->m_Linked = true;
}

void GfxDevice::UntrackBuffer(GfxBuffer* buffer)
{
    // Makes a second call harmless; without it, an unlinked buffer with null links would look like
    // the head and empty the list.
    if (!buffer->m_Linked)
        return;
    // No predecessor means the buffer is the head, so the list's start moves on instead.
    if (buffer->m_ListPrev != nullptr)
        buffer->m_ListPrev->m_ListNext = buffer->m_ListNext;
    else
        m_TrackedBuffers = buffer->m_ListNext;
    if (buffer->m_ListNext != nullptr)
        buffer->m_ListNext->m_ListPrev = buffer->m_ListPrev;
    buffer->m_ListPrev = buffer->m_ListNext = nullptr;
    buffer->m_Linked = false;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished object, and the mutex is needed only until the buffer exists.
    DynamicVBO* vbo = __atomic_load_n(&m_DynamicVBO, __ATOMIC_ACQUIRE);
    if (vbo == nullptr)
    {
        // Job threads may ask at the same time: create under the process-wide mutex with a second check.
        Mutex::ScopedLock lock(GetGfxDeviceMutex());
        vbo = __atomic_load_n(&m_DynamicVBO, __ATOMIC_ACQUIRE);
        if (vbo == nullptr)
        {
            // The DynamicVBO constructor looks at the thread it runs on, so whichever thread gets
            // here first decides whether handles are frame-tagged.
            vbo = CreateDynamicVBO();
            __atomic_store_n(&m_DynamicVBO, vbo, __ATOMIC_RELEASE);
        }
    }
    return *vbo;
}

VertexDeclaration* GfxDevice::GetVertexDeclarationFromCache(const VertexChannelsInfo& channels, int use)
{
    KORVA_FAIL_COND_V(use < 0 || use > 3, nullptr, "Vertex declaration use %d out of range", use);
    return m_VertexDeclarationMRUs[use].Lookup(*this, channels);
}

// Returns an index buffer that draws each quad's four vertices as two triangles. Up to 16384 quads
// share one 16-bit buffer; larger counts use a 32-bit buffer that grows. Growing deletes the old
// one, so callers should not keep the pointer.
GfxBuffer* GfxDevice::GetProceduralQuadIndexBuffer(int quadCount, uint32_t* outIndexStride)
{
    if (quadCount <= kMaxQuads16)
    {
        if (outIndexStride != nullptr)
            *outIndexStride = 2;
        // Built once for the full 16384 quads, whatever the count asked for, so it never has to
        // grow. That is 98304 indices, or 196608 bytes.
        if (m_QuadIndexBuffer16 == nullptr)
        {
            dynamic_array<uint16_t> indices(kMemTempAlloc);
            indices.resize_uninitialized(static_cast<size_t>(kMaxQuads16) * 6);
            for (int k = 0; k < kMaxQuads16; ++k)
            {
                // Quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7. The last quad starts at
                // 65532 and ends at 65535, which still fits in 16 bits.
                const uint16_t v = static_cast<uint16_t>(4 * k);
                uint16_t* quad = &indices[static_cast<size_t>(k) * 6];
                quad[0] = v;
                quad[1] = static_cast<uint16_t>(v + 1);
                quad[2] = static_cast<uint16_t>(v + 2);
                quad[3] = v;
                quad[4] = static_cast<uint16_t>(v + 2);
                quad[5] = static_cast<uint16_t>(v + 3);
            }
            GfxBufferDesc desc;
            desc.size = indices.size() * sizeof(uint16_t);
            desc.target = kGfxBufferTargetIndex;
            desc.stride = 2;
            m_QuadIndexBuffer16 = CreateBuffer(desc);
            if (m_QuadIndexBuffer16 != nullptr)
                InitializeBuffer(m_QuadIndexBuffer16, indices.data(), 0);
        }
        return m_QuadIndexBuffer16;
    }
    // Null tells the caller that this many quads cannot be drawn in one go on this device; the
    // stride is left unwritten.
    if (GetGraphicsCaps().has32BitIndexBuffer == 0)
        return nullptr;
    if (outIndexStride != nullptr)
        *outIndexStride = 4;
    // Made for exactly the count asked for: after 20000 quads, a request for 18000 reuses the
    // buffer and one for 30000 rebuilds it.
    if (m_QuadIndexBuffer32 == nullptr || quadCount > m_QuadIndexBuffer32Count)
    {
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(static_cast<size_t>(quadCount) * 6);
        for (int k = 0; k < quadCount; ++k)
        {
            const uint32_t v = static_cast<uint32_t>(4 * k);
            uint32_t* quad = &indices[static_cast<size_t>(k) * 6];
            quad[0] = v;
            quad[1] = v + 1;
            quad[2] = v + 2;
            quad[3] = v;
            quad[4] = v + 2;
            quad[5] = v + 3;
        }
        GfxBufferDesc desc;
        desc.size = indices.size() * sizeof(uint32_t);
        desc.target = kGfxBufferTargetIndex;
        desc.stride = 4;
        m_QuadIndexBuffer32 = CreateBuffer(desc);
        // Set even when creation failed; the null pointer alone makes the next call try again.
        m_QuadIndexBuffer32Count = quadCount;
        if (m_QuadIndexBuffer32 != nullptr)
            InitializeBuffer(m_QuadIndexBuffer32, indices.data(), 0);
    }
    return m_QuadIndexBuffer32;
}

void GfxDevice::DrawBuffersFromIndexBuffer(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                           int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                           VertexDeclaration* declaration)
{
    // The stride recorded when the buffer was created decides the index size. Without an index
    // buffer, 2 is passed as a placeholder.
    const uint32_t indexStride = indexBuffer != nullptr ? indexBuffer->GetDesc().stride : 2;
    DrawBuffers(indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration);
}

const RenderPassActions* GfxDevice::GetSubPassActions(int subPass) const
{
    // The negative test comes first because the cast would turn -1, the initial m_CurrentSubPass,
    // into a huge index. The pointer returned is good only until m_PassActions changes.
    if (subPass < 0 || static_cast<size_t>(subPass) >= m_PassActions.size())
        return nullptr;
    return &m_PassActions[static_cast<size_t>(subPass)];
}

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const void* const*, const ShaderPropertySheet*,
                                               const ShaderPropertySheet*)
{
    KORVA_ERROR("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// Process-wide accessors.
bool IsGfxDevice()
{
    return s_GfxDevice.load(std::memory_order_acquire) != nullptr;
}
GfxDevice& GetGfxDevice()
{
    // Dereferenced without a check: a device must have been set. Code that may run earlier or
    // later asks IsGfxDevice first or uses GetGfxDevicePointer.
    return *s_GfxDevice.load(std::memory_order_acquire);
}
GfxDevice& GetCurrentGfxDevice()
{
    return GetGfxDevice();
}
GfxDevice* GetGfxDevicePointer()
{
    return s_GfxDevice.load(std::memory_order_acquire);
}
GfxDevice& GetRealGfxDevice()
{
    // Needs a real device to be set, like GetGfxDevice needs its own.
    return *s_RealGfxDevice.load(std::memory_order_acquire);
}
GfxDevice& GetCurrentRealGfxDevice()
{
    return GetRealGfxDevice();
}
void SetGfxDevice(GfxDevice* device)
{
    s_GfxDevice.store(device, std::memory_order_release);
}
void SetRealGfxDevice(GfxDevice* device)
{
    s_RealGfxDevice.store(device, std::memory_order_release);
}

bool IsRealGfxDeviceThread()
{
    return pthread_equal(pthread_self(), s_RenderThread.load(std::memory_order_acquire)) != 0;
}

// Makes the calling thread the device's thread, so it has to be called from that thread. From then
// on fence releases from other threads go through the retired stack.
void SetRealGfxDeviceThread()
{
    const pthread_t self = pthread_self();
    s_RenderThread.store(self, std::memory_order_release);
    GfxDevice* real = s_RealGfxDevice.load(std::memory_order_acquire);
    // A device set after this call is not told its thread here; only one that already exists is.
    if (real != nullptr)
        real->SetRenderThread(static_cast<uint64_t>(self));
}

void DestroyRealGfxDevice()
{
    // Taken out of the global before deletion, so a second call finds null and does nothing.
    // s_GfxDevice is a separate pointer, cleared only through SetGfxDevice.
    GfxDevice* real = s_RealGfxDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (real != nullptr)
        KORVA_DELETE(real, kMemGfxDevice);
}

int RealDeviceHookA(int value)
{
    return GetRealGfxDevice().RealDeviceHookA(value);
}
void RealDeviceHookB(int value)
{
    GetRealGfxDevice().RealDeviceHookB(value);
}

void WaitForAsyncCommandsOnDevice()
{
    if (IsGfxDevice())
        GetGfxDevice().WaitForAsyncCommands();
}

void EndOfFrameGpuSync()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Such a device does its syncing elsewhere in the frame, so none of the steps below run for
    // it.
    if (device.ShouldSyncAtFrameRender())
        return;
    // Outstanding commands are finished before the dynamic buffer moves to the next frame, as they
    // may still use chunks of this one.
    device.WaitForAsyncCommands();
    DynamicVBOFrameProvider provider = s_DynamicVBOFrameProvider.load(std::memory_order_acquire);
    // Without a provider the frame value is 0 each time.
    device.NotifyDynamicVBOFrame(provider != nullptr ? provider() : 0);
    ProcessCompletedGPUFences();
}

Mutex& GetGfxDeviceMutex()
{
    // A function-local static is constructed on first use, thread-safely, so the mutex is ready
    // even for callers during static initialisation.
    static Mutex s_Mutex;
    return s_Mutex;
}

void SetDynamicVBOFrameProvider(DynamicVBOFrameProvider provider)
{
    // Passing null takes the hook out again, and the frame value falls back to 0; the setters
    // below work the same way, with their calls then doing nothing.
    s_DynamicVBOFrameProvider.store(provider);
}
void SetGlobalTexturePropertySetter(GlobalTexturePropertySetter setter)
{
    s_GlobalTexturePropertySetter.store(setter);
}
void SetTextureStreamingUpdater(TextureStreamingUpdater updater)
{
    s_TextureStreamingUpdater.store(updater);
}
void SetComputeSkinningDispatcher(ComputeSkinningDispatcher dispatcher)
{
    s_ComputeSkinningDispatcher.store(dispatcher);
}

// Used by the render-pass code to bind frame-buffer inputs.
void SetGlobalTextureProperty(int32_t name, TextureID texture)
{
    // Loaded once into a local, so the null test and the call see the same pointer even if the
    // hook is changed in between.
    GlobalTexturePropertySetter setter = s_GlobalTexturePropertySetter.load(std::memory_order_acquire);
    if (setter != nullptr)
        setter(name, texture);
}
