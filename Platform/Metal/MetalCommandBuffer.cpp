// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Command queues, command buffers, blit and render encoders over Vulkan command buffers and fences.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace metal
{
namespace
{
// The layer tracks hazards as the platform does for ordinary resources: every command waits for all earlier work
// of the queue. A full barrier opens each command buffer and follows each encoder.
void RecordFullBarrier(VkCommandBuffer handle)
{
    // A global memory barrier names no buffer or image, so one covers whatever the encoders
    // touched and no per-resource state has to be tracked. Reads are in both masks beside writes,
    // which leaves no kind of access outside the dependency.
    VkMemoryBarrier barrier = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    // All stages wait for all stages, so this cannot be recorded between vkCmdBeginRendering and
    // vkCmdEndRendering; RecordPass calls it only before and after its pass.
    vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
}

// Tests the offset first and then subtracts, because offset + size could wrap around for huge
// values and pass. With length 100, offset 96 takes size 4 but not 8; offset 100 takes only size
// 0, and offset 101 fails whatever the size.
bool CommandRangeFits(size_t offset, size_t size, size_t length)
{
    return offset <= length && size <= length - offset;
}

// A memoryless attachment's samples exist only while its pass runs: it is never loaded, and only its resolve
// texture keeps anything.
bool StoreFitsStorage(StoreAction action, const Texture& texture)
{
    // Unknown passes here even for a memoryless texture, because a deferred action is not decided
    // yet. The SetStoreAction methods of both render encoders run this test again on the action
    // that replaces it.
    return texture.Descriptor().storage != StorageMode::Memoryless ||
           (action != StoreAction::Store && action != StoreAction::StoreAndMultisampleResolve);
}

// Only Load needs contents from before the pass, so a memoryless attachment may still be cleared
// or left undefined.
bool LoadFitsStorage(LoadAction action, const Texture& texture)
{
    return texture.Descriptor().storage != StorageMode::Memoryless || action != LoadAction::Load;
}

// Buffer ranges that encoded commands of uncompleted command buffers read; only filled while checking is on.
struct HazardRead
{
    // Both pointers serve as identities to compare and are never dereferenced. KeepRead retains
    // the buffer in the command buffer before it notes the range, and the entry is dropped before
    // that reference is, so an address in the list cannot already belong to a newer buffer.
    const Buffer* buffer;
    const void* commandBuffer;
    size_t offset;
    size_t size;
};

// Shared by all command buffers of the process. The flag is atomic so that the common case,
// checking off, costs one load and no lock; the mutex guards only the list.
struct HazardRegistry
{
    std::atomic<bool> enabled{false};
    std::mutex mutex;
    std::vector<HazardRead> reads;
};

// A function-local static is constructed on first use, and C++ makes that construction
// thread-safe, so any thread may be the first to encode or to write.
HazardRegistry& GetHazardRegistry()
{
    static HazardRegistry registry;
    return registry;
}

// Relaxed order is enough for the flag because it publishes no other data; the list has its own
// lock. Entries are not merged: a buffer read by ten draws appears ten times, and HazardForget
// removes them together.
void HazardNoteRead(const void* commandBuffer, const Buffer& buffer, size_t offset, size_t size)
{
    HazardRegistry& registry = GetHazardRegistry();
    if (!registry.enabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(registry.mutex);
    registry.reads.push_back({&buffer, commandBuffer, offset, size});
}

// Does not look at the enabled flag. Entries noted while checking was on must go even if it was
// switched off since, or a later command buffer allocated at the same address would inherit them.
void HazardForget(const void* commandBuffer)
{
    HazardRegistry& registry = GetHazardRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.reads, [commandBuffer](const HazardRead& read) { return read.commandBuffer == commandBuffer; });
}
} // namespace

// Takes effect for reads noted from now on: commands encoded while checking was off stay unknown
// to it. Switching it off leaves the list alone, and the entries go as their command buffers
// finish or are destroyed.
void SetHazardCheckingEnabled(bool enabled)
{
    GetHazardRegistry().enabled.store(enabled, std::memory_order_relaxed);
}

// Compares a CPU write with the noted reads and only logs; the write itself is neither delayed nor
// refused. The first overlap found ends the search, so one call reports at most one conflict.
void NoteCpuWrite(const Buffer& buffer, size_t offset, size_t length)
{
    HazardRegistry& registry = GetHazardRegistry();
    if (!registry.enabled.load(std::memory_order_relaxed) || length == 0)
        return;
    std::lock_guard lock(registry.mutex);
    for (const HazardRead& read : registry.reads)
    {
        // Two half-open ranges overlap when each starts before the other ends. For a read of 32
        // bytes at offset 64, a write of 16 bytes at 90 is reported (90 < 96 and 64 < 106), while
        // one at 96 only touches the end and is not (96 < 96 fails).
        if (read.buffer == &buffer && offset < read.offset + read.size && read.offset < offset + length)
        {
            KORVA_ERROR("CPU write of %zu bytes at offset %zu into buffer '%s' while an uncompleted command buffer reads "
                        "%zu bytes at offset %zu",
                        length, offset, buffer.Label().c_str(), read.size, read.offset);
            return;
        }
    }
}

class CommandQueueVk;

// One recording from construction to completion. The status goes from NotEnqueued through Enqueued
// (skipped when Commit comes directly), Committed and Scheduled to Completed, or ends at Error
// when the submit fails. Encoders record into the one Vulkan handle, the queue decides when to
// submit, and the completion thread runs Finish.
class CommandBufferVk final : public EncodingCommandBufferVk
{
public:
    CommandBufferVk(VulkanContext& context, CommandQueueVk& queue);
    ~CommandBufferVk() override;

    // Takes only the status mutex, so the queue can call it while holding its order lock. The lock
    // order is therefore m_OrderMutex first and m_Mutex second; code that holds m_Mutex must not
    // reach for the order lock.
    CommandBufferStatus Status() const override
    {
        std::lock_guard lock(m_Mutex);
        return m_Status;
    }
    void Enqueue() override;
    void Commit() override;
    void AddCompletedHandler(CompletedHandler handler) override;
    // The call's name is passed along only for the message WaitFor logs when the wait is refused.
    void WaitUntilScheduled() override { WaitFor(CommandBufferStatus::Scheduled, "WaitUntilScheduled"); }
    void WaitUntilCompleted() override { WaitFor(CommandBufferStatus::Completed, "WaitUntilCompleted"); }
    Ref<BlitCommandEncoder> MakeBlitCommandEncoder() override;
    Ref<ComputeCommandEncoder> MakeComputeCommandEncoder() override;
    Ref<RenderCommandEncoder> MakeRenderCommandEncoder(const RenderPassDescriptor& descriptor) override;
    Ref<ParallelRenderCommandEncoder> MakeParallelRenderCommandEncoder(const RenderPassDescriptor& descriptor) override;

    VkCommandBuffer Handle() const override { return m_Handle; }
    /// Any thread: the sub-encoders of a parallel render encoder keep what they encode concurrently.
    void Keep(Object* object) override
    {
        // This lock is separate from the status mutex, so encoding threads that keep objects do
        // not contend with threads that poll or wait for the status.
        std::lock_guard lock(m_RetainedMutex);
        // Duplicates are not filtered: an object used by five draws is held five times, and all
        // the references go together in Finish or with the command buffer.
        m_Retained.push_back(Ref<Object>::Share(object));
    }
    // The order matters: the buffer is retained first, so its address stays taken for as long as
    // the hazard entry that stores it. Retaining happens whether or not checking is on.
    void KeepRead(Buffer* buffer, size_t offset, size_t size) override
    {
        Keep(buffer);
        HazardNoteRead(this, *buffer, offset, size);
    }
    /// Layer work that finishes a command on the CPU once the GPU work completed, before the handlers run
    /// (conversions of extended-range readbacks).
    void AddCompletionWork(std::function<void()> work) { m_CompletionWork.push_back(std::move(work)); }
    // Called by an encoder's EndEncoding. It lets the next encoder open and Commit proceed.
    void CloseEncoder() override;
    void SetStatus(CommandBufferStatus status);
    /// Completion thread: waits for the GPU work, then (once completions are not held) runs the handlers.
    void WaitForGpu() { vkWaitForFences(m_Context.device, 1, &m_Fence, VK_TRUE, UINT64_MAX); }
    // Must follow WaitForGpu, since it reads back what the GPU wrote and drops the references that
    // kept its resources alive.
    void Finish();
    /// Queue (under its order lock): ends recording and submits.
    void Submit();

private:
    // `kind` is the name of the public call, used in the log messages.
    bool OpenEncoder(const char* kind);
    /// Checks a pass's attachments, opens the encoder and records the image moves the pass needs; false after
    /// logging why not.
    bool BeginPass(const RenderPassDescriptor& descriptor);
    void WaitFor(CommandBufferStatus status, const char* call);

    VulkanContext& m_Context;
    // Commit and Enqueue lock the queue's mutex, so the queue has to live at least as long as this
    // object. The queue holds references in the other direction only while the buffer waits in its
    // order.
    Ref<CommandQueueVk> m_Queue;
    // Vulkan requires a pool and the buffers recorded from it to be used by one thread at a time.
    // With a pool per command buffer, two command buffers can be recorded on two threads without a
    // lock.
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_Handle = VK_NULL_HANDLE;
    // Created unsignalled, passed to the single submit and never reset, because a command buffer
    // is submitted at most once.
    VkFence m_Fence = VK_NULL_HANDLE;
    // Only one encoder can be open, because they all record into m_Handle and their commands would
    // interleave.
    bool m_EncoderOpen = false;
    // Set under the queue's order lock and never cleared. It is kept apart from the status because
    // the status moves on to Scheduled and Completed, while the question whether recording is over
    // has to stay answered.
    bool m_Committed = false;
    std::mutex m_RetainedMutex;
    std::vector<Ref<Object>> m_Retained; // released after the handlers ran
    // Not locked: handlers are added only before the commit, and the completion thread reads the
    // list only after the submit.
    std::vector<CompletedHandler> m_Handlers;
    std::vector<std::function<void()>> m_CompletionWork;
    // Mutable so that the const Status can lock it.
    mutable std::mutex m_Mutex;
    std::condition_variable m_StatusChanged;
    CommandBufferStatus m_Status = CommandBufferStatus::NotEnqueued;
};

// Submits command buffers in the order in which they were enqueued, not the order in which they
// were committed. Commit drives it: there is no thread of its own, and whichever Commit makes the
// front ready also submits those that were waiting behind it.
class CommandQueueVk final : public CommandQueue
{
public:
    explicit CommandQueueVk(VulkanContext& context) : m_Context(context) {}
    Ref<CommandBuffer> MakeCommandBuffer() override { return Ref<CommandBuffer>::Adopt(new CommandBufferVk(m_Context, *this)); }

    // Order of execution: buffers enqueued and not yet submitted, front first (one reference each).
    std::mutex m_OrderMutex;
    // Holds a reference because the application may drop its own between Commit and the submit. If
    // A and then B are enqueued and B commits first, B stays here; when A commits, both are
    // submitted, A first.
    std::deque<Ref<CommandBufferVk>> m_Order;

    // The caller holds m_OrderMutex and has checked that the buffer is not in the list yet. The
    // status is left to the caller: Enqueue sets Enqueued, while Commit goes straight to
    // Committed.
    void Enqueue(CommandBufferVk& commandBuffer) { m_Order.push_back(Ref<CommandBufferVk>::Share(&commandBuffer)); }
    /// Submits the committed buffers at the front; a buffer not committed yet holds back those behind it.
    void SubmitReady()
    {
        // Also called under m_OrderMutex, which is what makes the order of the list the order of
        // the Vulkan submits. Submit moves the status off Committed whether it succeeds or fails,
        // so a failed buffer is removed too and does not block the others.
        while (!m_Order.empty() && m_Order.front()->Status() == CommandBufferStatus::Committed)
        {
            // The pop comes after the submit because this reference may be the last one: Submit
            // must have taken the completion thread's reference before the list gives up its own.
            m_Order.front()->Submit();
            m_Order.pop_front();
        }
    }

private:
    VulkanContext& m_Context;
};

Ref<CommandQueue> MakeCommandQueueVk(VulkanContext& context)
{
    return Ref<CommandQueue>::Adopt(new CommandQueueVk(context));
}

CommandBufferVk::CommandBufferVk(VulkanContext& context, CommandQueueVk& queue)
    : m_Context(context), m_Queue(Ref<CommandQueueVk>::Share(&queue))
{
    VkCommandPoolCreateInfo poolInfo = MakeVk<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // A command buffer can only be submitted to queues of the family its pool was created for, so
    // this has to be the family of the context's queue.
    poolInfo.queueFamilyIndex = context.queueFamily;
    vkCreateCommandPool(context.device, &poolInfo, nullptr, &m_Pool);
    VkCommandBufferAllocateInfo allocateInfo =
        MakeVk<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocateInfo.commandPool = m_Pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    vkAllocateCommandBuffers(context.device, &allocateInfo, &m_Handle);
    VkFenceCreateInfo fenceInfo = MakeVk<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    vkCreateFence(context.device, &fenceInfo, nullptr, &m_Fence);
    VkCommandBufferBeginInfo beginInfo = MakeVk<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // The recording is submitted once and then destroyed with its pool, never replayed, and the
    // driver may optimise for that.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(m_Handle, &beginInfo);
    // A pipeline barrier also reaches back over earlier submissions to the same queue, so this one
    // makes the first encoder wait for earlier command buffers without a semaphore.
    RecordFullBarrier(m_Handle);
}

// Cannot run while the GPU still uses the buffer: a submitted one carries the completion thread's
// reference, which is released only after the fence wait and Finish.
CommandBufferVk::~CommandBufferVk()
{
    HazardForget(this); // a buffer dropped without commit
    vkDestroyFence(m_Context.device, m_Fence, nullptr);
    // Destroying the pool frees m_Handle as well, so the handle has no call of its own.
    vkDestroyCommandPool(m_Context.device, m_Pool, nullptr);
}

// The status changes under the mutex, so a thread in WaitFor cannot miss it between its test and
// its sleep. The notify comes after unlocking, so that woken threads do not run straight into a
// held lock. It still touches this object, so the caller must hold a reference. Several threads
// may wait for different statuses, hence notify_all.
void CommandBufferVk::SetStatus(CommandBufferStatus status)
{
    {
        std::lock_guard lock(m_Mutex);
        m_Status = status;
    }
    m_StatusChanged.notify_all();
}

// Reserves a place in the order of execution while the buffer is still being recorded; Commit then
// fills that place instead of appending to the end.
void CommandBufferVk::Enqueue()
{
    // Held across the test, the insertion and the status change, so two threads cannot both find
    // NotEnqueued and insert the buffer twice.
    std::lock_guard order(m_Queue->m_OrderMutex);
    KORVA_FAIL_COND(Status() != CommandBufferStatus::NotEnqueued, "Enqueue: the command buffer '%s' was already enqueued",
                    Label().c_str());
    m_Queue->Enqueue(*this);
    SetStatus(CommandBufferStatus::Enqueued);
}

void CommandBufferVk::Commit()
{
    // Tested before the order lock is taken, because the encoder flag belongs to the recording
    // side and not to the queue. An open encoder may still hold an unrecorded pass, which would be
    // lost if recording ended here.
    KORVA_FAIL_COND(m_EncoderOpen, "Commit: the command buffer '%s' still has an open encoder", Label().c_str());
    std::lock_guard order(m_Queue->m_OrderMutex);
    KORVA_FAIL_COND(m_Committed, "Commit: the command buffer '%s' was already committed", Label().c_str());
    m_Committed = true;
    // A buffer that was never enqueued takes its place at the end now. One that was enqueued
    // earlier keeps the place it has.
    if (Status() == CommandBufferStatus::NotEnqueued)
        m_Queue->Enqueue(*this);
    // Recording has to end before the status says Committed, since SubmitReady submits whatever at
    // the front has that status.
    vkEndCommandBuffer(m_Handle);
    SetStatus(CommandBufferStatus::Committed);
    // May submit nothing, if an uncommitted buffer is ahead, or several, if this one was holding
    // others back.
    m_Queue->SubmitReady();
}

// Hands the recording to Vulkan and then to the completion thread. The three steps after a
// successful submit depend on their order: status first, then the extra reference, then the
// in-flight list.
void CommandBufferVk::Submit()
{
    VkSubmitInfo submitInfo = MakeVk<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &m_Handle;
    VkResult result;
    {
        // Vulkan requires access to a VkQueue to be serialised by the caller. The lock lives in
        // the context because the queue handle does, so the order lock of one CommandQueueVk would
        // not be enough.
        std::lock_guard lock(m_Context.submitMutex);
        result = vkQueueSubmit(m_Context.queue, 1, &submitInfo, m_Fence);
    }
    // Nothing will signal the fence after a failed submit, so the buffer must stay out of the
    // in-flight list, where the completion thread would wait for it without end. Error wakes the
    // threads in WaitFor instead.
    if (result != VK_SUCCESS)
    {
        KORVA_ERROR("Commit: submitting the command buffer '%s' failed (%d)", Label().c_str(), static_cast<int>(result));
        SetStatus(CommandBufferStatus::Error);
        return;
    }
    // Set before the buffer is published to the completion thread. The other way round, a fast GPU
    // could let Finish set Completed first, and this line would then put the status back to
    // Scheduled.
    SetStatus(CommandBufferStatus::Scheduled);
    Retain(); // the completion thread's reference
    {
        std::lock_guard lock(m_Context.completionMutex);
        // Submits under one order lock arrive here in the order they were made, and the completion
        // thread takes them from the front, so handlers run in that order too.
        m_Context.inFlight.push_back(this);
    }
    // The condition also serves waits other than the one for new work, so waking a single thread
    // could pick one that has nothing to do with this change.
    m_Context.completionChanged.notify_all();
}

// Runs on the completion thread after the fence has signalled. The order is the contract:
// conversions fill the destination buffers, the handlers see the finished contents, the retained
// objects are released, and only then is the buffer reported complete.
void CommandBufferVk::Finish()
{
    HazardForget(this); // the GPU is done: the handlers may recycle what it read
    // Comes before the handlers, which may read the converted bytes, and before m_Retained is
    // cleared, because the work uses its destination buffer through a plain pointer that only
    // m_Retained keeps valid.
    for (std::function<void()>& work : m_CompletionWork)
        work();
    m_CompletionWork.clear();
    for (CompletedHandler& handler : m_Handlers)
        handler(*this);
    // Destroys the handlers and with them whatever they captured, instead of leaving that to the
    // command buffer's destructor.
    m_Handlers.clear();
    m_Retained.clear();
    // Last on purpose: WaitUntilCompleted returns only after all handlers have run. A handler must
    // therefore not wait for its own command buffer, since the status it would wait for is set by
    // the thread it blocks.
    SetStatus(CommandBufferStatus::Completed);
}

void CommandBufferVk::AddCompletedHandler(CompletedHandler handler)
{
    // After the commit the completion thread may already be walking the list, so it has to be
    // final by then.
    KORVA_FAIL_COND(m_Committed, "AddCompletedHandler: the command buffer '%s' was already committed", Label().c_str());
    m_Handlers.push_back(std::move(handler));
}

// Blocks until the status reaches the one asked for, but only when the buffer has been submitted
// or has failed. Earlier states are refused with a message, because progress from them depends on
// a call that the waiting thread itself may have to make.
void CommandBufferVk::WaitFor(CommandBufferStatus status, const char* call)
{
    std::unique_lock lock(m_Mutex);
    // A buffer that is not committed, or committed but held back by an uncommitted one, would never get there.
    KORVA_FAIL_COND(m_Status == CommandBufferStatus::NotEnqueued || m_Status == CommandBufferStatus::Enqueued ||
                        m_Status == CommandBufferStatus::Committed,
                    "%s: the command buffer '%s' %s and would never finish", call, Label().c_str(),
                    m_Status == CommandBufferStatus::Committed ? "waits behind an uncommitted command buffer"
                                                               : "is not committed");
    // The numeric comparison relies on the enum listing Scheduled before Completed; a wait for
    // Scheduled on a completed buffer thus returns at once. Error ends either wait, so callers
    // that care about the outcome have to read the status afterwards.
    m_StatusChanged.wait(
        lock, [this, status]
        { return m_Status == CommandBufferStatus::Error || static_cast<int>(m_Status) >= static_cast<int>(status); });
}

bool CommandBufferVk::OpenEncoder(const char* kind)
{
    // After the commit the Vulkan recording has ended and takes no more commands.
    KORVA_FAIL_COND_V(m_Committed, false, "%s: the command buffer '%s' was already committed", kind, Label().c_str());
    KORVA_FAIL_COND_V(m_EncoderOpen, false, "%s: the command buffer '%s' already has an open encoder", kind, Label().c_str());
    m_EncoderOpen = true;
    return true;
}

void CommandBufferVk::CloseEncoder()
{
    // Recorded while the encoder still counts as open, so it lies behind all of that encoder's
    // commands and ahead of the next encoder's first one.
    RecordFullBarrier(m_Handle);
    m_EncoderOpen = false;
}

// A thread-local needs no lock, and a thread can only ask about itself. It stays false on threads
// that never enter RunCompletionLoop.
thread_local bool t_MetalOnCompletionThread = false;

bool IsCompletionThread()
{
    return t_MetalOnCompletionThread;
}

// Body of the completion thread. It takes submitted command buffers in order, waits for each
// fence, finishes the buffer and releases the reference taken in Submit. The mutex is held only
// around the shared lists and flags, never during the fence wait or the handlers.
void RunCompletionLoop(VulkanContext& context)
{
    t_MetalOnCompletionThread = true;
    std::unique_lock lock(context.completionMutex);
    while (true)
    {
        context.completionChanged.wait(lock, [&] { return !context.inFlight.empty() || context.completionStopping; });
        // The wait ends for work or for a stop request, and only an empty list leaves the loop.
        // Buffers still in flight when the stop is requested are therefore finished first.
        if (context.inFlight.empty())
            return;
        // Only looked at here: the buffer stays in the list while the GPU works on it, so the list
        // keeps telling the truth about what is outstanding.
        CommandBufferVk* commandBuffer = context.inFlight.front();
        // The fence wait may be long, and Submit needs this mutex to add further buffers in the
        // meantime.
        lock.unlock();
        commandBuffer->WaitForGpu();
        lock.lock();
        // Completions can be held back: the GPU work is done, but the handlers wait until the flag
        // is cleared and the condition notified. The buffer still counts as in flight during that
        // time.
        context.completionChanged.wait(lock, [&] { return !context.completionsHeld; });
        context.inFlight.pop_front();
        // Changes together with the pop under one lock, so there is no moment at which the list is
        // empty and the flag is false while handlers are still to run. A thread waiting for idle
        // has to test both.
        context.finishing = true;
        lock.unlock();
        // Runs unlocked because handlers may commit further command buffers, and Submit takes
        // completionMutex.
        commandBuffer->Finish();
        // Drops the reference Submit took. It may be the last one, in which case the command
        // buffer and its Vulkan objects are destroyed here, still before `finishing` is cleared.
        commandBuffer->Release();
        lock.lock();
        context.finishing = false;
        context.completionChanged.notify_all();
    }
}

// Records its commands straight into the command buffer as they are called, unlike the render
// encoder, which queues them. A command that fails its checks logs and records nothing, and the
// encoder stays usable. Resources are kept alive by the command buffer, not by the encoder.
class BlitCommandEncoderVk final : public BlitCommandEncoder
{
public:
    explicit BlitCommandEncoderVk(CommandBufferVk& commandBuffer) : m_CommandBuffer(Ref<CommandBufferVk>::Share(&commandBuffer))
    {
    }

    void EndEncoding() override
    {
        // A second call must not reach CloseEncoder: by then another encoder may be open, and its
        // flag would be cleared under it.
        KORVA_FAIL_COND(m_Ended, "EndEncoding: the blit encoder was already ended");
        m_Ended = true;
        m_CommandBuffer->CloseEncoder();
    }

    void CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset, size_t size) override
    {
        // Usable comes first in the condition, so an ended encoder is refused before any argument
        // is looked at.
        KORVA_FAIL_COND(!Usable() || source == nullptr || destination == nullptr, "CopyFromBuffer: no buffer given");
        KORVA_FAIL_COND(!CommandRangeFits(sourceOffset, size, source->Length()) ||
                            !CommandRangeFits(destinationOffset, size, destination->Length()),
                        "CopyFromBuffer: %zu bytes from offset %zu of '%s' (%zu bytes) to offset %zu of '%s' (%zu bytes) "
                        "do not fit",
                        size, sourceOffset, source->Label().c_str(), source->Length(), destinationOffset,
                        destination->Label().c_str(), destination->Length());
        // Vulkan does not allow a copy region of size 0, so an empty copy is accepted and does
        // nothing.
        if (size == 0)
            return;
        // Only the source range is noted for hazard checking, since the registry tracks reads. The
        // destination is merely kept alive.
        m_CommandBuffer->KeepRead(source, sourceOffset, size);
        m_CommandBuffer->Keep(destination);
        const VkBufferCopy region{sourceOffset, destinationOffset, size};
        vkCmdCopyBuffer(m_CommandBuffer->Handle(), static_cast<BufferVk*>(source)->Handle(),
                        static_cast<BufferVk*>(destination)->Handle(), 1, &region);
    }

    void FillBuffer(Buffer* buffer, size_t offset, size_t length, uint8_t value) override
    {
        KORVA_FAIL_COND(!Usable() || buffer == nullptr, "FillBuffer: no buffer given");
        KORVA_FAIL_COND(!CommandRangeFits(offset, length, buffer->Length()),
                        "FillBuffer: %zu bytes at offset %zu do not fit '%s' (%zu bytes)", length, offset,
                        buffer->Label().c_str(), buffer->Length());
        if (length == 0)
            return;
        m_CommandBuffer->Keep(buffer);
        const VkBuffer handle = static_cast<BufferVk*>(buffer)->Handle();
        // vkCmdFillBuffer needs an offset and a size that are multiples of 4. Offset 8 with 12
        // bytes takes this path; offset 6 with 5 bytes goes through the copy below.
        if (offset % 4 == 0 && length % 4 == 0)
        {
            // The multiplication repeats the byte in all four bytes of the word: 0xAB becomes
            // 0xABABABAB.
            vkCmdFillBuffer(m_CommandBuffer->Handle(), handle, offset, length, value * 0x01010101u);
            return;
        }
        // Vulkan fills only whole words; other ranges copy from a source the command buffer keeps alive.
        auto* source = new BufferVk(*GetVulkanContext(), length, StorageMode::Shared);
        // Owns the new buffer from here on, so the return for a failed allocation frees it.
        Ref<Buffer> sourceRef = Ref<Buffer>::Adopt(source);
        KORVA_FAIL_COND(!source->IsValid(), "FillBuffer: could not allocate %zu bytes", length);
        std::memset(source->Contents(), value, length);
        // sourceRef ends with this call, long before the GPU reads the buffer; the command
        // buffer's own reference carries it to completion.
        m_CommandBuffer->Keep(source);
        const VkBufferCopy region{0, offset, length};
        vkCmdCopyBuffer(m_CommandBuffer->Handle(), source->Handle(), handle, 1, &region);
    }

    // Computes the whole level's size and leaves the checks to CopyFromTextureRegion. The shift is
    // capped at 31 because shifting a 32-bit value by 32 or more is undefined; a level that is out
    // of range is refused there. A texture 640 wide has 80 pixels at level 3, and the size never
    // falls below 1.
    void CopyFromTexture(Texture* source, uint32_t slice, uint32_t level, Buffer* destination, size_t destinationOffset,
                         size_t bytesPerRow) override
    {
        // Checked here as well because the descriptor is read before the shared checks run.
        KORVA_FAIL_COND(source == nullptr, "CopyFromTexture: no texture or buffer");
        const TextureDescriptor& descriptor = source->Descriptor();
        const Region whole{0, 0, std::max(descriptor.width >> std::min(level, 31u), 1u),
                           std::max(descriptor.height >> std::min(level, 31u), 1u)};
        CopyFromTextureRegion(source, slice, level, whole, destination, destinationOffset, bytesPerRow);
    }

    // Validates the region, then records one image-to-buffer copy. Formats stored as they are go
    // straight into the destination; those stored in another texel layout go to a staging buffer
    // and are converted on the CPU when the command buffer finishes.
    void CopyFromTextureRegion(Texture* source, uint32_t slice, uint32_t level, const Region& region, Buffer* destination,
                               size_t destinationOffset, size_t bytesPerRow) override
    {
        KORVA_FAIL_COND(!Usable() || source == nullptr || destination == nullptr, "CopyFromTexture: no texture or buffer");
        const TextureDescriptor& descriptor = source->Descriptor();
        // The level is tested first, so SlicesOfLevel is asked only about a level that exists. For
        // a volume the slice is a plane of that level.
        KORVA_FAIL_COND(level >= descriptor.mipmapLevelCount || slice >= descriptor.SlicesOfLevel(level),
                        "CopyFromTexture: slice %u, level %u outside '%s'", slice, level, source->Label().c_str());
        KORVA_FAIL_COND(descriptor.sampleCount > 1, "CopyFromTexture: '%s' is multisampled: resolve it first",
                        source->Label().c_str());
        KORVA_FAIL_COND(descriptor.storage == StorageMode::Memoryless, "CopyFromTexture: '%s' is memoryless",
                        source->Label().c_str());
        KORVA_FAIL_COND(!RegionFits(descriptor, level, region),
                        "CopyFromTexture: region (%u, %u, %u x %u) outside level %u of '%s'", region.x, region.y, region.width,
                        region.height, level, source->Label().c_str());
        // Emulated block formats are stored decoded: their blocks no longer exist to be read.
        KORVA_FAIL_COND(IsCompressedFormat(descriptor.format), "CopyFromTexture: '%s' is block-compressed",
                        source->Label().c_str());
        const size_t pixelBytes = BytesPerPixel(descriptor.format);
        // Vulkan takes the row pitch in texels, not bytes, so it must be a whole number of pixels
        // as well as long enough for one row.
        KORVA_FAIL_COND(bytesPerRow < region.width * pixelBytes || bytesPerRow % pixelBytes != 0,
                        "CopyFromTexture: %zu bytes per row for %u pixels of %zu bytes", bytesPerRow, region.width, pixelBytes);
        // The last row needs only its pixels, not the full pitch. A region of 10 x 3 pixels of 4
        // bytes with 64 bytes per row takes 64 x 2 + 40 = 168 bytes. RegionFits has refused a
        // height of 0, so the subtraction cannot wrap.
        const size_t size = bytesPerRow * (region.height - 1) + region.width * pixelBytes;
        KORVA_FAIL_COND(!CommandRangeFits(destinationOffset, size, destination->Length()),
                        "CopyFromTexture: %zu bytes at offset %zu do not fit '%s' (%zu bytes)", size, destinationOffset,
                        destination->Label().c_str(), destination->Length());
        m_CommandBuffer->Keep(source);
        m_CommandBuffer->Keep(destination);
        // Translates the caller's slice and level into the image's own coordinates: a mip level,
        // an array layer and a z offset, so layered textures and volumes share the code below.
        const ImageSliceVk where = static_cast<TextureVk*>(source)->Where(slice, level);
        VkBufferImageCopy copy{};
        copy.bufferOffset = destinationOffset;
        // 256 bytes per row of 4-byte pixels become 64 texels; the remainder was ruled out above.
        copy.bufferRowLength = static_cast<uint32_t>(bytesPerRow / pixelBytes);
        copy.imageSubresource = {ImageAspect(descriptor.format), where.level, where.layer, 1};
        copy.imageOffset = {static_cast<int32_t>(region.x), static_cast<int32_t>(region.y), where.z};
        copy.imageExtent = {region.width, region.height, 1};
        VkBuffer target = static_cast<BufferVk*>(destination)->Handle();
        // A non-zero size means that the image holds texels of that size instead of the format's
        // own, so a plain copy would give the caller the wrong layout.
        if (const size_t storedBytes = ConvertedStorageBytes(descriptor.format); storedBytes != 0)
        {
            // The stored texels go to a staging buffer and are converted into the destination on completion.
            KORVA_FAIL_COND(destination->Contents() == nullptr,
                            "CopyFromTexture: '%s' has %s and is read only into shared buffers", source->Label().c_str(),
                            IsExtendedRangeFormat(descriptor.format) ? "an extended-range format" : "a widened format");
            // Sized for tightly packed rows. The width is widened to size_t before multiplying, so
            // the product is not computed in 32 bits.
            Ref<Buffer> staging = Ref<Buffer>::Adopt(
                new BufferVk(*GetVulkanContext(), size_t{region.width} * region.height * storedBytes, StorageMode::Shared));
            KORVA_FAIL_COND(!static_cast<BufferVk*>(staging.Get())->IsValid(), "CopyFromTexture: no staging memory");
            m_CommandBuffer->Keep(staging.Get());
            // Replaces the caller's offset and pitch, which describe the destination; in the
            // staging buffer the rows start at 0 and follow each other without gaps.
            copy.bufferOffset = 0;
            copy.bufferRowLength = region.width;
            target = static_cast<BufferVk*>(staging.Get())->Handle();
            // The closure holds the staging buffer by reference count but the destination as a
            // plain pointer. That is valid because m_CommandBuffer keeps the destination and
            // Finish runs this work before it releases what it kept.
            m_CommandBuffer->AddCompletionWork(
                [format = descriptor.format, staging, destination, destinationOffset, bytesPerRow, region]()
                {
                    // Reads tight rows and writes them with the caller's offset and pitch, which
                    // the size check above covers.
                    ConvertFromStorage(format, staging->Contents(), region.width, region.height,
                                       static_cast<uint8_t*>(destination->Contents()) + destinationOffset, bytesPerRow);
                });
        }
        // Images are used in the general layout by all the commands here, so no layout transition
        // surrounds the copy.
        vkCmdCopyImageToBuffer(m_CommandBuffer->Handle(), static_cast<TextureVk*>(source)->Image(), VK_IMAGE_LAYOUT_GENERAL,
                               target, 1, &copy);
    }

    // Fills the levels from 1 up, each by a filtered blit from the one above, for all array layers
    // at once. Level 0 must already hold the image; a texture with a single level records nothing.
    void GenerateMipmaps(Texture* texture) override
    {
        KORVA_FAIL_COND(!Usable() || texture == nullptr, "GenerateMipmaps: no texture");
        const TextureDescriptor& descriptor = texture->Descriptor();
        KORVA_FAIL_COND(IsCompressedFormat(descriptor.format), "GenerateMipmaps: '%s' is block-compressed",
                        texture->Label().c_str());
        // Vulkan allows linear filtering in a blit only for formats that can be filtered, which
        // integer formats cannot.
        KORVA_FAIL_COND(IsUnsignedIntegerFormat(descriptor.format), "GenerateMipmaps: '%s' has an integer format",
                        texture->Label().c_str());
        m_CommandBuffer->Keep(texture);
        const VkImage image = static_cast<TextureVk*>(texture)->Image();
        const VkCommandBuffer commands = m_CommandBuffer->Handle();
        for (uint32_t level = 1; level < descriptor.mipmapLevelCount; ++level)
        {
            // Each level reads the one written just before.
            VkMemoryBarrier barrier = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            // Transfer to transfer is enough here, as blits run in the transfer stage. Work of
            // earlier encoders is already covered by their closing barrier.
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0,
                                 nullptr, 0, nullptr);
            VkImageBlit blit{};
            const ImageSliceVk above = static_cast<TextureVk*>(texture)->Where(0, level - 1);
            const ImageSliceVk below = static_cast<TextureVk*>(texture)->Where(0, level);
            // The layer count spans all slices of an array, so one blit per level serves every
            // layer.
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, above.level, above.layer, descriptor.SliceCount()};
            // A volume's level filters the planes of the level above as well.
            const auto planes = [&descriptor](uint32_t of)
            { return static_cast<int32_t>(descriptor.textureType == TextureType::Type3D ? descriptor.SlicesOfLevel(of) : 1u); };
            // The first corner stays at zero from the initialisation, so only the far corner is
            // set. For a 100 x 30 texture at level 2 the blit goes from 50 x 15 to 25 x 7; once a
            // side reaches 1 it stays there.
            blit.srcOffsets[1] = {static_cast<int32_t>(std::max(descriptor.width >> (level - 1), 1u)),
                                  static_cast<int32_t>(std::max(descriptor.height >> (level - 1), 1u)), planes(level - 1)};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, below.level, below.layer, descriptor.SliceCount()};
            blit.dstOffsets[1] = {static_cast<int32_t>(std::max(descriptor.width >> level, 1u)),
                                  static_cast<int32_t>(std::max(descriptor.height >> level, 1u)), planes(level)};
            vkCmdBlitImage(commands, image, VK_IMAGE_LAYOUT_GENERAL, image, VK_IMAGE_LAYOUT_GENERAL, 1, &blit, VK_FILTER_LINEAR);
        }
    }

    // Copies texels bit for bit, without conversion. The checks therefore demand the same texel
    // size and the same kind of storage on both sides. The region is clamped for block formats,
    // validated on both sides, and only then recorded.
    void CopyTextureToTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& region,
                              Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                              uint32_t destinationY) override
    {
        KORVA_FAIL_COND(!Usable() || source == nullptr || destination == nullptr, "CopyTextureToTexture: no texture");
        const TextureDescriptor& from = source->Descriptor();
        const TextureDescriptor& to = destination->Descriptor();
        KORVA_FAIL_COND(from.sampleCount > 1 || to.sampleCount > 1, "CopyTextureToTexture: '%s' or '%s' is multisampled",
                        source->Label().c_str(), destination->Label().c_str());
        KORVA_FAIL_COND((IsCompressedFormat(from.format) || IsCompressedFormat(to.format)) && from.format != to.format,
                        "CopyTextureToTexture: '%s' and '%s' are not of one compressed format", source->Label().c_str(),
                        destination->Label().c_str());
        // Equal size alone is not enough: two formats may have the same texel size for the caller
        // while one of them is stored in a converted form, and a raw copy would mix the two up.
        KORVA_FAIL_COND(BytesPerPixel(from.format) != BytesPerPixel(to.format) ||
                            ConvertedStorageBytes(from.format) != ConvertedStorageBytes(to.format) ||
                            IsExtendedRangeFormat(from.format) != IsExtendedRangeFormat(to.format),
                        "CopyTextureToTexture: '%s' and '%s' differ in texel size or storage", source->Label().c_str(),
                        destination->Label().c_str());
        KORVA_FAIL_COND(sourceLevel >= from.mipmapLevelCount || sourceSlice >= from.SlicesOfLevel(sourceLevel) ||
                            destinationLevel >= to.mipmapLevelCount || destinationSlice >= to.SlicesOfLevel(destinationLevel),
                        "CopyTextureToTexture: a slice or level outside '%s' or '%s'", source->Label().c_str(),
                        destination->Label().c_str());
        // Block-compressed regions come in whole blocks: one that a level's edge cuts short is clamped to the edge on
        // both sides, as the platform does for levels smaller than a block.
        Region clamped = region;
        // The same size at the destination's position, so that both sides go through the same
        // clamping and range checks.
        Region target{destinationX, destinationY, region.width, region.height};
        if (IsCompressedFormat(from.format))
        {
            const PixelFormatBlock block = BlockOf(from.format);
            ClampToLevelEdge(from, sourceLevel, block, clamped);
            ClampToLevelEdge(to, destinationLevel, block, target);
            // A VkImageCopy has a single extent for both sides, so the smaller one counts. With
            // blocks of 4, a source cut from 4 to 2 at its edge and a destination with room for 4
            // copy a width of 2.
            clamped.width = target.width = std::min(clamped.width, target.width);
            clamped.height = target.height = std::min(clamped.height, target.height);
        }
        // Comes after the clamping, so a block that only hangs over the edge passes, while a
        // region that is really outside is refused.
        KORVA_FAIL_COND(!RegionFits(from, sourceLevel, clamped) || !RegionFits(to, destinationLevel, target),
                        "CopyTextureToTexture: a %u x %u region does not fit '%s' at (%u, %u) and '%s' at (%u, %u)", region.width,
                        region.height, source->Label().c_str(), region.x, region.y, destination->Label().c_str(), destinationX,
                        destinationY);
        m_CommandBuffer->Keep(source);
        m_CommandBuffer->Keep(destination);
        auto* sourceVk = static_cast<TextureVk*>(source);
        auto* destinationVk = static_cast<TextureVk*>(destination);
        const ImageSliceVk sourceWhere = sourceVk->Where(sourceSlice, sourceLevel);
        const ImageSliceVk destinationWhere = destinationVk->Where(destinationSlice, destinationLevel);
        VkImageCopy copy{};
        copy.srcSubresource = {ImageAspect(from.format), sourceWhere.level, sourceWhere.layer, 1};
        copy.srcOffset = {static_cast<int32_t>(region.x), static_cast<int32_t>(region.y), sourceWhere.z};
        copy.dstSubresource = {ImageAspect(to.format), destinationWhere.level, destinationWhere.layer, 1};
        copy.dstOffset = {static_cast<int32_t>(destinationX), static_cast<int32_t>(destinationY), destinationWhere.z};
        // Clamping shortens the size only and never moves the origin, which is why the offsets
        // above can use the caller's values.
        copy.extent = {clamped.width, clamped.height, 1};
        // Two depth formats can pass the texel size test and still be different Vulkan formats;
        // vkCmdCopyImage does not accept such a pair.
        if (IsDepthFormat(from.format) && IsDepthFormat(to.format) && sourceVk->ImageFormat() != destinationVk->ImageFormat())
        {
            CopyDepthThroughBuffer(*sourceVk, *destinationVk, copy);
            return;
        }
        vkCmdCopyImage(m_CommandBuffer->Handle(), sourceVk->Image(), VK_IMAGE_LAYOUT_GENERAL, destinationVk->Image(),
                       VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    }

private:
    /// Vulkan copies between depth images of one format only: depth between a depth-only and a combined image goes
    /// through a buffer the command buffer keeps.
    void CopyDepthThroughBuffer(TextureVk& source, TextureVk& destination, const VkImageCopy& copy)
    {
        // Four bytes per texel hold the depth aspect as Vulkan writes it to a buffer, without any
        // stencil bits. The CPU never looks at the data, so the storage is private.
        auto staging = Ref<BufferVk>::Adopt(
            new BufferVk(*GetVulkanContext(), size_t{copy.extent.width} * copy.extent.height * 4, StorageMode::Private));
        KORVA_FAIL_COND(!staging->IsValid(), "CopyTextureToTexture: no staging memory");
        m_CommandBuffer->Keep(staging.Get());
        VkBufferImageCopy out{};
        out.imageSubresource = copy.srcSubresource;
        out.imageOffset = copy.srcOffset;
        out.imageExtent = copy.extent;
        // Starts from the outgoing copy, so buffer layout and extent agree on both ways. The
        // buffer's row length and height stay 0, which means tightly packed.
        VkBufferImageCopy in = out;
        in.imageSubresource = copy.dstSubresource;
        in.imageOffset = copy.dstOffset;
        const VkCommandBuffer commands = m_CommandBuffer->Handle();
        vkCmdCopyImageToBuffer(commands, source.Image(), VK_IMAGE_LAYOUT_GENERAL, staging->Handle(), 1, &out);
        VkMemoryBarrier barrier = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        // The second copy reads what the first one wrote, and Vulkan does not order two transfers
        // on its own.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr,
                             0, nullptr);
        vkCmdCopyBufferToImage(commands, staging->Handle(), destination.Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &in);
    }

    /// Shortens a region that runs past the level's right or bottom edge by less than a block to end at the edge.
    static void ClampToLevelEdge(const TextureDescriptor& descriptor, uint32_t level, const PixelFormatBlock& block,
                                 Region& region)
    {
        // With blocks of 4 and a level 10 wide, a region at x = 8 of width 4 overhangs by 2 and is
        // cut to 2. At width 8 it overhangs by 6, more than a block, and is left as it is for
        // RegionFits to refuse. A region that starts at or past the edge is not touched either.
        const uint32_t width = std::max(descriptor.width >> std::min(level, 31u), 1u);
        const uint32_t height = std::max(descriptor.height >> std::min(level, 31u), 1u);
        if (region.x < width && region.width > width - region.x && region.width - (width - region.x) < block.width)
            region.width = width - region.x;
        if (region.y < height && region.height > height - region.y && region.height - (height - region.y) < block.height)
            region.height = height - region.y;
    }

    // Compares by subtraction after testing the origin, so x + width cannot wrap. Empty regions
    // are refused, which the size calculation in CopyFromTextureRegion relies on.
    static bool RegionFits(const TextureDescriptor& descriptor, uint32_t level, const Region& region)
    {
        const uint32_t width = std::max(descriptor.width >> std::min(level, 31u), 1u);
        const uint32_t height = std::max(descriptor.height >> std::min(level, 31u), 1u);
        return region.width > 0 && region.height > 0 && region.x <= width && region.width <= width - region.x &&
               region.y <= height && region.height <= height - region.y;
    }

    // Logs its own reason, so a command that arrives after the end can be told apart from one with
    // bad arguments.
    bool Usable() const
    {
        KORVA_FAIL_COND_V(m_Ended, false, "blit command after EndEncoding");
        return true;
    }

    Ref<CommandBufferVk> m_CommandBuffer;
    bool m_Ended = false;
};

