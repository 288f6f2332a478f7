// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The new input system's place in the player loop and the player's start-up.
#pragma once

/// Fills "PreUpdate/NewInputUpdate" (hands the frame's events to the consumer and empties the buffers) and
/// installs the iOS back end as the touch input's new-input back end. Main thread, at player start-up.
void RegisterNewInputPlayerLoopSteps();
