// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lets a thread other than the main thread call into managed code: the first scope on such a thread attaches
// it to the runtime, and it stays attached until it exits (detaching per call would cost a collector
// registration each time). Any thread.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptingThreadAttachScope
{
public:
    /// Attaches the calling thread to `domain` unless it is the main thread or attached already.
    explicit ScriptingThreadAttachScope(ScriptingDomainPtr domain);
    /// Leaves the thread attached.
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

    /// True when this scope attached the thread (the first scope of a worker thread).
    bool DidAttach() const { return m_Attached; }

private:
    bool m_Attached = false;
};
