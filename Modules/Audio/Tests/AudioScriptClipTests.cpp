// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Clips whose samples come from script callbacks, with stand-in script calls: what plays, how reads are split into
// script calls, what a raised script leaves, seeks, and the end of such clips with the scripting domain.
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitSound.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// What the stand-in script saw: each reader call's length and the positions it was moved to. It writes
// base + n / 1000 for its n-th sample since the last move, each move sets the base to 0.25 x the moves so far, and it
// raises on the call numbered `raiseAtCall` (from 1).
struct ScriptClipFeed
{
    std::vector<uint32_t> calls;
    std::vector<int32_t> positions;
    float base = 0.0f;
    // Runs on across reader calls and restarts only on a move, so a read split into several calls
    // gives one unbroken ramp.
    uint32_t written = 0;
    // Calls are counted from 1, so -1 matches none and the script never raises.
    int raiseAtCall = -1;
};
// The two script calls are free functions, so they share this one feed. It is replaced as a whole
// to start afresh, in SetUp and again for each case of the splitting test.
ScriptClipFeed s_ScriptClipFeed;

// Returning false stands for a script that raised. The samples are written even then, so a block
// that comes out silent was silenced by the caller, not left empty by the script.
bool ScriptClipReader(AudioClip&, float* samples, uint32_t count)
{
    s_ScriptClipFeed.calls.push_back(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = s_ScriptClipFeed.base + 0.001f * static_cast<float>(s_ScriptClipFeed.written++);
    return static_cast<int>(s_ScriptClipFeed.calls.size()) != s_ScriptClipFeed.raiseAtCall;
}

// A new base for each move makes a sample tell which pass it belongs to: after the second move the
// third sample is 0.5 + 0.002.
bool ScriptClipSetPosition(AudioClip&, int32_t position)
{
    s_ScriptClipFeed.positions.push_back(position);
    s_ScriptClipFeed.base = 0.25f * static_cast<float>(s_ScriptClipFeed.positions.size());
    s_ScriptClipFeed.written = 0;
    return true;
}

class AudioScriptClipTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        AudioWorld::SetUp();
        s_ScriptClipFeed = ScriptClipFeed();
        AudioClip::SetScriptCalls(&ScriptClipReader, &ScriptClipSetPosition);
    }
    // The script calls are static on AudioClip and would otherwise stay installed for tests of
    // other fixtures.
    void TearDown() override
    {
        AudioClip::SetScriptCalls(nullptr, nullptr);
        AudioWorld::TearDown();
    }
    // The clip is recorded by instance id, not by pointer, so the record stays usable after a test
    // has had the clip destroyed.
    AudioClip* MakeScriptClip(uint32_t lengthSamples, bool stream)
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByType(TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone,
                                                                       kMemBaseObject, kCreateObjectDefault));
        m_Clips.push_back(clip->GetInstanceID());
        EXPECT_TRUE(clip->CreateUserSound("generated", lengthSamples, 1, kRate, stream));
        return clip;
    }
    // Needs a clip whose sound handle is valid: the instance is used without a check.
    audiokit::Sound* KitSoundOf(AudioClip& clip) { return clip.GetSoundHandle().GetInstance()->m_Sound; }
};
} // namespace

TEST_F(AudioScriptClipTest, AStreamClipPlaysWhatItsScriptWritesAndIsReadAgainAfterItsLoop)
{
    AudioClip* clip = MakeScriptClip(6000, true);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    EXPECT_TRUE(s_ScriptClipFeed.calls.empty()) << "a stream is read as it plays";
    AudioSource* source = AddSource(*MakeObject("Speaker", Vector3f::zero), clip);
    source->SetLoop(true);
    source->Play(0.0);
    Step();
    const std::vector<float> first = Pull(3);
    // The play moved the stream to its start.
    ASSERT_FALSE(s_ScriptClipFeed.positions.empty());
    EXPECT_EQ(s_ScriptClipFeed.positions.back(), 0);
    // How many moves a play makes is not fixed here, so the expected values are derived from the
    // count: after one move the base is 0.25, after two 0.5.
    const size_t seeks = s_ScriptClipFeed.positions.size();
    const float base = 0.25f * static_cast<float>(seeks);
    // The output is interleaved stereo, so indices 0, 2 and 4 are the left samples of frames 0, 1
    // and 2.
    EXPECT_NEAR(first[0], base, 1e-6f);
    EXPECT_NEAR(first[2], base + 0.001f, 1e-6f);
    EXPECT_NEAR(first[4], base + 0.002f, 1e-6f);
    ASSERT_FALSE(s_ScriptClipFeed.calls.empty());
    EXPECT_EQ(s_ScriptClipFeed.calls.back(), AudioClip::kScriptReaderCapacity);
    // A looping play reads the second pass again after a move to 0.
    const std::vector<float> rest = Pull(6000);
    ASSERT_EQ(s_ScriptClipFeed.positions.size(), seeks + 1);
    EXPECT_EQ(s_ScriptClipFeed.positions.back(), 0);
    EXPECT_NEAR(rest[5996 * 2], base + 0.001f * 5999.0f, 1e-5f) << "the first pass's last frame";
    EXPECT_NEAR(rest[5997 * 2], base + 0.25f, 1e-6f) << "frame 0 of the second pass";
}

