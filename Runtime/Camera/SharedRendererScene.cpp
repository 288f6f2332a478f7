// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/SharedRendererScene.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"

SharedRendererScene::SharedRendererScene(MemLabelId memLabel) : visibleNodes(memLabel), label(memLabel) {}

SharedRendererScene::~SharedRendererScene()
{
    visibleNodes.SyncFences();
    visibleNodes.Reset(false);
}

void SharedRendererScene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedRendererScene* self = this;
        KORVA_DELETE(self, label);
    }
}

SharedRendererScene* GetSharedRendererScene(CullResults& results)
{
    if (results.sharedScene != nullptr)
        return results.sharedScene;
    results.SyncJobs();
    SharedRendererScene* scene = KORVA_NEW(SharedRendererScene, kMemTempJobAlloc)(kMemTempJobAlloc);
    results.sharedScene = scene;
    PrepareSceneRenderNodes(scene->visibleNodes, results.GetVisibleParts());
    return scene;
}
