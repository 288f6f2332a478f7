// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: compute programs, compute buffers, random-write targets, the memory barriers draws and dispatches
// wait on, and transform-feedback skinning. The GL work is done by ComputeGLES and TransformFeedbackSkinningGLES
// through the device's GLESApi; this file keeps the device's records (compute buffers by id, constant buffers,
// texture write stamps) and puts the draw program back after compute or skinning bound their own.
#include <GLES3/gl32.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Handles given out as ComputeProgram are ComputeProgramGLES pointers under another type;
// CreateComputeProgram does the cast in the other direction. A pointer of another origin must not
// come through here. Null stays null, so callers can test either side of the cast.
ComputeProgramGLES* AsProgramGLES(ComputeProgram* program)
{
    return reinterpret_cast<ComputeProgramGLES*>(program);
}

// Target bits of a compute buffer description: 0x10 and 0x20 carry a counter.
constexpr uint32_t kComputeCounterTargets = 0x30;

// A pose buffer of this device: the bone matrices of one skinned mesh behind a GfxBuffer handle.
class SkinPoseBufferGLES final : public GfxBuffer
{
public:
    // The base class gets a default description, since the bone matrices live in pose and not in
    // the GfxBuffer part. Code that gets the handle back casts it down to this type without a
    // check, so a pose argument has to come from CreateGPUSkinPoseBuffer.
    explicit SkinPoseBufferGLES(const SkinningLimitsGLES& limits) : GfxBuffer(GfxBufferDesc{}), pose(limits) {}
    TransformFeedbackSkinPoseBuffer pose;
};
} // namespace

// Binds nothing itself: it marks the device's records as out of date, so that the next draw sets
// its own program, matrices and texture again. It has to follow any step that makes another
// program current: reflection, a dispatch, a pose update or a skinning flush.
void GfxDeviceGLES::AfterForeignProgramUse()
{
    if (m_ActiveProgram != nullptr)
        m_ActiveProgram->MarkForRebind();
    m_WorldMatricesDirty = true;
    m_Units[0].name = 0xFFFFFFFFu; // the texture method of skinning binds unit 0 behind the device's records
}

// Drops what compute and skinning hold on the device. The skinner releases its programs before it
// is destroyed, and the queued destinations are plain pointers that are merely forgotten, not
// deleted.
void GfxDeviceGLES::ReleaseComputeAndSkinning()
{
    if (m_Skinner != nullptr)
        m_Skinner->ReleaseTransformFeedbackPrograms();
    m_Skinner.reset();
    m_SkinDestinations.clear();
    // An entry holds its counter buffer as a bare GL name, so clearing the map would lose the name
    // and leave the GL buffer alive. The names are deleted first for that reason.
    for (auto& entry : m_ComputeBuffers)
        if (entry.second.record.counterBuffer != 0)
            m_Api.DeleteBuffer(entry.second.record.counterBuffer);
    m_ComputeBuffers.clear();
    m_CounterSlots.reset();
    // Constant buffers were acquired from BufferManagerGLES, so they are handed back with Release
    // rather than deleted.
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
}

// Removes the device's own references to a buffer that is going away: its compute entry with the
// GL objects made for it, and its places in the skinning queue. Without this, a later lookup or
// skinning flush would follow a dangling pointer.
void GfxDeviceGLES::ForgetComputeAndSkinningBuffer(GfxBuffer* buffer)
{
    auto compute = m_ComputeBuffers.find(buffer->GetDesc().computeBufferID);
    // The pointer is compared as well as the id, so a buffer whose description names an id
    // registered for a different buffer cannot remove that other buffer's entry.
    if (compute != m_ComputeBuffers.end() && compute->second.buffer == buffer)
    {
        // The record lives inside the map entry, so the slots must let go of it before its counter
        // buffer is deleted and the entry erased. The slots are made on first use and may not
        // exist yet.
        if (m_CounterSlots != nullptr)
            m_CounterSlots->Forget(compute->second.record);
        if (compute->second.record.counterBuffer != 0)
            m_Api.DeleteBuffer(compute->second.record.counterBuffer);
        // BindBufferTexture may have made a buffer texture for this buffer; 0 means it never did.
        // Both the GL texture and its device id are given up here.
        if (const TextureID texture{compute->second.record.bufferTexture}; texture.m_ID != 0)
        {
            DeleteTexture(texture);
            FreeTextureID(texture);
        }
        m_ComputeBuffers.erase(compute);
    }
    // SkinOnGPU adds a destination per job, so the same buffer can be queued more than once. The
    // remove and erase pair takes out all of its places and keeps the order of the rest.
    m_SkinDestinations.erase(std::remove(m_SkinDestinations.begin(), m_SkinDestinations.end(), buffer), m_SkinDestinations.end());
}

