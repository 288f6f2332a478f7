// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored form of the muscle clip: ClipMuscleConstant with its delta pose, runtime clip, binding and per-value
// arrays, and the check of a read constant before evaluators on worker threads trust it.
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinora/BlobFieldTransfer.h"
#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace kinora
{
namespace
{
// The three stored lanes of a float3 array element.
struct MuscleClipLanes3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    static const char* GetTypeString() { return "float3"; }
    // The fourth lane is not stored; the pose transfer sets it to 0 when it copies the lanes back.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Like the wrappers below, it holds a reference, so a read fills the runtime structure in place
// and no copy back is needed.
struct MuscleClipHumanGoal
{
    HumanGoal& g;
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferXform(transfer, g.m_X, "m_X");
        transfer.Transfer(g.m_WeightT, "m_WeightT");
        transfer.Transfer(g.m_WeightR, "m_WeightR");
        BlobTransferFloat3(transfer, g.m_HintT, "m_HintT");
        transfer.Transfer(g.m_HintWeightT, "m_HintWeightT");
    }
};

struct MuscleClipHandPose
{
    HandPose& h;
    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferXform(transfer, h.m_GrabX, "m_GrabX");
        BlobTransferStaticVector(transfer, h.m_DoFArray, "m_DoFArray");
        transfer.Transfer(h.m_Override, "m_Override");
        transfer.Transfer(h.m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(h.m_InOut, "m_InOut");
        transfer.Transfer(h.m_Grab, "m_Grab");
    }
};

// Version 1 poses stored fewer translation offsets: the missing ones are zero and four move to their new slots.
void MuscleClipUpgradeTDoF(HumanPose& pose, int32_t storedCount)
{
    // A count of 21 means nothing is missing, so the pose stays as read; a negative count is left
    // alone too.
    if (storedCount < 0 || storedCount > 20)
        return;
    // Clearing comes before the moves, since their targets lie among the cleared slots. A stored
    // count of 8 filled slots 0 to 7, so 8 to 20 are zeroed here.
    for (int i = storedCount; i <= 20; ++i)
        pose.m_TDoFArray[i] = float3();
    // The order matters at slot 5: its value has to reach slot 9 before slot 4's value replaces
    // it.
    pose.m_TDoFArray[17] = pose.m_TDoFArray[7];
    pose.m_TDoFArray[13] = pose.m_TDoFArray[6];
    pose.m_TDoFArray[9] = pose.m_TDoFArray[5];
    pose.m_TDoFArray[5] = pose.m_TDoFArray[4];
}

struct MuscleClipHumanPose
{
    HumanPose& p;
    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kHumanPoseVersion);
        BlobTransferXform(transfer, p.m_RootX, "m_RootX");
        BlobTransferFloat3(transfer, p.m_LookAtPosition, "m_LookAtPosition");
        BlobTransferFloat4(transfer, p.m_LookAtWeight, "m_LookAtWeight");
        BlobTransferStaticVector(transfer, p.m_GoalArray, "m_GoalArray");
        MuscleClipHandPose left{p.m_LeftHandPose};
        transfer.Transfer(left, "m_LeftHandPose");
        MuscleClipHandPose right{p.m_RightHandPose};
        transfer.Transfer(right, "m_RightHandPose");
        BlobTransferStaticVector(transfer, p.m_DoFArray, "m_DoFArray");
        // The lanes start with the pose's own values, which is what a write stores, and elements
        // that a read does not fill go back unchanged.
        MuscleClipLanes3 lanes[kHumanTranslationCount];
        for (int i = 0; i < kHumanTranslationCount; ++i)
            lanes[i] = {p.m_TDoFArray[i].x, p.m_TDoFArray[i].y, p.m_TDoFArray[i].z};
        // The returned count tells the upgrade below how many offsets the data really held.
        const int32_t storedTDoF = BlobTransferStaticVector(transfer, lanes, "m_TDoFArray");
        if constexpr (TransferFunction::IsReading())
            for (int i = 0; i < kHumanTranslationCount; ++i)
                p.m_TDoFArray[i] = float3(lanes[i].x, lanes[i].y, lanes[i].z, 0.0f);
        // Runs after the lanes are back in the pose, because the upgrade moves elements of the
        // pose itself. Only a type-tree read looks at the stored version; the other transfers take
        // the layout as it stands.
        if constexpr (TransferFunction::IsReadingTypeTree())
            if (BlobStoredVersion(transfer) <= 1)
                MuscleClipUpgradeTDoF(p, storedTDoF);
    }
};

struct MuscleClipValueArrayConstant
{
    ValueArrayConstant& v;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferVector(transfer, v.m_Count, v.m_ValueArray, "m_ValueArray");
    }
};

struct MuscleClipStreamed
{
    StreamedClip& c;
    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferVector(transfer, c.dataCount, c.data, "data");
        transfer.Transfer(c.curveCount, "curveCount");
    }
};

