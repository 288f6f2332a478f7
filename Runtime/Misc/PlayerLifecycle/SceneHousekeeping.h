// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's scene housekeeping around a single scene load: taking the text focus from the on-screen keyboard,
// destroying the previous scenes' game objects and the clean-up after the new scene is integrated. The scene load
// operation calls them through the hooks InstallSceneHousekeeping installs. Main thread.
#pragma once

/// Destroys every game object that is neither persistent nor marked "don't save" (roots first, then the rest),
/// drops the previous scenes (RuntimeSceneManager::UnloadAllScenes), raises the scene-objects-unloaded event and
/// prints "UnloadTime: %f ms\n".
void UnloadSceneGameObjects();
/// Raises the scene-load-finished event, frees the unused temporary render textures, makes the device forget its
/// cached state, collects the managed heap, applies the physics manager's settings again and runs the delayed calls
/// that wait for a scene load.
void CleanupAfterSceneLoad();
/// Hands these functions and KeyboardTextInputLostFocus to the scene load operation (SetSceneLoadHousekeeping).
/// Player start-up.
void InstallSceneHousekeeping();
/// Removes them again. Player shutdown.
void UninstallSceneHousekeeping();
