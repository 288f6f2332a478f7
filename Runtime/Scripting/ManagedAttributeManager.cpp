// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ManagedAttributeManager.h"

#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Asks a managed helper class about script classes through one process-wide manager, which this
// pointer owns. Each query looks up its method in the core class table, gives an empty answer when
// the method or class is null, and otherwise passes the class's System.Type object to a static
// call. CreateManagedAttributeManager must run before GetManagedAttributeManager is used, and
// FreeManagedAttributeManager ends that period.
ManagedAttributeManager* s_ManagedAttributeManager = nullptr;

// A static call of the helper method with the class's System.Type object as its only argument.
ScriptingCall MakeAttributeQuery(ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    ScriptingCall call(method);
    call.AddObject(ScriptingClassGetSystemType(klass));
    return call;
}
} // namespace

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().attributeHelperEngineGetParentTypeDisallowingMultipleInclusion;
    if (method == nullptr || klass == nullptr)
        return nullptr;
    ScriptingCall call = MakeAttributeQuery(method, klass);
    ScriptingExceptionPtr exception = nullptr;
    // The slot is not examined afterwards: a null result stands both for no such base class and
    // for a raised exception.
    ScriptingObjectPtr type = call.Invoke(&exception);
    // The helper answers with a System.Type object, which is turned back into the class handle
    // that native callers work with.
    return type != nullptr ? ScriptingClassFromSystemType(type) : nullptr;
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass) const
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().attributeHelperEngineGetRequiredComponents;
    if (method == nullptr || klass == nullptr)
        return nullptr;
    ScriptingCall call = MakeAttributeQuery(method, klass);
    ScriptingExceptionPtr exception = nullptr;
    // The cast is unchecked, so it relies on the managed method being declared to return an array.
    return static_cast<ScriptingArrayPtr>(call.Invoke(&exception));
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass) const
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().attributeHelperEngineGetDefaultExecutionOrderFor;
    if (method == nullptr || klass == nullptr)
        return 0;
    ScriptingCall call = MakeAttributeQuery(method, klass);
    return call.InvokeInt();
}

void CreateManagedAttributeManager()
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_ASSERT(s_ManagedAttributeManager == nullptr, "the managed attribute manager exists already");
    // An existing manager is kept, so a repeated call neither leaks it nor invalidates references
    // already handed out.
    if (s_ManagedAttributeManager == nullptr)
        s_ManagedAttributeManager = KORVA_NEW(ManagedAttributeManager, kMemManagedAttributeManager)();
}

void FreeManagedAttributeManager()
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_DELETE(s_ManagedAttributeManager, kMemManagedAttributeManager);
    // Clearing the pointer lets CreateManagedAttributeManager build a new manager later, and makes
    // a second free see null.
    s_ManagedAttributeManager = nullptr;
}

ManagedAttributeManager& GetManagedAttributeManager()
{
    // There is no null test here; references obtained earlier must not be used after
    // FreeManagedAttributeManager.
    return *s_ManagedAttributeManager;
}
