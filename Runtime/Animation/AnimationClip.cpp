// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// An animation is held as editable curve lists and an optional muscle clip that lives in the
// clip's own allocator. The Add methods only append; ClipWasModified is what tells users of a
// change, resets the cached range and, on request, drops the muscle clip. GetRange combines
// curves, muscle clip and events lazily and caches the result. One Transfer template serves
// writing, reading, reference remapping and type trees, with compile-time branches for the
// rotation curves and the muscle clip. Data of older versions is converted midway through a
// type-tree read, once the float curves are in.
constexpr int kAnimationClipVersion = 6;
// Compression and curve quality are clip settings.
constexpr TransferMetaFlags kAnimationClipSettingMetaFlag = 0x10;

// Entries of the muscle clip's index array after the motion and root curves.
constexpr int kClipFirstHumanCurveAfterRoot = 14;

// Widens the range in place and never narrows it: 0 to 1 with keys from 0.5 to 2 becomes 0 to 2.
// Just the first and last keys are read, so keys must be sorted by time.
template <typename Record> void ClipWidenRange(const dynamic_array<Record>& records, float& start, float& stop)
{
    for (const Record& record : records)
    {
        if (record.curve.GetKeyCount() == 0)
            continue;
        start = std::min(start, record.curve.m_Curve.front().time);
        stop = std::max(stop, record.curve.m_Curve.back().time);
    }
}

template <typename Record, typename Curve>
void ClipAppendCurve(dynamic_array<Record>& records, const Curve& curve, const core::string& path)
{
    Record& record = records.emplace_back();
    record.curve = curve;
    record.path = path;
}
} // namespace

// Keeps -1 as the mark for no class. An ID the registry does not know gets an unregistered type,
// so it still yields a type's persistent ID instead of being lost.
int32_t GenericBindingTypeIDFromClassID(int32_t classID)
{
    if (classID == -1)
        return -1;
    TypeRegistry& registry = GetTypeRegistry();
    const Type* type = registry.FindTypeByPersistentID(classID);
    if (type == nullptr)
        type = registry.GetOrCreateUnregisteredType(classID);
    return type->persistentTypeID;
}

AnimationClip::AnimationClip(MemLabelId label) : Motion(label), m_ClipAllocator(label) {}

AnimationClip::~AnimationClip()
{
    DiscardMuscleClip();
}

void AnimationClip::InitializeClass()
{
    // Lets data stored under the first name reach the field that Transfer calls "m_Compressed".
    RegisterFieldNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::CleanupBeforeDestroy()
{
    // Users are told before the base class tears down, while the clip's data is still in place.
    NotifyUsers(kDidDeleteMotion);
    Motion::CleanupBeforeDestroy();
}

void AnimationClip::AwakeAfterLoad(int32_t awakeMode)
{
    Motion::AwakeAfterLoad(awakeMode);
    NotifyUsers(kDidModifyMotion);
    // Loading replaced the curves, so a range computed earlier no longer holds. The inverted pair
    // is the mark GetRange tests for.
    m_CachedRange = {kRangeNotComputed, -kRangeNotComputed};
}

void AnimationClip::SetName(const char* name)
{
    // A copy, because SetName may change the text GetName points to. Comparing against it keeps a
    // rename to the same name from notifying users.
    const core::string oldName(GetName());
    Motion::SetName(name);
    if (std::strcmp(oldName.c_str(), GetName()) != 0)
        NotifyUsers(kDidModifyMotion);
}

float AnimationClip::GetDuration()
{
    // Counts the muscle clip alone: a clip that has just curve lists reports 0 here, while
    // GetRange includes their keys.
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const kinora::float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float linear = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const float halfAngular = GetAverageAngularSpeed() * 0.5f;
    // Linear speed times one plus the square of half the angular speed. An average speed of (3, 0,
    // 4) gives 5, and an angular speed of 2 gives a half of 1, so the result is 5 * (1 + 1) = 10.
    // A clip that turns on the spot has linear speed 0 and so reports 0.
    return static_cast<float>(static_cast<double>(linear) * (static_cast<double>(halfAngular) * halfAngular + 1.0));
}

// The muscle clip decides alone if there is one; otherwise the names of the Animator float curves
// do. Both paths start at index 14, so a clip with nothing but motion or root curves is not human.
// ConvertStoredVersion relies on that to recognise generic clips.
bool AnimationClip::IsHumanMotion()
{
    if (m_MuscleClip != nullptr)
    {
        for (int i = kClipFirstHumanCurveAfterRoot; i < kinora::kHumanCurveCount; ++i)
            if (m_MuscleClip->m_IndexArray[i] != -1)
                return true;
        return false;
    }
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (record.type == nullptr || record.type->persistentTypeID != kAnimatorClassID)
            continue;
        const int32_t index = kinora::HumanCurveIndexFromHash(kinora::HumanCurveNameHash(record.attribute.c_str()));
        // An unknown name gives a negative index, which this test rejects together with the motion
        // and root curves.
        if (index >= kClipFirstHumanCurveAfterRoot)
            return true;
    }
    return false;
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path)
{
    ClipAppendCurve(m_RotationCurves, curve, path);
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    ClipAppendCurve(m_EulerCurves, curve, path);
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    ClipAppendCurve(m_PositionCurves, curve, path);
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    ClipAppendCurve(m_ScaleCurves, curve, path);
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, const Type* type,
                                  const core::string& attribute, InstanceID script)
{
    FloatCurve& record = m_FloatCurves.emplace_back();
    record.curve = curve;
    record.path = path;
    record.type = type;
    // The attribute is kept as text, not as a hash, because IsHumanMotion hashes it on demand and
    // ConvertStoredVersion renames it.
    record.attribute = attribute;
    record.script = AnimationScriptPPtr(script);
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    // Passing true drops the muscle clip too, as it would otherwise still hold the removed
    // animation. Events stay, so GetRange can still return a range taken from them.
    ClipWasModified(true);
}

