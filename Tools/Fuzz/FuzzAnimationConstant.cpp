// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the animation runtime's stored constants as their assets read them. Mode bit 0 picks the
// controller constant or the avatar constant; the rest is the constant's binary form, read into a chained
// allocator. A controller constant that passes the load check (with a clip count from the input) is then
// evaluated as the controller playable would: every blend tree of every state, and a few updates of every state
// machine over null layer playables and a message sink that stays alive. An avatar constant is checked.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/BlendTree.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/StateMachine.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kAnimationFuzzBlockSize = 64;

class AnimationFuzzSink final : public kinora::StateMachineMessageSink
{
public:
    bool IsAlive() const override { return true; }
    bool HasHandlers() const override { return true; }
    bool IsSuspended() const override { return false; }
    void SendStateMachineMessage(uint32_t, bool, int32_t, uint32_t) override {}
};

void AnimationFuzzEvaluate(const kinora::ControllerConstant& constant, uint32_t clipCount)
{
    kinora::memory::HeapAllocator heap(kMemTempAlloc);
    std::vector<float> lengths(clipCount, 1.0f);
    const kinora::BlendTreeClipLengths clips{lengths.data(), clipCount};
    kinora::ValueArray* values = kinora::AllocValueArray(constant.m_Values.Get(), heap);
    kinora::ControllerScratch* scratch = kinora::AllocControllerScratch(constant, heap);
    if (values != nullptr && scratch != nullptr)
    {
        if (const kinora::ValueArray* defaults = constant.m_DefaultValues.Get())
            kinora::CopyAllValues(*defaults, *values);
        AnimationFuzzSink sink;
        for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
        {
            const kinora::StateMachineConstant& machine = *constant.m_StateMachineArray[m];
            kinora::StateMachineScratch& machineScratch = *scratch->m_StateMachineScratch[m];
            machineScratch.m_ValuesConstant = constant.m_Values.Get();
            machineScratch.m_TriggerFlags = scratch->m_TriggerFlags;
            machineScratch.m_TriggerFlagCount = scratch->m_TriggerFlagCount;
            std::vector<kinora::StateMachineLayerPlayable*> layers(machine.m_SynchronizedLayerCount, nullptr);
            kinora::StateMachineResult& result = *scratch->m_StateMachineResults[m];
            result.m_LayerPlayables = layers.data();
            std::vector<float> autoWeights(machine.m_SynchronizedLayerCount, 0.0f);
            std::vector<float> timing(machine.m_SynchronizedLayerCount, 1.0f);
            kinora::StateMachineMemory memory;
            memory.m_SynchronizedLayerCount = machine.m_SynchronizedLayerCount;
            memory.m_SynchronizedLayerAutoWeightArray.Set(autoWeights.data());
            memory.m_CurrentStateIndex = machine.m_DefaultState;
            kinora::LayerStateRequest request;
            kinora::StateMachineParams params;
            params.m_DeltaTime = 0.25f;
            params.m_MotionTable = clips;
            params.m_Values = values;
            params.m_TimingWeights = timing.data();
            params.m_Request = &request;
            params.m_MessageSink = &sink;
            kinora::PrimeStateMachine(machine, params, result, memory, machineScratch);
            for (int update = 0; update < 8; ++update)
            {
                kinora::ClearTriggerFlags(*scratch);
                kinora::UpdateStateMachine(machine, params, result, memory, machineScratch);
                kinora::ResetConsumedTriggers(*scratch, *values);
                // Every bool on in the second half: conditions that need them fire.
                if (update == 3)
                    for (uint32_t b = 0; b < values->m_BoolCount; ++b)
                        values->m_BoolValues[b] = 1;
            }
        }
    }
    kinora::FreeControllerScratch(scratch, heap);
    kinora::FreeValueArray(values, heap);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const uint32_t clipCount = input.Take<uint8_t>();
    const std::vector<uint8_t> bytes(input.Rest(), input.Rest() + input.RestSize());
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kAnimationFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kAnimationFuzzBlockSize);

    kinora::memory::ChainedAllocator allocator(kMemTempAlloc);
    BinaryReadTransfer reader;
    reader.SetUserAllocator(&allocator);
    reader.GetStream().Init(provider, 0, bytes.size());
    if ((mode & 1) == 0)
    {
        kinora::ControllerConstant* constant = kinora::AllocControllerConstant(allocator);
        constant->Transfer(reader);
        const bool damaged = reader.GetStream().IsDamaged();
        reader.GetStream().End();
        if (!damaged && kinora::IsControllerConstantConsistent(*constant, clipCount, nullptr))
            AnimationFuzzEvaluate(*constant, clipCount);
    }
    else
    {
        kinora::AvatarConstant* constant = kinora::AllocAvatarConstant(allocator);
        constant->Transfer(reader);
        reader.GetStream().End();
        kinora::IsAvatarConstantConsistent(*constant, nullptr);
    }
    return 0;
}
