// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"

#include <GLES3/gl32.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

// Runs compute work on OpenGL ES and keeps count of which memory barriers it needs. Binding a
// resource compares its write stamp with the last barrier of the relevant type and marks that type
// pending; a dispatch then issues the pending bits its mask allows, so resources are bound before
// the dispatch that uses them. CPU uploads, readbacks and counter copies cannot wait for a
// dispatch and issue their barrier at once through EnsureBarrier. All of them share one
// ComputeBarrierStateGLES, whose counter supplies the stamps. Atomic counters live in one shared
// buffer, and a count is copied out when another buffer takes its slot.
const uint32_t kComputeBarrierBitsGLES[kBarrierTypeCount] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};

// A set callback replaces the GL call entirely. With neither callback nor device nothing is
// issued, yet the callers still update their stamps.
void ComputeBarrierStateGLES::Issue(uint32_t bits)
{
    if (issue != nullptr)
        issue(bits, issueUser);
    else if (gGL != nullptr)
        gGL->MemoryBarrier(bits);
}

// Nothing reaches GL here. The bit waits in `pending` until IssuePendingBarriers runs with a mask
// that includes it, or EnsureBarrier issues that type.
void ComputeBarrierStateGLES::MarkPendingIfWritten(int type, uint64_t stamp)
{
    if (WrittenSince(type, stamp))
        pending |= kComputeBarrierBitsGLES[type];
}

void ComputeBarrierStateGLES::IssuePendingBarriers()
{
    // With nothing pending the counter stays as it was; IssueDispatchBarriers detects this case by
    // comparing the counter before and after.
    if (pending == 0)
        return;
    // Bits outside the mask stay pending for a later use. With pending 0x2200 and the dispatch
    // mask 0x382C, 0x2000 is issued now and 0x200 is kept.
    const uint32_t bits = pending & enabledMask;
    if (bits != 0)
    {
        Issue(bits);
        // Each issued type records the counter before it advances, so stamps up to this value
        // count as covered and a later stamp needs a new barrier.
        for (int type = 0; type < kBarrierTypeCount; ++type)
        {
            if ((bits & kComputeBarrierBitsGLES[type]) != 0)
                lastStamp[type] = counter;
        }
        pending &= ~bits;
    }
    ++counter;
    enabledMask = kBarrierMaskDraw;
}

// For work that happens immediately, such as an upload or a copy, which no later dispatch could
// protect. Other pending types are left alone.
void ComputeBarrierStateGLES::EnsureBarrier(int type, uint64_t stamp)
{
    if (!WrittenSince(type, stamp))
        return;
    Issue(kComputeBarrierBitsGLES[type]);
    // The old counter value is recorded and then advanced. With counter 4 the type remembers 4,
    // and a write stamped 5 afterwards is seen as newer.
    lastStamp[type] = counter;
    ++counter;
    // The type has just been issued, so leaving its bit pending would repeat the barrier at the
    // next draw or dispatch.
    pending &= ~kComputeBarrierBitsGLES[type];
}

void RandomWriteTargetsGLES::SetTexture(int index, uint32_t textureID)
{
    if (index < 0 || index >= kCount)
    {
        KORVA_WARNING("Random write target index out of bounds");
        return;
    }
    // `highest` only grows until Clear. Setting id 0 also raises it, so HasActive reports that a
    // slot was set, not that it holds a resource.
    highest = index > highest ? index : highest;
    textures[index] = textureID;
    // A slot holds one kind of resource, so setting a texture drops the buffer id there, and
    // SetBuffer does the reverse.
    buffers[index] = 0;
}

void RandomWriteTargetsGLES::SetBuffer(int index, uint32_t bufferID)
{
    if (index < 0 || index >= kCount)
    {
        KORVA_WARNING("Random write target index out of bounds");
        return;
    }
    highest = index > highest ? index : highest;
    buffers[index] = bufferID;
    textures[index] = 0;
}

void RandomWriteTargetsGLES::Clear()
{
    // Slots above `highest` were never set since the last Clear and are still zero. When `highest`
    // is -1 the loop does not run.
    for (int i = 0; i <= highest; ++i)
        textures[i] = buffers[i] = 0;
    highest = -1;
}

