// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A world for the animation playable tests: a director graph per test, a value layout of two floats (defaults 10
// and 20), a pose target, and a leaf playable that writes fixed values and a fixed root motion.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

namespace AnimationPlayableTests
{
// Writes fixed float values (by float index) and marks only them; with a motion, the root-motion pass reports
// a motion transform at that translation.
class FixedPosePlayable : public AnimationPlayable
{
public:
    explicit FixedPosePlayable(std::map<int, float> values, const kinora::float4* motion = nullptr)
        : m_Values(std::move(values)), m_HasMotion(motion != nullptr), m_Motion(motion != nullptr ? *motion : kinora::float4{})
    {
    }
    void ProcessRootMotion(const AnimatorEvaluationContext&, const AnimationPassState&, AnimationPoseTarget& target) override
    {
        target.buffer->m_MotionFlag = m_HasMotion;
        if (m_HasMotion && target.buffer->m_RootMotion != nullptr)
        {
            kinora::MotionOutputClear(*target.buffer->m_RootMotion);
            target.buffer->m_RootMotion->m_MotionX.t = m_Motion;
        }
    }
    void ProcessAnimation(const AnimatorEvaluationContext&, const AnimationPassState&, AnimationPoseTarget& target) override
    {
        ++m_AnimationPasses;
        kinora::ResetMask(*target.buffer->m_ValueMask);
        for (const auto& [index, value] : m_Values)
        {
            target.buffer->m_Values->m_FloatValues[index] = value;
            target.buffer->m_ValueMask->m_FloatValues[index] = 1;
        }
    }
    std::map<int, float> m_Values;
    bool m_HasMotion;
    kinora::float4 m_Motion;
    int m_AnimationPasses = 0;
};

class AnimationPlayableTest : public DirectorTests::DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_Graph = &NewGraph("Animation");
        m_Constant = kinora::AllocValueConstantOfType(kinora::kKindFloat, 2, m_Heap);
        m_Defaults = kinora::AllocValueArray(m_Constant, m_Heap);
        m_Defaults->m_FloatValues[0] = 10.0f;
        m_Defaults->m_FloatValues[1] = 20.0f;
        m_Context.valueConstant = m_Constant;
        m_Context.defaultValues = m_Defaults;
        m_Target = kinora::AllocPlayableAnimationResult(m_Constant, true, false, true, m_Heap);
    }
    void TearDown() override
    {
        kinora::FreePlayableAnimationResult(m_Target, m_Heap);
        kinora::FreeValueArray(m_Defaults, m_Heap);
        kinora::FreeValueConstantArray(m_Constant, m_Heap);
        DirectorTest::TearDown();
    }
    FixedPosePlayable* Leaf(std::map<int, float> values, const kinora::float4* motion = nullptr)
    {
        return CreateAnimationPlayable<FixedPosePlayable>(*m_Graph, nullptr, std::move(values), motion);
    }
    /// Allocates the memory of `root` and runs one pass of it into the target buffer.
    void Animate(AnimationPlayable& root, const AnimationPassState& state = {})
    {
        root.AllocatePlayableMemory(m_Context);
        AnimationPoseTarget target{m_Target, false, false};
        root.ProcessAnimation(m_Context, state, target);
    }
    void MoveRoot(AnimationPlayable& root, const AnimationPassState& state = {})
    {
        root.AllocatePlayableMemory(m_Context);
        AnimationPoseTarget target{m_Target, false, false};
        root.ProcessRootMotion(m_Context, state, target);
    }
    float Value(int index) const { return m_Target->m_Values->m_FloatValues[index]; }
    bool Marked(int index) const { return m_Target->m_ValueMask->m_FloatValues[index] != 0; }

    PlayableGraph* m_Graph = nullptr;
    kinora::memory::HeapAllocator m_Heap{kMemAnimation};
    kinora::ValueArrayConstant* m_Constant = nullptr;
    kinora::ValueArray* m_Defaults = nullptr;
    AnimatorEvaluationContext m_Context;
    AnimationPoseBuffer* m_Target = nullptr;
};
} // namespace AnimationPlayableTests
