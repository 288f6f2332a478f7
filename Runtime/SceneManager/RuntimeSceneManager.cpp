// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RuntimeSceneManager* s_SceneManager = nullptr;

void CreateSceneManager(void*)
{
    s_SceneManager = KORVA_NEW(RuntimeSceneManager, kMemSceneManager)();
}

void DestroySceneManager(void*)
{
    KORVA_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

RuntimeInitCleanupRegistration s_SceneManagerInit(&CreateSceneManager, &DestroySceneManager);
} // namespace

RuntimeSceneManager& GetSceneManager()
{
    KORVA_ASSERT(s_SceneManager != nullptr, "the scene manager does not exist");
    return *s_SceneManager;
}

RuntimeSceneManager::RuntimeSceneManager() : m_Scenes(kMemSceneManager), m_ActiveScene(nullptr) {}

RuntimeSceneManager::~RuntimeSceneManager()
{
    for (KorvaScene* scene : m_Scenes)
        KORVA_DELETE(scene, kMemSceneManager);
}

KorvaScene* RuntimeSceneManager::CreateEmptyScene()
{
    KorvaScene* scene = KORVA_NEW(KorvaScene, kMemSceneManager)(NextRuntimeInstanceID(), kSceneLoaded);
    m_Scenes.push_back(scene);
    return scene;
}

bool RuntimeSceneManager::SetActiveScene(KorvaScene* scene)
{
    if (scene == nullptr || scene == m_ActiveScene || scene->GetLoadState() != kSceneLoaded)
        return false;
    const InstanceID previous = m_ActiveScene != nullptr ? m_ActiveScene->GetHandle() : 0;
    m_ActiveScene = scene;
    EngineCallbacks::Get().activeSceneChanged.Invoke(previous, scene->GetHandle());
    return true;
}

KorvaScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_Scenes.empty() ? nullptr : m_Scenes.back();
}

KorvaScene* RuntimeSceneManager::GetSceneByHandle(InstanceID handle) const
{
    for (KorvaScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}
