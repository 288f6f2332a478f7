// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide memory manager: routes every request to the allocator of its label.
#pragma once

#include <atomic>
#include <cstddef>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"

class DynamicHeapAllocator;
class StaticArena;
class TLSAllocator;

// Routing (after set-up):
//   label 1 TempAlloc       -> the calling thread's stack allocator, else TempOverflow
//   labels 0, 2, 3, 4       -> the label's allocator, freed without an ownership test
//   every other label       -> the label's allocator; frees of blocks it does not own (for example
//                              blocks made before set-up) go to whichever allocator owns them
// Before set-up and after teardown the fallback allocator serves everything.
class MemoryManager
{
public:
    /// Builds the fallback allocator in `arena` and points every label at it. The arena must hold
    /// kMemoryManagerArenaSize bytes and outlive the manager.
    explicit MemoryManager(StaticArena& arena);
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    /// Returns null on failure, after the out-of-memory report unless ReturnNullOnFailure; any thread.
    void* Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
    {
        // The common request goes straight to its label's allocator: a small size and alignment, a label with an
        // allocator of its own (not the thread's temporary stack), a set-up manager without the debug allocator.
        // Everything else takes the full path with its checks.
        if (size - 1 < kDirectRequestMaxSize && alignment <= 16 && IsDirectLabel(label.identifier) && IsDirectRouting())
        {
            void* pointer = m_Labels[label.identifier].allocator->Allocate(size, 16);
            if (pointer == nullptr && (options & kAllocateOptionReturnNullOnFailure) == 0)
                ReportOutOfMemory(size, 16, label, line, file);
            return pointer;
        }
        return AllocateRouted(size, alignment, label, options, file, line);
    }
    /// Null is ignored; any thread.
    void Deallocate(void* pointer, MemLabelId label)
    {
        // Labels above the temporary ones: their allocator's own block, else whichever allocator owns it.
        if (pointer != nullptr && label.identifier > kMemTempBackgroundJobAlloc && label.identifier < kMemLabelCount &&
            IsDirectRouting())
        {
            if (!m_Labels[label.identifier].allocator->TryDeallocate(pointer))
                DeallocateByPointer(pointer);
            return;
        }
        DeallocateRouted(pointer, label);
    }
    /// Null allocates; size 0 frees and returns null; on failure returns null and the old block stays
    /// valid; any thread.
    void* Reallocate(void* pointer, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);

    /// The allocator serving a label (the debug allocator for every label in debug mode); any thread.
    BaseAllocator* GetAllocator(MemLabelId label) const;
    /// The allocator that owns a pointer, or null; any thread.
    BaseAllocator* GetAllocatorContainingPtr(const void* pointer) const;
    /// Frees through the owner; unowned pointers go to the system heap while initialised and are
    /// dropped otherwise; any thread.
    void DeallocateByPointer(void* pointer);
    /// The label for the internal data of objects made under `label` (TempAlloc objects keep their
    /// data under TempJobAlloc); labels out of range come back unchanged.
    MemLabelId GetObjectDataLabel(MemLabelId label) const;

    /// On the main thread the first call sets the manager up; then gives the calling thread its own
    /// temporary stack allocator of `stackSize` bytes (none in debug mode).
    void ThreadInitialize(size_t stackSize);
    /// Releases the calling thread's temporary allocator; on the main thread it also tears the manager
    /// down, leaving only the fallback allocator.
    void ThreadCleanup();
    /// Per-frame housekeeping of every allocator; main thread.
    void FrameMaintenance(bool cleanup);
    /// Housekeeping of the calling thread's temporary allocator; any thread.
    void ThreadFrameMaintenance();
    /// Hands the unused pages of the calling thread's temporary stack back to the system: for a thread that goes
    /// idle after a burst of temporary memory (the loading thread after a load); any thread.
    void DiscardThreadTempPages();
    /// Hands the whole free pages of the system heap (every arena of it) back to the system: they leave resident
    /// memory, nothing moves, a later allocation takes them again. Costs a walk of the heap's free blocks; any
    /// thread.
    void ReleaseFreeSystemPages();
    /// Prints and logs the out-of-memory message with an overview of every allocator; any thread.
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelId label, int line, const char* file);

    bool IsSetupDone() const { return m_SetupDone.load(std::memory_order_acquire); }
    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }
    bool IsDebugAllocatorOn() const { return m_DebugAllocatorOn.load(std::memory_order_acquire); }
    /// Allocators in creation order (the fallback allocator is not listed).
    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;
    /// Null before set-up and after teardown.
    TLSAllocator* GetTLSAllocator() const { return m_TLSAllocator; }

    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kFallbackPoolSize = 1048576;
    static constexpr size_t kMainThreadStackSize = 1048576;

private:
    // Requests up to this size may take the direct path (far from any size overflow).
    static constexpr size_t kDirectRequestMaxSize = size_t(1) << 40;

    struct LabelRow
    {
        BaseAllocator* allocator;
        int objectDataLabel; // 0: same label
    };

    static constexpr bool IsDirectLabel(int identifier)
    {
        return identifier >= 0 && identifier < kMemLabelCount && identifier != kMemTempAlloc;
    }
    bool IsDirectRouting() const
    {
        return m_Initialized.load(std::memory_order_acquire) && !m_DebugAllocatorOn.load(std::memory_order_acquire);
    }
    void* AllocateRouted(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void DeallocateRouted(void* pointer, MemLabelId label);
    void SetUp();
    void TearDown();
    void AddAllocator(BaseAllocator* allocator);
    void AssignLabel(MemLabelId label, BaseAllocator* allocator);
    void* RetryUnderTempOverflow(void* pointer, size_t size, size_t alignment, BaseAllocator* owner);

    StaticArena* m_Arena;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    int m_AllocatorCount = 0;
    LabelRow m_Labels[kMemLabelCount] = {};
    DynamicHeapAllocator* m_FallbackAllocator = nullptr;
    TLSAllocator* m_TLSAllocator = nullptr;
    // Outlives the teardown: global operator delete runs for blocks freed by static destructors and by the
    // test framework after the engine has shut down, and those blocks must still go back to the system.
    BaseAllocator* m_NewDeleteAllocator = nullptr;
    std::atomic<bool> m_SetupDone{false};
    std::atomic<bool> m_Initialized{false};
    std::atomic<bool> m_DebugAllocatorOn{false};
};

/// Bytes a manager's arena needs: the manager and every allocator object it may create.
extern const size_t kMemoryManagerArenaSize;

/// Constructs the singleton in its static arena; called once, by GetMemoryManager.
MemoryManager* CreateMemoryManager();
/// The singleton, constructed in its static arena on first use (possibly during static
/// initialisation); any thread. Inline: every allocation asks for it, and a call per request cost more than
/// the check that it exists.
inline MemoryManager& GetMemoryManager()
{
    static MemoryManager* const manager = CreateMemoryManager();
    return *manager;
}
/// Sets the manager up on the calling (main) thread with a 1 MiB temporary stack; does nothing once
/// set-up is done.
void InitializeMemory();
/// Zero-filled system memory for count x size bytes, or null (reporting "Overflow in memory
/// allocator." when the product overflows); never enters the manager; any thread.
void* CallocChecked(size_t count, size_t size);
