// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen capture module: a script's screenshot request (ScreenBindings.h keeps it) is taken at the end of a
// rendered frame by the "PostLateUpdate/UpdateCaptureScreenshot" step. A super-size factor n of 2 or more renders
// the frame n x n times with sub-pixel camera offsets and interleaves the renders into one image n times larger
// each way. PNG encoding and the file write run on a writer thread, one capture at a time.
//
// Failures are logged: "Failed to capture screen shot" when the frame cannot be read (the request is dropped),
// "Failed to store screen shot (PATH)" when encoding or writing fails. Main thread, except the writer.
#pragma once

#include <cstdint>

// The process-wide capture service of the running module (Runtime/Modules/ModuleInterfaces.h).
class ICaptureScreenshot
{
public:
    ICaptureScreenshot() = default;
    ICaptureScreenshot(const ICaptureScreenshot&) = delete;
    ICaptureScreenshot& operator=(const ICaptureScreenshot&) = delete;
    virtual ~ICaptureScreenshot() = default;
    /// A request waits.
    virtual bool IsCapturePending() = 0;
    /// Runs the capture at once, without the frame gates.
    virtual void CaptureNow() = 0;
};

/// The step function: captures when a request waits, the frame renders and the device can read its frame back;
/// otherwise the request stays for a later frame.
void UpdateCaptureScreenshot();
/// Waits for the writer thread's job, if any; for the module's stop and for tests.
void WaitForScreenshotWriter();

class RuntimeModuleRegistry;
/// Registers the module: its start makes the capture service and installs the step; its stop removes both and
/// waits for the writer.
void RegisterScreenCaptureModule(RuntimeModuleRegistry& registry);
