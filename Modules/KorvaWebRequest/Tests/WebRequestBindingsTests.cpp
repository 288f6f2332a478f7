// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The web request module's script side over the real script assembly: the certificate handler's release binding,
// the handlers' weak links to their managed wrappers and the redirect resolution through WebRequestUtils.RedirectTo.
#include "Modules/KorvaWebRequest/ScriptBindings/WebRequestBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/KorvaWebRequestModule.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/WebRequestUtilities.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using KorvaEngine::GetKorvaWebRequestModuleClasses;

// Tells when it is destroyed.
class WebBindingsCountedHandler : public CertificateHandler
{
public:
    // The flag is held by reference and set by the destructor, so the test can see the destruction
    // without touching the freed handler.
    explicit WebBindingsCountedHandler(bool& destroyed) : m_Destroyed(destroyed) {}
    ~WebBindingsCountedHandler() override { m_Destroyed = true; }
    // Refuses whatever it is given; the tests here use the handler for its lifetime and do not
    // validate a certificate.
    bool ValidateCertificate(TlsRef) override { return false; }

private:
    bool& m_Destroyed;
};

// A download handler that takes nothing: only its link to a wrapper is used.
class WebBindingsIdleDownloadHandler : public DownloadHandler
{
public:
    size_t ReceiveData(const uint8_t*, size_t) override { return 0; }
    void ReceiveContentLength(uint64_t) override {}
    void CompleteContent() override {}
    float GetProgress() override { return 0.0f; }
};

// The runtime's handles, as the player's scripting start-up installs them.
const ScriptingHandleRuntime kWebBindingsHandleRuntime = {&VelmirGCHandleNew, &VelmirGCHandleNewWeak, &VelmirGCHandleFree,
                                                          &VelmirGCHandleGetTarget};

// The log reads a managed exception's message through the core module's stack trace utility, as the player's
// script manager provides it.
ScriptingMethodPtr WebBindingsExtractStringMethod()
{
    // The call object serves as a lookup by class and method name; it is not invoked. The class is
    // read each time the hook runs, not when the hook is installed.
    return ScriptingCall(KorvaEngine::GetCoreModuleClasses().stackTraceUtility, "ExtractStringFromExceptionInternal").GetMethod();
}

// Brings up the core module's test world and adds the web request assembly, its bindings, and the
// hooks and handles that the bindings rely on.
class WebRequestBindingsTest : public CoreModuleTests::CoreModuleTest
{
protected:
    // The assembly is registered before the base set-up and opened after it, in the domain that
    // the base has brought up.
    void SetUp() override
    {
        KorvaEngine::RegisterKorvaWebRequestModuleAssembly();
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kKorvaWebRequestModuleAssembly), nullptr);
        // Installs the redirect resolver and the handler links along with the release binding;
        // TearDown has to take the first two back.
        RegisterWebRequestBindings();
        ScriptingManagerHooks hooks{};
        hooks.getExtractStringFromExceptionMethod = &WebBindingsExtractStringMethod;
        SetScriptingManagerHooks(&hooks);
        // The weak links acquire and free their handles through this table, so it has to be in
        // place before a handler is given a wrapper.
        SetScriptingHandleRuntime(&kWebBindingsHandleRuntime);
    }
    // Takes back what SetUp installed before the base tears its world down, so that no handler or
    // redirect in a later test calls into scripting through these entries.
    void TearDown() override
    {
        SetScriptingHandleRuntime(nullptr);
        SetScriptingManagerHooks(nullptr);
        SetWebRedirectResolver(nullptr);
        SetWebHandlerScriptLinkFunctions(nullptr);
        CoreModuleTest::TearDown();
    }

    // Makes a script handler around a given native pointer. No reference is taken here: the script
    // object takes over one that the caller already has, and Dispose gives it back. A null pointer
    // stands for a handler without a native side.
    static KorvaEngine::Networking::CertificateHandler* NewScriptHandler(void* native)
    {
        auto* handler = static_cast<KorvaEngine::Networking::CertificateHandler*>(
            VelmirObjectNew(GetKorvaWebRequestModuleClasses().certificateHandler));
        handler->m_Ptr = native;
        return handler;
    }
};

// The count goes 1 at creation, 2 after Retain and 1 after the first Dispose. The second Dispose
// must change nothing; if it released again, the count would reach 0 and the flag would be set
// before the request's share is given back.
TEST_F(WebRequestBindingsTest, TheScriptHandlerReleasesItsNativeReferenceOnce)
{
    bool destroyed = false;
    auto* native = KORVA_NEW(WebBindingsCountedHandler, kMemWebRequest)(destroyed);
    native->Retain(); // held by a request as well
    KorvaEngine::Networking::CertificateHandler* script = NewScriptHandler(native);
    script->Dispose();
    script->Dispose();
    EXPECT_FALSE(destroyed); // the request's reference keeps it
    native->Release();
    EXPECT_TRUE(destroyed);
}

