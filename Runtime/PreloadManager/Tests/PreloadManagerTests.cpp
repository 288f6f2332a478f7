// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/PreloadManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/PreloadManager/Tests/PreloadTestOperation.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
using Strings = std::vector<std::string>;

// Runs a real PreloadManager, loading thread included, on scripted operations and checks their
// order, frame budgets, activation, stop and restart. Tests on the fixture create operations
// through Make, queue them, step the main thread with UpdatePreloading or block in
// CompleteAllOperations, then read the shared journal through Entries. Make's reference stays in
// m_Operations, so an operation can still be inspected after the queue has dropped its own. Gates
// and semaphores fix the interleaving of the two threads; a gated operation holds the loading
// thread inside Perform until its gate is signalled.
class PreloadManagerTest : public testing::Test
{
protected:
    // The counters are static and outlive a fixture: without the reset, a peak from an earlier
    // test would show up in this one.
    void SetUp() override
    {
        PreloadTestOperation::s_Performing = 0;
        PreloadTestOperation::s_MostPerformingAtOnce = 0;
    }
    void TearDown() override
    {
        m_Manager.reset(); // stops the loading thread before the operations go
        for (PreloadTestOperation* operation : m_Operations)
            operation->Release();
    }

    PreloadTestOperation* Make(const char* name)
    {
        // The operation keeps a reference to m_Journal, which is valid because TearDown releases
        // the operations before the members are destroyed.
        m_Operations.push_back(KORVA_NEW(PreloadTestOperation, kMemDefault)(name, m_Journal));
        return m_Operations.back();
    }

    // Only the entries of one kind ("perform" or "integrate"), without the prefix.
    Strings Entries(const std::string& kind)
    {
        Strings result;
        // rfind from position 0 can match only at the start, which makes it a prefix test: for
        // "perform", the entry "perform low1" gives "low1" and "integrate low1" is skipped.
        for (const std::string& entry : m_Journal.Entries())
            if (entry.rfind(kind + " ", 0) == 0)
                result.push_back(entry.substr(kind.size() + 1));
        return result;
    }

    PreloadManager& Manager() { return *m_Manager; }

    PreloadTestJournal m_Journal;
    std::vector<PreloadTestOperation*> m_Operations;
    // Declared last and so destroyed first, ahead of the journal that the loading thread writes
    // to.
    std::unique_ptr<PreloadManager> m_Manager = std::make_unique<PreloadManager>();
};

TEST(PreloadManager, IntegrationBudgetFollowsTheLoadingThreadPriority)
{
    // Pairs of priority and budget in milliseconds. Priorities 0, 2 and 4 have budgets of their
    // own; 1 and 3 between them, and -1 and 5 outside, get 4 ms.
    const int expected[][2] = {{-1, 4}, {0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}};
    for (const auto& [priority, budget] : expected)
    {
        SCOPED_TRACE(priority);
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetMs(priority), budget);
    }
}

TEST_F(PreloadManagerTest, TheLoadingThreadPerformsOneOperationAtATimeHighestPriorityFirst)
{
    PreloadTestOperation* busy = Make("busy");
    // Holds the thread while the others are queued; otherwise it could take "low1" before "high"
    // is in the queue.
    busy->gated = true;
    Manager().AddToQueue(busy);
    EXPECT_FALSE(Manager().IsRunning()); // started lazily by the first step that finds work
    Manager().UpdatePreloading();
    EXPECT_TRUE(Manager().IsRunning());
    // From here on the thread has already picked "busy", so no later operation can overtake it,
    // whatever its priority.
    busy->performing.WaitForSignal();

    // Queued while the thread is busy: the priority decides, equal priorities keep their queue order.
    const std::pair<const char*, int> queued[] = {{"low1", 0}, {"high", 5}, {"low2", 0}, {"middle", 3}};
    for (const auto& [name, priority] : queued)
    {
        PreloadTestOperation* operation = Make(name);
        operation->SetPriority(priority);
        Manager().AddToQueue(operation);
    }
    // The gate must open before the blocking call, which cannot return while "busy" is still in
    // Perform.
    busy->gate.Signal();
    Manager().CompleteAllOperations();

    // "high" (5) and "middle" (3) overtake "low1", which was queued before both; "low1" and "low2"
    // share priority 0 and keep their order.
    const Strings order = {"busy", "high", "middle", "low1", "low2"};
    EXPECT_EQ(Entries("perform"), order);
    EXPECT_EQ(Entries("integrate"), order);
    // Two overlapping Performs would have raised the peak to 2.
    EXPECT_EQ(PreloadTestOperation::s_MostPerformingAtOnce.load(), 1);
    for (PreloadTestOperation* operation : m_Operations)
    {
        EXPECT_EQ(operation->performThreadName, "KorvaPreload");
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetRefCount(), 1); // the queue's reference is gone
    }
    EXPECT_FALSE(Manager().HasPendingOperations());
    EXPECT_EQ(Manager().GetPriority(), PreloadManager::kInitialThreadPriority); // restored after blocking
}

