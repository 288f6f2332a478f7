// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The duplication pass: references of copies are pointed at the copies through the remap table.
#include <gtest/gtest.h>

#include "Runtime/Serialize/Persistent/Tests/SerializeTestWorld.h"
#include "Runtime/Serialize/Transfer/RemapFunctorTempRemapTable.h"

// The table maps source IDs to copy IDs and serves as the transfer's ID functor. Running copyA
// through the transfer replaces each reference found in the table and leaves the others as they
// were.
TEST(PPtrRemapTransfer, DuplicatedObjectsPointAtTheCopiesAndOutsideReferencesStay)
{
    TestLinkedObject* sourceA = CreateLinkedObject();
    TestLinkedObject* sourceB = CreateLinkedObject();
    TestLinkedObject* outside = CreateLinkedObject();
    TestLinkedObject* copyA = CreateLinkedObject();
    TestLinkedObject* copyB = CreateLinkedObject();
    // The copy as the read pass leaves it: the source's references verbatim.
    copyA->m_Strong = sourceB;
    // The outside object gets no table entry, so this reference must come through unchanged.
    copyA->m_Weak = outside;
    copyA->m_Children = {sourceA, PPtr<Object>(), sourceB};

    RemapFunctorTempRemapTable table(kMemTempAlloc);
    table.Add(sourceB->GetInstanceID(), copyB->GetInstanceID());
    table.Add(sourceA->GetInstanceID(), copyA->GetInstanceID());
    // Sorted after the last Add and before the transfer looks anything up; the pairs above go in
    // as B, then A.
    table.Sort();
    PPtrRemapTransfer transfer(kDuplicateRemapFlags, true);
    transfer.SetGenerateIDFunctor(&table);
    copyA->TransferVirtual(transfer);

    EXPECT_EQ(copyA->m_Strong.GetInstanceID(), copyB->GetInstanceID());
    EXPECT_EQ(copyA->m_Weak.GetInstanceID(), outside->GetInstanceID());
    ASSERT_EQ(copyA->m_Children.size(), 3u);
    EXPECT_EQ(copyA->m_Children[0].GetInstanceID(), copyA->GetInstanceID());
    // The null child keeps its place, so the list still has three entries in their original order.
    EXPECT_EQ(copyA->m_Children[1].GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(copyA->m_Children[2].GetInstanceID(), copyB->GetInstanceID());
    EXPECT_EQ(copyA->m_LastRemapFlags, kDuplicateRemapFlags);

    for (TestLinkedObject* object : {sourceA, sourceB, outside, copyA, copyB})
        DeleteObjectInstance(object);
}
