// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The sound players on audio sources of the test world: the source's bindings are this file's own and write what
// the players ask of them into a log, so the order of the calls and the values they carry can be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/PlatformClock.h"

namespace GameTests
{
namespace
{
using KorvaEngine::AudioClip;
using KorvaEngine::AudioSource;
using KorvaGame::AmbientMusic;
using KorvaGame::MusicPlayer;

struct SoundSourceState
{
    float volume = 1.0f;
    AudioClip* clip = nullptr;
    bool playing = false;
    bool mute = false;
};

std::map<AudioSource*, SoundSourceState> s_Sources;
std::vector<std::string> s_Calls;
std::map<AudioClip*, std::string> s_ClipNames;

float FakeGetVolume(AudioSource* source)
{
    return s_Sources[source].volume;
}
// Clamped to [0, 1] like the engine's source.
void FakeSetVolume(AudioSource* source, float volume)
{
    s_Sources[source].volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    s_Calls.push_back("volume " + std::to_string(volume).substr(0, 3));
}
void FakeSetClip(AudioSource* source, AudioClip* clip)
{
    s_Sources[source].clip = clip;
    s_Calls.push_back("clip " + s_ClipNames[clip]);
}
void FakePlay(AudioSource* source, uint64_t delay)
{
    s_Sources[source].playing = true;
    s_Calls.push_back("play " + std::to_string(delay));
}
void FakeStop(AudioSource* source)
{
    s_Sources[source].playing = false;
    s_Calls.push_back("stop");
}
void FakeSetMute(AudioSource* source, bool mute)
{
    s_Sources[source].mute = mute;
    s_Calls.push_back(mute ? "mute" : "unmute");
}

double s_Clock = 0.0;
double VirtualClock()
{
    return s_Clock;
}

class SoundPlayersTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        const std::pair<const char*, const void*> calls[] = {
            {"KorvaEngine.AudioSource::get_volume", reinterpret_cast<const void*>(&FakeGetVolume)},
            {"KorvaEngine.AudioSource::set_volume", reinterpret_cast<const void*>(&FakeSetVolume)},
            {"KorvaEngine.AudioSource::set_clip", reinterpret_cast<const void*>(&FakeSetClip)},
            {"KorvaEngine.AudioSource::Play", reinterpret_cast<const void*>(&FakePlay)},
            {"KorvaEngine.AudioSource::Stop", reinterpret_cast<const void*>(&FakeStop)},
            {"KorvaEngine.AudioSource::set_mute", reinterpret_cast<const void*>(&FakeSetMute)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name, function);
        s_Sources.clear();
        s_Calls.clear();
        s_ClipNames.clear();
    }
    void TearDown() override
    {
        SetPlatformTimeSource(nullptr);
        GameTest::TearDown();
    }

    // A clip object known by its name in the call log.
    AudioClip* Clip(const char* name)
    {
        auto* clip = reinterpret_cast<AudioClip*>(VelmirObjectNew(KorvaEngine::GetAudioModuleClasses().audioClip));
        clip->m_CachedPtr = &m_FakeNative;
        s_ClipNames[clip] = name;
        return clip;
    }
    static void Fill(VelmirArray* array, std::initializer_list<AudioClip*> clips)
    {
        uintptr_t index = 0;
        for (AudioClip* clip : clips)
            *static_cast<AudioClip**>(VelmirArrayAddressAt(array, sizeof(void*), index++)) = clip;
    }
    // The music player on a game object with an audio source, its five clips "t0" to "t4".
    MusicPlayer* MakeMusicPlayer()
    {
        musicObject = Make("Music", Vector3f(0, 0, 0), {"AudioSource"});
        auto* player = AddGameScript<MusicPlayer>(*musicObject, "MusicPlayer");
        Fill(player->clips, {Clip("t0"), Clip("t1"), Clip("t2"), Clip("t3"), Clip("t4")});
        s_Calls.clear();
        return player;
    }