TEST_F(PreloadManagerTest, AFrameCompletesOperationsOnlyWithinItsBudget)
{
    // Time for the budget comes from this clock, which the operations advance by 3 ms each, so the
    // result does not depend on the speed of the machine.
    ManualPlatformClock clock(100.0);
    for (const char* name : {"a", "b", "c"})
    {
        PreloadTestOperation* operation = Make(name);
        operation->clock = &clock;
        operation->finalIntegrationSeconds = 0.003;
    }
    // Gating "a" also holds back "b" and "c", since the thread performs one operation at a time.
    m_Operations[0]->gated = true;
    for (PreloadTestOperation* operation : m_Operations)
        Manager().AddToQueue(operation);

    // The first frame starts the thread; "a" has not finished Perform when the step begins: nothing completes.
    Manager().UpdatePreloading();
    EXPECT_TRUE(Entries("integrate").empty());
    m_Operations[0]->gate.Signal();
    // With all three performed, only the budget can limit the next frame.
    for (PreloadTestOperation* operation : m_Operations)
        ASSERT_TRUE(operation->WaitUntilPerformed());

    // Budget 4 ms at priority 1: "a" takes 3 ms, "b" gets the remaining 1 ms and overruns it, "c" waits.
    Manager().UpdatePreloading();
    // After "b" the frame has spent 6 ms of its 4, so "c" is not begun.
    EXPECT_EQ(Entries("integrate"), (Strings{"a", "b"}));
    EXPECT_EQ(m_Operations[1]->sliceBudgets, std::vector<int>{1});
    EXPECT_EQ(m_Operations[2]->GetState(), kPreloadOperationPerformed);
    Manager().UpdatePreloading();
    EXPECT_EQ(Entries("integrate"), (Strings{"a", "b", "c"}));
    // A frame starts with the full budget; the 2 ms overrun of the previous one is not deducted.
    EXPECT_EQ(m_Operations[2]->sliceBudgets, std::vector<int>{4});
}

TEST_F(PreloadManagerTest, DisallowedActivationHoldsBackItAndEverythingStartedAfterItUntilABlockingCompletion)
{
    PreloadTestOperation* scene = Make("scene");
    scene->allowSceneActivation = false;
    PreloadTestOperation* later = Make("later");
    Manager().AddToQueue(scene);
    Manager().AddToQueue(later);
    Manager().UpdatePreloading();
    ASSERT_TRUE(scene->WaitUntilPerformed());
    // "later" has to be performed as well, or its missing integration might only mean that it is
    // not loaded yet.
    ASSERT_TRUE(later->WaitUntilPerformed());
    for (int frame = 0; frame < 3; ++frame)
        Manager().UpdatePreloading();
    EXPECT_TRUE(Entries("integrate").empty());
    EXPECT_EQ(scene->GetState(), kPreloadOperationPerformed);
    // Perform leaves the progress at 0.5; the step to 1 belongs to the integration that is being
    // held back.
    EXPECT_FLOAT_EQ(scene->GetProgress(), 0.5f);

    // allowSceneActivation is still false here: the blocking completion goes ahead regardless.
    Manager().CompleteAllOperations();
    EXPECT_EQ(Entries("integrate"), (Strings{"scene", "later"}));
}