void AnimationClip::ClipWasModified(bool discardMuscleClip)
{
    // Discarding comes before the notification, so a user that reacts at once does not pick up the
    // old muscle clip.
    if (discardMuscleClip)
        DiscardMuscleClip();
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = {kRangeNotComputed, -kRangeNotComputed};
}

// The constant and its records live in the clip allocator, so resetting it releases them together
// and no separate delete is needed. The pointer and size are cleared first, and the binding data
// is emptied along with them. Any pointer obtained earlier from GetUsableMuscleClip is invalid
// afterwards.
void AnimationClip::DiscardMuscleClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

kinora::ClipMuscleConstant* AnimationClip::GetUsableMuscleClip() const
{
    // The size doubles as a validity mark: TransferMuscleClip sets it to 0 for a damaged clip but
    // leaves the pointer set, and such a clip is not handed out here.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

std::pair<float, float> AnimationClip::GetRange()
{
    // The range counts as computed as soon as either end differs from its mark.
    if (m_CachedRange.first != kRangeNotComputed || m_CachedRange.second != -kRangeNotComputed)
        return m_CachedRange;

    float start = kRangeNotComputed;
    float stop = -kRangeNotComputed;
    // A legacy clip takes its range from curves and events alone, even if it carries a muscle
    // clip.
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    ClipWidenRange(m_RotationCurves, start, stop);
    ClipWidenRange(m_EulerCurves, start, stop);
    ClipWidenRange(m_PositionCurves, start, stop);
    ClipWidenRange(m_ScaleCurves, start, stop);
    ClipWidenRange(m_FloatCurves, start, stop);
    // An object-reference key holds its value for one sample.
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        if (record.curve.empty())
            continue;
        start = std::min(start, record.curve.front().time);
        // With a sample rate of 50 and a last key at 2.0, the range reaches 2.02, so the final
        // reference gets its time on screen.
        stop = std::max(stop, record.curve.back().time + 1.0f / m_SampleRate);
    }
    // The first and last events stand for all of them, which needs events in time order. An
    // infinite or NaN time is skipped, since it would spoil the whole range.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
    }
    // Nothing contributed a time, so the clip counts as one second long. Replacing the marks also
    // lets the next call use the cache instead of scanning again.
    if (start == kRangeNotComputed && stop == -kRangeNotComputed)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

