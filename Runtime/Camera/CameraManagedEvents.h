// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed camera class's static events, raised beside the "OnPreCull", "OnPreRender" and "OnPostRender"
// script messages so that scripts subscribed to the camera callbacks hear every camera. Main thread.
#pragma once

class Camera;

enum ManagedCameraEvent
{
    kManagedCameraPreCull,
    kManagedCameraPreRender,
    kManagedCameraPostRender,
};

/// Invokes the managed camera class's static method for the event ("FireOnPreCull", "FireOnPreRender" or
/// "FireOnPostRender") with the camera's managed object. Nothing while the scripting runtime is down or the core
/// module lacks the method; a managed exception is logged with the camera as context.
void InvokeManagedCameraEvent(ManagedCameraEvent event, Camera& camera);
