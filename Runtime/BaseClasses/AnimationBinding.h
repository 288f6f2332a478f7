// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the animation system asks of a custom binding: classes that let curves drive plain properties implement
// IAnimationBinding and hand it to the animation system, which plugs in its registrar when it is present.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;
struct Type;

// The part of a curve's binding description that custom bindings read and fill.
struct GenericBinding
{
    uint32_t path = 0;      // hash of the transform path
    uint32_t attribute = 0; // the property; custom bindings use the CRC-32 of its name
    InstanceID script = 0;
    int32_t typeID = -1;     // persistent class ID of the animated component type
    uint8_t customType = 0;  // the binding type the curve is routed through
    uint8_t isPPtrCurve = 0; // the curve animates an object reference
    uint8_t isIntCurve = 0;  // filled by the binding: the property takes whole numbers
};

class IAnimationBinding;

// A curve bound to one value: where the value lives, how it is written (a bound value kind, or the index of the
// custom binding that serves it), data the custom binding keeps for itself, that binding, and the object that owns
// the value (the one told of changes).
struct BoundCurve
{
    void* valueAddress = nullptr; // null for custom bindings unless the binding sets it
    int32_t kind = 0;
    int32_t bindingData = 0;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

// Operations in the order the animation system calls them through its table.
class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, InstanceID value) const = 0;
    virtual InstanceID GetPPtrValue(const BoundCurve& bound) const = 0;
    /// Fills `outBinding` for the property named `attribute`; false when no curve of that kind can bind.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const = 0;
    /// The value type of the property `binding` names on `target`, completing `bound` (prepared with the target and
    /// the binding) with what the binding needs to reach the value later; null when none (`bound` is then dropped).
    virtual const Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
    /// Editing-time conversions between property paths and curve attributes; none at run time.
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const;
    virtual core::string CurveAttributeToSerializedPropertyPath(const BoundCurve& bound) const;
    virtual ~IAnimationBinding() = default;
};

// The animation system's registry of custom bindings, present only when the animation module is in the build.
struct AnimationBindingRegistrar
{
    /// Routes curves of objects of `type` whose customType is `bindingType` through `binding` (not owned).
    void (*registerBinding)(const Type* type, int32_t bindingType, IAnimationBinding* binding);
};

/// Installs the animation system's registrar (null removes it); main thread, at module start-up and shutdown.
void SetAnimationBindingRegistrar(const AnimationBindingRegistrar* registrar);
/// Null without the animation system; main thread.
const AnimationBindingRegistrar* GetAnimationBindingRegistrar();