// The pass is recorded at EndEncoding, once deferred store actions are known.
class RenderCommandEncoderVk final : public RenderCommandEncoder
{
public:
    /// `ofParallel`: a sub-encoder of a parallel render encoder, whose EndEncoding only ends the encoding; the
    /// parallel encoder records its pass (RecordPass) with the load and store actions of its place in the pass.
    RenderCommandEncoderVk(CommandBufferVk& commandBuffer, VulkanContext& context, const RenderPassDescriptor& descriptor,
                           bool ofParallel = false)
        : m_CommandBuffer(Ref<CommandBufferVk>::Share(&commandBuffer)), m_Context(context), m_Descriptor(descriptor),
          m_OfParallel(ofParallel), m_Pools(Ref<DescriptorPoolsVk>::Adopt(new DescriptorPoolsVk(context)))
    {
        // The last colour attachment with a texture decides the extent, as it does in RecordPass.
        // Together the two give the default viewport and scissor the size of the render area.
        for (const RenderPassColorAttachment& color : m_Descriptor.colorAttachments)
            if (color.texture)
            {
                m_Extent.width = std::max(color.texture->Descriptor().width >> color.level, 1u);
                m_Extent.height = std::max(color.texture->Descriptor().height >> color.level, 1u);
            }
        const RenderPassDepthAttachment& depth = m_Descriptor.depthAttachment;
        // Sizes are at least 1, so a width of 0 means that no colour attachment was found.
        if (m_Extent.width == 0 && depth.texture)
        {
            m_Extent.width = std::max(depth.texture->Descriptor().width >> depth.level, 1u);
            m_Extent.height = std::max(depth.texture->Descriptor().height >> depth.level, 1u);
        }
        // Pipelines need another variant when the pass has depth but no stencil aspect. The answer
        // depends on the image as it is now, and BeginPass may have just added a stencil aspect to
        // it, so the encoder has to be created after BeginPass.
        m_DepthOnlyPass = depth.texture && !m_Descriptor.stencilAttachment.texture &&
                          !static_cast<TextureVk*>(depth.texture.Get())->HasStencilAspect();
        // Descriptor sets from these pools are read by the GPU after the encoder is gone, so the
        // command buffer holds the pools until it completes.
        m_CommandBuffer->Keep(m_Pools.Get());
    }