struct MuscleClipDense
{
    DenseClip& c;
    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The sample array holds one value per frame and curve: 30 frames of 4 curves need 120
        // samples. IsMuscleClipConsistent checks this after the read.
        transfer.Transfer(c.m_FrameCount, "m_FrameCount");
        transfer.Transfer(c.m_CurveCount, "m_CurveCount");
        transfer.Transfer(c.m_SampleRate, "m_SampleRate");
        transfer.Transfer(c.m_BeginTime, "m_BeginTime");
        BlobTransferVector(transfer, c.m_SampleArrayCount, c.m_SampleArray, "m_SampleArray");
    }
};

struct MuscleClipConstant
{
    ConstantClip& c;
    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // There is no separate curve count: each float is the value of one curve, so dataCount
        // serves as both.
        BlobTransferVector(transfer, c.dataCount, c.data, "data");
    }
};

struct MuscleClipClip
{
    Clip& c;
    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        MuscleClipStreamed streamed{c.m_StreamedClip};
        transfer.Transfer(streamed, "m_StreamedClip");
        MuscleClipDense dense{c.m_DenseClip};
        transfer.Transfer(dense, "m_DenseClip");
        MuscleClipConstant constant{c.m_ConstantClip};
        transfer.Transfer(constant, "m_ConstantClip");
        // The binding is a separate record behind a pointer. It may be absent or empty, and the
        // consistency check accepts both.
        BlobTransferTarget<MuscleClipValueArrayConstant>(transfer, c.m_Binding, "m_Binding");
    }
};

// Version 2 and older stored 3 fewer curves before entry 51: entries 48..196 move up by 3, highest first.
void MuscleClipShiftIndexArray(ClipMuscleConstant& constant)
{
    // The top entry goes from 196 to 199, the last of the 200. Going upward instead, the value of
    // entry 48 would be copied to 51 and then carried on to 54, 57 and so forth.
    for (int i = 196; i >= 48; --i)
        constant.m_IndexArray[i + 3] = constant.m_IndexArray[i];
}

// A stream frame: time, key count, then keys of a curve index and four coefficients, 32-bit words each.
constexpr uint32_t kMuscleClipKeyWords = 5;
// These are the bits of positive infinity in a 32-bit float. The walk compares them as an integer,
// so no conversion is needed.
constexpr uint32_t kMuscleClipEndFrameTime = 0x7F800000u;

// Walks the frames as far as the end frame and accepts the stream only if it gets there inside the
// data. With 14 words, a first frame of two keys takes 2 + 10 words and the end frame starts at
// word 12.
bool MuscleClipStreamIsWalkable(const StreamedClip& streamed)
{
    const uint32_t* words = streamed.data.Get();
    uint64_t position = 0;
    // Both header words have to be inside the data before they are read.
    while (position + 2 <= streamed.dataCount)
    {
        const uint32_t time = words[position];
        const uint32_t keyCount = words[position + 1];
        position += 2;
        // The key count of the end frame is not looked at, and words after it are ignored.
        if (time == kMuscleClipEndFrameTime)
            return true;
        // Dividing the words left avoids a product that could overflow: 12 words left hold at most
        // 2 keys, so a count of 3 is refused.
        if (keyCount > (streamed.dataCount - position) / kMuscleClipKeyWords)
            return false;
        // The first word of a key is its curve index; the four coefficients are skipped unread.
        for (uint32_t key = 0; key < keyCount; ++key, position += kMuscleClipKeyWords)
            if (words[position] >= streamed.curveCount)
                return false;
    }
    // The data ran out before an end frame was met.
    return false;
}
} // namespace
} // namespace kinora

// Lets the lanes be elements of a transferred array, which is how the pose stores its translation
// offsets.
template <> struct SerializeTraits<kinora::MuscleClipLanes3>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "float3"; }
    template <class TransferFunction> static void Transfer(kinora::MuscleClipLanes3& value, TransferFunction& transfer)
    {
        value.Transfer(transfer);
    }
};

// Elements of m_GoalArray are plain HumanGoal values, so each is wrapped on the spot; the
// wrapper's reference makes a read land in the array.
template <> struct SerializeTraits<kinora::HumanGoal>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction> static void Transfer(kinora::HumanGoal& goal, TransferFunction& transfer)
    {
        kinora::MuscleClipHumanGoal field{goal};
        field.Transfer(transfer);
    }
};

template <> struct SerializeTraits<kinora::ValueDelta>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction> static void Transfer(kinora::ValueDelta& delta, TransferFunction& transfer)
    {
        transfer.Transfer(delta.m_Start, "m_Start");
        transfer.Transfer(delta.m_Stop, "m_Stop");
    }
};

