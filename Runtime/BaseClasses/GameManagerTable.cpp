// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/GameManagerTable.h"

#include <iterator>

#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// One process-wide table pairs each manager slot with a class name, the type registered under that
// name, and the manager itself. The slot number indexes all three arrays, so these names must
// stand in the order of ManagerSlot. FillManagerTypes resolves the names to types;
// LoadGlobalGameManagers then loads the early managers and checks each one against the type of its
// slot.
const char* const kManagerClassNames[] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "ScriptAssemblyManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "KorvaAnalyticsManager",
    "KorvaConnectSettings",
    "CrashReportManager",
    "PerformanceReportingManager",
    "StreamingManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kManagerClassNames) == kManagerSlotCount);

GameManagerTable s_ManagerTable = {};

// The managers the engine needs before graphics start, in loading order.
const int kNoGraphicsManagerSlots[] = {kManagerPlayerSettings,   kManagerInput,           kManagerBuildSettings,
                                       kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoad};

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < kManagerSlotCount;
}
} // namespace

GameManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

// An out-of-range slot is reported and gives null, so IsManagerInTable answers false for it.
Object* GetManagerFromTable(int slot)
{
    KORVA_FAIL_COND_V(!IsValidSlot(slot), nullptr, "Manager slot %d is out of range", slot);
    return s_ManagerTable.managers[slot];
}

bool IsManagerInTable(int slot)
{
    return GetManagerFromTable(slot) != nullptr;
}

void SetManagerInTable(int slot, Object* manager)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND(!IsValidSlot(slot), "Manager slot %d is out of range", slot);
    s_ManagerTable.managers[slot] = manager;
}

const char* GetManagerClassName(int slot)
{
    return IsValidSlot(slot) ? kManagerClassNames[slot] : "";
}

// Must run before LoadGlobalGameManagers, which treats a slot without a type as a failed load.
void FillManagerTypes()
{
    const TypeRegistry& registry = GetTypeRegistry();
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerTable.types[slot] = registry.FindTypeByName(kManagerClassNames[slot]);
}

// For example, slot 10 (BuildSettings) is looked up under local ID 11.
core::string LoadGlobalGameManagers(const char* fileName)
{
    KORVA_ASSERT_MAIN_THREAD();
    for (int slot : kNoGraphicsManagerSlots)
    {
        // In a global managers file the manager of slot i has local ID i + 1.
        Object* manager = InstanceIDToObject(PathAndLocalIDToInstanceID(fileName, slot + 1));
        const Type* expected = s_ManagerTable.types[slot];
        // Stored before the check: the slot that fails keeps what was found, null or a manager of
        // the wrong class, and the later slots in the loading order are not touched.
        SetManagerInTable(slot, manager);
        if (manager == nullptr || expected == nullptr || !manager->Is(expected))
            return core::FormatString(
                "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                "mismatching\r\neditor and platform support versions.",
                expected != nullptr ? expected->className : kManagerClassNames[slot], slot);
    }
    return core::string();
}