// Release is called directly here. A repeated Dispose passes quietly, as the test above shows,
// while Release on a null pointer has to raise.
TEST_F(WebRequestBindingsTest, ReleasingAHandlerWithoutItsNativeSideRaises)
{
    KorvaEngine::Networking::CertificateHandler* script = NewScriptHandler(nullptr);
    // Turns the managed exception into a plain record, which holds the class name but is not used
    // for the parameter name; that is checked in the second call.
    std::optional<CoreModuleTests::Raised> raised = CoreModuleTests::CatchManaged([&] { script->Release(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentNullException");
    std::optional<CoreModuleTests::Raised> named = CoreModuleTests::CatchManaged(
        [&]
        {
            try
            {
                // Raised a second time to get at the exception object itself.
                script->Release();
            }
            catch (const VelmirRaisedException& exception)
            {
                // The cast relies on the class checked above: ArgumentNullException derives from
                // the argument exception type, which carries the parameter name.
                EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirArgumentException*>(exception.GetException())->m_ParamName),
                          "_korva_self");
                // Passed on so that CatchManaged still sees the raise. Without the rethrow `named`
                // would be empty, and a Release that did not raise could not be told from one that
                // did.
                throw;
            }
        });
    EXPECT_TRUE(named.has_value());
}

// Goes through the real handle functions, so each lookup depends on a handle that was really
// acquired.
TEST_F(WebRequestBindingsTest, HandlersLinkToTheirWrappersThroughWeakScriptingHandles)
{
    auto* handler = KORVA_NEW(WebBindingsIdleDownloadHandler, kMemWebRequest)();
    // A certificate handler object serves as the wrapper of a download handler; the link accepts
    // it because it treats a wrapper as a plain managed object.
    VelmirObject* wrapper = NewScriptHandler(nullptr);
    handler->SetScriptObject(wrapper);
    EXPECT_EQ(handler->GetScriptObject(), wrapper);

    VelmirObject* other = NewScriptHandler(nullptr);
    // Replaces the wrapper without clearing it first; the lookup must then give the new object and
    // not the one behind the old handle.
    handler->SetScriptObject(other);
    EXPECT_EQ(handler->GetScriptObject(), other);
    handler->SetScriptObject(nullptr);
    EXPECT_EQ(handler->GetScriptObject(), nullptr);

    // Linked once more so that the handler still has a handle when it is destroyed.
    handler->SetScriptObject(wrapper);
    handler->Release(); // the last reference: the destructor frees the handle
}

// Calls the real RedirectTo with the three forms a location can take, then with an input it cannot
// resolve and with no method at all.
TEST_F(WebRequestBindingsTest, RedirectsResolveThroughTheScriptUtility)
{
    // Found by name, so a rename in the script utility fails the assertion below instead of giving
    // empty results later.
    ScriptingMethodPtr redirectTo = ScriptingCall(GetKorvaWebRequestModuleClasses().webRequestUtils, "RedirectTo").GetMethod();
    ASSERT_NE(redirectTo, nullptr);
    // Has a port, a directory, a last segment and a query, so each case shows which of them
    // survive.
    const core::string base("http://127.0.0.1:8080/dir/page?old=1");
    // A relative location replaces the last segment and the old query: "page?old=1" gives way to
    // "next?x=1" while "/dir/" stays.
    EXPECT_EQ(ResolveRedirectWithScripts(redirectTo, base, core::string("next?x=1")), "http://127.0.0.1:8080/dir/next?x=1");
    // A location that starts with a slash replaces the whole path and query and keeps scheme, host
    // and port.
    EXPECT_EQ(ResolveRedirectWithScripts(redirectTo, base, core::string("/top")), "http://127.0.0.1:8080/top");
    // An absolute location is taken as it is, with nothing kept from the current URL.
    EXPECT_EQ(ResolveRedirectWithScripts(redirectTo, base, core::string("https://127.0.0.1:9/x")), "https://127.0.0.1:9/x");

    // A location the script utility cannot resolve: its exception is logged and nothing is resolved.
    LogCapture log;
    // Here it is the current URL that cannot be read, and not the location.
    EXPECT_EQ(ResolveRedirectWithScripts(redirectTo, core::string("not a url"), core::string("next")), "");
    EXPECT_TRUE(log.Contains((std::string("KorvaWebRequest redirect failed: FormatException: ") +
                              KorvaEngine::Internal::WebRequestTexts::kUnknownUriFormat)
                                 .c_str()))
        << log.Text();
    // Without a method there is no call to make, and the result is the same empty text as after an
    // exception.
    EXPECT_EQ(ResolveRedirectWithScripts(nullptr, base, core::string("next")), "");
}
} // namespace
