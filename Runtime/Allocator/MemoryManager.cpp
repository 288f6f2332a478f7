// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/KorvaDefaultAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/StaticArena.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Worst case for one object: its size plus the padding its alignment may need.
template <typename T> constexpr size_t ArenaSlot()
{
    // An object of 64 bytes aligned to 64 gets a slot of 127 bytes, since up to 63 bytes of
    // padding may come before it.
    return sizeof(T) + alignof(T) - 1;
}

// Default mode: the manager, the fallback allocator, four default allocators (default, game
// objects, graphics, profiler), two linear allocators, the new/delete allocator and the TLS allocator.
constexpr size_t kDefaultModeArenaBytes = ArenaSlot<MemoryManager>() + ArenaSlot<DynamicHeapAllocator>() +
                                          4 * ArenaSlot<KorvaDefaultAllocator>() + 2 * ArenaSlot<ThreadsafeLinearAllocator>() +
                                          ArenaSlot<IphoneNewLabelAllocator>() + ArenaSlot<TLSAllocator>();
// Debug mode: the manager, the fallback allocator, the debug allocator and the TLS allocator.
constexpr size_t kDebugModeArenaBytes =
    ArenaSlot<MemoryManager>() + ArenaSlot<DynamicHeapAllocator>() + ArenaSlot<DebugAllocator>() + ArenaSlot<TLSAllocator>();
// A process sets up one of the two modes, so the arena needs the larger sum and not both. An
// allocator added to SetUp must be added to the matching sum too.
constexpr size_t kArenaBytes = kDefaultModeArenaBytes;
static_assert(kArenaBytes >= kDebugModeArenaBytes, "the arena must also hold the debug-mode allocators");

alignas(64) unsigned char s_ArenaBuffer[kArenaBytes];
// Initialized at compile time, so the arena already works when a static constructor of another
// file allocates before this file's own dynamic initialization would have run.
constinit StaticArena s_Arena(s_ArenaBuffer, sizeof(s_ArenaBuffer));

constexpr size_t kOutOfMemoryBufferSize = 32768;
constexpr size_t kOutOfMemoryStackBufferSize = 512;
constexpr size_t kOverviewLineSize = 256;
constexpr size_t kOverflowMargin = 65536;
constexpr int kLinearJobBlockSize = 262144;
constexpr int kLinearBackgroundBlockSize = 1048576;
constexpr int kLinearMaxBlocks = 64;

// Labels listed here share the graphics allocator. A label that SetUp assigns nowhere stays with
// the default allocator.
constexpr MemLabelIdentifier kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData,      kMemImmediateGeometry,
                                             kMemGeometry,        kMemBatchedGeometry, kMemTexture};
constexpr MemLabelIdentifier kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

const char kOutOfMemoryText[] = "Could not allocate memory: System out of memory!\n";

size_t RoundAlignment(size_t alignment)
{
    // Zero needs its own case: below, 0 - 1 would wrap to all ones and the final + 1 would give 0
    // again.
    if (alignment == 0)
        return 16;
    // Rounds up to a multiple of 16: 8 gives (7 | 15) + 1 = 16, 24 gives (23 | 15) + 1 = 32, and
    // 64 stays 64.
    return ((alignment - 1) | 15) + 1;
}

bool IsValidLabel(MemLabelId label)
{
    return label.identifier >= 0 && label.identifier < kMemLabelCount;
}

// Requests with invalid labels are served as Default so that their frees find them again.
MemLabelId Sanitize(MemLabelId label)
{
    KORVA_ASSERT(IsValidLabel(label), "Invalid memory label %d", label.identifier);
    return IsValidLabel(label) ? label : MemLabelId(kMemDefault);
}

bool ReportSizeOverflow(size_t size, size_t alignment, int options)
{
    // The margin is subtracted from the limit instead of added to the size, because the sum could
    // wrap and pass the test. What remains leaves the allocators room for headers and padding on
    // top of the size.
    if (size <= SIZE_MAX - alignment - kOverflowMargin)
        return false;
    // The quiet option only lowers the message from error to warning.
    if ((options & kAllocateOptionReturnNullOnFailure) != 0)
        KORVA_WARNING("Overflow in memory allocator.");
    else
        KORVA_ERROR("Overflow in memory allocator.");
    // The callers return null on true without going on to the out-of-memory report.
    return true;
}

