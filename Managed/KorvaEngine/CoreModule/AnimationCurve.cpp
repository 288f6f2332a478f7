// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Connects the managed curve to its native counterpart: the curve methods forward to engine
// bindings, and no key is kept on the managed side. Construct stores the native address that the
// engine returns, and the finalizer hands that address back. The calls in between pass the managed
// object itself. The registration function describes both types to the runtime through member and
// method pointers, so its tables have to change together with the structs in the header.
void Keyframe::Construct(float inTime, float inValue)
{
    *this = Keyframe{};
    time = inTime;
    value = inValue;
}

void AnimationCurve::Construct(VelmirArray* keys)
{
    // A function-local static is built on the first call and reused afterwards. The string spells
    // out the managed signature, which must agree with the C++ signature in the template argument.
    static Binding<void*(VelmirArray*)> s_Create("KorvaEngine.AnimationCurve::Internal_Create(KorvaEngine.Keyframe[])");
    m_CurvePtr = s_Create(keys);
}

AnimationCurve* AnimationCurve::New(VelmirArray* keys)
{
    auto* curve = static_cast<AnimationCurve*>(VelmirObjectNew(GetCoreModuleClasses().animationCurve));
    // VelmirObjectNew only allocates. Until Construct has run there is no native curve behind the
    // object.
    curve->Construct(keys);
    return curve;
}

void AnimationCurve::Finalize(VelmirObject* object)
{
    // Takes the bare address, unlike the bindings below, which receive the managed object.
    static Binding<void(void*)> s_Destroy("KorvaEngine.AnimationCurve::Internal_Destroy(System.IntPtr)");
    auto* curve = static_cast<AnimationCurve*>(object);
    try
    {
        s_Destroy(curve->m_CurvePtr);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
    // The object keeps no address of the freed curve.
    curve->m_CurvePtr = nullptr;
}

float AnimationCurve::Evaluate(float time)
{
    static Binding<float(AnimationCurve*, float)> s_Evaluate("KorvaEngine.AnimationCurve::Evaluate(System.Single)");
    return s_Evaluate(this, time);
}

VelmirArray* AnimationCurve::get_keys()
{
    static Binding<VelmirArray*(AnimationCurve*)> s_GetKeys("KorvaEngine.AnimationCurve::GetKeys()");
    return s_GetKeys(this);
}

int32_t AnimationCurve::get_length()
{
    static Binding<int32_t(AnimationCurve*)> s_Length("KorvaEngine.AnimationCurve::get_length()");
    return s_Length(this);
}

Keyframe AnimationCurve::GetKey(int32_t index)
{
    // The key comes back through a pointer to the caller's struct, as the Keyframe& in the
    // signature shows, not as a return value.
    static Binding<void(AnimationCurve*, int32_t, Keyframe*)> s_GetKey(
        "KorvaEngine.AnimationCurve::GetKey_Injected(System.Int32,KorvaEngine.Keyframe&)");
    // Zeroed first, so the result is defined even where the binding writes nothing. The index is
    // not checked on this side; the range error comes out of the binding.
    Keyframe key{};
    s_GetKey(this, index, &key);
    return key;
}

void RegisterAnimationCurveClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    // As a value type of 28 bytes, keys lie unboxed side by side in a Keyframe[]: key 2 starts 56
    // bytes after key 0.
    c.keyframe = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                             .name = "Keyframe",
                                             .kind = kVelmirClassKindValueType,
                                             .size = sizeof(Keyframe),
                                             .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The fields are listed in struct order, and their types must match the members, since the
    // runtime reads and writes the same memory.
    VelmirClassBuilder(c.keyframe)
        .Field("time", floatType, &Keyframe::time, kVelmirFieldAttributePrivate)
        .Field("value", floatType, &Keyframe::value, kVelmirFieldAttributePrivate)
        .Field("inSlope", floatType, &Keyframe::inSlope, kVelmirFieldAttributePrivate)
        .Field("outSlope", floatType, &Keyframe::outSlope, kVelmirFieldAttributePrivate)
        .Field("weightedMode", int32Type, &Keyframe::weightedMode, kVelmirFieldAttributePrivate)
        .Field("inWeight", floatType, &Keyframe::inWeight, kVelmirFieldAttributePrivate)
        .Field("outWeight", floatType, &Keyframe::outWeight, kVelmirFieldAttributePrivate)
        .Method<&Keyframe::Construct>(".ctor", voidType, {{floatType, "time"}, {floatType, "value"}}, kCoreConstructor)
        .Method<&Keyframe::get_time>("get_time", floatType, {}, kCoreSpecialMethod)
        .Property("time", "get_time", nullptr);
    const VelmirType* keyframeType = VelmirClassGetType(c.keyframe);
    // The one-dimensional array type is derived from c.keyframe, so the key class has to be
    // registered before the curve class whose signatures use it.
    const VelmirType* keyArrayType = VelmirClassGetType(VelmirArrayClassGet(c.keyframe, 1));
    c.animationCurve = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "AnimationCurve",
                                                   .size = sizeof(AnimationCurve),
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    using Create = void (AnimationCurve::*)(VelmirArray*);
    using CreateEmpty = void (AnimationCurve::*)();
    // Construct is overloaded, and a bare method pointer would be ambiguous as a template
    // argument. The two aliases pick the overload for each .ctor entry.
    VelmirClassBuilder(c.animationCurve)
        .Field("m_CurvePtr", VelmirCorlibType(kVelmirCorlibIntPtr), &AnimationCurve::m_CurvePtr, kVelmirFieldAttributePrivate)
        .Method<static_cast<Create>(&AnimationCurve::Construct)>(".ctor", voidType, {{keyArrayType, "keys"}}, kCoreConstructor)
        .Method<static_cast<CreateEmpty>(&AnimationCurve::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&AnimationCurve::Evaluate>("Evaluate", floatType, {{floatType, "time"}}, kCoreMethod)
        .Method<&AnimationCurve::get_keys>("get_keys", keyArrayType, {}, kCoreSpecialMethod)
        .Method<&AnimationCurve::get_length>("get_length", int32Type, {}, kCoreSpecialMethod)
        .Method<&AnimationCurve::GetKey>("GetKey", keyframeType, {{int32Type, "index"}}, kCoreMethod)
        .Property("keys", "get_keys", nullptr)
        .Property("length", "get_length", nullptr)
        .Finalizer(&AnimationCurve::Finalize);
}
} // namespace KorvaEngine
