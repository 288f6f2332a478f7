// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/HLRTManager.h"

#include <new>

#include "Runtime/GI/KorvaGPUTexture.h"

// Makes and destroys the GI kit's manager and systems in the kit allocator's memory, and passes
// finished solver output on to an atlas's texture set. The manager's hook creates the systems; a
// system's frame hook takes its pending outputs and raises flags in the shared set, and its
// destructor gives back its references.
AtlasedSystem* AtlasedSystem::Create()
{
    void* block = gikit::GetAllocator().Allocate(sizeof(AtlasedSystem), 16, "AtlasedSystem");
    return block != nullptr ? new (block) AtlasedSystem() : nullptr;
}

void AtlasedSystem::Release()
{
    this->~AtlasedSystem();
    gikit::GetAllocator().Free(this, "AtlasedSystem");
}

AtlasedSystem::~AtlasedSystem()
{
    for (KorvaGPUTexture*& adapter : adapters)
    {
        // Runs once per adapter slot even when the slot is empty: a set with its creating
        // reference and two attached systems counts 1 + 2 x 2 = 5, and 3 after one system goes.
        if (outputTextures != nullptr)
            outputTextures->refCount.fetch_sub(1);
        if (adapter != nullptr)
            adapter->Release();
        adapter = nullptr;
    }
}

void AtlasedSystem::OnFrame()
{
    gikit::SolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->HasPendingOutputs())
        return;
    // Taken even when no texture set is attached, so outputs do not stay pending.
    space->TakePendingOutputs();
    if (outputTextures == nullptr)
        return;
    for (int kind = 0; kind < 2; ++kind)
    {
        outputTextures->dirty[kind] = true;
        outputTextures->valid[kind] = space->IsOutputValid(kind);
    }
}

HLRTManager* HLRTManager::Create(const gikit::UpdateManagerProperties& properties)
{
    if (!gikit::AreUpdateManagerPropertiesSupported(properties))
        return nullptr;
    void* block = gikit::GetAllocator().Allocate(sizeof(HLRTManager), 16, "HLRTManager (properties)");
    return block != nullptr ? new (block) HLRTManager(properties) : nullptr;
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    gikit::GetAllocator().Free(this, "HLRTManager this");
}

gikit::CpuSystem* HLRTManager::CreateCpuSystem()
{
    return AtlasedSystem::Create();
}
