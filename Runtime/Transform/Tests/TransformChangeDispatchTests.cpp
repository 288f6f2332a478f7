// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Tests/TransformTestUtilities.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Systems registered with the global dispatch and storages, all released with the test.
class TransformChangeDispatchTests : public testing::Test
{
protected:
    // Tests TransformChangeDispatch: giving systems a bit, queueing storages whose nodes carry
    // changed bits, and passes that report and clear those bits. Registration rules are checked on
    // a local dispatch, the rest on the global one. The usual path is to register a system, make a
    // storage, mark nodes through Change or a setter, queue the storage and run a pass, then look
    // at the report, the remaining bits and the queue slot. The fixture saves the mask of unqueued
    // systems here, and TearDown restores it after destroying the storages and releasing the
    // handles.
    void SetUp() override { m_UnqueuedBefore = Dispatch().GetUnqueuedSystems(); }
    void TearDown() override
    {
        // Storages go first: destroying one also takes it out of the dispatch queue, so no queued
        // storage of this test is left when its systems are unregistered.
        for (TransformHierarchy* hierarchy : m_Hierarchies)
            DestroyTransformHierarchy(hierarchy);
        // Taken by reference because UnregisterSystem writes -1 into the handle it is given.
        for (int32_t& handle : m_Systems)
            Dispatch().UnregisterSystem(handle);
        Dispatch().SetUnqueuedSystems(m_UnqueuedBefore);
    }
    static TransformChangeDispatch& Dispatch() { return GetTransformChangeDispatch(); }
    int32_t Register(const char* name, uint32_t kinds)
    {
        m_Systems.push_back(Dispatch().RegisterSystem(name, kinds));
        return m_Systems.back();
    }
    TransformHierarchy* Make(std::initializer_list<int32_t> parents)
    {
        m_Hierarchies.push_back(MakeTestHierarchy(parents));
        return m_Hierarchies.back();
    }
    // A chain of `count` nodes (each the child of the previous one).
    TransformHierarchy* MakeChain(uint32_t count)
    {
        TransformHierarchy* hierarchy = CreateTransformHierarchy(count, kMemTransform);
        hierarchy->ReserveRun(count);
        for (uint32_t node = 0; node < count; ++node)
        {
            // Node 0 gets -1 and so becomes the root. With three nodes the parents are -1, 0, 1
            // and the subtree sizes 3, 2, 1, each size counting the node itself.
            hierarchy->parentIndex[node] = static_cast<int32_t>(node) - 1;
            hierarchy->subtreeSize[node] = count - node;
        }
        m_Hierarchies.push_back(hierarchy);
        return hierarchy;
    }
    // Marks a node directly, without a setter and without queueing. Node masks and unions are
    // raised together, so that a union never lacks a bit its nodes have; a mask of 0 changes
    // nothing.
    static void Change(TransformHierarchy* hierarchy, uint32_t node, uint64_t systems)
    {
        hierarchy->interestedSystems[node] |= systems;
        hierarchy->interestedSystemsUnion |= systems;
        hierarchy->changedSystems[node] |= systems;
        hierarchy->changedSystemsUnion |= systems;
    }

    std::vector<int32_t> m_Systems;
    std::vector<TransformHierarchy*> m_Hierarchies;
    uint64_t m_UnqueuedBefore = 0;
};

uint64_t Bit(int32_t system)
{
    // The one is widened before shifting, since handles go up to 63 and an int could not hold the
    // higher bits. A handle of -1 must not get here: a negative shift is undefined.
    return uint64_t(1) << system;
}

TEST_F(TransformChangeDispatchTests, RegistrationGivesTheLowestFreeHandleAndRefusesTheSixtyFifth)
{
    // A dispatch of its own starts empty, so the handles are exactly 0 to 63, whatever the global
    // one already holds.
    TransformChangeDispatch dispatch;
    int32_t handles[TransformChangeDispatch::kMaxSystems];
    for (int32_t i = 0; i < TransformChangeDispatch::kMaxSystems; ++i)
    {
        handles[i] = dispatch.RegisterSystem("system", kTransformChangePosition);
        EXPECT_EQ(handles[i], i);
    }
    {
        LogCapture log;
        EXPECT_EQ(dispatch.RegisterSystem("one too many", kTransformChangePosition), -1);
        EXPECT_TRUE(log.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    }

    dispatch.UnregisterSystem(handles[17]);
    EXPECT_EQ(handles[17], -1);
    EXPECT_STREQ(dispatch.GetSystemName(17), "");
    // With all 64 handles taken for the same kind, freeing one leaves every bit but that one,
    // which also shows that the kind masks are updated on release.
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangePosition), ~Bit(17));
    EXPECT_EQ(dispatch.RegisterSystem("again", kTransformChangeScale), 17);
    EXPECT_STREQ(dispatch.GetSystemName(17), "again");

    int32_t none = -1;
    // Releasing a handle of -1 does nothing; the system that took slot 17 over is still there two
    // lines below.
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeScale), Bit(17));
}

