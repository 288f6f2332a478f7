// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.DebugLogHandler: script log messages and exceptions into the engine's central
// log. The context object's instance ID is attached only on the main thread. Any thread attached to the runtime.
#pragma once

#include <cstdint>

/// The central log's mode bits for a script log type: 0 error 0x100, 1 assert 0x200000, 2 warning 0x200,
/// 3 log 0x400, 4 exception 0x20000, each with 0x4000; any other type 0x204000.
int LogModeForScriptLogType(int32_t logType);

/// Keeps the texts of an unhandled script exception for the crash report (the platform services' store).
using UnhandledExceptionTextsStore = void (*)(const char* typeName, const char* message, const char* stackTrace);
/// Installs the store the unhandled-exception handler keeps its texts in (the player installs the platform
/// services' store at start-up); null removes it, and the handler then keeps nothing before it traps. Main thread.
void SetUnhandledExceptionTextsStore(UnhandledExceptionTextsStore store);

/// Registers both KorvaEngine.DebugLogHandler bindings and KorvaEngine.KorvaLogWriter's console text binding
/// (printed through the console with "%s") and KorvaEngine.UnhandledExceptionHandler's native handler (keeps the
/// texts for the crash report and traps, on the main thread only); one of the binding families of RegisterAllBindings.
void RegisterDebugBindings();
