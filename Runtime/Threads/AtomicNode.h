// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Records held by the lock-free containers, and the 16-byte {pointer, tag} word they swap as one unit.
#pragma once

#include <cstdint>

// x86_64 has no load/store-exclusive pair: the containers detect a node popped and pushed again between a read and
// a compare-and-swap with a tag beside the pointer, swapped together by cmpxchg16b. The __sync builtins inline it
// (the __atomic ones call into libatomic, which may take a lock).
#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "The lock-free containers need a lock-free 16-byte compare-and-swap: compile with -mcx16"
#endif

using AtomicWord128 = unsigned __int128;

// Layout of the word: bits 0..63 the pointer, bits 64..127 the tag.
inline AtomicWord128 MakeAtomicPair(const void* pointer, uint64_t tag)
{
    return (static_cast<AtomicWord128>(tag) << 64) | static_cast<AtomicWord128>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T> inline T* AtomicPairPointer(AtomicWord128 pair)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(pair));
}

inline uint64_t AtomicPairTag(AtomicWord128 pair)
{
    return static_cast<uint64_t>(pair >> 64);
}

/// Full-barrier compare-and-swap; on failure `expected` receives the current value.
inline bool AtomicCompareExchange128(AtomicWord128* target, AtomicWord128& expected, AtomicWord128 desired)
{
    AtomicWord128 previous = __sync_val_compare_and_swap(target, expected, desired);
    if (previous == expected)
        return true;
    expected = previous;
    return false;
}

// The halves of the word in memory: the pointer at offset 0, the tag at offset 8.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pair's halves are read at fixed offsets");

// Every store to a word is a 16-byte compare-and-swap, and that publishes at the word's own address: an acquire read
// of the tag half alone (offset 8) pairs with no release, so what the storing thread wrote before its swap is not
// ordered before what the reader does next (ThreadSanitizer, which tracks synchronisation by address, reports it; the
// C++ model has no rule for reads of part of an atomic). Read a tag through AtomicLoad128Split, whose pointer read
// comes last and takes the acquire.
inline uint64_t AtomicLoadTagHalf(const AtomicWord128* target)
{
    return __atomic_load_n(reinterpret_cast<const uint64_t*>(target) + 1, __ATOMIC_ACQUIRE);
}

template <typename T> inline T* AtomicLoadPointer(const AtomicWord128* target)
{
    return reinterpret_cast<T*>(__atomic_load_n(reinterpret_cast<const uintptr_t*>(target), __ATOMIC_ACQUIRE));
}

/// The word read as two 8-byte halves, the tag first. An atomic 16-byte read is a compare-and-swap that writes the
/// cache line back; this read does not write, so threads that poll a container or a group leave the line to the
/// threads that change it. The halves may come from different instants (the pointer's no earlier than the tag's):
/// use it as the expected value of a compare-and-swap, which checks both, or where one half alone decides. The
/// pointer's read, at the word's address, is the acquire that pairs with the swap that stored the tag read or a
/// later one, so it also orders what the storing thread did before (a job group's completion above all).
inline AtomicWord128 AtomicLoad128Split(const AtomicWord128* target)
{
    const uint64_t tag = AtomicLoadTagHalf(target);
    return MakeAtomicPair(AtomicLoadPointer<void>(target), tag);
}

inline AtomicWord128 AtomicExchange128(AtomicWord128* target, AtomicWord128 desired)
{
    AtomicWord128 current = AtomicLoad128Split(target);
    while (!AtomicCompareExchange128(target, current, desired))
    {
    }
    return current;
}

// The link of every record an AtomicStack or AtomicList holds: the record's first field. It is read and written
// atomically because a thread may read the link of a node that another thread has just taken and relinked (the
// tagged compare-and-swap then fails and the value read is dropped).
struct AtomicNode
{
    AtomicNode* Next() const { return __atomic_load_n(&m_Next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&m_Next, next, __ATOMIC_RELEASE); }

    AtomicNode* m_Next;
};

// The 32-byte node of an AtomicQueue: the link and three pointer-sized payload words. The payload is accessed
// atomically for the same reason as the link: a dequeue may read the payload of a node that has just been reused.
struct alignas(16) AtomicQueueNode : AtomicNode
{
    static constexpr int kDataCount = 3;

    void* GetData(int index) const { return __atomic_load_n(&m_Data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&m_Data[index], value, __ATOMIC_RELAXED); }

    void* m_Data[kDataCount];
};
static_assert(sizeof(AtomicQueueNode) == 32);
