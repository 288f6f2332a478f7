// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script filters over the kit's manual output: a source plays a steady 0.5 through the listener group that holds
// the filter, and a stand-in script call answers the block the way a script would.
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <cmath>
#include <limits>
#include <memory>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
enum class FilterScriptAnswer
{
    kDouble,
    kRaise,
    // Reports one value fewer than it was given, which the host must treat as a wrong length.
    kShort,
    kNotFinite,
};

// Records what the last script call received and holds the answer for the next one. A fresh value
// means no calls and the doubling answer.
struct FilterScriptCalls
{
    int calls = 0;
    uint32_t lastCount = 0;
    int lastChannels = 0;
    FilterScriptAnswer answer = FilterScriptAnswer::kDouble;
};
// Global because the filter takes a plain function, which has no object of its own to keep state
// in. SetUp resets it, and so does each row of the table test.
FilterScriptCalls s_FilterScript;

// Samples are changed in place and count goes both ways: in as the number of interleaved values,
// out as the number the script claims to return. False stands for a script that raised.
bool FilterScriptStandIn(Behaviour&, float* samples, uint32_t* count, uint32_t, int channels)
{
    ++s_FilterScript.calls;
    s_FilterScript.lastCount = *count;
    s_FilterScript.lastChannels = channels;
    // Doubling happens before the answer is chosen, even for rejected blocks. If the host let a
    // rejected block through, the mix would read 1.0 instead of the 0.5 input.
    for (uint32_t i = 0; i < *count; ++i)
        samples[i] *= 2.0f;
    switch (s_FilterScript.answer)
    {
    case FilterScriptAnswer::kRaise:
        return false;
    case FilterScriptAnswer::kShort:
        *count -= 1;
        break;
    case FilterScriptAnswer::kNotFinite:
        // In a stereo block these are the left and right values of the first frame; the rest stay
        // doubled and valid.
        samples[0] = std::numeric_limits<float>::quiet_NaN();
        samples[1] = std::numeric_limits<float>::infinity();
        break;
    case FilterScriptAnswer::kDouble:
        break;
    }
    return true;
}

// Counts how often the callback's name occurs in the log. The warnings expected here name it once
// each, so the result is the number of warnings. The search resumes one character past each hit,
// which keeps the loop moving.
size_t WarningCount(const LogCapture& log)
{
    size_t count = 0;
    for (size_t at = log.Text().find("OnAudioFilterRead"); at != std::string::npos;
         at = log.Text().find("OnAudioFilterRead", at + 1))
        ++count;
    return count;
}

class AudioCustomFilterTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        AudioWorld::SetUp();
        s_FilterScript = FilterScriptCalls();
        GameObject* object = MakeObject("Filtered", Vector3f::zero);
        m_Listener = AddListener(*object);
        // 16384 is half of full scale, which gives the steady 0.5 that the expectations are built
        // on.
        m_Source = AddSource(*object, MakeClip("filtered.wav", std::vector<int16_t>(8000, 16384)));
        m_Source->Play(0.0);
        Step();
    }
    void TearDown() override
    {
        // Goes before the world is torn down, because the filter's DSP belongs to the kit and its
        // owner is a listener in that world.
        m_Filter.reset();
        AudioWorld::TearDown();
    }
    /// A filter owned by the listener, un-bypassed in the group every source mixes through.
    AudioCustomFilter& InsertFilter()
    {
        m_Filter = std::make_unique<AudioCustomFilter>(m_Listener, &FilterScriptStandIn);
        audiokit::DSP* dsp = m_Filter->GetOrCreateDSP();
        EXPECT_NE(dsp, nullptr);
        bool bypass = false;
        EXPECT_EQ(dsp->GetBypass(&bypass), audiokit::kOK);
        EXPECT_TRUE(bypass) << "a new filter starts bypassed";
        // A new filter is bypassed, so without this call the script would not be reached and every
        // test would just see the input.
        EXPECT_EQ(dsp->SetBypass(false), audiokit::kOK);
        EXPECT_EQ(Manager().GetChannelGroup_FX_IgnoreVolume()->AddDSP(dsp, nullptr), audiokit::kOK);
        return *m_Filter;
    }

    AudioListener* m_Listener = nullptr;
    AudioSource* m_Source = nullptr;
    // Held by the fixture, so a test can drop the filter early or put a new one in its place.
    std::unique_ptr<AudioCustomFilter> m_Filter;
};
} // namespace

TEST_F(AudioCustomFilterTest, AStereoBlockReachesTheScriptAndItsAnswerIsTheMix)
{
    // The level before any filter is inserted; later values are read against this 0.5.
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
    InsertFilter();
    const std::vector<float> mix = Pull(1024);
    // The count is in values, not frames: 1024 stereo frames make 2048. The last one, index 2047,
    // is checked below to show that the whole block was replaced.
    EXPECT_EQ(s_FilterScript.lastCount, 2048u);
    EXPECT_EQ(s_FilterScript.lastChannels, 2);
    EXPECT_FLOAT_EQ(mix[0], 1.0f);
    EXPECT_FLOAT_EQ(mix[2047], 1.0f);
}

