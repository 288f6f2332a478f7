// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Threads/Thread.h"

// Attaches a worker thread on first use; m_Attached stays false for the main thread, for a thread
// already attached and for a refused attach.
ScriptingThreadAttachScope::ScriptingThreadAttachScope(ScriptingDomainPtr domain)
{
    if (Thread::CurrentThreadIsMainThread() || ScriptingThreadIsAttached())
        return;
    m_Attached = ScriptingThreadAttach(domain) != nullptr;
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope() = default;
