// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingTests
{
namespace
{
// Runs one full cycle of the scripting runtime: start-up with its folders and arguments, taking a
// handle on a managed object, shutdown, and a refused handle afterwards. It is a plain TEST
// because the ScriptingTest fixture would start the runtime itself.
TEST(ScriptingRuntime, StartUpConfiguresTheRootDomainAndInstallsHandles)
{
    const char* arguments[] = {""};
    ScriptingDomainPtr domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed/Config", 1, arguments);
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(VelmirDomainGetName(domain), "VELMIR Root Domain");
    EXPECT_STREQ(VelmirDomainGetConfiguration(domain), "unused_application_configuration");
    EXPECT_EQ(VelmirRuntimeGetUnhandledExceptionPolicy(), kVelmirUnhandledPolicyLegacy);
    EXPECT_EQ(VelmirRuntimeGetCommandLineArgumentCount(), 1);
    EXPECT_STREQ(VelmirRuntimeGetCommandLineArgument(0), "");
    EXPECT_STREQ(VelmirRuntimeGetBaseFolder(), "");
    // The first folder given to the start-up comes back as the configuration folder and the second
    // as the data folder, while the base folder stays empty.
    EXPECT_STREQ(VelmirRuntimeGetConfigurationFolder(), "Data/Managed");
    EXPECT_STREQ(VelmirRuntimeGetDataFolder(), "Data/Managed/Config");

    ScriptingObjectHandle handle;
    ScriptingObjectPtr text = ScriptingStringNew("kept");
    EXPECT_NE(ScriptingObjectHandle::AcquireStrong(handle, text), ScriptingObjectHandle::kNoHandle);
    // Given back while the runtime that issued it is still up.
    ScriptingObjectHandle::Release(handle);

    ScriptingRuntimeShutdown();
    EXPECT_FALSE(VelmirRuntimeIsInitialized());
    LogCapture log;
    // With the runtime down, the request has to end in the "no handle" value and a log message.
    EXPECT_EQ(ScriptingObjectHandle::AcquireStrong(handle, text), ScriptingObjectHandle::kNoHandle);
    EXPECT_TRUE(log.Contains("No scripting runtime to take a handle on a managed object"));
}
} // namespace
} // namespace ScriptingTests
