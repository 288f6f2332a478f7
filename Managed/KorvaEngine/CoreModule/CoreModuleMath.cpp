// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the math value types: Mathf, Vector2, Vector3, Vector4, Quaternion and Matrix4x4.
#include <iterator>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
VelmirClass* CoreModuleMathAddValueType(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = name,
                .kind = kVelmirClassKindValueType,
                .size = size,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable});
}

void RegisterMathf(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* floatRef = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibSingle));

    c.mathfInternal = CoreModuleMathAddValueType(image, "MathfInternal", sizeof(Mathf));
    VelmirClassBuilder(c.mathfInternal)
        .StaticField("FloatMinNormal", floatType, &MathfInternal::FloatMinNormal, kVelmirFieldAttributePublic)
        .StaticField("FloatMinDenormal", floatType, &MathfInternal::FloatMinDenormal, kVelmirFieldAttributePublic)
        .StaticField("IsFlushToZeroEnabled", boolType, &MathfInternal::IsFlushToZeroEnabled, kVelmirFieldAttributePublic);

    using FloatPair = float (*)(float, float);
    using IntPair = int32_t (*)(int32_t, int32_t);
    using FloatClamp = float (*)(float, float, float);
    using IntClamp = int32_t (*)(int32_t, int32_t, int32_t);
    c.mathf = CoreModuleMathAddValueType(image, "Mathf", sizeof(Mathf));
    VelmirClassBuilder(c.mathf)
        .StaticField("Epsilon", floatType, &Mathf::Epsilon, kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly)
        .Method<&Mathf::Sin>("Sin", floatType, {{floatType, "f"}})
        .Method<&Mathf::Cos>("Cos", floatType, {{floatType, "f"}})
        .Method<&Mathf::Tan>("Tan", floatType, {{floatType, "f"}})
        .Method<&Mathf::Acos>("Acos", floatType, {{floatType, "f"}})
        .Method<&Mathf::Sqrt>("Sqrt", floatType, {{floatType, "f"}})
        .Method<&Mathf::Abs>("Abs", floatType, {{floatType, "f"}})
        .Method<static_cast<FloatPair>(&Mathf::Min)>("Min", floatType, {{floatType, "a"}, {floatType, "b"}})
        .Method<static_cast<IntPair>(&Mathf::Min)>("Min", int32Type, {{int32Type, "a"}, {int32Type, "b"}})
        .Method<static_cast<FloatPair>(&Mathf::Max)>("Max", floatType, {{floatType, "a"}, {floatType, "b"}})
        .Method<static_cast<IntPair>(&Mathf::Max)>("Max", int32Type, {{int32Type, "a"}, {int32Type, "b"}})
        .Method<&Mathf::Pow>("Pow", floatType, {{floatType, "f"}, {floatType, "p"}})
        .Method<&Mathf::Log>("Log", floatType, {{floatType, "f"}, {floatType, "p"}})
        .Method<&Mathf::Floor>("Floor", floatType, {{floatType, "f"}})
        .Method<&Mathf::Round>("Round", floatType, {{floatType, "f"}})
        .Method<&Mathf::CeilToInt>("CeilToInt", int32Type, {{floatType, "f"}})
        .Method<&Mathf::FloorToInt>("FloorToInt", int32Type, {{floatType, "f"}})
        .Method<&Mathf::RoundToInt>("RoundToInt", int32Type, {{floatType, "f"}})
        .Method<&Mathf::Sign>("Sign", floatType, {{floatType, "f"}})
        .Method<static_cast<FloatClamp>(&Mathf::Clamp)>("Clamp", floatType,
                                                        {{floatType, "value"}, {floatType, "min"}, {floatType, "max"}})
        .Method<static_cast<IntClamp>(&Mathf::Clamp)>("Clamp", int32Type,
                                                      {{int32Type, "value"}, {int32Type, "min"}, {int32Type, "max"}})
        .Method<&Mathf::Clamp01>("Clamp01", floatType, {{floatType, "value"}})
        .Method<&Mathf::Lerp>("Lerp", floatType, {{floatType, "a"}, {floatType, "b"}, {floatType, "t"}})
        .Method<&Mathf::InverseLerp>("InverseLerp", floatType, {{floatType, "a"}, {floatType, "b"}, {floatType, "value"}})
        .Method<&Mathf::Repeat>("Repeat", floatType, {{floatType, "t"}, {floatType, "length"}})
        .Method<&Mathf::Approximately>("Approximately", boolType, {{floatType, "a"}, {floatType, "b"}})
        .Method<&Mathf::SmoothDamp>("SmoothDamp", floatType,
                                    {{floatType, "current"},
                                     {floatType, "target"},
                                     {floatRef, "currentVelocity"},
                                     {floatType, "smoothTime"},
                                     {floatType, "maxSpeed"},
                                     {floatType, "deltaTime"}});
}

