// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
// Payload sizes by command type; the variable kinds (6, 30, 31, 32) give their fixed head.
constexpr uint32_t kCommandBufferPayloadSizes[kRenderCommandTypeCount] = {
    12, 80, 88,  88, 16,  24, 12, 24, 16, 28, // 0..9
    24, 28, 144, 16, 16,  0,  16, 16, 0,  68, // 10..19
    16, 48, 28,  56, 4,   8,  20, 68, 16, 8,  // 20..29
    8,  8,  8,   8,  132, 8,  16, 16, 8,  8,  // 30..39
    16, 16, 4,   24, 48,  16, 1,  24, 48,     // 40..48
};

// Stays null until SetCommandBufferScriptHandleRelease stores a function. While it is null, Clear
// drops the handle records without releasing them, so the function has to be registered before any
// buffer that owns handles is cleared or destroyed.
CommandBufferScriptHandleRelease s_CommandBufferScriptHandleRelease = nullptr;

// All payload writes go through memcpy, which puts the value's bytes in host order into the raw
// byte stream without treating that memory as a typed object.
void CommandBufferWriteInt(uint8_t* at, int32_t value)
{
    std::memcpy(at, &value, 4);
}
void CommandBufferWriteFloats(uint8_t* at, const float* values, int count)
{
    std::memcpy(at, values, 4 * static_cast<size_t>(count));
}
// Only the low 16 bits survive, so submesh and pass numbers have to lie within -32768..32767: -1
// reads back as -1 from a signed 16-bit read, while 70000 would come back as 4464.
void CommandBufferWriteInt16(uint8_t* at, int value)
{
    const int16_t narrow = static_cast<int16_t>(value);
    std::memcpy(at, &narrow, 2);
}
template <typename T> void CommandBufferWritePointer(uint8_t* at, T* pointer)
{
    // AppendCommand callers reserve exactly 8 bytes for an address, and the fields after it are at
    // fixed offsets. A build with another pointer size must fail here instead of shifting or
    // overlapping those fields.
    static_assert(sizeof(pointer) == 8, "the stream holds 8-byte addresses");
    std::memcpy(at, &pointer, sizeof(pointer));
}
// The stream names buffers of the draw and dispatch commands by identifier (0 for none).
int32_t CommandBufferBufferID(const ComputeBuffer* buffer)
{
    return buffer != nullptr ? static_cast<int32_t>(buffer->GetBufferID().m_ID) : 0;
}
} // namespace

// Decides whether the payload starts at a multiple of 8 rather than 4. AppendCommand uses it when
// writing, and whoever walks the stream must apply the same rule or it will read padding as
// payload. A new command whose payload holds an address belongs in this list.
bool IsAlignedRenderCommand(uint32_t type)
{
    switch (type)
    {
    case kRenderCommandCopyCounterValue:
    case kRenderCommandSetRandomWriteTargetBuffer:
    case kRenderCommandIssuePluginEvent:
    case kRenderCommandNoEffect0:
    case kRenderCommandNoEffect1:
    case kRenderCommandCreateGPUFence:
    case kRenderCommandWaitOnGPUFence:
    case kRenderCommandIssuePluginEventAndData:
    case kRenderCommandIssuePluginCustomBlit:
    case kRenderCommandIssuePluginCustomTextureUpdate:
    case kRenderCommandRequestAsyncReadback:
    case kRenderCommandRequestAsyncReadbackTexture:
        return true;
    default:
        return false;
    }
}

uint32_t GetRenderCommandFixedSize(uint32_t type)
{
    // A result of 0 is ambiguous: it is given for a type outside the table, but also for the known
    // types 15 and 18, which have no payload. Test the type itself against kRenderCommandTypeCount
    // to tell them apart. For the variable kinds the data after the head must be added.
    return type < kRenderCommandTypeCount ? kCommandBufferPayloadSizes[type] : 0;
}

