// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of korva_script_components_tests: the shared test start-up plus the scripting runtime's collector, which
// must be initialised on the main thread before anything touches managed memory.
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirGC.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

int main(int argc, char** argv)
{
    SetMainThreadID();
    VelmirGCInitialize();
    testing::InitGoogleTest(&argc, argv);
    SetupArgv(argc, argv);
    InitializeMemory();
    int result = RUN_ALL_TESTS();
    GetMemoryManager().ThreadCleanup();
    return result;
}
