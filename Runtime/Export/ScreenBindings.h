// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Screen (the screen manager's width, height and density), KorvaEngine.Cursor (the
// lock state), KorvaEngine.ScreenCapture (records a screenshot request for the frame's capture step) and
// KorvaEngine.iOS.NotificationHelper (frees the notification records handed to scripts). Main thread.
#pragma once

#include <cstdint>
#include <string>

struct ShellNotification;

// The screenshot request waiting for the frame's capture step; one per process, a new request replaces it.
struct PendingScreenshot
{
    bool pending = false;
    std::string path;      // the documents folder, "/", the file name
    int32_t superSize = 0; // 0 to 16
    int32_t stereoMode = 0;
};

/// The request recorded by the last CaptureScreenshot not yet taken. Main thread.
const PendingScreenshot& GetPendingScreenshot();
/// Forgets the request (the capture step took it). Main thread.
void ClearPendingScreenshot();
/// Replaces the request as it is, path included; for tests of the capture step.
void SetPendingScreenshotForTests(const PendingScreenshot& request);

/// A heap copy of a shell notification as scripts hold it (the native pointer of LocalNotification and
/// RemoteNotification); NotificationHelper's DestroyLocal / DestroyRemote free it. Main thread.
ShellNotification* NewScriptNotification(const ShellNotification& notification);
/// The notification copies handed out and not yet freed; for tests.
int GetLiveScriptNotificationCount();

/// Registers the Screen, Cursor, ScreenCapture and NotificationHelper bindings; one of the binding families of
/// RegisterAllBindings.
void RegisterScreenBindings();
