// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: an animation clip read from damaged bytes as the player reads one from its asset file: the binary
// read of the clip object (curves, compressed rotation curves, events, the clip settings, the muscle clip with its
// constant, streamed, dense and constant storage, and its binding table; counts bounded by the bytes left, the
// muscle clip checked before anything trusts it). A clip that reads is then used as the player uses one: awakened,
// its range, duration, looping and human flags asked, its muscle clip sampled at a few times (built from its
// curves first when it has none), its events walked over forward, backward and looping steps, and written again
// and read back. The first byte picks the transfer flags of the read. Only the memory-only file system exists.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipEvents.h"
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"
#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kClipFuzzBlockSize = 64;
constexpr uint32_t kClipFuzzUnusedAssetCollection = 0x2000000;

class ClipFuzzReceiver final : public AnimationEventReceiver
{
public:
    void DispatchAnimationEvent(const AnimationEvent& event, const ClipEventRecord&) override { m_Sum += event.time; }
    float m_Sum = 0.0f;
};

void ClipFuzzStart()
{
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterAnimationClasses();
    GetTypeRegistry().Initialize();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    kinora::InitHumanCurveNames();
}

// Reads `bytes` into a new clip; the clip, or null when the stream was damaged (the clip is then destroyed).
AnimationClip* ClipFuzzRead(const uint8_t* bytes, size_t size, TransferFlags flags)
{
    std::vector<const uint8_t*> blocks;
    for (size_t offset = 0; offset < size; offset += kClipFuzzBlockSize)
        blocks.push_back(bytes + offset);
    if (blocks.empty())
        blocks.push_back(bytes);
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(size), kClipFuzzBlockSize);
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    BinaryReadTransfer reader(flags);
    reader.GetStream().Init(provider, 0, size);
    clip->TransferVirtual(reader);
    const bool damaged = reader.GetStream().IsDamaged();
    reader.GetStream().End();
    if (damaged)
    {
        DeleteObjectInstance(clip);
        return nullptr;
    }
    return clip;
}

void ClipFuzzUse(AnimationClip& clip)
{
    clip.AwakeAfterLoad(kAwakeModeFromFile);
    clip.GetRange();
    clip.IsHumanMotion();
    clip.EnsureMuscleClip();
    const float duration = clip.GetDuration();
    clip.IsLooping();
    if (const kinora::ClipMuscleConstant* muscle = clip.GetMuscleClip(); muscle != nullptr && clip.GetMuscleClipSize() != 0)
        if (const kinora::Clip* data = muscle->m_Clip.Get())
            for (float time : {-1.0f, 0.0f, 0.5f * duration, duration, duration + 1.0f})
                kinora::SampleClipCurves(*data, time);
    ClipFuzzReceiver receiver;
    const ClipEventRecord steps[] = {
        {&clip, 1.0f, 0.0f, 1.0f, false},   {&clip, 0.0f, 1.0f, -1.0f, false}, {&clip, 7.5f, 2.25f, 1.0f, true},
        {&clip, 1.0e6f, 0.0f, 1.0f, false}, {&clip, -3.0f, 3.0f, -0.0f, true},
    };
    for (const ClipEventRecord& step : steps)
        FireAnimationEvents(step, receiver);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    static const bool started = []
    {
        ClipFuzzStart();
        return true;
    }();
    (void)started;
    FuzzInput input(data, size);
    const TransferFlags flags =
        (input.Take<uint8_t>() & 1) != 0 ? static_cast<TransferFlags>(kClipFuzzUnusedAssetCollection) : kNoTransferFlags;
    AnimationClip* clip = ClipFuzzRead(input.Rest(), input.RestSize(), flags);
    if (clip == nullptr)
        return 0;
    ClipFuzzUse(*clip);

    // A clip that read is written again; the written form must read back.
    BlockMemoryCacheWriter memory(kMemTempAlloc);
    {
        BinaryWriteTransfer writer(flags);
        writer.GetStream().Init(memory);
        clip->TransferVirtual(writer);
        writer.GetStream().Finish();
    }
    std::vector<uint8_t> written(memory.GetLength());
    MemoryCacherReadBlocks(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize())
        .ReadDirect(written.data(), 0, written.size());
    DeleteObjectInstance(clip);
    AnimationClip* again = ClipFuzzRead(written.data(), written.size(), flags);
    if (again == nullptr)
        __builtin_trap(); // what the clip wrote must read back
    DeleteObjectInstance(again);
    return 0;
}
