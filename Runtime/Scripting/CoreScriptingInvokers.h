// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Static calls of a few core managed methods by their core-table slots. Each takes an optional exception
// slot: given one, the exception is left there and not logged; without one it is logged. A call whose slot
// is empty (the method is missing from the managed assembly) does nothing and answers the default. Main
// thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

/// KorvaEngine.Application::Internal_ApplicationWantsToQuit; false when it raised or is missing.
bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception = nullptr);
/// KorvaEngine.Application::Internal_ApplicationQuit.
void InvokeApplicationQuit(ScriptingExceptionPtr* exception = nullptr);
/// KorvaEngine.Experimental.Rendering.SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef: the
/// managed side writes the answer into the byte at `outSupported`.
void IsLightmapBakeTypeSupported(int32_t bakeType, uint8_t* outSupported, ScriptingExceptionPtr* exception = nullptr);
/// KorvaEngine.KorvaSynchronizationContext::ExecuteTasks.
void InvokeExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
/// KorvaEngine.KorvaSynchronizationContext::InitializeSynchronizationContext.
void InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);
/// "SendMouseEvents.DoSendMouseEvents" with the argument: the frame's mouse messages to objects under the pointer.
void InvokeSendMouseEvents(int32_t skipRenderTextureCameras, ScriptingExceptionPtr* exception = nullptr);