void SetCommandBufferScriptHandleRelease(CommandBufferScriptHandleRelease release)
{
    s_CommandBufferScriptHandleRelease = release;
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : ThreadSharedObject<RenderingCommandBuffer>(label), m_Stream(label), m_PropertyBlocks(label), m_DrawEntries(label),
      m_SourceTextures(label), m_Materials(label), m_TargetTextures(label), m_Fences(label), m_ScriptHandles(label)
{
}

// Gives the copy its own claim on everything that Clear will later give up. The order of each list
// is kept, so the indices inside the copied stream still point at the same entries. Script handles
// are left out: they stay with the source, because both buffers would otherwise release the same
// handle.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : ThreadSharedObject<RenderingCommandBuffer>(label), m_Stream(source.m_Stream), m_PropertyBlocks(label), m_DrawEntries(label),
      m_SourceTextures(label), m_Materials(label), m_TargetTextures(label), m_Cleared(source.m_Cleared), m_Name(source.m_Name),
      m_Fences(label), m_ScriptHandles(label), m_ReadbackCallbacks(source.m_ReadbackCallbacks)
{
    // The array copy duplicates bare pointers only. Each non-null block then needs a reference of
    // its own, since the source and the copy each call Release on it in Clear.
    m_PropertyBlocks.assign(source.m_PropertyBlocks.begin(), source.m_PropertyBlocks.end());
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        if (block != nullptr)
            block->AddRef();
    // Draw entries and the three ID lists are plain values that Clear simply discards, so copying
    // them needs no reference counting.
    m_DrawEntries.assign(source.m_DrawEntries.begin(), source.m_DrawEntries.end());
    m_SourceTextures.assign(source.m_SourceTextures.begin(), source.m_SourceTextures.end());
    m_Materials.assign(source.m_Materials.begin(), source.m_Materials.end());
    m_TargetTextures.assign(source.m_TargetTextures.begin(), source.m_TargetTextures.end());
    m_Fences.assign(source.m_Fences.begin(), source.m_Fences.end());
    // A relaxed increment is enough because the source already holds a reference, so the fence
    // cannot vanish while the count goes up. ReleaseGPUFence in Clear gives this one back.
    for (GPUFence* fence : m_Fences)
        if (fence != nullptr)
            fence->refCount.fetch_add(1, std::memory_order_relaxed);
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // Gives back the references on property blocks and fences and the script handles, none of
    // which the arrays release by themselves, as they hold only raw pointers and numbers.
    Clear();
}

// Brings the buffer back to an empty recording and can be called repeatedly, since each list is
// emptied after its references are given back. Pointers, indices and readback callbacks taken from
// the old recording are invalid afterwards.
void RenderingCommandBuffer::Clear()
{
    // Only the used size is reset. The memory block and its capacity stay, so recording a similar
    // amount again needs no allocation.
    m_Stream.m_Size = 0;
    m_DrawEntries.clear();
    m_SourceTextures.clear();
    m_Materials.clear();
    m_TargetTextures.clear();
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        if (block != nullptr)
            block->Release();
    m_PropertyBlocks.clear();
    for (GPUFence* fence : m_Fences)
        if (fence != nullptr)
            ReleaseGPUFence(fence);
    m_Fences.clear();
    // A handle of -1 stands for no handle and is skipped. The release function is called once for
    // each other record, so adding the same handle twice would release it twice.
    for (const CommandBufferScriptHandle& record : m_ScriptHandles)
        if (record.handle != -1 && s_CommandBufferScriptHandleRelease != nullptr)
            s_CommandBufferScriptHandleRelease(record.handle);
    m_ScriptHandles.clear();
    // The stream stores bare addresses of these callbacks, and this list is what keeps them alive
    // for the buffer. It may be emptied here only because the stream was emptied as well.
    m_ReadbackCallbacks.clear();
    m_Cleared = true;
}

// Reserves room for one command and returns where its payload starts. For example,
// SetInvertCulling on an empty stream puts its type at 0 and its one byte at 4, leaving size 5; a
// following CopyCounterValue gets its type at 8, its payload at 16 instead of 12, and the size
// becomes 40. The returned pointer holds only until the next append, which may move the block, so
// a method must finish writing its payload first.
uint8_t* RenderingCommandBuffer::AppendCommand(uint32_t type, uint32_t payloadSize)
{
    const uint64_t typeAt = (m_Stream.m_Size + 3) & ~uint64_t{3};
    uint64_t payloadAt = typeAt + 4;
    // This rounds the offset, not the address. The payload ends up aligned in memory only because
    // the block itself is allocated with CommandByteBuffer::kAlignment.
    if (IsAlignedRenderCommand(type))
        payloadAt = (payloadAt + 7) & ~uint64_t{7};
    // The sum is made in 64 bits, so a large payload size cannot wrap around and pass the capacity
    // test below.
    const uint64_t end = payloadAt + payloadSize;
    if (end > m_Stream.m_Capacity)
    {
        // Capacity starts at 256 and doubles, and the loop covers a payload bigger than one
        // doubling. With capacity 256 and size 250, an array of 1000 floats needs 4008 bytes from
        // offset 256, so end is 4264 and the capacity goes 512, 1024, 2048, 4096, 8192.
        uint64_t capacity = m_Stream.m_Capacity < 256 ? 256 : m_Stream.m_Capacity * 2;
        while (capacity < end)
            capacity *= 2;
        auto* block = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(capacity), CommandByteBuffer::kAlignment,
                                                           m_Stream.m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Stream.m_Data != nullptr)
        {
            // Only the used bytes are moved. The old block can be freed only after this copy.
            std::memcpy(block, m_Stream.m_Data, static_cast<size_t>(m_Stream.m_Size));
            FreeMemory(m_Stream.m_Data, m_Stream.m_Label);
        }
        m_Stream.m_Data = block;
        m_Stream.m_Capacity = capacity;
    }
    // Padding bytes are zeroed so that copies of a stream compare equal byte for byte.
    std::memset(m_Stream.m_Data + m_Stream.m_Size, 0, static_cast<size_t>(end - m_Stream.m_Size));
    std::memcpy(m_Stream.m_Data + typeAt, &type, 4);
    // The size ends right after the payload without rounding up; the next append does the
    // alignment. A reader must therefore round up to 4 before each type as well.
    m_Stream.m_Size = end;
    m_Cleared = false;
    return m_Stream.m_Data + payloadAt;
}

