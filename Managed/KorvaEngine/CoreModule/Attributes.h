// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Attributes of script classes that change how the engine treats their components, and
// KorvaEngine.AttributeHelperEngine, the static class the engine calls by method name (through its core class
// table and ManagedAttributeManager) to read them: at most one instance per game object, required components,
// running in edit mode, the default execution order.
//
// "Up to the behaviour base" walks a class and its bases, stopping before KorvaEngine.ScriptBehaviour (or at the
// end of the chain). Attributes are read from each class's own declarations, except by
// GetDefaultExecutionOrderFor, which also sees inherited ones. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirClass;
struct VelmirString;

namespace KorvaEngine
{
// KorvaEngine.SingleInstanceComponent: a game object may hold one component of the marked class only.
struct SingleInstanceComponent : VelmirObject
{
};

// KorvaEngine.RequiredComponents: up to three component types (System.Type, any may be null) that must be present
// beside the marked class.
struct RequiredComponents : VelmirObject
{
    VelmirObject* m_Type0;
    VelmirObject* m_Type1;
    VelmirObject* m_Type2;

    void Construct(VelmirObject* requiredComponent);
    void Construct(VelmirObject* requiredComponent, VelmirObject* requiredComponent2);
    void Construct(VelmirObject* requiredComponent, VelmirObject* requiredComponent2, VelmirObject* requiredComponent3);
};

// KorvaEngine.RunInEditMode: the engine treats the marked class as an editor script.
struct RunInEditMode : VelmirObject
{
};

// KorvaEngine.DefaultExecutionOrder: the order of the marked class among the scripts.
struct DefaultExecutionOrder : VelmirObject
{
    int32_t m_Order;

    void Construct(int32_t order) { m_Order = order; }
    int32_t get_order() { return m_Order; }
};

// KorvaEngine.ComponentMenuPath: where tools list the marked component, and its place there.
struct ComponentMenuPath : VelmirObject
{
    VelmirString* m_ComponentMenu;
    int32_t m_Ordering;

    void Construct(VelmirString* menuName);
    void Construct(VelmirString* menuName, int32_t order);
    VelmirString* get_componentMenu() { return m_ComponentMenu; }
    int32_t get_componentOrder() { return m_Ordering; }
};

// KorvaEngine.ParameterDefaultValue: the default value tools show for a parameter.
struct ParameterDefaultValue : VelmirObject
{
    VelmirObject* m_Value;

    void Construct(VelmirString* value);
    VelmirObject* get_Value() { return m_Value; }
    /// Unequal to anything but this attribute class; a null value equals only a null value; otherwise the
    /// value's own equality.
    bool Equals(VelmirObject* other);
    /// The value's hash; the identity hash of this object when the value is null.
    int32_t GetHashCode();
};

struct AttributeHelperEngine
{
    /// The class nearest the behaviour base (among the class and its bases up to it) that carries
    /// SingleInstanceComponent, as a System.Type; null when none does.
    static VelmirObject* GetParentTypeDisallowingMultipleInclusion(VelmirObject* type);
    /// The component types the class requires (System.Type[]), or null when no RequiredComponents is found. A
    /// class directly on the behaviour base with exactly one such attribute gives its three entries as they are
    /// (nulls included); otherwise the non-null entries of every attribute up to the behaviour base, nearest
    /// class first.
    static VelmirArray* GetRequiredComponents(VelmirObject* type);
    /// True when a class up to the behaviour base carries RunInEditMode; false for null.
    static bool CheckIsEditorScript(VelmirObject* type);
    /// The order of the first DefaultExecutionOrder of the class, inherited ones included; 0 when none.
    static int32_t GetDefaultExecutionOrderFor(VelmirObject* type);
    /// The first attribute of `attributeClass` (or derived) declared on `klass`, or with `inherit` on its
    /// bases too (nearest first): a new instance, or null. The generic GetFirstAttributeOfType<T>.
    static VelmirObject* GetFirstAttributeOfType(VelmirClass* klass, VelmirClass* attributeClass, bool inherit);
};
} // namespace KorvaEngine