void ReportOutOfMemoryText(const char* text, const char* file, int line)
{
    // The text may hold '%' (from file names): never use it as a format.
    PrintConsole("%s", text);
    LogMessageRecord record;
    record.message = text;
    record.file = file;
    record.line = line;
    record.mode = kLogModeOutOfMemory;
    ReportLogMessage(record);
}
} // namespace

const size_t kMemoryManagerArenaSize = kArenaBytes;

// Only the fallback allocator exists after construction, and every label points to it, so requests
// made before SetUp already have somewhere to go. The other allocators are added by SetUp.
MemoryManager::MemoryManager(StaticArena& arena) : m_Arena(&arena)
{
    m_FallbackAllocator = m_Arena->New<DynamicHeapAllocator>(kFallbackPoolSize, true, "ALLOC_FALLBACK");
    for (LabelRow& row : m_Labels)
        row = {m_FallbackAllocator, 0};
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

// The order of the calls matters: GetAllocator takes entry 0 as the debug allocator,
// GetAllocatorContainingPtr searches from the front, and TearDown destroys from the back.
void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_AllocatorCount >= kMaxAllocators)
        __builtin_trap(); // the allocator list is fixed; set-up creates at most nine
    m_Allocators[m_AllocatorCount++] = allocator;
}

void MemoryManager::AssignLabel(MemLabelId label, BaseAllocator* allocator)
{
    m_Labels[label.identifier].allocator = allocator;
}

// Fills the label table for one of two modes, then adds the TLS allocator, which both modes share.
// The flags are set last, so requests keep going to the fallback allocator until the table is
// complete.
void MemoryManager::SetUp()
{
    int debugIndex = FindCommandLineArgument("debugallocator");
    if (debugIndex >= 0)
    {
        // A value starting with 0 turns protection off and one starting with 1 selects read-only.
        // Anything else, or no value, keeps no-access.
        const char* value = IsArgumentValue(debugIndex + 1);
        int protection = DebugAllocator::kProtectionNoAccess;
        if (value != nullptr && value[0] == '0')
            protection = DebugAllocator::kProtectionNone;
        else if (value != nullptr && value[0] == '1')
            protection = DebugAllocator::kProtectionReadOnly;
        DebugAllocator* debug = m_Arena->New<DebugAllocator>("ALLOC_DEBUG");
        debug->SetProtectionMode(protection);
        AddAllocator(debug);
        for (int label = 0; label < kMemLabelCount; ++label)
            m_Labels[label] = {debug, 0};
        m_DebugAllocatorOn.store(true, std::memory_order_release);
    }
    else
    {
        BaseAllocator* defaultAllocator = m_Arena->New<KorvaDefaultAllocator>("ALLOC_DEFAULT", true);
        AddAllocator(defaultAllocator);
        // Every row gets the default allocator first; the AssignLabel calls below then replace
        // single rows. Running this loop later would undo them.
        for (int label = 0; label < kMemLabelCount; ++label)
            m_Labels[label] = {defaultAllocator, 0};

        BaseAllocator* job =
            m_Arena->New<ThreadsafeLinearAllocator>(kLinearJobBlockSize, kLinearMaxBlocks, true, "ALLOC_TEMP_JOB", *this);
        AddAllocator(job);
        AssignLabel(kMemTempJobAlloc, job);

        BaseAllocator* background = m_Arena->New<ThreadsafeLinearAllocator>(kLinearBackgroundBlockSize, kLinearMaxBlocks, false,
                                                                            "ALLOC_TEMP_BACKGROUND_JOB", *this);
        AddAllocator(background);
        AssignLabel(kMemTempBackgroundJobAlloc, background);

        BaseAllocator* newDelete = m_Arena->New<IphoneNewLabelAllocator>("IOS new_delete", true);
        AddAllocator(newDelete);
        AssignLabel(kMemNewDelete, newDelete);
        // Remembered separately because TearDown clears the list but leaves this allocator alive,
        // and DeallocateByPointer must still reach it then.
        m_NewDeleteAllocator = newDelete;

        BaseAllocator* gameObject = m_Arena->New<KorvaDefaultAllocator>("ALLOC_GAMEOBJECT", true);
        AddAllocator(gameObject);
        AssignLabel(kMemBaseObject, gameObject);

        BaseAllocator* gfx = m_Arena->New<KorvaDefaultAllocator>("ALLOC_GFX", true);
        AddAllocator(gfx);
        for (MemLabelIdentifier label : kGfxLabels)
            AssignLabel(label, gfx);

        BaseAllocator* profiler = m_Arena->New<KorvaDefaultAllocator>("ALLOC_PROFILER", true);
        AddAllocator(profiler);
        for (MemLabelIdentifier label : kProfilerLabels)
            AssignLabel(label, profiler);

        // The fallback allocator is not in the allocator list, so TearDown does not destroy it and
        // Bootstrap blocks outlive the teardown.
        AssignLabel(kMemBootstrap, m_FallbackAllocator);
    }

    m_TLSAllocator = m_Arena->New<TLSAllocator>("ALLOC_TEMP_THREAD", *this);
    // Replaces the row written by either branch above. The second value makes GetObjectDataLabel
    // answer TempJobAlloc for TempAlloc; the other rows hold 0, which means the label itself.
    m_Labels[kMemTempAlloc] = {m_TLSAllocator, kMemTempJobAlloc};
    AddAllocator(m_TLSAllocator);
    // The release stores publish the tables written above to a thread that reads the flags with
    // acquire. This flag is not cleared by TearDown, which keeps the manager from being set up a
    // second time, while m_Initialized goes back to false.
    m_SetupDone.store(true, std::memory_order_release);
    m_Initialized.store(true, std::memory_order_release);
}