// Returns the position in the list, which commands store in place of the ID. Equal IDs are not
// merged: each call adds an entry and gives a new index, so indices handed out earlier stay valid
// until Clear.
int RenderingCommandBuffer::AddSourceTexture(int32_t instanceID)
{
    m_SourceTextures.push_back(instanceID);
    return static_cast<int>(m_SourceTextures.size()) - 1;
}

int RenderingCommandBuffer::AddTargetTexture(int32_t instanceID)
{
    m_TargetTextures.push_back(instanceID);
    return static_cast<int>(m_TargetTextures.size()) - 1;
}

int RenderingCommandBuffer::AddMaterial(int32_t instanceID)
{
    m_Materials.push_back(instanceID);
    return static_cast<int>(m_Materials.size()) - 1;
}

int RenderingCommandBuffer::AddDrawEntry(const CommandBufferDrawEntry& entry)
{
    m_DrawEntries.push_back(entry);
    return static_cast<int>(m_DrawEntries.size()) - 1;
}

// Takes a reference that lasts until Clear, so the caller may let go of the block once the command
// is recorded. A null block still takes a slot; the draw methods avoid that by writing -1 instead
// of calling this.
int RenderingCommandBuffer::AddPropertyBlock(ShaderPropertySheet* block)
{
    if (block != nullptr)
        block->AddRef();
    m_PropertyBlocks.push_back(block);
    return static_cast<int>(m_PropertyBlocks.size()) - 1;
}

// The buffer's reference keeps the fence alive while the recording exists. Null is stored too, and
// both Clear and the copy constructor skip it.
void RenderingCommandBuffer::AddFence(GPUFence* fence)
{
    if (fence != nullptr)
        fence->refCount.fetch_add(1, std::memory_order_relaxed);
    m_Fences.push_back(fence);
}

// Passes the handle to this buffer, which hands it to the registered release function in Clear.
// The caller must not release it as well.
void RenderingCommandBuffer::AddScriptHandle(int64_t handle)
{
    m_ScriptHandles.push_back(CommandBufferScriptHandle{handle});
}

// Takes 12 bytes in the order listIndex, type, name. Callers that place an identifier in the
// middle of a payload count on that size for the fields behind it.
void RenderingCommandBuffer::WriteIdentifier(uint8_t* at, const RenderTargetIdentifier& id)
{
    CommandBufferWriteInt(at, id.listIndex);
    CommandBufferWriteInt(at + 4, id.type);
    CommandBufferWriteInt(at + 8, id.name);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mip, int cubeFace, int depthSlice,
                                             const RenderTargetActions& actions)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetRenderTarget, 28);
    WriteIdentifier(payload, target);
    CommandBufferWriteInt(payload + 12, mip);
    CommandBufferWriteInt(payload + 16, cubeFace);
    CommandBufferWriteInt(payload + 20, depthSlice);
    // The four actions take one byte each and fill offsets 24 to 27, so each value has to fit in a
    // byte.
    payload[24] = actions.colorLoad;
    payload[25] = actions.colorStore;
    payload[26] = actions.depthLoad;
    payload[27] = actions.depthStore;
}

// Stores the colour targets as separate columns of eight rather than as whole identifiers: list
// indices from 4, types from 36, names from 68, load actions from 124 and store actions from 132.
// Colour target 2 thus has its parts at 12, 44, 76, 126 and 134. The depth identifier is kept
// whole at 100. All colour targets share one load and one store action.
void RenderingCommandBuffer::SetRenderTargetMulti(const RenderTargetIdentifier* colors, int colorCount,
                                                  const RenderTargetIdentifier& depth, int mip, int cubeFace, int depthSlice,
                                                  const RenderTargetActions& actions)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetRenderTargetMulti, 144);
    CommandBufferWriteInt(payload, colorCount);
    // The limit of 8 keeps each column within its own space: a ninth list index would land at
    // offset 36, on top of the first type. Unused entries keep the zeros from AppendCommand.
    for (int index = 0; index < colorCount && index < 8; ++index)
    {
        CommandBufferWriteInt(payload + 4 + 4 * index, colors[index].listIndex);
        CommandBufferWriteInt(payload + 36 + 4 * index, colors[index].type);
        CommandBufferWriteInt(payload + 68 + 4 * index, colors[index].name);
        payload[124 + index] = actions.colorLoad;
        payload[132 + index] = actions.colorStore;
    }
    payload[140] = actions.depthLoad;
    payload[141] = actions.depthStore;
    WriteIdentifier(payload + 100, depth);
    CommandBufferWriteInt(payload + 112, mip);
    CommandBufferWriteInt(payload + 116, cubeFace);
    CommandBufferWriteInt(payload + 120, depthSlice);
}