TEST_F(TransformChangeDispatchTests, KindMasksCollectTheSystemsOfEachKind)
{
    TransformChangeDispatch dispatch;
    const int32_t a = dispatch.RegisterSystem("a", kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    const int32_t b = dispatch.RegisterSystem("b", kTransformChangeScale);
    int32_t c = dispatch.RegisterSystem("c", kTransformChangeLocalSelf | kTransformChangeReserved);
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangePosition), Bit(a));
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeScale), Bit(a) | Bit(b));
    // Asking for several kinds returns the union: c matches through the local kind and a through
    // rotation, while b listens to scale and stays out.
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeLocalSelf | kTransformChangeRotation), Bit(a) | Bit(c));
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeReserved), Bit(c));
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeParent), 0u);
    // Takes the handle by reference and resets it, which is why c is not const. Its bit must
    // vanish from both kinds it was registered for.
    dispatch.UnregisterSystem(c);
    EXPECT_EQ(dispatch.GetSystemsInterestedIn(kTransformChangeLocalSelf | kTransformChangeReserved), 0u);
}

TEST_F(TransformChangeDispatchTests, ATypeBoundSystemCoversTheConcreteClassesOfItsTypeUntilItIsUnregistered)
{
    TransformChangeDispatch dispatch;
    int32_t system = dispatch.RegisterSystemForType("behaviours", TypeOf<Behaviour>(), kTransformChangePosition);
    ASSERT_EQ(system, 0);
    EXPECT_EQ(dispatch.GetTypeBoundSystems(), Bit(system));
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<Behaviour>()), 0u); // abstract: never a component's class
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<TestBehaviour>()), Bit(system));
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<ScriptBehaviour>()), Bit(system));
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<Transform>()), 0u);

    // With every handle taken a type-bound registration fails and binds nothing.
    for (int32_t i = 1; i < TransformChangeDispatch::kMaxSystems; ++i)
        dispatch.RegisterSystem("filler", kTransformChangeScale);
    {
        LogCapture log;
        EXPECT_EQ(dispatch.RegisterSystemForType("late", TypeOf<Transform>(), kTransformChangePosition), -1);
    }
    // The failed call must not have touched the per-type table, otherwise Transform would now
    // carry the bit of some other system.
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<Transform>()), 0u);
    EXPECT_EQ(dispatch.GetTypeBoundSystems(), Bit(system));

    dispatch.UnregisterSystem(system);
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<TestBehaviour>()), 0u);
    EXPECT_EQ(dispatch.GetSystemsForType(TypeOf<ScriptBehaviour>()), 0u);
    // The fillers are still registered at this point, but they have no type and so do not count
    // here.
    EXPECT_EQ(dispatch.GetTypeBoundSystems(), 0u);
}

TEST_F(TransformChangeDispatchTests, NewStoragesCopyTheKindMasksAndInterestRefreshesThem)
{
    const int32_t position = Register("position", kTransformChangePosition | kTransformChangeLocalSelf);
    // Created after the first registration, so the storage starts with that system in its copies
    // of the kind masks.
    TransformHierarchy* h = Make({-1, 0});
    EXPECT_EQ(h->positionSystems & Bit(position), Bit(position));
    EXPECT_EQ(h->localSelfSystems & Bit(position), Bit(position));

    const int32_t scale = Register("scale", kTransformChangeScale);
    // Registered after the storage was made, the new system is missing from its copy. A position
    // or scale setter working from that copy would not mark it, until declaring interest brings
    // the copy up to date.
    EXPECT_EQ(h->scaleSystems & Bit(scale), 0u);
    Dispatch().SetSystemInterested(h, 1, scale, true);
    EXPECT_EQ(h->scaleSystems & Bit(scale), Bit(scale));
    EXPECT_TRUE(h->IsSystemInterested(1, scale));
    EXPECT_EQ(h->interestedSystemsUnion & Bit(scale), Bit(scale));

    // Set by hand to have a pending change in place: withdrawing interest must drop it too, so the
    // node keeps no changed bit for a system that no longer listens.
    h->changedSystems[1] = Bit(scale);
    Dispatch().SetSystemInterested(h, 1, scale, false);
    EXPECT_FALSE(h->IsSystemInterested(1, scale));
    EXPECT_EQ(h->changedSystems[1], 0u);
    EXPECT_EQ(h->interestedSystemsUnion & Bit(scale), Bit(scale)); // the union only grows
}

