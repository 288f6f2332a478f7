// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/ScriptBindings/WebRequestBindings.h"

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/WebHandlerScriptLink.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// The script handler owns one reference of its native handler; a handler already released raises.
void CertificateHandlerReleaseBinding(ScriptingObjectPtr self)
{
    // Gives back the reference that the script object holds; the handler is destroyed here unless
    // another holder, such as a request, has retained it.
    ScriptingGetNativeSelf<CertificateHandler>(self).Release();
}

// A handler's link to its managed wrapper is a weak scripting handle, kept by its number.
uint64_t WebHandlerLinkWeak(ScriptingObjectPtr wrapper)
{
    ScriptingObjectHandle record;
    const uint64_t handle = ScriptingObjectHandle::AcquireWeak(record, wrapper);
    // A failed acquisition is turned into the link's own value for no link, so callers of the link
    // functions need not know the scripting handle's value.
    return handle != ScriptingObjectHandle::kNoHandle ? handle : WebHandlerScriptLink::kNoLink;
}

void WebHandlerUnlink(uint64_t handle)
{
    // Just the number was kept, so the record is rebuilt around it. The kind has to be weak,
    // matching AcquireWeak, since the record is what tells Release which sort of handle it frees.
    ScriptingObjectHandle record;
    record.m_Handle = handle;
    record.m_Kind = kScriptingHandleWeak;
    ScriptingObjectHandle::Release(record);
}

// Filled by position: link, unlink, then target lookup. The entries have to follow the order of
// the struct's fields.
const WebHandlerScriptLinkFunctions kWebHandlerScriptLinkFunctions = {
    &WebHandlerLinkWeak,
    &WebHandlerUnlink,
    &ScriptingObjectHandle::GetTargetOfHandle,
};

core::string WebRequestScriptRedirect(const core::string& url, const core::string& location)
{
    // The method is read at each redirect and not captured at registration, because registration
    // comes before the root domain starts.
    return ResolveRedirectWithScripts(GetWebRequestScriptingClasses().webRequestUtilsRedirectTo, url, location);
}
} // namespace

core::string ResolveRedirectWithScripts(ScriptingMethodPtr redirectTo, const core::string& url, const core::string& location)
{
    if (redirectTo == nullptr)
        return core::string(kMemWebRequest);
    ScriptingCall call(redirectTo);
    // Arguments go by position: the current URL first, then the location that is resolved against
    // it.
    call.AddString(url.c_str());
    call.AddString(location.c_str());
    // The exception is logged below with its own prefix; leaving the call's logging on could
    // report it a second time.
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    // The exception is tested before the result is touched, as a call that raised has no string to
    // convert.
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "KorvaWebRequest redirect failed: ", true);
        return core::string(kMemWebRequest);
    }
    // Invoke returns a plain object, which is a string here because RedirectTo returns one. The
    // converted temporary lives until the end of the full expression, so its characters are still
    // valid while they are copied into a string under the web request memory label.
    return core::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(result)).c_str(), kMemWebRequest);
}

void RegisterWebRequestBindings()
{
    RegisterBinding("KorvaEngine.Networking.CertificateHandler::Release",
                    reinterpret_cast<const void*>(&CertificateHandlerReleaseBinding));
    SetWebRedirectResolver(&WebRequestScriptRedirect);
    SetWebHandlerScriptLinkFunctions(&kWebHandlerScriptLinkFunctions);
}