// Binds the recorded random-write targets for a draw and then issues the barriers. The order
// matters: the bind calls work on m_Barriers too, so waits they add must be in place before
// IssuePendingBarriers runs. A slot with neither a texture nor a buffer is passed over.
void GfxDeviceGLES::BindDrawRandomWriteTargetsAndBarriers()
{
    for (int index = 0; index <= m_RandomWriteTargets.highest; ++index)
    {
        if (m_RandomWriteTargets.textures[index] != 0)
            BindImageTexture(TextureID{m_RandomWriteTargets.textures[index]}, index);
        else if (m_RandomWriteTargets.buffers[index] != 0)
        {
            // The program's storage buffer at this binding brings the placement of its counter (an append buffer).
            uint64_t counter = ~uint64_t{0};
            // Without a matching storage buffer the placement keeps all bits set.
            // BindComputeBuffer reads both halves of that as -1 and binds no counter.
            if (m_ActiveParameters != nullptr)
                for (const BufferParameter& buffer : m_ActiveParameters->GetBufferParams())
                    if (buffer.index == index)
                        counter = GetBufferCounterPlacementGLES(buffer);
            // The target counts as written by the draw, so a later read of the buffer waits for
            // it.
            BindComputeBuffer(ComputeBufferID{m_RandomWriteTargets.buffers[index]}, index, false, true, counter);
        }
    }
    // Every ordinary draw waits on the draw types, whatever the last dispatch left in the mask.
    m_Barriers.enabledMask = m_DrawBarrierMask;
    // An indirect draw puts its own mask here before it starts. The mask is used once and then
    // falls back to the ordinary one, so it does not carry over into the next draw.
    m_DrawBarrierMask = kBarrierMaskDraw;
    m_Barriers.IssuePendingBarriers();
}

// Looks up a compute buffer and brings its record up to date. The GfxBuffer may have taken another
// data buffer since the last use, so the GL name and size are read again on each call. Code that
// needs record.buffer should come through here and not read the map directly. Id 0 and unknown ids
// give null.
GfxDeviceGLES::ComputeBufferEntry* GfxDeviceGLES::FindComputeBuffer(uint32_t id)
{
    auto found = m_ComputeBuffers.find(id);
    if (id == 0 || found == m_ComputeBuffers.end())
        return nullptr;
    ComputeBufferEntry& entry = found->second;
    const size_t size = static_cast<size_t>(entry.buffer->GetDesc().size);
    if (entry.buffer->GetDataBuffer() == nullptr)
        entry.buffer->EnsureDataBuffer(size);
    // A data buffer can exist without GL storage. Storage is ensured before the name is copied
    // into the record, so the commands that follow get a buffer with memory behind it.
    entry.buffer->GetDataBuffer()->EnsureStorage(size);
    entry.record.buffer = entry.buffer->GetGLName();
    entry.record.size = static_cast<uint32_t>(size);
    // The counter is a separate GL buffer of 4 bytes, one 32-bit value that starts at 0. It is
    // made on the first lookup and then kept, so later lookups do not reset the count.
    if ((entry.buffer->GetDesc().target & kComputeCounterTargets) != 0 && entry.record.counterBuffer == 0)
    {
        const uint32_t zero = 0;
        entry.record.counterBuffer = m_Api.CreateBuffer(kGLBufferCopyWrite, 4, &zero, GL_DYNAMIC_COPY);
    }
    return &entry;
}

// ---------------------------------------------------------------------------------------------------------------
// Programs, constants and dispatch.

ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (code == nullptr || size == 0)
        return nullptr;
    // The code arrives as a pointer and a length, with no promise of a closing zero. The copy into
    // a string supplies the terminator that the C string parameter needs.
    const std::string source(reinterpret_cast<const char*>(code), size);
    return reinterpret_cast<ComputeProgram*>(CreateComputeProgramGLES(source.c_str()));
}

// The cast gives a separate local pointer, so clearing that one would not reach the caller. The
// caller's handle is set to null here by hand, which keeps it from being used again.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    ComputeProgramGLES* record = AsProgramGLES(program);
    DestroyComputeProgramGLES(record);
    program = nullptr;
}

// The ids come from the same source as compute buffer ids, but these buffers sit in a map of their
// own that FindComputeBuffer does not search. Without compute support the ids come back as 0,
// which the destroy call passes over.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    for (int i = 0; i < count; ++i)
    {
        outIDs[i] = 0;
        if (!HasComputeSupportGLES())
            continue;
        const uint32_t id = CreateComputeBufferID().m_ID;
        m_ComputeConstantBuffers[id] = BufferManagerGLES::Get().Acquire(sizes[i], kDataBufferConstant, false);
        outIDs[i] = id;
    }
}

// An id that was destroyed is set to 0 in the caller's array, so a second call with the same array
// does nothing. Unknown ids are skipped and left as they are.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, uint32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (ids[i] == 0 || found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
        ids[i] = 0;
    }
}

