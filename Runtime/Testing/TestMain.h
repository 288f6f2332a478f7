// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The start-up steps a test executable adds to the one main() of every test executable (TestMain.cpp), for test
// worlds whose start-up needs more than the runtime's. The defaults do nothing; an executable replaces one by
// defining it in a file that is linked whole: one of its own sources or an OBJECT test-support library (a static
// library's member is not taken, since the default already satisfies the linker).
#pragma once

/// Runs on the main thread right after it is recorded, before GoogleTest starts and before the memory manager is
/// set up: the scripting runtime's collector is initialised here (Platform/Velmir/Tests/VelmirTestStartup.cpp).
void TestStartupAfterMainThread();

/// Runs on the main thread once the memory manager is up, before the first test: global test environments are
/// added here.
void TestStartupBeforeTests();
