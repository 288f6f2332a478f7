// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device client's GPU programs and compute. Program creation is synchronous: the request goes to the worker
// through its request queue and the caller waits for the program. Compute programs are handed out as handles the
// worker fills when it has created the real program; later commands name the handle.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

// Creates, binds and runs GPU and compute programs for main-thread callers, and manages compute
// constant buffers, compute buffer contents and random-write targets. Most methods branch on
// m_Serialize: when it is clear they call m_RealDevice directly, when it is set they write a
// command and its arguments through m_Writer, in an order and with widths the worker must read
// back identically. Uniform updates and constant-buffer creation and updates take the device over
// through ScopedOwnership instead. A compute program is a GfxClientComputeProgram handle in both
// modes: the direct path unwraps it, while recorded commands carry the handle itself.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code,
                                              GpuProgramCreateInfo& createInfo)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->CreateGpuProgram(programType, code, createInfo);
    // Asserted after the direct branch, because a caller on the real device's thread is let
    // through above; past this point the call uses the client's queue and blocks on the worker.
    AssertMainThread();
    GpuProgram* program = nullptr;
    // The request is given the addresses of createInfo and of the local program, so this frame
    // must not return before WaitForProgram does. It is enqueued ahead of the command, so the
    // worker finds it on reaching kGfxCmd_CreateGpuProgram.
    GpuProgramCreationRequest* request = m_Worker->EnqueueProgramCreationRequest(programType, code, &createInfo, &program);
    // Into the main queue even while a display list is recorded: the caller waits for the program now.
    GfxCommandWriter main(m_MainQueue.get());
    main.WriteCommand(kGfxCmd_CreateGpuProgram);
    // Publishing has to come before the wait: the worker cannot see an unpublished command, and
    // the caller would wait for a program nobody is creating.
    main.Publish();
    m_Worker->WaitForProgram(request);
    return program;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // While recording, the destruction waits in the list behind the recorded commands that may still bind it.
    if ((!m_Threaded || IsRealGfxDeviceThread()) && !IsRecording())
        return m_RealDevice->DestroyGpuProgram(program);
    AssertMainThread();
    m_Writer.WriteCommand(kGfxCmd_DestroyGpuProgram);
    m_Writer.WritePointer(program);
    EndCommand(kGfxCmd_DestroyGpuProgram);
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    m_Writer.WriteCommand(kGfxCmd_DestroySubProgram);
    m_Writer.WritePointer(subProgram);
    EndCommand(kGfxCmd_DestroySubProgram);
}

// Compute programs.

ComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    AssertMainThread();
    // Allocated in direct mode too, so callers hold the same kind of handle whichever path made it
    // and RealComputeProgram can unwrap it.
    auto* handle = KORVA_NEW(GfxClientComputeProgram, kMemGfxThread)();
    if (!m_Serialize)
    {
        handle->real = m_RealDevice->CreateComputeProgram(code, size);
        // In direct mode a failure is known at once, so the empty handle is freed and null
        // returned. The recorded path returns its handle before the worker has created anything,
        // so a non-null result there does not tell that creation worked.
        if (handle->real == nullptr)
        {
            KORVA_DELETE(handle, kMemGfxThread);
            return nullptr;
        }
    }
    else
    {
        m_Writer.WriteCommand(kGfxCmd_CreateComputeProgram);
        m_Writer.WritePointer(handle);
        m_Writer.WriteU64(0); // no name
        m_Writer.WriteU64(size);
        m_Writer.WriteData(code, size, false);
        EndCommand(kGfxCmd_CreateComputeProgram);
    }
    return reinterpret_cast<ComputeProgram*>(handle);
}

