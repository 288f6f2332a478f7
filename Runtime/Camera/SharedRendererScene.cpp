// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/SharedRendererScene.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"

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
    return scene;
}

void DestroySpareSharedRendererScene()
{
    SharedRendererScene* scene = s_SharedRendererSceneSpare.exchange(nullptr, std::memory_order_acq_rel);
    if (scene != nullptr)
        KORVA_DELETE(scene, scene->label);
}