    // The setters only store state on the CPU. RecordDraw turns the state as it is at that moment
    // into a queued command, so a later change affects later draws only.
    void SetRenderPipelineState(RenderPipelineState* state) override
    {
        m_Pipeline = Ref<RenderPipelineStateVk>::Share(static_cast<RenderPipelineStateVk*>(state));
    }
    void SetVertexBuffer(Buffer* buffer, size_t offset, int index, size_t readLength) override
    {
        // Calls are counted by kind: single buffers, ranges, and changes of the offset alone. The
        // count goes up even if the index is then refused.
        ++m_BufferCalls.buffers;
        SetStageBuffer(0, buffer, offset, index, readLength);
    }
    void SetVertexBufferOffset(size_t offset, int index) override { SetStageBufferOffset(0, offset, index); }
    void SetFragmentBuffer(Buffer* buffer, size_t offset, int index, size_t readLength) override
    {
        ++m_BufferCalls.buffers;
        SetStageBuffer(1, buffer, offset, index, readLength);
    }
    void SetFragmentBufferOffset(size_t offset, int index) override { SetStageBufferOffset(1, offset, index); }
    void SetVertexBuffers(Buffer* const* buffers, const size_t* offsets, const size_t* readLengths, int first, int count) override
    {
        // One call for the whole range, however many slots it fills; SetStageBuffer does not
        // count, so the slots are not counted a second time.
        ++m_BufferCalls.ranges;
        for (int i = 0; i < count; ++i)
            SetStageBuffer(0, buffers[i], offsets[i], first + i, readLengths[i]);
    }
    void SetFragmentBuffers(Buffer* const* buffers, const size_t* offsets, const size_t* readLengths, int first,
                            int count) override
    {
        ++m_BufferCalls.ranges;
        for (int i = 0; i < count; ++i)
            SetStageBuffer(1, buffers[i], offsets[i], first + i, readLengths[i]);
    }
    BufferCallCounts BufferCalls() const override { return m_BufferCalls; }
    void SetVertexTexture(Texture* texture, int index) override { SetStageTexture(0, texture, index); }
    void SetFragmentTexture(Texture* texture, int index) override { SetStageTexture(1, texture, index); }
    void SetVertexSamplerState(SamplerState* sampler, int index) override { SetStageSampler(0, sampler, index); }
    void SetFragmentSamplerState(SamplerState* sampler, int index) override { SetStageSampler(1, sampler, index); }
    void SetVertexTextures(Texture* const* textures, int first, int count) override
    {
        for (int i = 0; i < count; ++i)
            SetStageTexture(0, textures[i], first + i);
    }
    void SetFragmentTextures(Texture* const* textures, int first, int count) override
    {
        for (int i = 0; i < count; ++i)
            SetStageTexture(1, textures[i], first + i);
    }
    void SetVertexSamplerStates(SamplerState* const* samplers, int first, int count) override
    {
        for (int i = 0; i < count; ++i)
            SetStageSampler(0, samplers[i], first + i);
    }
    void SetFragmentSamplerStates(SamplerState* const* samplers, int first, int count) override
    {
        for (int i = 0; i < count; ++i)
            SetStageSampler(1, samplers[i], first + i);
    }
    void SetViewport(const Viewport& viewport) override
    {
        m_Viewport = viewport;
        // Tells a viewport that was set from none at all; without one, RecordDraw uses the whole
        // attachment.
        m_HasViewport = true;
    }
    void SetScissorRect(const ScissorRect& rect) override
    {
        m_Scissor = rect;
        // Works like the viewport's flag: without a rectangle the draws cover the whole
        // attachment.
        m_HasScissor = true;
    }
    void SetCullMode(CullMode mode) override { m_CullMode = mode; }
    void SetFrontFacingWinding(Winding winding) override { m_Winding = winding; }
    void SetDepthBias(float depthBias, float slopeScale, float clamp) override
    {
        // Stored in the caller's order. Vulkan takes constant, clamp and slope instead; RecordDraw
        // rearranges them.
        m_DepthBias = depthBias;
        m_DepthBiasSlope = slopeScale;
        m_DepthBiasClamp = clamp;
    }
    void SetTriangleFillMode(TriangleFillMode mode) override { m_FillMode = mode; }
    void SetDepthClipMode(DepthClipMode mode) override { m_DepthClipMode = mode; }
    void SetDepthStencilState(DepthStencilState* state) override { m_DepthStencil = Ref<DepthStencilState>::Share(state); }
    void SetStencilReferenceValue(uint32_t value) override { m_StencilReference = value; }
    void DrawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount) override
    {
        const uint32_t first = static_cast<uint32_t>(vertexStart);
        const uint32_t count = static_cast<uint32_t>(vertexCount);
        const uint32_t instances = static_cast<uint32_t>(instanceCount);
        // Captures numbers only. The closure runs much later, in RecordPass, when the encoder's
        // state may have changed and the arguments of this call are gone.
        RecordDraw(type, [first, count, instances](VkCommandBuffer handle) { vkCmdDraw(handle, count, instances, first, 0); });
    }
    void DrawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType, Buffer* indexBuffer,
                               size_t indexBufferOffset, size_t instanceCount, int32_t baseVertex) override
    {
        KORVA_FAIL_COND(indexBuffer == nullptr, "DrawIndexedPrimitives: no index buffer");
        const size_t indexSize = indexType == IndexType::UInt16 ? 2 : 4;
        // Checks bytes, not indices: 36 indices of 2 bytes at offset 128 need a buffer of at least
        // 200 bytes.
        KORVA_FAIL_COND(!CommandRangeFits(indexBufferOffset, indexCount * indexSize, indexBuffer->Length()),
                        "DrawIndexedPrimitives: %zu indices at offset %zu outside index buffer '%s'", indexCount,
                        indexBufferOffset, indexBuffer->Label().c_str());
        // The closure below stores the bare Vulkan handle, so the command buffer has to keep the
        // buffer object behind it alive.
        m_CommandBuffer->KeepRead(indexBuffer, indexBufferOffset, indexCount * indexSize);
        const VkBuffer handle = static_cast<BufferVk*>(indexBuffer)->Handle();
        const VkIndexType vkType = indexType == IndexType::UInt16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
        const uint32_t count = static_cast<uint32_t>(indexCount);
        const uint32_t instances = static_cast<uint32_t>(instanceCount);
        RecordDraw(type,
                   [handle, indexBufferOffset, vkType, count, instances, baseVertex](VkCommandBuffer commands)
                   {
                       vkCmdBindIndexBuffer(commands, handle, indexBufferOffset, vkType);
                       // The first index is 0 because the offset is already part of the index
                       // buffer binding.
                       vkCmdDrawIndexed(commands, count, instances, 0, baseVertex, 0);
                   });
    }
    void DrawPrimitivesIndirect(PrimitiveType type, Buffer* indirectBuffer, size_t indirectBufferOffset) override
    {
        // One VkDrawIndirectCommand is four 32-bit values, 16 bytes. The GPU reads them when the
        // draw executes, so their contents cannot be checked here.
        KORVA_FAIL_COND(indirectBuffer == nullptr || !CommandRangeFits(indirectBufferOffset, 16, indirectBuffer->Length()),
                        "DrawPrimitivesIndirect: no 16 bytes of arguments at offset %zu", indirectBufferOffset);
        m_CommandBuffer->KeepRead(indirectBuffer, indirectBufferOffset, 16);
        const VkBuffer arguments = static_cast<BufferVk*>(indirectBuffer)->Handle();
        RecordDraw(type, [arguments, indirectBufferOffset](VkCommandBuffer commands)
                   { vkCmdDrawIndirect(commands, arguments, indirectBufferOffset, 1, 16); });
    }
    void DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer* indexBuffer, size_t indexBufferOffset,
                                       Buffer* indirectBuffer, size_t indirectBufferOffset) override
    {
        KORVA_FAIL_COND(indexBuffer == nullptr, "DrawIndexedPrimitivesIndirect: no index buffer");
        // One VkDrawIndexedIndirectCommand is five 32-bit values, 20 bytes.
        KORVA_FAIL_COND(indirectBuffer == nullptr || !CommandRangeFits(indirectBufferOffset, 20, indirectBuffer->Length()),
                        "DrawIndexedPrimitivesIndirect: no 20 bytes of arguments at offset %zu", indirectBufferOffset);
        // The arguments decide which indices are read: the whole index buffer after the offset may be.
        m_CommandBuffer->KeepRead(indexBuffer, indexBufferOffset,
                                  indexBuffer->Length() - std::min(indexBufferOffset, indexBuffer->Length()));
        m_CommandBuffer->KeepRead(indirectBuffer, indirectBufferOffset, 20);
        VkBuffer indices = static_cast<BufferVk*>(indexBuffer)->Handle();
        size_t indicesAt = indexBufferOffset;
        if (indexBufferOffset != 0)
        {
            // lavapipe draws indexed indirect draws from the start of the index buffer, whatever the bound offset:
            // the indices after the offset are copied to the start of a buffer of their own before the pass.
            const size_t length = indexBuffer->Length() - std::min(indexBufferOffset, indexBuffer->Length());
            // At least 4 bytes, because a Vulkan buffer cannot have size 0 and an offset at the
            // end of the index buffer leaves a length of 0.
            auto copy = Ref<BufferVk>::Adopt(new BufferVk(m_Context, std::max<size_t>(length, 4), StorageMode::Private));
            KORVA_FAIL_COND(!copy->IsValid(), "DrawIndexedPrimitivesIndirect: no memory for %zu bytes of indices", length);
            m_CommandBuffer->Keep(copy.Get());
            const VkBuffer from = indices;
            const VkBuffer to = copy->Handle();
            // Transfers cannot be recorded inside a rendering pass, so the copy is queued
            // separately and RecordPass runs it first. For offset 12 in a buffer of 100 bytes, 88
            // bytes move to the start of the new buffer. It copies what the buffer holds when the
            // GPU gets there, not what it holds now.
            m_BeforePass.push_back(
                [from, to, indexBufferOffset, length](VkCommandBuffer commands)
                {
                    const VkBufferCopy region{indexBufferOffset, 0, length};
                    if (length != 0)
                        vkCmdCopyBuffer(commands, from, to, 1, &region);
                });
            // From here on the draw refers to the copy, whose first index is at 0.
            indices = to;
            indicesAt = 0;
        }
        const VkBuffer arguments = static_cast<BufferVk*>(indirectBuffer)->Handle();
        const VkIndexType vkType = indexType == IndexType::UInt16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
        RecordDraw(type,
                   [indices, indicesAt, vkType, arguments, indirectBufferOffset](VkCommandBuffer commands)
                   {
                       vkCmdBindIndexBuffer(commands, indices, indicesAt, vkType);
                       vkCmdDrawIndexedIndirect(commands, arguments, indirectBufferOffset, 1, 20);
                   });
    }
    void SetTessellationFactorBuffer(Buffer* buffer, size_t offset, size_t instanceStride) override
    {
        // The offset and the stride reach the shader as counts of 32-bit words, so a value that is
        // not a multiple of 4 would be rounded down to the wrong place.
        KORVA_FAIL_COND(offset % 4 != 0 || instanceStride % 4 != 0,
                        "SetTessellationFactorBuffer: offset %zu and instance stride %zu must be multiples of 4", offset,
                        instanceStride);
        m_Factors.buffer = Ref<Buffer>::Share(buffer);
        m_Factors.offset = offset;
        m_FactorInstanceStride = instanceStride;
    }
    // Draws patches as a non-indexed draw with a patch-list topology. Factors and per-patch data
    // are not fetched as vertex input: the tessellation control stage reads them from storage
    // buffers, at places given by push constants. All ranges are checked here, before RecordDraw
    // binds anything.
    void DrawPatches(size_t numberOfPatchControlPoints, size_t patchStart, size_t patchCount, Buffer* patchIndexBuffer,
                     size_t patchIndexBufferOffset, size_t instanceCount, size_t baseInstance) override
    {
        (void)patchIndexBufferOffset;
        KORVA_FAIL_COND(patchIndexBuffer != nullptr, "DrawPatches: patch index buffers are not modelled");
        // RecordDraw makes the same test, but the pipeline is already needed here to find the
        // function and the step modes.
        KORVA_FAIL_COND(!m_Pipeline, "Draw: no render pipeline state is set");
        const Function& function = *m_Pipeline->Descriptor().vertexFunction;
        // A function without a declared patch type has no control point count to compare with, so
        // it passes.
        KORVA_FAIL_COND(function.PatchType() != PatchType::None &&
                            numberOfPatchControlPoints != function.PatchControlPointCount(),
                        "DrawPatches: %zu control points, but function '%s' takes %u", numberOfPatchControlPoints,
                        function.Name().c_str(), function.PatchControlPointCount());
        KORVA_FAIL_COND(!m_Factors.buffer, "DrawPatches: no tessellation factor buffer is set");
        const size_t factorSize = function.PatchType() == PatchType::Quad ? 12 : 8;
        // A count of 0 is taken as 1, both for the draw and for the size below, where instances -
        // 1 would otherwise wrap around.
        const size_t instances = std::max<size_t>(instanceCount, 1);
        // The factors read reach the last instance's record (when they step per instance) and in it the last patch's
        // (when they step per patch).
        const TessellationFactorStepFunction step = m_Pipeline->Descriptor().tessellationFactorStepFunction;
        // Quads with a record of 12 bytes, 3 instances, a stride of 480, patchStart 2 and
        // patchCount 8, stepping both ways, need 2 x 480 + 10 x 12 = 1080 bytes. Without the
        // instance step it is 120, and with neither step a single record of 12.
        const size_t factorBytes = (TessellationFactorsStepPerInstance(step) ? (instances - 1) * m_FactorInstanceStride : 0) +
                                   (TessellationFactorsStepPerPatch(step) ? patchStart + patchCount : 1) * factorSize;
        KORVA_FAIL_COND(!CommandRangeFits(m_Factors.offset, factorBytes, m_Factors.buffer->Length()),
                        "DrawPatches: %zu bytes of factors at offset %zu outside buffer '%s'", factorBytes, m_Factors.offset,
                        m_Factors.buffer->Label().c_str());
        // Stored for RecordDraw, which notes this range as read; the descriptor itself covers the
        // whole buffer.
        m_Factors.readLength = factorBytes;
        // Per-patch stage input: patch p of the draw reads the element at p x stride of its buffer, as every
        // instance does.
        m_PatchData = {};
        // A negative index means that the pipeline takes no per-patch input. m_PatchData then
        // stays empty, so nothing is bound for it and its offset counts as 0.
        if (const int index = m_Pipeline->PatchDataBufferIndex(); index >= 0)
        {
            const BoundBuffer& bound = m_Buffers[0][index];
            KORVA_FAIL_COND(!bound.buffer, "DrawPatches: the pipeline '%s' reads patch data from buffer %d, which is not set",
                            m_Pipeline->Descriptor().label.c_str(), index);
            KORVA_FAIL_COND(bound.offset % 4 != 0, "DrawPatches: patch data at offset %zu of buffer '%s', not a multiple of 4",
                            bound.offset, bound.buffer->Label().c_str());
            // Counted from the binding's offset and independent of the instances: patchStart 2 and
            // patchCount 8 with a stride of 32 reach 320 bytes.
            const size_t patchBytes = (patchStart + patchCount) * m_Pipeline->PatchDataStride();
            KORVA_FAIL_COND(patchBytes > bound.ReadSize(),
                            "DrawPatches: %zu bytes of patch data at offset %zu outside buffer '%s'", patchBytes, bound.offset,
                            bound.buffer->Label().c_str());
            // A copy of the slot, so the read length set on the next line does not alter the
            // binding that ordinary draws use.
            m_PatchData = bound;
            m_PatchData.readLength = patchBytes;
        }
        // Offsets and the stride are passed in 32-bit words: a factor offset of 256 bytes becomes
        // 64. The multiple-of-4 checks above make these divisions exact.
        const PatchDrawConstantsVk constants{static_cast<uint32_t>(m_Factors.offset / 4),
                                             static_cast<uint32_t>(m_FactorInstanceStride / 4), static_cast<uint32_t>(patchStart),
                                             static_cast<uint32_t>(baseInstance), static_cast<uint32_t>(m_PatchData.offset / 4)};
        const uint32_t points = static_cast<uint32_t>(numberOfPatchControlPoints);
        // Vulkan counts vertices where the caller counts patches. With 4 control points,
        // patchStart 2 and patchCount 8 give first vertex 8 and 32 vertices.
        const uint32_t first = static_cast<uint32_t>(patchStart) * points;
        const uint32_t count = static_cast<uint32_t>(patchCount) * points;
        const VkPipelineLayout layout = GetRenderPipelineLayout(m_Context).layout;
        // Passing no primitive type marks a patch draw: RecordDraw then picks the patch-list
        // topology and binds the factors and the patch data.
        RecordDraw(std::nullopt,
                   [constants, first, count, instances = static_cast<uint32_t>(instances),
                    base = static_cast<uint32_t>(baseInstance), layout](VkCommandBuffer commands)
                   {
                       // Pushed inside the draw's closure, because the next patch draw of the same
                       // pass will have other values.
                       vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, 0, sizeof(constants),
                                          &constants);
                       vkCmdDraw(commands, count, instances, first, base);
                   });
    }
    int DrawCount() const override { return m_DrawCount; }

    // Settles a store action that the descriptor left Unknown. It can still take effect because
    // the pass is not recorded before EndEncoding. Once a real action is stored it is no longer
    // Unknown, so it cannot be changed again.
    void SetColorStoreAction(StoreAction action, int index) override
    {
        KORVA_FAIL_COND(m_Ended, "SetColorStoreAction: the render encoder was already ended");
        KORVA_FAIL_COND(index < 0 || index >= kMaxColorAttachments, "SetColorStoreAction: no colour attachment %d", index);
        KORVA_FAIL_COND(m_Descriptor.colorAttachments[index].storeAction != StoreAction::Unknown,
                        "SetColorStoreAction: the store action of attachment %d was not left unknown", index);
        // The check made when the encoder opened let Unknown pass, so the real action is held
        // against the storage mode here.
        KORVA_FAIL_COND(!StoreFitsStorage(action, *m_Descriptor.colorAttachments[index].texture),
                        "SetColorStoreAction: the memoryless texture of attachment %d cannot be stored", index);
        m_Descriptor.colorAttachments[index].storeAction = action;
    }

    void SetDepthStoreAction(StoreAction action) override
    {
        KORVA_FAIL_COND(m_Ended, "SetDepthStoreAction: the render encoder was already ended");
        // Besides the deferred action there has to be a depth attachment at all; the storage check
        // below dereferences its texture.
        KORVA_FAIL_COND(!m_Descriptor.depthAttachment.texture || m_Descriptor.depthAttachment.storeAction != StoreAction::Unknown,
                        "SetDepthStoreAction: the depth store action was not left unknown");
        KORVA_FAIL_COND(!StoreFitsStorage(action, *m_Descriptor.depthAttachment.texture),
                        "SetDepthStoreAction: the memoryless depth texture cannot be stored");
        m_Descriptor.depthAttachment.storeAction = action;
    }

    void SetStencilStoreAction(StoreAction action) override
    {
        KORVA_FAIL_COND(m_Ended, "SetStencilStoreAction: the render encoder was already ended");
        KORVA_FAIL_COND(!m_Descriptor.stencilAttachment.texture ||
                            m_Descriptor.stencilAttachment.storeAction != StoreAction::Unknown,
                        "SetStencilStoreAction: the stencil store action was not left unknown");
        KORVA_FAIL_COND(!StoreFitsStorage(action, *m_Descriptor.stencilAttachment.texture),
                        "SetStencilStoreAction: the memoryless stencil texture cannot be stored");
        m_Descriptor.stencilAttachment.storeAction = action;
    }

    const RenderPassDescriptor& Descriptor() const override { return m_Descriptor; }

    void EndEncoding() override
    {
        KORVA_FAIL_COND(m_Ended, "EndEncoding: the render encoder was already ended");
        // Set before the pass is recorded, so that draws and store actions arriving from now on
        // are refused instead of being lost silently.
        m_Ended = true;
        // A sub-encoder does not know yet whether it is the first or the last. The parallel
        // encoder settles its load and store actions, records the pass and closes the command
        // buffer's encoder once for all of them.
        if (m_OfParallel)
            return;
        // The pass has to be in the command buffer before CloseEncoder adds the barrier that
        // follows it.
        RecordPass();
        m_CommandBuffer->CloseEncoder();
    }

    /// A sub-encoder of a parallel render encoder: whether it was ended, and the pass it records.
    bool Ended() const { return m_Ended; }
    // Gives the parallel encoder write access, so it can replace the actions right before
    // RecordPass.
    RenderPassDescriptor& PassDescriptor() { return m_Descriptor; }
    /// Ends a sub-encoder that was not ended, leaving its commands out.
    void Abandon()
    {
        // The pass itself is still recorded afterwards, only without draws. Its loads and stores
        // belong to a chain that the other sub-encoders depend on.
        m_Ended = true;
        m_Commands.clear();
        m_BeforePass.clear();
    }

    /// Records the pass: the copies ahead of it, the attachments' loads, the encoded commands and the stores.
    void RecordPass()
    {
        VkRenderingAttachmentInfo attachments[kMaxColorAttachments];
        uint32_t count = 0;
        VkExtent2D extent{0, 0};
        // Packed targets render into their stand-ins (made when the encoder opened): unpacked into them before the
        // pass when it loads, packed from them into the texture after it when it stores.
        struct PackedAttachment
        {
            // What the steps around the pass need. `loaded` and `stored` are settled while the
            // attachments are set up, since the unpacking draws run before the pass and the
            // packing draws after it.
            TextureVk* texture;
            TextureVk* standIn;
            uint32_t slice;
            uint32_t level;
            const PackedTargetVk* target;
            bool loaded;
            bool stored;
        };
        std::vector<PackedAttachment> packed;
        // Slots without a texture still take an entry, because a fragment output's number is the
        // index into this array. Leaving them out would shift the later outputs.
        for (const RenderPassColorAttachment& color : m_Descriptor.colorAttachments)
        {
            VkRenderingAttachmentInfo& info = attachments[count++];
            info = MakeVk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            if (!color.texture)
                continue;
            auto* texture = static_cast<TextureVk*>(color.texture.Get());
            m_CommandBuffer->Keep(texture);
            double alpha = color.clearColor.alpha;
            if (const PackedTargetVk* target = PackedTargetOf(m_Context, texture->Descriptor().format))
            {
                TextureVk* standIn = texture->StandIn(color.slice, color.level);
                packed.push_back({texture, standIn, color.slice, color.level, target, color.loadAction == LoadAction::Load,
                                  color.storeAction == StoreAction::Store});
                info.imageView = standIn->AttachmentView(0, 0);
                if (!target->hasAlpha)
                    alpha = 1.0;
            }
            else
                info.imageView = texture->AttachmentView(color.slice, color.level);
            info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            info.loadOp = color.loadAction == LoadAction::Clear  ? VK_ATTACHMENT_LOAD_OP_CLEAR
                          : color.loadAction == LoadAction::Load ? VK_ATTACHMENT_LOAD_OP_LOAD
                                                                 : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            // With a plain resolve the samples themselves are dropped and only the resolve texture
            // keeps the result.
            info.storeOp = color.storeAction == StoreAction::Store || color.storeAction == StoreAction::StoreAndMultisampleResolve
                               ? VK_ATTACHMENT_STORE_OP_STORE
                               : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            const bool resolves = color.storeAction == StoreAction::MultisampleResolve ||
                                  color.storeAction == StoreAction::StoreAndMultisampleResolve;
            // Vulkan resolves as part of ending the pass, so no separate command follows.
            if (resolves && color.resolveTexture)
            {
                auto* resolve = static_cast<TextureVk*>(color.resolveTexture.Get());
                m_CommandBuffer->Keep(resolve);
                // Integer samples cannot be averaged: the first one is kept.
                info.resolveMode = IsUnsignedIntegerFormat(texture->Descriptor().format) ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                                                                         : VK_RESOLVE_MODE_AVERAGE_BIT;
                info.resolveImageView = resolve->AttachmentView(color.resolveSlice, color.resolveLevel);
                info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            }
            const double clear[4] = {color.clearColor.red, color.clearColor.green, color.clearColor.blue, alpha};
            const PixelFormat format = texture->Descriptor().format;
            // Integer textures take the clear colour's values as integers, clamped to the channels' range.
            const double largest = format == PixelFormat::RGBA16Uint ? 65535.0 : 4294967295.0;
            // Converting a double outside the range of uint32_t is undefined, so the clamp is
            // needed and not just tidy: for RGBA16Uint, 70000 becomes 65535 and -1 becomes 0.
            for (int channel = 0; channel < 4; ++channel)
                if (IsUnsignedIntegerFormat(format))
                    info.clearValue.color.uint32[channel] = static_cast<uint32_t>(std::clamp(clear[channel], 0.0, largest));
                else
                    info.clearValue.color.float32[channel] = static_cast<float>(clear[channel]);
            extent.width = std::max(color.texture->Descriptor().width >> color.level, 1u);
            extent.height = std::max(color.texture->Descriptor().height >> color.level, 1u);
        }
        // Drops empty slots at the end only. With textures in slots 0 and 2 the count is 3, and
        // slot 1 stays as an entry with a null view.
        while (count > 0 && attachments[count - 1].imageView == VK_NULL_HANDLE)
            --count;
        VkRenderingAttachmentInfo depthInfo = MakeVk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        const RenderPassDepthAttachment& depth = m_Descriptor.depthAttachment;
        if (depth.texture)
        {
            auto* texture = static_cast<TextureVk*>(depth.texture.Get());
            m_CommandBuffer->Keep(texture);
            // Passes the same texture as holder and as source of the size. The extent changes only
            // if no colour attachment has set it.
            SetDepthStencilAttachment(depthInfo, *texture, *texture, depth.slice, depth.level, depth.loadAction,
                                      depth.storeAction, &extent);
            depthInfo.clearValue.depthStencil.depth = static_cast<float>(depth.clearDepth);
            if (depth.storeAction == StoreAction::MultisampleResolve && depth.resolveTexture)
            {
                auto* resolve = static_cast<TextureVk*>(depth.resolveTexture.Get());
                m_CommandBuffer->Keep(resolve);
                // Takes the first sample instead of an average, since averaged depths along an
                // edge would describe a surface that is not there.
                depthInfo.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
                // First slice and level: BeginPass has compared the attachment's size with that of
                // the resolve texture's top level.
                depthInfo.resolveImageView = resolve->AttachmentView(0, 0);
                depthInfo.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            }
        }
        VkRenderingAttachmentInfo stencilInfo = MakeVk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        const RenderPassStencilAttachment& stencil = m_Descriptor.stencilAttachment;
        if (stencil.texture)
        {
            m_CommandBuffer->Keep(stencil.texture.Get());
            // With a depth attachment the pair's one view (checked when the encoder opened); alone, the image that
            // holds the stencil values: the paired depth texture's, or the stencil texture's own before pairing.
            TextureVk* holder = depth.texture ? static_cast<TextureVk*>(depth.texture.Get())
                                              : static_cast<TextureVk*>(stencil.texture.Get())->StencilHolder();
            // The view comes from the image that really holds the stencil values, while the slice,
            // the level and the size are those of the attached texture.
            SetDepthStencilAttachment(stencilInfo, *holder, *stencil.texture, stencil.slice, stencil.level, stencil.loadAction,
                                      stencil.storeAction, &extent);
            stencilInfo.clearValue.depthStencil.stencil = stencil.clearStencil;
            // One image holds both aspects: a depth resolve resolves the stencil samples the same way (Vulkan
            // needs equal modes and views for the two unless the driver resolves them independently).
            if (depth.texture && depthInfo.resolveMode != VK_RESOLVE_MODE_NONE)
            {
                stencilInfo.resolveMode = depthInfo.resolveMode;
                stencilInfo.resolveImageView = depthInfo.resolveImageView;
                stencilInfo.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            }
        }
        else if (depth.texture && !m_DepthOnlyPass)
        {
            // Without a stencil attachment a combined depth image's stencil aspect is attached all the same (the
            // pipelines declare it): kept for a paired stencil texture; otherwise nothing reads it, and it is cleared
            // with the depth, so that the driver writes whole texels instead of reading each back to keep its stencil
            // bits.
            auto* texture = static_cast<TextureVk*>(depth.texture.Get());
            // A memoryless texture has nothing to preserve between passes, and loading or storing
            // it is not allowed, even if a stencil texture is paired with it.
            const bool kept = texture->HoldsPairedStencil() && texture->Descriptor().storage != StorageMode::Memoryless;
            const LoadAction load = kept                                    ? LoadAction::Load
                                    : depth.loadAction == LoadAction::Clear ? LoadAction::Clear
                                                                            : LoadAction::DontCare;
            SetDepthStencilAttachment(stencilInfo, *texture, *texture, depth.slice, depth.level, load,
                                      kept ? StoreAction::Store : StoreAction::DontCare, &extent);
            // Copied without a condition: if the depth does not resolve, this copies the mode that
            // says no resolve.
            stencilInfo.resolveMode = depthInfo.resolveMode;
            stencilInfo.resolveImageView = depthInfo.resolveImageView;
            stencilInfo.resolveImageLayout = depthInfo.resolveImageLayout;
        }
        VkRenderingInfo rendering = MakeVk<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        rendering.renderArea = {{0, 0}, extent};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = count;
        rendering.pColorAttachments = attachments;
        if (depth.texture)
            rendering.pDepthAttachment = &depthInfo;
        // Tests the view and not the descriptor, because the stencil aspect may have been attached
        // without a stencil attachment.
        if (stencilInfo.imageView != VK_NULL_HANDLE)
            rendering.pStencilAttachment = &stencilInfo;
        const VkCommandBuffer commands = m_CommandBuffer->Handle();
        for (const std::function<void(VkCommandBuffer)>& command : m_BeforePass)
            command(commands);
        // Read before the list is cleared; it remembers that something was recorded and a barrier
        // is due.
        bool beforePass = !m_BeforePass.empty();
        m_BeforePass.clear();
        // RecordPackingDraw stands on the left of the || so that it runs for each loaded
        // attachment. With beforePass on the left, the short circuit would skip the draw as soon
        // as the flag was true.
        for (const PackedAttachment& attachment : packed)
            if (attachment.loaded)
                beforePass =
                    RecordPackingDraw(m_Context, commands, *m_Pools, PackingStep::Unpack,
                                      attachment.texture->LevelSampledView(attachment.slice, attachment.level),
                                      attachment.standIn->AttachmentView(0, 0), ToVkFormat(attachment.target->standIn), extent) ||
                    beforePass;
        if (beforePass)
            RecordFullBarrier(commands);
        vkCmdBeginRendering(commands, &rendering);
        // Replays the draws in the order they were encoded. Each closure sets its full state, so
        // none depends on the one before.
        for (const std::function<void(VkCommandBuffer)>& command : m_Commands)
            command(commands);
        vkCmdEndRendering(commands);
        m_Commands.clear();
        bool barrier = true;
        for (const PackedAttachment& attachment : packed)
            if (attachment.stored)
            {
                if (std::exchange(barrier, false))
                    RecordFullBarrier(commands);
                RecordPackingDraw(m_Context, commands, *m_Pools, attachment.target->pack, attachment.standIn->SampledView(),
                                  attachment.texture->BitsView(attachment.slice, attachment.level), attachment.target->bitsFormat,
                                  extent);
            }
    }

