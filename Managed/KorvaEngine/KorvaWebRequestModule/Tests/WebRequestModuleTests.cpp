// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The URL utility and the certificate handler base over a stand-in release binding.
#include "Managed/KorvaEngine/KorvaWebRequestModule/WebRequestUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/KorvaWebRequestModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace WebRequestModuleTests
{
namespace
{
using CoreModuleTests::CatchManaged;
using KorvaEngine::Internal::WebRequestUtils;
using KorvaEngine::Networking::CertificateHandler;

// Exercises URL resolution, the host name expression and the certificate handler through a small
// managed test assembly. The fixture registers both assemblies, lets the core fixture start up,
// opens the test assembly (which pulls in the module under test) and then replaces the native
// release with a counter. The tests call the C++ entry points directly and read back strings,
// raised exceptions or that counter, which is set to zero before each test.
int s_Releases = 0;
void FakeRelease(CertificateHandler*)
{
    // Counts the call and leaves the handler alone, so a test may put any address in m_Ptr.
    ++s_Releases;
}

// A script handler that accepts every certificate.
struct TrustingHandler : CertificateHandler
{
    // This hides the base function rather than overriding it in C++, since neither is virtual
    // there. The override exists only in the managed metadata, where the loader below registers it
    // as virtual under the same name and signature.
    bool ValidateCertificate(VelmirArray*) { return true; }
};
VelmirClass* s_TrustingHandler = nullptr;

void LoadWebRequestTestTypes(VelmirImage* image)
{
    // The module has to be open before its class table is read for the parent below; until then
    // certificateHandler is null.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kKorvaWebRequestModuleAssembly);
    const VelmirType* bytes = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));
    s_TrustingHandler = VelmirImageAddClass(image, {.nameSpace = "WebRequestTests",
                                                    .name = "TrustingHandler",
                                                    .parent = KorvaEngine::GetKorvaWebRequestModuleClasses().certificateHandler,
                                                    .size = sizeof(TrustingHandler)});
    VelmirClassBuilder(s_TrustingHandler)
        .Method<&TrustingHandler::ValidateCertificate>(
            "ValidateCertificate", VelmirCorlibType(kVelmirCorlibBoolean), {{bytes, "certificateData"}},
            kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual);
}

class WebRequestModuleTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override
    {
        // The flag outlives the fixture objects, so the test assembly is registered once per
        // process although SetUp runs for every test.
        static bool registered = false;
        KorvaEngine::RegisterKorvaWebRequestModuleAssembly();
        if (!registered)
        {
            VelmirRegisterAssembly("WebRequestTests.dll", &LoadWebRequestTestTypes);
            registered = true;
        }
        // Both registrations come before this call because assemblies must be known before the
        // root domain starts.
        CoreModuleTest::SetUp();
        // Opening the assembly runs its loader, which sets s_TrustingHandler.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "WebRequestTests.dll"), nullptr);
        VelmirAddInternalCall("KorvaEngine.Networking.CertificateHandler::Release", reinterpret_cast<const void*>(&FakeRelease));
        s_Releases = 0;
    }
    static std::string Absolute(const char* base, const char* local)
    {
        return VelmirStringToUTF8(WebRequestUtils::MakeAbsoluteUrl(VelmirStringNew(base), VelmirStringNew(local)));
    }
};

TEST_F(WebRequestModuleTest, TheAssemblyHoldsTheEntryPointsTheEngineLooksUp)
{
    const KorvaEngine::KorvaWebRequestModuleClasses& w = KorvaEngine::GetKorvaWebRequestModuleClasses();
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(w.certificateHandler, "ValidateCertificateNative"));
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(w.webRequestUtils, "RedirectTo"));
    // A redirect replaces the last segment of the answering URL: "/a/b" is cut to "/a/", and "c"
    // is appended.
    EXPECT_EQ(VelmirStringToUTF8(WebRequestUtils::RedirectTo(VelmirStringNew("http://127.0.0.1/a/b"), VelmirStringNew("c"))),
              "http://127.0.0.1/a/c");
}

