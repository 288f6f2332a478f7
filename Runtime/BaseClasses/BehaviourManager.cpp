// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Threads/Thread.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
} // namespace

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int queueIndex)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Both headers of an index live in its map node: allocated once, kept until the manager goes.
    m_Lists[queueIndex].pending.PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second.active.SpliceBack(entry.second.pending);
}

template <void (Behaviour::*Operation)()> void BaseBehaviourManager::CommonUpdate()
{
    KORVA_ASSERT_MAIN_THREAD();
    IntegrateLists();
    // Map iterators stay valid while entries are added, and an entry added during the pass with a greater
    // index is still visited (its active list is empty: new registrations only fill pending lists).
    for (auto& entry : m_Lists)
    {
        BehaviourList& active = entry.second.active;
        // The pass walks a detached copy of the active list, so that behaviours removed before their turn
        // (unlinked from it) are skipped and each visited one is already back in the active list when called.
        BehaviourList detached;
        detached.SpliceBack(active);
        while (BehaviourListNode* node = detached.GetFirst())
        {
            active.PushBack(*node);
            (node->GetOwner()->*Operation)();
        }
    }
}

// Managers of other libraries walk their lists with the Update operation.
template void BaseBehaviourManager::CommonUpdate<&Behaviour::Update>();

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void CreateBehaviourManagers()
{
    KORVA_ASSERT_MAIN_THREAD();
    s_BehaviourManager = KORVA_NEW(BehaviourManager, kMemManager)();
    s_FixedBehaviourManager = KORVA_NEW(FixedBehaviourManager, kMemManager)();
    s_LateBehaviourManager = KORVA_NEW(LateBehaviourManager, kMemManager)();
    s_UpdateManager = KORVA_NEW(UpdateManager, kMemManager)();
}

void DestroyBehaviourManagers()
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_DELETE(s_BehaviourManager, kMemManager);
    KORVA_DELETE(s_FixedBehaviourManager, kMemManager);
    KORVA_DELETE(s_LateBehaviourManager, kMemManager);
    KORVA_DELETE(s_UpdateManager, kMemManager);
    s_UpdateManager = nullptr;
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
}

BehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *s_UpdateManager;
}