void MemoryManager::TearDown()
{
    m_TLSAllocator = nullptr;
    // Cleared before the destructors run, so that requests from here on take the fallback path
    // instead of reaching an allocator that is being destroyed.
    m_Initialized.store(false, std::memory_order_release);
    // Blocks still owned by these allocators are not visited; their frees are dropped from now on, except
    // the new/delete allocator's, which stays alive to take the frees that come after the teardown.
    for (int i = m_AllocatorCount - 1; i >= 0; --i)
    {
        // The allocators were built in the arena, so the destructor is called directly and no
        // memory is freed. Going backwards destroys the TLS allocator first and the default or
        // debug allocator last.
        if (m_Allocators[i] != m_NewDeleteAllocator)
            m_Allocators[i]->~BaseAllocator();
    }
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i] = nullptr;
    m_AllocatorCount = 0;
    // GetAllocator reads these rows without testing the initialized flag, so they must not keep
    // pointing at destroyed allocators.
    for (LabelRow& row : m_Labels)
        row = {m_FallbackAllocator, 0};
}

// Gives the calling thread its own stack for TempAlloc; on the main thread the first call also
// sets up the manager. Another thread that comes before set-up returns without a stack and has to
// call again to get one. A repeated call does nothing while the TLS allocator is active.
void MemoryManager::ThreadInitialize(size_t stackSize)
{
    bool mainThread = Thread::CurrentThreadIsMainThread();
    if (mainThread && !IsSetupDone())
        SetUp();
    // In debug mode threads get no stack: TempAlloc falls through to TempOverflow.
    if (!IsInitialized() || IsDebugAllocatorOn() || m_TLSAllocator->IsActive())
        return;
    // Holds only the StackAllocator object. If it fails, the thread goes on without a stack and
    // its TempAlloc requests are served by TempOverflow.
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    // Where requests go that the stack cannot hold: TempJobAlloc on the main thread, TempOverflow
    // on the others.
    MemLabelId fallback = mainThread ? kMemTempJobAlloc : kMemTempOverflow;
    StackAllocator* stack = new (memory) StackAllocator(stackSize, fallback, "ALLOC_TEMP_THREAD", *this);
    m_TLSAllocator->ThreadInitialize(stack);
}

// Each allocator first drops what it keeps for the calling thread. This has to come before
// TearDown, which empties the list. On the main thread the call ends the whole manager, so the
// other threads should have cleaned up by then.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (Thread::CurrentThreadIsMainThread() && IsInitialized())
        TearDown();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    KORVA_ASSERT_MAIN_THREAD();
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Covers the calling thread's temporary allocator only, while FrameMaintenance visits the whole
// list from the main thread. The pointer is null after TearDown, and the call then does nothing.
void MemoryManager::ThreadFrameMaintenance()
{
    if (TLSAllocator* tls = m_TLSAllocator)
        tls->FrameMaintenance(false);
}

void MemoryManager::DiscardThreadTempPages()
{
    if (TLSAllocator* tls = m_TLSAllocator)
        if (StackAllocator* stack = tls->GetThreadAllocator())
            stack->DiscardUnusedPages();
}