// Uploads the dirty constant buffers and binds the clean ones along with them. With count 3 and
// dirtyMask 5 (binary 101), buffers 0 and 2 get new data and buffer 1 is bound with the contents
// it had. The bindings argument is an array of int32 bind indices, one per buffer; if it is null,
// nothing is uploaded or bound.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                                 size_t dataSize, const uint32_t* offsets, const uint32_t* sizes,
                                                 const void* bindings)
{
    const auto* bindIndices = static_cast<const int32_t*>(bindings);
    for (int i = 0; i < count && bindIndices != nullptr; ++i)
    {
        auto found = m_ComputeConstantBuffers.find(ids[i]);
        if (bindIndices[i] < 0 || found == m_ComputeConstantBuffers.end())
            continue;
        // The whole range must lie inside data. Offset 256 with size 64 needs a dataSize of at
        // least 320; with 300 the upload is skipped and the buffer is bound with its earlier
        // contents.
        if ((dirtyMask & (1u << i)) != 0 && data != nullptr && static_cast<size_t>(offsets[i]) + sizes[i] <= dataSize)
        {
            // A busy buffer is exchanged for another one instead of being overwritten, so work
            // already issued keeps the values it was given. The id stays the same, as the new
            // buffer takes the old one's place in the map.
            if (found->second->IsBusy())
            {
                found->second->Release();
                found->second = BufferManagerGLES::Get().Acquire(sizes[i], kDataBufferConstant, false);
            }
            found->second->Upload(0, sizes[i], data + offsets[i]);
        }
        // The name is read after the possible exchange above; a name taken earlier could belong to
        // the released buffer.
        m_Api.BindUniformBuffer(bindIndices[i], found->second->GetName());
    }
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data)
{
    if (program == nullptr || parameter == nullptr)
        return;
    // The compute shader's loose parameter; on this device its offset is the uniform location. Vectors are one
    // row of n columns there and n rows of one column for the GL setters.
    const auto& param = *static_cast<const ComputeShaderParam*>(parameter);
    ComputeUniformGLES uniform;
    uniform.type = (param.type == 1 || param.type == 4) ? 1 : param.type == 5 ? 2 : 0;
    uniform.location = param.offset;
    // A size of 0 or less counts as one element.
    uniform.arraySize = std::max(param.arraySize, 1);
    // A vector of 4 arrives as 1 row and 4 columns and leaves as 4 rows and 1 column. A matrix of
    // 3 rows and 4 columns keeps its shape, and a single value is 1 by 1 either way.
    const bool matrix = param.rowCount > 1;
    uniform.rows = matrix ? param.rowCount : param.columnCount;
    uniform.columns = matrix ? param.columnCount : 1;
    SetComputeUniformGLES(AsProgramGLES(program), uniform, size, data);
}