void RenderingCommandBuffer::SetRandomWriteTarget(int slot, const RenderTargetIdentifier& target)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetRandomWriteTargetTexture, 16);
    CommandBufferWriteInt(payload, slot);
    WriteIdentifier(payload + 4, target);
}

void RenderingCommandBuffer::SetRandomWriteTarget(int slot, ComputeBuffer* buffer, bool keepCounter)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetRandomWriteTargetBuffer, 16);
    CommandBufferWriteInt(payload, slot);
    payload[4] = keepCounter ? 1 : 0;
    // The address sits at 8, not directly behind the flag at 4, so that it is aligned. The raw
    // pointer is stored and no reference is taken here, unlike for property blocks and fences.
    std::memcpy(payload + 8, &buffer, sizeof(buffer));
}

void RenderingCommandBuffer::CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    uint8_t* payload = AppendCommand(kRenderCommandCopyCounterValue, 24);
    std::memcpy(payload, &source, sizeof(source));
    std::memcpy(payload + 8, &destination, sizeof(destination));
    // Uses bytes 16 to 19; the last four of the 24 stay zero and round the payload up to a
    // multiple of 8.
    CommandBufferWriteInt(payload + 16, static_cast<int32_t>(destinationOffset));
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    uint8_t* payload = AppendCommand(kRenderCommandClearRenderTarget, 28);
    CommandBufferWriteFloats(payload, color, 4);
    CommandBufferWriteInt(payload + 16, static_cast<int32_t>(flags));
    CommandBufferWriteFloats(payload + 20, &depth, 1);
    CommandBufferWriteInt(payload + 24, static_cast<int32_t>(stencil));
}

void RenderingCommandBuffer::GetTemporaryRT(int32_t name, const RenderTextureDesc& desc, int filterMode, bool stereo)
{
    uint8_t* payload = AppendCommand(kRenderCommandGetTemporaryRT, 56);
    CommandBufferWriteInt(payload, name);
    // The description is copied whole and has the 44 bytes from 4 to 47. If RenderTextureDesc
    // grows beyond that, the filter mode at 48 would overwrite its end, so the later offsets and
    // the payload size must change with it.
    std::memcpy(payload + 4, &desc, sizeof(RenderTextureDesc));
    CommandBufferWriteInt(payload + 48, filterMode);
    payload[52] = stereo ? 1 : 0;
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t name)
{
    CommandBufferWriteInt(AppendCommand(kRenderCommandReleaseTemporaryRT, 4), name);
}

// Expects a material index that is already known to the buffer; unlike the draw methods, it does
// not add a material itself.
void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                  int materialIndex, int pass, float scaleX, float scaleY, float offsetX, float offsetY)
{
    uint8_t* payload = AppendCommand(kRenderCommandBlit, 48);
    WriteIdentifier(payload, source);
    WriteIdentifier(payload + 12, destination);
    CommandBufferWriteInt(payload + 24, materialIndex);
    // The pass takes two bytes, and the two behind it stay zero so that the scale and offset
    // floats start at 32.
    CommandBufferWriteInt16(payload + 28, pass);
    const float scaleOffset[4] = {scaleX, scaleY, offsetX, offsetY};
    CommandBufferWriteFloats(payload + 32, scaleOffset, 4);
}

void RenderingCommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int srcElement, int srcMip, int srcX, int srcY,
                                         int srcWidth, int srcHeight, const RenderTargetIdentifier& destination, int dstElement,
                                         int dstMip, int dstX, int dstY, int mode)
{
    uint8_t* payload = AppendCommand(kRenderCommandCopyTexture, 68);
    WriteIdentifier(payload, source);
    const int32_t sourceRegion[6] = {srcElement, srcMip, srcX, srcY, srcWidth, srcHeight};
    std::memcpy(payload + 12, sourceRegion, sizeof(sourceRegion));
    WriteIdentifier(payload + 36, destination);
    // The destination has no size of its own, only an element, mip and position. The mode follows
    // as the fifth number and ends the 68-byte payload.
    const int32_t destinationRegion[5] = {dstElement, dstMip, dstX, dstY, mode};
    std::memcpy(payload + 48, destinationRegion, sizeof(destinationRegion));
}

void RenderingCommandBuffer::ConvertTexture(int sourceIndex, int srcElement, int destinationIndex, int dstElement)
{
    const int32_t fields[4] = {sourceIndex, srcElement, destinationIndex, dstElement};
    std::memcpy(AppendCommand(kRenderCommandConvertTexture, 16), fields, sizeof(fields));
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t name, float value)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetGlobalFloat, 8);
    CommandBufferWriteInt(payload, name);
    CommandBufferWriteFloats(payload + 4, &value, 1);
}

void RenderingCommandBuffer::SetGlobalInt(int32_t name, int32_t value)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetGlobalInt, 8);
    CommandBufferWriteInt(payload, name);
    CommandBufferWriteInt(payload + 4, value);
}