bool HasComputeSupportGLES()
{
    // The null test comes first so that the caps are consulted only when a device exists.
    return gGL != nullptr && (GetGLESCaps().featureMask & kGLESFeatureCompute) != 0;
}

// The caller owns the returned record and releases it with DestroyComputeProgramGLES. Each failure
// path returns before the record is allocated.
ComputeProgramGLES* CreateComputeProgramGLES(const char* source)
{
    if (source == nullptr || !HasComputeSupportGLES())
        return nullptr;
    GLESApi& api = *gGL;
    uint32_t shader = api.CompileShader(5, source);
    if (!api.CheckShader(shader))
        return nullptr; // the compile log went to the console; the shader is deleted
    uint32_t program = api.CreateComputeProgram(shader);
    // Once the program is built the shader object is no longer needed, so it is released whether
    // or not the link succeeded.
    api.DeleteShader(shader);
    if (!api.CheckProgram(program))
    {
        KORVA_ERROR("ERROR: Unable to link compute shader!");
        return nullptr; // CheckProgram deleted it
    }
    auto* record = new ComputeProgramGLES;
    record->program = program;
    return record;
}

// Takes the pointer by reference and nulls it, so a second call does nothing. The record is freed
// even when the device is already gone; only the GL delete is skipped then.
void DestroyComputeProgramGLES(ComputeProgramGLES*& program)
{
    if (program == nullptr)
        return;
    if (gGL != nullptr)
        gGL->DeleteProgram(program->program);
    delete program;
    program = nullptr;
}

namespace
{
// Issues what a dispatch waits on. The dispatch writes resources stamped counter + 1; when no barrier advanced the
// counter, advance it here so that the next barrier is recorded at or after those stamps and covers them.
void IssueDispatchBarriers(ComputeBarrierStateGLES& barriers)
{
    // Example: at counter 1 a buffer bound for writing is stamped 2. With nothing pending the
    // counter moves to 2 here, so the next barrier records 2 and covers that write.
    const uint64_t before = barriers.counter;
    barriers.enabledMask = kBarrierMaskDispatch;
    barriers.IssuePendingBarriers();
    if (barriers.counter == before)
        ++barriers.counter;
}
} // namespace

void DispatchComputeProgramGLES(ComputeBarrierStateGLES& barriers, const ComputeProgramGLES* program, uint32_t x, uint32_t y,
                                uint32_t z)
{
    if (program == nullptr || gGL == nullptr)
        return;
    gGL->UseProgram(program->program, false);
    // The barriers must come after the binds that marked them pending and before the dispatch, so
    // that earlier shader writes are visible to it.
    IssueDispatchBarriers(barriers);
    gGL->DispatchCompute(x, y, z);
}

void DispatchComputeProgramIndirectGLES(ComputeBarrierStateGLES& barriers, const ComputeProgramGLES* program,
                                        uint32_t argumentBuffer, uint32_t byteOffset)
{
    if (program == nullptr || argumentBuffer == 0 || gGL == nullptr)
        return;
    gGL->UseProgram(program->program, false);
    IssueDispatchBarriers(barriers);
    gGL->DispatchComputeIndirect(argumentBuffer, byteOffset);
}

