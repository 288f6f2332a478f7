// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed side of sample providers: each provider's managed object (a weak handle, with the domain current
// when it was set), which gets InvokeSampleFramesOverflow when the producer overflows the ring. Kept beside the
// ring so that the ring itself needs no scripting (it is fuzzed alone).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

/// The binding "KorvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr": for a registered
/// provider id, drops the previous managed object and links `object` (null: none); unknown ids are ignored.
/// Main thread.
void SetAudioSampleProviderScriptingObject(uint32_t providerId, ScriptingObjectPtr object);
/// Makes overflows call the linked managed objects (the providers' overflow plug-in point). Start-up.
void InstallAudioSampleProviderScriptingLink();
