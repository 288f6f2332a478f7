// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Binding.h"

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace CoreModuleTests
{
namespace
{
int32_t s_OpenURLCalls = 0;

void OpenURL(VelmirString*)
{
    ++s_OpenURLCalls;
}

class Binding : public CoreModuleTest
{
};

TEST_F(Binding, FindsTheFunctionRegisteredUnderTheNameWithoutParameters)
{
    VelmirAddInternalCall("KorvaEngine.Application::OpenURL", reinterpret_cast<const void*>(&OpenURL));
    KorvaEngine::Binding<void(VelmirString*)> openURL("KorvaEngine.Application::OpenURL(System.String)");
    s_OpenURLCalls = 0;
    openURL(nullptr);
    openURL(nullptr);
    EXPECT_EQ(s_OpenURLCalls, 2);
    EXPECT_TRUE(openURL.IsResolved());
}

TEST_F(Binding, MissingFunctionRaisesMissingMethodExceptionOnEveryCallUntilRegistered)
{
    KorvaEngine::Binding<void(VelmirString*)> missing("Korva.Tests.Native::OpenLater(System.String)");
    // Two rounds, because a first failure that was remembered would show only in the second call.
    for (int call = 0; call < 2; ++call)
    {
        std::optional<Raised> raised = CatchManaged([&] { missing(nullptr); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.MissingMethodException");
        // The message keeps the full name with its parameter list, not the shortened name used for
        // registration.
        EXPECT_EQ(raised->message, "Korva.Tests.Native::OpenLater(System.String)");
        EXPECT_FALSE(missing.IsResolved());
    }
    // Nothing was cached: a later registration is found.
    VelmirAddInternalCall("Korva.Tests.Native::OpenLater", reinterpret_cast<const void*>(&OpenURL));
    s_OpenURLCalls = 0;
    EXPECT_FALSE(CatchManaged([&] { missing(nullptr); }).has_value());
    EXPECT_EQ(s_OpenURLCalls, 1);
}

} // namespace
} // namespace CoreModuleTests