int SetComputeUniformGLES(const ComputeProgramGLES* program, const ComputeUniformGLES& parameter, size_t byteSize,
                          const void* data)
{
    if (program == nullptr || data == nullptr || gGL == nullptr)
        return 0;
    const GLESFunctions& gl = gGL->gl;
    const int expected = parameter.rows * parameter.columns * parameter.arraySize;
    // Elements are 4 bytes each and a partial one is dropped, so 15 bytes count as 3 elements.
    const size_t given = byteSize / 4;
    // For an array of two 4-row vectors 8 elements are expected. 40 bytes give 10: a warning is
    // logged and GL reads 8, because the count passed is the array size. 28 bytes give 7 and
    // nothing is set, since GL would read past the data.
    if (given > static_cast<size_t>(expected))
    {
        KORVA_WARNING("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                      "excess data is being discarded.",
                      static_cast<int>(given), expected);
    }
    else if (given < static_cast<size_t>(expected))
    {
        KORVA_ERROR("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                    "uniform.",
                    static_cast<int>(given), expected);
        return 0;
    }
    // The glProgramUniform calls name their program, so it need not be current and the current
    // program is not disturbed.
    const GLuint name = program->program;
    const GLint location = parameter.location;
    const GLsizei count = parameter.arraySize;
    const int rows = parameter.rows;
    const int columns = parameter.columns;
    if (parameter.type == 0)
    {
        const auto* f = static_cast<const float*>(data);
        if (columns == 1)
        {
            switch (rows)
            {
            case 1:
                gl.glProgramUniform1fv(name, location, count, f);
                break;
            case 2:
                gl.glProgramUniform2fv(name, location, count, f);
                break;
            case 3:
                gl.glProgramUniform3fv(name, location, count, f);
                break;
            case 4:
                gl.glProgramUniform4fv(name, location, count, f);
                break;
            default:
                break;
            }
        }
        else
        {
            // Columns form the tens digit and rows the units, matching GL's names: 2 columns by 3
            // rows gives 23 and glProgramUniformMatrix2x3fv. With GL_FALSE for transpose the data
            // is read column by column.
            const int shape = columns * 10 + rows;
            switch (shape)
            {
            case 22:
                gl.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, f);
                break;
            case 33:
                gl.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, f);
                break;
            case 44:
                gl.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, f);
                break;
            case 23:
                gl.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, f);
                break;
            case 24:
                gl.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, f);
                break;
            case 32:
                gl.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, f);
                break;
            case 34:
                gl.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, f);
                break;
            case 42:
                gl.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, f);
                break;
            case 43:
                gl.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, f);
                break;
            default:
                break;
            }
        }
    }
    else if (parameter.type == 1)
    {
        const auto* i = static_cast<const GLint*>(data);
        switch (rows)
        {
        case 1:
            gl.glProgramUniform1iv(name, location, count, i);
            break;
        case 2:
            gl.glProgramUniform2iv(name, location, count, i);
            break;
        case 3:
            gl.glProgramUniform3iv(name, location, count, i);
            break;
        case 4:
            gl.glProgramUniform4iv(name, location, count, i);
            break;
        default:
            break;
        }
    }
    else
    {
        const auto* u = static_cast<const GLuint*>(data);
        switch (rows)
        {
        case 1:
            gl.glProgramUniform1uiv(name, location, count, u);
            break;
        case 2:
            gl.glProgramUniform2uiv(name, location, count, u);
            break;
        case 3:
            gl.glProgramUniform3uiv(name, location, count, u);
            break;
        case 4:
            gl.glProgramUniform4uiv(name, location, count, u);
            break;
        default:
            break;
        }
    }
    return expected;
}

void BindComputeStorageBufferGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, uint32_t binding, bool written)
{
    if (buffer.buffer == 0)
        return;
    gGL->BindShaderStorageBuffer(static_cast<int>(binding), buffer.buffer);
    // The old stamp is tested before the new one is set. In the other order the write about to
    // happen would request a barrier for itself.
    barriers.MarkPendingIfWritten(kBarrierShaderStorage, buffer.writeStamp);
    // The coming dispatch writes the buffer, so the stamp lies one past the counter, which
    // IssueDispatchBarriers advances to reach it.
    if (written)
        buffer.writeStamp = barriers.counter + 1;
}

void SetComputeBufferDataGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, const void* data, size_t size,
                              size_t offset)
{
    if (buffer.buffer == 0 || data == nullptr)
        return;
    // Size 0 stands for the whole buffer, which passes the range check below only at offset 0.
    if (size == 0)
        size = buffer.size;
    // Testing the offset first keeps the unsigned subtraction from wrapping. For a 64-byte buffer,
    // offset 48 allows up to 16 bytes.
    if (offset > buffer.size || size > buffer.size - offset)
        return; // outside the buffer: GL would refuse it too
    barriers.EnsureBarrier(kBarrierBufferUpdate, buffer.writeStamp);
    gGL->BufferSubData(buffer.buffer, kGLBufferCopyWrite, offset, size, data);
    // The upload counts as a write at the current counter. Neither the draw nor the dispatch mask
    // includes the buffer-update bit, so it stays pending until an EnsureBarrier of that type.
    buffer.writeStamp = barriers.counter;
    barriers.MarkPendingIfWritten(kBarrierBufferUpdate, buffer.writeStamp);
}

