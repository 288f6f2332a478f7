// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/StreamedClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// Appends one frame of the key stream: time, key count, then {curve, c0, c1, c2, c3} per key.
struct StreamWriter
{
    // Floats and integers share one array of 32-bit words. A frame of n keys takes 2 + 5n words,
    // so a frame with one key fills seven; the damaged streams below are cut and patched by that
    // count.
    std::vector<uint32_t> words;

    void Frame(float time, std::initializer_list<std::array<float, 5>> keys)
    {
        Word(time);
        words.push_back(static_cast<uint32_t>(keys.size()));
        for (const std::array<float, 5>& key : keys)
        {
            // The index goes through int32_t because converting a negative float straight to an
            // unsigned type is undefined; -1 becomes 0xFFFFFFFF.
            words.push_back(static_cast<uint32_t>(static_cast<int32_t>(key[0])));
            for (int i = 1; i < 5; ++i)
                Word(key[i]);
        }
    }
    void Word(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        words.push_back(word);
    }
};

/// The clip of the sampling cases: two streamed curves, one dense curve of 3 frames, two constants.
///   curve 0: from t 0 the value d (slope 1)
///   curve 1: 5 from t 0; from t 1 the value 9 + 2 d
///   dense: 10, 20, 40 at 2 frames a second from t 0
///   constants: 7, 8
struct SampledClip
{
    // Link hands the clip pointers into these vectors, so one that is replaced or grown needs a
    // new Link before the next sample.
    std::vector<uint32_t> stream;
    std::vector<float> dense{10.0f, 20.0f, 40.0f};
    std::vector<float> constants{7.0f, 8.0f};
    Clip clip;
    CountingAllocator allocator;
    ClipState* state = nullptr;
    ClipSamples* samples = nullptr;

    SampledClip()
    {
        StreamWriter writer;
        // In a key c2 multiplies d, the time since its frame, and c3 is added: {1, 0, 0, 2, 9} in
        // the frame at 1 gives 9 + 2 x 0.5 = 10 at time 1.5.
        writer.Frame(0.0f, {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 5}});
        writer.Frame(1.0f, {{1, 0, 0, 2, 9}});
        writer.Frame(std::numeric_limits<float>::max(), {{0, 0, 0, 0, 0}}); // never reached
        stream = writer.words;
        Link();
    }
    // Fills in the clip's counts and pointers before allocating, since the state and samples are
    // made from them. A new state also drops the position reached in a former stream. In the
    // constructor's call both pointers are still null when freed.
    void Link()
    {
        clip.m_StreamedClip.dataCount = static_cast<uint32_t>(stream.size());
        clip.m_StreamedClip.data.Set(stream.data());
        clip.m_StreamedClip.curveCount = 2;
        clip.m_DenseClip.m_FrameCount = 3;
        clip.m_DenseClip.m_CurveCount = 1;
        clip.m_DenseClip.m_SampleRate = 2.0f;
        clip.m_DenseClip.m_SampleArrayCount = 3;
        clip.m_DenseClip.m_SampleArray.Set(dense.data());
        clip.m_ConstantClip.dataCount = 2;
        clip.m_ConstantClip.data.Set(constants.data());
        FreeClipState(state, allocator);
        FreeClipSamples(samples, allocator);
        state = AllocClipState(clip, allocator);
        samples = AllocClipSamples(clip, allocator);
    }
    ~SampledClip()
    {
        FreeClipState(state, allocator);
        FreeClipSamples(samples, allocator);
        // Runs when a test's clip leaves scope, so whatever a test takes from this allocator must
        // be freed by then.
        EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
    }
    // Samples through the shared state, so successive calls exercise its cache. The values are
    // copied out because the next sampling writes to the same buffer.
    std::vector<float> Sample(float time)
    {
        SampleClip(clip, time, *state, *samples);
        return std::vector<float>(samples->m_Samples, samples->m_Samples + GetClipCurveCount(clip));
    }
    std::vector<float> SampleFresh(float time)
    {
        ClipState* fresh = AllocClipState(clip, allocator);
        SampleClip(clip, time, *fresh, *samples);
        FreeClipState(fresh, allocator);
        return std::vector<float>(samples->m_Samples, samples->m_Samples + GetClipCurveCount(clip));
    }
};

