// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed table of managers: 23 project-wide slots and 4 per-scene slots, each with the class it expects.
#pragma once

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/StringFwd.h"

enum ManagerSlot : int
{
    kManagerPlayerSettings = 0,
    kManagerInput = 1,
    kManagerTag = 2,
    kManagerAudio = 3,
    kManagerScriptMapper = 4,
    kManagerScriptAssembly = 5,
    kManagerGraphicsSettings = 6,
    kManagerTime = 7,
    kManagerDelayedCall = 8,
    kManagerPhysics = 9,
    kManagerBuildSettings = 10,
    kManagerQualitySettings = 11,
    kManagerResource = 12,
    kManagerNavMeshProjectSettings = 13,
    kManagerPhysics2DSettings = 14,
    kManagerClusterInput = 15,
    kManagerRuntimeInitializeOnLoad = 16,
    kManagerCloudWebServices = 17,
    kManagerKorvaAnalytics = 18,
    kManagerKorvaConnectSettings = 19,
    kManagerCrashReport = 20,
    kManagerPerformanceReporting = 21,
    kManagerStreaming = 22,
    kManagerOcclusionCullingSettings = 23,
    kManagerRenderSettings = 24,
    kManagerLightmapSettings = 25,
    kManagerNavMeshSettings = 26,
    kManagerSlotCount = 27,
    kGlobalManagerSlotCount = 23, // slots 0..22 hold global managers, 23..26 per-scene managers
};

struct GameManagerTable
{
    Object* managers[kManagerSlotCount];
    const Type* types[kManagerSlotCount]; // the class each slot expects; null when not registered
};

/// The table; zero until managers are loaded; main thread.
GameManagerTable& GetManagerTable();
/// The manager in `slot` or null; main thread.
Object* GetManagerFromTable(int slot);
/// True when `slot` holds a manager.
bool IsManagerInTable(int slot);
/// Stores `manager` (null clears the slot); main thread.
void SetManagerInTable(int slot, Object* manager);
/// The class name `slot` expects ("PlayerSettings", ...).
const char* GetManagerClassName(int slot);
/// Looks up each slot's expected class by name; a class not registered leaves its type null. Runs once the
/// type registry is initialised.
void FillManagerTypes();

/// First loading phase of the global managers: player, input, build, graphics, quality and
/// runtime-initialize-on-load settings from `fileName` (the manager of slot N under local ID N + 1), in this
/// order, each into its slot. Returns an empty text, or the error naming the first missing or mistyped manager,
/// which stops start-up; the slots before it stay loaded. Main thread.
core::string LoadGlobalGameManagers(const char* fileName);
