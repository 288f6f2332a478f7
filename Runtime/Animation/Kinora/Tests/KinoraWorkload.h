// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One animated character's evaluation work over memory it owns: a clip with streamed, dense and constant
// curves sampled into a value array through a binding, then mixed with a second input, finished with
// defaults, layered, referenced and motion-blended. Everything is allocated once at construction from the
// character's own counting allocator, so a run can show that evaluation allocates nothing; each character is
// used by one thread at a time.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"

namespace KinoraTests
{
// Builds a small clip in its constructor and then pushes it through the sampling and blending
// calls in Evaluate, which returns a checksum that depends only on the seed and the frames asked
// for. In each step the clip is sampled, the binding spreads the samples over typed values, and
// these are mixed with a fixed second input into m_Output, which the later calls change in place
// and the motion output reads last. The clip and the binding point into vectors and an array of
// the same object, so these must not be resized after construction, nor the object copied or
// moved.
class KinoraCharacter
{
public:
    // One value of each of five kinds, so each is at index 0 of its storage and the binding needs
    // one entry per kind.
    explicit KinoraCharacter(int seed)
        : m_World({kinora::kKindPosition, kinora::kKindRotation, kinora::kKindScale, kinora::kKindFloat, kinora::kKindInt}),
          m_Seed(seed)
    {
        using namespace kinora;
        // Stream: curve 0 rises with slope 1 + seed/10; curve 1 jumps at t 0.5.
        const float slope = 1.0f + static_cast<float>(seed) * 0.1f;
        // A key is the curve number, then four coefficients from the cubic term down to the
        // constant. Seed 3 gives curve 0 a slope of 1.3, so it reaches 0.65 at t = 0.5, while
        // curve 1 holds 0.5 until then.
        PushFrame(0.0f, {{0.0f, 0.0f, 0.0f, slope, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.5f}});
        // Only curve 1 has a key here; curve 0 carries on with its first one.
        PushFrame(0.5f, {{1.0f, 0.0f, 0.0f, 0.25f, 1.0f}});
        // Closes the stream at a time no evaluation reaches, as Evaluate stays at or below 1.5.
        PushFrame(1.0e30f, {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}});
        // Three frames of three curves, nine values in all. At 2 samples a second they lie half a
        // second apart.
        m_Dense = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
        m_Constants = {0.0f, 0.0f, 1.0f, static_cast<float>(seed)};
        m_Clip.m_StreamedClip.dataCount = static_cast<uint32_t>(m_Stream.size());
        // Set only after the last PushFrame, because growing the vector can move its memory and
        // leave this pointer dangling.
        m_Clip.m_StreamedClip.data.Set(m_Stream.data());
        m_Clip.m_StreamedClip.curveCount = 2;
        m_Clip.m_DenseClip.m_FrameCount = 3;
        m_Clip.m_DenseClip.m_CurveCount = 3;
        m_Clip.m_DenseClip.m_SampleRate = 2.0f;
        m_Clip.m_DenseClip.m_SampleArrayCount = static_cast<uint32_t>(m_Dense.size());
        m_Clip.m_DenseClip.m_SampleArray.Set(m_Dense.data());
        m_Clip.m_ConstantClip.dataCount = static_cast<uint32_t>(m_Constants.size());
        m_Clip.m_ConstantClip.data.Set(m_Constants.data());
        // Samples: 0, 1 streamed, 2..4 dense, 5..8 constant. Position from 0..2, rotation from 5..8, float 4, int 8.
        m_Indices = {0, 5, -1, 4, 8};
        // Position starts at sample 0 and takes three, so it mixes two streamed curves with one
        // dense one. Scale has -1 and reads no curve. Sample 8 is used twice, as the rotation's
        // last lane and as the int.
        m_Binding.m_PositionIndex = &m_Indices[0];
        m_Binding.m_QuaternionIndex = &m_Indices[1];
        m_Binding.m_ScaleIndex = &m_Indices[2];
        m_Binding.m_FloatIndex = &m_Indices[3];
        m_Binding.m_IntIndex = &m_Indices[4];
        // Both allocations take the clip, so its counts have to be filled in by now.
        m_State = AllocClipState(m_Clip, m_World.allocator);
        m_Samples = AllocClipSamples(m_Clip, m_World.allocator);
        m_Defaults = m_World.Values();
        m_Defaults->m_PositionValues[0] = float4(0.0f, 1.0f, 0.0f, 0.0f);
        m_Second = m_World.Values();
        // For seed 3 this is a yaw of 0.3 x 4 = 1.2 rad, so characters of different seeds also
        // differ in their second input.
        m_Second->m_QuaternionValues[0] = YawRotation(0.3f * static_cast<float>(seed + 1));
        m_Second->m_FloatValues[0] = 2.0f;
        m_Sampled = m_World.Values();
        m_Output = m_World.Values();
        m_Layer = m_World.Values();
        m_SampledMask = m_World.Mask();
        m_SecondMask = m_World.Mask();
        // The second input supplies all five values, including the scale that the clip does not
        // have.
        FillMask(*m_SecondMask, true);
        m_OutputMask = m_World.Mask();
        m_Weights = m_World.Weights();
        // Must stay after the last allocation, otherwise set-up would be counted as evaluation.
        m_Baseline = m_World.allocator.m_Allocations;
    }
    // The state and samples are not tracked by m_World, so they are freed here. Its own destructor
    // runs after this body, frees the tracked arrays and compares the counts.
    ~KinoraCharacter()
    {
        kinora::FreeClipState(m_State, m_World.allocator);
        kinora::FreeClipSamples(m_Samples, m_World.allocator);
    }

