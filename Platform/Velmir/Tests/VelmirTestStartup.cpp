// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The start-up step of the test executables that use the scripting runtime (korva_velmir_test_startup, linked
// whole): the collector must be initialised on the main thread before anything touches managed memory, so it comes
// right after the main thread is recorded.
#include "Platform/Velmir/VelmirGC.h"
#include "Runtime/Testing/TestMain.h"

void TestStartupAfterMainThread()
{
    VelmirGCInitialize();
}