// Clears the caller's pointer as well, so a second call with the same variable returns at the null
// check. Other copies of the pointer are not cleared and must not be used afterwards.
void GfxDeviceClient::DestroyComputeProgram(ComputeProgram*& program)
{
    AssertMainThread();
    auto* handle = reinterpret_cast<GfxClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    program = nullptr;
    if (!m_Serialize)
    {
        m_RealDevice->DestroyComputeProgram(handle->real);
        KORVA_DELETE(handle, kMemGfxThread);
        return;
    }
    // The worker destroys the real program and frees the handle after the commands that name it.
    m_Writer.WriteCommand(kGfxCmd_DestroyComputeProgram);
    m_Writer.WritePointer(handle);
    EndCommand(kGfxCmd_DestroyComputeProgram);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                                     std::vector<ComputeShaderCB>& constantBuffers,
                                                     std::vector<ComputeShaderParam>& valueParams, bool updateOnly)
{
    AssertMainThread();
    if (program == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->ResolveComputeProgramResources(RealComputeProgram(program), kernel, constantBuffers, valueParams,
                                                            updateOnly);
    // Synchronous: the worker fills the caller's lists while the caller waits.
    m_Writer.WriteCommand(kGfxCmd_ResolveComputeProgramResources);
    // The handle goes into the stream rather than its real program, which the worker may not have
    // filled in yet. The three addresses after it point at the caller's objects, which have to
    // stay alive until the worker has written them.
    m_Writer.WritePointer(program);
    m_Writer.WritePointer(&kernel);
    m_Writer.WritePointer(&constantBuffers);
    m_Writer.WritePointer(&valueParams);
    m_Writer.WriteBool(updateOnly);
    EndCommand(kGfxCmd_ResolveComputeProgramResources);
}

void GfxDeviceClient::SetComputeProgram(ComputeProgram* program)
{
    AssertMainThread();
    // Null is ignored rather than treated as an unbind: a program set earlier is left as it was.
    if (program == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetComputeProgram(RealComputeProgram(program));
    m_Writer.WriteCommand(kGfxCmd_SetActiveComputeProgram);
    m_Writer.WritePointer(program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    AssertMainThread();
    if (program == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgram(RealComputeProgram(program), x, y, z);
    m_Writer.WriteCommand(kGfxCmd_DispatchComputeProgram);
    m_Writer.WritePointer(program);
    for (int value : {x, y, z})
        m_Writer.WriteI32(value);
    EndCommand(kGfxCmd_DispatchComputeProgram);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
{
    AssertMainThread();
    if (program == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgramIndirect(RealComputeProgram(program), args, offset);
    m_Writer.WriteCommand(kGfxCmd_DispatchComputeProgramIndirect);
    m_Writer.WritePointer(program);
    // The argument buffer's id takes 32 bits here, whereas the buffer data, counter and count-copy
    // commands below write ids with 64. The reader has to match the width of the command at hand.
    m_Writer.WriteU32(args.m_ID);
    m_Writer.WriteU32(offset);
    EndCommand(kGfxCmd_DispatchComputeProgramIndirect);
}

void GfxDeviceClient::SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data)
{
    // Taken before RealComputeProgram reads the handle: commands recorded earlier have run once
    // ownership is granted, so a creation still queued has been carried out. The device reads
    // parameter and data during the call, so neither is written to the stream.
    ScopedOwnership owner(*this);
    m_RealDevice->SetComputeUniform(RealComputeProgram(program), parameter, size, data);
}

// Compute constant buffers: created and updated on the main thread while the worker is parked (the caller needs
// the ids at once), destroyed through the stream.

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    ScopedOwnership owner(*this);
    m_RealDevice->CreateComputeConstantBuffers(count, sizes, outIDs);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                                   size_t dataSize, const uint32_t* offsets, const uint32_t* sizes,
                                                   const void* bindings)
{
    if (count == 0)
        return;
    ScopedOwnership owner(*this);
    m_RealDevice->UpdateComputeConstantBuffers(count, ids, dirtyMask, data, dataSize, offsets, sizes, bindings);
}

void GfxDeviceClient::UpdateComputeResources(const void* resources)
{
    ScopedOwnership owner(*this);
    m_RealDevice->UpdateComputeResources(resources);
}

// The ids travel by value behind their count, so the array may be reused as soon as the recorded
// call returns: three ids make four 32-bit words.
void GfxDeviceClient::DestroyComputeConstantBuffers(int count, uint32_t* ids)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DestroyComputeConstantBuffers(count, ids);
    m_Writer.WriteCommand(kGfxCmd_DestroyComputeConstantBuffers);
    m_Writer.WriteU32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        m_Writer.WriteU32(ids[i]);
    EndCommand(kGfxCmd_DestroyComputeConstantBuffers);
}

// Compute buffers and random-write targets.

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferData(id, data, size, offset);
    m_Writer.WriteCommand(kGfxCmd_SetComputeBufferData);
    m_Writer.WriteU64(id.m_ID);
    m_Writer.WriteU64(size);
    m_Writer.WriteU64(offset);
    // With size 0 the command ends after the offset and has no payload, so the reader must use the
    // size to decide whether data follows.
    if (size != 0)
        m_Writer.WriteData(data, size, false);
    EndCommand(kGfxCmd_SetComputeBufferData);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->GetComputeBufferData(id, out, size, offset);
    m_Writer.WriteCommand(kGfxCmd_GetComputeBufferData);
    m_Writer.WriteU64(id.m_ID);
    m_Writer.WriteU64(size);
    m_Writer.WriteU64(offset);
    // An address, not a payload: the worker stores the bytes there, so out must remain valid until
    // this command has run.
    m_Writer.WritePointer(out);
    EndCommand(kGfxCmd_GetComputeBufferData);
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferCounterValue(id, value);
    m_Writer.WriteCommand(kGfxCmd_SetComputeBufferCounterValue);
    m_Writer.WriteU64(id.m_ID);
    m_Writer.WriteU32(value);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->CopyComputeBufferCount(source, destination, offset);
    m_Writer.WriteCommand(kGfxCmd_CopyComputeBufferCount);
    m_Writer.WriteU64(source.m_ID);
    m_Writer.WriteU64(destination.m_ID);
    m_Writer.WriteU32(offset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    AssertMainThread();
    // Raised on the main thread in both modes, so HasActiveRandomWriteTarget can answer without
    // asking the worker. ClearRandomWriteTargets lowers it again.
    m_RandomWriteTargetActive = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    m_Writer.WriteCommand(kGfxCmd_SetRandomWriteTargetTexture);
    m_Writer.WriteI32(index);
    m_Writer.WriteU32(texture.m_ID);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    AssertMainThread();
    m_RandomWriteTargetActive = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    m_Writer.WriteCommand(kGfxCmd_SetRandomWriteTargetBuffer);
    m_Writer.WriteI32(index);
    m_Writer.WriteU32(buffer.m_ID);
}

// False on a device whose maxRandomWriteTargets is 0, even after a target has been set and the
// flag is up.
bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    return m_RandomWriteTargetActive && GetGraphicsCaps().maxRandomWriteTargets > 0;
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    AssertMainThread();
    m_RandomWriteTargetActive = false;
    RecordOrForward(kGfxCmd_ClearRandomWriteTargets, &GfxDevice::ClearRandomWriteTargets);
}
