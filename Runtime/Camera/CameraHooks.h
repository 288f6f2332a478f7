// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the camera library lends to the libraries below it: the current camera's view for the script drawing
// natives, its pixel size for camera-relative temporary render textures, the script blits, the render manager's
// list of OnRenderObject scripts, and the cameras' reaction to render textures being released or destroyed. The
// camera class's start-up installs them and its clean-up removes them. Main thread.
#pragma once

/// Installs every hook into the shader, texture and graphics binding libraries.
void InstallCameraHooks();
/// Removes them again (the libraries then behave as without cameras).
void RemoveCameraHooks();
