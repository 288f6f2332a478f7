// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Work queued from any thread to run on the main thread at the end of the frame (or of the next frame).
#pragma once

// The object to be called. Its callback owns the object's fate: for example a delayed deleter destroys the
// object it holds and then itself.
class EndOfFrameCallback
{
public:
    virtual void Invoke() = 0;
    virtual ~EndOfFrameCallback() = default;
};

/// Queues `callback` for the current end of frame, or with `nextFrame` for the one after; any thread.
void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);

/// Calls every callback of the current queue, including those queued for this frame while it runs, then
/// makes the other queue current. Run by the player loop once per frame; main thread.
void TriggerEndOfFrameCallbacks();