// One state serves the cases in rising time, so the stream is read forward. Dense frames are t x
// 2: time 0.75 is frame 1.5, halfway from 20 to 40. The values are exact in binary, so whole
// vectors can be compared for equality.
TEST(StreamedClip, SamplesStreamedDenseAndConstantCurvesInOrder)
{
    SampledClip c;
    EXPECT_EQ(c.state->m_ConstantCurveCount, 2u);
    EXPECT_EQ(c.state->m_StreamCache.m_LastTime, -std::numeric_limits<float>::infinity());
    struct Case
    {
        float time;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0.0f, {0.0f, 5.0f, 10.0f, 7.0f, 8.0f}},   // dense frame 0 exactly
        {0.75f, {0.75f, 5.0f, 30.0f, 7.0f, 8.0f}}, // dense 20 + 0.5 x (40 - 20)
        {1.0f, {1.0f, 9.0f, 40.0f, 7.0f, 8.0f}},   // the frame at exactly the sampling time applies
        {1.5f, {1.5f, 10.0f, 40.0f, 7.0f, 8.0f}},  // past the last dense frame: its values
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.Sample(k.time), k.expected) << "t " << k.time;
}

TEST(StreamedClip, SamplingOneTimeTwiceReadsNothingTheSecondTime)
{
    SampledClip c;
    const std::vector<float> first = c.Sample(1.25f);
    const int32_t offset = c.state->m_StreamCache.m_StreamOffset;
    // The end frame (word 14) now starts at the sampling time: any read would apply its zero key to curve 0.
    const float sameTime = 1.25f;
    std::memcpy(&c.stream[14], &sameTime, sizeof(float));
    EXPECT_EQ(c.Sample(1.25f), first);
    EXPECT_EQ(c.state->m_StreamCache.m_StreamOffset, offset);
}

// At 1.5 curve 1 uses the key of the frame at 1. Kept for time 0.25, that key would give 9 + 2 x
// (0.25 - 1) = 7.5; the expected 5 needs the earlier key back.
TEST(StreamedClip, SamplingBackwardsEqualsAFreshCache)
{
    SampledClip c;
    c.Sample(1.5f);
    const std::vector<float> rewound = c.Sample(0.25f);
    EXPECT_EQ(rewound, c.SampleFresh(0.25f));
    EXPECT_EQ(rewound[1], 5.0f);
}

TEST(StreamedClip, ACurveWithoutAKeySamplesZero)
{
    SampledClip c;
    EXPECT_EQ(c.Sample(-1.0f)[0], 0.0f);
    EXPECT_EQ(c.Sample(-1.0f)[1], 0.0f);
}

// Curve 1 tells how far reading got: 5 means that only the frame at 0 was applied, 9 that the
// frame at 1 was too.
TEST(StreamedClip, ADamagedStreamStaysInsideItsArrays)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> (*make)();
        float curve1; // at t 1.5
    };
    const Case cases[] = {
        {"no end frame: the data ends the stream",
         []
         {
             StreamWriter w;
             w.Frame(0.0f, {{1, 0, 0, 0, 5}});
             return w.words;
         },
         5.0f},
        {"keys running past the data stop before the frame",
         []
         {
             StreamWriter w;
             w.Frame(0.0f, {{1, 0, 0, 0, 5}});
             w.Frame(1.0f, {{1, 0, 0, 0, 9}});
             w.words.resize(w.words.size() - 2); // the last key loses its tail
             return w.words;
         },
         5.0f},
        {"a huge key count stops the stream",
         []
         {
             StreamWriter w;
             w.Frame(0.0f, {{1, 0, 0, 0, 5}});
             w.Frame(1.0f, {{1, 0, 0, 0, 9}});
             // At 20 bytes a key this count asks for 5 x 2^32 bytes, which is 0 in 32-bit
             // arithmetic, so a bounds test of that width would let it pass.
             w.words[8] = 0x40000000; // frame 1's key count
             return w.words;
         },
         5.0f},
        {"keys of curves outside the clip are skipped",
         []
         {
             StreamWriter w;
             // Index 2 is the first past the two streamed curves. Skipped keys still take up five
             // words each; otherwise the frame at 1 would be missed and curve 1 would stay 5.
             w.Frame(0.0f, {{1, 0, 0, 0, 5}, {2, 0, 0, 0, 1}, {-1, 0, 0, 0, 1}, {100000, 0, 0, 0, 1}});
             w.Frame(1.0f, {{1, 0, 0, 0, 9}});
             return w.words;
         },
         9.0f},
        {"a truncated frame header ends the stream",
         []
         {
             StreamWriter w;
             w.Frame(0.0f, {{1, 0, 0, 0, 5}});
             w.Word(1.0f);
             return w.words;
         },
         5.0f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        SampledClip c;
        c.stream = k.make();
        c.Link();
        EXPECT_EQ(c.Sample(1.5f)[1], k.curve1);
        // The offset counts bytes, hence the factor 4. A negative one would turn huge as size_t
        // and fail here too.
        EXPECT_LE(static_cast<size_t>(c.state->m_StreamCache.m_StreamOffset), c.stream.size() * 4);
    }
}