void RenderingCommandBuffer::SetGlobalVector(int32_t name, const float value[4])
{
    uint8_t* payload = AppendCommand(kRenderCommandSetGlobalVector, 20);
    CommandBufferWriteInt(payload, name);
    CommandBufferWriteFloats(payload + 4, value, 4);
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t name, const float value[16])
{
    uint8_t* payload = AppendCommand(kRenderCommandSetGlobalMatrix, 68);
    CommandBufferWriteInt(payload, name);
    CommandBufferWriteFloats(payload + 4, value, 16);
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t name, const RenderTargetIdentifier& texture)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetGlobalTexture, 16);
    CommandBufferWriteInt(payload, name);
    WriteIdentifier(payload + 4, texture);
}

// Records the element count and a copy of the values, so the caller's array may go away
// afterwards. Three vectors make 12 floats and a payload of 8 + 48 = 56 bytes. A count of zero or
// less still records a command, with count 0 and no values, and `values` is then not read.
void RenderingCommandBuffer::SetGlobalArray(uint32_t kind, int32_t name, const float* values, int count)
{
    // Any kind other than the matrix and vector arrays is taken as one float per element, so a new
    // array kind with wider elements needs its own case here.
    const int floatsPerElement = kind == kRenderCommandSetGlobalMatrixArray   ? 16
                                 : kind == kRenderCommandSetGlobalVectorArray ? 4
                                                                              : 1;
    const int floats = count > 0 ? count * floatsPerElement : 0;
    uint8_t* payload = AppendCommand(kind, 8 + 4 * static_cast<uint32_t>(floats));
    CommandBufferWriteInt(payload, name);
    CommandBufferWriteInt(payload + 4, count > 0 ? count : 0);
    if (floats > 0)
        CommandBufferWriteFloats(payload + 8, values, floats);
}

void RenderingCommandBuffer::SetShaderKeyword(int keywordIndex, bool enable)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetShaderKeyword, 8);
    CommandBufferWriteInt(payload, keywordIndex);
    payload[4] = enable ? 1 : 0;
}

void RenderingCommandBuffer::SetViewport(int x, int y, int width, int height)
{
    const int32_t rect[4] = {x, y, width, height};
    std::memcpy(AppendCommand(kRenderCommandSetViewport, 16), rect, 16);
}

void RenderingCommandBuffer::EnableScissorRect(int x, int y, int width, int height)
{
    const int32_t rect[4] = {x, y, width, height};
    std::memcpy(AppendCommand(kRenderCommandEnableScissorRect, 16), rect, 16);
}

void RenderingCommandBuffer::DisableScissorRect()
{
    AppendCommand(kRenderCommandDisableScissorRect, 0);
}

// Either matrix may be null. Its 64 bytes then stay zero and its flag at 128 or 129 is 0, which is
// how a reader tells a matrix left out from one that is all zeros. The projection comes first in
// the payload although the view is the first argument.
void RenderingCommandBuffer::SetViewProjectionMatrices(const float* view, const float* projection)
{
    uint8_t* payload = AppendCommand(kRenderCommandSetViewProjectionMatrices, 132);
    if (projection != nullptr)
        CommandBufferWriteFloats(payload, projection, 16);
    if (view != nullptr)
        CommandBufferWriteFloats(payload + 64, view, 16);
    payload[128] = projection != nullptr ? 1 : 0;
    payload[129] = view != nullptr ? 1 : 0;
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    const float values[2] = {bias, slopeBias};
    CommandBufferWriteFloats(AppendCommand(kRenderCommandSetGlobalDepthBias, 8), values, 2);
}

void RenderingCommandBuffer::SetInvertCulling(bool invert)
{
    // A one-byte payload, so the stream size is usually no multiple of 4 after this command; the
    // next AppendCommand pads it.
    AppendCommand(kRenderCommandSetInvertCulling, 1)[0] = invert ? 1 : 0;
}

void RenderingCommandBuffer::ClearRandomWriteTargets()
{
    AppendCommand(kRenderCommandClearRandomWriteTargets, 0);
}

void RenderingCommandBuffer::GenerateMips(int32_t renderTextureID)
{
    CommandBufferWriteInt(AppendCommand(kRenderCommandGenerateMips, 4), renderTextureID);
}

RenderingCommandBuffer* NewRenderingCommandBuffer(MemLabelId label)
{
    // The label is given twice: once for the object's own memory and once, through the
    // constructor, for the stream and lists it allocates.
    return KORVA_NEW(RenderingCommandBuffer, label)(label);
}

// Buffers and masks are kept in two parallel arrays: entry i of m_Masks[event] belongs to entry i
// of m_Buffers[event], so each change must be made to both. A negative event count is treated as
// 0.
RenderEventsContext::RenderEventsContext(int eventCount) : m_EventCount(eventCount > 0 ? eventCount : 0)
{
    m_Buffers = new dynamic_array<RenderingCommandBuffer*>[static_cast<size_t>(m_EventCount) + 1];
    m_Masks = new dynamic_array<int32_t>[static_cast<size_t>(m_EventCount) + 1];
}

