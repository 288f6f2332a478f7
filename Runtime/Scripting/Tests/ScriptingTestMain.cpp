// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of korva_scripting_tests: the shared test start-up plus the scripting runtime's collector, which must be
// initialised on the main thread before anything touches managed memory.
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirGC.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

#if defined(__SANITIZE_ADDRESS__)
// Out-of-memory tests ask the system for more than it can give: let the sanitizer's heap answer with null, as the
// system heap does, instead of stopping the process (as the shared test main does).
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

int main(int argc, char** argv)
{
    SetMainThreadID();
    VelmirGCInitialize();
    testing::InitGoogleTest(&argc, argv);
    SetupArgv(argc, argv);
    InitializeMemory();
    // The memory manager stays up until the process ends: objects that live as long as the process (GoogleTest's
    // own, function-local statics) are freed at exit through it, while a torn-down manager drops such frees and
    // the leak check would report them.
    return RUN_ALL_TESTS();
}
