// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The global allocation entry points every subsystem calls, and the macros that fill in file and line.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"

enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullOnFailure = 1 << 0, // fail quietly: no out-of-memory report
};

/// Returns null on failure (after the out-of-memory report unless ReturnNullOnFailure); any thread.
void* AllocateMemory(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
/// Same as AllocateMemory with options 0 (the label comes before the alignment); any thread.
void* AllocateMemoryWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
/// Frees a block allocated under `label`; null is ignored; any thread.
void FreeMemory(void* pointer, MemLabelId label);
/// Identical to FreeMemory; used from destructors.
void FreeMemoryNoexcept(void* pointer, MemLabelId label) noexcept;
/// Null pointer allocates, size 0 frees and returns null; on failure returns null and the old block stays valid.
void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);

#define KORVA_MALLOC(label, size) AllocateMemory((size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KORVA_MALLOC_ALIGNED(label, size, align) AllocateMemory((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KORVA_MALLOC_NULL(label, size) AllocateMemory((size), 16, (label), kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__)
#define KORVA_REALLOC(label, pointer, size)                                                                                      \
    ReallocateMemory((pointer), (size), 16, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KORVA_REALLOC_ALIGNED(label, pointer, size, align)                                                                       \
    ReallocateMemory((pointer), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define KORVA_FREE(label, pointer) FreeMemory((pointer), (label))

/// Constructs a T in memory allocated under `label`; pair with KORVA_DELETE and the same label.
#define KORVA_NEW(T, label)                                                                                                      \
    new (AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, (label), kAllocateOptionNone, __FILE__, __LINE__)) T

/// Destroys an object made with KORVA_NEW and frees its memory under `label`; null is ignored.
template <typename T> void DeleteWithLabel(T* object, MemLabelId label) noexcept
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemoryNoexcept(const_cast<void*>(static_cast<const void*>(object)), label);
}
#define KORVA_DELETE(pointer, label) DeleteWithLabel((pointer), (label))