namespace kinora
{
// The order of the calls is the stored order, and the names are stored field names, so neither can
// change without a new version. The upgrades for older versions run after the fields they read
// have been transferred.
template <class TransferFunction> void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kClipMuscleConstantVersion);
    MuscleClipHumanPose deltaPose{m_DeltaPose};
    transfer.Transfer(deltaPose, "m_DeltaPose");
    BlobTransferXform(transfer, m_StartX, "m_StartX");
    BlobTransferXform(transfer, m_StopX, "m_StopX");
    BlobTransferXform(transfer, m_LeftFootStartX, "m_LeftFootStartX");
    BlobTransferXform(transfer, m_RightFootStartX, "m_RightFootStartX");
    BlobTransferFloat3(transfer, m_AverageSpeed, "m_AverageSpeed");
    BlobTransferTarget<MuscleClipClip>(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    BlobTransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    // The count and the pointer travel as one array, so a read sets both together.
    BlobTransferVector(transfer, m_ValueArrayCount, m_ValueArrayDelta, "m_ValueArrayDelta");
    BlobTransferVector(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Data of version 1 takes its loop time flag from the loop blend flag. This has to follow both
    // transfers, or a later read would replace the result.
    if constexpr (TransferFunction::IsReadingTypeTree())
        if (BlobStoredVersion(transfer) <= 1)
            m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // Closes the run of flags, so that whatever is stored next starts aligned.
    transfer.Align();
    // Needs the whole index array in memory. Version 1 data passes through here as well as through
    // the flag upgrade above.
    if constexpr (TransferFunction::IsReadingTypeTree())
        if (BlobStoredVersion(transfer) <= 2)
            MuscleClipShiftIndexArray(*this);
}

// The template's body is in this source file, so each transfer type used elsewhere has to be
// instantiated here to link.
template void ClipMuscleConstant::Transfer(BinaryReadTransfer&);
template void ClipMuscleConstant::Transfer(BinaryWriteTransfer&);
template void ClipMuscleConstant::Transfer(TypeTreeBuildTransfer&);
template void ClipMuscleConstant::Transfer(TypeTreeReadTransfer&);

ClipMuscleConstant* AllocClipMuscleConstant(RuntimeBaseAllocator& allocator)
{
    return BlobNewRecord<ClipMuscleConstant>(allocator);
}

// Checks run from the cheap counts to the walk of the stream, and the first failure ends them. The
// reason pointer must not be null, as a failure writes through it; on success it is left
// untouched.
bool IsMuscleClipConsistent(const ClipMuscleConstant& constant, const char** outReason)
{
    auto fail = [outReason](const char* reason)
    {
        *outReason = reason;
        // Returning false lets each check report and leave in a single statement.
        return false;
    };
    const Clip* clip = constant.m_Clip.Get();
    // A human curve's index is its position among the clip's values, one per curve (the value description of the
    // clip's bindings may be empty: it is not what the index counts).
    const uint64_t curveCount = clip != nullptr ? static_cast<uint64_t>(clip->m_StreamedClip.curveCount) +
                                                      clip->m_DenseClip.m_CurveCount + clip->m_ConstantClip.dataCount
                                                : 0;
    // With 3 streamed, 2 dense and 4 constant curves, 0 to 8 are valid, as is -1 for an unmapped
    // curve. Without a clip the count is 0, so only -1 passes.
    for (int32_t index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && static_cast<uint64_t>(index) >= curveCount))
            return fail("a human curve index is outside the value array");
    if (clip == nullptr)
        return constant.m_ValueArrayCount == 0 ? true : fail("the value deltas do not match the curve count");
    // Deltas run parallel to the sampled curves, one for each, so a shorter array would be read
    // past its end.
    if (constant.m_ValueArrayCount != curveCount)
        return fail("the value deltas do not match the curve count");

    const ValueArrayConstant* binding = clip->m_Binding.Get();
    const uint32_t valueCount = binding != nullptr ? binding->m_Count : 0;
    // The kinds may be mixed in the binding, so they are all counted before an index is judged.
    // Kinds float, int, float give two floats, and a float index of 2 is refused while 0 and 1
    // pass.
    uint32_t kindCounts[kKindNone + 1] = {};
    for (uint32_t i = 0; i < valueCount; ++i)
    {
        const uint32_t kind = binding->m_ValueArray[i].m_Type;
        // An unknown kind would index past the counters; it is skipped here and refused by the
        // next loop.
        if (kind <= kKindNone)
            ++kindCounts[kind];
    }
    for (uint32_t i = 0; i < valueCount; ++i)
    {
        const ValueConstant& value = binding->m_ValueArray[i];
        if (value.m_Type > kKindNone || value.m_Index >= kindCounts[value.m_Type])
            return fail("a binding index is outside its kind");
    }
    const DenseClip& dense = clip->m_DenseClip;
    // The sign is tested before the cast, which would turn a negative frame count into a huge one.
    // The product is taken in 64 bits so that it cannot wrap to a matching value.
    if (dense.m_FrameCount < 0 || static_cast<uint64_t>(dense.m_FrameCount) * dense.m_CurveCount != dense.m_SampleArrayCount)
        return fail("the dense samples do not match frames times curves");
    const StreamedClip& streamed = clip->m_StreamedClip;
    // A clip without streamed data needs no end frame.
    if (streamed.dataCount != 0 && !MuscleClipStreamIsWalkable(streamed))
        return fail("the streamed keys do not end inside their data");
    return true;
}
} // namespace kinora