TEST_F(TransformChangeDispatchTests, QueueingAddsAStorageOnceAndDestructionMovesTheLastEntryIntoItsSlot)
{
    const int32_t system = Register("system", kTransformChangePosition);
    // The global queue may already hold entries, so slots and sizes are compared relative to this.
    const uint32_t base = Dispatch().GetQueueSize();
    TransformHierarchy* quiet = Make({-1});
    // A storage without changes is turned away and keeps the slot value -1, which means not
    // queued.
    Dispatch().QueueHierarchy(quiet);
    EXPECT_EQ(quiet->dispatchQueueSlot, -1);

    TransformHierarchy* storages[3] = {Make({-1}), Make({-1}), Make({-1})};
    for (TransformHierarchy* h : storages)
    {
        Change(h, 0, Bit(system));
        Dispatch().QueueHierarchy(h);
        Dispatch().QueueHierarchy(h);
    }
    EXPECT_EQ(Dispatch().GetQueueSize(), base + 3);
    EXPECT_EQ(storages[0]->dispatchQueueSlot, static_cast<int32_t>(base));
    EXPECT_EQ(storages[2]->dispatchQueueSlot, static_cast<int32_t>(base + 2));

    // Removes the entry in slot base. The last one, from base + 2, fills the gap, and the middle
    // one stays at base + 1, so a storage's slot can change when another storage is destroyed.
    DestroyTransformHierarchy(storages[0]);
    // Taken out of the fixture's list as well, or TearDown would destroy it a second time.
    m_Hierarchies.erase(std::find(m_Hierarchies.begin(), m_Hierarchies.end(), storages[0]));
    EXPECT_EQ(Dispatch().GetQueueSize(), base + 2);
    EXPECT_EQ(storages[2]->dispatchQueueSlot, static_cast<int32_t>(base));
    EXPECT_EQ(storages[1]->dispatchQueueSlot, static_cast<int32_t>(base + 1));
}

TEST_F(TransformChangeDispatchTests, ChangesForUnqueuedSystemsAloneNeverQueueTheStorage)
{
    const int32_t hasChanged = Register("unqueued", kTransformChangePosition);
    const int32_t other = Register("other", kTransformChangePosition);
    // Added to the saved mask, so systems that were already unqueued stay that way during the
    // test.
    Dispatch().SetUnqueuedSystems(m_UnqueuedBefore | Bit(hasChanged));

    TransformHierarchy* h = Make({-1, 0});
    h->interestedSystems[1] = Bit(hasChanged) | Bit(other);
    // Both systems are interested in node 1, but narrowing the kind mask makes the setter mark the
    // unqueued one alone. That is the situation in which the storage has to stay out of the queue.
    h->positionSystems = Bit(hasChanged);
    ASSERT_TRUE(h->SetLocalPosition(1, Vector3f(1, 0, 0), 0, 0));
    Dispatch().QueueHierarchy(h);
    EXPECT_EQ(h->dispatchQueueSlot, -1);
    EXPECT_EQ(h->changedSystems[1], Bit(hasChanged));

    // Another system's change queues it; a pass for that system leaves the unqueued bit in the node and the
    // storage leaves the queue.
    Change(h, 0, Bit(other));
    Dispatch().QueueHierarchy(h);
    EXPECT_GE(h->dispatchQueueSlot, 0);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // One node is reported, the root marked just above. Node 1 has no change for this system and
    // keeps its unqueued bit, which is not enough to hold the storage in the queue.
    EXPECT_EQ(Dispatch().GetAndClearChangedTransforms(other, changed), 1);
    EXPECT_EQ(h->dispatchQueueSlot, -1);
    EXPECT_EQ(h->changedSystems[1], Bit(hasChanged));
    // Nothing reports the unqueued system's bits.
    EXPECT_EQ(Dispatch().GetAndClearChangedTransforms(hasChanged, changed), 0);
}

