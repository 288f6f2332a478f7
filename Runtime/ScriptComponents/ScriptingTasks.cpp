// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingTasks.h"

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"

void ExecuteSynchronizationContextTasks()
{
    if (GetCoreScriptingClassesPtr() != nullptr)
        InvokeExecuteTasks();
}
