// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime's start and clean-up entries, run on the main thread before and after the engine.
#pragma once

/// Fixes the zero of the real time since start-up. The process entry's first statement. Main thread.
void RecordPlayerStartTime();

/// Logs the build banner, reads "<bundle>/Data/boot.config" merged with the arguments after the program
/// name (without the file: "no boot config - using default values"), stores the command line and runs
/// RuntimeInitialize. The argument strings must outlive the player. Main thread, once.
void PlayerRuntimeInit(int argc, char** argv);

/// Records the main thread, sets up the memory manager, creates the file system and runs the registered
/// runtime initialisers. Does nothing when called again. Main thread.
void RuntimeInitialize();

/// Counterpart of RuntimeInitialize: runs the clean-up list, destroys the file system, forgets the current
/// directory, frees the player loops and tears the memory manager down to its fallback allocator. Main thread,
/// after every engine thread has ended.
void RuntimeCleanup();