namespace
{
// Returns a pointer into the vector, which a later push_back can make invalid. Callers write
// through it at once and move on before the list grows. The first entry with the name wins, and
// null means there is none.
ComputeShaderResource* FindByName(std::vector<ComputeShaderResource>& list, int32_t name)
{
    for (ComputeShaderResource& entry : list)
        if (entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

// Reflects the linked program and turns the result into the kernel's binding lists. A full run
// rebuilds the lists; with updateOnly, textures, random-write targets and buffers are matched by
// name, found entries get new bind points in place, and new names are appended.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                                   std::vector<ComputeShaderCB>& constantBuffers,
                                                   std::vector<ComputeShaderParam>& valueParams, bool updateOnly)
{
    ComputeProgramGLES* record = AsProgramGLES(program);
    if (record == nullptr || record->program == 0)
        return;
    if (!updateOnly)
    {
        kernel.randomWriteTargets.clear();
        kernel.textures.clear();
        kernel.samplers.clear();
        kernel.buffers.clear();
    }
    // Uniform block bindings are cleared in both modes, because the loop below adds them again
    // from reflection without looking for existing entries.
    kernel.constantBuffers.clear();

    // Reflection binds uniform blocks and sampler units on the program, so it must be the current one.
    m_Api.UseProgram(record->program, false);
    GpuProgramParameters parameters;
    ReflectProgramParameters(record->program, parameters, nullptr, nullptr);
    // Starting from zeros gives a defined group size if the query writes nothing, and the clamp
    // below keeps a negative value from becoming a huge unsigned one.
    int32_t groupSize[3] = {0, 0, 0};
    m_Api.gl.glGetProgramiv(record->program, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int axis = 0; axis < 3; ++axis)
        kernel.threadGroupSize[axis] = static_cast<uint32_t>(std::max(groupSize[axis], 0));
    // The GL work of this method ends here; the rest fills lists. UseProgram above replaced the
    // draw program, so the next draw has to bind its own again.
    AfterForeignProgramUse();

    auto toParam = [](const ValueParameter& value)
    {
        ComputeShaderParam param;
        param.name = value.name;
        param.type = value.type;
        param.offset = value.index;
        param.arraySize = value.arraySize;
        param.rowCount = value.rows;
        param.columnCount = value.columns;
        return param;
    };
    // Values outside uniform blocks are set by location (SetComputeUniform).
    for (const ValueParameter& value : parameters.GetValueParams())
        valueParams.push_back(toParam(value));
    for (const ConstantBuffer& block : parameters.GetConstantBuffers())
    {
        // The constantBuffers list comes from the caller and is not cleared, so a block already
        // there under the same name is reused and not added twice.
        auto found = std::find_if(constantBuffers.begin(), constantBuffers.end(),
                                  [&](const ComputeShaderCB& buffer) { return buffer.name == block.name; });
        if (found == constantBuffers.end())
        {
            ComputeShaderCB buffer;
            buffer.name = block.name;
            buffer.size = static_cast<int32_t>(block.size);
            constantBuffers.push_back(std::move(buffer));
            // push_back may move the vector's storage and make the old iterator invalid, so it is
            // taken again from the end, where the new entry stands.
            found = constantBuffers.end() - 1;
        }
        // A block whose parameters are already described keeps them; filling the list again would
        // double it.
        if (found->params.empty())
            for (const ValueParameter& value : block.values)
                found->params.push_back(toParam(value));
        ComputeShaderResource binding;
        binding.name = block.name;
        binding.bindPoint = block.bindIndex;
        kernel.constantBuffers.push_back(binding);
    }
    for (const TextureParameter& texture : parameters.GetTextureParams())
    {
        // With updateOnly, a name missing from the textures is also looked for among the buffers,
        // because a compute buffer can be bound as a buffer texture. That buffer entry then takes
        // over the texture's unit.
        ComputeShaderResource* existing = updateOnly ? FindByName(kernel.textures, texture.name) : nullptr;
        if (existing == nullptr && updateOnly)
            existing = FindByName(kernel.buffers, texture.name);
        if (existing != nullptr)
        {
            existing->bindPoint = texture.index;
            existing->samplerBindPoint = texture.samplerIndex;
            continue;
        }
        ComputeShaderResource entry;
        entry.name = texture.name;
        entry.bindPoint = texture.index;
        entry.dimension = texture.dimension;
        entry.samplerBindPoint = texture.samplerIndex;
        kernel.textures.push_back(entry);
    }
    if (updateOnly)
    {
        // Random-write entries the program no longer declares go away.
        const auto& images = parameters.GetUAVParams();
        auto gone = [&](const ComputeShaderResource& entry) {
            return std::none_of(images.begin(), images.end(),
                                [&](const UAVParameter& image) { return image.name == entry.name; });
        };
        kernel.randomWriteTargets.erase(std::remove_if(kernel.randomWriteTargets.begin(), kernel.randomWriteTargets.end(), gone),
                                        kernel.randomWriteTargets.end());
    }
    for (const UAVParameter& image : parameters.GetUAVParams())
    {
        if (ComputeShaderResource* existing = updateOnly ? FindByName(kernel.randomWriteTargets, image.name) : nullptr)
        {
            existing->bindPoint = image.index;
            continue;
        }
        ComputeShaderResource entry;
        entry.name = image.name;
        entry.bindPoint = image.index;
        kernel.randomWriteTargets.push_back(entry);
    }
    for (const BufferParameter& buffer : parameters.GetBufferParams())
    {
        if (ComputeShaderResource* existing = updateOnly ? FindByName(kernel.buffers, buffer.name) : nullptr)
        {
            existing->bindPoint = buffer.index;
            existing->counterBindPoint = -1;
            existing->counterOffset = -1;
            continue;
        }
        ComputeShaderResource entry;
        entry.name = buffer.name;
        entry.bindPoint = buffer.index;
        // The two values are the counter's binding and its offset.
        entry.counterBindPoint = buffer.valueA;
        entry.counterOffset = buffer.valueB;
        kernel.buffers.push_back(entry);
    }
}

// Binds what the next dispatch reads and writes: textures first, then buffers, then random-write
// targets. It has to run before the dispatch, which gets the same m_Barriers with the waits noted
// here. The argument must point to a ComputeShaderKernelState.
void GfxDeviceGLES::UpdateComputeResources(const void* resources)
{
    if (resources == nullptr || !HasComputeSupportGLES())
        return;
    const auto& state = *static_cast<const ComputeShaderKernelState*>(resources);
    // The counts index arrays of fixed size, so they are held to the limits; a negative count
    // becomes 0 and its loop does not run.
    const int textures = std::clamp(state.textureCount, 0, kMaxComputeTextures);
    for (int i = 0; i < textures; ++i)
    {
        const ComputeResourceBinding& binding = state.textureBindings[i];
        TextureGLES* texture = state.textureIDs[i] != 0 ? FindTextureRecord(TextureID{state.textureIDs[i]}) : nullptr;
        // A texture that is unknown, has no GL name yet or has no bind point is skipped, and its
        // unit keeps what was bound before.
        if (texture == nullptr || texture->name == 0 || binding.bindPoint < 0)
            continue;
        m_Barriers.MarkPendingIfWritten(kBarrierTextureFetch, texture->writeStamp);
        BindTextureToUnit(texture->name, texture->target, binding.bindPoint, binding.samplerBindPoint);
    }
    // A GL kernel's writable buffers are storage blocks like its read-only ones, and GL cannot tell them apart:
    // every storage buffer of a dispatch counts as written, so a later read waits for the dispatch.
    const int buffers = std::clamp(state.bufferCount, 0, kMaxComputeBuffers);
    for (int i = 0; i < buffers; ++i)
    {
        const ComputeResourceBinding& binding = state.bufferBindings[i];
        BindComputeBuffer(ComputeBufferID{state.bufferIDs[i]}, binding.bindPoint, true, true, binding.GetCounterPlacement());
    }
    const int targets = std::clamp(state.randomWriteCount, 0, kMaxComputeRandomWriteTargets);
    for (int j = 0; j < targets; ++j)
    {
        const ComputeResourceBinding& binding = state.randomWriteBindings[j];
        // The flag decides which of the two id arrays is valid for slot j: the texture ids when it
        // is set, the buffer ids otherwise.
        if ((state.randomWriteFlags[j] & ComputeShaderKernelState::kTextureBoundFlag) != 0)
        {
            if (binding.bindPoint >= 0)
                BindImageTexture(TextureID{state.randomWriteTextureIDs[j]}, binding.bindPoint & 0x7FFFFFFF);
        }
        else
            BindComputeBuffer(ComputeBufferID{state.randomWriteBufferIDs[j]}, binding.bindPoint, false, true,
                              binding.GetCounterPlacement());
    }
}

// Expects the kernel's resources to be bound already through UpdateComputeResources. The barriers
// go along with the call so that noted waits can be issued ahead of the dispatch.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    if (program == nullptr)
        return;
    DispatchComputeProgramGLES(m_Barriers, AsProgramGLES(program), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                               static_cast<uint32_t>(z));
    AfterForeignProgramUse();
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
{
    ComputeBufferEntry* arguments = FindComputeBuffer(args.m_ID);
    if (program == nullptr || arguments == nullptr)
        return;
    // The group counts are read by the command processor: wait for shader writes to the argument buffer.
    m_Barriers.MarkPendingIfWritten(kBarrierCommand, arguments->record.writeStamp);
    DispatchComputeProgramIndirectGLES(m_Barriers, AsProgramGLES(program), arguments->record.buffer, offset);
    AfterForeignProgramUse();
}

// ---------------------------------------------------------------------------------------------------------------
// Draws with arguments from a compute buffer: they also wait for shader writes to the arguments (command barrier).

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                        const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                                        ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    ComputeBufferEntry* arguments = FindComputeBuffer(argsBuffer.m_ID);
    if (arguments == nullptr || declaration == nullptr)
        return;
    // The wait and the mask are both set before BeforeDrawCall, so that they are in place when the
    // barriers of this draw are issued. Marking the arguments after the draw had started would let
    // GL read stale counts.
    m_Barriers.MarkPendingIfWritten(kBarrierCommand, arguments->record.writeStamp);
    m_DrawBarrierMask = kBarrierMaskIndirectDraw;
    // With no active program the mask is 0, so no vertex channel is asked for.
    const uint32_t channelMask = m_ActiveProgram != nullptr ? static_cast<uint32_t>(m_ActiveProgram->m_InputChannelMask) : 0u;
    SetupVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount, 0, 0);
    BeforeDrawCall();
    // The interface carries no topology for these draws: they are triangle lists.
    CheckGeometryTopology(kPrimitiveTriangles);
    if (indexBuffer != nullptr)
    {
        BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
        m_Api.BindElementArrayBuffer(indices->GetGLName());
        // A stride of 4 selects 32-bit indices; other values are taken as 16-bit.
        m_Api.DrawElementsIndirect(kPrimitiveTriangles, arguments->record.buffer, argsOffset, indexStride == 4 ? 4 : 2);
    }
    else
        m_Api.DrawArraysIndirect(kPrimitiveTriangles, arguments->record.buffer, argsOffset);
    // MarkDrawBuffersUsed is given the index and vertex buffers but not the arguments, so the
    // argument buffer is marked on its own.
    arguments->buffer->GetDataBuffer()->MarkUsed();
    MarkDrawBuffersUsed(indexBuffer, vertexBuffers, vertexBufferCount);
    AfterDrawCall();
}