// Every path that does not use the script's answer plays the input, never a stale or empty block.
TEST_F(AudioCustomFilterTest, TheInputPassesWhenTheScriptIsNotUsed)
{
    struct Case
    {
        const char* name;
        FilterScriptAnswer answer;
        bool disableOwner;
        // Two blocks are pulled per row. A value of 2 means the host keeps asking the script after
        // a bad answer; 0 means a disabled owner is not asked at all.
        int expectedCalls;
        const char* warning;
    };
    const Case cases[] = {
        {"disabled owner", FilterScriptAnswer::kDouble, true, 0, nullptr},
        {"script raised", FilterScriptAnswer::kRaise, false, 2, nullptr},
        {"wrong length", FilterScriptAnswer::kShort, false, 2,
         "OnAudioFilterRead of Filtered returned 1023 samples for a block of 1024; the block is passed through."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        s_FilterScript = FilterScriptCalls();
        s_FilterScript.answer = test.answer;
        m_Listener->SetEnabled(!test.disableOwner);
        // A new filter for each row, because the warning is given once per filter and a reused one
        // could stay silent.
        InsertFilter();
        LogCapture log;
        // Index 1023 is the right side of the last of 512 frames, so the input has to pass to the
        // very end of the block.
        EXPECT_FLOAT_EQ(Pull(512)[1023], 0.5f);
        EXPECT_FLOAT_EQ(Pull(512)[0], 0.5f);
        EXPECT_EQ(s_FilterScript.calls, test.expectedCalls);
        if (test.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains(test.warning)) << log.Text();
            EXPECT_EQ(WarningCount(log), 1u) << "one warning per filter";
        }
        else
            EXPECT_EQ(WarningCount(log), 0u) << log.Text();
        m_Filter.reset();
        m_Listener->SetEnabled(true);
    }
}

TEST_F(AudioCustomFilterTest, SamplesThatAreNotFiniteAreSilencedWithOneWarning)
{
    s_FilterScript.answer = FilterScriptAnswer::kNotFinite;
    InsertFilter();
    LogCapture log;
    // Only the two bad values become 0. The third is still the script's doubled 1.0, so the block
    // is repaired by value and not thrown away.
    std::vector<float> mix = Pull(16);
    EXPECT_FLOAT_EQ(mix[0], 0.0f);
    EXPECT_FLOAT_EQ(mix[1], 0.0f);
    EXPECT_FLOAT_EQ(mix[2], 1.0f);
    // Brings the same bad values again; the single warning counted below shows that the second
    // block adds none.
    Pull(16);
    EXPECT_TRUE(log.Contains("OnAudioFilterRead of Filtered returned samples that are not finite numbers; they are "
                             "played as silence."))
        << log.Text();
    EXPECT_EQ(WarningCount(log), 1u);
}

TEST_F(AudioCustomFilterTest, ARestartSizesTheScriptBlockForTheNewBlockLength)
{
    InsertFilter();
    const size_t before = Manager().GetScriptBuffers().samples.size();
    ASSERT_GT(before, 0u);
    LogCapture log;
    // A block longer than the shared buffer is passed through.
    const unsigned longFrames = static_cast<unsigned>(before);
    // The shared buffer's size is counted in values, and this asks for as many frames. With 2048
    // values, 2048 stereo frames would need 4096, twice what fits.
    EXPECT_FLOAT_EQ(Pull(longFrames)[0], 0.5f);
    EXPECT_EQ(s_FilterScript.calls, 0);
    EXPECT_TRUE(log.Contains("does not fit the script buffer")) << log.Text();

    m_Filter.reset();
    // Four times the present block length, so after the restart the script buffer must hold four
    // times as many values.
    Manager().m_DSPBufferSize = static_cast<int32_t>(Manager().GetMixBufferLength()) * 4;
    Manager().RestartAudioSystem();
    EXPECT_EQ(Manager().GetScriptBuffers().samples.size(), before * 4);
}

TEST_F(AudioCustomFilterTest, CleaningUpStopsTheSourcePlayingTheFilter)
{
    AudioCustomFilter& filter = InsertFilter();
    // Links the source to the filter; Cleanup stops a source through this link.
    filter.SetPlayingSource(m_Source);
    ASSERT_TRUE(m_Source->IsPlaying());
    filter.Cleanup();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    EXPECT_FALSE(m_Source->IsPlaying());
    EXPECT_EQ(filter.GetPlayingSource(), nullptr);
    // With the source stopped and the filter's DSP gone, nothing is left to sound.
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f);
}

TEST_F(AudioCustomFilterTest, ARestartRebuildsTheFilterWithItsBypassState)
{
    InsertFilter();
    Manager().RestartAudioSystem();
    // Fetched again because the restart replaced the kit, and the DSP pointer from before belonged
    // to the old one.
    audiokit::DSP* dsp = m_Filter->GetDSP();
    ASSERT_NE(dsp, nullptr) << "the filter has a DSP of the new kit";
    // Seeded with the opposite of the expected value. New filters start bypassed, so false here
    // means the earlier state was carried over and not merely defaulted.
    bool bypass = true;
    EXPECT_EQ(dsp->GetBypass(&bypass), audiokit::kOK);
    EXPECT_FALSE(bypass) << "the state it had before the restart";
}
