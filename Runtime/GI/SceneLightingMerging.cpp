// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/SceneLightingMerging.h"

#include <map>
#include <string>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The bucket of the awake queue that holds a loaded scene's components.
constexpr int kSceneLightingComponentBucket = 14;

// Scene handle to instance ID; ordered by handle, the order the consistency check walks.
std::map<int, InstanceID> s_SceneLightmapSettings;
// Filled independently of the lightmap map: a scene may have an entry in one and not in the other,
// so the sizes can differ. Instance IDs are kept instead of pointers, so a destroyed object
// resolves to null rather than dangling.
std::map<int, InstanceID> s_SceneRenderSettings;

// Gives null both for an ID whose object is gone and for an object of another type, so callers can
// use it as a filter.
template <class T> T* SceneLightingResolve(InstanceID id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Walks the buckets in order and returns the first match, since the caller doesn't need to know
// which bucket a manager was queued in. Null means the loaded scene brought no such object.
template <class T> T* SceneLightingFindInQueue(const AwakeAfterLoadQueue& loaded)
{
    for (int bucket = 0; bucket < AwakeAfterLoadQueue::kBucketCount; ++bucket)
        for (size_t i = 0; i < loaded.GetItemCount(bucket); ++i)
            if (T* object = SceneLightingResolve<T>(loaded.GetItem(bucket, i).instanceID))
                return object;
    return nullptr;
}

// The cast turns the default first index of -1 into 4294967295, which no 16-bit index reaches, so
// a default shift moves nothing. The upper bound keeps 0xFFFE and 0xFFFF fixed: adding a delta to
// them would turn a reserved value into a set number. With first index 5, 4 stays and 5 moves.
bool SceneLightingIndexMoves(uint16_t index, IndexShift shift)
{
    return static_cast<uint32_t>(shift.firstIndex) <= index && index < kLightmapIndexNotLightmapped;
}

// Asks the scene for its own manager, not the table for the active one. The handler for a changed
// active scene needs both the old and the new scene's manager.
LightmapSettings* SceneLightingManagerOfScene(int sceneHandle)
{
    KorvaScene* scene = GetSceneManager().GetSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return nullptr;
    Object* manager = scene->GetLevelGameManager(kManagerLightmapSettings);
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

// Taken from the load queue and not by a search over all objects, so renderers of scenes loaded
// earlier, whose indices are already shifted, are not among them.
dynamic_array<BaseRenderer*> SceneLightingLoadedRenderers(const AwakeAfterLoadQueue& loaded)
{
    dynamic_array<BaseRenderer*> renderers;
    for (size_t i = 0; i < loaded.GetItemCount(kSceneLightingComponentBucket); ++i)
        if (Renderer* renderer = SceneLightingResolve<Renderer>(loaded.GetItem(kSceneLightingComponentBucket, i).instanceID))
            renderers.push_back(renderer);
    return renderers;
}

// A loaded renderer whose baked index names a set its scene does not hold would sample another scene's lightmap once
// the sets merge: it is drawn without a lightmap, with one error for the scene.
void SceneLightingDropIndicesBeyondTheSets(const dynamic_array<BaseRenderer*>& renderers, const LightmapSettings* source)
{
    // A scene without lightmap settings holds 0 sets, so each ordinary baked index in it is
    // dropped.
    const size_t setCount = source != nullptr ? source->GetLightmaps().size() : 0;
    int dropped = 0;
    for (BaseRenderer* renderer : renderers)
    {
        RendererRenderData& data = renderer->GetRenderDataForWriting();
        // Indices are still local to the scene here, so this must run before the merge shifts
        // them. With 2 sets, 0 and 1 stay, 2 becomes kLightmapIndexNone, and the reserved 0xFFFE
        // is left alone. Only the baked index is tested, not the realtime one.
        if (data.lightmapIndex < kLightmapIndexNotLightmapped && data.lightmapIndex >= setCount)
        {
            data.lightmapIndex = kLightmapIndexNone;
            ++dropped;
        }
    }
    if (dropped > 0)
        KORVA_ERROR("%d renderers of the loaded scene name lightmap sets beyond its %d; they are drawn without a lightmap.",
                    dropped, static_cast<int>(setCount));
}

void SceneLightingMergeAdditive(int sceneHandle, const dynamic_array<BaseRenderer*>& renderers, LightmapSettings* source,
                                LightmapSettings& active)
{
    // When the loaded settings are the active manager itself, appending would add its sets to
    // themselves a second time.
    if (source == nullptr || source == &active)
        return;
    const EnlightenSceneMapping& mapping = source->GetEnlightenSceneMapping();
    const bool hasGIData = !mapping.GetSystems().empty() || !mapping.GetProbesets().empty();
    if (!source->GetLightmaps().empty() || hasGIData)
    {
        // Just a warning: the merge goes ahead and the active manager's mode stays in force. A
        // scene with neither lightmaps nor GI data never gets here, as its mode has no effect.
        if (source->GetLightmapsMode() != active.GetLightmapsMode())
            KORVA_LOG_MESSAGE(
                kLogModeWarning, 0,
                "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                GetLightmapsModeName(active.GetLightmapsMode()), GetLightmapsModeName(source->GetLightmapsMode()),
                GetLightmapsModeName(active.GetLightmapsMode()));
        // Must come before the appends, because the sizes read here are the positions the scene's
        // first set and first atlas will get. With 3 sets and 2 atlases in the active manager,
        // baked index 0 becomes 3 and realtime index 1 becomes 3. Read after the appends, the
        // sizes would include the scene's own entries.
        ShiftRendererLightmapIndices(renderers, {0, static_cast<int32_t>(active.GetLightmaps().size())},
                                     {0, static_cast<int32_t>(active.GetEnlightenSceneMapping().GetSystemAtlases().size())});
        active.AppendLightmaps(sceneHandle, source->GetLightmaps());
        if (hasGIData)
        {
            // A mapping without ranges gets one for this scene first. `mapping` refers to the same
            // object, so the append below sees the new range.
            if (mapping.GetSceneRanges().empty())
                source->GetEnlightenSceneMapping().ResetSceneRanges(sceneHandle);
            active.GetEnlightenSceneMapping().AppendScene(sceneHandle, mapping);
        }
    }
    // Probes are replaced, not merged: the last loaded scene that has some wins, and a scene
    // without probes leaves the active ones in place.
    if (source->HasLightProbes())
    {
        active.SetLightProbes(source->GetLightProbesID());
        active.ApplyActiveLightProbes();
    }
}

// Appends one formatted line. The format must take exactly two ints, the count first; a line
// beyond 159 characters is cut off.
void SceneLightingCheckText(std::string& text, const char* format, int count, int total)
{
    char line[160];
    snprintf(line, sizeof(line), format, count, total);
    text += line;
}
} // namespace

void ShiftRendererLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, IndexShift baked, IndexShift realtime)
{
    // Leaves before any renderer is touched, as GetRenderDataForWriting below asks for write
    // access to each one.
    if (baked.delta == 0 && realtime.delta == 0)
        return;
    for (BaseRenderer* renderer : renderers)
    {
        RendererRenderData& data = renderer->GetRenderDataForWriting();
        // The two indices are tested and moved separately, each against its own shift. The sum is
        // computed as an int, so a negative delta works: 6 with {5, -2} gives 4 before it is
        // narrowed back to 16 bits.
        if (SceneLightingIndexMoves(data.lightmapIndex, baked))
            data.lightmapIndex = static_cast<uint16_t>(data.lightmapIndex + baked.delta);
        if (SceneLightingIndexMoves(data.lightmapIndexDynamic, realtime))
            data.lightmapIndexDynamic = static_cast<uint16_t>(data.lightmapIndexDynamic + realtime.delta);
    }
}

