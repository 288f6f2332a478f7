// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/ScriptFieldLayouts.h"

#include "Classes/AudioCheckScripts.h"
#include "Classes/BenchmarkScripts.h"
#include "Classes/EffectsCheckScripts.h"
#include "Classes/SmokeTestScripts.h"
#include "Classes/SocialCheckScripts.h"
#include "Classes/UIEventCheckScripts.h"
#include "Classes/UIFrameCheckScripts.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"

namespace
{
// A class's fields as the root of a type-tree description: run through the engine's description of script objects.
struct ScriptClassFieldsRoot
{
    ScriptingClassPtr klass = nullptr;
    static const char* GetTypeString() { return "Base"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferScriptingObject(transfer, nullptr, klass, nullptr);
    }
};
} // namespace

ScriptFieldLayouts::ScriptFieldLayouts(const std::vector<std::string>& scriptAssemblies)
{
    if (!VelmirRuntimeIsInitialized())
    {
        // Every assembly a scene of the builder may name, known before the root domain starts (as in the player).
        RegisterEngineScriptAssemblies();
        KorvaGame::RegisterGameAssembly();
        KorvaUI::RegisterUIAssembly();
        KorvaEngine::ImageEffects::RegisterImageEffectsAssembly();
        RegisterSmokeTestScripts();
        RegisterBenchmarkScripts();
        RegisterSocialCheckScripts();
        RegisterAudioCheckScripts();
        RegisterUIEventCheckScripts();
        RegisterUIFrameCheckScripts();
        RegisterEffectsCheckScripts();
        const char* const arguments[] = {""};
        m_StartedRuntime = StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments);
        if (!m_StartedRuntime)
            return;
    }
    if (GetScriptAssemblyManagerPtr() != nullptr)
        return;
    m_Manager = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetScriptAssemblyList(*m_Manager, scriptAssemblies);
    m_Manager->AwakeAfterLoad(0);
}

ScriptFieldLayouts::~ScriptFieldLayouts()
{
    DeleteObjectInstance(m_Manager);
    if (m_StartedRuntime)
        ShutdownScriptingRuntime();
}

ScriptingClassPtr ScriptFieldLayouts::FindClass(const std::string& assembly, const std::string& nameSpace, const std::string& className) const
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    if (manager == nullptr || !VelmirRuntimeIsInitialized())
        return nullptr;
    return manager->FindClass(assembly.c_str(), nameSpace.c_str(), className.c_str());
}

void DescribeScriptClassFields(ScriptingClassPtr klass, TypeTree& tree)
{
    ScriptClassFieldsRoot root{klass};
    TypeTreeBuildTransfer transfer(tree, kTransferFileReferences, nullptr, 0);
    transfer.TransferWithTypeString(root, "Base", ScriptingClassGetName(klass));
}