void MemoryManager::ReleaseFreeSystemPages()
{
    // Asks glibc to return free heap memory to the system; 0 means that no extra space is kept at
    // the top of the heap.
    malloc_trim(0);
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label) const
{
    // In debug mode one allocator answers for every label, even TempAlloc, whose row names the TLS
    // allocator. The count test matters after TearDown: entry 0 is null then, and the rows lead to
    // the fallback allocator.
    if (IsDebugAllocatorOn() && m_AllocatorCount > 0)
        return m_Allocators[0];
    return m_Labels[Sanitize(label).identifier].allocator;
}

MemLabelId MemoryManager::GetObjectDataLabel(MemLabelId label) const
{
    // An invalid label comes back unchanged and without an assert, unlike in GetAllocator.
    if (!IsValidLabel(label) || m_Labels[label.identifier].objectDataLabel == 0)
        return label;
    return MemLabelId(m_Labels[label.identifier].objectDataLabel);
}

// Normalizes the request, then picks the allocator: the fallback while not initialized, the
// thread's stack for TempAlloc, and the label's row for the rest. DeallocateRouted follows the
// same order, so a change to one needs the matching change in the other.
void* MemoryManager::AllocateRouted(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    // A request for nothing still gets a real block, so that null can only mean failure.
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    if (ReportSizeOverflow(size, alignment, options))
        return nullptr;
    label = Sanitize(label);

    void* pointer;
    if (!IsInitialized())
    {
        pointer = m_FallbackAllocator->Allocate(size, alignment);
    }
    else
    {
        pointer = nullptr;
        if (label.identifier == kMemTempAlloc)
        {
            // The thread's stack overflows into its own fallback label; without a stack, or when even
            // that fails, TempOverflow serves the request.
            pointer = m_TLSAllocator->Allocate(size, alignment);
            if (pointer != nullptr)
                return pointer;
            // The label itself is changed, so a report below names TempOverflow and not TempAlloc.
            label = kMemTempOverflow;
        }
        pointer = GetAllocator(label)->Allocate(size, alignment);
    }
    if (pointer == nullptr && (options & kAllocateOptionReturnNullOnFailure) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return pointer;
}

// Frees through the label's allocator where possible and searches for the owner only when that
// allocator does not know the block.
void MemoryManager::DeallocateRouted(void* pointer, MemLabelId label)
{
    if (pointer == nullptr)
        return;
    // Without initialization the label says nothing about the owner, because the rows all point to
    // the fallback allocator. The block has to be looked up by its address.
    if (!IsInitialized())
    {
        DeallocateByPointer(pointer);
        return;
    }
    label = Sanitize(label);
    if (label.identifier > kMemTempBackgroundJobAlloc)
    {
        // The block may have been made before set-up, when the fallback allocator served its
        // label, so a refusal here is normal and leads to the search.
        if (!GetAllocator(label)->TryDeallocate(pointer))
            DeallocateByPointer(pointer);
        return;
    }
    if (label.identifier == kMemTempAlloc)
    {
        // A block that the TLS allocator does not take was served by TempOverflow, the second
        // choice in AllocateRouted.
        if (m_TLSAllocator->TryDeallocate(pointer))
            return;
        label = kMemTempOverflow;
    }
    // Temporary labels skip the ownership test: their blocks never move between allocators.
    GetAllocator(label)->Deallocate(pointer);
}

// Second attempt after `owner` could not resize a temporary block. Returns null with the old block
// untouched when this fails too.
void* MemoryManager::RetryUnderTempOverflow(void* pointer, size_t size, size_t alignment, BaseAllocator* owner)
{
    BaseAllocator* overflow = GetAllocator(kMemTempOverflow);
    // TempOverflow's allocator may already hold the block. If it is also the owner, it has just
    // refused and asking again is pointless; otherwise it can resize its own block directly.
    if (overflow->Contains(pointer))
        return overflow == owner ? nullptr : overflow->Reallocate(pointer, size, alignment);
    // The block lives in a temporary allocator: move it, as another allocator cannot resize it.
    void* block = overflow->Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    // The size is read before the old block is freed, and only the smaller size is copied: growing
    // 100 bytes to 300 copies 100, and shrinking 300 to 100 copies 100 as well.
    size_t oldSize = owner->GetPtrSize(pointer);
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    owner->Deallocate(pointer);
    return block;
}

void* MemoryManager::Reallocate(void* pointer, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
                                int line)
{
    // Tested before the zero size, so a null pointer with size 0 allocates a minimal block instead
    // of returning null.
    if (pointer == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(pointer, label);
        return nullptr;
    }
    alignment = RoundAlignment(alignment);
    if (ReportSizeOverflow(size, alignment, options))
        return nullptr;
    label = Sanitize(label);

    void* block;
    if (!IsInitialized())
    {
        block = m_FallbackAllocator->Reallocate(pointer, size, alignment);
    }
    else if (label.identifier <= kMemTempBackgroundJobAlloc)
    {
        // TempAlloc names the TLS allocator directly, because GetAllocator would answer with the
        // debug allocator in debug mode.
        BaseAllocator* owner = label.identifier == kMemTempAlloc ? m_TLSAllocator : GetAllocator(label);
        block = owner->Reallocate(pointer, size, alignment);
        // TempOverflow is left out since its own allocator has just failed.
        if (block == nullptr && label.identifier != kMemTempOverflow)
            block = RetryUnderTempOverflow(pointer, size, alignment, owner);
    }
    else
    {
        BaseAllocator* allocator = GetAllocator(label);
        // An allocator may only resize its own blocks, so ownership is tested first.
        if (allocator->Contains(pointer))
        {
            block = allocator->Reallocate(pointer, size, alignment);
        }
        else
        {
            // A block of another allocator (for example one made before set-up) moves into this one.
            block = Allocate(size, alignment, label, options, file, line);
            // Allocate has already made the report if one was wanted; the old block stays valid.
            if (block == nullptr)
                return nullptr;
            BaseAllocator* owner = GetAllocatorContainingPtr(pointer);
            // A block that no allocator knows is taken to come from the system heap. Its usable
            // size can exceed what was asked for, so the copy below is also limited by the new
            // size.
            size_t oldSize = owner != nullptr ? owner->GetPtrSize(pointer) : malloc_usable_size(pointer);
            std::memcpy(block, pointer, oldSize < size ? oldSize : size);
            DeallocateByPointer(pointer);
            return block;
        }
    }
    if (block == nullptr && (options & kAllocateOptionReturnNullOnFailure) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return block;
}

// Asks the allocators one after another, so the cost grows with their number; the routed paths try
// the label's allocator first. Null means that none of them holds the block.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* pointer) const
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsActive() && allocator->Contains(pointer))
            return allocator;
    }
    // Asked separately because the fallback allocator is not in the list.
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    // The TLS allocator is in the list, but the loop passes over it while it is inactive. Here it
    // is asked without that condition.
    if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(pointer))
        return m_TLSAllocator;
    return nullptr;
}

