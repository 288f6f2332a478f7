// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/AtomicList.h"

// Every change swaps head and tag together: Add and Clear give up when the tag differs, while
// Touch and Reset overwrite whatever is stored. Clear moves the tag on, so an Add still holding
// the old one fails.
AtomicNode* AtomicList::Load(uint64_t* outTag) const
{
    AtomicWord128 pair = AtomicLoad128Split(&m_Pair);
    *outTag = AtomicPairTag(pair);
    return AtomicPairPointer<AtomicNode>(pair);
}

bool AtomicList::Add(AtomicNode* first, AtomicNode* last, uint64_t tag)
{
    AtomicWord128 pair = AtomicLoad128Split(&m_Pair);
    // A failed swap refreshes pair, so each pass checks the tag again and relinks last; a false
    // return may leave last's link changed.
    for (;;)
    {
        if (AtomicPairTag(pair) != tag)
            return false;
        last->SetNext(AtomicPairPointer<AtomicNode>(pair));
        if (AtomicCompareExchange128(&m_Pair, pair, MakeAtomicPair(first, tag)))
            return true;
    }
}

AtomicNode* AtomicList::Touch(uint64_t tag)
{
    return AtomicPairPointer<AtomicNode>(AtomicExchange128(&m_Pair, MakeAtomicPair(nullptr, tag)));
}

void AtomicList::Reset(AtomicNode* node, uint64_t tag)
{
    AtomicExchange128(&m_Pair, MakeAtomicPair(node, tag));
}

AtomicNode* AtomicList::Clear(AtomicNode* head, uint64_t tag)
{
    // {head, 7} becomes {null, 8}. With a null head, success and failure both return null.
    AtomicWord128 expected = MakeAtomicPair(head, tag);
    if (AtomicCompareExchange128(&m_Pair, expected, MakeAtomicPair(nullptr, tag + 1)))
        return head;
    return nullptr;
}
