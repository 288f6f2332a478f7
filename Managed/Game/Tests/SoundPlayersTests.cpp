// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The sound players on audio sources of the test world, whose bindings write what the players ask of them into a
// log (GameTestWorld.h), so the order of the calls and the values they carry can be checked.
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
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace GameTests
{
namespace
{
using KorvaEngine::AudioClip;
using KorvaEngine::AudioSource;
using KorvaGame::AmbientMusic;
using KorvaGame::MusicPlayer;

// Seconds shown by VirtualClock. It sits at namespace scope because the time source is handed over
// as a plain function, which cannot carry state of its own.
double s_Clock = 0.0;
double VirtualClock()
{
    return s_Clock;
}

class SoundPlayersTest : public GameTest
{
protected:
    void TearDown() override
    {
        // Clears the time source a test may have set, so that the virtual clock does not leak into
        // later tests. It stands in TearDown because that also runs when an ASSERT has ended the
        // test early.
        SetPlatformTimeSource(nullptr);
        GameTest::TearDown();
    }

    // The music player on a game object with an audio source, its five clips "t0" to "t4".
    MusicPlayer* MakeMusicPlayer()
    {
        // Adding the script runs its Awake, which publishes the static source, so the audio source
        // has to be on the object first. The clips are filled in afterwards, and the log is
        // cleared last so that a test sees only the calls it causes itself.
        musicObject = Make("Music", Vector3f(0, 0, 0), {"AudioSource"});
        auto* player = AddGameScript<MusicPlayer>(*musicObject, "MusicPlayer");
        FillClips(player->clips, {Clip("t0"), Clip("t1"), Clip("t2"), Clip("t3"), Clip("t4")});
        SoundCalls().clear();
        return player;
    }

    // Kept so that a test can destroy the object under the player; null until MakeMusicPlayer has
    // run.
    GameObject* musicObject = nullptr;
};

TEST_F(SoundPlayersTest, TracksPlayAtTheirVolumeSetBeforeTheClip)
{
    MakeMusicPlayer();
    ASSERT_NE(MusicPlayer::source, nullptr) << "Awake publishes the source on the player's object";
    // Tracks 0 and 3 play at 0.3, the other three at full volume.
    const struct
    {
        int32_t track;
        const char* volume;
    } cases[] = {{0, "0.3"}, {1, "1.0"}, {2, "1.0"}, {3, "0.3"}, {4, "1.0"}};
    for (const auto& c : cases)
    {
        SoundCalls().clear();
        MusicPlayer::Play(c.track);
        // The whole list is compared, so an extra call fails as well as a wrong order. Track 3
        // must give "stop", "volume 0.3", "clip t3", "play 0"; with the volume set before the
        // play, a track never starts at the loudness of the one before.
        const std::vector<std::string> expected = {"stop", std::string("volume ") + c.volume, "clip t" + std::to_string(c.track),
                                                   "play 0"};
        EXPECT_EQ(SoundCalls(), expected) << "track " << c.track;
    }
}

TEST_F(SoundPlayersTest, TheSecondPlayOfAFrameCutsOffTheFirst)
{
    MakeMusicPlayer();
    MusicPlayer::Play(1);
    MusicPlayer::Play(3);
    const FakeSourceState& state = SoundSources()[MusicPlayer::source];
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(ClipNames()[state.clip], "t3");
    EXPECT_EQ(std::count(SoundCalls().begin(), SoundCalls().end(), "stop"), 2) << "each play stops what plays";
}

TEST_F(SoundPlayersTest, PlayersOfASceneStartMutedWhenMutedBefore)
{
    // The flags are static and outlive the players, so they are set before either player exists
    // and must be picked up while the players are set up.
    MusicPlayer::muted = true;
    AmbientMusic::muted = true;
    MakeMusicPlayer();
    EXPECT_TRUE(SoundSources()[MusicPlayer::source].mute);
    GameObject* ambientObject = Make("Ambient", Vector3f(0, 0, 0), {"AudioSource"});
    auto* ambient = AddGameScript<AmbientMusic>(*ambientObject, "AmbientMusic");
    FillClips(ambient->clips, {Clip("a0"), Clip("a1")});
    // Start is called by hand once the clips are there, since it chooses one of them; the choice
    // is not fixed, so the check below accepts either name.
    ambient->Start();
    const FakeSourceState& state = SoundSources()[AmbientMusic::source];
    EXPECT_TRUE(state.mute);
    EXPECT_TRUE(state.playing);
    EXPECT_TRUE(ClipNames()[state.clip] == "a0" || ClipNames()[state.clip] == "a1") << "one of its two clips";

    // The menu's setting changes both at once.
    MusicPlayer::muted = false;
    MusicPlayer::ApplyMute();
    EXPECT_FALSE(SoundSources()[MusicPlayer::source].mute);
}

TEST_F(SoundPlayersTest, TheAmbientMusicFadesInOverTenSecondsAndStaysAtFullVolume)
{
    GameObject* ambientObject = Make("Ambient", Vector3f(0, 0, 0), {"AudioSource"});
    auto* ambient = AddGameScript<AmbientMusic>(*ambientObject, "AmbientMusic");
    FillClips(ambient->clips, {Clip("a0"), Clip("a1")});
    ambient->Start();
    FakeSourceState& state = SoundSources()[AmbientMusic::source];
    state.volume = 0.0f;

    // Frames of 0.1 s on a virtual clock.
    s_Clock = 0.0;
    // The virtual clock goes in before ResetTime, so that the time manager starts over on virtual
    // time.
    SetPlatformTimeSource(&VirtualClock);
    m_Time->ResetTime(true);
    m_Time->SetTimeScale(1.0f);
    double elapsed = 0.0;
    float expected = 0.0f;
    // The limit lies half a frame short of ten seconds, so rounding in the summed deltas cannot
    // add or drop a frame: with steps of 0.1 s, 9.9 goes on and 10.0 ends the loop.
    while (elapsed < 9.95)
    {
        s_Clock += 0.1;
        m_Time->Update();
        const float dt = m_Time->GetDeltaTime();
        ambient->Update();
        // The volume rises by 0.1 per second, about 0.01 for a frame of 0.1 s. The sum is built
        // from the time manager's own delta, frame by frame in float, to stay within the tight
        // tolerance of ASSERT_FLOAT_EQ.
        expected += 0.1f * dt;
        elapsed += dt;
        ASSERT_FLOAT_EQ(state.volume, expected < 1.0f ? expected : 1.0f) << "at " << elapsed << " s";
    }
    EXPECT_NEAR(elapsed, 10.0, 0.1);
    EXPECT_NEAR(state.volume, 1.0f, 1e-4f) << "full volume after ten seconds";
    // At full volume the volume is left alone.
    state.volume = 1.0f;
    // Emptied after the fade, so that a single volume write in the five frames that follow would
    // show.
    SoundCalls().clear();
    for (int frame = 0; frame < 5; ++frame)
    {
        s_Clock += 0.1;
        m_Time->Update();
        ambient->Update();
    }
    EXPECT_EQ(state.volume, 1.0f);
    EXPECT_TRUE(SoundCalls().empty()) << "no volume written at 1";
}

TEST_F(SoundPlayersTest, AfterItsSceneIsGoneTheSourcePlaysNothingAndRaisesNothing)
{
    MakeMusicPlayer();
    AudioSource* source = MusicPlayer::source;
    ASSERT_NE(source, nullptr);
    DestroyObjectWithRules(musicObject, true);
    // The field is not null after the destruction, so a plain null test in the player would not be
    // enough to keep the calls below from the dead source.
    ASSERT_EQ(MusicPlayer::source, source) << "the static field keeps the wrapper of the destroyed source";
    SoundCalls().clear();
    MusicPlayer::Play(0);
    MusicPlayer::ApplyMute();
    EXPECT_TRUE(SoundCalls().empty()) << "nothing reaches a destroyed source";
}
} // namespace
} // namespace GameTests
