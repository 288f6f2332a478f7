// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/Tests/PhysicsScriptingClasses.h"

#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

void StartPhysicsScriptingClasses(void (*registerMoreClasses)())
{
    // The steps build on each other: types are registered, then initialised, and then the physics
    // module and its script assembly follow. Classes registered after the initialisation would
    // miss it.
    ExecuteInitializations();
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterScriptingClasses();
    RegisterPhysicsClasses();
    if (registerMoreClasses != nullptr)
        registerMoreClasses();
    InitializeRegisteredClasses();
    StartPhysicsModule();
    KorvaEngine::RegisterPhysicsModuleAssembly();
}

void StopPhysicsScriptingWorld()
{
    // The runtime goes first, while the module and the classes that its script objects refer to
    // still exist.
    ShutdownScriptingRuntime();
    CleanupPhysicsModule();
    GetTypeRegistry().CallCleanupClass();
}
