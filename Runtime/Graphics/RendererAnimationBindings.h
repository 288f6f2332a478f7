// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation bindings of every renderer: reference curves "m_Materials.Array.data[i]" swap material slot i
// (binding kind 21), float curves "material.<property>[.<component>]" drive shader properties of the renderer-wide
// property sheet (kind 22), and float curves drive "m_ReceiveShadows" and "m_SortingOrder" (kind 26). Made at the
// renderer class's start-up when the animation system's registrar is installed, freed at its clean-up. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"

inline constexpr int32_t kRendererMaterialBindingType = 21;
inline constexpr int32_t kRendererMaterialPropertyBindingType = 22;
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

// The attribute word of a material-property curve: bits 0-27 the 28-bit hash of the property name (the bound
// curve: the name's interned id), 28-29 the component (x/r 0 .. w/a 3), 30 named by a colour letter, 31 a float
// property (no component). The top two bits read as the kind: 0 vector component, 1 colour component, 2 float.
inline constexpr uint32_t kMaterialPropertyNameMask = 0x0FFFFFFFu;
inline constexpr int kMaterialPropertyComponentShift = 28;
inline constexpr uint32_t kMaterialPropertyColorBit = 1u << 30;
inline constexpr uint32_t kMaterialPropertyFloatBit = 1u << 31;

class RendererMaterialPropertyBinding : public IAnimationBinding
{
public:
    /// The renderer-wide sheet's value when it holds the property, else the first loaded material's that has it;
    /// 0 when none has it.
    float GetFloatValue(const BoundCurve& bound) const override;
    /// Writes the property into the renderer-wide sheet (made when missing, copied first when shared); an
    /// animated emission colour's blue also recolours the renderer's realtime GI emission.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    /// Float curves "material.<name>" or "material.<name>.<one of rgbaxyzw>"; the name is interned.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const override;
    /// The bound word carries the interned id of the name with that hash (0xFFFFFFF when none) and the kind bits.
    const Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

void CreateRendererAnimationBindings();
void DestroyRendererAnimationBindings();
/// The renderer fields' binding (null when not made); for tests.
class GenericPropertyBinding* GetRendererFieldBinding();