private:
    struct BoundBuffer
    {
        Ref<Buffer> buffer;
        size_t offset = 0;
        size_t readLength = 0; // 0: to the end of the buffer

        /// The bytes a shader may read from the binding.
        size_t ReadSize() const
        {
            // An offset past the end leaves 0 instead of wrapping around. For a buffer of 256
            // bytes bound at 200, 56 bytes remain: a read length of 100 gives 56, one of 16 gives
            // 16, and 0 gives 56.
            const size_t remaining = buffer->Length() - std::min(offset, buffer->Length());
            return readLength != 0 ? std::min(readLength, remaining) : remaining;
        }
    };

    // `stage` is 0 for vertex and 1 for fragment, here and in the arrays it indexes. Binding does
    // not hand the buffer to the command buffer: that happens in RecordDraw, and only for buffers
    // the pipeline reads.
    void SetStageBuffer(int stage, Buffer* buffer, size_t offset, int index, size_t readLength)
    {
        KORVA_FAIL_COND(index < 0 || index >= kMaxBufferBindings, "Set%sBuffer: no buffer index %d",
                        stage == 0 ? "Vertex" : "Fragment", index);
        m_Buffers[stage][index].buffer = Ref<Buffer>::Share(buffer);
        m_Buffers[stage][index].offset = offset;
        m_Buffers[stage][index].readLength = readLength;
    }

    void SetStageBufferOffset(int stage, size_t offset, int index)
    {
        ++m_BufferCalls.offsets;
        // Needs a buffer in the slot already. Buffer and read length stay as they were, and
        // ReadSize cuts the length if the new offset leaves less room.
        KORVA_FAIL_COND(index < 0 || index >= kMaxBufferBindings || !m_Buffers[stage][index].buffer,
                        "Set%sBufferOffset: no %s buffer at index %d", stage == 0 ? "Vertex" : "Fragment",
                        stage == 0 ? "vertex" : "fragment", index);
        m_Buffers[stage][index].offset = offset;
    }

    void SetStageTexture(int stage, Texture* texture, int index)
    {
        KORVA_FAIL_COND(index < 0 || index >= static_cast<int>(kMaxTextureBindings), "Set%sTexture: no texture index %d",
                        stage == 0 ? "Vertex" : "Fragment", index);
        m_Textures[stage][index] = Ref<Texture>::Share(texture);
    }

    void SetStageSampler(int stage, SamplerState* sampler, int index)
    {
        KORVA_FAIL_COND(index < 0 || index >= static_cast<int>(kMaxSamplerBindings), "Set%sSamplerState: no sampler index %d",
                        stage == 0 ? "Vertex" : "Fragment", index);
        m_Samplers[stage][index] = Ref<SamplerState>::Share(sampler);
    }

    /// A set of `setLayout` without descriptors, shared by the encoder's draws; VK_NULL_HANDLE on failure.
    VkDescriptorSet EmptySet(VkDescriptorSetLayout setLayout)
    {
        // A plain search is enough, since only the few layouts of empty sets ever get in.
        for (const auto& [knownLayout, set] : m_EmptySets)
            if (knownLayout == setLayout)
                return set;
        const VkDescriptorSet set = m_Pools->Allocate(setLayout);
        // A failure is not remembered, so a later draw tries the allocation again.
        if (set != VK_NULL_HANDLE)
            m_EmptySets.emplace_back(setLayout, set);
        return set;
    }

    /// The set of a stage's bound textures and samplers, VK_NULL_HANDLE on failure. Every binding is written:
    /// lavapipe reads each sampler descriptor of a bound set at a draw, so slots left unbound take a 1 x 1 texture
    /// and a sampler of the process (what shaders read there is undefined on the platform as well).
    VkDescriptorSet WriteTextureSet(int stage, const RenderPipelineLayoutVk& layout)
    {
        bool any = false;
        for (const Ref<Texture>& texture : m_Textures[stage])
            any = any || texture;
        for (const Ref<SamplerState>& sampler : m_Samplers[stage])
            any = any || sampler;
        // Draws without textures or samplers would all get the same default contents, so the first
        // such set is reused per stage.
        if (!any && m_DefaultTextureSets[stage] != VK_NULL_HANDLE)
            return m_DefaultTextureSets[stage];
        const DefaultSampledResourcesVk& defaults = GetDefaultSampledResources(m_Context);
        VkDescriptorImageInfo infos[kMaxTextureBindings + kMaxSamplerBindings] = {};
        VkWriteDescriptorSet writes[kMaxTextureBindings + kMaxSamplerBindings];
        // A new set for each draw that has textures: sets used by queued draws must not be
        // rewritten, because those draws are executed later.
        const VkDescriptorSet set = m_Pools->Allocate(layout.textureSets[stage]);
        if (set == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        // One index runs over both kinds: textures first, then samplers. The index
        // kMaxTextureBindings + 2 is sampler slot 2 and goes to binding kFirstSamplerBinding + 2.
        for (uint32_t index = 0; index < kMaxTextureBindings + kMaxSamplerBindings; ++index)
        {
            VkWriteDescriptorSet& write = writes[index];
            write = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.descriptorCount = 1;
            write.pImageInfo = &infos[index];
            if (index < kMaxTextureBindings)
            {
                Texture* texture = m_Textures[stage][index].Get();
                // Retained at the draw and not when it is set, because the slot may be rebound
                // before the GPU runs. The placeholder belongs to the process and needs no
                // reference.
                if (texture != nullptr)
                    m_CommandBuffer->Keep(texture);
                infos[index].imageView =
                    texture != nullptr ? static_cast<TextureVk*>(texture)->SampledView() : defaults.textureView;
                infos[index].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
                write.dstBinding = index;
                write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            }
            else
            {
                SamplerState* sampler = m_Samplers[stage][index - kMaxTextureBindings].Get();
                if (sampler != nullptr)
                    m_CommandBuffer->Keep(sampler);
                infos[index].sampler = sampler != nullptr ? static_cast<SamplerVk*>(sampler)->Handle() : defaults.sampler;
                write.dstBinding = kFirstSamplerBinding + (index - kMaxTextureBindings);
                write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
            }
        }
        vkUpdateDescriptorSets(m_Context.device, kMaxTextureBindings + kMaxSamplerBindings, writes, 0, nullptr);
        if (!any)
            m_DefaultTextureSets[stage] = set; // shared by the encoder's draws without textures
        return set;
    }

    /// Fills a depth or stencil attachment: the view of `holder`'s combined image, the load and store operations,
    /// and the pass extent from `texture` when no colour attachment gave one.
    static void SetDepthStencilAttachment(VkRenderingAttachmentInfo& info, TextureVk& holder, const Texture& texture,
                                          uint32_t slice, uint32_t level, LoadAction load, StoreAction store, VkExtent2D* extent)
    {
        // The view is taken from `holder`, which can be a different texture from the attached one
        // when a stencil texture's values live in a depth texture's image.
        info.imageView = holder.AttachmentView(slice, level);
        info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        info.loadOp = load == LoadAction::Clear  ? VK_ATTACHMENT_LOAD_OP_CLEAR
                      : load == LoadAction::Load ? VK_ATTACHMENT_LOAD_OP_LOAD
                                                 : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        info.storeOp = store == StoreAction::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        if (extent->width == 0)
        {
            extent->width = std::max(texture.Descriptor().width >> level, 1u);
            extent->height = std::max(texture.Descriptor().height >> level, 1u);
        }
    }

    struct StencilFaceVk
    {
        // The defaults describe a face without any effect: it always passes and keeps the value,
        // whichever way the test goes.
        VkStencilOp fail = VK_STENCIL_OP_KEEP;
        VkStencilOp pass = VK_STENCIL_OP_KEEP;
        VkStencilOp depthFail = VK_STENCIL_OP_KEEP;
        VkCompareOp compare = VK_COMPARE_OP_ALWAYS;
        uint32_t readMask = 0xFF;
        uint32_t writeMask = 0xFF;
    };

    /// Whether a face's stencil test can change what is drawn or stored: a comparison that may fail, or an
    /// operation that writes through a write mask that is not 0.
    static bool StencilFaceActs(bool present, const StencilDescriptor& stencil)
    {
        // The three operations cover all outcomes of the test. If all of them keep the value, or
        // the mask lets no bit through, nothing can be written.
        const bool writes = stencil.writeMask != 0 &&
                            (stencil.stencilFail != StencilOperation::Keep || stencil.depthFail != StencilOperation::Keep ||
                             stencil.depthStencilPass != StencilOperation::Keep);
        // A comparison other than Always counts as acting even without writes, because it can
        // discard fragments.
        return present && (stencil.compare != CompareFunction::Always || writes);
    }

    /// The stencil enums follow Vulkan's order, so they convert directly.
    static StencilFaceVk StencilFace(bool present, const StencilDescriptor& stencil)
    {
        if (!present)
            return {};
        // In the order of StencilFaceVk's fields, with pass before depthFail. All four operations
        // have types that would accept a swap without a word from the compiler, so keep this in
        // step with the struct.
        return {static_cast<VkStencilOp>(stencil.stencilFail),
                static_cast<VkStencilOp>(stencil.depthStencilPass),
                static_cast<VkStencilOp>(stencil.depthFail),
                static_cast<VkCompareOp>(stencil.compare),
                stencil.readMask,
                stencil.writeMask};
    }

    /// Snapshots the draw state and queues `draw` behind its bindings; the pass replays the queue at EndEncoding.
    /// No type: a patch draw, which also binds the tessellation factors.
    void RecordDraw(std::optional<PrimitiveType> type, std::function<void(VkCommandBuffer)> draw)
    {
        // A draw that fails here or at any check below is not queued and not counted, while the
        // encoder goes on. Whatever it had kept by then simply stays retained until completion.
        KORVA_FAIL_COND(m_Ended, "Draw: the render encoder was already ended");
        KORVA_FAIL_COND(!m_Pipeline, "Draw: no render pipeline state is set");
        // Topology class, fill mode, depth clamping and the lack of a stencil aspect are part of a
        // Vulkan pipeline, so the state object provides one for each combination. The rest of the
        // draw state is set dynamically below.
        const VkPipeline pipeline = m_Pipeline->PipelineFor(type, m_FillMode == TriangleFillMode::Lines,
                                                            m_DepthClipMode == DepthClipMode::Clamp, m_DepthOnlyPass);
        if (pipeline == VK_NULL_HANDLE)
            return;
        m_CommandBuffer->Keep(m_Pipeline.Get());
        const RenderPipelineDescriptor& descriptor = m_Pipeline->Descriptor();
        // Vertex-fetch buffers: the layouts the pipeline's attributes name.
        std::vector<std::pair<uint32_t, std::pair<VkBuffer, VkDeviceSize>>> vertexBuffers;
        bool fetched[kMaxBufferBindings] = {};
        if (descriptor.hasVertexDescriptor)
            for (const uint32_t location : descriptor.vertexFunction->InputLocations())
            {
                const uint32_t index = descriptor.vertexDescriptor.attributes[location].bufferIndex;
                // Several attributes often share one interleaved buffer; it is bound and noted as
                // read once.
                if (fetched[index])
                    continue;
                fetched[index] = true;
                const BoundBuffer& bound = m_Buffers[0][index];
                KORVA_FAIL_COND(!bound.buffer, "Draw: the pipeline '%s' fetches vertices from buffer %u, which is not set",
                                descriptor.label.c_str(), index);
                // The range runs from the offset to the end of what the binding may read, since
                // the vertex count does not say here how far the fetch goes.
                m_CommandBuffer->KeepRead(bound.buffer.Get(), bound.offset, bound.ReadSize());
                vertexBuffers.push_back({index, {static_cast<BufferVk*>(bound.buffer.Get())->Handle(), bound.offset}});
            }
        // Storage buffers of both stages, one descriptor set per stage that has any.
        const RenderPipelineLayoutVk& layout = GetRenderPipelineLayout(m_Context);
        VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
        for (int stage = 0; stage < 2; ++stage)
        {
            std::vector<VkDescriptorBufferInfo> infos;
            std::vector<uint32_t> bindings;
            std::vector<VkDescriptorType> types;
            infos.reserve(kMaxBufferBindings);
            for (uint32_t index = 0; index < kMaxBufferBindings; ++index)
            {
                const BoundBuffer& bound = m_Buffers[stage][index];
                const Function* function = stage == 0 ? descriptor.vertexFunction.Get() : descriptor.fragmentFunction.Get();
                // The function reports the buffers it reads as a bit mask, slot 3 being bit 3.
                // Buffers that are bound but not read take no descriptor and are not kept for this
                // draw.
                const bool read = function != nullptr && (function->BufferBindings() & (1u << index)) != 0;
                // A vertex buffer that is fetched through the vertex descriptor is bound by
                // vkCmdBindVertexBuffers and needs no descriptor in the vertex stage.
                if (!bound.buffer || !read || (stage == 0 && fetched[index]))
                    continue;
                m_CommandBuffer->KeepRead(bound.buffer.Get(), bound.offset, bound.ReadSize());
                const VkBuffer handle = static_cast<BufferVk*>(bound.buffer.Get())->Handle();
                if ((function->UniformBufferBindings() & (1u << index)) != 0)
                {
                    // Vulkan requires this alignment for the offsets of uniform buffers, and its
                    // value depends on the device. With an alignment of 64, offset 128 is accepted
                    // and 100 is refused.
                    KORVA_FAIL_COND(bound.offset % m_Context.minUniformBufferOffsetAlignment != 0,
                                    "Draw: the pipeline '%s' reads buffer %u as a uniform block at offset %zu, not a "
                                    "multiple of %u",
                                    descriptor.label.c_str(), index, bound.offset, m_Context.minUniformBufferOffsetAlignment);
                    // A uniform block's range is bounded by the driver; the block itself is smaller.
                    infos.push_back(
                        {handle, bound.offset, std::min<VkDeviceSize>(bound.ReadSize(), m_Context.maxUniformBufferRange)});
                    // Uniform blocks have a range of binding numbers of their own, so slot 2 is
                    // binding 2 as a storage buffer but kFirstUniformBufferBinding + 2 as a
                    // uniform block.
                    bindings.push_back(kFirstUniformBufferBinding + index);
                    types.push_back(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
                    continue;
                }
                infos.push_back(
                    {handle, bound.offset, bound.readLength != 0 ? static_cast<VkDeviceSize>(bound.ReadSize()) : VK_WHOLE_SIZE});
                bindings.push_back(index);
                types.push_back(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
            }
            // The control stage addresses the factors and the patch data from their buffers' starts (the offsets
            // are push constants).
            if (stage == 0 && !type)
                for (const auto& [bound, binding] :
                     {std::pair{&m_Factors, kTessellationFactorBinding}, std::pair{&m_PatchData, kPatchDataBinding}})
                {
                    // Empty when the pipeline takes no per-patch input.
                    if (!bound->buffer)
                        continue;
                    // Notes only the range computed in DrawPatches, although the descriptor covers
                    // the whole buffer; otherwise CPU writes elsewhere in the buffer would be
                    // reported.
                    m_CommandBuffer->KeepRead(bound->buffer.Get(), bound->offset, bound->readLength);
                    infos.push_back({static_cast<BufferVk*>(bound->buffer.Get())->Handle(), 0, VK_WHOLE_SIZE});
                    bindings.push_back(binding);
                    types.push_back(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
                }
            if (infos.empty())
                continue;
            // Fresh for each draw, for the same reason as the texture sets: queued draws still
            // refer to the earlier ones.
            sets[stage] = m_Pools->Allocate(layout.stageSets[stage]);
            KORVA_FAIL_COND(sets[stage] == VK_NULL_HANDLE, "Draw: out of descriptor memory");
            std::vector<VkWriteDescriptorSet> writes(infos.size());
            for (size_t i = 0; i < infos.size(); ++i)
            {
                writes[i] = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                writes[i].dstSet = sets[stage];
                writes[i].dstBinding = bindings[i];
                writes[i].descriptorCount = 1;
                writes[i].descriptorType = types[i];
                // Points into `infos`, which is complete by now; an insertion after this could
                // move the elements before vkUpdateDescriptorSets reads them.
                writes[i].pBufferInfo = &infos[i];
            }
            vkUpdateDescriptorSets(m_Context.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
        }
        // Every set of the layout is bound: lavapipe reads each set of the layout at a draw.
        const VkDescriptorSet allSets[5] = {sets[0] != VK_NULL_HANDLE ? sets[0] : EmptySet(layout.stageSets[0]),
                                            sets[1] != VK_NULL_HANDLE ? sets[1] : EmptySet(layout.stageSets[1]),
                                            EmptySet(layout.kernelSet), WriteTextureSet(0, layout), WriteTextureSet(1, layout)};
        // Sets 0 and 1 hold the buffers of the two stages, 2 the unused kernel set, 3 and 4 the
        // textures and samplers. The order has to match the pipeline layout.
        for (const VkDescriptorSet set : allSets)
            KORVA_FAIL_COND(set == VK_NULL_HANDLE, "Draw: out of descriptor memory");
        // The platform's y points up in normalised coordinates with the window origin top left: a viewport of
        // negative height lands the same positions on the same pixels.
        Viewport viewport = m_Viewport;
        if (!m_HasViewport)
            viewport = {0.0, 0.0, static_cast<double>(m_Extent.width), static_cast<double>(m_Extent.height), 0.0, 1.0};
        // A viewport of height 480 at y = 0 becomes y = 480 with height -480: the position y = +1
        // lands on row 0, the top. Near and far depth pass through unchanged.
        VkViewport vkViewport{static_cast<float>(viewport.originX), static_cast<float>(viewport.originY + viewport.height),
                              static_cast<float>(viewport.width),   static_cast<float>(-viewport.height),
                              static_cast<float>(viewport.znear),   static_cast<float>(viewport.zfar)};
        // Vulkan has no way to switch the scissor off, so without a rectangle it is set to the
        // whole attachment.
        VkRect2D scissor{{0, 0}, m_Extent};
        if (m_HasScissor)
            scissor = {{static_cast<int32_t>(m_Scissor.x), static_cast<int32_t>(m_Scissor.y)},
                       {m_Scissor.width, m_Scissor.height}};
        const VkCullModeFlags cull = m_CullMode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                                     : m_CullMode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                                    : VK_CULL_MODE_NONE;
        // Facing is decided in framebuffer coordinates (origin top left) on both sides, so the windings agree.
        const VkFrontFace frontFace = m_Winding == Winding::Clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
        const VkPrimitiveTopology topology = type ? ToVkTopology(*type) : VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
        const VkPipelineLayout pipelineLayout = layout.layout;
        // The depth test of the depth-stencil state (none set: always passes, writes nothing).
        DepthStencilDescriptor depthStencil;
        if (m_DepthStencil)
            depthStencil = m_DepthStencil->Descriptor();
        // Vulkan writes no depth while the depth test is disabled. A state that always passes but
        // writes therefore has to enable the test.
        const VkBool32 depthTest =
            depthStencil.depthCompare != CompareFunction::Always || depthStencil.depthWriteEnabled ? VK_TRUE : VK_FALSE;
        const VkBool32 depthWrite = depthStencil.depthWriteEnabled ? VK_TRUE : VK_FALSE;
        const VkCompareOp depthCompare = static_cast<VkCompareOp>(depthStencil.depthCompare);
        // A face without a stencil descriptor passes and keeps the value.
        const StencilFaceVk front = StencilFace(depthStencil.hasFrontStencil, depthStencil.front);
        const StencilFaceVk back = StencilFace(depthStencil.hasBackStencil, depthStencil.back);
        // A face that always passes and writes nothing needs no test: the driver then leaves the stencil alone.
        const VkBool32 stencilTest = StencilFaceActs(depthStencil.hasFrontStencil, depthStencil.front) ||
                                             StencilFaceActs(depthStencil.hasBackStencil, depthStencil.back)
                                         ? VK_TRUE
                                         : VK_FALSE;
        const uint32_t stencilReference = m_StencilReference;
        // The clamp alone does not switch the bias on, since it only limits what the other two
        // produce.
        const VkBool32 depthBias = m_DepthBias != 0.0f || m_DepthBiasSlope != 0.0f ? VK_TRUE : VK_FALSE;
        // A clamp other than 0 is allowed only with the device's depth bias clamp feature, so
        // without it the bias stays unclamped. The order is that of vkCmdSetDepthBias.
        const float bias[3] = {m_DepthBias, m_Context.depthBiasClamp ? m_DepthBiasClamp : 0.0f, m_DepthBiasSlope};
        // Everything is captured by value, so the closure does not look at the encoder again. What
        // it holds are bare Vulkan handles; the objects behind them were handed to the command
        // buffer above.
        m_Commands.push_back(
            [pipeline, pipelineLayout, depthTest, depthWrite, depthCompare, stencilTest, front, back, stencilReference, depthBias,
             biasConstant = bias[0], biasClamp = bias[1], biasSlope = bias[2], allSets0 = allSets[0], allSets1 = allSets[1],
             allSets2 = allSets[2], allSets3 = allSets[3], allSets4 = allSets[4], vertexBuffers, vkViewport, scissor, cull,
             frontFace, topology, draw = std::move(draw)](VkCommandBuffer commands)
            {
                // All dynamic state is set again for each draw, even if nothing changed. That
                // costs a few commands but lets a draw be replayed without knowing its
                // predecessor.
                vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
                vkCmdSetViewport(commands, 0, 1, &vkViewport);
                vkCmdSetScissor(commands, 0, 1, &scissor);
                vkCmdSetCullMode(commands, cull);
                vkCmdSetFrontFace(commands, frontFace);
                vkCmdSetPrimitiveTopology(commands, topology);
                vkCmdSetDepthTestEnable(commands, depthTest);
                vkCmdSetDepthWriteEnable(commands, depthWrite);
                vkCmdSetDepthCompareOp(commands, depthCompare);
                vkCmdSetStencilTestEnable(commands, stencilTest);
                // The operations and masks are set even when the test is off; the pipeline leaves
                // them dynamic, so they must not be undefined at a draw.
                for (const auto& [faces, face] :
                     {std::pair{VK_STENCIL_FACE_FRONT_BIT, front}, std::pair{VK_STENCIL_FACE_BACK_BIT, back}})
                {
                    vkCmdSetStencilOp(commands, faces, face.fail, face.pass, face.depthFail, face.compare);
                    vkCmdSetStencilCompareMask(commands, faces, face.readMask);
                    vkCmdSetStencilWriteMask(commands, faces, face.writeMask);
                }
                vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, stencilReference);
                vkCmdSetDepthBiasEnable(commands, depthBias);
                vkCmdSetDepthBias(commands, biasConstant, biasClamp, biasSlope);
                for (const auto& [index, buffer] : vertexBuffers)
                    vkCmdBindVertexBuffers(commands, index, 1, &buffer.first, &buffer.second);
                const VkDescriptorSet bound[5] = {allSets0, allSets1, allSets2, allSets3, allSets4};
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 5, bound, 0, nullptr);
                // Last, when all state is in place. For indexed draws it binds the index buffer
                // too, and for patch draws it pushes the constants.
                draw(commands);
            });
        ++m_DrawCount;
    }

    Ref<CommandBufferVk> m_CommandBuffer;
    VulkanContext& m_Context;
    // A copy, because the deferred store actions and the parallel encoder change it after the
    // caller's descriptor may be gone.
    RenderPassDescriptor m_Descriptor;
    std::atomic<bool> m_Ended{false}; // read by the parallel encoder, which may run on another thread
    bool m_OfParallel = false;
    Ref<DescriptorPoolsVk> m_Pools;
    VkExtent2D m_Extent{0, 0};
    bool m_DepthOnlyPass = false; // the depth attachment's image has no stencil aspect, and there is no stencil attachment
    Ref<RenderPipelineStateVk> m_Pipeline;
    // Indexed by stage, then by slot. Slots keep their contents from draw to draw until they are
    // set again.
    BoundBuffer m_Buffers[2][kMaxBufferBindings];
    BoundBuffer m_Factors;   // the tessellation factors of patch draws
    BoundBuffer m_PatchData; // the per-patch stage input of the patch draw being recorded, if it has any
    size_t m_FactorInstanceStride = 0;
    // Searched by layout in EmptySet. The sets belong to m_Pools and are not freed one by one.
    std::vector<std::pair<VkDescriptorSetLayout, VkDescriptorSet>> m_EmptySets;
    VkDescriptorSet m_DefaultTextureSets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    Ref<Texture> m_Textures[2][kMaxTextureBindings];
    Ref<SamplerState> m_Samplers[2][kMaxSamplerBindings];
    Viewport m_Viewport;
    bool m_HasViewport = false;
    ScissorRect m_Scissor;
    bool m_HasScissor = false;
    CullMode m_CullMode = CullMode::None;
    Winding m_Winding = Winding::Clockwise;
    float m_DepthBias = 0.0f;
    float m_DepthBiasSlope = 0.0f;
    float m_DepthBiasClamp = 0.0f;
    TriangleFillMode m_FillMode = TriangleFillMode::Fill;
    DepthClipMode m_DepthClipMode = DepthClipMode::Clip;
    Ref<DepthStencilState> m_DepthStencil;
    uint32_t m_StencilReference = 0;
    // One closure per accepted draw, run once by RecordPass and then dropped.
    std::vector<std::function<void(VkCommandBuffer)>> m_Commands;
    /// Copies recorded ahead of the pass (they cannot run inside one), followed by a barrier.
    std::vector<std::function<void(VkCommandBuffer)>> m_BeforePass;
    // Counts draws that were queued, not calls: a refused draw or one without a pipeline variant
    // is left out.
    int m_DrawCount = 0;
    BufferCallCounts m_BufferCalls;
};

// The pass is recorded at EndEncoding, each sub-encoder's commands in a pass of their own in creation order: the
// first loads as the descriptor says and the later ones load what the one before stored; the last stores as the
// descriptor (or the deferred store actions) say.
class ParallelRenderCommandEncoderVk final : public ParallelRenderCommandEncoder
{
public:
    ParallelRenderCommandEncoderVk(CommandBufferVk& commandBuffer, VulkanContext& context, const RenderPassDescriptor& descriptor)
        : m_CommandBuffer(Ref<CommandBufferVk>::Share(&commandBuffer)), m_Context(context), m_Descriptor(descriptor)
    {
    }

    Ref<RenderCommandEncoder> MakeRenderCommandEncoder() override
    {
        // Threads may ask for sub-encoders concurrently. The order in which they get this lock is
        // the order in which their passes are recorded, so code that depends on the order has to
        // create the encoders one after another before handing them out.
        std::lock_guard lock(m_Mutex);
        KORVA_FAIL_COND_V(m_Ended, nullptr, "MakeRenderCommandEncoder: the parallel render encoder was already ended");
        // Adds the encoder to the list and returns a second reference to it. The list's own
        // reference lets EndEncoding record the commands even if the caller has dropped the
        // encoder.
        return m_Encoders.emplace_back(
            Ref<RenderCommandEncoderVk>::Adopt(new RenderCommandEncoderVk(*m_CommandBuffer, m_Context, m_Descriptor, true)));
    }

    void SetColorStoreAction(StoreAction action, int index) override
    {
        std::lock_guard lock(m_Mutex);
        KORVA_FAIL_COND(m_Ended, "SetColorStoreAction: the parallel render encoder was already ended");
        KORVA_FAIL_COND(index < 0 || index >= kMaxColorAttachments, "SetColorStoreAction: no colour attachment %d", index);
        RenderPassColorAttachment& color = m_Descriptor.colorAttachments[index];
        KORVA_FAIL_COND(!color.texture || color.storeAction != StoreAction::Unknown,
                        "SetColorStoreAction: the store action of attachment %d was not left unknown", index);
        KORVA_FAIL_COND(!StoreFitsStorage(action, *color.texture),
                        "SetColorStoreAction: the memoryless texture of attachment %d cannot be stored", index);
        // Goes into the shared descriptor and reaches the last pass when EndEncoding copies it;
        // the passes before that always store.
        color.storeAction = action;
    }
    void SetDepthStoreAction(StoreAction action) override
    {
        std::lock_guard lock(m_Mutex);
        KORVA_FAIL_COND(m_Ended, "SetDepthStoreAction: the parallel render encoder was already ended");
        RenderPassDepthAttachment& depth = m_Descriptor.depthAttachment;
        KORVA_FAIL_COND(!depth.texture || depth.storeAction != StoreAction::Unknown,
                        "SetDepthStoreAction: the depth store action was not left unknown");
        KORVA_FAIL_COND(!StoreFitsStorage(action, *depth.texture),
                        "SetDepthStoreAction: the memoryless depth texture cannot be stored");
        depth.storeAction = action;
    }
    void SetStencilStoreAction(StoreAction action) override
    {
        std::lock_guard lock(m_Mutex);
        KORVA_FAIL_COND(m_Ended, "SetStencilStoreAction: the parallel render encoder was already ended");
        RenderPassStencilAttachment& stencil = m_Descriptor.stencilAttachment;
        KORVA_FAIL_COND(!stencil.texture || stencil.storeAction != StoreAction::Unknown,
                        "SetStencilStoreAction: the stencil store action was not left unknown");
        KORVA_FAIL_COND(!StoreFitsStorage(action, *stencil.texture),
                        "SetStencilStoreAction: the memoryless stencil texture cannot be stored");
        stencil.storeAction = action;
    }

    // Recording happens here on one thread, although the sub-encoders may have been filled on
    // several. A Vulkan command buffer must not be recorded from two threads at once, and up to
    // now the sub-encoders have only queued closures.
    void EndEncoding() override
    {
        std::lock_guard lock(m_Mutex);
        KORVA_FAIL_COND(m_Ended, "EndEncoding: the parallel render encoder was already ended");
        m_Ended = true;
        // Without sub-encoders the pass still loads and stores (a clear, a resolve).
        if (m_Encoders.empty())
            m_Encoders
                .emplace_back(Ref<RenderCommandEncoderVk>::Adopt(
                    new RenderCommandEncoderVk(*m_CommandBuffer, m_Context, m_Descriptor, true)))
                ->EndEncoding();
        const size_t count = m_Encoders.size();
        for (size_t i = 0; i < count; ++i)
        {
            RenderCommandEncoderVk& encoder = *m_Encoders[i];
            // The sub-encoders have to be ended first. One that is still open could be receiving
            // draws on another thread, so its queued commands are not replayed.
            if (!encoder.Ended())
            {
                KORVA_ERROR("EndEncoding: render encoder %zu of the parallel render encoder was not ended; its commands are "
                            "left out",
                            i);
                encoder.Abandon();
            }
            RenderPassDescriptor& pass = encoder.PassDescriptor();
            // Overwrites the sub-encoder's whole descriptor, including store actions set on the
            // sub-encoder itself: what counts is what was set on the parallel encoder.
            pass = m_Descriptor;
            // With three sub-encoders, the first loads as described and stores, the second loads
            // and stores, and the third loads and stores as described. A single one passes both
            // conditions by and keeps the descriptor as it is.
            if (i > 0)
                LoadWhatWasStored(pass);
            if (i + 1 < count)
                StoreForTheNext(pass);
            encoder.RecordPass();
        }
        m_Encoders.clear();
        // Closes the one encoder that BeginPass opened for the whole group.
        m_CommandBuffer->CloseEncoder();
    }

private:
    static void LoadWhatWasStored(RenderPassDescriptor& pass)
    {
        // Without this, a clear in the descriptor would wipe what the sub-encoders before had
        // drawn. Slots without a texture are changed as well, but RecordPass skips them.
        for (RenderPassColorAttachment& color : pass.colorAttachments)
            color.loadAction = LoadAction::Load;
        pass.depthAttachment.loadAction = LoadAction::Load;
        pass.stencilAttachment.loadAction = LoadAction::Load;
    }
    static void StoreForTheNext(RenderPassDescriptor& pass)
    {
        // Samples are kept, not resolved: the last pass resolves them all.
        for (RenderPassColorAttachment& color : pass.colorAttachments)
            color.storeAction = StoreAction::Store;
        // Depth and stencil are carried over too, even if the descriptor discards them at the end,
        // because later sub-encoders test against them.
        pass.depthAttachment.storeAction = StoreAction::Store;
        pass.stencilAttachment.storeAction = StoreAction::Store;
    }

    Ref<CommandBufferVk> m_CommandBuffer;
    VulkanContext& m_Context;
    std::mutex m_Mutex; // the descriptor, the sub-encoders and the end
    RenderPassDescriptor m_Descriptor;
    std::vector<Ref<RenderCommandEncoderVk>> m_Encoders; // in creation order
    bool m_Ended = false;
};

Ref<BlitCommandEncoder> CommandBufferVk::MakeBlitCommandEncoder()
{
    // OpenEncoder has already logged the reason, so the null result needs no message of its own.
    if (!OpenEncoder("MakeBlitCommandEncoder"))
        return nullptr;
    return Ref<BlitCommandEncoder>::Adopt(new BlitCommandEncoderVk(*this));
}

Ref<ComputeCommandEncoder> CommandBufferVk::MakeComputeCommandEncoder()
{
    if (!OpenEncoder("MakeComputeCommandEncoder"))
        return nullptr;
    return MakeComputeCommandEncoderVk(*this);
}

namespace
{
/// Whether a depth or stencil attachment (`kind`) has a format of its kind and names a slice and level of its
/// texture; logs why not.
bool DepthStencilAttachmentFits(const Texture& attachment, uint32_t slice, uint32_t level, LoadAction load, StoreAction store,
                                const char* kind, bool (*isKindFormat)(PixelFormat))
{
    // Shared by depth and stencil: `kind` only fills in the messages, while `isKindFormat` makes
    // the actual difference, so a depth texture cannot be attached as stencil unless its format
    // counts as both.
    const TextureDescriptor& texture = attachment.Descriptor();
    KORVA_FAIL_COND_V(!isKindFormat(texture.format), false, "MakeRenderCommandEncoder: the %s attachment '%s' has no %s format",
                      kind, attachment.Label().c_str(), kind);
    KORVA_FAIL_COND_V(slice >= texture.SliceCount() || level >= texture.mipmapLevelCount, false,
                      "MakeRenderCommandEncoder: %s attachment: slice %u, level %u outside '%s'", kind, slice, level,
                      attachment.Label().c_str());
    // A store action that is still Unknown passes here and is checked when it is set.
    KORVA_FAIL_COND_V(!LoadFitsStorage(load, attachment) || !StoreFitsStorage(store, attachment), false,
                      "MakeRenderCommandEncoder: the memoryless %s attachment '%s' cannot be loaded or stored", kind,
                      attachment.Label().c_str());
    return true;
}
} // namespace

Ref<RenderCommandEncoder> CommandBufferVk::MakeRenderCommandEncoder(const RenderPassDescriptor& descriptor)
{
    // All checks and image moves come first, because the encoder's constructor reads the
    // attachments as they are after the moves.
    if (!BeginPass(descriptor))
        return nullptr;
    return Ref<RenderCommandEncoder>::Adopt(new RenderCommandEncoderVk(*this, m_Context, descriptor));
}

Ref<ParallelRenderCommandEncoder> CommandBufferVk::MakeParallelRenderCommandEncoder(const RenderPassDescriptor& descriptor)
{
    // Goes through the same checks as the ordinary encoder. The pass is opened once for the group,
    // and the sub-encoders do not call BeginPass again.
    if (!BeginPass(descriptor))
        return nullptr;
    return Ref<ParallelRenderCommandEncoder>::Adopt(new ParallelRenderCommandEncoderVk(*this, m_Context, descriptor));
}

// Works in three stages: check the attachments without recording anything, open the encoder, then
// record the image moves. A descriptor that is refused thus leaves the command buffer's recording
// as it was and another encoder can be opened.
bool CommandBufferVk::BeginPass(const RenderPassDescriptor& descriptor)
{
    bool any = false;
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        const RenderPassColorAttachment& color = descriptor.colorAttachments[i];
        if (!color.texture)
            continue;
        any = true;
        const TextureDescriptor& texture = color.texture->Descriptor();
        // A volume's slices are the planes of the level.
        KORVA_FAIL_COND_V(color.level >= texture.mipmapLevelCount || color.slice >= texture.SlicesOfLevel(color.level), false,
                          "MakeRenderCommandEncoder: attachment %d: slice %u, level %u outside '%s'", i, color.slice, color.level,
                          color.texture->Label().c_str());
        // A store action left Unknown passes for now; the encoder checks it again when it is set.
        KORVA_FAIL_COND_V(
            !LoadFitsStorage(color.loadAction, *color.texture) || !StoreFitsStorage(color.storeAction, *color.texture), false,
            "MakeRenderCommandEncoder: attachment %d: the memoryless texture '%s' cannot be loaded or stored", i,
            color.texture->Label().c_str());
        if (!TextureSupportsColorAttachment(m_Context, texture.format))
        {
            KORVA_FAIL_COND_V(PackedTargetOf(m_Context, texture.format) == nullptr, false,
                              "MakeRenderCommandEncoder: attachment %d: the driver cannot render into '%s' (pixel format %d)", i,
                              color.texture->Label().c_str(), static_cast<int>(texture.format));
            KORVA_FAIL_COND_V(static_cast<TextureVk*>(color.texture.Get())->StandIn(color.slice, color.level) == nullptr, false,
                              "MakeRenderCommandEncoder: attachment %d: no memory for the stand-in of '%s'", i,
                              color.texture->Label().c_str());
        }
        if (color.resolveTexture)
        {
            const TextureDescriptor& resolve = color.resolveTexture->Descriptor();
            // The resolve level has to match the multisampled texture in size: level 1 of a 1024 x
            // 1024 texture is 512 x 512 and fits a 512 x 512 attachment. The formats must be
            // equal, because a resolve does not convert.
            KORVA_FAIL_COND_V(texture.sampleCount < 2 || resolve.sampleCount != 1 || resolve.format != texture.format ||
                                  color.resolveSlice >= resolve.SliceCount() || color.resolveLevel >= resolve.mipmapLevelCount ||
                                  std::max(resolve.width >> color.resolveLevel, 1u) != texture.width ||
                                  std::max(resolve.height >> color.resolveLevel, 1u) != texture.height,
                              false, "MakeRenderCommandEncoder: attachment %d: '%s' cannot resolve into '%s'", i,
                              color.texture->Label().c_str(), color.resolveTexture->Label().c_str());
        }
    }
    if (const RenderPassDepthAttachment& depth = descriptor.depthAttachment; depth.texture)
    {
        any = true;
        if (!DepthStencilAttachmentFits(*depth.texture, depth.slice, depth.level, depth.loadAction, depth.storeAction, "depth",
                                        IsDepthFormat))
            return false;
        if (depth.resolveTexture)
        {
            const TextureDescriptor& texture = depth.texture->Descriptor();
            const TextureDescriptor& resolve = depth.resolveTexture->Descriptor();
            // Any depth format will do for the target, unlike with colour: a missing stencil
            // aspect on one side is made up for below.
            KORVA_FAIL_COND_V(texture.sampleCount < 2 || resolve.sampleCount != 1 || !IsDepthFormat(resolve.format) ||
                                  resolve.width != texture.width || resolve.height != texture.height,
                              false, "MakeRenderCommandEncoder: the depth attachment '%s' cannot resolve into '%s'",
                              depth.texture->Label().c_str(), depth.resolveTexture->Label().c_str());
        }
    }
    if (const RenderPassStencilAttachment& stencil = descriptor.stencilAttachment; stencil.texture)
    {
        any = true;
        if (!DepthStencilAttachmentFits(*stencil.texture, stencil.slice, stencil.level, stencil.loadAction, stencil.storeAction,
                                        "stencil", IsStencilFormat))
            return false;
        if (const RenderPassDepthAttachment& depth = descriptor.depthAttachment; depth.texture)
        {
            // Both attachments are one view of the combined image.
            KORVA_FAIL_COND_V(stencil.slice != depth.slice || stencil.level != depth.level, false,
                              "MakeRenderCommandEncoder: the stencil attachment '%s' names another slice or level than the "
                              "depth attachment '%s'",
                              stencil.texture->Label().c_str(), depth.texture->Label().c_str());
        }
    }
    // Without an attachment there is no size to render with.
    KORVA_FAIL_COND_V(!any, false, "MakeRenderCommandEncoder: the pass has no attachment");
    // Has to come before the image moves, which record into the command buffer and must not land
    // inside another encoder's work.
    if (!OpenEncoder("MakeRenderCommandEncoder"))
        return false;
    // Image moves the pass needs are recorded ahead of it: pairing a stencil texture with the depth texture, and a
    // depth resolve, which writes a view of the resolve texture's image in the attachment's format (where one of
    // the two holds a stencil aspect, both do).
    const RenderPassDepthAttachment& depth = descriptor.depthAttachment;
    bool imagesReady = true;
    if (const RenderPassStencilAttachment& stencil = descriptor.stencilAttachment; stencil.texture && depth.texture)
        imagesReady =
            static_cast<TextureVk*>(stencil.texture.Get())->PairWithDepth(*static_cast<TextureVk*>(depth.texture.Get()), *this);
    // Comes after the pairing, because pairing can change whether the depth image has a stencil
    // aspect, and that is what is compared here.
    if (imagesReady && depth.texture && depth.resolveTexture)
    {
        auto* samples = static_cast<TextureVk*>(depth.texture.Get());
        auto* resolve = static_cast<TextureVk*>(depth.resolveTexture.Get());
        // Converts whichever of the two lacks the aspect: with a combined attachment and a
        // depth-only target it is the target, otherwise the attachment.
        if (samples->HasStencilAspect() != resolve->HasStencilAspect())
            imagesReady = (samples->HasStencilAspect() ? resolve : samples)->GiveStencilAspect(*this);
    }
    if (!imagesReady)
    {
        // No encoder object exists that could call EndEncoding, so the flag is cleared here. Left
        // set, it would block the commit and all further encoders of this command buffer.
        m_EncoderOpen = false;
        return false;
    }
    return true;
}
} // namespace metal
