// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/AudioCheckScripts.h"

#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace
{
// Plays the audio check's timeline from Update and describes the class to the scripting runtime.
// Registration hands over a loader, and the loader adds the class with its size and binds each
// scene field to the C++ member of the same name. Update compares the game time with fixed marks,
// and `step` remembers which were passed, so a source is started or stopped once however many
// frames follow.
struct AudioCheckBehaviour : KorvaEngine::ScriptBehaviour
{
    // The scene's sources (scene text "field" lines).
    KorvaEngine::AudioSource* beep;
    KorvaEngine::AudioSource* tone;
    KorvaEngine::AudioSource* far;
    // How far the timeline got: each step runs once, at the first frame whose time reached it.
    int32_t step;

    void Update()
    {
        // Read once, so that all the steps of a frame judge the same time.
        const float t = KorvaEngine::Time::get_time();
        if (step == 0 && t >= 0.5f)
        {
            beep->Play();
            step = 1;
        }
        // The steps are separate ifs, not a chain, so one late frame can run several: a first
        // frame at 2.5 s plays beep, plays tone and then sets its volume to 0.5.
        if (step == 1 && t >= 2.0f)
        {
            tone->set_volume(1.0f);
            tone->Play();
            step = 2;
        }
        if (step == 2)
        {
            // The fade follows the time and not the frame count: 2.25 s gives 0.75. The branch
            // ends at 3 s, before the volume would fall below 0.
            if (t < 3.0f)
                tone->set_volume(1.0f - (t - 2.0f));
            else
            {
                tone->Stop();
                step = 3;
            }
        }
        // A scene without "far" ends its timeline after the tone.
        if (step == 3 && t >= 3.5f && far != nullptr)
        {
            far->Play();
            step = 4;
        }
        // Step 4 is reached only through the null test above, so `far` needs none here. Step 5
        // matches no branch and ends the timeline.
        if (step == 4 && t >= 4.5f)
        {
            far->Stop();
            step = 5;
        }
    }
};

void LoadAudioCheckScripts(VelmirImage* image)
{
    // Opened first, because the field type below comes from this module's class table.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAudioModuleAssembly);
    const VelmirType* source = VelmirClassGetType(KorvaEngine::GetAudioModuleClasses().audioSource);
    VelmirClass* behaviour = VelmirImageAddClass(image, {.nameSpace = "Korva.AudioCheck",
                                                         .name = "AudioCheckBehaviour",
                                                         .parent = KorvaEngine::GetCoreModuleClasses().scriptBehaviour,
                                                         .size = sizeof(AudioCheckBehaviour)});
    VelmirClassBuilder(behaviour)
        .Field("beep", source, &AudioCheckBehaviour::beep)
        .Field("tone", source, &AudioCheckBehaviour::tone)
        .Field("far", source, &AudioCheckBehaviour::far)
        .Method<&AudioCheckBehaviour::Update>("Update", VelmirCorlibType(kVelmirCorlibVoid), {});
}
} // namespace

void RegisterAudioCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kAudioCheckAssembly, &LoadAudioCheckScripts);
}
