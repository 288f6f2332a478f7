// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace CoreModuleTests
{
namespace
{
int s_NativeStandIn = 0;
} // namespace

std::string VelmirExceptionClassName(VelmirException* exception)
{
    VelmirClass* klass = VelmirObjectGetClass(exception);
    return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
}

std::string VelmirExceptionMessage(VelmirException* exception)
{
    return exception != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string();
}

void CoreModuleTest::SetUp()
{
    KorvaEngine::RegisterCoreModuleAssembly();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    const char* arguments[] = {""};
    VelmirRuntimeSetCommandLineArguments(1, arguments, nullptr);
    VelmirRuntimeSetFolders("Data/Managed", "Data/Managed");
    VelmirDebuggerSetOptions("");
    LogCapture log;
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    m_LoadLog = log.Text();
}

void CoreModuleTest::TearDown()
{
    VelmirRuntimeShutdown();
}

KorvaEngine::Object* CoreModuleTest::NewLiveWrapper(VelmirClass* klass)
{
    KorvaEngine::Object* wrapper = static_cast<KorvaEngine::Object*>(VelmirObjectNew(klass));
    if (wrapper != nullptr)
        wrapper->m_CachedPtr = &s_NativeStandIn;
    return wrapper;
}
} // namespace CoreModuleTests