TEST_F(PreloadManagerTest, AllowingActivationLetsTheNextFrameComplete)
{
    PreloadTestOperation* scene = Make("scene");
    scene->allowSceneActivation = false;
    Manager().AddToQueue(scene);
    Manager().UpdatePreloading();
    // Once the operation is performed, the activation flag is the one thing left that can stop the
    // next frame from completing it.
    ASSERT_TRUE(scene->WaitUntilPerformed());
    Manager().UpdatePreloading();
    EXPECT_FALSE(scene->IsDone());
    scene->SetAllowSceneActivation(true);
    Manager().UpdatePreloading();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_FLOAT_EQ(scene->GetProgress(), 1.0f);
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteNextFrameMakesTheFrameCompleteEverything)
{
    PreloadTestOperation* earlier = Make("earlier");
    PreloadTestOperation* urgent = Make("urgent");
    urgent->mustCompleteNextFrame = true;
    Manager().AddToQueue(earlier);
    Manager().AddToQueue(urgent);
    // Nothing waited for Perform beforehand, so this single step has to wait for the loading
    // thread itself. "earlier" sets no flag but is completed too, ahead of "urgent".
    Manager().UpdatePreloading();
    EXPECT_TRUE(earlier->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_EQ(Entries("integrate"), (Strings{"earlier", "urgent"}));
}

// The collector is a plain function pointer and cannot capture, so its destination is passed
// through this static. It must be set before a collection runs.
Strings* s_CollectorJournal = nullptr;

void RecordCollection(bool first, bool second)
{
    // The options become digits: true, false is recorded as "collect 10".
    s_CollectorJournal->push_back(std::string("collect ") + (first ? "1" : "0") + (second ? "1" : "0"));
}

TEST_F(PreloadManagerTest, AnUnusedAssetUnloadCollectsOnTheMainThreadBeforeTheThreadStartsTheNextOperation)
{
    Strings collections;
    s_CollectorJournal = &collections;
    SetUnusedAssetCollectorFunction(&RecordCollection);

    PreloadTestOperation* scene = Make("scene");
    scene->gated = true; // the first frame completes nothing
    // Not created through Make, so it is absent from m_Operations and the test must release it
    // itself.
    UnloadUnusedAssetsOperation* unload = KORVA_NEW(UnloadUnusedAssetsOperation, kMemDefault)(true, false);
    PreloadTestOperation* next = Make("next");
    Manager().AddToQueue(scene);
    Manager().AddToQueue(unload);
    Manager().AddToQueue(next);
    Manager().UpdatePreloading();
    scene->gate.Signal();
    ASSERT_TRUE(scene->WaitUntilPerformed());
    // The thread performed the unload and waits for its collection: "next" cannot start however long we wait.
    for (int i = 0; i < 10000 && unload->GetState() != kPreloadOperationPerformed; ++i)
        CurrentThreadSleep(0.001);
    ASSERT_EQ(unload->GetState(), kPreloadOperationPerformed);
    // Leaves the thread another 20 ms in which a wrongly started "next" would reach the journal.
    CurrentThreadSleep(0.02);
    EXPECT_EQ(Entries("perform"), (Strings{"scene"}));

    // Integrating the unload runs the collector, and only then may the thread take "next", so this
    // call also has to wait for work that starts after it was entered.
    Manager().CompleteAllOperations();
    // Removed while `collections` still exists, since the collector writes into that local.
    SetUnusedAssetCollectorFunction(nullptr);
    EXPECT_EQ(collections, Strings{"collect 10"});
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    EXPECT_EQ(Entries("perform"), (Strings{"scene", "next"}));
    unload->Release();
}

int s_Completions = 0;
int s_Cleanups = 0;

void CountCompletion(Object*, void*)
{
    ++s_Completions;
}

// Runs for completed and dropped operations alike, whereas CountCompletion runs for completed ones
// only; the two counts together tell the cases apart.
void CountCleanup(void*)
{
    ++s_Cleanups;
}

TEST_F(PreloadManagerTest, StoppingCompletesTheStartedOperationAndDropsThePendingOnesWithOnlyTheirCleanUp)
{
    s_Completions = 0;
    s_Cleanups = 0;
    TestThing* context = CreateTestObject<TestThing>();
    PreloadTestOperation* started = Make("started");
    started->gated = true;
    started->SetCoroutineCallback(&CountCompletion, context, nullptr, &CountCleanup);
    Manager().AddToQueue(started);
    Manager().UpdatePreloading();
    // Makes sure "started" is already in Perform when the stop begins, so that it is not dropped
    // as pending.
    started->performing.WaitForSignal();
    for (const char* name : {"pending1", "pending2"})
    {
        PreloadTestOperation* pending = Make(name);
        pending->SetCoroutineCallback(&CountCompletion, context, nullptr, &CountCleanup);
        Manager().AddToQueue(pending);
    }

    // The started operation finishes only once the stop has begun, so the thread cannot pick another one.
    std::thread opener(
        [this, started]
        {
            while (!Manager().IsQuitSignaled())
                CurrentThreadSleep(0.001);
            started->gate.Signal();
        });
    // Blocks until "started" has finished, which is why a second thread has to open the gate.
    Manager().WaitForAllOperations();
    opener.join();

    EXPECT_FALSE(Manager().IsRunning());
    EXPECT_FALSE(Manager().HasPendingOperations());
    EXPECT_EQ(Entries("perform"), Strings{"started"});
    EXPECT_TRUE(started->IsDone());
    EXPECT_EQ(s_Completions, 1); // the started operation only
    // One clean-up for the completed operation and one for each of the two dropped ones.
    EXPECT_EQ(s_Cleanups, 3);
    for (PreloadTestOperation* operation : m_Operations)
        EXPECT_EQ(operation->GetRefCount(), 1);
    // A dropped operation never counts as done, although the queue has released it.
    EXPECT_FALSE(m_Operations[1]->IsDone());
    DeleteObjectInstance(context);
}

TEST_F(PreloadManagerTest, TheThreadStartsAgainForWorkQueuedAfterAStop)
{
    Manager().WaitForAllOperations(); // never started: returns at once
    PreloadTestOperation* first = Make("first");
    Manager().AddToQueue(first);
    Manager().CompleteAllOperations();
    // Ends the thread with nothing left to do, so the second half has to start a new one.
    Manager().WaitForAllOperations();
    EXPECT_FALSE(Manager().IsRunning());

    PreloadTestOperation* second = Make("second");
    Manager().AddToQueue(second);
    Manager().CompleteAllOperations();
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(Entries("perform"), (Strings{"first", "second"}));
}

TEST_F(PreloadManagerTest, CompletionReportsTimingsAndRunsTheWaitingCoroutine)
{
    s_Completions = 0;
    s_Cleanups = 0;
    TestThing* context = CreateTestObject<TestThing>();
    PreloadTestOperation* operation = Make("timed");
    operation->SetCoroutineCallback(&CountCompletion, context, nullptr, &CountCleanup);
    Manager().AddToQueue(operation);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    Manager().CompleteAllOperations();

    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(s_Completions, 1);
    EXPECT_EQ(s_Cleanups, 1);
    // The callback is gone once it has run, so it cannot fire a second time.
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->reportCount, 1);
    // The field starts at -1, so a value of 0 or more also proves that a time was reported.
    EXPECT_GE(operation->reportedLoadingMs, 0.0f);
    EXPECT_GE(operation->reportedTotalMs, operation->reportedLoadingMs);
    DeleteObjectInstance(context);
}

TEST(PreloadManagerGlobal, CreatedOnFirstUseAndQueuesUnusedAssetUnloads)
{
    Strings collections;
    s_CollectorJournal = &collections;
    SetUnusedAssetCollectorFunction(&RecordCollection);
    PreloadManager& manager = GetPreloadManager();
    // A second call returns the same manager rather than creating another.
    EXPECT_EQ(&GetPreloadManager(), &manager);
    UnloadUnusedAssetsOperation* unload = CreateUnloadUnusedAssetsOperation(true, false);
    EXPECT_TRUE(manager.HasPendingOperations());
    manager.CompleteAllOperations();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(collections, Strings{"collect 10"});
    // Gives back the caller's reference; the queue held its own.
    unload->Release();
    // The global manager would outlast this test, so it is stopped first and then destroyed.
    StopPreloadManager();
    DestroyPreloadManager();
    SetUnusedAssetCollectorFunction(nullptr);
}
} // namespace
