// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script audio API: the bindings of KorvaEngine.AudioSettings, AudioExtensionManager,
// AudioClip, AudioListener and AudioSource, each forwarding to the audio module. Instance bindings raise
// System.NullReferenceException for a null or destroyed object. Main thread.
#pragma once

/// Registers every audio binding name once; before the root domain starts.
void RegisterAudioBindings();
