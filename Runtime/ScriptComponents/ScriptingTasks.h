// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The main thread's managed work queue: the player loop drains it once per frame (step
// "Update/ScriptRunDelayedTasks") through KorvaEngine.KorvaSynchronizationContext::ExecuteTasks.
#pragma once

/// Runs the managed drain when the scripting classes are set up and the core module has it; an exception is
/// logged. Main thread.
void ExecuteSynchronizationContextTasks();