// Produces one entry per rotation curve in the same order, including curves without keys. The
// clip's own curves are not changed.
void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out) const
{
    out.clear();
    out.reserve(m_RotationCurves.size());
    bool warned = false;
    for (const QuaternionCurve& record : m_RotationCurves)
    {
        // Checking the first key is enough when keys are sorted. The small tolerance lets rounding
        // noise around zero pass, and the flag limits the message to one per call; the curve is
        // compressed either way.
        if (!warned && record.curve.GetKeyCount() > 0 && record.curve.m_Curve.front().time < -0.00001f)
        {
            KORVA_LOG_MESSAGE(kLogModeLog, GetInstanceID(),
                              "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                              "negative time keys are not supported in compressed animation clips!",
                              GetName());
            warned = true;
        }
        out.emplace_back().CompressQuatCurve(record.path, record.curve);
    }
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& in)
{
    m_RotationCurves.clear();
    m_RotationCurves.reserve(in.size());
    for (const CompressedAnimationCurve& compressed : in)
    {
        QuaternionCurve& record = m_RotationCurves.emplace_back();
        // The record was added before decoding, so a damaged curve keeps its place and the later
        // ones keep their indices. Loading goes on with the next curve.
        if (!compressed.DecompressQuatCurve(record.path, record.curve))
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "Animation Clip %s has a damaged compressed rotation curve \"%s\"; it is left empty.", GetName(),
                               compressed.m_Path.c_str());
    }
}

// Each overload selects one instantiation of Transfer, so the branches for the other kinds of
// transfer drop out at compile time.
void AnimationClip::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AnimationClip::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void AnimationClip::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void AnimationClip::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AnimationClip::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The order of these calls is the order of the stored fields, so moving one changes the binary
// format. The compression flag has to come before the rotation lists, because it decides which
// list carries the data.
template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kAnimationClipVersion);
    Motion::Transfer(transfer);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kAnimationClipSettingMetaFlag);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kAnimationClipSettingMetaFlag);
    // The flags above are smaller than the alignment unit, so padding is placed before the lists
    // that follow.
    transfer.Align();

    // A compressed clip stores its rotation curves only in compressed form; the unused-asset walk skips them.
    const bool storesCompressed = !(m_Compressed && (transfer.GetFlags() & kTransferUnusedAssetCollection) != 0);
    if constexpr (TransferFunction::IsWriting() || TransferFunction::IsBuildingTypeTree())
    {
        // Outside the unused-asset walk both lists are stored whatever the flag says, and one of
        // them is empty: a compressed clip writes no plain curves, an uncompressed one writes no
        // compressed curves. The layout therefore does not depend on the setting. For a type tree
        // the compressed list stays empty, as its type is what counts.
        dynamic_array<QuaternionCurve> noRotations(kMemAnimation);
        dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
        if (m_Compressed && !TransferFunction::IsBuildingTypeTree())
            CompressRotationCurves(compressed);
        transfer.Transfer(m_Compressed ? noRotations : m_RotationCurves, "m_RotationCurves", kHiddenMetaFlag);
        if (storesCompressed)
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHiddenMetaFlag);
    }
    else
    {
        // A compressed clip's stored plain list is read and dropped: its rotations come from the compressed one.
        dynamic_array<QuaternionCurve> storedRotations(kMemAnimation);
        transfer.Transfer(m_Compressed ? storedRotations : m_RotationCurves, "m_RotationCurves", kHiddenMetaFlag);
        if (storesCompressed)
        {
            dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kHiddenMetaFlag);
            // Remapping also passes through this branch but loads nothing. Decompressing there
            // would replace the clip's rotations with an empty list.
            if constexpr (TransferFunction::IsReading())
                if (m_Compressed)
                    DecompressRotationCurves(compressed);
        }
    }
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHiddenMetaFlag);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHiddenMetaFlag);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHiddenMetaFlag);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHiddenMetaFlag);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHiddenMetaFlag);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    // Has to follow the float curves, which it renames, and precede the muscle clip. On a fresh
    // load no muscle clip exists yet, so IsHumanMotion judges by the curve names just read.
    if constexpr (TransferFunction::IsReadingTypeTree())
        ConvertStoredVersion(transfer);
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kHiddenMetaFlag);
}

