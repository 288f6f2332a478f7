// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/SceneRenderingBindings.h"

#include <cstdint>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Bridges script calls on renderers, lights and quality settings to the native objects behind
// them. The instance functions first resolve the script object to a native reference and then
// forward the call, while the quality functions take no object and go through the global settings.
// Nothing here calls these functions directly: they are reached through the name table at the end,
// which RegisterSceneRenderingBindings hands to the scripting layer.
bool Renderer_GetEnabled(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Renderer>(self).GetEnabled();
}

void Renderer_SetEnabled(ScriptingObjectPtr self, bool enabled)
{
    ScriptingGetSelf<Renderer>(self).SetEnabled(enabled);
}

// The unique ID of the layer at the renderer's sorting layer value; without a tag manager the renderer's own ID.
int32_t Renderer_GetSortingLayerID(ScriptingObjectPtr self)
{
    const Renderer& renderer = ScriptingGetSelf<Renderer>(self);
    const auto* tags = static_cast<const TagManager*>(GetManagerFromTable(kManagerTag));
    if (tags == nullptr)
        return renderer.GetSortingLayerID();
    // The renderer holds the layer's value, not its unique ID, so the mapping is looked up again
    // on each call and nothing is cached.
    return static_cast<int32_t>(tags->GetSortingLayerUniqueIDFromValue(renderer.GetSortingLayer()));
}

int32_t Renderer_GetSortingOrder(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Renderer>(self).GetSortingOrder();
}

// Shadows and render modes take 0, 1 or 2; any other value (negative ones too) changes nothing and raises.
void Light_SetShadows(ScriptingObjectPtr self, int32_t type)
{
    Light& light = ScriptingGetSelf<Light>(self);
    // The unsigned cast folds both bounds into one comparison: -1 becomes 0xFFFFFFFF and fails the
    // same test as 3. The setter below relies on the raise leaving the function.
    if (static_cast<uint32_t>(type) > 2u)
        RaiseArgumentException("Invalid value for shadows");
    light.SetShadowType(type);
}

void Light_SetRenderMode(ScriptingObjectPtr self, int32_t mode)
{
    Light& light = ScriptingGetSelf<Light>(self);
    // The light has been resolved by now, so when both the object and the mode are bad, the script
    // sees the error about the object.
    if (static_cast<uint32_t>(mode) > 2u)
        RaiseArgumentException("Invalid value for renderMode");
    light.SetRenderMode(mode);
}

void Light_SetIntensity(ScriptingObjectPtr self, float intensity)
{
    ScriptingGetSelf<Light>(self).SetIntensity(intensity);
}

void QualitySettings_SetShadowDistance(float distance)
{
    GetQualitySettings().SetShadowDistance(distance);
}

void QualitySettings_SetVSyncCount(int32_t count)
{
    GetQualitySettings().SetVSyncCount(count);
}

// Casting to const void* erases the signatures, so the compiler cannot compare a function with its
// script declaration: a changed parameter or return type must be changed on both sides.
const ScriptingBinding kSceneRenderingBindings[] = {
    {"KorvaEngine.Renderer::get_enabled", reinterpret_cast<const void*>(&Renderer_GetEnabled)},
    {"KorvaEngine.Renderer::set_enabled", reinterpret_cast<const void*>(&Renderer_SetEnabled)},
    {"KorvaEngine.Renderer::get_sortingLayerID", reinterpret_cast<const void*>(&Renderer_GetSortingLayerID)},
    {"KorvaEngine.Renderer::get_sortingOrder", reinterpret_cast<const void*>(&Renderer_GetSortingOrder)},
    {"KorvaEngine.Light::set_shadows", reinterpret_cast<const void*>(&Light_SetShadows)},
    {"KorvaEngine.Light::set_renderMode", reinterpret_cast<const void*>(&Light_SetRenderMode)},
    {"KorvaEngine.Light::set_intensity", reinterpret_cast<const void*>(&Light_SetIntensity)},
    {"KorvaEngine.QualitySettings::set_shadowDistance", reinterpret_cast<const void*>(&QualitySettings_SetShadowDistance)},
    {"KorvaEngine.QualitySettings::set_vSyncCount", reinterpret_cast<const void*>(&QualitySettings_SetVSyncCount)},
};
} // namespace

void RegisterSceneRenderingBindings()
{
    // The table has static storage, so its rows and names stay valid after this call returns.
    RegisterBindings(kSceneRenderingBindings);
}