// Makes a deep copy: each recorded buffer is duplicated, so later recording into or clearing an
// original does not reach this object. A buffer listed under two events becomes two separate
// copies here.
RenderEventsContext::RenderEventsContext(const RenderEventsContext& source) : RenderEventsContext(source.m_EventCount)
{
    for (int event = 0; event < m_EventCount; ++event)
    {
        for (RenderingCommandBuffer* buffer : source.m_Buffers[event])
        {
            RenderingCommandBuffer* copy = nullptr;
            if (buffer != nullptr)
                copy = KORVA_NEW(RenderingCommandBuffer, buffer->GetMemoryLabel())(buffer->GetMemoryLabel(), *buffer);
            // The copy is stored without AddRef, as the reference it is created with is the one
            // ClearEvent releases. Null entries are kept, because leaving them out would shift the
            // buffers against their masks.
            m_Buffers[event].push_back(copy);
        }
        m_Masks[event].assign(source.m_Masks[event].begin(), source.m_Masks[event].end());
    }
}

// Fills the side tables first, then writes the command that refers to them by index. The draw
// entry and the payload both carry the same material index, so the two must be kept in step.
void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int subMesh, int pass)
{
    const int material = AddMaterial(materialID);
    const int drawEntry = AddDrawEntry({.rendererID = rendererID, .materialIndex = material});
    uint8_t* payload = AppendCommand(kRenderCommandDrawRenderer, 12);
    CommandBufferWriteInt(payload, material);
    CommandBufferWriteInt16(payload + 4, subMesh);
    CommandBufferWriteInt16(payload + 6, pass);
    CommandBufferWriteInt(payload + 8, drawEntry);
}

void RenderingCommandBuffer::DrawMesh(int32_t meshID, const float matrix[16], int32_t materialID, int subMesh, int pass,
                                      ShaderPropertySheet* block)
{
    const int material = AddMaterial(materialID);
    const int drawEntry = AddDrawEntry({.meshID = meshID, .materialIndex = material});
    // An index of -1 means that the draw has no property block; 0 would name the first block in
    // the list.
    const int blockIndex = block != nullptr ? AddPropertyBlock(block) : -1;
    uint8_t* payload = AppendCommand(kRenderCommandDrawMesh, 80);
    std::memcpy(payload, matrix, 64);
    CommandBufferWriteInt(payload + 64, material);
    CommandBufferWriteInt16(payload + 68, subMesh);
    CommandBufferWriteInt16(payload + 70, pass);
    CommandBufferWriteInt(payload + 72, blockIndex);
    CommandBufferWriteInt(payload + 76, drawEntry);
}

void RenderingCommandBuffer::DrawMeshInstanced(int32_t meshID, int32_t materialID, int subMesh, int pass,
                                               ShaderPropertySheet* block)
{
    const int material = AddMaterial(materialID);
    // The flag value 1 sets the entries of the two instanced methods apart from those of DrawMesh
    // and DrawRenderer, which leave the flags at their default.
    const int drawEntry = AddDrawEntry({.meshID = meshID, .materialIndex = material, .flags = 1});
    const int blockIndex = block != nullptr ? AddPropertyBlock(block) : -1;
    uint8_t* payload = AppendCommand(kRenderCommandDrawMeshInstanced, 16);
    CommandBufferWriteInt(payload, material);
    CommandBufferWriteInt16(payload + 4, subMesh);
    CommandBufferWriteInt16(payload + 6, pass);
    CommandBufferWriteInt(payload + 8, blockIndex);
    CommandBufferWriteInt(payload + 12, drawEntry);
}

void RenderingCommandBuffer::DrawMeshInstancedIndirect(int32_t meshID, int32_t materialID, int subMesh, int pass,
                                                       ComputeBuffer* arguments, uint32_t argumentsOffset,
                                                       ShaderPropertySheet* block)
{
    const int material = AddMaterial(materialID);
    const int drawEntry = AddDrawEntry({.meshID = meshID, .materialIndex = material, .flags = 1});
    const int blockIndex = block != nullptr ? AddPropertyBlock(block) : -1;
    uint8_t* payload = AppendCommand(kRenderCommandDrawMeshInstancedIndirect, 24);
    CommandBufferWriteInt(payload, material);
    CommandBufferWriteInt16(payload + 4, subMesh);
    CommandBufferWriteInt16(payload + 6, pass);
    // Written as a 32-bit identifier rather than an address, which is why this command needs no
    // 8-byte alignment. No reference is taken on the arguments buffer here.
    CommandBufferWriteInt(payload + 8, CommandBufferBufferID(arguments));
    CommandBufferWriteInt(payload + 12, static_cast<int32_t>(argumentsOffset));
    CommandBufferWriteInt(payload + 16, blockIndex);
    CommandBufferWriteInt(payload + 20, drawEntry);
}

