// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirLiveness.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Records what a reachability walk reports, so the tests can compare it with the objects they
// linked together. A walk is begun with an optional class filter, a batch size and callbacks, fed
// with roots or the static fields, and then ended. The callbacks get the log as their user data
// and append to it. Reached objects are compared only after the end call, as sets without regard
// to order.
struct WalkLog
{
    std::vector<VelmirObject*> reached;
    std::vector<int> batchSizes;
    std::string events;
};

void Collect(VelmirObject** objects, int count, void* userData)
{
    WalkLog* log = static_cast<WalkLog*>(userData);
    log->reached.insert(log->reached.end(), objects, objects + count);
    log->batchSizes.push_back(count);
    log->events += "batch;";
}

void Stopped(void* userData)
{
    static_cast<WalkLog*>(userData)->events += "stopped;";
}

void Started(void* userData)
{
    static_cast<WalkLog*>(userData)->events += "started;";
}

// Orders a copy by address, because the order of the walk is not part of the test. Duplicates stay
// in, so an object reported twice makes the comparison fail.
std::vector<VelmirObject*> Sorted(std::vector<VelmirObject*> objects)
{
    std::sort(objects.begin(), objects.end());
    return objects;
}

class VelmirLiveness : public VelmirRuntimeTest
{
protected:
    Shape* NewShape() { return static_cast<Shape*>(VelmirObjectNew(C().shape)); }

    // Copies elementSize raw bytes from value. For an array of references the caller therefore
    // passes the address of the pointer, as in &handle, not the object.
    static void Store(::VelmirArray* array, size_t elementSize, uintptr_t index, const void* value)
    {
        std::memcpy(VelmirArrayAddressAt(array, elementSize, index), value, elementSize);
    }
};

TEST_F(VelmirLiveness, WalksFieldsArraysAndValueFieldsFromARoot)
{
    // root -> next (field) -> root again (cycle); root -> tags[1] (object array); root -> slot.item (value field);
    // root -> slots[0].item (array of values); the circle is reached through the handle object in tags[0].
    Shape* root = NewShape();
    Shape* next = NewShape();
    Shape* tagged = NewShape();
    Shape* inSlot = NewShape();
    Shape* inSlotArray = NewShape();
    Circle* circle = static_cast<Circle*>(VelmirObjectNew(C().circle));
    ShapeHandle* handle = static_cast<ShapeHandle*>(VelmirObjectNew(C().handle));
    // It points at root, but nothing points at it. References are followed from holder to target
    // only, so it must not be reported.
    Shape* unreachable = NewShape();
    unreachable->m_Next = root;

    root->m_Name = VelmirStringNew("root");
    root->m_Next = next;
    next->m_Next = root;
    handle->m_Owner = circle;
    root->m_Tags = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 3);
    Store(root->m_Tags, sizeof(void*), 0, &handle);
    Store(root->m_Tags, sizeof(void*), 1, &tagged);
    root->m_Slot = Slot{inSlot, 1};
    root->m_Slots = VelmirArrayNew(C().slot, 2);
    Slot slot{inSlotArray, 2};
    Store(root->m_Slots, sizeof(Slot), 0, &slot);

    WalkLog log;
    // The filter decides what is reported, not what is followed: the handle object and the arrays
    // are no shapes, yet the objects behind them must be found. The circle passes as a subclass of
    // Shape. With a batch size of 2, the six expected objects need at least three callbacks.
    VelmirLivenessState* walk = VelmirLivenessBegin(C().shape, 2, &Collect, &log, &Stopped, &Started);
    ASSERT_NE(walk, nullptr);
    VelmirLivenessFromObject(walk, root);
    VelmirLivenessFromObject(walk, next); // already reached: nothing new
    VelmirLivenessEnd(walk);

    const std::vector<VelmirObject*> expected = {root, next, tagged, inSlot, inSlotArray, circle};
    EXPECT_EQ(Sorted(log.reached), Sorted(expected));
    for (int size : log.batchSizes)
        EXPECT_LE(size, 2);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The stop callback must come before the first batch and the start callback after the last
    // one.
    EXPECT_EQ(log.events.rfind("stopped;", 0), 0u);
    EXPECT_EQ(log.events.substr(log.events.size() - 8), "started;");
}

TEST_F(VelmirLiveness, WithoutFilterEveryReachedObjectIsReported)
{
    Shape* root = NewShape();
    root->m_Name = VelmirStringNew("root");
    WalkLog log;
    VelmirLivenessState* walk = VelmirLivenessBegin(nullptr, 16, &Collect, &log, nullptr, nullptr);
    VelmirLivenessFromObject(walk, root);
    // A null root is accepted and adds nothing.
    VelmirLivenessFromObject(walk, nullptr);
    VelmirLivenessEnd(walk);
    // Without a filter the name string counts as a reached object too.
    const std::vector<VelmirObject*> expected = {root, root->m_Name};
    EXPECT_EQ(Sorted(log.reached), Sorted(expected));
}

TEST_F(VelmirLiveness, WalksFromStaticFields)
{
    Shape* registered = NewShape();
    Shape* behind = NewShape();
    registered->m_Next = behind;
    NewShape(); // reachable from nothing
    Shape::s_Registry = registered;

    WalkLog log;
    VelmirLivenessState* walk = VelmirLivenessBegin(C().shape, 8, &Collect, &log, nullptr, nullptr);
    VelmirLivenessFromStatics(walk);
    VelmirLivenessEnd(walk);
    const std::vector<VelmirObject*> expected = {registered, behind};
    EXPECT_EQ(Sorted(log.reached), Sorted(expected));
}

TEST_F(VelmirLiveness, NeedsACallback)
{
    LogCapture log;
    EXPECT_EQ(VelmirLivenessBegin(C().shape, 4, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("A reachability walk needs a callback"));
}
} // namespace
} // namespace VelmirTests
