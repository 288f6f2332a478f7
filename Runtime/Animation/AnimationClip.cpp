// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace
{
// Entries of the muscle clip's index array after the motion and root curves.
constexpr int kClipFirstHumanCurveAfterRoot = 14;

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

template <typename Record, typename Curve> void ClipAppendCurve(dynamic_array<Record>& records, const Curve& curve, const core::string& path)
{
    Record& record = records.emplace_back();
    record.curve = curve;
    record.path = path;
}
} // namespace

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

AnimationClip::AnimationClip(MemLabelId label) : Motion(label), m_ClipAllocator(label)
{
}

AnimationClip::~AnimationClip()
{
    DiscardMuscleClip();
}

void AnimationClip::InitializeClass()
{
    RegisterFieldNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::CleanupBeforeDestroy()
{
    NotifyUsers(kDidDeleteMotion);
    Motion::CleanupBeforeDestroy();
}

void AnimationClip::AwakeAfterLoad(int32_t awakeMode)
{
    Motion::AwakeAfterLoad(awakeMode);
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = {kRangeNotComputed, -kRangeNotComputed};
}

void AnimationClip::SetName(const char* name)
{
    const core::string oldName(GetName());
    Motion::SetName(name);
    if (std::strcmp(oldName.c_str(), GetName()) != 0)
        NotifyUsers(kDidModifyMotion);
}

float AnimationClip::GetDuration()
{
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
    return static_cast<float>(static_cast<double>(linear) * (static_cast<double>(halfAngular) * halfAngular + 1.0));
}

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
    ClipWasModified(true);
}

void AnimationClip::ClipWasModified(bool discardMuscleClip)
{
    if (discardMuscleClip)
        DiscardMuscleClip();
    NotifyUsers(kDidModifyMotion);
    m_CachedRange = {kRangeNotComputed, -kRangeNotComputed};
}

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
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange.first != kRangeNotComputed || m_CachedRange.second != -kRangeNotComputed)
        return m_CachedRange;

    float start = kRangeNotComputed;
    float stop = -kRangeNotComputed;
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
        stop = std::max(stop, record.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
    }
    if (start == kRangeNotComputed && stop == -kRangeNotComputed)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out) const
{
    out.clear();
    out.reserve(m_RotationCurves.size());
    bool warned = false;
    for (const QuaternionCurve& record : m_RotationCurves)
    {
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
        if (!compressed.DecompressQuatCurve(record.path, record.curve))
            KORVA_ERROR_OBJECT(GetInstanceID(), "Animation Clip %s has a damaged compressed rotation curve \"%s\"; it is left empty.",
                               GetName(), compressed.m_Path.c_str());
    }
}
