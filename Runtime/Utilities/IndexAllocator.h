// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Hands out small integer indices and keeps any number of parallel per-index arrays (bit arrays
// and data arrays) sized and initialised in step with them. Not synchronised.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class IndexAllocator
{
public:
    /// `reuseDelay` (N): how many freed indices must be waiting before one is reused. With N = 0 the
    /// most recently freed index comes back first; with N > 0 the oldest waiting one does.
    explicit IndexAllocator(int reuseDelay = 0);
    /// Frees the allocator's own arrays; registered arrays belong to their owners.
    ~IndexAllocator();
    IndexAllocator(const IndexAllocator&) = delete;
    IndexAllocator& operator=(const IndexAllocator&) = delete;

    /// A free index; grows every registered array (capacity doubles, starting at 1) when needed.
    int Allocate();
    /// Returns an index: clears its bits and writes the release value into every data array.
    void Free(int index);
    /// Forgets every index: the free queue is emptied and counting restarts at 0.
    void Clear();

    /// Registers an array of `elementSize`-byte elements kept at `*arrayPointer` (reallocated under
    /// label Default, alignment 16). On allocation and release of an index the element takes a copy
    /// of `*valueOnAllocate` / `*valueOnFree`; both values must outlive the registration.
    void RegisterDataArray(int elementSize, void** arrayPointer, const void* valueOnAllocate, const void* valueOnFree);
    /// Frees the array and forgets it (the last registration takes its place).
    void UnregisterDataArray(void** arrayPointer);

    int GetCapacity() const { return m_Capacity; }
    /// Indices 0..count-1 have been handed out at least once.
    int GetCount() const { return m_Count; }
    /// Set bits of the bit arrays registered without a counter of their own.
    int GetSharedSetBitCount() const { return m_SharedSetBitCount; }

    /// Sets `count` 32-bit words to all ones (values that mark an invalid entry).
    static void FillWithOnes(void* words, int count);

private:
    friend class IndexAllocatorBitArray;
    friend class IndexAllocatorCountingBitArray;

    struct BitArrayRegistration
    {
        uint32_t** words;
        int* setBitCount;
        bool valueOnAllocate;
    };
    struct DataArrayRegistration
    {
        int elementSize;
        void** arrayPointer;
        const void* valueOnAllocate;
        const void* valueOnFree;
    };

    void RegisterBitArray(uint32_t** words, int* setBitCount, bool valueOnAllocate);
    void UnregisterBitArray(uint32_t** words);
    void Grow();

    int m_Capacity;
    int m_Count;
    int m_SharedSetBitCount;
    int m_ReuseDelay;
    int m_QueueHead;
    dynamic_array<int> m_FreeQueue;
    dynamic_array<BitArrayRegistration> m_BitArrays;
    dynamic_array<DataArrayRegistration> m_DataArrays;
};

// A per-index bit array registered for its lifetime; its set bits count in the allocator's shared counter.
class IndexAllocatorBitArray
{
public:
    /// Newly allocated indices get the bit `valueOnAllocate`.
    IndexAllocatorBitArray(IndexAllocator& allocator, bool valueOnAllocate);
    /// Unregisters and frees the words (label Default).
    ~IndexAllocatorBitArray();
    IndexAllocatorBitArray(const IndexAllocatorBitArray&) = delete;
    IndexAllocatorBitArray& operator=(const IndexAllocatorBitArray&) = delete;

    const uint32_t* GetWords() const { return m_Words; }
    uint32_t* GetWords() { return m_Words; }

private:
    IndexAllocator* m_Allocator;
    uint32_t* m_Words;
};

// A per-index bit array with a set-bit counter of its own.
class IndexAllocatorCountingBitArray
{
public:
    IndexAllocatorCountingBitArray(IndexAllocator& allocator, bool valueOnAllocate);
    ~IndexAllocatorCountingBitArray();
    IndexAllocatorCountingBitArray(const IndexAllocatorCountingBitArray&) = delete;
    IndexAllocatorCountingBitArray& operator=(const IndexAllocatorCountingBitArray&) = delete;

    const uint32_t* GetWords() const { return m_Words; }
    uint32_t* GetWords() { return m_Words; }
    int GetSetBitCount() const { return m_SetBitCount; }

private:
    IndexAllocator* m_Allocator;
    uint32_t* m_Words;
    int m_SetBitCount;
};
