// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIStyleResources.h"

#include "Modules/IMGUI/GUIStyleBindings.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
constexpr char kGUIBuiltinFontName[] = "Arial.ttf";
constexpr char kGUIDefaultSkinName[] = "GameSkin/GameSkin.guiskin";
constexpr char kGUIDefaultSkinScriptName[] = "GUISkin";

InstanceID s_GUIBuiltinFont = kInstanceIDNone;
InstanceID s_GUIDefaultSkin = kInstanceIDNone;
InstanceID s_GUIDefaultSkinScript = kInstanceIDNone;

// Looks a built-in resource up by its class name once it has not been found before.
Object* GUIStyleResourceLookup(InstanceID& remembered, const char* className, const char* name)
{
    if (remembered != kInstanceIDNone)
        if (Object* object = InstanceIDToObject(remembered))
            return object;
    const Type* type = GetTypeRegistry().FindTypeByName(className);
    Object* object = type != nullptr ? GetBuiltinResourceManager().GetResource(type, name) : nullptr;
    remembered = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
    return object;
}

ScriptingObjectPtr GUIUtilityInternalGetDefaultSkin(int32_t)
{
    Object* skin = GetGUIDefaultSkin();
    auto* behaviour = skin != nullptr && skin->Is<ScriptBehaviour>() ? static_cast<ScriptBehaviour*>(skin) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        KORVA_ERROR("Failed to find default skin in editor resources!");
    return instance;
}
} // namespace

Object* GetGUIBuiltinFont()
{
    Object* font = GUIStyleResourceLookup(s_GUIBuiltinFont, "Font", kGUIBuiltinFontName);
    if (font == nullptr)
        KORVA_LOG("Couldn't load default font or font material!");
    return font;
}

Object* GetGUIDefaultFont()
{
    if (Object* font = InstanceIDToObject(GetGUIStyleDefaultFont()))
        return font;
    return GetGUIBuiltinFont();
}

Object* GetGUIDefaultSkin()
{
    // The skin's script asset is a resource of its own: it is loaded first, so that the skin binds to its class as
    // it loads (a script object whose script is not live loads without its script instance).
    if (s_GUIDefaultSkin == kInstanceIDNone || InstanceIDToObject(s_GUIDefaultSkin) == nullptr)
        GUIStyleResourceLookup(s_GUIDefaultSkinScript, "ScriptAsset", kGUIDefaultSkinScriptName);
    return GUIStyleResourceLookup(s_GUIDefaultSkin, "ScriptBehaviour", kGUIDefaultSkinName);
}

void RegisterGUIStyleResourceBindings()
{
    RegisterBinding("KorvaEngine.GUIUtility::Internal_GetDefaultSkin",
                    reinterpret_cast<const void*>(&GUIUtilityInternalGetDefaultSkin));
}

void CleanupGUIStyleResources()
{
    s_GUIBuiltinFont = kInstanceIDNone;
    s_GUIDefaultSkin = kInstanceIDNone;
    s_GUIDefaultSkinScript = kInstanceIDNone;
}
