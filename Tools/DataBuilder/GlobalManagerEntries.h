// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The global managers korva-build-data writes into "globalgamemanagers": one entry per manager-table slot, each
// with the function that creates the manager carrying the game's settings. A manager whose class this build does
// not have has no entry yet; its entry joins the table when the class does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Runtime/Utilities/StringFwd.h"

class Object;
class ScriptAssemblyManager;

struct GlobalManagerEntry
{
    int slot;            // manager-table slot; the file stores the manager under local ID slot + 1
    Object* (*create)(); // a registered manager with the game's settings; the caller deletes it
};

// The game's identity as the player settings carry it.
inline constexpr char kGameProductName[] = "Korva";
inline constexpr char kGameCompanyName[] = "Korva";

// The quality level the game starts on: "Medium" of the six default levels, its shadow map at the second
// resolution (1: 2048 texels on a 1334-pixel screen) instead of the first, and all shadows (2), soft ones filtered
// soft, instead of hard shadows only.
inline constexpr int kGameQualityLevel = 2;
inline constexpr int kGameShadowResolution = 1;
inline constexpr int kGameShadows = 2;

/// The entries in ascending slot order. Static table; any thread.
std::span<const GlobalManagerEntry> GetGlobalManagerEntries();

/// The player settings with the defaults, the game's product and company names, auto-rotation between the
/// portrait orientations only and no splash screen (unless SetGameSplashScreen). Main thread.
Object* CreateGamePlayerSettings();
/// Whether the player settings CreateGamePlayerSettings writes turn GPU skinning on (off until set). Main thread.
void SetGameGPUSkinning(bool on);
/// Whether the player settings CreateGamePlayerSettings writes show the splash screen: the engine logo alone on the
/// default background, without zoom (off until set). Main thread.
void SetGameSplashScreen(bool on);
/// The build settings with the defaults and the engine version the data is built with ("7.2.11f1"). Main thread.
Object* CreateGameBuildSettings();
/// The cloud web services manager (no settings of its own). Main thread.
Object* CreateGameCloudWebServicesManager();
/// The analytics manager (no settings of its own). Main thread.
Object* CreateGameKorvaAnalyticsManager();
/// The connect settings: everything off, or, after SetGameAnalyticsTestUrl, analytics and performance reporting
/// on in test mode with the addresses "<url>/config" and "<url>/events". Main thread.
Object* CreateGameConnectSettings();
/// The performance reporting manager (no settings of its own). Main thread.
Object* CreateGamePerformanceReportingManager();
/// The test server the connect settings name; empty (the default) writes analytics off. Main thread.
void SetGameAnalyticsTestUrl(const std::string& url);
/// The build settings' graphics API codes: 16 Metal, 11 OpenGL ES 3.
inline constexpr int32_t kBuildGraphicsAPIMetal = 16;
inline constexpr int32_t kBuildGraphicsAPIGLES3 = 11;
/// The APIs CreateGameBuildSettings lists, in order (default: OpenGL ES 3 alone). Main thread, before building.
void SetGameGraphicsAPIs(const std::vector<int32_t>& apis);
/// Whether the build settings list `api`. Main thread.
bool GameBuildListsGraphicsAPI(int32_t api);
/// An empty runtime-initialize-on-load manager. Main thread.
Object* CreateGameRuntimeInitializeOnLoadManager();
/// The graphics settings with their defaults (built-in render loops). Main thread.
Object* CreateGameGraphicsSettings();
/// The six default quality levels with kGameQualityLevel current, its shadows and shadow resolution the game's.
/// Main thread.
Object* CreateGameQualitySettings();
/// The input manager with the default axes. Main thread.
Object* CreateGameInputManager();
/// The tag manager with the built-in tags and layers. Main thread.
Object* CreateGameTagManager();
/// The scripting manager listing the engine's assemblies: the facade "KorvaEngine.dll" first, then the core
/// module, both flagged for the class search's fallback. Main thread.
Object* CreateGameScriptingManager();
/// Lists the engine's assemblies in `manager` as the game's scripting manager has them, then `scriptAssemblies`
/// (assemblies of scene scripts). Main thread.
void SetScriptAssemblyList(ScriptAssemblyManager& manager, const std::vector<std::string>& scriptAssemblies);
/// The time manager with its default steps. Main thread.
Object* CreateGameTimeManager();
/// An empty delayed-call manager. Main thread.
Object* CreateGameDelayedCallManager();
/// The audio manager with its default settings. Main thread.
Object* CreateGameAudioManager();
/// The physics manager with its default settings (gravity, thresholds, solver iterations, layer matrix). Main thread.
Object* CreateGamePhysicsManager();
/// The resource manager without resource folders. Main thread.
Object* CreateGameResourceManager();
