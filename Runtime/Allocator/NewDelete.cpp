// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Every global operator new and delete of the program goes through the memory manager under
// NewDelete. All forms are replaced, so no block allocated here is ever freed elsewhere.
// None of them throws: a failed new returns null after the out-of-memory report.
#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Forwards the global allocation operators to two helpers, one that allocates and one that frees,
// so the forms differ only in how they prepare size and alignment. Both helpers pass the same
// label to the manager, which lets any delete form free a block from any new form.
// GetMemoryManager builds the manager on first use, so static constructors may already call new.
constexpr size_t kNewAlignment = 16;

// `file` carries the name of the operator form and the line is 0, because operator new does not
// learn its caller's position.
void* NewBlock(size_t size, size_t alignment, const char* file)
{
    return GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

// Raises small alignments to 16 and keeps larger ones: 8 becomes 16, while 64 stays 64 and so
// misses the manager's direct path, which takes at most 16.
size_t AtLeastNewAlignment(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    return value > kNewAlignment ? value : kNewAlignment;
}

void DeleteBlock(void* pointer) noexcept
{
    GetMemoryManager().Deallocate(pointer, kMemNewDelete);
}
}

void* operator new(size_t size)
{
    // Standard C++ wants a non-null pointer even for zero bytes, so a request for 0 asks for 4.
    return NewBlock(size == 0 ? 4 : size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewBlock(size == 0 ? 4 : size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Zero is passed on unchanged: in Allocate, size - 1 then wraps to the largest size_t and the
    // request takes AllocateRouted.
    return NewBlock(size, kNewAlignment, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return NewBlock(size == 0 ? 4 : size, AtLeastNewAlignment(alignment), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewBlock(size == 0 ? 4 : size, AtLeastNewAlignment(alignment), "Overloaded New[]");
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

// The compiler calls this form when a constructor throws after a nothrow new.
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

// The size is ignored; the manager works from the pointer and the label alone.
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
