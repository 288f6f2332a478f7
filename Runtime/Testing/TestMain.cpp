// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of the test executables: the runtime start-up steps a test world needs, then GoogleTest,
// then the main thread's memory clean-up.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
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

int main(int argc, char** argv)
{
    SetMainThreadID();
    // GoogleTest takes its own options out of argv first, so the stored command line stays consistent.
    testing::InitGoogleTest(&argc, argv);
    SetupArgv(argc, argv);
    InitializeMemory();
    int result = RUN_ALL_TESTS();
    GetMemoryManager().ThreadCleanup();
    return result;
}