// Draws without vertex buffers or a declaration, so the vertex shader has to work out its vertices
// itself, for example from gl_VertexID. GL takes four 32-bit values from the argument buffer for
// this draw, and five for the indexed one below.
void GfxDeviceGLES::DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    ComputeBufferEntry* arguments = FindComputeBuffer(args.m_ID);
    if (arguments == nullptr)
        return;
    m_Barriers.MarkPendingIfWritten(kBarrierCommand, arguments->record.writeStamp);
    m_DrawBarrierMask = kBarrierMaskIndirectDraw;
    BeforeDrawCall();
    m_Api.DrawArraysIndirect(topology, arguments->record.buffer, offset);
    arguments->buffer->GetDataBuffer()->MarkUsed();
    MarkDrawBuffersUsed(nullptr, nullptr, 0);
}

void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset)
{
    ComputeBufferEntry* arguments = FindComputeBuffer(args.m_ID);
    if (arguments == nullptr || indexBuffer == nullptr)
        return;
    m_Barriers.MarkPendingIfWritten(kBarrierCommand, arguments->record.writeStamp);
    m_DrawBarrierMask = kBarrierMaskIndirectDraw;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
    // There is no stride argument here, unlike in DrawBuffersIndirect, so the index width comes
    // from the index buffer's own description.
    m_Api.DrawElementsIndirect(topology, arguments->record.buffer, offset, indexBuffer->GetDesc().stride == 4 ? 4 : 2);
    arguments->buffer->GetDataBuffer()->MarkUsed();
    MarkDrawBuffersUsed(indexBuffer, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Compute buffers, images and random-write targets.

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int binding, bool markUsed, bool written, uint64_t counterPlacement)
{
    ComputeBufferEntry* entry = FindComputeBuffer(id.m_ID);
    if (entry == nullptr)
        return;
    // Codes with bit 30 or 31 bind the buffer through a buffer texture of 32-bit floats: bit 31 as a texture on
    // unit code & 0xFFFF, bit 30 alone as an image on unit code & 0x3FFFFFFF.
    const uint32_t code = static_cast<uint32_t>(binding);
    // Binding 3 is storage block 3, 0x80000002 is texture unit 2, and 0x40000001 is image unit 1.
    // INT_MAX also has bit 30 set and would pass for an image code, so it is ruled out first: the
    // buffer itself is then not bound, though its counter still can be.
    const bool bound = binding != INT_MAX && ((code & 0xC0000000u) == 0 || BindBufferTexture(*entry, code, written));
    if (bound && (code & 0xC0000000u) == 0)
        BindComputeStorageBufferGLES(m_Barriers, entry->record, code, written);
    // The usage marks depend on a bind that worked; a buffer texture the device cannot make leaves
    // the data buffer unmarked.
    if (bound)
    {
        DataBufferGLES* data = entry->buffer->GetDataBuffer();
        if (markUsed)
            data->MarkUsed();
        if (written)
            data->MarkWritten();
    }
    // The low 32 bits hold the counter's binding and the high 32 bits its offset.
    // 0x0000000400000001 means binding 1, offset 4; all bits set gives -1 for both, which means no
    // counter.
    const auto counterBinding = static_cast<int32_t>(static_cast<uint32_t>(counterPlacement));
    const auto counterOffset = static_cast<int32_t>(static_cast<uint32_t>(counterPlacement >> 32));
    // A buffer whose target bits ask for no counter keeps counterBuffer at 0 and is passed over,
    // even if the shader gives a placement.
    if (counterBinding >= 0 && counterOffset >= 0 && entry->record.counterBuffer != 0)
    {
        if (m_CounterSlots == nullptr)
            m_CounterSlots = std::make_unique<AtomicCounterSlotsGLES>();
        m_CounterSlots->BindCounter(m_Barriers, entry->record, counterPlacement);
    }
}

// Binds the buffer through a texture that is made on first use and then kept in the record until
// ForgetComputeAndSkinningBuffer frees it. It gets a normal device texture id, so BindImageTexture
// and DeleteTexture can handle it like other textures. False means nothing was bound.
bool GfxDeviceGLES::BindBufferTexture(ComputeBufferEntry& entry, uint32_t code, bool written)
{
    if (!GetGLESCaps().hasTextureBuffer || m_Api.gl.glTexBuffer == nullptr)
        return false;
    ComputeBufferGLES& record = entry.record;
    if (record.bufferTexture == 0)
    {
        const TextureID id = CreateTextureID();
        TextureGLES* texture = FindOrAddTextureRecord(id);
        if (texture == nullptr)
            return false;
        texture->name = m_Api.CreateTexture();
        texture->target = GL_TEXTURE_BUFFER;
        texture->format = kBufferTextureFormat;
        record.bufferTexture = id.m_ID;
        // 0 does not match a real buffer name, so a new texture always goes through the attach
        // step below.
        record.bufferTextureSource = 0;
    }
    TextureGLES* texture = FindTextureRecord(TextureID{record.bufferTexture});
    if (texture == nullptr || texture->name == 0)
        return false;
    if (record.bufferTextureSource != record.buffer)
    {
        // The texture reads the GL buffer it was given: a buffer that took another data buffer gives it again. Unit
        // 0 gets its texture back afterwards.
        const uint32_t previousName = m_Api.GetBoundTexture(0);
        const uint32_t previousTarget = m_Api.GetBoundTextureTarget(0);
        m_Api.BindTexture(0, texture->name, GL_TEXTURE_BUFFER);
        m_Api.gl.glTexBuffer(GL_TEXTURE_BUFFER, GetGLFormatGLES(kBufferTextureFormat).internalFormat, record.buffer);
        // A previous target of 0 means there was no recorded texture on unit 0, so there is
        // nothing to put back.
        if (previousTarget != 0)
            m_Api.BindTexture(0, previousName, previousTarget);
        record.bufferTextureSource = record.buffer;
    }
    // Bit 31 is tested first, so a code with both bits set is bound as a texture. This path reads
    // the buffer, so it asks for a wait on earlier writes and leaves the write stamp alone.
    if ((code & 0x80000000u) != 0)
    {
        m_Barriers.MarkPendingIfWritten(kBarrierTextureFetch, record.writeStamp);
        BindTextureToUnit(texture->name, GL_TEXTURE_BUFFER, static_cast<int>(code & 0xFFFFu), -1);
        return true;
    }
    // As an image the buffer's writes are the texture's: the image binding reads and stamps them.
    texture->writeStamp = record.writeStamp;
    BindImageTexture(TextureID{record.bufferTexture}, static_cast<int>(code & 0x3FFFFFFFu));
    // Copying the stamp back is what lets a later use of the buffer as a storage block, a texture
    // or draw arguments see that the image binding may have written it.
    if (written)
        record.writeStamp = texture->writeStamp;
    return true;
}

// Binds a texture for shader image access. Unknown textures, and those without a name usable for
// images, are skipped without a message, and the unit keeps its earlier binding.
void GfxDeviceGLES::BindImageTexture(TextureID texture, int unit)
{
    TextureGLES* record = texture.m_ID != 0 ? FindTextureRecord(texture) : nullptr;
    if (record == nullptr || record->name == 0)
        return;
    // sRGB textures bind through the linear view the texture record keeps, so the view is made once per upload.
    ImageTextureGLES image;
    image.texture = GetImageAccessNameGLES(*record, &image.internalFormat);
    if (image.texture == 0)
        return;
    image.target = record->target;
    image.mipCount = record->mipCount;
    image.depth = record->depth;
    image.writeStamp = record->writeStamp;
    BindImageTextureGLES(m_Barriers, image, static_cast<uint32_t>(unit), GetGLESCaps().hasTextureView);
    // The bind works on a local copy, so the stamp is carried back to the record. Without it, a
    // later fetch in UpdateComputeResources would not know about the shader's writes and would not
    // wait.
    record->writeStamp = image.writeStamp;
}

// The lookup ensures GL storage first, so data can be set on a buffer that has not been bound yet.
// An unknown id is ignored.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    if (ComputeBufferEntry* entry = FindComputeBuffer(id.m_ID))
        SetComputeBufferDataGLES(m_Barriers, entry->record, data, size, offset);
}

