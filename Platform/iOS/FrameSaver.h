// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's frame saver, shared by its displays (OpenGL ES and Metal): at a present the display hands the frame's
// rows to SaveDisplayFrame, which queues them on a SavedFrameWriter whose threads write `folder`/frame-NNNNN.png
// (opaque RGB, rows top first) in frame order, and the other displays' presents as `folder`/display-D-frame-NNNNN.png
// (D the display's index, numbered per display); the folder is created at the first frame. A failure is logged once
// (a folder that cannot be made at once, a write at a later frame or when saving stops) and frames go on. Main
// thread.
#pragma once

#include <cstdint>
#include <string>

/// Starts saving into `folder`; an empty folder stops saving after the queued frames are written.
void SetFrameSavingFolder(const std::string& folder);
/// With `selectedOnly`, a present is saved only when SelectSavedFrame chose it since the last present, as
/// `folder`/frame-NNNNN.png with the number given there; without (the default), every present is saved, numbered
/// in order.
void SetFrameSavingSelectedOnly(bool selectedOnly);
/// Saves the next present (with a selection) as frame `number` (0 or more); -1 takes the choice back.
void SelectSavedFrame(int number);
/// Carries a selection to the thread that presents, in the order of the frame's commands (the Metal display on a
/// threaded device: its presents run on the render thread, after the main thread has moved on). Without one
/// (null, the default), SelectSavedFrame applies at once.
using SavedFrameSelectionForwarder = void (*)(int number);
void SetSavedFrameSelectionForwarder(SavedFrameSelectionForwarder forward);
/// The forwarder's end: applies a selection as SelectSavedFrame does without one. Any thread.
void ApplySavedFrameSelection(int number);
/// Whether the next present would be saved: a folder is set and, with a selection, the frame is chosen.
bool IsNextFrameSaved();
/// Frames written so far into the current folder, once the queued ones are written (it waits for them).
int GetSavedFrameCount();
/// Whether saving into the last folder set failed (a failure was logged); it stays after saving stops, until
/// another folder is set, so that a run can end with the failure in its exit code.
bool HasFrameSavingFailed();

/// Fills `pixels` (width * height * 4 bytes, RGBA8, rows bottom first as GL reads them); false when the frame
/// cannot be read.
using FrameSaverReadFunction = bool (*)(uint8_t* pixels, int width, int height, void* userData);
/// At a present: saves the frame of `width` × `height` read by `read` when IsNextFrameSaved; consumes the selection.
void SaveDisplayFrame(int width, int height, FrameSaverReadFunction read, void* userData);
/// At a present of display `displayIndex` (1 or more; the main display is 0): saves its frame as
/// display-D-frame-NNNNN.png while a folder is set and every present is saved (nothing with a selection).
void SaveOtherDisplayFrame(int displayIndex, int width, int height, FrameSaverReadFunction read, void* userData);
/// Frames of display `displayIndex` written so far into the current folder (it waits for the queued ones).
int GetSavedDisplayFrameCount(int displayIndex);
