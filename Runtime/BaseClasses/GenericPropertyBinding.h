// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An animation binding for plain float, bool and int properties of a native class, reached through named
// getter and setter functions instead of serialization (a light's range, a rect transform's anchors).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"

class GenericPropertyBinding : public IAnimationBinding
{
public:
    static constexpr int kMaxProperties = 16;

    using Getter = float (*)(Object& target);
    using Setter = void (*)(Object& target, float value);

    /// Adds a property keyed by the CRC-32 of `name`; `valueType` is the registry's float, bool or int type;
    /// `isIntCurve` marks properties animated as whole numbers. Logs and ignores a 17th property. Main thread,
    /// at class initialisation.
    void RegisterProperty(const char* name, const Type* valueType, Getter getter, Setter setter, bool isIntCurve);
    int GetPropertyCount() const { return m_Count; }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    /// Only float curves bind: an object-reference curve fails even for a registered name.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const override;
    /// Stores the property's index in `bound.bindingData`.
    const Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;

private:
    /// First property whose name hash is `hash` (names that share a CRC resolve to the first), or -1.
    int FindProperty(uint32_t hash) const;

    uint32_t m_NameHashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const Type* m_ValueTypes[kMaxProperties] = {};
    uint8_t m_IsIntCurve[kMaxProperties] = {};
    int m_Count = 0;
};
