// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The small classes of the core module: the iOS notifications that free their native records when finalized,
// KorvaEngine.TrackedReference (handles compared by native pointer), the value-only attribute classes,
// KorvaEngineInternal's ObjectStack and DelegateUtility, KorvaEngine.NoAllocHelpers and
// Korva.Collections.LowLevel.Unsafe.UnsafeUtility. Main thread unless stated.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirString;

namespace KorvaEngine
{
// 1 January 2001, 00:00:00 UTC in 100-nanosecond ticks: the platform's date reference.
inline constexpr int64_t kNotificationReferenceDateTicks = 631139040000000000;

struct LocalNotification : VelmirObject
{
    void* m_NotificationWrapper;
    /// "KorvaEngine.iOS.NotificationHelper::DestroyLocal"; a raising binding is reported as unhandled (the base
    /// finalizer, System.Object's, does nothing). Runs on the collector's finalizer pass.
    static void Finalize(VelmirObject* object);
    static int64_t s_NSReferenceDateTicks;
};
VELMIR_ASSERT_OFFSET(LocalNotification, m_NotificationWrapper, 16)

struct RemoteNotification : VelmirObject
{
    void* m_NotificationWrapper;
    /// "KorvaEngine.iOS.NotificationHelper::DestroyRemote", as LocalNotification's.
    static void Finalize(VelmirObject* object);
};
VELMIR_ASSERT_OFFSET(RemoteNotification, m_NotificationWrapper, 16)

struct TrackedReference : VelmirObject
{
    void* m_Ptr;

    /// Both null: equal; one null: equal when the other's pointer is zero; else the pointers compare.
    static bool op_Equality(TrackedReference* x, TrackedReference* y);
    static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
    /// False unless `other` is a TrackedReference (or derived).
    bool Equals(VelmirObject* other);
    int32_t GetHashCode() { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_Ptr)); }
};
VELMIR_ASSERT_OFFSET(TrackedReference, m_Ptr, 16)

// Attribute classes: values stored by their constructors and nothing else.
struct RequiredComponentAttribute : VelmirObject
{
    VelmirObject* m_Type; // System.Type
    void Construct(VelmirObject* type) { m_Type = type; }
};
struct FormerlySerializedAsAttribute : VelmirObject
{
    VelmirString* m_oldName;
    void Construct(VelmirString* oldName) { m_oldName = oldName; }
    VelmirString* get_oldName() { return m_oldName; }
};
inline constexpr float kDefaultSpacingHeight = 8.0f;
struct SpacingAttribute : VelmirObject
{
    float height;
    void Construct() { height = kDefaultSpacingHeight; }
    void Construct(float value) { height = value; }
};
struct MultiLineTextAttribute : VelmirObject
{
    int32_t minLines;
    int32_t maxLines;
    void Construct(int32_t minimum, int32_t maximum)
    {
        minLines = minimum;
        maxLines = maximum;
    }
};
struct HintAttribute : VelmirObject
{
    VelmirString* hint;
    void Construct(VelmirString* text) { hint = text; }
};
struct ApiCompatibilityVersionAttribute : VelmirObject
{
    VelmirString* version;
    void Construct(VelmirString* text) { version = text; }
};
struct TypeInferenceHintAttribute : VelmirObject
{
    VelmirString* m_Rule;
    /// The enumeration value's text form (the base library's enum to-string).
    void ConstructFromEnum(VelmirObject* rule);
    void Construct(VelmirString* rule) { m_Rule = rule; }
    VelmirString* ToString() { return m_Rule; }
};
struct RangeAttribute : VelmirObject
{
    float min;
    float max;
    void Construct(float minimum, float maximum)
    {
        min = minimum;
        max = maximum;
    }
};

class DelegateUtility
{
public:
    /// The base library's delegate creation for the type, target and method.
    static VelmirDelegate* CreateDelegate(VelmirObject* method, VelmirObject* delegateType, VelmirObject* target);
    /// The base library's static-method delegate creation.
    static VelmirDelegate* CreateDelegate(VelmirObject* delegateType, VelmirObject* method);
    /// The delegate's method; NullReferenceException for null.
    static VelmirObject* GetMethodInfo(VelmirDelegate* callback);
};

class NoAllocHelpers
{
public:
    /// The list's backing array (no copy); null for null.
    static VelmirArray* ExtractArrayFromList(VelmirObject* list);
};

class UnsafeUtility
{
public:
    /// The size of the type's value (instance size without the object header).
    static int32_t SizeOf(VelmirObject* type);
    static bool IsBlittable(VelmirObject* type);
};
} // namespace KorvaEngine