TEST_F(AudioScriptClipTest, ASampleClipIsReadWholeWhenItOpens)
{
    AudioClip* clip = MakeScriptClip(5000, false);
    // Nothing has played yet: creating the clip read all 5000 samples, 4096 in the first call and
    // 904 in the second.
    EXPECT_EQ(s_ScriptClipFeed.calls, (std::vector<uint32_t>{4096, 904}));
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
}

TEST_F(AudioScriptClipTest, TheReaderSplitsLongReadsCopiesWholeFloatsAndSilencesABlockWhoseScriptRaised)
{
    // The clip has only 100 samples, but the callback is called directly and goes by the byte
    // length it is given, not by the clip's length.
    AudioClip* clip = MakeScriptClip(100, true);
    audiokit::Sound* sound = KitSoundOf(*clip);
    ASSERT_NE(sound, nullptr);
    struct Case
    {
        const char* name;
        unsigned length;
        int raiseAtCall;
        std::vector<uint32_t> calls;
        bool silent;
    };
    // Lengths are in bytes: 20000 bytes are 5000 floats, read as 4096 + 904, while 10 bytes hold 2
    // floats and leave 2 bytes over. In the last case the first 4096 samples were read without
    // trouble, yet the whole block must be silent.
    const Case cases[] = {
        {"more than one script array", 20000, -1, {4096, 904}, false},
        {"a length that is not whole floats", 10, -1, {2}, false},
        {"the script raised on the second call", 20000, 2, {4096, 904}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_ScriptClipFeed = ScriptClipFeed();
        // No move happens in these cases, so the base is set by hand; 1.0 cannot be mistaken for
        // silence.
        s_ScriptClipFeed.base = 1.0f;
        s_ScriptClipFeed.raiseAtCall = c.raiseAtCall;
        std::vector<uint8_t> block(c.length + 4, 0xAB); // 4 guard bytes past the block
        EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block.data(), c.length), audiokit::kOK);
        EXPECT_EQ(s_ScriptClipFeed.calls, c.calls);
        const float* floats = reinterpret_cast<const float*>(block.data());
        if (c.silent)
        {
            for (unsigned i = 0; i < c.length; ++i)
                ASSERT_EQ(block[i], 0) << "byte " << i;
        }
        else
        {
            EXPECT_FLOAT_EQ(floats[0], 1.0f);
            EXPECT_NEAR(floats[c.length / 4 - 1], 1.0f + 0.001f * static_cast<float>(c.length / 4 - 1), 1e-5f);
            // Dividing and multiplying rounds down to whole floats: for 10 bytes the loop checks
            // bytes 8 and 9, for 20000 it checks none.
            for (unsigned i = c.length / 4 * 4; i < c.length; ++i)
                EXPECT_EQ(block[i], 0) << "the bytes past the last whole float";
        }
        for (unsigned i = c.length; i < c.length + 4; ++i)
            EXPECT_EQ(block[i], 0xAB) << "nothing past the block";
    }
    // Without a sound both callbacks answer with an error code instead of reading or moving
    // anything.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, nullptr, 0), audiokit::kErrFileEOF);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, audiokit::kTimeUnitPCM), audiokit::kErrFileCouldNotSeek);
}

TEST_F(AudioScriptClipTest, ValuesNoSoundCanHaveAreRefused)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::CreateByType(TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Clips.push_back(clip->GetInstanceID());
    LogCapture log;
    // One clip takes all four refusals: no samples, nine channels, a rate of 10 Hz, and a size of
    // 4294967295 * 2 samples, which does not fit in 32 bits.
    EXPECT_FALSE(clip->CreateUserSound("none", 0, 1, kRate, true));
    EXPECT_FALSE(clip->CreateUserSound("nine", 100, 9, kRate, true));
    EXPECT_FALSE(clip->CreateUserSound("slow", 100, 1, 10, true));
    EXPECT_FALSE(clip->CreateUserSound("huge", 0xFFFFFFFF, 2, kRate, false));
    EXPECT_TRUE(log.Contains("AudioClip huge cannot hold 4294967295 samples of 2 channels at 48000 Hz")) << log.Text();
    // A refused creation leaves no trace: the clip does not count as made by a script.
    EXPECT_FALSE(clip->IsCreatedByScript());
}

TEST_F(AudioScriptClipTest, TheScriptingDomainUnloadDestroysScriptFedClipsOnly)
{
    AudioClip* fed = MakeScriptClip(100, true);
    // Taken before the unload, because the clip is destroyed by it and its pointer can no longer
    // be used.
    const InstanceID fedID = fed->GetInstanceID();
    AudioClip* stored = MakeClip("stored.wav", std::vector<int16_t>(100, 1000));
    // Loaded first, so that there is a valid handle which the unload could wrongly take away.
    stored->LoadSound();
    ASSERT_TRUE(stored->GetSoundHandle().IsValid());
    SoundManager::OnBeforeDomainUnloadStatic();
    EXPECT_EQ(FindObjectInInstanceIDMap(fedID), nullptr);
    EXPECT_TRUE(stored->GetSoundHandle().IsValid());
}