    GameObject* musicObject = nullptr;
    int m_FakeNative = 0;
};

TEST_F(SoundPlayersTest, TracksPlayAtTheirVolumeSetBeforeTheClip)
{
    MakeMusicPlayer();
    ASSERT_NE(MusicPlayer::source, nullptr) << "Awake publishes the source on the player's object";
    const struct
    {
        int32_t track;
        const char* volume;
    } cases[] = {{0, "0.3"}, {1, "1.0"}, {2, "1.0"}, {3, "0.3"}, {4, "1.0"}};
    for (const auto& c : cases)
    {
        s_Calls.clear();
        MusicPlayer::Play(c.track);
        const std::vector<std::string> expected = {"stop", std::string("volume ") + c.volume,
                                                   "clip t" + std::to_string(c.track), "play 0"};
        EXPECT_EQ(s_Calls, expected) << "track " << c.track;
    }
}

TEST_F(SoundPlayersTest, TheSecondPlayOfAFrameCutsOffTheFirst)
{
    MakeMusicPlayer();
    MusicPlayer::Play(1);
    MusicPlayer::Play(3);
    const SoundSourceState& state = s_Sources[MusicPlayer::source];
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(s_ClipNames[state.clip], "t3");
    EXPECT_EQ(std::count(s_Calls.begin(), s_Calls.end(), "stop"), 2) << "each play stops what plays";
}

TEST_F(SoundPlayersTest, PlayersOfASceneStartMutedWhenMutedBefore)
{
    MusicPlayer::muted = true;
    AmbientMusic::muted = true;
    MakeMusicPlayer();
    EXPECT_TRUE(s_Sources[MusicPlayer::source].mute);
    GameObject* ambientObject = Make("Ambient", Vector3f(0, 0, 0), {"AudioSource"});
    auto* ambient = AddGameScript<AmbientMusic>(*ambientObject, "AmbientMusic");
    Fill(ambient->clips, {Clip("a0"), Clip("a1")});
    ambient->Start();
    const SoundSourceState& state = s_Sources[AmbientMusic::source];
    EXPECT_TRUE(state.mute);
    EXPECT_TRUE(state.playing);
    EXPECT_TRUE(s_ClipNames[state.clip] == "a0" || s_ClipNames[state.clip] == "a1") << "one of its two clips";

    // The menu's setting changes both at once.
    MusicPlayer::muted = false;
    MusicPlayer::ApplyMute();
    EXPECT_FALSE(s_Sources[MusicPlayer::source].mute);
}

TEST_F(SoundPlayersTest, TheAmbientMusicFadesInOverTenSecondsAndStaysAtFullVolume)
{
    GameObject* ambientObject = Make("Ambient", Vector3f(0, 0, 0), {"AudioSource"});
    auto* ambient = AddGameScript<AmbientMusic>(*ambientObject, "AmbientMusic");
    Fill(ambient->clips, {Clip("a0"), Clip("a1")});
    ambient->Start();
    SoundSourceState& state = s_Sources[AmbientMusic::source];
    state.volume = 0.0f;

    // Frames of 0.1 s on a virtual clock.
    s_Clock = 0.0;
    SetPlatformTimeSource(&VirtualClock);
    m_Time->ResetTime(true);
    m_Time->SetTimeScale(1.0f);
    double elapsed = 0.0;
    float expected = 0.0f;
    while (elapsed < 9.95)
    {
        s_Clock += 0.1;
        m_Time->Update();
        const float dt = m_Time->GetDeltaTime();
        ambient->Update();
        expected += 0.1f * dt;
        elapsed += dt;
        ASSERT_FLOAT_EQ(state.volume, expected < 1.0f ? expected : 1.0f) << "at " << elapsed << " s";
    }
    EXPECT_NEAR(elapsed, 10.0, 0.1);
    EXPECT_NEAR(state.volume, 1.0f, 1e-4f) << "full volume after ten seconds";
    // At full volume the volume is left alone.
    state.volume = 1.0f;
    s_Calls.clear();
    for (int frame = 0; frame < 5; ++frame)
    {
        s_Clock += 0.1;
        m_Time->Update();
        ambient->Update();
    }
    EXPECT_EQ(state.volume, 1.0f);
    EXPECT_TRUE(s_Calls.empty()) << "no volume written at 1";
}

TEST_F(SoundPlayersTest, AfterItsSceneIsGoneTheSourcePlaysNothingAndRaisesNothing)
{
    MakeMusicPlayer();
    AudioSource* source = MusicPlayer::source;
    ASSERT_NE(source, nullptr);
    DestroyObjectWithRules(musicObject, true);
    ASSERT_EQ(MusicPlayer::source, source) << "the static field keeps the wrapper of the destroyed source";
    s_Calls.clear();
    MusicPlayer::Play(0);
    MusicPlayer::ApplyMute();
    EXPECT_TRUE(s_Calls.empty()) << "nothing reaches a destroyed source";
}
} // namespace
} // namespace GameTests
