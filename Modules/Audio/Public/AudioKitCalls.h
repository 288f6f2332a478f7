// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How the audio module reports the audio kit's answers, and its main-thread rule.
#pragma once

#include <cstdint>

/// True for a zero result. Otherwise logs the error "<file>(<line>) : Error executing <call> (<kit text>)" and
/// returns false; the caller goes on with its next step. Main thread.
bool CheckKitCall(int result, const char* file, int line, const char* callText);
/// Checks a kit call and quotes it as written; evaluates to true on success.
#define AUDIO_KIT_CALL(call) CheckKitCall(static_cast<int>(call), __FILE__, __LINE__, #call)
/// The same check, evaluating to the kit result.
#define AUDIO_KIT_RESULT(call) KitCallResult(static_cast<int>(call), __FILE__, __LINE__, #call)
inline int KitCallResult(int result, const char* file, int line, const char* callText)
{
    CheckKitCall(result, file, line, callText);
    return result;
}

/// Logs "Function <signature> may only be called from main thread!" and stops the program when called from
/// another thread: such a call is a programming error.
void AudioRequireMainThread(const char* signature);
