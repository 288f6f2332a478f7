// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio module's notifications to script code: the static AudioSettings methods of the managed audio module
// ("KorvaEngine.AudioModule.dll") for a changed output configuration, each audio manager update and each source
// play. They are sent only while scripting is set up (a script assembly manager exists); without it (tools, the
// audio world alone) they are skipped. A missing method or an exception is logged by the call. Main thread.
#pragma once

class AudioSource;

void NotifyScriptsOfAudioConfigurationChange(bool deviceWasChanged);
void NotifyScriptsOfAudioManagerUpdate();
void NotifyScriptsOfAudioSourcePlay(AudioSource& source);