    /// Evaluates `count` steps of frame `frame`; returns a checksum of the results.
    double Evaluate(int frame, int count)
    {
        using namespace kinora;
        double checksum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            // Times run from 0 to 96 / 64 = 1.5 and then drop back to 0, so the kept clip state
            // also has to cope with going backwards. Frame 2 with a count of 200 starts at 400 %
            // 97 = 12, which is 0.1875.
            const float time = static_cast<float>((frame * count + i) % 97) / 64.0f;
            SampleClip(m_Clip, time, *m_State, *m_Samples);
            SampleToValueArray(*m_Defaults, m_Samples->m_Samples, m_Binding, 4, *m_Sampled, *m_SampledMask, false, nullptr);
            // Mask and weights still hold the previous step's totals; without these resets the new
            // inputs would be added on top.
            ResetMask(*m_OutputMask);
            ResetValueWeights(*m_Weights);
            // Runs from 0.25 at time 0 to about 0.72 at 1.5, so both inputs take part in each step
            // and their weights add up to 1.
            const float w = 0.25f + 0.5f * time / 1.6f;
            AccumulateWeighted(*m_Sampled, *m_SampledMask, *m_Output, *m_OutputMask, *m_Weights, w);
            AccumulateWeighted(*m_Second, *m_SecondMask, *m_Output, *m_OutputMask, *m_Weights, 1.0f - w);
            FinishWithDefaults(m_Defaults, *m_OutputMask, *m_Weights, *m_Output);
            // Saves the blended pose before the next calls change m_Output in place;
            // AddPoseDifference needs it as it is now.
            CopyAllValues(*m_Output, *m_Layer);
            ApplyLayer(*m_Defaults, *m_Second, *m_SecondMask, true, *m_Output, *m_OutputMask, 0.5f);
            RemoveReferencePose(*m_Defaults, *m_OutputMask, *m_Output);
            AddPoseDifference(*m_Layer, *m_Defaults, *m_OutputMask, *m_Output, 0.25f);
            // m_Motion is a member and keeps the last step's sum, so it is cleared before adding.
            MotionOutputClearForSum(m_Motion);
            m_Source.m_RootX.q = m_Output->m_QuaternionValues[0];
            m_Source.m_Velocity = m_Output->m_PositionValues[0];
            MotionOutputAdd(m_Motion, m_Source, true, false, m_Mask, w);
            // Takes the same flags, mask and weight as the add: a single input of weight w is
            // divided by a total of w.
            MotionOutputNormalize(m_Motion, true, false, m_Mask, w);
            // Each lane has its own factor, so swapped lanes change the sum as well as wrong
            // values do.
            checksum += Dot(m_Output->m_PositionValues[0], float4(1, 2, 3, 4)) + Dot(m_Motion.m_RootX.q, float4(5, 6, 7, 8)) +
                        m_Output->m_FloatValues[0] + m_Output->m_IntValues[0];
        }
        return checksum;
    }
    /// Allocations since construction (evaluation must make none).
    int AllocationsSinceSetUp() const { return m_World.allocator.m_Allocations - m_Baseline; }

private:
    // Appends the time, the number of keys and five words per key. The first frame with its two
    // keys takes 2 + 2 x 5 = 12 words.
    void PushFrame(float time, std::initializer_list<std::array<float, 5>> keys)
    {
        PushFloat(time);
        m_Stream.push_back(static_cast<uint32_t>(keys.size()));
        for (const std::array<float, 5>& key : keys)
        {
            // The curve number is converted to an integer, while the coefficients after it keep
            // their float bits.
            m_Stream.push_back(static_cast<uint32_t>(key[0]));
            for (int k = 1; k < 5; ++k)
                PushFloat(key[k]);
        }
    }
    void PushFloat(float value)
    {
        uint32_t word;
        // Copies the bits rather than converting the value, so 0.5 is not cut to 0; memcpy does
        // this without breaking the aliasing rules.
        std::memcpy(&word, &value, sizeof(word));
        m_Stream.push_back(word);
    }

    // Declared first, so it is destroyed last, after all members that use its memory.
    ValueArrayWorld m_World;
    int m_Seed;
    std::vector<uint32_t> m_Stream;
    std::vector<float> m_Dense;
    std::vector<float> m_Constants;
    kinora::Clip m_Clip;
    // m_Binding points at these entries, so they have to live as long as it does.
    std::array<int16_t, 5> m_Indices{};
    kinora::ClipBinding m_Binding;
    // Carried from one step to the next and not reset in between.
    kinora::ClipState* m_State = nullptr;
    kinora::ClipSamples* m_Samples = nullptr;
    kinora::ValueArray* m_Defaults = nullptr;
    kinora::ValueArray* m_Second = nullptr;
    kinora::ValueArray* m_Sampled = nullptr;
    kinora::ValueArray* m_Output = nullptr;
    kinora::ValueArray* m_Layer = nullptr;
    kinora::ValueMask* m_SampledMask = nullptr;
    kinora::ValueMask* m_SecondMask = nullptr;
    kinora::ValueMask* m_OutputMask = nullptr;
    kinora::ValueWeights* m_Weights = nullptr;
    kinora::MotionOutput m_Motion;
    kinora::MotionOutput m_Source;
    kinora::HumanPoseMask m_Mask;
    int m_Baseline = 0;
};
} // namespace KinoraTests
