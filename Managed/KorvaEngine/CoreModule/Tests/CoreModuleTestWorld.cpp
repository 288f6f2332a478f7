// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace CoreModuleTests
{
namespace
{
int s_NativeStandIn = 0;
std::vector<ManagedLogLine> s_ManagedLog;
ManagedLogHook s_ManagedLogHook = nullptr;

// The line is recorded before the hook runs, so a hook that reads the record already finds it
// there.
void RecordManagedLogLine(int32_t type, VelmirString* text, KorvaEngine::Object* context)
{
    s_ManagedLog.push_back({type, VelmirStringToUTF8(text)});
    if (s_ManagedLogHook != nullptr)
        s_ManagedLogHook(type, text, context);
}
} // namespace

// Returns the first match in iteration order, so an overloaded name needs a count to be
// unambiguous. Any negative count turns the filter off.
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
    {
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            (parameterCount < 0 || VelmirMethodGetParamCount(method) == parameterCount))
            return method;
    }
    return nullptr;
}

void SetManagedLogHook(ManagedLogHook hook)
{
    s_ManagedLogHook = hook;
}

bool HasMethodNamed(VelmirClass* klass, const char* name)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return true;
    return false;
}

// This is the live list, not a copy: it grows with later log lines and is emptied by the next
// SetUp.
const std::vector<ManagedLogLine>& RecordedManagedLog()
{
    return s_ManagedLog;
}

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
    // The capture starts before the domain is created, so m_LoadLog also holds whatever is logged
    // during that step.
    LogCapture log;
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    // A failed assertion leaves SetUp at once; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_NE(domain, nullptr);
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
    m_LoadLog = log.Text();
    s_ManagedLog.clear();
    s_ManagedLogHook = nullptr;
    VelmirAddInternalCall("KorvaEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&RecordManagedLogLine));
}

void CoreModuleTest::TearDown()
{
    VelmirRuntimeShutdown();
    // Each case registers the native functions it calls (fakes, mostly): none outlives it, so a later case never
    // reaches an earlier case's function or finds a name registered that it expects missing.
    VelmirReleaseInternalCalls();
    // Goes with the release above: a binding that kept its resolved function would bypass the
    // emptied table.
    KorvaEngine::ForgetResolvedBindings();
}

// Wrappers made here share one native address, so they cannot be told apart by m_CachedPtr.
KorvaEngine::Object* CoreModuleTest::NewLiveWrapper(VelmirClass* klass)
{
    KorvaEngine::Object* wrapper = static_cast<KorvaEngine::Object*>(VelmirObjectNew(klass));
    if (wrapper != nullptr)
        wrapper->m_CachedPtr = &s_NativeStandIn;
    return wrapper;
}
} // namespace CoreModuleTests