// Adds no draw entry, since there is neither a mesh nor a renderer to name. The pass is stored
// here as a full 32-bit number, not as 16 bits as in the mesh draws.
void RenderingCommandBuffer::DrawProcedural(const float matrix[16], int32_t materialID, int pass, int topology, int vertexCount,
                                            int instanceCount, ShaderPropertySheet* block)
{
    const int material = AddMaterial(materialID);
    const int blockIndex = block != nullptr ? AddPropertyBlock(block) : -1;
    uint8_t* payload = AppendCommand(kRenderCommandDrawProcedural, 88);
    std::memcpy(payload, matrix, 64);
    const int32_t fields[6] = {material, pass, topology, vertexCount, instanceCount, blockIndex};
    std::memcpy(payload + 64, fields, sizeof(fields));
}

void RenderingCommandBuffer::DrawProceduralIndirect(const float matrix[16], int32_t materialID, int pass, int topology,
                                                    ComputeBuffer* arguments, uint32_t argumentsOffset,
                                                    ShaderPropertySheet* block)
{
    const int material = AddMaterial(materialID);
    const int blockIndex = block != nullptr ? AddPropertyBlock(block) : -1;
    uint8_t* payload = AppendCommand(kRenderCommandDrawProceduralIndirect, 88);
    std::memcpy(payload, matrix, 64);
    // Same layout as DrawProcedural, except that the buffer identifier at 76 and its byte offset
    // at 80 take the places of the vertex and instance counts.
    const int32_t fields[6] = {material,  pass, topology, CommandBufferBufferID(arguments), static_cast<int32_t>(argumentsOffset),
                               blockIndex};
    std::memcpy(payload + 64, fields, sizeof(fields));
}

// Copies the bytes into the stream behind a 12-byte head, so `data` need not outlive the call. A
// four-float vector of 16 bytes gives a payload of 28. Null data or a count of zero or less
// records the command with length 0.
void RenderingCommandBuffer::SetComputeValueParam(int32_t computeShaderID, int32_t name, const void* data, int byteCount)
{
    const uint32_t bytes = data != nullptr && byteCount > 0 ? static_cast<uint32_t>(byteCount) : 0;
    uint8_t* payload = AppendCommand(kRenderCommandSetComputeValueParam, 12 + bytes);
    CommandBufferWriteInt(payload, computeShaderID);
    CommandBufferWriteInt(payload + 4, name);
    CommandBufferWriteInt(payload + 8, static_cast<int32_t>(bytes));
    if (bytes > 0)
        std::memcpy(payload + 12, data, bytes);
}

void RenderingCommandBuffer::SetComputeTextureParam(int32_t computeShaderID, int kernel, int32_t name, int32_t textureID,
                                                    const RenderTargetIdentifier& target)
{
    // Of the target only type and name are recorded; its listIndex is not. The texture is named by
    // textureID in the place before them.
    const int32_t fields[6] = {computeShaderID, kernel, name, textureID, target.type, target.name};
    std::memcpy(AppendCommand(kRenderCommandSetComputeTextureParam, 24), fields, sizeof(fields));
}

void RenderingCommandBuffer::SetComputeBufferParam(int32_t computeShaderID, int kernel, int32_t name, ComputeBuffer* buffer)
{
    const int32_t fields[4] = {computeShaderID, kernel, name, CommandBufferBufferID(buffer)};
    std::memcpy(AppendCommand(kRenderCommandSetComputeBufferParam, 16), fields, sizeof(fields));
}

void RenderingCommandBuffer::DispatchCompute(int32_t computeShaderID, int kernel, int x, int y, int z)
{
    // Both dispatch forms share one command. The 0 in the sixth field says there is no arguments
    // buffer, which marks a direct dispatch with the group counts in x, y and z.
    const int32_t fields[7] = {computeShaderID, kernel, x, y, z, 0, 0};
    std::memcpy(AppendCommand(kRenderCommandDispatchCompute, 28), fields, sizeof(fields));
}

void RenderingCommandBuffer::DispatchCompute(int32_t computeShaderID, int kernel, ComputeBuffer* arguments,
                                             uint32_t argumentsOffset)
{
    // A null arguments buffer still means an indirect dispatch: the executor refuses it instead of dispatching 0 groups.
    const int32_t fields[7] = {computeShaderID,
                               kernel,
                               0,
                               0,
                               0,
                               arguments != nullptr ? CommandBufferBufferID(arguments) : -1,
                               static_cast<int32_t>(argumentsOffset)};
    std::memcpy(AppendCommand(kRenderCommandDispatchCompute, 28), fields, sizeof(fields));
}

void RenderingCommandBuffer::IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, uint32_t command,
                                                   const PluginTargetIdentifier& source,
                                                   const PluginTargetIdentifier& destination, uint32_t firstParameter,
                                                   uint32_t secondParameter)
{
    uint8_t* payload = AppendCommand(kRenderCommandIssuePluginCustomBlit, 48);
    std::memcpy(payload, &callback, sizeof(callback));
    const int32_t fields[9] = {static_cast<int32_t>(command),
                               source.type,
                               source.name,
                               source.instanceID,
                               destination.type,
                               destination.name,
                               destination.instanceID,
                               static_cast<int32_t>(firstParameter),
                               static_cast<int32_t>(secondParameter)};
    // The nine numbers fill bytes 8 to 43; the last four of the 48 stay zero. The function address
    // must come first, as the payload start is the position AppendCommand aligns to 8.
    std::memcpy(payload + 8, fields, sizeof(fields));
}