void RegisterVector2(CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);

    using TypedEquals = bool (Vector2::*)(Vector2) const;
    using ObjectEquals = bool (Vector2::*)(VelmirObject*) const;
    using FromVector3 = Vector2 (*)(Vector3);
    using ToVector3 = Vector3 (*)(Vector2);
    VelmirClassBuilder(c.vector2)
        .Field("x", floatType, &Vector2::x)
        .Field("y", floatType, &Vector2::y)
        .StaticField("zeroVector", v2, &Vector2::s_ZeroVector, kCoreStaticField)
        .StaticField("oneVector", v2, &Vector2::s_OneVector, kCoreStaticField)
        .StaticField("upVector", v2, &Vector2::s_UpVector, kCoreStaticField)
        .StaticField("downVector", v2, &Vector2::s_DownVector, kCoreStaticField)
        .StaticField("leftVector", v2, &Vector2::s_LeftVector, kCoreStaticField)
        .StaticField("rightVector", v2, &Vector2::s_RightVector, kCoreStaticField)
        .StaticField("positiveInfinityVector", v2, &Vector2::s_PositiveInfinityVector, kCoreStaticField)
        .StaticField("negativeInfinityVector", v2, &Vector2::s_NegativeInfinityVector, kCoreStaticField)
        .Method<&Vector2::get_Item>("get_Item", floatType, {{int32Type, "index"}}, kCoreSpecialMethod)
        .Method<&Vector2::set_Item>("set_Item", voidType, {{int32Type, "index"}, {floatType, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Vector2::Equals)>("Equals", boolType, {{v2, "other"}})
        .Method<static_cast<ObjectEquals>(&Vector2::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Vector2::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Vector2::ToString>("ToString", stringType, {}, kCoreOverride)
        .Method<&Vector2::get_sqrMagnitude>("get_sqrMagnitude", floatType, {}, kCoreSpecialMethod)
        .Method<&Vector2::Dot>("Dot", floatType, {{v2, "lhs"}, {v2, "rhs"}})
        .Method<&Vector2::Scale>("Scale", v2, {{v2, "a"}, {v2, "b"}})
        .Method<&Vector2::op_Addition>("op_Addition", v2, {{v2, "a"}, {v2, "b"}}, kCoreSpecialMethod)
        .Method<&Vector2::op_Subtraction>("op_Subtraction", v2, {{v2, "a"}, {v2, "b"}}, kCoreSpecialMethod)
        .Method<&Vector2::op_Multiply>("op_Multiply", v2, {{v2, "a"}, {floatType, "d"}}, kCoreSpecialMethod)
        .Method<&Vector2::op_Division>("op_Division", v2, {{v2, "a"}, {floatType, "d"}}, kCoreSpecialMethod)
        .Method<&Vector2::op_Equality>("op_Equality", boolType, {{v2, "lhs"}, {v2, "rhs"}}, kCoreSpecialMethod)
        .Method<&Vector2::op_Inequality>("op_Inequality", boolType, {{v2, "lhs"}, {v2, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<FromVector3>(&Vector2::op_Implicit)>("op_Implicit", v2, {{v3, "v"}}, kCoreSpecialMethod)
        .Method<static_cast<ToVector3>(&Vector2::op_Implicit)>("op_Implicit", v3, {{v2, "v"}}, kCoreSpecialMethod)
        .Method<&Vector2::get_zero>("get_zero", v2, {}, kCoreSpecialMethod)
        .Method<&Vector2::get_one>("get_one", v2, {}, kCoreSpecialMethod)
        .Method<&Vector2::get_up>("get_up", v2, {}, kCoreSpecialMethod)
        .Method<&Vector2::get_right>("get_right", v2, {}, kCoreSpecialMethod)
        .Property("Item", "get_Item", "set_Item")
        .Property("sqrMagnitude", "get_sqrMagnitude", nullptr)
        .Property("zero", "get_zero", nullptr)
        .Property("one", "get_one", nullptr)
        .Property("up", "get_up", nullptr)
        .Property("right", "get_right", nullptr);
}

void RegisterVector3(CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);

    using TypedEquals = bool (Vector3::*)(Vector3) const;
    using ObjectEquals = bool (Vector3::*)(VelmirObject*) const;
    using VectorTimesFloat = Vector3 (*)(Vector3, float);
    using FloatTimesVector = Vector3 (*)(float, Vector3);
    VelmirClassBuilder(c.vector3)
        .Field("x", floatType, &Vector3::x)
        .Field("y", floatType, &Vector3::y)
        .Field("z", floatType, &Vector3::z)
        .StaticField("zeroVector", v3, &Vector3::s_ZeroVector, kCoreStaticField)
        .StaticField("oneVector", v3, &Vector3::s_OneVector, kCoreStaticField)
        .StaticField("upVector", v3, &Vector3::s_UpVector, kCoreStaticField)
        .StaticField("downVector", v3, &Vector3::s_DownVector, kCoreStaticField)
        .StaticField("leftVector", v3, &Vector3::s_LeftVector, kCoreStaticField)
        .StaticField("rightVector", v3, &Vector3::s_RightVector, kCoreStaticField)
        .StaticField("forwardVector", v3, &Vector3::s_ForwardVector, kCoreStaticField)
        .StaticField("backVector", v3, &Vector3::s_BackVector, kCoreStaticField)
        .StaticField("positiveInfinityVector", v3, &Vector3::s_PositiveInfinityVector, kCoreStaticField)
        .StaticField("negativeInfinityVector", v3, &Vector3::s_NegativeInfinityVector, kCoreStaticField)
        .Method<&Vector3::get_Item>("get_Item", floatType, {{int32Type, "index"}}, kCoreSpecialMethod)
        .Method<&Vector3::set_Item>("set_Item", voidType, {{int32Type, "index"}, {floatType, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Vector3::Equals)>("Equals", boolType, {{v3, "other"}})
        .Method<static_cast<ObjectEquals>(&Vector3::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Vector3::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Vector3::ToString>("ToString", stringType, {}, kCoreOverride)
        .Method<&Vector3::get_magnitude>("get_magnitude", floatType, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_sqrMagnitude>("get_sqrMagnitude", floatType, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_normalized>("get_normalized", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::Dot>("Dot", floatType, {{v3, "lhs"}, {v3, "rhs"}})
        .Method<&Vector3::Magnitude>("Magnitude", floatType, {{v3, "vector"}})
        .Method<&Vector3::SqrMagnitude>("SqrMagnitude", floatType, {{v3, "vector"}})
        .Method<&Vector3::Normalize>("Normalize", v3, {{v3, "value"}})
        .Method<&Vector3::Distance>("Distance", floatType, {{v3, "a"}, {v3, "b"}})
        .Method<&Vector3::Angle>("Angle", floatType, {{v3, "from"}, {v3, "to"}})
        .Method<&Vector3::Min>("Min", v3, {{v3, "lhs"}, {v3, "rhs"}})
        .Method<&Vector3::Max>("Max", v3, {{v3, "lhs"}, {v3, "rhs"}})
        .Method<&Vector3::Lerp>("Lerp", v3, {{v3, "a"}, {v3, "b"}, {floatType, "t"}})
        .Method<&Vector3::MoveTowards>("MoveTowards", v3, {{v3, "current"}, {v3, "target"}, {floatType, "maxDistanceDelta"}})
        .Method<&Vector3::Slerp>("Slerp", v3, {{v3, "a"}, {v3, "b"}, {floatType, "t"}})
        .Method<&Vector3::op_Addition>("op_Addition", v3, {{v3, "a"}, {v3, "b"}}, kCoreSpecialMethod)
        .Method<&Vector3::op_Subtraction>("op_Subtraction", v3, {{v3, "a"}, {v3, "b"}}, kCoreSpecialMethod)
        .Method<&Vector3::op_UnaryNegation>("op_UnaryNegation", v3, {{v3, "a"}}, kCoreSpecialMethod)
        .Method<static_cast<VectorTimesFloat>(&Vector3::op_Multiply)>("op_Multiply", v3, {{v3, "a"}, {floatType, "d"}},
                                                                      kCoreSpecialMethod)
        .Method<static_cast<FloatTimesVector>(&Vector3::op_Multiply)>("op_Multiply", v3, {{floatType, "d"}, {v3, "a"}},
                                                                      kCoreSpecialMethod)
        .Method<&Vector3::op_Division>("op_Division", v3, {{v3, "a"}, {floatType, "d"}}, kCoreSpecialMethod)
        .Method<&Vector3::op_Equality>("op_Equality", boolType, {{v3, "lhs"}, {v3, "rhs"}}, kCoreSpecialMethod)
        .Method<&Vector3::op_Inequality>("op_Inequality", boolType, {{v3, "lhs"}, {v3, "rhs"}}, kCoreSpecialMethod)
        .Method<&Vector3::get_zero>("get_zero", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_one>("get_one", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_up>("get_up", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_down>("get_down", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_left>("get_left", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_right>("get_right", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_forward>("get_forward", v3, {}, kCoreSpecialMethod)
        .Method<&Vector3::get_back>("get_back", v3, {}, kCoreSpecialMethod)
        .Property("Item", "get_Item", "set_Item")
        .Property("magnitude", "get_magnitude", nullptr)
        .Property("sqrMagnitude", "get_sqrMagnitude", nullptr)
        .Property("normalized", "get_normalized", nullptr)
        .Property("zero", "get_zero", nullptr)
        .Property("one", "get_one", nullptr)
        .Property("up", "get_up", nullptr)
        .Property("down", "get_down", nullptr)
        .Property("left", "get_left", nullptr)
        .Property("right", "get_right", nullptr)
        .Property("forward", "get_forward", nullptr)
        .Property("back", "get_back", nullptr);
}

void RegisterVector4(CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);

    using TypedEquals = bool (Vector4::*)(Vector4) const;
    using ObjectEquals = bool (Vector4::*)(VelmirObject*) const;
    using VectorTimesFloat = Vector4 (*)(Vector4, float);
    using FloatTimesVector = Vector4 (*)(float, Vector4);
    using FromVector3 = Vector4 (*)(Vector3);
    using FromVector2 = Vector4 (*)(Vector2);
    VelmirClassBuilder(c.vector4)
        .Field("x", floatType, &Vector4::x)
        .Field("y", floatType, &Vector4::y)
        .Field("z", floatType, &Vector4::z)
        .Field("w", floatType, &Vector4::w)
        .StaticField("zeroVector", v4, &Vector4::s_ZeroVector, kCoreStaticField)
        .StaticField("oneVector", v4, &Vector4::s_OneVector, kCoreStaticField)
        .StaticField("positiveInfinityVector", v4, &Vector4::s_PositiveInfinityVector, kCoreStaticField)
        .StaticField("negativeInfinityVector", v4, &Vector4::s_NegativeInfinityVector, kCoreStaticField)
        .Method<&Vector4::get_Item>("get_Item", floatType, {{int32Type, "index"}}, kCoreSpecialMethod)
        .Method<&Vector4::set_Item>("set_Item", voidType, {{int32Type, "index"}, {floatType, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Vector4::Equals)>("Equals", boolType, {{v4, "other"}})
        .Method<static_cast<ObjectEquals>(&Vector4::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Vector4::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Vector4::ToString>("ToString", stringType, {}, kCoreOverride)
        .Method<&Vector4::get_sqrMagnitude>("get_sqrMagnitude", floatType, {}, kCoreSpecialMethod)
        .Method<&Vector4::Dot>("Dot", floatType, {{v4, "a"}, {v4, "b"}})
        .Method<&Vector4::SqrMagnitude>("SqrMagnitude", floatType, {{v4, "a"}})
        .Method<&Vector4::op_Subtraction>("op_Subtraction", v4, {{v4, "a"}, {v4, "b"}}, kCoreSpecialMethod)
        .Method<static_cast<VectorTimesFloat>(&Vector4::op_Multiply)>("op_Multiply", v4, {{v4, "a"}, {floatType, "d"}},
                                                                      kCoreSpecialMethod)
        .Method<static_cast<FloatTimesVector>(&Vector4::op_Multiply)>("op_Multiply", v4, {{floatType, "d"}, {v4, "a"}},
                                                                      kCoreSpecialMethod)
        .Method<&Vector4::op_Division>("op_Division", v4, {{v4, "a"}, {floatType, "d"}}, kCoreSpecialMethod)
        .Method<&Vector4::op_Equality>("op_Equality", boolType, {{v4, "lhs"}, {v4, "rhs"}}, kCoreSpecialMethod)
        .Method<&Vector4::op_Inequality>("op_Inequality", boolType, {{v4, "lhs"}, {v4, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<FromVector3>(&Vector4::op_Implicit)>("op_Implicit", v4, {{v3, "v"}}, kCoreSpecialMethod)
        .Method<static_cast<FromVector2>(&Vector4::op_Implicit)>("op_Implicit", v4, {{v2, "v"}}, kCoreSpecialMethod)
        .Method<&Vector4::get_zero>("get_zero", v4, {}, kCoreSpecialMethod)
        .Method<&Vector4::get_one>("get_one", v4, {}, kCoreSpecialMethod)
        .Property("Item", "get_Item", "set_Item")
        .Property("sqrMagnitude", "get_sqrMagnitude", nullptr)
        .Property("zero", "get_zero", nullptr)
        .Property("one", "get_one", nullptr);
}

void RegisterQuaternion(CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* q = VelmirClassGetType(c.quaternion);

    using TypedEquals = bool (Quaternion::*)(Quaternion) const;
    using ObjectEquals = bool (Quaternion::*)(VelmirObject*) const;
    using EulerVector = Quaternion (*)(Vector3);
    using EulerFloats = Quaternion (*)(float, float, float);
    VelmirClassBuilder(c.quaternion)
        .Field("x", floatType, &Quaternion::x)
        .Field("y", floatType, &Quaternion::y)
        .Field("z", floatType, &Quaternion::z)
        .Field("w", floatType, &Quaternion::w)
        .StaticField("identityQuaternion", q, &Quaternion::s_IdentityQuaternion, kCoreStaticField)
        .Method<&Quaternion::get_identity>("get_identity", q, {}, kCoreSpecialMethod)
        .Method<&Quaternion::Inverse>("Inverse", q, {{q, "rotation"}})
        .Method<&Quaternion::Lerp>("Lerp", q, {{q, "a"}, {q, "b"}, {floatType, "t"}})
        .Method<&Quaternion::AngleAxis>("AngleAxis", q, {{floatType, "angle"}, {v3, "axis"}})
        .Method<static_cast<EulerVector>(&Quaternion::Euler)>("Euler", q, {{v3, "euler"}})
        .Method<static_cast<EulerFloats>(&Quaternion::Euler)>("Euler", q, {{floatType, "x"}, {floatType, "y"}, {floatType, "z"}})
        .Method<&Quaternion::get_eulerAngles>("get_eulerAngles", v3, {}, kCoreSpecialMethod)
        .Method<&Quaternion::MakePositive>("MakePositive", v3, {{v3, "euler"}},
                                           kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&Quaternion::Dot>("Dot", floatType, {{q, "a"}, {q, "b"}})
        .Method<&Quaternion::op_Equality>("op_Equality", boolType, {{q, "lhs"}, {q, "rhs"}}, kCoreSpecialMethod)
        .Method<&Quaternion::op_Inequality>("op_Inequality", boolType, {{q, "lhs"}, {q, "rhs"}}, kCoreSpecialMethod)
        .Method<&Quaternion::op_Multiply>("op_Multiply", v3, {{q, "rotation"}, {v3, "point"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Quaternion::Equals)>("Equals", boolType, {{q, "other"}})
        .Method<static_cast<ObjectEquals>(&Quaternion::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Quaternion::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Quaternion::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("identity", "get_identity", nullptr)
        .Property("eulerAngles", "get_eulerAngles", nullptr);
}

void RegisterMatrix4x4(CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    const VelmirType* q = VelmirClassGetType(c.quaternion);
    const VelmirType* m = VelmirClassGetType(c.matrix4x4);

    struct Element
    {
        const char* name;
        float Matrix4x4::*member;
    };
    static constexpr Element kElements[] = {
        {"m00", &Matrix4x4::m00}, {"m10", &Matrix4x4::m10}, {"m20", &Matrix4x4::m20}, {"m30", &Matrix4x4::m30},
        {"m01", &Matrix4x4::m01}, {"m11", &Matrix4x4::m11}, {"m21", &Matrix4x4::m21}, {"m31", &Matrix4x4::m31},
        {"m02", &Matrix4x4::m02}, {"m12", &Matrix4x4::m12}, {"m22", &Matrix4x4::m22}, {"m32", &Matrix4x4::m32},
        {"m03", &Matrix4x4::m03}, {"m13", &Matrix4x4::m13}, {"m23", &Matrix4x4::m23}, {"m33", &Matrix4x4::m33},
    };
    static_assert(std::size(kElements) == 16);
    VelmirClassBuilder builder(c.matrix4x4);
    for (const Element& element : kElements)
        builder.Field(element.name, floatType, element.member);

    using TypedEquals = bool (Matrix4x4::*)(Matrix4x4) const;
    using ObjectEquals = bool (Matrix4x4::*)(VelmirObject*) const;
    using GetIndex = float (Matrix4x4::*)(int32_t) const;
    using SetIndex = void (Matrix4x4::*)(int32_t, float);
    using GetRowColumn = float (Matrix4x4::*)(int32_t, int32_t) const;
    using SetRowColumn = void (Matrix4x4::*)(int32_t, int32_t, float);
    builder.StaticField("zeroMatrix", m, &Matrix4x4::s_ZeroMatrix, kCoreStaticField)
        .StaticField("identityMatrix", m, &Matrix4x4::s_IdentityMatrix, kCoreStaticField)
        .Method<static_cast<GetRowColumn>(&Matrix4x4::get_Item)>("get_Item", floatType,
                                                                 {{int32Type, "row"}, {int32Type, "column"}}, kCoreSpecialMethod)
        .Method<static_cast<SetRowColumn>(&Matrix4x4::set_Item)>(
            "set_Item", voidType, {{int32Type, "row"}, {int32Type, "column"}, {floatType, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<GetIndex>(&Matrix4x4::get_Item)>("get_Item", floatType, {{int32Type, "index"}}, kCoreSpecialMethod)
        .Method<static_cast<SetIndex>(&Matrix4x4::set_Item)>("set_Item", voidType, {{int32Type, "index"}, {floatType, "value"}},
                                                             kCoreSpecialMethod)
        .Method<&Matrix4x4::GetColumn>("GetColumn", v4, {{int32Type, "index"}})
        .Method<&Matrix4x4::SetRow>("SetRow", voidType, {{int32Type, "index"}, {v4, "row"}})
        .Method<&Matrix4x4::op_Multiply>("op_Multiply", m, {{m, "lhs"}, {m, "rhs"}}, kCoreSpecialMethod)
        .Method<&Matrix4x4::MultiplyPoint>("MultiplyPoint", v3, {{v3, "point"}})
        .Method<&Matrix4x4::MultiplyPoint3x4>("MultiplyPoint3x4", v3, {{v3, "point"}})
        .Method<&Matrix4x4::TRS>("TRS", m, {{v3, "pos"}, {q, "q"}, {v3, "s"}})
        .Method<&Matrix4x4::SetTRS>("SetTRS", voidType, {{v3, "pos"}, {q, "q"}, {v3, "s"}})
        .Method<&Matrix4x4::Inverse>("Inverse", m, {{m, "m"}})
        .Method<&Matrix4x4::get_inverse>("get_inverse", m, {}, kCoreSpecialMethod)
        .Method<&Matrix4x4::get_identity>("get_identity", m, {}, kCoreSpecialMethod)
        .Method<&Matrix4x4::get_zero>("get_zero", m, {}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Matrix4x4::Equals)>("Equals", boolType, {{m, "other"}})
        .Method<static_cast<ObjectEquals>(&Matrix4x4::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Matrix4x4::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Matrix4x4::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("inverse", "get_inverse", nullptr)
        .Property("identity", "get_identity", nullptr)
        .Property("zero", "get_zero", nullptr);
}
} // namespace

void RegisterCoreMathClasses(VelmirImage* image, CoreModuleClasses& c)
{
    RegisterMathf(image, c);
    // All value types first: their members refer to each other.
    c.vector2 = CoreModuleMathAddValueType(image, "Vector2", sizeof(Vector2));
    c.vector3 = CoreModuleMathAddValueType(image, "Vector3", sizeof(Vector3));
    c.vector4 = CoreModuleMathAddValueType(image, "Vector4", sizeof(Vector4));
    c.quaternion = CoreModuleMathAddValueType(image, "Quaternion", sizeof(Quaternion));
    c.matrix4x4 = CoreModuleMathAddValueType(image, "Matrix4x4", sizeof(Matrix4x4));
    RegisterVector2(c);
    RegisterVector3(c);
    RegisterVector4(c);
    RegisterQuaternion(c);
    RegisterMatrix4x4(c);
}
} // namespace KorvaEngine
