// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Utilities/VersionedIndexFreeList.h"

// Checks how handles pack a slot index in the low 24 bits and a version in the top 8, and how
// freed slots return. Allocation reuses the last freed slot before opening a new one, and the
// version step between uses is what makes old handles stale.
TEST(VersionedIndexFreeList, ReusedSlotGetsANewVersionAndTheOldHandleTurnsStale)
{
    VersionedIndexFreeList list(kMemDefault);
    const uint32_t first = list.Allocate();
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(list.IsValid(first));
    list.Free(first);
    EXPECT_FALSE(list.IsValid(first));
    const uint32_t second = list.Allocate();
    EXPECT_EQ(second, 0x02000001u);
    EXPECT_FALSE(list.IsValid(first));
    EXPECT_TRUE(list.IsValid(second));
    EXPECT_EQ(list.AllocateIndex(), 2u);
    EXPECT_FALSE(list.IsValid(0)); // slot 0 is never handed out
}

TEST(VersionedIndexFreeList, VersionWrapsAfter255)
{
    VersionedIndexFreeList list(kMemDefault);
    uint32_t handle = 0;
    // Round n yields version n: the 255th handle is 0xFF000001, and the 256th overflows the eight
    // version bits.
    for (int i = 0; i < 256; ++i)
    {
        handle = list.Allocate();
        list.Free(handle);
    }
    EXPECT_EQ(handle, 0x00000001u); // the 256th use of slot 1 wraps to version 0
    EXPECT_EQ(list.Allocate(), 0x01000001u);
}

TEST(VersionedIndexFreeList, FreeAllInvalidatesEveryHandleAndKeepsSlots)
{
    VersionedIndexFreeList list(kMemDefault);
    const uint32_t a = list.Allocate();
    const uint32_t b = list.Allocate();
    const uint32_t c = list.Allocate();
    // Slot 2 is already free when FreeAll runs, so its version advances once, not twice.
    list.Free(b);
    list.FreeAll();
    EXPECT_FALSE(list.IsValid(a));
    EXPECT_FALSE(list.IsValid(c));
    // Slots 3, 1, 2 come back (last freed first), each one version later; then a new slot.
    EXPECT_EQ(list.Allocate(), 0x02000003u);
    EXPECT_EQ(list.Allocate(), 0x02000001u);
    EXPECT_EQ(list.Allocate(), 0x02000002u);
    EXPECT_EQ(list.Allocate(), 0x01000004u);
}
