// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/GlobalManagerLoading.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"

// Fills the global slots of the manager table from one serialized file, then pulls in the assets
// those managers need from a second file. Each step depends on an object's fixed local ID, and
// failures of the second step come back as text for the caller to report. Managers that are
// missing produce no error, only an empty slot.
core::string LoadGlobalManagers(const char* fileName, const char* preloadFileName, uint32_t slotMask)
{
    const GameManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        // A mask of 5 selects slots 0 and 2, hence local IDs 1 and 3. Slots skipped here keep
        // their current manager.
        if ((slotMask & (1u << slot)) == 0 || table.types[slot] == nullptr)
            continue;
        // In a global managers file the manager of slot i has local ID i + 1; a loaded one is found in the
        // instance-ID map and not read again.
        Object* manager = InstanceIDToObject(PathAndLocalIDToInstanceID(fileName, slot + 1));
        // The class check keeps an object of another class out of the slot.
        SetManagerInTable(slot, manager != nullptr && manager->Is(table.types[slot]) ? manager : nullptr);
    }
    if (preloadFileName == nullptr)
        return core::string();

    Object* preload = InstanceIDToObject(PathAndLocalIDToInstanceID(preloadFileName, 1));
    if (preload == nullptr || !preload->Is<PreloadData>())
        return core::string("PreloadData is missing. It should always be there.");
    // Called only for its loading effect; an asset that yields null is not reported here.
    for (const PPtr<Object>& asset : static_cast<PreloadData*>(preload)->m_Assets)
        InstanceIDToObject(asset.GetInstanceID());
    PathNamePersistentManager* persistentManager = GetPersistentManager();
    if (persistentManager == nullptr || persistentManager->LoadFileCompletely(core::string(preloadFileName)))
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}