TEST_F(TransformChangeDispatchTests, SetterChangesAreCollectedOnceForTheirSystem)
{
    const int32_t system = Register("system", kTransformChangePosition);
    TransformHierarchy* h = Make({-1, 0, 1});
    // Interest is declared on the root too, so its absence from the result means that it did not
    // change, not that nobody asked.
    for (uint32_t node = 0; node < 3; ++node)
        Dispatch().SetSystemInterested(h, node, system, true);
    ASSERT_TRUE(h->SetLocalPosition(1, Vector3f(0, 2, 0), 0, 0));
    Dispatch().QueueHierarchy(h);

    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Moving node 1 also moves its child in world space, so nodes 1 and 2 are reported and the
    // root is not.
    ASSERT_EQ(Dispatch().GetAndClearChangedTransforms(system, changed), 2);
    EXPECT_EQ(changed[0], (TransformAccess{h, 1}));
    EXPECT_EQ(changed[1], (TransformAccess{h, 2}));
    EXPECT_EQ(h->changedSystems[1] & Bit(system), 0u);
    EXPECT_EQ(h->dispatchQueueSlot, -1);

    // Nothing changed in between: nothing to report.
    EXPECT_EQ(Dispatch().GetAndClearChangedTransforms(system, changed), 0);
    // The output array is emptied by a pass that finds nothing, so old results cannot be mistaken
    // for new ones.
    EXPECT_EQ(changed.size(), 0u);
}

TEST_F(TransformChangeDispatchTests, AStorageStaysQueuedUntilEverySystemConsumedItsChanges)
{
    const int32_t a = Register("a", kTransformChangePosition);
    const int32_t b = Register("b", kTransformChangeRotation);
    TransformHierarchy* h = Make({-1, 0});
    Change(h, 0, Bit(a));
    Change(h, 1, Bit(a) | Bit(b));
    Dispatch().QueueHierarchy(h);

    // The count adds up the node counts of storages with a matching change, as the test with many
    // storages shows, so it is an upper bound. Here both nodes did change and the two numbers
    // agree.
    EXPECT_EQ(Dispatch().CountChangedNodes(Bit(a)), 2u);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(Dispatch().GetAndClearChangedTransforms(a, changed), 2);
    EXPECT_GE(h->dispatchQueueSlot, 0);
    // The union is narrowed to what is still pending: b has not consumed its change on node 1, and
    // that keeps the storage queued.
    EXPECT_EQ(h->changedSystemsUnion, Bit(b));
    EXPECT_EQ(Dispatch().CountChangedNodes(Bit(a)), 0u);

    EXPECT_TRUE(Dispatch().ClearChangesAndReportAny(Bit(b)));
    EXPECT_EQ(h->dispatchQueueSlot, -1);
    EXPECT_EQ(h->changedSystems[1], 0u);
    // The call before consumed the bits it reported, so asking again must give false.
    EXPECT_FALSE(Dispatch().ClearChangesAndReportAny(Bit(b)));
}

TEST_F(TransformChangeDispatchTests, UnregisteringDropsPendingChangesButLeavesNodeMasks)
{
    int32_t system = Register("system", kTransformChangePosition);
    TransformHierarchy* h = Make({-1});
    Change(h, 0, Bit(system));
    Dispatch().QueueHierarchy(h);
    // Kept because unregistering resets the original to -1, from which no bit can be formed.
    const int32_t handle = system;
    Dispatch().UnregisterSystem(system);
    EXPECT_EQ(system, -1);
    // The node's bit is left as it was, yet the dispatch no longer counts it: dropping pending
    // changes does not mean visiting the nodes.
    EXPECT_EQ(h->changedSystems[0], Bit(handle));
    EXPECT_EQ(Dispatch().CountChangedNodes(Bit(handle)), 0u);
}

struct CollectedBatch
{
    int32_t jobIndex;
    std::vector<TransformAccess> accesses;
    std::vector<uint64_t> masks;
};

struct Collector
{
    std::mutex mutex;
    std::vector<CollectedBatch> batches;

    // A static function with a user data pointer, as the pass takes a plain callback. It copies
    // the accesses and masks, so the batch does not depend on the caller's arrays afterwards.
    static void Collect(void* userData, int32_t jobIndex, const TransformAccess* accesses, const uint64_t* masks, uint32_t count)
    {
        Collector& collector = *static_cast<Collector*>(userData);
        CollectedBatch batch{jobIndex, {accesses, accesses + count}, {masks, masks + count}};
        // Worker jobs may deliver at the same time. The copy is made before locking, which leaves
        // just the append inside the lock.
        const std::lock_guard<std::mutex> lock(collector.mutex);
        collector.batches.push_back(std::move(batch));
    }
};

