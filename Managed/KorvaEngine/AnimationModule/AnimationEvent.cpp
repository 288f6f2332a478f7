// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AnimationModule/AnimationEvent.h"

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Lets scripts hold and build AnimationEvent objects by describing the native struct to the
// runtime. Registration hands over each member's address within the struct, so native code and
// script code read the same memory, and Construct is bound as the class's ".ctor" to give a
// script-built event its starting values.
void AnimationEvent::Construct()
{
    m_Time = 0.0f;
    // Both texts start as real string objects of length 0, not null, so script code can read them
    // from a new event without a null test.
    m_FunctionName = VelmirStringNew("");
    m_StringParameter = VelmirStringNew("");
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0.0f;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    m_Source = 0;
    m_StateSender = nullptr;
    // The state info is embedded by value, so it is cleared as a whole: numbers to 0 and m_Loop to
    // false.
    m_AnimatorStateInfo = AnimatorStateInfo{};
    m_ClipInstanceID = 0;
    m_ClipWeight = 0.0f;
}

// Reads a.animatorStateInfo, which RegisterAnimatorControllerClasses must already have stored;
// before that the entry is null and there is no type to give the m_AnimatorStateInfo field.
void RegisterAnimationEventClass(VelmirImage* image, AnimationModuleClasses& a)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);

    // The size is that of the whole struct, header included. The last field ends 100 bytes past
    // the header, and 8-byte alignment rounds that up to 104.
    a.animationEvent = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "AnimationEvent",
                                                   .size = sizeof(AnimationEvent),
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // m_StateSender is typed as the base library's root object, while m_ObjectReferenceParameter
    // is limited to the core module's own object class. The 36-byte state info lies inline from 56
    // to 92 bytes past the header, right where m_ClipInstanceID starts.
    VelmirClassBuilder(a.animationEvent)
        .Field("m_Time", floatType, &AnimationEvent::m_Time, kVelmirFieldAttributePrivate)
        .Field("m_FunctionName", stringType, &AnimationEvent::m_FunctionName, kVelmirFieldAttributePrivate)
        .Field("m_StringParameter", stringType, &AnimationEvent::m_StringParameter, kVelmirFieldAttributePrivate)
        .Field("m_ObjectReferenceParameter", VelmirClassGetType(c.object), &AnimationEvent::m_ObjectReferenceParameter,
               kVelmirFieldAttributePrivate)
        .Field("m_FloatParameter", floatType, &AnimationEvent::m_FloatParameter, kVelmirFieldAttributePrivate)
        .Field("m_IntParameter", intType, &AnimationEvent::m_IntParameter, kVelmirFieldAttributePrivate)
        .Field("m_MessageOptions", intType, &AnimationEvent::m_MessageOptions, kVelmirFieldAttributePrivate)
        .Field("m_Source", intType, &AnimationEvent::m_Source, kVelmirFieldAttributePrivate)
        .Field("m_StateSender", objectType, &AnimationEvent::m_StateSender, kVelmirFieldAttributePrivate)
        .Field("m_AnimatorStateInfo", VelmirClassGetType(a.animatorStateInfo), &AnimationEvent::m_AnimatorStateInfo,
               kVelmirFieldAttributePrivate)
        .Field("m_ClipInstanceID", intType, &AnimationEvent::m_ClipInstanceID, kVelmirFieldAttributePrivate)
        .Field("m_ClipWeight", floatType, &AnimationEvent::m_ClipWeight, kVelmirFieldAttributePrivate)
        .Method<&AnimationEvent::Construct>(".ctor", voidType, {}, kCoreConstructor);
}
} // namespace KorvaEngine
