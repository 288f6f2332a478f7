// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input manager's two quit requests as the player reads and writes them: the exit request (end the
// process) and the stop request (stop running frames). The quit negotiation raises and lowers them, scripts
// raise them, and the frame acts on them after the frame that saw them. Main thread.
#pragma once

/// True while the exit request is raised.
bool IsInputExitRequested();
/// True while the stop request is raised.
bool IsInputStopRequested();
/// Raises or lowers the exit request.
void SetInputExitRequested(bool requested);
/// Raises or lowers the stop request.
void SetInputStopRequested(bool requested);
