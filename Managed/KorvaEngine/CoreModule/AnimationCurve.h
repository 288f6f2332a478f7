// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Keyframe and KorvaEngine.AnimationCurve: a float curve built by script code from keys and evaluated by
// the engine. The managed curve owns one native curve through `m_CurvePtr` from construction until its finalizer
// frees it. Creation and evaluation on the calling script's thread; the finalizer on the collector's.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

/// One key, laid out as the engine's curve key so that keys cross as blocks.
struct Keyframe
{
    float time;
    float value;
    float inSlope;
    float outSlope;
    int32_t weightedMode;
    float inWeight;
    float outWeight;

    /// Time and value; the slopes, weighted mode and weights 0.
    void Construct(float inTime, float inValue);
    float get_time() { return time; }
};
static_assert(sizeof(Keyframe) == 28);

struct AnimationCurve : VelmirObject
{
    void* m_CurvePtr; // the native curve

    /// A curve of copies of `keys` (null: no keys).
    void Construct(VelmirArray* keys);
    void Construct() { Construct(nullptr); }
    static AnimationCurve* New(VelmirArray* keys);
    /// Frees the native curve, also when that binding raises (the error is reported, never thrown into the collector).
    static void Finalize(VelmirObject* object);
    float Evaluate(float time);
    /// A new Keyframe[] of copies of all keys.
    VelmirArray* get_keys();
    int32_t get_length();
    /// The key at `index`; IndexOutOfRangeException "GetKey" outside the keys.
    Keyframe GetKey(int32_t index);
};
VELMIR_ASSERT_OFFSET(AnimationCurve, m_CurvePtr, 16)

/// Registers KorvaEngine.Keyframe and KorvaEngine.AnimationCurve.
void RegisterAnimationCurveClasses(VelmirImage* image, CoreModuleClasses& c);
} // namespace KorvaEngine
