// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The worker's side of GPU program creation (the request queue the client fills) and of compute: programs behind
// the client's handles, dispatches, compute buffers and random-write targets.
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

// One program the client waits for: the request and its semaphore live in the client's call.
struct GpuProgramCreationRequest
{
    int programType;
    dynamic_array<uint8_t> code{MemLabelId(kMemTempJobAlloc)}; // a copy: the worker reads it on its thread
    // Borrowed from the caller and dereferenced on the worker, so it must stay valid until done is
    // signalled.
    GpuProgramCreateInfo* createInfo;
    // Where the worker stores the new program; it belongs to the caller and is written before the
    // signal.
    GpuProgram** result;
    // Signalled once per request, after the result is stored.
    Semaphore done;
};

// Queues a request and returns at once. The caller must hand the returned pointer to
// WaitForProgram() exactly once, as that is where it is freed. Nothing is created until the worker
// runs DrainProgramRequests().
GpuProgramCreationRequest* GfxDeviceWorker::EnqueueProgramCreationRequest(int programType, const dynamic_array<uint8_t>& code,
                                                                          GpuProgramCreateInfo* createInfo, GpuProgram** result)
{
    auto* request = KORVA_NEW(GpuProgramCreationRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->code.assign(code.begin(), code.end());
    request->createInfo = createInfo;
    request->result = result;
    // The node is a separate allocation from the request, and the worker frees it under the same
    // kMemThread label.
    auto* node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueueNode), 16));
    new (node) AtomicQueueNode();
    node->SetData(0, request);
    // Must come after all fields are set, because the worker may take the request as soon as it is
    // in the queue.
    m_ProgramRequests.Enqueue(node);
    return request;
}

// Blocks until the worker has stored the result, then frees the request; the pointer is invalid
// afterwards.
void GfxDeviceWorker::WaitForProgram(GpuProgramCreationRequest* request)
{
    request->done.WaitForSignal();
    KORVA_DELETE(request, kMemTempJobAlloc);
}