// A job that holds a queued storage marks a second node late: the pass reads the storage only after that job, and
// takes its fence out of the storage.
TEST_F(TransformChangeDispatchTests, APassWaitsForTheJobThatHoldsAStorageAndTakesItsFence)
{
    struct LateChange
    {
        static void Run(void* data)
        {
            TransformHierarchy& hierarchy = *static_cast<TransformHierarchy*>(data);
            // The delay makes it likely that the pass starts while the job is still running; a
            // pass that did not wait would then miss node 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            hierarchy.changedSystems[1] |= hierarchy.interestedSystems[1];
            hierarchy.changedSystemsUnion |= hierarchy.interestedSystems[1];
        }
    };
    const int32_t system = Register("system", kTransformChangePosition);
    TransformHierarchy* h = Make({-1, 0});
    Change(h, 0, Bit(system));
    // Interest without a change: the job turns this mask into the changed bit, so node 1 can
    // appear in the report only through the job.
    h->interestedSystems[1] |= Bit(system);
    Dispatch().QueueHierarchy(h);
    // The storage's own fence tracks the job, and it is through this fence that the pass can know
    // it has to wait.
    ScheduleJob(&h->fence, &LateChange::Run, h);

    Collector collector;
    Dispatch().ProcessChanges(Bit(system), &Collector::Collect, &collector);

    EXPECT_FALSE(h->fence.HasGroup());
    ASSERT_EQ(collector.batches.size(), 1u);
    EXPECT_EQ(collector.batches[0].accesses, (std::vector<TransformAccess>{{h, 0}, {h, 1}}));
    EXPECT_EQ(h->dispatchQueueSlot, -1);
}

TEST_F(TransformChangeDispatchTests, APassOverManyStoragesRunsOnWorkerJobsAndReportsEachChangedNodeOnce)
{
    const int32_t a = Register("a", kTransformChangePosition);
    const int32_t b = Register("b", kTransformChangeRotation);
    const int32_t c = Register("c", kTransformChangeScale);
    const uint64_t systems = Bit(a) | Bit(b);

    // A fixed seed gives the same engine sequence on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::set<std::tuple<TransformHierarchy*, uint32_t, uint64_t>> expected;
    std::vector<TransformHierarchy*> keepC;
    uint64_t bound = 0;
    // Enough storages for several jobs (a pass gives a job at least 64).
    for (int i = 0; i < 200; ++i)
    {
        TransformHierarchy* h = MakeChain(1 + rng() % 40);
        bool any = false;
        for (uint32_t node = 0; node < h->subtreeSize[0]; ++node)
        {
            const uint64_t bits = (rng() % 3 == 0 ? Bit(a) : 0) | (rng() % 4 == 0 ? Bit(b) : 0) | (rng() % 5 == 0 ? Bit(c) : 0);
            Change(h, node, bits);
            // Only the bits of the systems passed are expected: a node changed for c alone must
            // not be reported, and a node changed for a and c must come without c's bit.
            if ((bits & systems) != 0)
                expected.emplace(h, node, bits & systems);
            any |= (bits & systems) != 0;
        }
        if ((h->changedSystemsUnion & Bit(c)) != 0)
            keepC.push_back(h);
        if (any)
            bound += h->subtreeSize[0];
        Dispatch().QueueHierarchy(h);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Dispatch().CountChangedNodes(systems), bound);

    Collector collector;
    Dispatch().ProcessChanges(systems, &Collector::Collect, &collector);

    std::set<std::tuple<TransformHierarchy*, uint32_t, uint64_t>> reported;
    std::set<int32_t> jobs;
    for (const CollectedBatch& batch : collector.batches)
    {
        EXPECT_LE(batch.accesses.size(), TransformChangeDispatch::kBatchSize);
        jobs.insert(batch.jobIndex);
        for (size_t i = 0; i < batch.accesses.size(); ++i)
        {
            // The insertion fails for a node already seen with the same mask, so this catches a
            // storage handed to two jobs.
            EXPECT_TRUE(reported.emplace(batch.accesses[i].hierarchy, batch.accesses[i].nodeIndex, batch.masks[i]).second);
            // Within a batch, the entries of one storage come in depth-first order.
            if (i > 0 && batch.accesses[i - 1].hierarchy == batch.accesses[i].hierarchy)
            {
                EXPECT_LT(batch.accesses[i - 1].nodeIndex, batch.accesses[i].nodeIndex);
            }
        }
    }
    EXPECT_EQ(reported, expected);
    // With 200 storages and at least 64 to a job there is room for up to three jobs, so more than
    // one index must turn up.
    EXPECT_GT(jobs.size(), 1u);

    // Only the storages with changes for c remain, each in the slot it occupies.
    const uint32_t queueSize = Dispatch().GetQueueSize();
    // Compared without a starting size, so this relies on the global queue being empty when the
    // test begins.
    EXPECT_EQ(queueSize, keepC.size());
    std::set<int32_t> slots;
    for (TransformHierarchy* h : m_Hierarchies)
    {
        const bool keeps = std::find(keepC.begin(), keepC.end(), h) != keepC.end();
        EXPECT_EQ(h->dispatchQueueSlot >= 0, keeps);
        if (keeps)
            slots.insert(h->dispatchQueueSlot);
        EXPECT_EQ(h->changedSystemsUnion & systems, 0u);
    }
    EXPECT_EQ(slots.size(), keepC.size());
    if (!slots.empty())
    {
        // As many distinct slots as entries, the highest being size - 1, means the slots run from
        // 0 without gaps: the survivors were moved together and told their new places.
        EXPECT_EQ(static_cast<uint32_t>(*slots.rbegin()), queueSize - 1);
    }

    // The survivors are still reachable by a pass for c; afterwards the queue is empty.
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    EXPECT_GT(Dispatch().GetAndClearChangedTransformsWithMasks(Bit(c), changed, masks), 0);
    EXPECT_EQ(changed.size(), masks.size());
    for (uint64_t mask : masks)
        EXPECT_EQ(mask, Bit(c));
    EXPECT_EQ(Dispatch().GetQueueSize(), 0u);
}