void AnimationClip::ConvertStoredVersion(TypeTreeReadTransfer& transfer)
{
    // Before version 5 the root motion of generic clips was stored on the motion curves.
    if (transfer.IsVersionAtMost(4) && !IsHumanMotion())
    {
        // The two name tables are parallel: entry 3 turns "MotionQ.x" into "RootQ.x". A name added
        // to one needs its partner at the same position in the other.
        static const char* const kMotionNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                                   "MotionQ.y", "MotionQ.z", "MotionQ.w"};
        static const char* const kRootNames[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
        for (FloatCurve& record : m_FloatCurves)
        {
            // Other classes may have an attribute with the same name, so only Animator curves are
            // renamed.
            if (record.type == nullptr || record.type->persistentTypeID != kAnimatorClassID)
                continue;
            for (size_t i = 0; i < std::size(kMotionNames); ++i)
                if (std::strcmp(record.attribute.c_str(), kMotionNames[i]) == 0)
                {
                    record.attribute = core::string(kRootNames[i]);
                    break;
                }
        }
    }
    // Before version 6 the clip kind was a number: 1 is the legacy kind.
    if (transfer.IsVersionAtMost(5))
    {
        // Starts at the legacy kind, so a value the transfer leaves untouched gives a legacy clip.
        // A stored 2, for example, makes m_Legacy false.
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
}

template <class TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // The size goes first because the read branch uses it to reserve memory before the constant
    // itself is read.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    // Each branch that installs an allocator puts this one back afterwards. The scratch allocators
    // are locals, so leaving one installed would give the transfer a dangling pointer.
    TransferUserAllocator* const previousAllocator = transfer.GetUserAllocator();
    if constexpr (TransferFunction::IsBuildingTypeTree() || TransferFunction::IsRemapping())
    {
        // The constant holds no references; the type tree describes a default one.
        if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            kinora::memory::ChainedAllocator scratch(kMemTempAlloc);
            transfer.SetUserAllocator(&scratch);
            kinora::ClipMuscleConstant described;
            transfer.Transfer(described, "m_MuscleClip");
            transfer.SetUserAllocator(previousAllocator);
        }
        return;
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // A clip without a muscle clip stores a default one; its records come from a scratch allocator.
        kinora::memory::ChainedAllocator scratch(kMemTempAlloc);
        kinora::ClipMuscleConstant* constant = m_MuscleClip;
        transfer.SetUserAllocator(m_MuscleClip != nullptr ? &m_ClipAllocator : &scratch);
        if (constant == nullptr)
            constant = kinora::AllocClipMuscleConstant(scratch);
        if (constant != nullptr)
            transfer.Transfer(*constant, "m_MuscleClip");
        transfer.SetUserAllocator(previousAllocator);
    }
    else
    {
        // A muscle clip that already exists is read into again rather than allocated anew.
        if (m_MuscleClip == nullptr)
        {
            // The stored image size only sizes the first block: a damaged size reserves no more than the object
            // could hold.
            const uint64_t bound = transfer.GetStream().GetBytesLeft() + sizeof(kinora::ClipMuscleConstant);
            // If the stored size claims 1,000,000 bytes but 2,000 are left in the stream, the
            // reservation is 2,000 plus the size of the constant.
            m_ClipAllocator.Reserve(static_cast<size_t>(std::min<uint64_t>(m_MuscleClipSize, bound)));
            m_MuscleClip = kinora::AllocClipMuscleConstant(m_ClipAllocator);
            if (m_MuscleClip == nullptr)
            {
                KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the muscle clip of Animation Clip %s", GetName());
                m_MuscleClipSize = 0;
                return;
            }
        }
        // Records created while reading come from the same allocator as the constant, so
        // DiscardMuscleClip releases both in one step.
        transfer.SetUserAllocator(&m_ClipAllocator);
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        transfer.SetUserAllocator(previousAllocator);
        const char* reason = nullptr;
        if (!kinora::IsMuscleClipConsistent(*m_MuscleClip, &reason))
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "Animation Clip %s has a damaged muscle clip (%s); it is not used.", GetName(),
                               reason);
            // With size 0, GetUsableMuscleClip returns null. The memory stays with the clip until
            // DiscardMuscleClip runs.
            m_MuscleClipSize = 0;
        }
    }
}

// The template's body is in this file, so calls from elsewhere link against these instantiations.
// A further transfer type needs its own line here and a TransferVirtual overload.
template void AnimationClip::Transfer(BinaryWriteTransfer&);
template void AnimationClip::Transfer(BinaryReadTransfer&);
template void AnimationClip::Transfer(PPtrRemapTransfer&);
template void AnimationClip::Transfer(TypeTreeBuildTransfer&);
template void AnimationClip::Transfer(TypeTreeReadTransfer&);
