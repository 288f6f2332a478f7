// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/TransformBindings.h"

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Lets scripts read and change transforms through free functions whose first argument is the
// script object. Self and RectSelf turn that object into the native transform, the function makes
// its call on it, and vectors, quaternions, matrices and rects travel through pointers instead of
// return values. Native transforms that go back to a script are first exchanged for their script
// wrapper. One path runs the other way: the rect transform's hook calls a script method when
// driven properties have to be applied again. RegisterTransformBindings sets up both directions.
Transform& Self(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Transform>(self);
}

// The rect functions go through this instead of Self because the anchors, pivot and size are
// members of UI::RectTransform, not reachable through a Transform reference.
UI::RectTransform& RectSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<UI::RectTransform>(self);
}

// Pattern for the struct getters below: the caller supplies the storage and the function fills it.
// Self is resolved before anything is stored, so a self that raises leaves the caller's storage as
// it was.
void GetPosition(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self(self).GetPosition();
}
// Pattern for the struct setters: the value arrives by address and is read during the call. It is
// forwarded as given, with no range check or normalising at this level, which also holds for
// rotations.
void SetPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetPosition(*value);
}
void GetLocalPosition(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self(self).GetLocalPosition();
}
void SetLocalPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetLocalPosition(*value);
}
void GetRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = Self(self).GetRotation();
}
void SetRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self(self).SetRotation(*value);
}
void GetLocalRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = Self(self).GetLocalRotation();
}
void SetLocalRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Self(self).SetLocalRotation(*value);
}
void GetLocalScale(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self(self).GetLocalScale();
}
void SetLocalScale(ScriptingObjectPtr self, const Vector3f* value)
{
    Self(self).SetLocalScale(*value);
}

ScriptingObjectPtr GetParent(ScriptingObjectPtr self)
{
    // The script receives a wrapper object, never the native pointer.
    return GetOrCreateScriptingWrapper(Self(self).GetParent());
}

void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // Self is resolved first, so a bad self raises before the parent argument is looked at. The
    // parent gets no null check here, unlike in IsChildOf: whatever the argument resolves to, null
    // included, goes on to the transform.
    Transform& transform = Self(self);
    // A refusal (a descendant as parent, a game object being destroyed or activated) changes nothing; the
    // script hears nothing of it.
    transform.SetParent(static_cast<Transform*>(ScriptingGetObjectArgument(parent)), worldPositionStays);
}

void GetWorldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Self(self).GetWorldToLocalMatrix();
}
void GetLocalToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Self(self).GetLocalToWorldMatrix();
}

// The angle goes on as given (radians).
void RotateAroundInternal(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    Self(self).RotateAroundInternal(*axis, angle);
}

// The four mapping functions from here on share one shape: the input is read through one pointer,
// the result is written through another, and the transform itself is only asked, not assigned to.
void TransformDirection(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    *out = Self(self).TransformDirection(*in);
}
void TransformVector(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    *out = Self(self).TransformVector(*in);
}
void TransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    *out = Self(self).TransformPoint(*in);
}
void InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    *out = Self(self).InverseTransformPoint(*in);
}

int32_t GetChildCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildCount();
}

void SetAsFirstSibling(ScriptingObjectPtr self)
{
    // Index 0 is the front of the parent's child list, so becoming the first sibling is just a
    // special case of setting the index.
    Self(self).SetSiblingIndex(0, true);
}

// A missing parent raises ArgumentNullException instead of answering false, so a script can tell a
// wrong call from a negative answer.
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = Self(self);
    // The cast does no type check of its own; the script-side parameter type has to make sure that
    // the object is a transform.
    Transform* parentTransform = static_cast<Transform*>(ScriptingGetObjectArgument(parent));
    if (parentTransform == nullptr)
        RaiseArgumentNullException("parent");
    return transform.IsChildOf(parentTransform);
}

ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = Self(self);
    // Valid indices run from 0 to the count minus one: with three children, 0 to 2 pass, while -1
    // and 3 raise. On a transform without children every index raises. The test has to come before
    // GetChild, which gets the index unchanged.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseKorvaException("Transform child out of bounds");
    return GetOrCreateScriptingWrapper(transform.GetChild(index));
}

void GetRect(ScriptingObjectPtr self, Rectf* out)
{
    *out = RectSelf(self).GetRect();
}
void GetAnchorMin(ScriptingObjectPtr self, Vector2f* out)
{
    *out = RectSelf(self).GetAnchorMin();
}
void SetAnchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    RectSelf(self).SetAnchorMin(*value);
}
void GetAnchorMax(ScriptingObjectPtr self, Vector2f* out)
{
    *out = RectSelf(self).GetAnchorMax();
}
void SetAnchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    RectSelf(self).SetAnchorMax(*value);
}
void GetAnchoredPosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = RectSelf(self).GetAnchoredPosition();
}
void SetAnchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    RectSelf(self).SetAnchoredPosition(*value);
}
void GetSizeDelta(ScriptingObjectPtr self, Vector2f* out)
{
    *out = RectSelf(self).GetSizeDelta();
}
void SetSizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    RectSelf(self).SetSizeDelta(*value);
}
void GetPivot(ScriptingObjectPtr self, Vector2f* out)
{
    *out = RectSelf(self).GetPivot();
}
void SetPivot(ScriptingObjectPtr self, const Vector2f* value)
{
    RectSelf(self).SetPivot(*value);
}

