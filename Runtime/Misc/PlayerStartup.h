// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's start-up and shutdown above the runtime: the engine without graphics, the engine's graphics part,
// and the orderly way down again. Start-up failures print one line and end the process with code 1.
#pragma once

/// Starts the engine without graphics for the application folder `bundlePath` (holding "Data"); exits the
/// process with code 1 when the engine cannot start. Main thread, after PlayerRuntimeInit.
void PlayerStartupNoGraphics(const char* bundlePath);
/// Starts the engine's graphics part; exits the process with code 1 when it cannot start. Main thread.
void PlayerStartupGraphics();
/// Cleans the player up (the quit is forced) and releases the runtime. Main thread, last.
void PlayerShutdown();

/// WaitForNativeDebuggerIfRequested, the data folder as current directory, then the engine; false on failure.
bool PlayerInitEngineNoGraphics(const char* dataFolder);
/// Jobs, batched deletion, the classes, asynchronous reads, messages, manager slots, runtime modules, the
/// classes' start-up hooks and the player's loop steps. Always true. Main thread.
bool InitializeEngineNoGraphics();
/// The engine's graphics part, then the managed-debugger prompt and the player-graphics event; false on failure.
bool PlayerInitEngineGraphics();
/// The classes' graphics start-up hooks and the message table's handlers; a second call does nothing. Always
/// true. Main thread.
bool InitializeEngineGraphics();

/// Fires the player-quitting event, cleans the engine up and stops the job system. Main thread.
void PlayerCleanup();
/// The reverse of the engine start-up, before the runtime clean-up. Main thread.
void CleanupEngine();
/// The reverse of InitializeEngineGraphics; nothing when the graphics part is not initialised. Main thread.
void CleanupEngineGraphics();
