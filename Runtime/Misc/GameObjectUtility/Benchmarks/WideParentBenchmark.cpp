// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Wide parents: one game object with 100k children, destroyed one child at a time (first to last, the order of a
// script loop over the children, and last to first), and sibling moves at both ends. The plain-library peer does
// the same bookkeeping with standard containers: a registry map from ID to node and a vector of children per
// parent. Run: build with -DKORVA_BUILD_BENCHMARKS=ON, then Runtime/korva_objects_benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int kChildCount = 100000;

Transform* TransformOf(GameObject* gameObject)
{
    return static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
}

// A parent with kChildCount children; the children's game objects in child order.
GameObject* MakeWideParent(std::vector<GameObject*>& children)
{
    GameObject* parent = CreateGameObjectWithComponents(core::string("Parent"), "Transform", nullptr);
    Transform* parentTransform = TransformOf(parent);
    parentTransform->SetCapacity(2 * kChildCount + 2);
    children.clear();
    for (int i = 0; i < kChildCount; ++i)
    {
        GameObject* child = CreateGameObjectWithComponents(core::string("Child"), "Transform", nullptr);
        TransformOf(child)->SetParent(parentTransform, false);
        children.push_back(child);
    }
    return parent;
}

void DestroyChildren(benchmark::State& state, bool firstToLast)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> children;
        GameObject* parent = MakeWideParent(children);
        if (!firstToLast)
            std::reverse(children.begin(), children.end());
        state.ResumeTiming();
        for (GameObject* child : children)
            DestroyObjectWithRules(child, false);
        state.PauseTiming();
        if (TransformOf(parent)->GetChildCount() != 0)
            state.SkipWithError("children left");
        DestroyObjectWithRules(parent, false);
        state.ResumeTiming();
    }
}

void BM_EngineDestroyChildrenFirstToLast(benchmark::State& state)
{
    DestroyChildren(state, true);
}

void BM_EngineDestroyChildrenLastToFirst(benchmark::State& state)
{
    DestroyChildren(state, false);
}

void BM_EngineMoveSiblingsToBothEnds(benchmark::State& state)
{
    std::vector<GameObject*> children;
    GameObject* parent = MakeWideParent(children);
    int i = 0;
    for (auto _ : state)
    {
        // The last child to the front and back again, then the first to the end and back.
        Transform* last = TransformOf(parent)->GetChild(kChildCount - 1);
        last->SetSiblingIndex(0, true);
        last->SetSiblingIndex(kChildCount, true);
        Transform* first = TransformOf(parent)->GetChild(0);
        first->SetSiblingIndex(kChildCount, true);
        first->SetSiblingIndex(0, true);
        ++i;
    }
    DestroyObjectWithRules(parent, false);
}

// The peer: objects in a registry map, each parent holding a vector of its children.
struct PlainNode
{
    int id;
    PlainNode* parent = nullptr;
    std::vector<PlainNode*> children;
};

void PlainDestroyChildren(benchmark::State& state, bool firstToLast)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unordered_map<int, std::unique_ptr<PlainNode>> registry;
        auto parent = std::make_unique<PlainNode>();
        std::vector<int> order;
        for (int i = 0; i < kChildCount; ++i)
        {
            auto node = std::make_unique<PlainNode>();
            node->id = i + 1;
            node->parent = parent.get();
            parent->children.push_back(node.get());
            order.push_back(node->id);
            registry.emplace(node->id, std::move(node));
        }
        if (!firstToLast)
            std::reverse(order.begin(), order.end());
        state.ResumeTiming();
        for (int id : order)
        {
            auto found = registry.find(id);
            std::vector<PlainNode*>& siblings = found->second->parent->children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), found->second.get()));
            registry.erase(found);
        }
        benchmark::DoNotOptimize(parent->children.size());
    }
}

void BM_PlainDestroyChildrenFirstToLast(benchmark::State& state)
{
    PlainDestroyChildren(state, true);
}

void BM_PlainDestroyChildrenLastToFirst(benchmark::State& state)
{
    PlainDestroyChildren(state, false);
}

BENCHMARK(BM_EngineDestroyChildrenFirstToLast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDestroyChildrenFirstToLast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineDestroyChildrenLastToFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainDestroyChildrenLastToFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineMoveSiblingsToBothEnds)->Unit(benchmark::kMicrosecond);

// Prints engine / peer for each pair after the runs.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_Times.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* order : {"FirstToLast", "LastToFirst"})
        {
            double engine = 0, plain = 0;
            for (const auto& [name, time] : m_Times)
            {
                if (name.find(order) == std::string::npos)
                    continue;
                (name.find("Engine") != std::string::npos ? engine : plain) = time;
            }
            if (plain > 0)
                std::printf("100k child destructions, %s: engine %.2f ms, plain containers %.2f ms, ratio %.2f\n", order, engine,
                            plain, engine / plain);
        }
    }

private:
    std::vector<std::pair<std::string, double>> m_Times;
};

void StartObjectModel()
{
    SetMainThreadID();
    InitializeMemory();
    ExecuteInitializations();
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    InitializeRegisteredClasses();
    GetSceneManager().SetActiveScene(GetSceneManager().CreateEmptyScene());
    // As in the player: destructors and memory release run on the deletion thread.
    StartBatchDeleteThread();
}
} // namespace

int main(int argc, char** argv)
{
    StartObjectModel();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    StopBatchDeleteThread();
    return 0;
}