// Frees a block whose label does not lead to its owner. While the manager is initialized, an
// unknown block goes to the system's free. Otherwise only a block of the new/delete allocator is
// still taken, and any other is dropped, as its allocator may be gone.
void MemoryManager::DeallocateByPointer(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(pointer))
        owner->Deallocate(pointer);
    else if (IsInitialized())
        std::free(pointer);
    else if (m_NewDeleteAllocator != nullptr && m_NewDeleteAllocator->Contains(pointer))
        m_NewDeleteAllocator->Deallocate(pointer);
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    if (file == nullptr)
        file = "";
    // The quiet option is essential: without it a failure here would report itself and call this
    // method again without end.
    char* heapBuffer = static_cast<char*>(
        Allocate(kOutOfMemoryBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__));
    char stackBuffer[kOutOfMemoryStackBufferSize];
    // When even this buffer cannot be had, the message is built in 512 bytes on the stack and the
    // overview is left out.
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer != nullptr ? kOutOfMemoryBufferSize : sizeof(stackBuffer);

    int length = std::snprintf(buffer, capacity,
                               "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. "
                               "MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
                               size, alignment, GetMemLabelName(label), line, file);
    // snprintf returns the length that the full text needs, so a result of 512 or more in the
    // stack buffer means that it was cut, for example by a long file path. The fixed text is
    // reported instead.
    if (length < 0 || static_cast<size_t>(length) >= capacity)
    {
        ReportOutOfMemoryText(kOutOfMemoryText, file, line);
        Deallocate(heapBuffer, kMemTempAlloc);
        return;
    }

    size_t used = static_cast<size_t>(length);
    static const char kOverviewTitle[] = "Memory overview\n\n";
    if (heapBuffer != nullptr && capacity - used >= sizeof(kOverviewTitle))
    {
        std::memcpy(buffer + used, kOverviewTitle, sizeof(kOverviewTitle));
        // The copy includes the terminator but the position does not move past it: 18 bytes are
        // written and `used` grows by 17. The next line overwrites the terminator, and the buffer
        // stays a valid string after every step.
        used += sizeof(kOverviewTitle) - 1;
        for (int i = 0; i < m_AllocatorCount; ++i)
        {
            BaseAllocator* allocator = m_Allocators[i];
            char overviewLine[kOverviewLineSize];
            int lineLength = std::snprintf(
                overviewLine, sizeof(overviewLine), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
            // A line that does not fit its own buffer is skipped whole, and the next allocator
            // still gets its turn.
            if (lineLength < 0 || static_cast<size_t>(lineLength) >= sizeof(overviewLine))
                continue;
            // Equal counts as full because of the terminator: a line of 80 characters needs 81
            // free bytes.
            if (static_cast<size_t>(lineLength) >= capacity - used)
                break;
            std::memcpy(buffer + used, overviewLine, static_cast<size_t>(lineLength) + 1);
            used += static_cast<size_t>(lineLength);
        }
    }
    // The buffer is freed only after the text has been reported from it.
    ReportOutOfMemoryText(buffer, file, line);
    Deallocate(heapBuffer, kMemTempAlloc);
}

