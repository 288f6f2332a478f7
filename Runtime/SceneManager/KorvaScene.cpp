// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/KorvaScene.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Keeps a scene's root transforms in an intrusive list and its level managers as instance IDs.
// Linking or unlinking a root also changes the scene stored in the transform, so the two sides
// stay in step. Managers are looked up by ID at each use, so no pointer to a destroyed one is
// kept. In a scene load ExtractLevelGameManagers fills the IDs first, and InstallLevelGameManagers
// then publishes them in the manager table unless the load is additive.
KorvaScene::KorvaScene(InstanceID handle, SceneLoadState loadState, MemLabelId label)
    : ThreadSharedObject<KorvaScene>(label), m_Handle(handle), m_Path(label), m_Name(label), m_SharedAssetsFileName(label),
      m_LoadState(loadState)
{
}

KorvaScene::~KorvaScene()
{
    DetachRoots();
}

void KorvaScene::SetPath(const char* path)
{
    m_Path = path;
    // Derived from m_Path, so the path is assigned first: "Levels/Intro.scene" gives the name
    // "Intro".
    m_Name = StripPathExtension(GetPathLastComponent(m_Path));
}

void KorvaScene::AddRootTransform(Transform& transform)
{
    Transform::RootNode& node = transform.GetSceneRootNode();
    // A root linked in another scene also stops here and stays there; moving it takes
    // RemoveRootTransform first, or TakeRootsOf.
    if (node.IsInList())
        return;
    m_Roots.PushFront(node);
    // Set before the callback, so listeners already see the transform in this scene.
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
    // Each pass unlinks the first node, which is what ends the loop.
    while (Transform::RootNode* node = m_Roots.GetFirst())
        RemoveRootTransform(*node->GetOwner());
}

// With source roots A, B, C and own root D, the result is A, B, C, D. The root-added callback is
// not invoked for moved roots. `source` must be another scene, since taking from itself would
// never empty the list.
void KorvaScene::TakeRootsOf(KorvaScene& source)
{
    // From the source's last root to its first, each to the head: the moved roots keep their order.
    while (Transform::RootNode* node = source.m_Roots.GetLast())
    {
        node->RemoveFromList();
        m_Roots.PushFront(*node);
        node->GetOwner()->SetSceneInternal(this);
    }
}

InstanceID KorvaScene::GetLevelGameManagerID(int slot) const
{
    const int index = slot - kFirstLevelManagerSlot;
    // Slot 24 gives index 1; slots 22 and 27 give -1 and 4, which are out of range and yield 0.
    return index >= 0 && index < kLevelManagerCount ? m_LevelGameManagers[index] : 0;
}

Object* KorvaScene::GetLevelGameManager(int slot) const
{
    return InstanceIDToObject(GetLevelGameManagerID(slot));
}

void KorvaScene::ExtractLevelGameManagers(const AwakeAfterLoadQueue* queue)
{
    KORVA_ASSERT_MAIN_THREAD();
    const GameManagerTable& table = GetManagerTable();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        // Earlier IDs are dropped without destroying their objects. With a null queue all entries
        // stay 0 and the second loop fills them with defaults.
        m_LevelGameManagers[i] = 0;
        const Type* type = table.types[kFirstLevelManagerSlot + i];
        if (type == nullptr || queue == nullptr)
            continue;
        for (int bucket = 0; bucket < AwakeAfterLoadQueue::kBucketCount; ++bucket)
            for (size_t item = 0; item < queue->GetItemCount(bucket); ++item)
            {
                const AwakeQueueItem& entry = queue->GetItem(bucket, item);
                if (entry.type != type)
                    continue;
                // An ID whose object no longer exists does not count as a duplicate, so a later
                // entry may replace it.
                if (m_LevelGameManagers[i] != 0 && FindObjectInInstanceIDMap(m_LevelGameManagers[i]) != nullptr)
                {
                    KORVA_ERROR("Multiple managers are loaded of type: %s", type->className);
                    continue;
                }
                m_LevelGameManagers[i] = entry.object != nullptr && entry.object->Is<LevelGameManager>() ? entry.instanceID : 0;
            }
    }

    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const Type* type = table.types[kFirstLevelManagerSlot + i];
        if (type == nullptr || m_LevelGameManagers[i] != 0)
            continue;
        Object* manager = Object::CreateByType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // The default manager is reset and awakened like a loaded one before its ID is published.
        manager->Reset();
        manager->AwakeAfterLoad(0);
        manager->SetName(type->className);
        m_LevelGameManagers[i] = manager->GetInstanceID();
    }
}

void KorvaScene::InstallLevelGameManagers() const
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        if (Object* manager = InstanceIDToObject(m_LevelGameManagers[i]); manager != nullptr)
            SetManagerInTable(kFirstLevelManagerSlot + i, manager);
}

void KorvaScene::DestroyLevelGameManagers()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (InstanceID& id : m_LevelGameManagers)
    {
        // Looked up in the instance-ID map, so a manager that is already gone is skipped and its
        // ID still cleared.
        if (Object* manager = FindObjectInInstanceIDMap(id); manager != nullptr)
            DestroyObjectWithRules(manager, false);
        id = 0;
    }
}
