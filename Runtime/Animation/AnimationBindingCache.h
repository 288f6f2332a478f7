// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation binding cache: turns a curve description (GenericBinding: path hash, attribute hash, class, script)
// into a handle on the animated value (BoundCurve), and holds the custom bindings other classes register (through
// the registrar of AnimationBinding.h, which it installs while it exists). Transform curves are bound elsewhere;
// here: the GameObject active flag, Animator curves, fields of components and scripts, and properties served by
// custom bindings.
//
// Ownership: one cache per process, created by the runtime initialisation list and destroyed by its clean-up; the
// registered bindings are not owned. Threads: main thread only, no lock.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;
struct PropertyLayout;

// Bound value kinds; any other kind is the index of the custom binding that serves the value.
enum BoundValueKind : int32_t
{
    kBoundFloat = 5,
    kBoundBool = 6,
    kBoundGameObjectActive = 7,
    kBoundMuscle = 8, // only as a binding's customType
    kBoundObjectReference = 9,
    kBoundInt = 10,
    kBoundEnum = 11,
};

enum TransformAttribute : uint32_t
{
    kTransformAttributePosition = 1,
    kTransformAttributeRotation = 2,
    kTransformAttributeScale = 3,
    kTransformAttributeEuler = 4,
};

inline constexpr int32_t kCustomBindingTableSize = 38;

class AnimationBindingCache
{
public:
    AnimationBindingCache();
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    /// The binding of a float or object-reference curve: path and attribute hashes, class, script; an Animator float
    /// curve naming a human curve becomes a muscle binding (customType 8, attribute the curve's index), and any other
    /// attribute is offered to the custom bindings registered for the class or a base of it, in registration order.
    void CreateGenericBinding(const core::string& path, const Type* type, InstanceID script, const core::string& attribute,
                              bool isPPtr, GenericBinding& out) const;
    /// Binds a float curve to the value it animates on the object at `target`; the value's type ("float", "bool",
    /// "int"), or null when nothing can be bound. A stored customType that no table entry can hold binds nothing.
    /// Fields of native components bind through their class's property layout, built on the first bind.
    const Type* BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& out) const;
    /// The same for object-reference curves: custom bindings and the direct reference fields of scripts.
    const Type* BindPPtrCurve(const GenericBinding& binding, Transform& target, BoundCurve& out) const;
    /// Routes curves of `type` (and its subclasses) with customType `index` through `binding` (not owned). An index
    /// outside the table is refused with an error.
    void RegisterBinding(const Type* type, int32_t index, IAnimationBinding* binding);
    /// Frees the layouts of script classes; the scripting domain's unload calls it before the classes go.
    void ReleaseScriptLayouts();

private:
    struct Registration
    {
        const Type* type;
        int32_t index;
    };
    const Type* BindCustom(const GenericBinding& binding, Transform& target, BoundCurve& out) const;
    const Type* BindComponent(const GenericBinding& binding, Transform& target, BoundCurve& out) const;
    /// A field of the first script behaviour running the binding's script (or a subclass of it), through the layout
    /// of the behaviour's managed class, built on the first bind.
    const Type* BindScript(const GenericBinding& binding, Transform& target, BoundCurve& out) const;

    dynamic_array<Registration> m_Registry;
    IAnimationBinding* m_Bindings[kCustomBindingTableSize] = {};
    uint32_t m_IsActiveHash;
    mutable dynamic_array<PropertyLayout*> m_NativeLayouts; // by runtime type index, built on first use
    mutable dynamic_array<PropertyLayout*> m_ScriptLayouts; // searched by managed class
};

/// Null before the runtime initialisation list ran and after its clean-up.
AnimationBindingCache* GetAnimationBindingCache();

/// Path hash, the attribute code, Transform's class, no script, customType 0.
void CreateTransformBinding(const core::string& path, TransformAttribute attribute, GenericBinding& out);
/// Whether the binding is an Animator muscle binding.
bool IsMuscleBinding(const GenericBinding& binding);
/// The CRC-32 of a path or attribute name.
uint32_t AnimationBindingHash(const core::string& text);
