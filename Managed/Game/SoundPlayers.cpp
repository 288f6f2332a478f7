// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SoundPlayers.h"

#include "Managed/Game/GameHelpers.h"
#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Random.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaGame
{
namespace
{
using KorvaEngine::AudioSource;

// Plays the game's sound through one audio source per class: `MusicPlayer` plays a track on
// request, while `AmbientMusic` picks a clip when it starts and raises its volume over time. The
// source and the mute flag are static, so they outlive the component that found the source, and a
// later component puts its own source in place. A change of `muted` is not heard until `ApplyMute`
// passes it to the source.
VelmirClass* s_MusicPlayer = nullptr;
VelmirClass* s_AmbientMusic = nullptr;

AudioSource* SoundPlayerSourceOf(KorvaEngine::ScriptBehaviour& behaviour)
{
    return static_cast<AudioSource*>(ComponentOf(behaviour.get_gameObject(), KorvaEngine::GetAudioModuleClasses().audioSource));
}

// The test lets mute be applied while there is no live source. The choice is not lost: it stays in
// the static flag, and the next `Awake` or `Start` applies it to the source it finds.
void SoundPlayerApplyMute(AudioSource* source, bool muted)
{
    if (KorvaEngine::Object::op_Implicit(source))
        source->set_mute(muted);
}
} // namespace

bool MusicPlayer::muted = false;
AudioSource* MusicPlayer::source = nullptr;
VelmirArray* MusicPlayer::clipTable = nullptr;
bool AmbientMusic::muted = false;
AudioSource* AmbientMusic::source = nullptr;

void MusicPlayer::Construct()
{
    clips = VelmirArrayNew(KorvaEngine::GetAudioModuleClasses().audioClip, kClipSlots);
}

void MusicPlayer::Awake()
{
    // `Play` reads the table through the static, so it needs no instance; the latest player to
    // wake supplies both table and source.
    clipTable = clips;
    source = SoundPlayerSourceOf(*this);
    ApplyMute();
}

void MusicPlayer::ApplyMute()
{
    SoundPlayerApplyMute(source, muted);
}

void MusicPlayer::Play(int32_t track)
{
    // The source of an unloaded scene is gone: every button handler plays its click first, and must go on to its
    // real work.
    if (!KorvaEngine::Object::op_Implicit(source))
        return;
    // A negative track wraps to a huge index: the same index error as one past the table.
    KorvaEngine::AudioClip* clip = ArrayItem<KorvaEngine::AudioClip>(clipTable, static_cast<uintptr_t>(track));
    // One source serves all tracks, so a new track cuts off the one still playing. The volume is
    // set on each call, or a track after a click would stay at 0.3.
    source->Stop();
    source->set_volume(track == kClickTrack || track == kTapTrack ? 0.3f : 1.0f);
    source->set_clip(clip);
    source->Play(0);
}

void MusicPlayer::ResetShared()
{
    muted = false;
    source = nullptr;
    // A table of full length rather than null, in place until a player wakes and puts its own
    // there.
    clipTable = VelmirArrayNew(KorvaEngine::GetAudioModuleClasses().audioClip, kClipSlots);
}

void AmbientMusic::Construct()
{
    clips = VelmirArrayNew(KorvaEngine::GetAudioModuleClasses().audioClip, kClipSlots);
}

void AmbientMusic::Start()
{
    source = SoundPlayerSourceOf(*this);
    const int32_t index = KorvaEngine::Random::Range(0, 2);
    // Unlike `MusicPlayer`, this reads the instance's own array, so there is no static table to
    // publish or reset.
    Need(source)->set_clip(ArrayItem<KorvaEngine::AudioClip>(clips, static_cast<uintptr_t>(index)));
    source->Play(0);
    ApplyMute();
}

// The rise begins at whatever volume the source has, as `Start` sets none, and adds 0.1 per
// second: from 0.4 it takes about 6 seconds to reach 1.
void AmbientMusic::Update()
{
    const float volume = Need(source)->get_volume();
    if (volume < 1.0f)
        source->set_volume(volume + 0.1f * KorvaEngine::Time::get_deltaTime());
}

void AmbientMusic::ApplyMute()
{
    SoundPlayerApplyMute(source, muted);
}

void AmbientMusic::ResetShared()
{
    muted = false;
    source = nullptr;
}

void RegisterSoundPlayerClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const KorvaEngine::AudioModuleClasses& audio = KorvaEngine::GetAudioModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* sourceType = VelmirClassGetType(audio.audioSource);
    const VelmirType* clipArray = VelmirClassGetType(VelmirArrayClassGet(audio.audioClip, 1));
    // The audio classes must exist by now, because this reset allocates the clip table from one of
    // them.
    MusicPlayer::ResetShared();
    AmbientMusic::ResetShared();

    s_MusicPlayer = VelmirImageAddClass(
        image, {.nameSpace = "Korva.Game", .name = "MusicPlayer", .parent = core.scriptBehaviour, .size = sizeof(MusicPlayer)});
    VelmirClassBuilder(s_MusicPlayer)
        .Field("clips", clipArray, &MusicPlayer::clips)
        .StaticField("muted", boolType, &MusicPlayer::muted)
        .StaticField("source", sourceType, &MusicPlayer::source)
        .StaticField("clipTable", clipArray, &MusicPlayer::clipTable)
        .Method<&MusicPlayer::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&MusicPlayer::Awake>("Awake", voidType, {});
    s_AmbientMusic = VelmirImageAddClass(
        image, {.nameSpace = "Korva.Game", .name = "AmbientMusic", .parent = core.scriptBehaviour, .size = sizeof(AmbientMusic)});
    VelmirClassBuilder(s_AmbientMusic)
        .Field("clips", clipArray, &AmbientMusic::clips)
        .StaticField("muted", boolType, &AmbientMusic::muted)
        .StaticField("source", sourceType, &AmbientMusic::source)
        .Method<&AmbientMusic::Construct>(".ctor", voidType, {}, KorvaEngine::kCoreConstructor)
        .Method<&AmbientMusic::Start>("Start", voidType, {})
        .Method<&AmbientMusic::Update>("Update", voidType, {});
}
} // namespace KorvaGame