TEST(StreamedClip, AShortDenseArrayLimitsItsFrames)
{
    SampledClip c;
    c.clip.m_DenseClip.m_FrameCount = 1000; // more than the 3 stored
    // Time 400 is frame 800, below the claimed 1000 but past the three stored, so the limit has to
    // come from the array's length.
    EXPECT_EQ(c.Sample(400.0f)[2], 40.0f);
}

TEST(StreamedClip, StatesSizedByACurveCountAndStreamOnlyClips)
{
    SampledClip c;
    // Three streamed and dense curves: a total of 4 leaves one constant curve, a total below them none.
    for (auto [total, constants] : {std::pair{4u, 1u}, std::pair{3u, 0u}, std::pair{1u, 0u}})
    {
        // For a total of 1, the unsigned difference 1 - 3 would wrap to a huge count, so the
        // result has to stop at 0.
        ClipState* state = AllocClipStateForCurveCount(c.clip, total, c.allocator);
        EXPECT_EQ(state->m_ConstantCurveCount, constants) << total;
        FreeClipState(state, c.allocator);
    }
    // Without dense and constant curves only the two streamed samples are written.
    c.clip.m_DenseClip.m_CurveCount = 0;
    c.clip.m_ConstantClip.dataCount = 0;
    // The state took its own count of 2 when it was allocated, so changing the clip alone would
    // leave that behind.
    c.state->m_ConstantCurveCount = 0;
    std::fill_n(c.samples->m_Samples, 5, -1.0f);
    SampleClip(c.clip, 0.75f, *c.state, *c.samples);
    EXPECT_EQ(std::vector<float>(c.samples->m_Samples, c.samples->m_Samples + 5),
              (std::vector<float>{0.75f, 5.0f, -1.0f, -1.0f, -1.0f}));
}

TEST(StreamedClip, ClonedStatesAndConstantDataStartZeroed)
{
    SampledClip c;
    c.Sample(1.0f);
    // A clone takes the source's sizes but not its progress: the source has sampled time 1, while
    // the clone starts at offset 0.
    ClipState* clone = CloneClipState(*c.state, c.allocator);
    EXPECT_EQ(clone->m_StreamCache.m_CurveCount, 2u);
    EXPECT_EQ(clone->m_StreamCache.m_StreamOffset, 0);
    EXPECT_EQ(clone->m_StreamCache.m_Segments[1], 0.0f);
    EXPECT_EQ(clone->m_ConstantCurveCount, 2u);
    FreeClipState(clone, c.allocator);

    Clip* empty = AllocClip(c.allocator);
    EXPECT_TRUE(AllocConstantClipData(empty->m_ConstantClip, 3, c.allocator));
    EXPECT_EQ(empty->m_ConstantClip.data[2], 0.0f);
    EXPECT_EQ(GetClipCurveCount(*empty), 3u);
    // The data is a separate block reached through the clip, so it is freed while the clip still
    // holds its pointer.
    c.allocator.Deallocate(empty->m_ConstantClip.data.Get());
    c.allocator.Deallocate(empty);
}
} // namespace
} // namespace KinoraTests
