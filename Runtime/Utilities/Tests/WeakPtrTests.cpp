// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
// Exercises the shared block through which weak pointers reach a target they do not own. Clearing
// the block's target makes holders read null, while the reference count separately decides how
// long the block lives.
struct Target
{
    int value = 3;
};
} // namespace

TEST(WeakPtr, HoldersSeeTheTargetUntilTheOwnerClearsIt)
{
    Target target;
    auto* data = KORVA_NEW(WeakPtr<Target>::SharedData, kMemDefault)(kMemDefault, &target);
    EXPECT_EQ(data->GetRefCount(), 1);
    {
        WeakPtr<Target> weak(data);
        WeakPtr<Target> copy = weak;
        // One reference from creation plus one per holder.
        EXPECT_EQ(data->GetRefCount(), 3);
        EXPECT_EQ(copy.Get(), &target);
        EXPECT_EQ(static_cast<WeakPtrSharedData*>(data)->GetTargetObject(), &target);
        data->SetTarget(nullptr);
        EXPECT_EQ(weak.Get(), nullptr);
    }
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release(); // the last reference frees the block under its label
}