LightmapSettings* FindLoadedLightmapSettings(const AwakeAfterLoadQueue& loaded)
{
    return SceneLightingFindInQueue<LightmapSettings>(loaded);
}

RenderSettings* FindLoadedRenderSettings(const AwakeAfterLoadQueue& loaded)
{
    return SceneLightingFindInQueue<RenderSettings>(loaded);
}

// The order matters: the scene is registered and its stray indices dropped even if there is no
// active manager, then its data is merged, and the realtime GI runtime is told last, when the
// active manager already holds the scene's mapping.
void OnLightingSceneLoaded(int sceneHandle, AwakeAfterLoadQueue& loaded, int loadMode)
{
    LightmapSettings* source = FindLoadedLightmapSettings(loaded);
    SceneLightingRegistry::Register(sceneHandle, source, FindLoadedRenderSettings(loaded));
    const dynamic_array<BaseRenderer*> renderers = SceneLightingLoadedRenderers(loaded);
    SceneLightingDropIndicesBeyondTheSets(renderers, source);
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // Modes 0 and 2 treat everything the active manager holds as belonging to this scene. Modes 1
    // and 5 append the scene to it. Other modes change nothing in the manager.
    if (loadMode == 0 || loadMode == 2)
    {
        active->ResetSceneRanges(sceneHandle);
        active->ApplyActiveLightProbes();
    }
    else if (loadMode == 1 || loadMode == 5)
        SceneLightingMergeAdditive(sceneHandle, renderers, source, *active);
    // The realtime GI runtime adds the scene's systems from its GI folder.
    if (IEnlighten* gi = GetEnlightenRuntimeManager(); gi != nullptr)
        gi->SceneLoaded(sceneHandle, loadMode);
}