// Adjacent string literals are joined by the compiler, so "Transform" and "GetChild" become
// "KorvaEngine.Transform::GetChild". Both arguments must therefore be literals; a char pointer
// variable would not compile.
#define KORVA_TRANSFORM_BINDING(klass, name, function)                                                                           \
    {                                                                                                                            \
        "KorvaEngine." klass "::" name, reinterpret_cast<const void*>(&function)                                                 \
    }
// Names ending in _Injected belong to the functions that pass structs by pointer; the others use
// only object references, integers and bools. The macro erases the function types, so a row that
// pairs a name with the wrong function still compiles.
const ScriptingBinding kTransformBindings[] = {
    KORVA_TRANSFORM_BINDING("Transform", "get_position_Injected", GetPosition),
    KORVA_TRANSFORM_BINDING("Transform", "set_position_Injected", SetPosition),
    KORVA_TRANSFORM_BINDING("Transform", "get_localPosition_Injected", GetLocalPosition),
    KORVA_TRANSFORM_BINDING("Transform", "set_localPosition_Injected", SetLocalPosition),
    KORVA_TRANSFORM_BINDING("Transform", "get_rotation_Injected", GetRotation),
    KORVA_TRANSFORM_BINDING("Transform", "set_rotation_Injected", SetRotation),
    KORVA_TRANSFORM_BINDING("Transform", "get_localRotation_Injected", GetLocalRotation),
    KORVA_TRANSFORM_BINDING("Transform", "set_localRotation_Injected", SetLocalRotation),
    KORVA_TRANSFORM_BINDING("Transform", "get_localScale_Injected", GetLocalScale),
    KORVA_TRANSFORM_BINDING("Transform", "set_localScale_Injected", SetLocalScale),
    KORVA_TRANSFORM_BINDING("Transform", "GetParent", GetParent),
    KORVA_TRANSFORM_BINDING("Transform", "SetParent", SetParent),
    KORVA_TRANSFORM_BINDING("Transform", "get_worldToLocalMatrix_Injected", GetWorldToLocalMatrix),
    KORVA_TRANSFORM_BINDING("Transform", "get_localToWorldMatrix_Injected", GetLocalToWorldMatrix),
    KORVA_TRANSFORM_BINDING("Transform", "RotateAroundInternal_Injected", RotateAroundInternal),
    KORVA_TRANSFORM_BINDING("Transform", "TransformDirection_Injected", TransformDirection),
    KORVA_TRANSFORM_BINDING("Transform", "TransformVector_Injected", TransformVector),
    KORVA_TRANSFORM_BINDING("Transform", "TransformPoint_Injected", TransformPoint),
    KORVA_TRANSFORM_BINDING("Transform", "InverseTransformPoint_Injected", InverseTransformPoint),
    KORVA_TRANSFORM_BINDING("Transform", "get_childCount", GetChildCount),
    KORVA_TRANSFORM_BINDING("Transform", "SetAsFirstSibling", SetAsFirstSibling),
    KORVA_TRANSFORM_BINDING("Transform", "IsChildOf", IsChildOf),
    KORVA_TRANSFORM_BINDING("Transform", "GetChild", GetChild),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_rect_Injected", GetRect),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_anchorMin_Injected", GetAnchorMin),
    KORVA_TRANSFORM_BINDING("RectTransform", "set_anchorMin_Injected", SetAnchorMin),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_anchorMax_Injected", GetAnchorMax),
    KORVA_TRANSFORM_BINDING("RectTransform", "set_anchorMax_Injected", SetAnchorMax),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_anchoredPosition_Injected", GetAnchoredPosition),
    KORVA_TRANSFORM_BINDING("RectTransform", "set_anchoredPosition_Injected", SetAnchoredPosition),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_sizeDelta_Injected", GetSizeDelta),
    KORVA_TRANSFORM_BINDING("RectTransform", "set_sizeDelta_Injected", SetSizeDelta),
    KORVA_TRANSFORM_BINDING("RectTransform", "get_pivot_Injected", GetPivot),
    KORVA_TRANSFORM_BINDING("RectTransform", "set_pivot_Injected", SetPivot),
};
#undef KORVA_TRANSFORM_BINDING
} // namespace

namespace
{
// Calls from the engine into the scripts, the reverse of the bindings above. The method comes from
// the core scripting classes and receives the rect transform's wrapper as its one argument.
void TransformSendReapplyDrivenProperties(UI::RectTransform& rectTransform)
{
    // Without the script method there is nothing to notify, and the hook returns quietly. The test
    // comes before the wrapper lookup so that no wrapper is created for nothing.
    ScriptingMethodPtr method = GetCoreScriptingClasses().rectTransformSendReapplyDrivenProperties;
    if (method == nullptr)
        return;
    // The call needs a script object to hand over; when no wrapper can be had, the notification is
    // dropped.
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&rectTransform);
    if (wrapper == nullptr)
        return;
    ScriptingCall call(method);
    call.AddObject(wrapper);
    // An exception from the script method is received in this local and goes no further in this
    // function, so the native code that fired the hook carries on normally.
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}
} // namespace

// Installs the hook and the table together, because layout scripts depend on both: they change
// rect transforms through the bindings and hear of driven properties through the hook.
void RegisterTransformBindings()
{
    // The rect transform's re-applied driven properties reach the scripts' layout through this hook.
    UI::RectTransform::SetReapplyDrivenPropertiesHook(&TransformSendReapplyDrivenProperties);
    RegisterBindings(kTransformBindings);
}
