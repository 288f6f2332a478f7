// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/KorvaScene.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/EngineCallbacks.h"

KorvaScene::KorvaScene(InstanceID handle, SceneLoadState loadState) : m_Handle(handle), m_LoadState(loadState) {}

KorvaScene::~KorvaScene()
{
    DetachRoots();
}

void KorvaScene::AddRootTransform(Transform& transform)
{
    Transform::RootNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
        return;
    m_Roots.PushFront(node);
    transform.SetSceneInternal(this);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        EngineCallbacks::Get().rootTransformAddedToScene.Invoke(*gameObject);
}

void KorvaScene::RemoveRootTransform(Transform& transform)
{
    transform.GetSceneRootNode().RemoveFromList();
    transform.SetSceneInternal(nullptr);
}

void KorvaScene::DetachRoots()
{
    while (Transform::RootNode* node = m_Roots.GetFirst())
        RemoveRootTransform(*node->GetOwner());
}
