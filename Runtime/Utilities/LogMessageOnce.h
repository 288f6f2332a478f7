// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Logging of warnings that could otherwise repeat every frame: each distinct {message, mode, instance ID}
// is reported once until the remembered set is cleared.
#pragma once

#include "Runtime/Utilities/StringFwd.h"

/// Reports the message (mode and instance ID as in ReportLogMessage) unless this exact key was reported
/// before. Any thread (render, device and main threads share the set under a lock).
void LogMessageOnce(const core::string& message, int mode, int instanceID);

/// Forgets every remembered message, so each logs again. Any thread.
void ClearLogMessagesOnce();

struct LogOnceState;
template <typename T> class RuntimeStatic;
/// The runtime static ("Log System" / "LogMessages", Utility label) that holds the remembered set.
RuntimeStatic<LogOnceState>& GetLogMessagesOnceStatic();
