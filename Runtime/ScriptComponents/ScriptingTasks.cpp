// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingTasks.h"

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"
#include "Runtime/Threads/Thread.h"

// Drains the managed queue on the main thread; until the core scripting classes exist, a frame's
// call does nothing.
void ExecuteSynchronizationContextTasks()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (GetCoreScriptingClassesPtr() != nullptr)
        InvokeExecuteTasks();
}
