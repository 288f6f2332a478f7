// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation clip asset: keyframed curves by path (rotation, Euler rotation, position, scale), float and
// object-reference curves, events, sample rate, wrap mode and bounds, plus the compiled runtime form (the muscle
// clip) kept in the clip's own chained allocator. A clip sends "OnDidModifyMotion" to the controllers that use
// it when it changes and "OnDidDeleteMotion" before it goes.
//
// Ownership: the clip owns its curve records, events, binding arrays and allocator; the muscle clip lives in the
// allocator and is never freed on its own. Threads: main thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/PackedBitVector.h"

inline constexpr int kAnimationClipClassID = 74;
inline constexpr int kAnimatorClassID = 95;

// Options copied into the muscle clip when it is built; kept in memory only.
struct ClipSettings
{
    PPtr<AnimationClip> additiveReferencePoseClip;
    float additiveReferencePoseTime = 0.0f;
    float startTime = 0.0f;
    float stopTime = 1.0f;
    float orientationOffsetY = 0.0f;
    float level = 0.0f;
    float cycleOffset = 0.0f;
    bool hasAdditiveReferencePose = false;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = true;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
    bool mirror = false;
};

class alignas(16) AnimationClip : public Motion
{
public:
    explicit AnimationClip(MemLabelId label);
    ~AnimationClip() override;
    const Type* GetType() const override { return TypeOf<AnimationClip>(); }
    /// Registers the clip's old field names ("m_UseCompression", "m_MuscleClipInfo").
    static void InitializeClass();

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// The stored clip (version 6): flags, curves (rotation curves compressed when m_Compressed), sample rate,
    /// wrap mode, bounds, the muscle clip with its image size, the binding table and the events. A read muscle clip
    /// that evaluators could not trust logs an error naming the clip and is left unusable (size 0).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Sends "OnDidDeleteMotion", then the motion's clean-up unlinks every user.
    void CleanupBeforeDestroy() override;
    /// Sends "OnDidModifyMotion" and marks the cached range not computed; the muscle clip stays as read.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Sets the name; sends "OnDidModifyMotion" when it differs from the old one.
    void SetName(const char* name) override;

    // Motion: answered from the muscle clip as it stands (0, false or zero without one).
    float GetDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    dynamic_array<PPtr<AnimationClip>> CollectClips() override;
    bool IsLegacy() override { return m_Legacy; }

    /// Append a copy of the curve with the path (and class, attribute and script); the muscle clip is untouched.
    void AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, const Type* type, const core::string& attribute,
                       InstanceID script);
    /// Drops every curve record (events stay), then ClipWasModified(true).
    void ClearCurves();
    /// Discards the muscle clip when asked, sends "OnDidModifyMotion" and marks the range not computed.
    void ClipWasModified(bool discardMuscleClip);
    /// Discards the muscle clip (null, size 0, allocator reset, binding arrays freed); sends nothing.
    void DiscardMuscleClip();

    /// Builds the muscle clip from the curves when there is none (a legacy clip never gets one).
    void EnsureMuscleClip();
    /// Discards the muscle clip and builds it from the curves, the binding table and the image size with it.
    /// A clip without curves gets a default muscle clip of size 0 (not usable).
    void BuildMuscleClip();

    /// The muscle clip when usable (not null, size not 0), else null.
    kinora::ClipMuscleConstant* GetUsableMuscleClip() const;
    bool HasUsableMuscleClip() const { return GetUsableMuscleClip() != nullptr; }
    kinora::ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    /// (start, stop) of the curves, events and muscle clip; cached until the next modification.
    std::pair<float, float> GetRange();

    /// One compressed record per rotation curve, in order; warns once per call about negative key times.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out) const;
    /// Replaces the rotation curves with the decompressed records; a damaged record gives an empty curve and an
    /// error naming the clip.
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& in);

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};
    bool m_Legacy = false;
    ClipSettings m_ClipSettings;
    bool m_HasRootCurves = false;
    bool m_HasMotionFloatCurves = false;
    bool m_DeriveMotionCurves = false;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;

private:
    static constexpr float kRangeNotComputed = __builtin_inff();

    /// Copies the clip settings into a built muscle clip and computes its derived values; with an additive reference
    /// clip (built first when it has no muscle clip) also its reference pose.
    void ApplyClipSettings(kinora::ClipMuscleConstant& muscleClip, bool human);
    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    /// Conversions of clips stored before version 6 (type-tree reads only).
    void ConvertStoredVersion(TypeTreeReadTransfer& transfer);

    kinora::memory::ChainedAllocator m_ClipAllocator;
    kinora::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
};

struct AnimationSetBindings;

/// Fills the muscle clip's reference pose (allocated from `allocator`, zeros where the reference has no counterpart)
/// from the reference muscle clip sampled at `time`, through the bindings of the pair (the clip first, then the
/// reference).
void FillReferencePose(kinora::ClipMuscleConstant& muscleClip, const kinora::ClipMuscleConstant& reference,
                       const AnimationSetBindings& bindings, RuntimeBaseAllocator& allocator, float time);
