// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioKitCalls.h"

#include "Platform/AudioKit/KitTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Turns the kit's non-zero results into logged errors without interrupting the caller, whereas a
// call from the wrong thread ends in a fatal report.
bool CheckKitCall(int result, const char* file, int line, const char* callText)
{
    if (result == 0)
        return true;
    KORVA_ERROR("%s(%d) : Error executing %s (%s)", file, line, callText, audiokit::ErrorText(result));
    return false;
}

void AudioRequireMainThread(const char* signature)
{
    if (Thread::CurrentThreadIsMainThread())
        return;
    // The same text goes out as an error first, ahead of the fatal report.
    KORVA_ERROR("Function %s may only be called from main thread!", signature);
    KORVA_FATAL("Function %s may only be called from main thread!", signature);
}
