// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of a clip's animation event in "KorvaEngine.AnimationModule.dll": the record a script function
// taking an AnimationEvent receives. The engine fills a new one field by field when it fires the event (the layout
// of FillManagedEvent); script code may also build one, which starts at time 0 with empty texts. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Managed/KorvaEngine/AnimationModule/AnimatorControllers.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct AnimationEvent : VelmirObject
{
    float m_Time;
    VelmirString* m_FunctionName;
    VelmirString* m_StringParameter;
    VelmirObject* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source;            // who sent the event: 0 nobody, 1 a legacy animation state, 2 an animator state's clip
    VelmirObject* m_StateSender; // the legacy animation state that played the clip; null otherwise
    AnimatorStateInfo m_AnimatorStateInfo;
    int32_t m_ClipInstanceID; // the animator state's clip; 0 when it no longer exists
    float m_ClipWeight;

    /// Time 0, empty function name and string parameter, every other field zero or null.
    void Construct();
};
// The engine writes its 100-byte field block right behind the object header.
static_assert(offsetof(AnimationEvent, m_Time) == kVelmirObjectHeaderSize);
static_assert(offsetof(AnimationEvent, m_FunctionName) == kVelmirObjectHeaderSize + 8);
static_assert(offsetof(AnimationEvent, m_FloatParameter) == kVelmirObjectHeaderSize + 32);
static_assert(offsetof(AnimationEvent, m_StateSender) == kVelmirObjectHeaderSize + 48);
static_assert(offsetof(AnimationEvent, m_AnimatorStateInfo) == kVelmirObjectHeaderSize + 56);
static_assert(offsetof(AnimationEvent, m_ClipInstanceID) == kVelmirObjectHeaderSize + 92);
static_assert(offsetof(AnimationEvent, m_ClipWeight) + sizeof(float) == kVelmirObjectHeaderSize + 100);

struct AnimationModuleClasses;
/// Registers the AnimationEvent class in the module's image, noting it in `classes`. Part of the assembly's loader;
/// after the animator controller classes, whose state info it holds.
void RegisterAnimationEventClass(VelmirImage* image, AnimationModuleClasses& classes);
} // namespace KorvaEngine
