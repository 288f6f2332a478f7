// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingClassRegistration.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ScriptComponents/ClassProxies.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Threads/Thread.h"

void RegisterScriptingClasses()
{
    KORVA_ASSERT_MAIN_THREAD();
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<ScriptAssemblyManager, GlobalGameManager>(116, "ScriptAssemblyManager", "",
                                                                                               "Core", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<ScriptAsset, TextAsset>(115, "ScriptAsset", "", "Core", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<TextAsset, NamedObject>(49, "TextAsset", "", "Core", kTypeConcrete));
    TypeRegistrationRecord scriptBehaviour =
        MakeTypeRegistrationRecord<ScriptBehaviour, Behaviour>(114, "ScriptBehaviour", "", "Core", kTypeFinal);
    scriptBehaviour.initializeClass = &ScriptBehaviour::InitializeClass;
    scriptBehaviour.cleanupClass = &ScriptBehaviour::CleanupClass;
    registry.RegisterType(scriptBehaviour);
    // The managed class proxies of the engine's assemblies register with the next run-time initialisation.
    RegisterEngineClassProxies();
}
