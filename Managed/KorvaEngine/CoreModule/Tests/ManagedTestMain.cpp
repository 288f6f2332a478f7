// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of korva_managed_engine_tests: the collector must be initialised on the main thread before anything
// touches managed memory, so it comes right after the main thread is recorded.
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirGC.h"
#include "Runtime/Threads/Thread.h"

int main(int argc, char** argv)
{
    SetMainThreadID();
    VelmirGCInitialize();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
