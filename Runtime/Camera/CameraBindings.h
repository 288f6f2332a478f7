// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Camera: settings, conversions between world, screen and viewport space, picking
// rays and raycasts, frustum corners, the camera lists and rendering with a replacement shader, forwarded to the
// camera component. A null or destroyed self raises NullReferenceException. No state. Main thread (script calls).
#pragma once

/// Registers every camera binding. Built into korva_render, so the player registers the family itself before the
/// root domain starts (as the other families of libraries above the scripting layer).
void RegisterCameraBindings();