void OnLightingSceneUnloaded(int sceneHandle)
{
    // Done before the early return, so the registry forgets the scene even when no manager is
    // active.
    SceneLightingRegistry::Remove(sceneHandle);
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // Starts as the default shift, which moves nothing, and stays so if the scene has no range in
    // the mapping.
    IndexShift realtimeShift;
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    const int range = mapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        // The mapping is changed before the runtime is called, because the runtime compares its
        // systems with what the mapping still holds.
        realtimeShift = mapping.RemoveScene(range);
        // The realtime GI runtime drops the systems the mapping no longer has.
        if (IEnlighten* gi = GetEnlightenRuntimeManager(); gi != nullptr)
            gi->UpdateScene(sceneHandle, false, core::string());
    }
    const IndexShift bakedShift = active->RemoveSceneLightmaps(sceneHandle);
    // Spares the search over all renderers when the scene was the last one merged or had no
    // lighting data.
    if (bakedShift.delta == 0 && realtimeShift.delta == 0)
        return;
    dynamic_array<Object*> objects;
    // The renderers that need moving belong to the scenes that stay loaded, so they are collected
    // from all loaded objects. If sets 3 and 4 went away, a renderer at 6 moves to 4. Persistent
    // objects are skipped and keep their stored indices.
    FindAllObjectsOfType(TypeOf<Renderer>(), objects, false);
    dynamic_array<BaseRenderer*> renderers;
    for (Object* object : objects)
        if (!object->IsPersistent())
            renderers.push_back(static_cast<Renderer*>(object));
    ShiftRendererLightmapIndices(renderers, bakedShift, realtimeShift);
}

// The merged data of all loaded scenes sits in the active scene's manager, so it has to move along
// when another scene becomes active. If either scene has no manager, as when the previous one is
// already gone, nothing is copied.
void OnLightingActiveSceneChanged(int previousScene, int nextScene)
{
    LightmapSettings* previous = SceneLightingManagerOfScene(previousScene);
    LightmapSettings* next = SceneLightingManagerOfScene(nextScene);
    if (previous != nullptr && next != nullptr && previous != next)
        next->CopyFrom(*previous);
}