bool GetComputeBufferDataGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, void* destination, size_t size,
                              size_t offset)
{
    if (buffer.buffer == 0 || destination == nullptr)
        return false;
    if (offset > buffer.size || size > buffer.size - offset)
        return false;
    // The barrier must precede the map, or the CPU could read the contents from before the
    // shader's writes.
    barriers.EnsureBarrier(kBarrierBufferUpdate, buffer.writeStamp);
    const void* mapped = gGL->MapBuffer(buffer.buffer, kGLBufferCopyRead, offset, size, GL_MAP_READ_BIT);
    if (mapped != nullptr)
    {
        std::memcpy(destination, mapped, size);
        gGL->UnmapBuffer(buffer.buffer, kGLBufferCopyRead);
    }
    return mapped != nullptr;
}

bool BindImageTextureGLES(ComputeBarrierStateGLES& barriers, ImageTextureGLES& texture, uint32_t unit, bool hasTextureView)
{
    if (texture.texture == 0)
        return false;
    uint32_t name = texture.texture;
    uint32_t format = texture.internalFormat;
    // The early returns come before any stamp changes, so a bind that fails leaves the barrier
    // bookkeeping untouched.
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        if (!hasTextureView)
            return false;
        // sRGB is no image format: the texture is bound through a linear view of it, made on first use.
        format = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (texture.view == 0)
            texture.view = CreateTextureViewGLES(texture.texture, texture.target, format, texture.mipCount,
                                                 GetTextureViewLayerCount(texture.target, texture.depth));
        if (texture.view == 0)
            return false;
        name = texture.view;
    }
    barriers.MarkPendingIfWritten(kBarrierShaderImageAccess, texture.writeStamp);
    // An image bind is treated as a write by the next dispatch. The earlier stamp was tested just
    // above, so only previous writes cause a barrier.
    texture.writeStamp = barriers.counter + 1;
    gGL->BindImageTexture(static_cast<int>(unit), name, format);
    return true;
}

void NoteTextureSampledGLES(ComputeBarrierStateGLES& barriers, const ImageTextureGLES& texture)
{
    barriers.MarkPendingIfWritten(kBarrierTextureFetch, texture.writeStamp);
}

namespace
{
void CopyBytes(uint32_t from, uint32_t fromOffset, uint32_t to, uint32_t toOffset, uint32_t size)
{
    // This helper pairs each buffer with its offset, while the API call takes both buffers first
    // and then both offsets.
    gGL->CopyBufferSubData(from, to, fromOffset, toOffset, size);
}
} // namespace

AtomicCounterSlotsGLES::~AtomicCounterSlotsGLES()
{
    // Buffers may outlive this object, so owners lose their slot index. The owner pointers are
    // followed here, so a buffer must be passed to Forget before it is destroyed.
    for (ComputeBufferGLES* owner : m_Owners)
    {
        if (owner != nullptr)
            owner->counterSlot = -1;
    }
    if (m_Buffer != 0 && gGL != nullptr)
        gGL->DeleteBuffer(m_Buffer);
}

// The count is not copied back, because the buffer is going away. Without this call the slot would
// keep a dangling owner pointer.
void AtomicCounterSlotsGLES::Forget(const ComputeBufferGLES& buffer)
{
    if (Owns(buffer))
        m_Owners[buffer.counterSlot] = nullptr;
}

