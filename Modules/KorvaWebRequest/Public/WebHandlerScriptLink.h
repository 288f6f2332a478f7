// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The weak link from a web request handler to its managed wrapper object. The web request module sits below the
// scripting layer and takes no scripting handles itself: the web request script bindings install the calls that
// do (SetWebHandlerScriptLinkFunctions) at start-up, before any managed wrapper can exist.
// Threads: the functions are installed on the main thread before requests run; a link is used by its handler's
// owner.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

// The scripting layer's weak handle calls.
struct WebHandlerScriptLinkFunctions
{
    /// A new weak handle on the wrapper; WebHandlerScriptLink::kNoLink when none could be taken.
    uint64_t (*linkWeak)(ScriptingObjectPtr wrapper);
    void (*unlink)(uint64_t handle);
    /// The wrapper, or null once the collector took it.
    ScriptingObjectPtr (*getTarget)(uint64_t handle);
};

/// Installs the scripting layer's handle calls (null removes them); main thread, start-up and shutdown.
void SetWebHandlerScriptLinkFunctions(const WebHandlerScriptLinkFunctions* functions);

class WebHandlerScriptLink
{
public:
    static constexpr uint64_t kNoLink = ~uint64_t(0);

    WebHandlerScriptLink() = default;
    ~WebHandlerScriptLink() { Unlink(); }
    WebHandlerScriptLink(const WebHandlerScriptLink&) = delete;
    WebHandlerScriptLink& operator=(const WebHandlerScriptLink&) = delete;

    bool IsLinked() const { return m_Handle != kNoLink; }
    /// The linked wrapper; null when unlinked or collected.
    ScriptingObjectPtr GetTarget() const;
    /// Links weakly to `wrapper` (unlinking first); false, with an error log, when no scripting layer is there to
    /// take the handle. A null wrapper only unlinks.
    bool Link(ScriptingObjectPtr wrapper);
    /// Frees the handle, if any.
    void Unlink();

private:
    uint64_t m_Handle = kNoLink;
};