void RenderingCommandBuffer::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture,
                                                            uint32_t userData)
{
    uint8_t* payload = AppendCommand(kRenderCommandIssuePluginCustomTextureUpdate, 16);
    std::memcpy(payload, &callback, sizeof(callback));
    CommandBufferWriteInt(payload + 8, static_cast<int32_t>(texture.m_ID));
    CommandBufferWriteInt(payload + 12, static_cast<int32_t>(userData));
}

// Puts the callback in twice: as a bare address in the stream and as a shared pointer in
// m_ReadbackCallbacks, which keeps that address valid until Clear. Copies of the buffer hold the
// shared pointers too. The compute buffer is stored by address alone.
void RenderingCommandBuffer::RequestAsyncReadback(ComputeBuffer* buffer, uint32_t size, uint32_t offset,
                                                  std::shared_ptr<AsyncReadbackCallback> callback)
{
    uint8_t* payload = AppendCommand(kRenderCommandRequestAsyncReadback, 24);
    CommandBufferWritePointer(payload, buffer);
    CommandBufferWriteInt(payload + 8, static_cast<int32_t>(size));
    CommandBufferWriteInt(payload + 12, static_cast<int32_t>(offset));
    // The address has to be taken before the move below, which leaves `callback` empty.
    CommandBufferWritePointer(payload + 16, callback.get());
    if (callback != nullptr)
        m_ReadbackCallbacks.push_back(std::move(callback));
}

void RenderingCommandBuffer::RequestAsyncReadbackTexture(Texture* texture, int mipIndex, int x, int width, int y, int height,
                                                         int z, int depth, TextureFormat format,
                                                         std::shared_ptr<AsyncReadbackCallback> callback)
{
    // The texture's instance ID also goes into the source texture list, next to the raw address in
    // the payload. The index returned is not needed, as no field of this command refers to it.
    if (texture != nullptr)
        AddSourceTexture(texture->GetInstanceID());
    uint8_t* payload = AppendCommand(kRenderCommandRequestAsyncReadbackTexture, 48);
    CommandBufferWritePointer(payload, texture);
    // The request takes them as (mip, x, width, y, height, z, depth, format).
    const int32_t fields[8] = {mipIndex, x, y, z, width, height, depth, static_cast<int32_t>(format)};
    std::memcpy(payload + 8, fields, sizeof(fields));
    CommandBufferWritePointer(payload + 40, callback.get());
    if (callback != nullptr)
        m_ReadbackCallbacks.push_back(std::move(callback));
}

RenderEventsContext::~RenderEventsContext()
{
    // Must run before the arrays are deleted: they hold raw pointers, and deleting them would not
    // release the buffers.
    ClearAll();
    delete[] m_Buffers;
    delete[] m_Masks;
}

// Takes a reference, so the caller may let go of its own. The same buffer may be added several
// times, each entry with its own reference and mask. A null buffer is accepted and takes an entry
// as well.
void RenderEventsContext::AddCommandBuffer(int eventIndex, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
    {
        KORVA_ERROR("Invalid rendering event %d (the object has %d events)", eventIndex, m_EventCount);
        return;
    }
    if (buffer != nullptr)
        buffer->AddRef();
    m_Buffers[eventIndex].push_back(buffer);
    m_Masks[eventIndex].push_back(mask);
}

// Removes each entry that holds this buffer and releases one reference for each. In the list A, B,
// A, removing A erases index 0, steps over B, then erases index 1 and leaves B. Passing null
// removes the null entries.
void RenderEventsContext::RemoveCommandBuffer(int eventIndex, RenderingCommandBuffer* buffer)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[eventIndex];
    dynamic_array<int32_t>& masks = m_Masks[eventIndex];
    for (size_t i = 0; i < buffers.size();)
    {
        if (buffers[i] != buffer)
        {
            ++i;
            continue;
        }
        if (buffer != nullptr)
            buffer->Release();
        // The index is not advanced after an erase, because the next entry has moved into this
        // position. The mask at the same index goes too, so that the remaining pairs still match.
        buffers.erase(buffers.begin() + i);
        masks.erase(masks.begin() + i);
    }
}

// An index out of range is ignored silently here, while AddCommandBuffer logs an error for it.
void RenderEventsContext::ClearEvent(int eventIndex)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[eventIndex])
        if (buffer != nullptr)
            buffer->Release();
    m_Buffers[eventIndex].clear();
    m_Masks[eventIndex].clear();
}

void RenderEventsContext::ClearAll()
{
    for (int event = 0; event < m_EventCount; ++event)
        ClearEvent(event);
}

// Counts entries, not distinct buffers: a buffer added to two events counts twice, and null
// entries count too.
int RenderEventsContext::CountCommandBuffers() const
{
    int count = 0;
    for (int event = 0; event < m_EventCount; ++event)
        count += static_cast<int>(m_Buffers[event].size());
    return count;
}
