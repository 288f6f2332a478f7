// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation binding of a skinned mesh renderer's blend-shape weights: curves named "blendShape." plus a
// channel name drive the weight of the renderer's mesh channel with that name (matched by the CRC-32 of the name,
// the channel's name hash). Registered for SkinnedMeshRenderer under custom binding type 20 when the animation
// system is present. Main thread.
#pragma once

#include "Runtime/BaseClasses/AnimationBinding.h"

inline constexpr int32_t kBlendshapeBindingType = 20;

class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    /// The renderer's weight at the bound channel (0 outside the weights or the mesh's channels).
    float GetFloatValue(const BoundCurve& bound) const override;
    /// The renderer's SetBlendShapeWeight (which reports an index outside the mesh's channels).
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    /// Float curves whose name starts with "blendShape." (case-sensitive): the attribute is the CRC-32 of the rest.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const override;
    /// The channel of the renderer's mesh whose name hash is the attribute, stored in `bound.bindingData`; null
    /// without a mesh or such a channel.
    const Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    /// "m_BlendShapeWeights.Array.data[i]" on a skinned renderer whose mesh has channel i: "blendShape." + its
    /// name; else "".
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const override;
    /// "m_BlendShapeWeights.Array.data[" + the bound channel index + "]".
    core::string CurveAttributeToSerializedPropertyPath(const BoundCurve& bound) const override;
};

/// Creates the binding and registers it when the animation system's registrar is installed; the clean-up frees it.
void RegisterBlendshapePropertyBinding();
void UnregisterBlendshapePropertyBinding();
/// The registered binding, or null.
BlendshapePropertyBinding* GetBlendshapePropertyBinding();
