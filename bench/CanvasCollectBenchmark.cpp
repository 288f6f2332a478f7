// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva_canvas_benchmark: a canvas gathering its renderers from the hierarchy, the walk each canvas update runs
// after renderers were added, moved or reordered. Two shapes: a list (items of one renderer with three child
// renderers, the shape of a scroll view) and a chain (each renderer the child of the one before, the worst case
// for any lookup that walks from a renderer up to its canvas). The plain peer walks a tree of plain nodes of the
// same shape and appends one element record per renderer. A cost that grows linearly keeps the engine / plain
// ratio flat from the small to the large case of each shape; a walk to the root per renderer would make the chain's
// ratio grow with its length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRendererData.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int kChildrenPerListItem = 3;

enum class CanvasShape
{
    kList,
    kChain,
};

Transform* TransformOf(GameObject* object)
{
    return static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
}

GameObject* MakeRendererObject(GameObject* parent)
{
    GameObject* object = CreateGameObjectWithComponents(core::string("Item"), "RectTransform", "CanvasRenderer", nullptr);
    TransformOf(object)->SetParent(TransformOf(parent), false);
    return object;
}

// A world-space canvas holding `renderers` renderers in the given shape.
UI::Canvas* MakeCanvas(CanvasShape shape, int renderers)
{
    GameObject* root = CreateGameObjectWithComponents(core::string("Canvas"), "RectTransform", nullptr);
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByName(*root, "Canvas", nullptr));
    canvas->SetRenderMode(UI::kRenderModeWorldSpace);
    GameObject* parent = root;
    for (int made = 0; made < renderers;)
    {
        GameObject* item = MakeRendererObject(shape == CanvasShape::kChain ? parent : root);
        ++made;
        if (shape == CanvasShape::kChain)
            parent = item;
        for (int i = 0; shape == CanvasShape::kList && i < kChildrenPerListItem && made < renderers; ++i, ++made)
            MakeRendererObject(item);
    }
    return canvas;
}

void CollectKorva(benchmark::State& state, CanvasShape shape)
{
    const int renderers = static_cast<int>(state.range(0));
    UI::Canvas* canvas = MakeCanvas(shape, renderers);
    for (auto _ : state)
    {
        canvas->SetDirtyBits(UI::kCanvasRenderersDirty);
        UI::CollectRenderers(*canvas);
        benchmark::DoNotOptimize(canvas->GetRendererData().elements.data());
    }
    if (canvas->GetRendererData().handles.size() != static_cast<size_t>(renderers))
        state.SkipWithError("not every renderer was gathered");
    DestroyObjectWithRules(canvas->GetGameObjectPtr(), true);
}

// The peer: a node per game object, the walk appending an element record per renderer and noting its index.
struct PlainCanvasNode
{
    std::vector<std::unique_ptr<PlainCanvasNode>> children;
    int32_t elementIndex = -1;
};

PlainCanvasNode* AddPlainNode(PlainCanvasNode& parent)
{
    parent.children.push_back(std::make_unique<PlainCanvasNode>());
    return parent.children.back().get();
}

void PlainCollect(PlainCanvasNode& node, std::vector<UI::CanvasRenderElement>& elements, bool isRenderer)
{
    if (isRenderer)
    {
        node.elementIndex = static_cast<int32_t>(elements.size());
        elements.emplace_back();
    }
    for (const std::unique_ptr<PlainCanvasNode>& child : node.children)
        PlainCollect(*child, elements, true);
}

void CollectPlain(benchmark::State& state, CanvasShape shape)
{
    const int renderers = static_cast<int>(state.range(0));
    PlainCanvasNode root;
    PlainCanvasNode* parent = &root;
    for (int made = 0; made < renderers;)
    {
        PlainCanvasNode* item = AddPlainNode(shape == CanvasShape::kChain ? *parent : root);
        ++made;
        if (shape == CanvasShape::kChain)
            parent = item;
        for (int i = 0; shape == CanvasShape::kList && i < kChildrenPerListItem && made < renderers; ++i, ++made)
            AddPlainNode(*item);
    }
    std::vector<UI::CanvasRenderElement> elements;
    for (auto _ : state)
    {
        elements.clear();
        PlainCollect(root, elements, false);
        benchmark::DoNotOptimize(elements.data());
    }
    if (elements.size() != static_cast<size_t>(renderers))
        state.SkipWithError("not every node was gathered");
    // The chain's nodes are freed from the deepest up, so that freeing does not recurse as deep as the chain.
    while (!root.children.empty())
    {
        PlainCanvasNode* last = &root;
        while (!last->children.empty() && !last->children.back()->children.empty())
            last = last->children.back().get();
        last->children.pop_back();
    }
}

// Prints engine / plain for each case and how each side grows from the small to the large case of a shape.
class CanvasRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations != 0)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [shape, sizes] : kCases)
        {
            double engine[2] = {}, plain[2] = {};
            for (int i = 0; i < 2; ++i)
            {
                const std::string suffix = "/" + std::to_string(sizes[i]);
                engine[i] = Time("canvas_collect_" + shape + "/korva" + suffix);
                plain[i] = Time("canvas_collect_" + shape + "/plain" + suffix);
                if (engine[i] > 0 && plain[i] > 0)
                    std::printf("canvas collect, %s of %d renderers: engine %.1f us, plain %.1f us, engine / plain %.2fx\n",
                                shape.c_str(), sizes[i], engine[i], plain[i], engine[i] / plain[i]);
            }
            if (engine[0] > 0 && plain[0] > 0)
                std::printf("canvas collect, %s: %dx the renderers costs the engine %.1fx and the plain walk %.1fx\n",
                            shape.c_str(), sizes[1] / sizes[0], engine[1] / engine[0], plain[1] / plain[0]);
        }
    }

    // The shapes and their small and large renderer counts.
    inline static const std::map<std::string, std::vector<int>> kCases = {{"list", {1000, 16000}}, {"chain", {500, 4000}}};

private:
    double Time(const std::string& name) const
    {
        const auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : 0.0;
    }

    std::map<std::string, double> m_Times;
};

void RegisterCanvasCollectBenchmarks()
{
    for (const auto& [shapeName, sizes] : CanvasRatioReporter::kCases)
    {
        const CanvasShape shape = shapeName == "chain" ? CanvasShape::kChain : CanvasShape::kList;
        for (const int count : sizes)
        {
            benchmark::RegisterBenchmark(("canvas_collect_" + shapeName + "/korva").c_str(),
                                         [shape](benchmark::State& state) { CollectKorva(state, shape); })
                ->Arg(count)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("canvas_collect_" + shapeName + "/plain").c_str(),
                                         [shape](benchmark::State& state) { CollectPlain(state, shape); })
                ->Arg(count)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

// The object model with the render, mesh and canvas classes, as the player starts it, over the null device.
void StartCanvasWorld()
{
    SetMainThreadID();
    InitializeMemory();
    ExecuteInitializations();
    InitializeJobSystem(2);
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterTextureClasses();
    RegisterShaderClasses();
    RegisterRenderClasses();
    RegisterMeshClasses();
    RegisterUIClasses();
    InitializeRegisteredClasses();
    SetGfxDevice(new GfxDeviceNull());
}
} // namespace

int main(int argc, char** argv)
{
    StartCanvasWorld();
    RegisterCanvasCollectBenchmarks();
    benchmark::Initialize(&argc, argv);
    CanvasRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CleanupRegisteredClasses();
    GfxDevice* device = &GetGfxDevice();
    SetGfxDevice(nullptr);
    delete device;
    ShutdownJobSystem();
    CleanupJobSystem();
    return 0;
}