TEST_F(WebRequestModuleTest, LoadingTheAssemblyMakesItsHostNameExpression)
{
    VelmirObject* pattern = WebRequestUtils::hostNamePattern;
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(pattern), VelmirGetBaseClasses().regex);
    // The longest label allowed: one outer character, 61 inner ones and one more outer character
    // make 63. The cases below accept it and reject the same label with one more letter.
    const std::string longest(63, 'a');
    const struct
    {
        std::string host;
        bool valid;
    } cases[] = {{"korva.example", true},        {"a-1.b", true},
                 {"-korva.example", false},      {"korva-.example", false},
                 {"korva..example", false},      {longest + ".example", true},
                 {longest + "a.example", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(VelmirRegexIsMatch(pattern, VelmirStringNew(c.host.c_str())), c.valid) << c.host;
}

TEST_F(WebRequestModuleTest, LocalUrlsResolveAgainstTheBase)
{
    // The rows cover a rooted path, a sibling, a parent step with a query, an absolute local URL,
    // a base without a path and an unusable base. In the third, "/game/levels/../x" shrinks to
    // "/game/x" and the query is added back. The last one succeeds because an absolute local URL
    // is returned before the base is parsed.
    const struct
    {
        const char* base;
        const char* local;
        const char* result;
    } cases[] = {
        {"http://127.0.0.1:8080/game/levels/index.html", "/x", "http://127.0.0.1:8080/x"},
        {"http://127.0.0.1:8080/game/levels/index.html", "x", "http://127.0.0.1:8080/game/levels/x"},
        {"http://127.0.0.1:8080/game/levels/index.html", "../x?y=1", "http://127.0.0.1:8080/game/x?y=1"},
        {"http://127.0.0.1:8080/game/levels/index.html", "https://Example.INVALID/a/./b", "https://example.invalid/a/b"},
        {"HTTP://Host.Test", "x", "http://host.test/x"},
        {"not a url", "http://127.0.0.1/", "http://127.0.0.1/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Absolute(c.base, c.local), c.result) << c.base << " + " << c.local;
}

TEST_F(WebRequestModuleTest, ANullLocalUrlAndARelativeBaseRaise)
{
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([] { WebRequestUtils::MakeAbsoluteUrl(VelmirStringNew("http://127.0.0.1/"), nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
    // Scheme scanning stops at the "/" after "levels" without finding a colon, so this base counts
    // as relative.
    raised = CatchManaged([] { Absolute("levels/index.html", "x"); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.FormatException");
    EXPECT_EQ(raised->message, KorvaEngine::Internal::WebRequestTexts::kUnknownUriFormat);
}

TEST_F(WebRequestModuleTest, DisposingTwiceReleasesOnceAndTheBaseRejectsCertificates)
{
    CertificateHandler* handler =
        static_cast<CertificateHandler*>(VelmirObjectNew(KorvaEngine::GetKorvaWebRequestModuleClasses().certificateHandler));
    int native = 0;
    // Dispose skips a null pointer, so the handler needs some non-null value for the release to be
    // counted.
    handler->m_Ptr = &native;
    VelmirArray* certificate = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 4);
    // The call goes through the runtime's virtual lookup and finds the base method, which answers
    // false.
    EXPECT_FALSE(handler->ValidateCertificateNative(certificate));
    handler->Dispose();
    // The first call cleared m_Ptr, so this one returns early and the counter stays at 1.
    handler->Dispose();
    EXPECT_EQ(s_Releases, 1);

    // A subclass decides through its override.
    CertificateHandler* trusting = static_cast<CertificateHandler*>(VelmirObjectNew(s_TrustingHandler));
    // The same C++ function now reaches the registered override, because the lookup starts from
    // the object's managed class.
    EXPECT_TRUE(trusting->ValidateCertificateNative(certificate));
}
} // namespace
} // namespace WebRequestModuleTests
