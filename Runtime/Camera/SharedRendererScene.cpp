// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/SharedRendererScene.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"

namespace
{
// The scene of the last finished camera render, emptied, its node array and side blocks kept for the next render:
// refilling it costs no allocation, and no page faults of a fresh array sized to every visible renderer.
std::atomic<SharedRendererScene*> s_SharedRendererSceneSpare{nullptr};
} // namespace

SharedRendererScene::SharedRendererScene(MemLabelId memLabel) : visibleNodes(memLabel), label(memLabel) {}

SharedRendererScene::~SharedRendererScene()
{
    visibleNodes.SyncFences();
    visibleNodes.Reset(false);
}

void SharedRendererScene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The nodes drop their references now; the memory waits for the next render unless a scene already waits.
    visibleNodes.Reset(true);
    SharedRendererScene* expected = nullptr;
    if (s_SharedRendererSceneSpare.compare_exchange_strong(expected, this, std::memory_order_acq_rel))
        return;
    SharedRendererScene* self = this;
    KORVA_DELETE(self, label);
}

namespace
{
// The camera's probes from the probe table and every visible node's list of them.
void AssignReflectionProbesToNodes(SharedRendererScene& scene, const CullResults& results)
{
    scene.reflectionProbes.clear();
    scene.reflectionProbeLists.indices.clear();
    scene.reflectionProbeLists.offsets.clear();
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    scene.defaultReflection = probes->GetDefaultReflectionData();
    if (results.parameters.cullReflectionProbes == 0)
        return;
    const SceneCullingParameters& parameters = results.parameters;
    GatherVisibleReflectionProbes(*probes, parameters.cullingPlanes, parameters.cullingPlaneCount, parameters.sceneCullMask,
                                  scene.reflectionProbes);
    const int nodeCount = scene.visibleNodes.GetNodeCount();
    BuildObjectReflectionProbeLists(nodeCount > 0 ? &scene.visibleNodes.GetNode(0) : nullptr, nodeCount,
                                    scene.reflectionProbes.data(), static_cast<int>(scene.reflectionProbes.size()),
                                    scene.reflectionProbeLists);
}
} // namespace

SharedRendererScene* GetSharedRendererScene(CullResults& results)
{
    if (results.sharedScene != nullptr)
        return results.sharedScene;
    results.SyncJobs();
    SharedRendererScene* scene = s_SharedRendererSceneSpare.exchange(nullptr, std::memory_order_acq_rel);
    if (scene != nullptr)
        scene->m_RefCount.store(1, std::memory_order_relaxed);
    else
        scene = KORVA_NEW(SharedRendererScene, kMemRenderer)(kMemRenderer);
    results.sharedScene = scene;
    PrepareSceneRenderNodes(scene->visibleNodes, results.GetVisibleParts());
    AssignReflectionProbesToNodes(*scene, results);
    return scene;
}

void DestroySpareSharedRendererScene()
{
    SharedRendererScene* scene = s_SharedRendererSceneSpare.exchange(nullptr, std::memory_order_acq_rel);
    if (scene != nullptr)
        KORVA_DELETE(scene, scene->label);
}