TEST_F(TransformChangeDispatchTests, ChangesAreDeliveredInBatchesOfThirtyTwo)
{
    const int32_t system = Register("system", kTransformChangePosition);
    TransformHierarchy* h = MakeChain(70);
    for (uint32_t node = 0; node < 70; ++node)
        Change(h, node, Bit(system));
    Dispatch().QueueHierarchy(h);

    Collector collector;
    Dispatch().ProcessChanges(Bit(system), &Collector::Collect, &collector);
    // 70 changed nodes split into 32 + 32 + 6. A single storage keeps the batches in order, so the
    // last entry of the last batch is node 69.
    ASSERT_EQ(collector.batches.size(), 3u);
    EXPECT_EQ(collector.batches[0].accesses.size(), 32u);
    EXPECT_EQ(collector.batches[1].accesses.size(), 32u);
    EXPECT_EQ(collector.batches[2].accesses.size(), 6u);
    EXPECT_EQ(collector.batches[2].accesses.back().nodeIndex, 69u);
}

TEST_F(TransformChangeDispatchTests, AFewStoragesArePassedOnTheCallingThreadInOneRun)
{
    // Waking workers for a dozen storages costs more than visiting them: one run, on the calling thread.
    const int32_t system = Register("system", kTransformChangePosition);
    for (int i = 0; i < 12; ++i)
    {
        TransformHierarchy* h = MakeChain(3);
        Change(h, 1, Bit(system));
        Dispatch().QueueHierarchy(h);
    }
    struct Calls
    {
        std::vector<int32_t> jobs;
        bool onCallingThread = true;
        uint32_t count = 0;
    } calls;
    // The lambda captures nothing and so converts to the plain callback; its state travels through
    // the user data pointer. Calls has no lock, which works because the pass is expected to stay
    // on this thread.
    Dispatch().ProcessChanges(
        Bit(system),
        [](void* userData, int32_t jobIndex, const TransformAccess*, const uint64_t*, uint32_t count)
        {
            Calls& c = *static_cast<Calls*>(userData);
            c.jobs.push_back(jobIndex);
            c.onCallingThread = c.onCallingThread && Thread::CurrentThreadIsMainThread();
            c.count += count;
        },
        &calls);
    // Twelve storages with one changed node apiece; the other two nodes of each chain must not be
    // counted.
    EXPECT_EQ(calls.count, 12u);
    EXPECT_TRUE(calls.onCallingThread);
    for (int32_t job : calls.jobs)
        EXPECT_EQ(job, 0);
    EXPECT_EQ(Dispatch().GetQueueSize(), 0u);
}
} // namespace