// The manager takes its slot from the same arena that it later builds its allocators in. The arena
// is sized for one manager, so this must run once.
MemoryManager* CreateMemoryManager()
{
    return s_Arena.New<MemoryManager>(s_Arena);
}

void InitializeMemory()
{
    MemoryManager& manager = GetMemoryManager();
    // Further calls do nothing, also after TearDown, since the set-up flag stays set. The first
    // call belongs on the main thread, because ThreadInitialize runs SetUp only there.
    if (!manager.IsSetupDone())
        manager.ThreadInitialize(MemoryManager::kMainThreadStackSize);
}

void* CallocChecked(size_t count, size_t size)
{
    // Dividing avoids the overflow that count * size could have: for a count of 2, any size above
    // SIZE_MAX / 2 is refused. The count is tested first to keep zero out of the division.
    if (count != 0 && size > SIZE_MAX / count)
    {
        KORVA_ERROR("Overflow in memory allocator.");
        return nullptr;
    }
    // The block comes straight from the system heap and is not entered in any of the manager's
    // allocators.
    return std::calloc(count, size);
}

// Every global operator new and delete of the program goes through the manager under NewDelete.
// They live in this file because it is always linked into a program that uses the manager: a
// definition pulled from a static library only on demand would lose to one in a shared library
// linked earlier (the sanitizers' runtime defines these operators too). All forms are replaced, so
// no block allocated here is freed elsewhere. None throws: a failed nothrow new returns null after the
// out-of-memory report; a failed throwing new reports and stops the process, since the compiler assumes
// that its result is never null.
namespace
{
constexpr size_t kNewAlignment = 16;

void* NewBlock(size_t size, size_t alignment, const char* file)
{
    // `file` carries the name of the operator instead of a path, and the line is 0, as neither is
    // known inside operator new.
    return GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

void* NewBlockOrStop(size_t size, size_t alignment, const char* file)
{
    // Asks quietly so that the full report is made once, by the call below, just before the
    // process stops.
    void* block = GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionReturnNullOnFailure, file, 0);
    if (block != nullptr)
        return block;
    GetMemoryManager().ReportOutOfMemory(size, alignment, kMemNewDelete, 0, file);
    KORVA_FATAL("%s of %zu bytes failed: out of memory", file, size);
}

size_t AtLeastNewAlignment(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    // Raises small alignments only: 8 becomes 16, while 64 stays 64.
    return value > kNewAlignment ? value : kNewAlignment;
}

// All forms of delete end here. The size and alignment that some of them receive are not needed,
// because the manager finds the block by its address.
void DeleteBlock(void* pointer) noexcept
{
    GetMemoryManager().Deallocate(pointer, kMemNewDelete);
}
} // namespace

void* operator new(size_t size)
{
    // C++ requires a non-null result even for size 0, so a small block is requested.
    return NewBlockOrStop(size == 0 ? 4 : size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewBlockOrStop(size == 0 ? 4 : size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Size 0 is passed on as it is; AllocateRouted turns it into 1.
    return NewBlock(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlockOrStop(size == 0 ? 4 : size, AtLeastNewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlockOrStop(size == 0 ? 4 : size, AtLeastNewAlignment(alignment), "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, AtLeastNewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewBlock(size, AtLeastNewAlignment(alignment), "Overloaded New[]");
}

void operator delete(void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer) noexcept
{
    DeleteBlock(pointer);
}

// C++ calls the nothrow forms of delete when a constructor throws after a nothrow new, so they
// have to free under the same label.
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}
