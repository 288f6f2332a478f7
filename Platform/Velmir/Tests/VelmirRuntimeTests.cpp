// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// These tests drive the scripting runtime through start-up, assembly loading, thread attachment,
// shutdown and restart. The fixture's SetUp has already started the runtime and opened the test
// assembly when a test body begins. A test that shuts the runtime down calls SetUp itself
// afterwards, so that TearDown again finds a running one. Refused operations are checked twice, by
// their null or zero result and by the message that LogCapture collects.
class VelmirRuntime : public VelmirRuntimeTest
{
};

// Loader callback shared by two tests. It names no parent for the class, which lets the base
// library test check that System.Object is filled in.
void AddCorlibExtension(VelmirImage* image)
{
    VelmirImageAddClass(image, {.nameSpace = "System", .name = "Extension"});
}

// The expected values mirror what the fixture's SetUp passes in, so a change there has to be
// repeated here.
TEST_F(VelmirRuntime, StartsInThePlayersOrder)
{
    VelmirDomain* domain = VelmirDomainGet();
    EXPECT_STREQ(VelmirDomainGetName(domain), "VELMIR Root Domain");
    EXPECT_STREQ(VelmirDomainGetConfiguration(domain), "unused_application_configuration");
    EXPECT_EQ(VelmirRuntimeGetUnhandledExceptionPolicy(), kVelmirUnhandledPolicyLegacy);
    ASSERT_EQ(VelmirRuntimeGetCommandLineArgumentCount(), 1);
    EXPECT_STREQ(VelmirRuntimeGetCommandLineArgument(0), "");
    // The count is 1, so index 1 is the first one past the end and yields null.
    EXPECT_EQ(VelmirRuntimeGetCommandLineArgument(1), nullptr);
    EXPECT_STREQ(VelmirRuntimeGetBaseFolder(), "");
    EXPECT_STREQ(VelmirRuntimeGetConfigurationFolder(), "Data/Managed");
    EXPECT_STREQ(VelmirRuntimeGetDataFolder(), "Data/Managed");
    EXPECT_TRUE(VelmirRuntimeIsInitialized());
    EXPECT_NE(VelmirThreadCurrent(), nullptr); // the starting thread is attached
    EXPECT_STREQ(VelmirImageGetName(VelmirGetCorlib()), "mscorlib.dll");
    EXPECT_EQ(VelmirAssemblyGetImage(VelmirDomainAssemblyOpen(domain, "mscorlib.dll")), VelmirGetCorlib());
}

TEST_F(VelmirRuntime, DebuggerOptionsAreIgnoredWithAWarning)
{
    LogCapture log;
    // An empty option string, which SetUp passes too, must stay silent; only a real option earns
    // the warning.
    VelmirDebuggerSetOptions("");
    EXPECT_EQ(log.Text(), "");
    VelmirDebuggerSetOptions("--debugger-agent=transport=dt_socket");
    EXPECT_TRUE(log.Contains("no debugger agent; ignoring the options '--debugger-agent=transport=dt_socket'"));
}

TEST_F(VelmirRuntime, OpensAssembliesByFileName)
{
    VelmirDomain* domain = VelmirDomainGet();
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(domain, kAssemblyFile);
    ASSERT_NE(assembly, nullptr);
    // A folder in front of the file name does not matter: the assembly that is already open is
    // returned, not a second copy.
    EXPECT_EQ(VelmirDomainAssemblyOpen(domain, "Data/Managed/Velmir.Tests.dll"), assembly);
    EXPECT_STREQ(VelmirAssemblyGetName(assembly), "Velmir.Tests");
    EXPECT_EQ(VelmirAssemblyGetImage(assembly), C().image);
    EXPECT_EQ(VelmirDomainAssemblyOpen(domain, "KorvaEngine.Missing.dll"), nullptr);
    EXPECT_EQ(VelmirDomainAssemblyOpen(domain, nullptr), nullptr);
}

TEST_F(VelmirRuntime, LoaderForAnOpenAssemblyIsRefused)
{
    LogCapture log;
    // SetUp has opened this assembly, so its loader has already run and a new one would come too
    // late.
    VelmirRegisterAssembly(kAssemblyFile, &AddCorlibExtension);
    EXPECT_TRUE(log.Contains("Cannot register a loader for 'Velmir.Tests.dll': the assembly is already open"));
}

TEST_F(VelmirRuntime, BaseLibraryLoadersRunWhenTheDomainStarts)
{
    // Base library loaders run while the domain starts, so the loader has to be registered between
    // a shutdown and the next start.
    VelmirRuntimeShutdown();
    VelmirRegisterAssembly("mscorlib.dll", &AddCorlibExtension);
    SetUp();
    ::VelmirClass* extension = VelmirClassFromName(VelmirGetCorlib(), "System", "Extension");
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(VelmirClassGetParent(extension), VelmirGetCorlibClass(kVelmirCorlibObject));
}

