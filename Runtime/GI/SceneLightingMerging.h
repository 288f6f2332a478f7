// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One merged set of lightmaps and GI mapping across loaded scenes: additive loads append the loaded scene's
// lightmap sets and mapping to the active scene's LightmapSettings and move the loaded renderers' lightmap
// indices past the existing ones; unloads take them out again and move later indices down; a new active scene's
// manager takes the merged data over. A registry of each loaded scene's lighting managers drives a check of
// inconsistent lighting set-ups. Main thread; the handlers are registered with the LightmapSettings class.
#pragma once

#include <cstdint>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class AwakeAfterLoadQueue;
class BaseRenderer;
class LightmapSettings;
class RenderSettings;

/// Moves the baked (low half) and realtime (high half) lightmap index of each renderer that lies at or above the
/// shift's first index and below 0xFFFE; nothing when both deltas are 0.
void ShiftRendererLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, IndexShift baked, IndexShift realtime);

/// The first object of the queue, in bucket order, that is a LightmapSettings / RenderSettings; null when none.
LightmapSettings* FindLoadedLightmapSettings(const AwakeAfterLoadQueue& loaded);
RenderSettings* FindLoadedRenderSettings(const AwakeAfterLoadQueue& loaded);

/// The scene-loaded, scene-unloaded and active-scene-changed handlers. A loaded renderer whose baked index names a set
/// beyond its scene's sets gets no lightmap (0xFFFF), with one error for the scene.
void OnLightingSceneLoaded(int sceneHandle, AwakeAfterLoadQueue& loaded, int loadMode);
void OnLightingSceneUnloaded(int sceneHandle);
void OnLightingActiveSceneChanged(int previousScene, int nextScene);

/// The loaded scenes' lighting managers by scene handle.
namespace SceneLightingRegistry
{
/// Stores whichever of the two is given under the handle, then checks the loaded scenes' settings agree.
void Register(int sceneHandle, LightmapSettings* lightmapSettings, RenderSettings* renderSettings);
void Remove(int sceneHandle);
void Clear();
/// Logs one warning when the registered scenes' auto baking, realtime GI or skyboxes differ.
void CheckMultiSceneConsistency();
} // namespace SceneLightingRegistry

/// Registers and unregisters the handlers with the engine's scene events.
void RegisterSceneLightingHandlers();
void UnregisterSceneLightingHandlers();
