// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation bindings of every renderer: reference curves "m_Materials.Array.data[i]" swap material slot i
// (binding kind 21), and float curves drive "m_ReceiveShadows" and "m_SortingOrder" (kind 26). Made at the
// renderer class's start-up when the animation system's registrar is installed, freed at its clean-up. Main thread.
#pragma once

#include "Runtime/BaseClasses/AnimationBinding.h"

inline constexpr int32_t kRendererMaterialBindingType = 21;
inline constexpr int32_t kRendererFieldBindingType = 26;

class RendererMaterialReferenceBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    /// Stores the material in the bound slot when the renderer has it; nothing else is told.
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    /// The bound slot's material, 0 past the renderer's slots.
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    /// Reference curves "m_Materials.Array.data[<index>]" with an index other than -1: the index is the attribute.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const override;
    const Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

void CreateRendererAnimationBindings();
void DestroyRendererAnimationBindings();
/// The renderer fields' binding (null when not made); for tests.
class GenericPropertyBinding* GetRendererFieldBinding();
