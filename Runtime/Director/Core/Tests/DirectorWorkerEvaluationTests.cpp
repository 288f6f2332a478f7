// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Thread-safe graphs of one stage evaluated in parallel on the job system's workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"

namespace DirectorTests
{
namespace
{
DirectorTimeInputs DirectorWorkerFrameTime(bool)
{
    return DirectorTimeInputs{1.0f, 0.125f, 0.125f};
}

class DirectorWorkerThreads : public DirectorTest
{
protected:
    void SetUp() override
    {
        // Four workers, as the player runs them.
        ShutdownJobSystem();
        CleanupJobSystem();
        InitializeJobSystem(4);
        DirectorTest::SetUp();
        DirectorManager::SetTimeReader(&DirectorWorkerFrameTime);
    }
    void TearDown() override
    {
        DirectorTest::TearDown();
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};

TEST_F(DirectorWorkerThreads, EachThreadSafeGraphIsEvaluatedOnceByAWorkerAndAnUnsafeOneMovesToTheMainThread)
{
    constexpr int kGraphs = 16;
    constexpr int kFrames = 8;
    std::vector<RecordingPlayable*> leaves;
    RecordingPlayable* unsafe = nullptr;
    for (int i = 0; i < kGraphs; ++i)
    {
        PlayableGraph& graph = NewGraph();
        graph.m_TimeUpdateMode = kPlayableTimeGameTime;
        RecordingPlayable* root = AddTestPlayable<RecordingPlayable>(graph);
        // A few inputs per root, appended so that the port pools grow from the workers' graphs too.
        for (int input = 0; input < 6; ++input)
        {
            RecordingPlayable* leaf = AddTestPlayable<RecordingPlayable>(graph);
            ASSERT_TRUE(PlayableGraph::Connect(leaf, root, 0, -1));
            leaves.push_back(leaf);
        }
        AddTestOutput(graph)->SetSourcePlayable(root);
        graph.Play();
        if (i == kGraphs / 2)
            unsafe = leaves.back();
    }
    DirectorManager& director = GetDirectorManager();
    director.ProcessGraphCommands();
    ASSERT_EQ(director.GetWorkerList(kDirectorStageUpdate).size(), size_t(kGraphs));
    unsafe->m_ThreadSafe = false; // met by a worker walk: its graph must move to the main thread

    for (int frame = 0; frame < kFrames; ++frame)
    {
        director.SampleTime();
        director.EvaluateStageStep(kDirectorStageUpdate);
    }
    EXPECT_EQ(director.GetWorkerList(kDirectorStageUpdate).size(), size_t(kGraphs - 1));
    EXPECT_EQ(director.GetMainThreadList(kDirectorStageUpdate).size(), 1u);
    for (RecordingPlayable* leaf : leaves)
    {
        if (leaf == unsafe)
            continue;
        EXPECT_EQ(leaf->m_PrepareFrameDeltas.size(), size_t(kFrames));
        EXPECT_DOUBLE_EQ(leaf->GetTime(), kFrames * 0.125);
    }
    EXPECT_EQ(unsafe->m_PrepareFrameDeltas.size(), size_t(kFrames - 1)) << "skipped by the first worker walk only";
}
} // namespace
} // namespace DirectorTests
