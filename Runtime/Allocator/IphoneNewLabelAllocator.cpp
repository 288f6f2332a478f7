// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <malloc.h>

#include "Runtime/Logging/LogAssert.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

IphoneNewLabelAllocator::Shard& IphoneNewLabelAllocator::ShardOf(uintptr_t address) const
{
    return m_Shards[AllocationPageTable::ShardOf(address, kShardBits)];
}

bool IphoneNewLabelAllocator::Enter(const void* block)
{
    Shard& shard = ShardOf(reinterpret_cast<uintptr_t>(block));
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.Insert(block);
}

bool IphoneNewLabelAllocator::Leave(uintptr_t address)
{
    Shard& shard = ShardOf(address);
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.RemoveAddress(address);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = SystemAllocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    if (!Enter(block))
    {
        std::free(block);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size != 0 && alignment > 8)
    {
        // The system has no aligned reallocation: move into a new aligned block.
        return MoveToNewBlock(pointer, malloc_usable_size(pointer), size, alignment);
    }

    // The old address leaves the table before the system call: once the system frees it, another thread may get
    // it back and enter it.
    uintptr_t oldAddress = reinterpret_cast<uintptr_t>(pointer);
    Leave(oldAddress);
    void* block = std::realloc(pointer, size);
    if (block == nullptr)
    {
        // A zero-size reallocation freed the block; otherwise the old block stays valid and registered.
        if (size != 0 && !Enter(pointer))
            KORVA_FATAL("%s: out of memory while registering a block again", m_Name);
        return nullptr;
    }
    if (!Enter(block))
        KORVA_FATAL("%s: out of memory while registering a reallocated block of %zu bytes", m_Name, size);
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    Leave(reinterpret_cast<uintptr_t>(pointer));
    std::free(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr || !Leave(reinterpret_cast<uintptr_t>(pointer)))
        return false;
    std::free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    Shard& shard = ShardOf(reinterpret_cast<uintptr_t>(pointer));
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* pointer) const
{
    return malloc_usable_size(const_cast<void*>(pointer));
}
