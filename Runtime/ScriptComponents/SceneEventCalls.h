// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting side of the scene manager's events: scene loaded, scene unloaded and active scene changed reach
// the managed "SceneManager" class, which fires the scripts' scene events. The script assembly manager installs
// these calls once its assemblies are loaded and removes them when it goes. Main thread.
#pragma once

/// Hands the three calls to the scene manager (Remove takes them back: scripts are then told nothing).
void InstallSceneEventCalls();
void RemoveSceneEventCalls();