// For an unknown id, out is left untouched, so the caller cannot tell this from a read by the call
// alone.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    if (ComputeBufferEntry* entry = FindComputeBuffer(id.m_ID))
        GetComputeBufferDataGLES(m_Barriers, entry->record, out, size, offset);
}

void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferEntry* entry = FindComputeBuffer(id.m_ID);
    if (entry == nullptr)
        return;
    // A count can be set before a shader has first used the counter, so the slots are made here as
    // well as in BindComputeBuffer.
    if (m_CounterSlots == nullptr)
        m_CounterSlots = std::make_unique<AtomicCounterSlotsGLES>();
    m_CounterSlots->SetCounterValue(entry->record, value);
}

void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferEntry* from = FindComputeBuffer(source.m_ID);
    ComputeBufferEntry* to = FindComputeBuffer(destination.m_ID);
    // Without slots, no counter has been bound or set through this device yet; the copy is skipped
    // and the destination keeps its contents.
    if (from == nullptr || to == nullptr || m_CounterSlots == nullptr)
        return;
    m_CounterSlots->CopyCount(m_Barriers, from->record, to->record, offset);
}

// Records the id and binds nothing; BindDrawRandomWriteTargetsAndBarriers looks it up at the draw.
// Storing ids and not pointers means that a target deleted in between leads to a failed lookup,
// not to a dangling pointer.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTargets.SetTexture(index, texture.m_ID);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargets.SetBuffer(index, buffer.m_ID);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    m_RandomWriteTargets.Clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Transform-feedback skinning.

GfxBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Without transform feedback buffers there is no pose buffer. The null is harmless later on,
    // as the update, skinning and delete calls test for it.
    if (GetGLESCaps().maxTransformFeedbackBuffers <= 0)
        return nullptr;
    return KORVA_NEW(SkinPoseBufferGLES, kMemGfxDevice)(GetSkinningLimitsGLES());
}

// The object was made with KORVA_NEW under kMemGfxDevice, so it is deleted as its concrete type
// and under the same label.
void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        KORVA_DELETE(static_cast<SkinPoseBufferGLES*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData)
{
    const auto* pose = static_cast<const GfxSkinPoseData*>(poseData);
    if (buffer == nullptr || pose == nullptr)
        return;
    UpdateTransformFeedbackPose(static_cast<SkinPoseBufferGLES*>(buffer)->pose, pose->matrices, pose->boneCount);
    AfterForeignProgramUse();
}

// Queues one skinning job and, when the flush flag is set, draws the whole batch. Destinations are
// remembered across calls until then, so the last job of a batch must carry the flag.
void GfxDeviceGLES::SkinOnGPU(const void* skinData)
{
    const auto* skin = static_cast<const GfxSkinOnGPUData*>(skinData);
    if (skin == nullptr || skin->pose == nullptr || skin->destination == nullptr || skin->sourceLayout == nullptr)
        return;
    if (m_Skinner == nullptr)
        m_Skinner = std::make_unique<TransformFeedbackSkinnerGLES>();
    BufferGLES* destination = static_cast<BufferGLES*>(skin->destination);
    const size_t size = static_cast<size_t>(destination->GetDesc().size);
    // A missing or too small data buffer is replaced before the job is filled in. The GL name is
    // read further down, after this step, since a replacement can change it.
    if (destination->GetDataBuffer() == nullptr || destination->GetDataBuffer()->GetSize() < size)
        destination->EnsureDataBuffer(size);
    destination->GetDataBuffer()->EnsureStorage(size); // a buffer made without data has no GL storage yet

    SkinningJobGLES job;
    job.destinationBuffer = destination->GetGLName();
    // The job holds a pointer to the pose, not a copy of its matrices.
    job.pose = &static_cast<SkinPoseBufferGLES*>(skin->pose)->pose;
    job.vertexCount = skin->vertexCount;
    job.bonesPerVertex = skin->bonesPerVertex;
    job.channelFlags = skin->channelFlags;
    // Position, normal and tangent from the flags; texture coordinates 1 and 2 hold bone indices and weights.
    const uint32_t channelMask = (skin->channelFlags & 6u) | (skin->bonesPerVertex > 1 ? 0x61u : 0x21u);
    const VertexChannelsInfo& channels = static_cast<VertexDeclarationGLES*>(skin->sourceLayout)->m_Channels;
    // With flags 6 and 4 bones per vertex the mask is 6 | 0x61 = 0x67, which is channels 0, 1, 2,
    // 5 and 6: five attributes, the limit of the loop. With one bone it is 0x27, and channel 6
    // drops out.
    for (int channel = 0; channel < kVertexChannelCount && job.attributeCount < 5; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const VertexChannelsInfo::Channel& info = channels.channels[channel];
        const int stream = info.stream;
        const bool present = (info.dimension & 7) != 0 && stream < skin->streamCount && skin->sourceStreams[stream] != nullptr;
        // The slot is taken before the presence test, so a missing channel still uses up its
        // number. If channel 2 is wanted but absent, it stays a constant at attribute 2 and
        // channel 5 is still attribute 3.
        SkinAttributeGLES& input = job.attributes[job.attributeCount++];
        if (!present)
            continue; // stride 0: a constant value
        input.buffer = static_cast<BufferGLES*>(skin->sourceStreams[stream])->GetGLName();
        input.stride = skin->strides[stream];
        input.offset = info.offset;
        // Every skinning input is a float in the shader: integer bone indices are converted as they are read.
        input.format = info.format | GLESApi::kVertexAttribIntegerAsFloat;
        input.dimension = info.dimension & 7;
    }
    // Added before the call, so that the flush below covers this job too. If the job is refused,
    // it is still the last entry, and pop_back removes exactly this one.
    m_SkinDestinations.push_back(destination);
    if (!m_Skinner->SkinWithTransformFeedback(job, skin->flush))
    {
        m_SkinDestinations.pop_back(); // skipped: its program could not be built
        if (skin->flush)
            m_Skinner->FlushPending(); // the jobs queued before it still draw
    }
    if (skin->flush)
    {
        // The marks wait for the flush, because the queued jobs have not drawn before it. The
        // pointers may come from earlier calls, which is why ForgetComputeAndSkinningBuffer takes
        // a buffer out of this list.
        for (BufferGLES* written : m_SkinDestinations)
            if (written->GetDataBuffer() != nullptr)
                written->GetDataBuffer()->MarkWritten();
        m_SkinDestinations.clear();
        AfterForeignProgramUse();
    }
}