TEST_F(VelmirRuntime, OtherThreadsAttachBeforeTouchingManagedObjects)
{
    // Each result starts as the opposite of what is expected, so a worker that never assigned it
    // would fail the checks.
    bool attachedAtStart = true;
    bool madeBeforeAttach = true;
    bool madeAfterAttach = false;
    bool attachedTwiceSame = false;
    uint32_t handleBeforeAttach = 1;
    // Made on the attached main thread, so that the worker has a real object to ask a handle for;
    // a zero handle then comes from the missing attachment and not from a null object.
    VelmirObject* shared = VelmirObjectNew(C().shape);
    std::string log;
    std::thread worker(
        [&]
        {
            LogCapture capture;
            attachedAtStart = VelmirThreadCurrent() != nullptr;
            madeBeforeAttach = VelmirObjectNew(C().shape) != nullptr;
            handleBeforeAttach = VelmirGCHandleNew(shared);
            VelmirThread* thread = VelmirThreadAttach(VelmirDomainGet());
            attachedTwiceSame =
                thread != nullptr && VelmirThreadAttach(VelmirDomainGet()) == thread && VelmirThreadCurrent() == thread;
            madeAfterAttach = VelmirObjectNew(C().shape) != nullptr;
            // The capture ends with the lambda, so its text is copied out for the main thread to
            // check.
            log = capture.Text();
        });
    // The join orders the worker's writes before the reads below, which is why plain variables are
    // enough.
    worker.join();
    EXPECT_FALSE(attachedAtStart);
    EXPECT_FALSE(madeBeforeAttach);
    EXPECT_EQ(handleBeforeAttach, 0u);
    EXPECT_TRUE(attachedTwiceSame);
    EXPECT_TRUE(madeAfterAttach);
    EXPECT_NE(log.find("Cannot allocate a managed object: the calling thread is not attached to the scripting runtime"),
              std::string::npos);
}

TEST_F(VelmirRuntime, RestartsAfterShutdown)
{
    // The lookup by native method pointer follows the runtime's life: found here, null after the
    // shutdown, found again once SetUp has reloaded the assembly.
    EXPECT_NE(VelmirMethodOf<&Shape::Throw>, nullptr);
    // A finalizable object of this run, unreachable once the run is over.
    std::thread worker(
        [this]
        {
            // Without this the allocation below would return null and there would be nothing to
            // finalize.
            VelmirThreadAttach(VelmirDomainGet());
            VelmirObjectNew(C().circle);
        });
    worker.join();
    VelmirRuntimeShutdown();
    EXPECT_FALSE(VelmirRuntimeIsInitialized());
    EXPECT_EQ(VelmirMethodOf<&Shape::Throw>, nullptr);
    EXPECT_EQ(VelmirThreadCurrent(), nullptr);
    EXPECT_EQ(VelmirGetCorlib(), nullptr);
    EXPECT_EQ(GetFinalizerLog().count, 1); // finalized by the shutdown, not left for a later run

    // SetUp also zeroes the finalizer log, so the last two checks would show an object carried
    // over from the first run.
    SetUp();
    EXPECT_NE(VelmirMethodOf<&Shape::Throw>, nullptr);
    VelmirGCCollect();
    EXPECT_EQ(VelmirGCRunFinalizers(), 0);
    EXPECT_EQ(GetFinalizerLog().count, 0);
}

// A finalizer releases what native code holds for its object; the objects still alive when the run ends (kept by
// a handle, or never found by a collection) get theirs at the shutdown, on the main thread, each once.
TEST_F(VelmirRuntime, ShutdownRunsTheFinalizersOfLiveObjects)
{
    VelmirObject* kept = VelmirObjectNew(C().circle);
    ASSERT_NE(kept, nullptr);
    const uint32_t handle = VelmirGCHandleNew(kept);
    ASSERT_NE(handle, 0u);
    VelmirObject* suppressed = VelmirObjectNew(C().circle);
    // Of the two circles only the kept one may still be finalized, so the shutdown below has to
    // count 1 and not 2.
    VelmirGCSuppressFinalize(suppressed);
    VelmirGCCollect();
    EXPECT_EQ(VelmirGCRunFinalizers(), 0); // the kept object is reachable: no collection finalizes it
    EXPECT_EQ(GetFinalizerLog().count, 0);

    VelmirRuntimeShutdown();
    EXPECT_EQ(GetFinalizerLog().count, 1);
    EXPECT_EQ(GetFinalizerLog().offMainThread, 0);
    SetUp();
    VelmirGCCollect();
    EXPECT_EQ(VelmirGCRunFinalizers(), 0);
    EXPECT_EQ(GetFinalizerLog().count, 0);
}

TEST_F(VelmirRuntime, StartingTwiceIsRefused)
{
    LogCapture log;
    EXPECT_EQ(VelmirInitializeRootDomain("again"), nullptr);
    EXPECT_TRUE(log.Contains("The scripting runtime is already initialised"));
    // The refused start leaves the first domain in place, with its name not replaced by "again".
    EXPECT_STREQ(VelmirDomainGetName(VelmirDomainGet()), "VELMIR Root Domain");
}

TEST_F(VelmirRuntime, NothingOpensBeforeStartUp)
{
    VelmirRuntimeShutdown();
    {
        // The inner scope ends the capture before SetUp starts the runtime again.
        LogCapture log;
        EXPECT_EQ(VelmirDomainAssemblyOpen(VelmirDomainGet(), kAssemblyFile), nullptr);
        EXPECT_TRUE(log.Contains("Cannot open assembly 'Velmir.Tests.dll': the scripting runtime is not initialised"));
        EXPECT_EQ(VelmirStringNew("text"), nullptr);
    }
    SetUp();
}
} // namespace
} // namespace VelmirTests
