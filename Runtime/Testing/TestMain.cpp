// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of every test executable: the runtime start-up steps a test world needs, the executable's own steps
// (TestMain.h), then GoogleTest.
#include "Runtime/Testing/TestMain.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

#if defined(__SANITIZE_ADDRESS__)
// Out-of-memory tests ask the system for more than it can give: let the sanitizer's heap answer
// with null, as the system heap does, instead of stopping the process.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace
{
// A broken invariant fails the test that reached it, instead of only printing.
void TestMainFailOnAssert(const char* file, int line, const char* message)
{
    ADD_FAILURE_AT(file, line) << "Assertion failed: " << message;
}
} // namespace

// Weak, so that an executable's own definition replaces them.
__attribute__((weak)) void TestStartupAfterMainThread() {}

__attribute__((weak)) void TestStartupBeforeTests() {}

int main(int argc, char** argv)
{
    SetMainThreadID();
    SetAssertFailureHandler(&TestMainFailOnAssert);
    TestStartupAfterMainThread();
    // GoogleTest takes its own options out of argv first, so the stored command line stays consistent.
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest creates its stack-trace helper lazily, at the first test, and frees it at exit. Made now, before
    // the memory manager is set up, it comes from the fallback heap, which outlives a test that runs the player's
    // full shutdown (after which the manager drops frees of its blocks and the leak check would report it).
    (void)testing::internal::GetCurrentOsStackTraceExceptTop(testing::UnitTest::GetInstance(), 0);
    SetupArgv(argc, argv);
    InitializeMemory();
    // The memory manager stays up until the process ends: objects that live as long as the process (GoogleTest's
    // own, function-local statics) are freed at exit through it, while a torn-down manager drops such frees and
    // the leak check would report them.
    TestStartupBeforeTests();
    return RUN_ALL_TESTS();
}
