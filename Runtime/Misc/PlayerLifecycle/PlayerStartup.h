// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's start-up and shutdown above the runtime: the engine without graphics with the first global
// managers, the engine's graphics part, and the orderly way down again. Start-up failures print one line and end
// the process with code 1. Everything here runs on the main thread.
#pragma once

class AsyncOperation;

/// Registers the binding families of the libraries above the scripting layer; the root domain registers the rest
/// when it starts (RegisterAllBindings), and the runtime accepts them before that. A name that two families
/// implement is logged as an error.
void RegisterPlayerBindingFamilies();
/// Makes the engine's module assemblies known to the scripting runtime (before its root domain starts); later
/// calls do nothing.
void RegisterEngineScriptAssemblies();
/// Starts the engine without graphics for the application folder `bundlePath` (holding "Data"); exits the
/// process with code 1 after "   engine intialization failed" when the engine cannot start. After
/// PlayerRuntimeInit.
void PlayerStartupNoGraphics(const char* bundlePath);
/// Starts the engine's graphics part; exits the process with code 1 when it cannot start.
void PlayerStartupGraphics();
/// Hands the display list to scripts, then loads the build's first scene: behind the splash screen asynchronously
/// (the operation waits for the frame to allow its activation), otherwise completely before it returns. False,
/// with the reason printed, when the first scene's level file or shared-assets file is missing or unreadable; a
/// build without scenes keeps an empty scene. After PlayerStartupGraphics.
bool PlayerLoadFirstScene();
/// Unmounts the "res:" handler, cleans the player up with the quit forced, and releases the runtime. Last.
void PlayerShutdown();

/// The native-debugger prompt, the data folder as current directory, the persistent manager and its built-in
/// remaps, the engine, the player data archive, then the first global managers from "globalgamemanagers" in
/// `dataFolder` and the global-managers-loaded event. False, with the reason printed, when the file is missing or
/// a manager fails to load; the managers loaded before then stay in their slots.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
/// Redirects the built-in resource files: "library/korva default resources" to the application folder's
/// "Data/korva default resources", and the lower-cased "Resources/korva_builtin_extra" to its own spelling.
/// Needs the persistent manager.
void RegisterBuiltinResourceFiles(const char* applicationFolder);
/// Jobs, batched deletion, the classes, the type lookup of the serialized files, asynchronous reads, messages,
/// manager slots, runtime modules, the classes' start-up hooks and the player's loop steps. Always true.
bool InitializeEngineNoGraphics();
/// The engine's graphics part, the managed-debugger prompt, the remaining global managers (with their assets file
/// "globalgamemanagers.assets" when the data has one), then the player-graphics event; false on failure.
bool PlayerInitEngineGraphics();
/// The classes' graphics start-up hooks and the message table's handlers; a second call does nothing. Always
/// true.
bool InitializeEngineGraphics();

/// Pauses the player and asks the scripts to quit (PlayerPrepareQuit); when they refuse (only without `force`)
/// the player runs again and the answer is false. Otherwise fires the player-quitting event, stops loading,
/// stores the preferences, cleans the engine up, releases the persistent manager and the asynchronous reads,
/// runs the last finalizers, shuts the scripting runtime down, then the job system and the serialization's
/// shared state; true.
bool PlayerCleanup(bool force);
/// Before the player settings exist: true at once. Otherwise raises both quit requests, sends "OnApplicationQuit"
/// to every active game object and asks the managed application whether it wants to quit (a refusal lowers the
/// requests unless `force`). With the quit going ahead: the managed quit call, the cursor released, loading
/// stopped and the scenes still loading abandoned; true. False when the scripts refused.
bool PlayerPrepareQuit(bool force);
/// The scripting runtime's finalizer pass (finalizable garbage found by collections); nothing before the
/// collector exists. Every frame and once more before the runtime shuts down; main thread.
void RunScriptingFinalizers();
/// An empty active scene, the before-first-scene-load event, then LoadFirstBuildScene.
bool PlayerLoadFirstLevel(bool async, AsyncOperation** outOperation);
/// Detaches the "DontDestroyOnLoad" roots, resets time, and loads build scene 0 from "level0" with
/// "sharedassets0.assets" as the player's first scene (load mode 2): in async mode the operation goes to
/// `outOperation` (one reference for the caller; released when `outOperation` is null), otherwise the load
/// completes first. False, printing which file, when either file is missing or unreadable.
bool LoadFirstBuildScene(bool async, AsyncOperation** outOperation);
/// The reverse of the engine start-up, before the runtime clean-up: every object, the type lookup, the message
/// table, the classes' clean-up hooks, the runtime modules, the graphics part, batched deletion and the jobs.
void CleanupEngine();
/// Destroys every object in phases: root game objects that are neither persistent nor marked with hide flag 4,
/// the remaining non-persistent roots, then under the object registry lock every object that is not a manager
/// (hide flag 4 last), the managers of slots 26 down to 1, and what is left (the player settings among it). Fires
/// the object-cleanup-begins, non-manager-objects-deleted and object-cleanup-ends events.
void CleanupAllObjects();
/// The reverse of InitializeEngineGraphics; nothing when the graphics part is not initialised.
void CleanupEngineGraphics();
