// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input's player-loop steps: the pointer's place in the window and the axes early in the frame, the text-field
// sample before the scripts, and at the end of the frame the one-frame key state, the GUI event queue and the axis
// reset when text input starts.
#pragma once

/// Stores the input steps in their PlayerLoopCallbacks slots ("EarlyUpdate/ProcessMouseInWindow" (not in batch
/// mode), "EarlyUpdate/UpdateInputManager", "PreUpdate/CheckTexFieldInput", "PostLateUpdate/InputEndFrame",
/// "PostLateUpdate/GUIClearEvents", "PostLateUpdate/ResetInputAxis"). Each step does nothing while no input manager
/// is loaded. Main thread.
void RegisterInputPlayerLoopSteps();
