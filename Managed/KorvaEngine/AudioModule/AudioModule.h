// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.AudioModule.dll": the script audio API (Audio.h). Its loader opens the core
// module first, whose classes it builds on.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kAudioModuleAssembly[] = "KorvaEngine.AudioModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct AudioModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* audioClip = nullptr;
    VelmirClass* audioBehaviour = nullptr;
    VelmirClass* audioSource = nullptr;
    VelmirClass* audioListener = nullptr;
    VelmirClass* audioSettings = nullptr;
    VelmirClass* audioSampleProvider = nullptr;
    VelmirClass* pcmReaderCallback = nullptr;
    VelmirClass* pcmSetPositionCallback = nullptr;
    VelmirClass* audioConfigurationChangeHandler = nullptr;
    VelmirClass* sampleFramesHandler = nullptr;
    VelmirClass* audioClipPlayable = nullptr;
    VelmirClass* audioMixerPlayable = nullptr;
    VelmirClass* audioPlayableOutput = nullptr;
};

/// Makes "KorvaEngine.AudioModule.dll" known to the runtime (and the core module with it). Before the root
/// domain starts; later calls do nothing; main thread.
void RegisterAudioModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const AudioModuleClasses& GetAudioModuleClasses();
} // namespace KorvaEngine
