// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/AnimationCurveBindings.h"

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// The managed Keyframe has the engine key's layout, so arrays and single keys are copied as blocks.
static_assert(sizeof(Keyframe) == 28);

// A script's curve is the engine's new-and-delete object; its keys are counted as a dynamic array's.
AnimationCurve* CurveInternalCreate(ScriptingArrayPtr keys)
{
    // A null array and an empty one both count as 0 keys, so a script may pass either to get a
    // curve without keys.
    const uint32_t count = keys == nullptr ? 0 : ScriptingArrayLength(keys);
    if (count == 0)
        return KORVA_NEW(AnimationCurve, kMemNewDelete)(kMemDynamicArray);
    // The array holds its keys inline, one after another, so the address of element 0 starts a
    // plain range: 3 keys give first to first + 3, which is 84 bytes. Reached with at least one
    // key, as an empty array has no element 0 to point at.
    const auto* first = static_cast<const Keyframe*>(ScriptingArrayElementAddress(keys, 0, sizeof(Keyframe)));
    return KORVA_NEW(AnimationCurve, kMemNewDelete)(first, first + count, kMemDynamicArray);
}

// The label has to be the one the curve was created with, kMemNewDelete in both branches of
// CurveInternalCreate. The pointer comes in directly, not through a self object.
void CurveInternalDestroy(AnimationCurve* curve)
{
    KORVA_DELETE(curve, kMemNewDelete);
}

float CurveEvaluate(ScriptingObjectPtr self, float time)
{
    return ScriptingGetNativeSelf<AnimationCurve>(self).Evaluate(time);
}

int32_t CurveGetLength(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<AnimationCurve>(self).GetKeyCount();
}

void CurveGetKey(ScriptingObjectPtr self, int32_t index, Keyframe* out)
{
    const AnimationCurve& curve = ScriptingGetNativeSelf<AnimationCurve>(self);
    *out = curve.GetKey(index);
    if (index < 0 || index >= curve.GetKeyCount())
        ScriptingRaiseException(CreateIndexOutOfRangeException("GetKey"));
}

// Builds a new array on each call. The keys are copies, so a script that changes an element of the
// result leaves the curve as it was.
ScriptingArrayPtr CurveGetKeys(ScriptingObjectPtr self)
{
    AnimationCurve& curve = ScriptingGetNativeSelf<AnimationCurve>(self);
    ScriptingClassPtr keyframeClass = GetCoreScriptingClasses().keyframe;
    // Checked before the allocation, since the array cannot be made without its element class.
    if (keyframeClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    const uint32_t count = static_cast<uint32_t>(curve.GetKeyCount());
    ScriptingArrayPtr keys = ScriptingArrayNew(keyframeClass, sizeof(Keyframe), count);
    for (uint32_t i = 0; i < count; ++i)
        *static_cast<Keyframe*>(ScriptingArrayElementAddress(keys, i, sizeof(Keyframe))) = curve.GetKey(static_cast<int>(i));
    return keys;
}
} // namespace

void RegisterAnimationCurveBindings()
{
    // The casts drop the functions' types, so the compiler cannot compare them with the script
    // declarations. A changed parameter list or return type has to be changed on both sides
    // together.
    RegisterBinding("KorvaEngine.AnimationCurve::Internal_Create", reinterpret_cast<const void*>(&CurveInternalCreate));
    RegisterBinding("KorvaEngine.AnimationCurve::Internal_Destroy", reinterpret_cast<const void*>(&CurveInternalDestroy));
    RegisterBinding("KorvaEngine.AnimationCurve::Evaluate", reinterpret_cast<const void*>(&CurveEvaluate));
    RegisterBinding("KorvaEngine.AnimationCurve::get_length", reinterpret_cast<const void*>(&CurveGetLength));
    RegisterBinding("KorvaEngine.AnimationCurve::GetKey_Injected", reinterpret_cast<const void*>(&CurveGetKey));
    RegisterBinding("KorvaEngine.AnimationCurve::GetKeys", reinterpret_cast<const void*>(&CurveGetKeys));
}
