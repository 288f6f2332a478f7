// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scratch memory for one function call: on the stack below 2000 bytes, under TempAlloc from 2000
// bytes, given back by the holder's destructor on every exit path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

inline constexpr size_t kTempBufferStackLimit = 2000;

class TempBufferScope
{
public:
    TempBufferScope() = default;
    /// Frees the heap buffer, if any, under the label it was taken with.
    ~TempBufferScope();
    TempBufferScope(const TempBufferScope&) = delete;
    TempBufferScope& operator=(const TempBufferScope&) = delete;

    /// Takes `size` bytes under TempAlloc and keeps them for the destructor; null on failure
    /// (after the out-of-memory report). Use through KORVA_ALLOC_TEMP_BUFFER.
    void* Allocate(size_t size, size_t alignment);

    /// The heap buffer this holder frees, or null when the buffer is on the stack or empty.
    void* GetPointer() const { return m_Pointer; }
    MemLabelId GetLabel() const { return m_Label; }

    /// Stack bytes for a request: rounded up to a multiple of 16.
    static constexpr size_t StackBytes(size_t size) { return (size + 15) & ~size_t(15); }
    /// Alignment of a stack buffer: the element's, at least 16.
    static constexpr size_t StackAlignment(size_t alignment) { return alignment > 16 ? alignment : 16; }
    /// Stack bytes to take so that a buffer of `size` bytes fits at `alignment` in them: room to round the
    /// start up when the alignment exceeds the 16 bytes the stack gives.
    static constexpr size_t StackBytesAligned(size_t size, size_t alignment)
    {
        return StackBytes(size) + StackAlignment(alignment) - 16;
    }
    /// `raw` rounded up to `alignment` (a power of two).
    static void* AlignUp(void* raw, size_t alignment)
    {
        const uintptr_t mask = StackAlignment(alignment) - 1;
        return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask);
    }
    /// count x elementSize, saturating so that an overflowing count is refused by the heap path.
    static constexpr size_t ArrayBytes(size_t count, size_t elementSize)
    {
        return elementSize != 0 && count > SIZE_MAX / elementSize ? SIZE_MAX : count * elementSize;
    }

private:
    void* m_Pointer = nullptr;
    MemLabelId m_Label = kMemDefault;
};

// Evaluates to a buffer of `size` bytes: null for 0, stack memory of the calling function below
// kTempBufferStackLimit (aligned to `alignment`, at least 16), else TempAlloc memory owned by `scope`.
// The stack memory comes from plain alloca, whose storage lives until the calling function returns (unlike
// the aligned variant, whose storage may end with the block around it: this statement expression).
#define KORVA_ALLOC_TEMP_BUFFER(scope, size, alignment)                                                                          \
    ({                                                                                                                           \
        size_t korvaTempBytes_ = (size);                                                                                         \
        size_t korvaTempAlignment_ = (alignment);                                                                                \
        korvaTempBytes_ == 0 ? nullptr                                                                                           \
        : korvaTempBytes_ >= kTempBufferStackLimit                                                                               \
            ? (scope).Allocate(korvaTempBytes_, korvaTempAlignment_)                                                             \
            : TempBufferScope::AlignUp(                                                                                          \
                  __builtin_alloca(TempBufferScope::StackBytesAligned(korvaTempBytes_, korvaTempAlignment_)),                    \
                  korvaTempAlignment_);                                                                                          \
    })

// The same for `count` elements of type T.
#define KORVA_ALLOC_TEMP_ARRAY(scope, T, count)                                                                                  \
    static_cast<T*>(KORVA_ALLOC_TEMP_BUFFER(scope, TempBufferScope::ArrayBytes((count), sizeof(T)), alignof(T)))
