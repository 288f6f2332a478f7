// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/WebHandlerScriptLink.h"

#include <atomic>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Ties a native handler to its managed wrapper through a weak handle, using a function table that
// the scripting layer installs. Link drops the old handle before taking a new one, and GetTarget
// asks the table again on each call, so a collected wrapper shows up as null.
std::atomic<const WebHandlerScriptLinkFunctions*> s_WebHandlerScriptLinkFunctions{nullptr};
}

void SetWebHandlerScriptLinkFunctions(const WebHandlerScriptLinkFunctions* functions)
{
    s_WebHandlerScriptLinkFunctions.store(functions, std::memory_order_release);
}

ScriptingObjectPtr WebHandlerScriptLink::GetTarget() const
{
    const WebHandlerScriptLinkFunctions* functions = s_WebHandlerScriptLinkFunctions.load(std::memory_order_acquire);
    return IsLinked() && functions != nullptr ? functions->getTarget(m_Handle) : nullptr;
}

bool WebHandlerScriptLink::Link(ScriptingObjectPtr wrapper)
{
    Unlink();
    if (wrapper == nullptr)
        return true;
    const WebHandlerScriptLinkFunctions* functions = s_WebHandlerScriptLinkFunctions.load(std::memory_order_acquire);
    // The old link is already gone here, so a failed Link leaves the object unlinked.
    KORVA_FAIL_COND_V(functions == nullptr, false, "No scripting layer to link a web request handler to its managed object");
    m_Handle = functions->linkWeak(wrapper);
    // linkWeak may itself return kNoLink, which makes this false.
    return IsLinked();
}

void WebHandlerScriptLink::Unlink()
{
    if (!IsLinked())
        return;
    if (const WebHandlerScriptLinkFunctions* functions = s_WebHandlerScriptLinkFunctions.load(std::memory_order_acquire))
        functions->unlink(m_Handle);
    m_Handle = kNoLink;
}
