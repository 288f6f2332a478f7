// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A list head with a version tag, read and written only as one 16-byte unit. Operations that take a tag succeed
// only while the stored tag equals it; the job groups give the tag the meaning of their version.
#pragma once

#include "Runtime/Threads/AtomicNode.h"

class alignas(16) AtomicList
{
public:
    AtomicList() = default;
    AtomicList(const AtomicList&) = delete;
    AtomicList& operator=(const AtomicList&) = delete;

    /// Stores {null, 0}.
    void Init() { Reset(nullptr, 0); }
    /// The tag, read with acquire (both halves, AtomicLoad128Split): what the thread that stored it did before is
    /// visible after, which is how a waiter sees a completed job group's results.
    uint64_t Tag() const { return AtomicPairTag(AtomicLoad128Split(&m_Pair)); }
    AtomicNode* Peek() const { return AtomicLoadPointer<AtomicNode>(&m_Pair); }
    /// The head and the tag, read without writing the list: the head no earlier than the tag (AtomicLoad128Split),
    /// so a decision on the pair goes through a compare-and-swap (Add, Clear) that checks both.
    AtomicNode* Load(uint64_t* outTag) const;
    /// Puts the chain `first`..`last` in front of the list while the tag equals `tag`; false (list untouched) once
    /// the tag differs. Any thread.
    bool Add(AtomicNode* first, AtomicNode* last, uint64_t tag);
    /// Swaps the list for {null, tag} and returns the old head; any thread.
    AtomicNode* Touch(uint64_t tag);
    /// Stores {node, tag}; any thread.
    void Reset(AtomicNode* node, uint64_t tag);
    /// When the list is {head, tag}, makes it {null, tag + 1} and returns `head`; null otherwise. Any thread.
    AtomicNode* Clear(AtomicNode* head, uint64_t tag);

private:
    AtomicWord128 m_Pair = 0; // {head node, tag}
};
static_assert(sizeof(AtomicList) == 16);
