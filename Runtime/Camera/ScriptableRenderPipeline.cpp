// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <iterator>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const char* const kPipelineDefaultMaterialMethods[] = {
    "GetDefaultMaterial",   "GetDefaultParticleMaterial",   "GetDefaultLineMaterial",           "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial", "GetDefaultUIOverdrawMaterial", "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial",
};

Object* PipelineAssetObject()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const InstanceID id = settings != nullptr ? settings->GetCustomRenderPipeline() : kInstanceIDNone;
    return id != kInstanceIDNone ? InstanceIDToObject(id) : nullptr;
}
} // namespace

bool IsScriptableRenderPipelineActive()
{
    return GetScriptAssemblyManagerPtr() != nullptr && PipelineAssetObject() != nullptr;
}

Material* GetDefaultMaterialFromPipeline(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(std::size(kPipelineDefaultMaterialMethods)))
        return nullptr;
    Object* asset = PipelineAssetObject();
    if (asset == nullptr || !asset->Is<ScriptBehaviour>())
        return nullptr;
    auto& script = static_cast<ScriptBehaviour&>(*asset);
    ScriptingObjectPtr instance = script.GetInstance();
    if (instance == nullptr)
        return nullptr;
    ScriptingMethodPtr method = ScriptingFindMethodByName(ScriptingObjectGetClass(instance), kPipelineDefaultMaterialMethods[kind]);
    if (method == nullptr)
        return nullptr;
    ScriptingCall call(instance, method);
    call.SetLogContext(script.GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return nullptr;
    auto* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(result));
    return native != nullptr && native->Is<Material>() ? static_cast<Material*>(native) : nullptr;
}