// Serves everything in the queue, not just one request. If two requests are waiting, the first
// call creates both programs, and a second call finds the queue empty and only releases its data.
void GfxDeviceWorker::DrainProgramRequests()
{
    while (AtomicQueueNode* node = m_ProgramRequests.Dequeue())
    {
        // The request is taken out of the node before the node is freed.
        auto* request = static_cast<GpuProgramCreationRequest*>(node->GetData(0));
        KORVA_FREE(kMemThread, node);
        *request->result = m_RealDevice->CreateGpuProgram(request->programType, request->code, *request->createInfo);
        // The last access to the request: once signalled, the waiting client may delete it. The
        // result therefore has to be stored before this.
        request->done.Signal();
    }
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::DestroyGpuProgram()
{
    m_RealDevice->DestroyGpuProgram(m_Reader.ReadPointer<GpuProgram>());
}
void GfxDeviceWorker::DestroySubProgram()
{
    m_RealDevice->DestroySubProgram(m_Reader.ReadPointer());
}

// Fills in the real program behind a handle the client already holds, so later commands in the
// stream can refer to that handle.
void GfxDeviceWorker::CreateComputeProgram()
{
    auto* handle = m_Reader.ReadPointer<GfxClientComputeProgram>();
    const uint64_t nameLength = m_Reader.ReadU64();
    const uint64_t size = m_Reader.ReadU64();
    // The name is not used here, but its bytes must be consumed to reach the code. They are padded
    // to a multiple of four: a length of 5 gives (5 + 3) & ~3 = 8, and 8 stays 8. An empty name
    // takes no space.
    if (nameLength != 0)
        m_Reader.ReadRecord(static_cast<uint32_t>((nameLength + 3) & ~uint64_t{3}), false);
    const auto* code = static_cast<const uint8_t*>(m_Reader.ReadData(size, false));
    handle->real = m_RealDevice->CreateComputeProgram(code, size);
    m_Reader.ReleaseData();
}

// The real program goes first, since its pointer is read from the handle. The handle is freed here
// on the worker, so commands recorded earlier have already finished with it.
void GfxDeviceWorker::DestroyComputeProgram()
{
    auto* handle = m_Reader.ReadPointer<GfxClientComputeProgram>();
    m_RealDevice->DestroyComputeProgram(handle->real);
    KORVA_DELETE(handle, kMemGfxThread);
}

void GfxDeviceWorker::ResolveComputeProgramResources()
{
    // All four pointers refer to the client's objects, which are used in place; they must stay
    // valid until Reply().
    auto* program = m_Reader.ReadPointer<ComputeProgram>();
    auto* kernel = m_Reader.ReadPointer<ComputeKernelResources>();
    auto* constantBuffers = m_Reader.ReadPointer<std::vector<ComputeShaderCB>>();
    auto* valueParams = m_Reader.ReadPointer<std::vector<ComputeShaderParam>>();
    const bool updateOnly = m_Reader.ReadBool();
    m_RealDevice->ResolveComputeProgramResources(GfxDeviceClient::RealComputeProgramOf(program), *kernel, *constantBuffers,
                                                 *valueParams, updateOnly);
    m_Reader.ReleaseData();
    Reply();
}

// The handle is translated when the command runs, not when it is recorded, because the real
// program is only set once CreateComputeProgram() has run on this thread.
void GfxDeviceWorker::SetActiveComputeProgram()
{
    m_RealDevice->SetComputeProgram(GfxDeviceClient::RealComputeProgramOf(m_Reader.ReadPointer<ComputeProgram>()));
}

void GfxDeviceWorker::DispatchComputeProgram()
{
    auto* program = GfxDeviceClient::RealComputeProgramOf(m_Reader.ReadPointer<ComputeProgram>());
    const int x = m_Reader.ReadI32();
    const int y = m_Reader.ReadI32();
    m_RealDevice->DispatchComputeProgram(program, x, y, m_Reader.ReadI32());
}

void GfxDeviceWorker::DispatchComputeProgramIndirect()
{
    auto* program = GfxDeviceClient::RealComputeProgramOf(m_Reader.ReadPointer<ComputeProgram>());
    const ComputeBufferID args{m_Reader.ReadU32()};
    m_RealDevice->DispatchComputeProgramIndirect(program, args, m_Reader.ReadU32());
}

void GfxDeviceWorker::DestroyComputeConstantBuffers()
{
    // The count comes first and sizes the vector; with a count of 0 the loop reads nothing and the
    // device still gets the call.
    std::vector<uint32_t> ids(m_Reader.ReadU32());
    for (uint32_t& id : ids)
        id = m_Reader.ReadU32();
    m_RealDevice->DestroyComputeConstantBuffers(static_cast<int>(ids.size()), ids.data());
}

void GfxDeviceWorker::SetComputeBufferData()
{
    const ComputeBufferID id{static_cast<uint32_t>(m_Reader.ReadU64())};
    const uint64_t size = m_Reader.ReadU64();
    const uint64_t offset = m_Reader.ReadU64();
    // An empty update has no data in the record, so the device gets null together with size 0.
    const void* data = size != 0 ? m_Reader.ReadData(size, false) : nullptr;
    m_RealDevice->SetComputeBufferData(id, data, size, offset);
    m_Reader.ReleaseData();
}

// Copies buffer contents straight into the client's memory. The destination pointer is the last
// field, behind the size and offset, and the reply is sent only after the copy call has returned.
void GfxDeviceWorker::GetComputeBufferData()
{
    const ComputeBufferID id{static_cast<uint32_t>(m_Reader.ReadU64())};
    const uint64_t size = m_Reader.ReadU64();
    const uint64_t offset = m_Reader.ReadU64();
    m_RealDevice->GetComputeBufferData(id, m_Reader.ReadPointer(), size, static_cast<uint32_t>(offset));
    m_Reader.ReleaseData();
    Reply();
}

void GfxDeviceWorker::SetComputeBufferCounterValue()
{
    // The ID is stored in 64 bits but is 32 bits wide, hence the cast.
    const ComputeBufferID id{static_cast<uint32_t>(m_Reader.ReadU64())};
    m_RealDevice->SetComputeBufferCounterValue(id, m_Reader.ReadU32());
}

void GfxDeviceWorker::CopyComputeBufferCount()
{
    const ComputeBufferID source{static_cast<uint32_t>(m_Reader.ReadU64())};
    const ComputeBufferID destination{static_cast<uint32_t>(m_Reader.ReadU64())};
    m_RealDevice->CopyComputeBufferCount(source, destination, m_Reader.ReadU32());
}

void GfxDeviceWorker::SetRandomWriteTargetTexture()
{
    const int index = m_Reader.ReadI32();
    m_RealDevice->SetRandomWriteTargetTexture(index, TextureID{m_Reader.ReadU32()});
}

void GfxDeviceWorker::SetRandomWriteTargetBuffer()
{
    // The slot index precedes the resource ID, as it does for textures.
    const int index = m_Reader.ReadI32();
    m_RealDevice->SetRandomWriteTargetBuffer(index, ComputeBufferID{m_Reader.ReadU32()});
}

void GfxDeviceWorker::ClearRandomWriteTargets()
{
    m_RealDevice->ClearRandomWriteTargets();
}