namespace SceneLightingRegistry
{
// Registering a handle again replaces its entry; a null argument leaves the matching map as it is.
// The check runs after both maps are updated, so it includes the new scene.
void Register(int sceneHandle, LightmapSettings* lightmapSettings, RenderSettings* renderSettings)
{
    if (lightmapSettings != nullptr)
        s_SceneLightmapSettings[sceneHandle] = lightmapSettings->GetInstanceID();
    if (renderSettings != nullptr)
        s_SceneRenderSettings[sceneHandle] = renderSettings->GetInstanceID();
    CheckMultiSceneConsistency();
}

void Remove(int sceneHandle)
{
    s_SceneLightmapSettings.erase(sceneHandle);
    s_SceneRenderSettings.erase(sceneHandle);
}

void Clear()
{
    s_SceneLightmapSettings.clear();
    s_SceneRenderSettings.clear();
}

void CheckMultiSceneConsistency()
{
    const int total = static_cast<int>(s_SceneLightmapSettings.size());
    int autoCount = 0;
    int giDiffer = 0;
    // A single scene can't disagree with another. Both counters then stay 0, which also keeps the
    // Auto messages below from appearing.
    if (total >= 2)
    {
        bool firstRealtime = false;
        bool first = true;
        // The first scene by handle whose settings still resolve is the reference, and the others
        // are counted against it. With realtime GI on, off and off, the message says 2/3 scenes
        // differ.
        for (const auto& [handle, id] : s_SceneLightmapSettings)
        {
            LightmapSettings* settings = SceneLightingResolve<LightmapSettings>(id);
            if (settings == nullptr)
                continue;
            autoCount += settings->GetAutoBakeMode() == 0 ? 1 : 0;
            const bool realtime = settings->GetGISettingsForReading().IsRealtimeGIEnabled();
            if (first)
                firstRealtime = realtime;
            else if (realtime != firstRealtime)
                ++giDiffer;
            first = false;
        }
    }
    int skyDiffer = 0;
    if (s_SceneRenderSettings.size() >= 2)
    {
        const RenderSettings* activeSettings = GetRenderSettingsPtr();
        const Material* activeSky = activeSettings != nullptr ? activeSettings->GetSkyboxMaterial() : nullptr;
        for (const auto& [handle, id] : s_SceneRenderSettings)
        {
            const RenderSettings* settings = SceneLightingResolve<RenderSettings>(id);
            const Material* sky = settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
            // The reference here is the active scene's skybox, not the first scene's. Scenes
            // without a skybox are not counted; if the active scene has none, each scene that has
            // one counts as different.
            if (sky != nullptr && sky != activeSky)
                ++skyDiffer;
        }
    }
    std::string text;
    // Mixed means some scenes but not all: 1 of 3 is reported here, 0 of 3 and 3 of 3 are not.
    const bool autoMixed = autoCount != 0 && autoCount != total;
    if (giDiffer != 0 || skyDiffer != 0 || autoMixed)
    {
        text = "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when "
               "loading scenes individually or in a different order! Consider homogenizing the following:\n";
        if (autoMixed)
            SceneLightingCheckText(text, "%d/%d scenes have Auto baking enabled.\n", autoCount, total);
        if (giDiffer != 0)
            SceneLightingCheckText(text, "%d/%d scenes have different Realtime GI settings.\n", giDiffer, total);
        if (skyDiffer != 0)
            SceneLightingCheckText(text, "%d/%d scenes use different skyboxes.\n", skyDiffer, total);
    }
    // Independent of the mixed case. With Auto on in 2 of 2 scenes only this part is logged; with
    // 2 of 3 it follows the first part after an empty line.
    if (autoCount >= 2)
    {
        if (!text.empty())
            text += "\n";
        text += "Your multi-scene setup may be improved by tending to the following issues:\n"
                "Multiple scenes baked with Auto enabled can appear differently in Play mode when reloading them. Consider "
                "disabling Auto and rebaking.\n";
    }
    // Nothing is logged for a consistent setup. The text is passed as an argument to "%s" so that
    // it is not itself read as a format string.
    if (!text.empty())
        KORVA_LOG_MESSAGE(kLogModeWarning | kLogModeNoStackTrace, 0, "%s", text.c_str());
}
} // namespace SceneLightingRegistry

void RegisterSceneLightingHandlers()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneLoaded.Register(&OnLightingSceneLoaded);
    callbacks.sceneUnloaded.Register(&OnLightingSceneUnloaded);
    callbacks.activeSceneChanged.Register(&OnLightingActiveSceneChanged);
}

// Mirrors the registration one for one; a callback added there must be removed here. The registry
// is cleared as well, so a later start doesn't compare new scenes with IDs from before.
void UnregisterSceneLightingHandlers()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneLoaded.Unregister(&OnLightingSceneLoaded);
    callbacks.sceneUnloaded.Unregister(&OnLightingSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&OnLightingActiveSceneChanged);
    SceneLightingRegistry::Clear();
}
