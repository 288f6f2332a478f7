// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/TLSAllocator.h"

#include <atomic>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Routes temporary-memory calls to the calling thread's own stack, found through a thread-local
// pointer that needs no lock. A second record, the slot table guarded by m_Mutex, lets any thread
// sum the statistics or free a block lying in another thread's stack. A thread registers its stack
// with ThreadInitialize before it allocates, and ThreadCleanup on the same thread withdraws the
// stack from both records before destroying it.
thread_local StackAllocator* t_ThreadStack = nullptr;
std::atomic<int> s_LiveInstances{0};
} // namespace

TLSAllocator::TLSAllocator(const char* name, MemoryManager& manager) : BaseAllocator(name), m_Manager(&manager)
{
    // fetch_add returns the count before the increment: 0 for the first instance, 1 for a second
    // one made while the first lives. An instance that reports is counted too, which matches the
    // unconditional decrement in the destructor.
    if (s_LiveInstances.fetch_add(1, std::memory_order_relaxed) != 0)
        KORVA_ERROR("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

TLSAllocator::~TLSAllocator()
{
    {
        Mutex::ScopedLock lock(m_Mutex);
        // Picks up the stacks whose threads have not gone through ThreadCleanup.
        for (StackAllocator*& stack : m_Stacks)
        {
            if (stack == nullptr)
                continue;
            DestroyStack(stack);
            stack = nullptr;
        }
    }
    s_LiveInstances.fetch_sub(1, std::memory_order_relaxed);
}

// Both callers hold m_Mutex, so no foreign free can be marking a block in the stack while it goes
// away.
void TLSAllocator::DestroyStack(StackAllocator* stack)
{
    // The destructor gives back the stack's block; the object's own memory is a separate
    // kMemManager allocation, returned only afterwards.
    stack->~StackAllocator();
    m_Manager->Deallocate(stack, kMemManager);
}

StackAllocator* TLSAllocator::GetThreadAllocator() const
{
    return t_ThreadStack;
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = t_ThreadStack;
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    StackAllocator* stack = t_ThreadStack;
    return stack != nullptr ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

bool TLSAllocator::TryDeallocate(void* pointer)
{
    StackAllocator* stack = t_ThreadStack;
    // Null and blocks of the thread's own stack, the common case, are settled here without taking
    // the lock.
    if (stack != nullptr && (pointer == nullptr || stack->InBlock(pointer)))
        return stack->TryDeallocate(pointer);
    // A block of another thread's stack goes back to that stack, never to this thread's fallback (which would
    // hand it to the system allocator). The lock keeps the owner's stack alive while the block is marked.
    {
        Mutex::ScopedLock lock(m_Mutex);
        for (StackAllocator* owner : m_Stacks)
        {
            if (owner != nullptr && owner != stack && owner->InBlock(pointer))
            {
                owner->DeallocateFromOtherThread(pointer);
                return true;
            }
        }
    }
    // Reached for a pointer in no listed stack, such as one from the fallback. The lock's scope
    // has ended, so the fallback runs without m_Mutex.
    return stack != nullptr && stack->TryDeallocate(pointer);
}

bool TLSAllocator::Contains(const void* pointer) const
{
    StackAllocator* stack = t_ThreadStack;
    // Asks the calling thread's stack only, whereas TryDeallocate also searches the other threads'
    // stacks.
    return stack != nullptr && stack->Contains(pointer);
}

size_t TLSAllocator::GetPtrSize(const void* pointer) const
{
    StackAllocator* stack = t_ThreadStack;
    return stack != nullptr ? stack->GetPtrSize(pointer) : 0;
}

bool TLSAllocator::IsActive() const
{
    return t_ThreadStack != nullptr;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    // Holding the lock for the whole sum keeps ThreadCleanup on another thread from destroying a
    // stack between the null test and the call.
    Mutex::ScopedLock lock(m_Mutex);
    size_t total = 0;
    for (const StackAllocator* stack : m_Stacks)
        total += stack != nullptr ? stack->GetAllocatedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    Mutex::ScopedLock lock(m_Mutex);
    size_t total = 0;
    for (const StackAllocator* stack : m_Stacks)
        total += stack != nullptr ? stack->GetReservedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetBookkeepingMemorySize() const
{
    Mutex::ScopedLock lock(m_Mutex);
    size_t total = 0;
    for (const StackAllocator* stack : m_Stacks)
        total += stack != nullptr ? stack->GetBookkeepingMemorySize() : 0;
    return total;
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    StackAllocator* stack = static_cast<StackAllocator*>(allocator);
    t_ThreadStack = stack;
    // With every slot taken the stack still serves its thread but is left out of the totals.
    Mutex::ScopedLock lock(m_Mutex);
    for (StackAllocator*& slot : m_Stacks)
    {
        if (slot == nullptr)
        {
            slot = stack;
            // Stops at the first empty slot, so a stack is listed once and slots emptied by
            // ThreadCleanup are used again.
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = t_ThreadStack;
    if (stack == nullptr)
        return;
    // Cleared first, so that a temporary allocation made by this thread during the teardown gets
    // null instead of the dying stack.
    t_ThreadStack = nullptr;
    Mutex::ScopedLock lock(m_Mutex);
    for (StackAllocator*& slot : m_Stacks)
    {
        if (slot == stack)
            slot = nullptr;
    }
    // Runs even if the stack found no slot in ThreadInitialize.
    DestroyStack(stack);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    // Other threads' stacks are left alone, because maintenance moves a stack's top and only the
    // owner may do that.
    if (StackAllocator* stack = t_ThreadStack)
        stack->FrameMaintenance(cleanup);
}