void AtomicCounterSlotsGLES::BindCounter(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, uint64_t placement)
{
    // Placement 0x0000000800000002 gives binding 2 and offset 8, which is slot 2.
    const auto binding = static_cast<int32_t>(static_cast<uint32_t>(placement));
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(placement >> 32));
    if (binding < 0 || offset < 0 || buffer.counterBuffer == 0)
        return;
    // The last valid offset is 1020, slot 255. Multiples of 4 keep each offset on exactly one
    // slot.
    if (static_cast<uint32_t>(offset) > kBufferSize - 4 || offset % 4 != 0)
        return; // a slot must lie inside the shared buffer
    buffer.counterBinding = binding;
    buffer.counterOffset = offset;
    if (m_Buffer == 0)
    {
        const uint8_t zeros[kBufferSize] = {};
        m_Buffer = gGL->CreateBuffer(kGLBufferCopyWrite, kBufferSize, zeros, GL_DYNAMIC_COPY);
    }
    const int slot = offset / 4;
    ComputeBufferGLES* other = m_Owners[slot];
    // The eviction must come before the new count is copied in, or the previous owner's count
    // would be overwritten.
    if (other != nullptr && other != &buffer)
    {
        // The previous owner takes its count back into its own counter buffer.
        barriers.EnsureBarrier(kBarrierAtomicCounter, other->counterCopyStamp);
        CopyBytes(m_Buffer, static_cast<uint32_t>(offset), other->counterBuffer, 0, 4);
        other->counterSlot = -1;
        m_Owners[slot] = nullptr;
    }
    if (m_Owners[slot] != &buffer)
    {
        barriers.EnsureBarrier(kBarrierAtomicCounter, buffer.counterCopyStamp);
        // A buffer that moves between slots has its live count in the old slot; otherwise its own
        // counter buffer holds it.
        if (Owns(buffer))
            CopyBytes(m_Buffer, static_cast<uint32_t>(buffer.counterSlot) * 4, m_Buffer, static_cast<uint32_t>(offset), 4);
        else
            CopyBytes(buffer.counterBuffer, 0, m_Buffer, static_cast<uint32_t>(offset), 4);
    }
    else
    {
        // The count is already in place and no copy is needed, so the barrier can wait for the
        // next dispatch.
        barriers.MarkPendingIfWritten(kBarrierAtomicCounter, buffer.counterCopyStamp);
    }
    buffer.counterCopyStamp = barriers.counter;
    // The old slot is released before counterSlot changes, since Owns looks it up through that
    // field.
    if (buffer.counterSlot != slot && Owns(buffer))
        m_Owners[buffer.counterSlot] = nullptr;
    buffer.counterSlot = slot;
    m_Owners[slot] = &buffer;
    // No offset is passed: the whole shared buffer is bound, whichever slot is in use.
    gGL->BindAtomicCounterBuffer(binding, m_Buffer);
}

void AtomicCounterSlotsGLES::SetCounterValue(ComputeBufferGLES& buffer, uint32_t value)
{
    if (buffer.counterBuffer == 0)
        return;
    gGL->BufferSubData(buffer.counterBuffer, kGLBufferCopyWrite, 0, 4, &value);
    // While the buffer owns a slot the live count is there, so writing only its own counter buffer
    // would not reach the shader.
    if (Owns(buffer))
        gGL->BufferSubData(m_Buffer, kGLBufferCopyWrite, static_cast<size_t>(buffer.counterOffset), 4, &value);
}

void AtomicCounterSlotsGLES::CopyCount(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& source,
                                       ComputeBufferGLES& destination, uint32_t destinationOffset)
{
    // A negative counterBinding means BindCounter never placed this counter.
    if (source.counterBuffer == 0 || source.counterBinding < 0 || m_Buffer == 0 || destination.buffer == 0)
        return;
    // With a 16-byte destination, offset 12 fits and 13 leaves only 3 bytes. The first test keeps
    // the subtraction from wrapping.
    if (destinationOffset > destination.size || destination.size - destinationOffset < 4)
        return;
    barriers.EnsureBarrier(kBarrierBufferUpdate, source.writeStamp);
    barriers.EnsureBarrier(kBarrierAtomicCounter, source.counterCopyStamp);
    barriers.EnsureBarrier(kBarrierBufferUpdate, destination.writeStamp);
    // The live count is in the slot while the source owns it. After eviction it is in the source's
    // own counter buffer, where BindCounter put it.
    if (Owns(source))
        CopyBytes(m_Buffer, static_cast<uint32_t>(source.counterOffset), destination.buffer, destinationOffset, 4);
    else
        CopyBytes(source.counterBuffer, 0, destination.buffer, destinationOffset, 4);
}
