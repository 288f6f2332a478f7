// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Rect, RectOffset, RangeInt, LayerMask, Ray, Plane, Random, Bounds, Color and Color32.
#include "Managed/KorvaEngine/CoreModule/Bounds.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/LayerMask.h"
#include "Managed/KorvaEngine/CoreModule/Plane.h"
#include "Managed/KorvaEngine/CoreModule/Random.h"
#include "Managed/KorvaEngine/CoreModule/RangeInt.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Describes the engine's geometry, colour, layer mask and random types to the Velmir runtime,
// tying managed names and signatures to native C++ members. RegisterCoreGeometryClasses drives the
// work in two steps: it adds the value type classes to the image, then calls one helper per type
// or group to attach fields, methods and properties through VelmirClassBuilder. The helpers share
// CoreModuleClasses, which carries the class handles between them, and CommonTypes, which carries
// the base library types. The Vector2, Vector3 and Vector4 handles are read here but not created,
// so they must be in place before the entry point runs.
constexpr uint32_t kValueTypeFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable;

// Creates an empty class and returns its handle; members are attached later by a Register
// function. Splitting the two lets a signature name a type whose own members are not registered
// yet. The caller passes sizeof of the C++ struct, so the size the runtime is told follows the
// native layout when a field is added or removed.
VelmirClass* AddValueType(VelmirImage* image, const char* name, uint32_t size)
{
    // Designated initializers must follow the declaration order of the description struct, and a
    // member left out takes its default. The kind is therefore spelled out here, while the
    // reference classes below omit it.
    return VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = name, .kind = kVelmirClassKindValueType, .size = size, .flags = kValueTypeFlags});
}

// Base library types that the signatures below use repeatedly. The default member initializers do
// the lookups, so constructing this struct is what queries the base library, which must be usable
// by then. It is built as a local on each registration pass and handed on by const reference, so
// no type pointer is kept in static storage between passes.
struct CommonTypes
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* byteType = VelmirCorlibType(kVelmirCorlibByte);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    // Single is the .NET name for the 32-bit float, which is why it pairs with C++ float members
    // such as Rect::m_XMin.
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // Pointer-sized integer type, used where a managed signature has to carry a raw native
    // pointer, as RectOffset does for m_Ptr.
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
};

// Attaches members to the Rect class, whose handle must already be in c.rect. The aliases at the
// top exist to select overloads: the address of an overloaded member function names no single
// function, so a static_cast to one alias picks the one to bind.
void RegisterRect(const CommonTypes& t, CoreModuleClasses& c)
{
    // Rect appears in its own signatures, for example as the parameter of Overlaps and the result
    // of get_zero, so its type is needed before its first method is added.
    const VelmirType* rect = VelmirClassGetType(c.rect);
    // Position, min, max, center and size are exposed as Vector2, so the Vector2 class has to
    // exist before this call.
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    using TypedEquals = bool (Rect::*)(Rect) const;
    using ObjectEquals = bool (Rect::*)(VelmirObject*) const;
    using OverlapsPlain = bool (Rect::*)(Rect) const;
    using OverlapsInverse = bool (Rect::*)(Rect, bool) const;
    // A property finds its accessors by name: "x" is joined to the methods registered as "get_x"
    // and "set_x". The C++ compiler cannot check that these strings agree, so rename both places
    // together. A nullptr setter makes a property read-only; here x, y, width and height are
    // writable and the other ten are not. Overlaps is registered twice under one managed name,
    // with one parameter and with two, and callers are matched by parameter list. Of the two
    // Equals entries, the one taking an object carries kCoreOverride, since that is the signature
    // System.Object declares.
    VelmirClassBuilder(c.rect)
        .Field("m_XMin", t.floatType, &Rect::m_XMin, kVelmirFieldAttributePrivate)
        .Field("m_YMin", t.floatType, &Rect::m_YMin, kVelmirFieldAttributePrivate)
        .Field("m_Width", t.floatType, &Rect::m_Width, kVelmirFieldAttributePrivate)
        .Field("m_Height", t.floatType, &Rect::m_Height, kVelmirFieldAttributePrivate)
        .Method<&Rect::get_zero>("get_zero", rect, {}, kCoreSpecialMethod)
        .Method<&Rect::get_x>("get_x", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::set_x>("set_x", t.voidType, {{t.floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rect::get_y>("get_y", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::set_y>("set_y", t.voidType, {{t.floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rect::get_width>("get_width", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::set_width>("set_width", t.voidType, {{t.floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rect::get_height>("get_height", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::set_height>("set_height", t.voidType, {{t.floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Rect::get_position>("get_position", v2, {}, kCoreSpecialMethod)
        .Method<&Rect::get_min>("get_min", v2, {}, kCoreSpecialMethod)
        .Method<&Rect::get_max>("get_max", v2, {}, kCoreSpecialMethod)
        .Method<&Rect::get_xMin>("get_xMin", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::get_yMin>("get_yMin", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::get_xMax>("get_xMax", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::get_yMax>("get_yMax", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Rect::get_center>("get_center", v2, {}, kCoreSpecialMethod)
        .Method<&Rect::get_size>("get_size", v2, {}, kCoreSpecialMethod)
        .Method<&Rect::Contains>("Contains", t.boolType, {{v2, "point"}})
        .Method<&Rect::OrderMinMax>("OrderMinMax", rect, {{rect, "rect"}},
                                    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<OverlapsPlain>(&Rect::Overlaps)>("Overlaps", t.boolType, {{rect, "other"}})
        .Method<static_cast<OverlapsInverse>(&Rect::Overlaps)>("Overlaps", t.boolType,
                                                               {{rect, "other"}, {t.boolType, "allowInverse"}})
        .Method<&Rect::op_Equality>("op_Equality", t.boolType, {{rect, "lhs"}, {rect, "rhs"}}, kCoreSpecialMethod)
        .Method<&Rect::op_Inequality>("op_Inequality", t.boolType, {{rect, "lhs"}, {rect, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Rect::Equals)>("Equals", t.boolType, {{rect, "other"}})
        .Method<static_cast<ObjectEquals>(&Rect::Equals)>("Equals", t.boolType, {{t.objectType, "other"}}, kCoreOverride)
        .Method<&Rect::GetHashCode>("GetHashCode", t.int32Type, {}, kCoreOverride)
        .Method<&Rect::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("zero", "get_zero", nullptr)
        .Property("x", "get_x", "set_x")
        .Property("y", "get_y", "set_y")
        .Property("width", "get_width", "set_width")
        .Property("height", "get_height", "set_height")
        .Property("position", "get_position", nullptr)
        .Property("min", "get_min", nullptr)
        .Property("max", "get_max", nullptr)
        .Property("xMin", "get_xMin", nullptr)
        .Property("yMin", "get_yMin", nullptr)
        .Property("xMax", "get_xMax", nullptr)
        .Property("yMax", "get_yMax", nullptr)
        .Property("center", "get_center", nullptr)
        .Property("size", "get_size", nullptr);
}

// Creates and fills RectOffset in one go. That is possible because no other signature registered
// here mentions the type, so its handle is not needed earlier. It takes the image for this reason,
// unlike RegisterRect.
void RegisterRectOffset(const CommonTypes& t, VelmirImage* image, CoreModuleClasses& c)
{
    // RectOffset is a reference type: it does not go through AddValueType, leaves the kind at its
    // default and is not marked sealed. The handle must be stored before the builder below reads
    // it.
    c.rectOffset = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                               .name = "RectOffset",
                                               .size = sizeof(RectOffset),
                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using ConstructOwned = void (RectOffset::*)();
    using ConstructShared = void (RectOffset::*)(VelmirObject*, void*);
    // Two constructors share the name ".ctor": one without parameters, and one taking a style
    // object and a native pointer, in that order. The casts tell them apart. The offsets
    // themselves have no fields; left, right, top and bottom are reached through accessors, while
    // the instance stores m_Ptr and m_SourceStyle. Finalize is attached through Finalizer instead
    // of as an ordinary method, so it runs through the runtime's finalization and not by a managed
    // call to a listed name. The horizontal and vertical properties have no setter.
    VelmirClassBuilder(c.rectOffset)
        .Field("m_Ptr", t.intPtrType, &RectOffset::m_Ptr, kVelmirFieldAttributePrivate)
        .Field("m_SourceStyle", t.objectType, &RectOffset::m_SourceStyle, kVelmirFieldAttributePrivate)
        .Method<static_cast<ConstructOwned>(&RectOffset::Construct)>(".ctor", t.voidType, {}, kCoreConstructor)
        .Method<static_cast<ConstructShared>(&RectOffset::Construct)>(
            ".ctor", t.voidType, {{t.objectType, "sourceStyle"}, {t.intPtrType, "source"}}, kCoreConstructor)
        .Method<&RectOffset::get_left>("get_left", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::set_left>("set_left", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&RectOffset::get_right>("get_right", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::set_right>("set_right", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&RectOffset::get_top>("get_top", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::set_top>("set_top", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&RectOffset::get_bottom>("get_bottom", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::set_bottom>("set_bottom", t.voidType, {{t.int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&RectOffset::get_horizontal>("get_horizontal", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::get_vertical>("get_vertical", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&RectOffset::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("left", "get_left", "set_left")
        .Property("right", "get_right", "set_right")
        .Property("top", "get_top", "set_top")
        .Property("bottom", "get_bottom", "set_bottom")
        .Property("horizontal", "get_horizontal", nullptr)
        .Property("vertical", "get_vertical", nullptr)
        .Finalizer(&RectOffset::Finalize);
}

// Ray and Plane are registered together because Plane.Raycast takes a Ray. Both classes, and
// Vector3, must already have handles; the order of the two builder chains does not matter for that
// lookup.
void RegisterRayAndPlane(const CommonTypes& t, CoreModuleClasses& c)
{
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    // Needed for the Raycast signature of Plane further down; the members of Ray itself do not
    // mention this type.
    const VelmirType* ray = VelmirClassGetType(c.ray);
    // Origin and direction are private fields with getters but no setters, so managed code
    // supplies them through the two-argument constructor.
    VelmirClassBuilder(c.ray)
        .Field("m_Origin", v3, &Ray::m_Origin, kVelmirFieldAttributePrivate)
        .Field("m_Direction", v3, &Ray::m_Direction, kVelmirFieldAttributePrivate)
        .Method<&Ray::Construct>(".ctor", t.voidType, {{v3, "origin"}, {v3, "direction"}}, kCoreConstructor)
        .Method<&Ray::get_origin>("get_origin", v3, {}, kCoreSpecialMethod)
        .Method<&Ray::get_direction>("get_direction", v3, {}, kCoreSpecialMethod)
        .Method<&Ray::GetPoint>("GetPoint", v3, {{t.floatType, "distance"}})
        .Method<&Ray::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("origin", "get_origin", nullptr)
        .Property("direction", "get_direction", nullptr);

    // Raycast gives back two results: a bool as the return value and a float through "enter". The
    // latter must be declared as a by-reference Single, otherwise the managed caller would pass a
    // value where the native side expects an address. The by-reference type is derived from the
    // class, not from a type, which is why t.floatType is not used there.
    VelmirClassBuilder(c.plane)
        .Field("m_Normal", v3, &Plane::m_Normal, kVelmirFieldAttributePrivate)
        .Field("m_Distance", t.floatType, &Plane::m_Distance, kVelmirFieldAttributePrivate)
        .Method<&Plane::Construct>(".ctor", t.voidType, {{v3, "inNormal"}, {v3, "inPoint"}}, kCoreConstructor)
        .Method<&Plane::get_normal>("get_normal", v3, {}, kCoreSpecialMethod)
        .Method<&Plane::get_distance>("get_distance", t.floatType, {}, kCoreSpecialMethod)
        .Method<&Plane::Raycast>("Raycast", t.boolType,
                                 {{ray, "ray"}, {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibSingle)), "enter"}})
        .Method<&Plane::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("normal", "get_normal", nullptr)
        .Property("distance", "get_distance", nullptr);
}

// RangeInt and LayerMask were created by the entry point and just receive members here. Random is
// both created and filled here, and is what the image parameter is for.
void RegisterSmallTypes(const CommonTypes& t, VelmirImage* image, CoreModuleClasses& c)
{
    // The fields carry no private flag and keep the builder's default attributes, unlike the m_
    // fields of the other types. Start and length are the stored values; end has a getter and no
    // field, so it cannot be assigned.
    VelmirClassBuilder(c.rangeInt)
        .Field("start", t.int32Type, &RangeInt::start)
        .Field("length", t.int32Type, &RangeInt::length)
        .Method<&RangeInt::Construct>(".ctor", t.voidType, {{t.int32Type, "start"}, {t.int32Type, "length"}}, kCoreConstructor)
        .Method<&RangeInt::get_end>("get_end", t.int32Type, {}, kCoreSpecialMethod)
        .Property("end", "get_end", nullptr);

    // Both conversions below mention LayerMask, one as parameter and one as result, so the type is
    // fetched before the chain starts.
    const VelmirType* layerMask = VelmirClassGetType(c.layerMask);
    using ToInt = int32_t (*)(LayerMask);
    using FromInt = LayerMask (*)(int32_t);
    // The two op_Implicit entries are the conversions in either direction: LayerMask to int, then
    // int to LayerMask. They share a C++ name as well as a managed one, so each needs its cast.
    // Swapping the casts without swapping the signatures would bind a function to the wrong
    // parameter and return types.
    VelmirClassBuilder(c.layerMask)
        .Field("m_Mask", t.int32Type, &LayerMask::m_Mask, kVelmirFieldAttributePrivate)
        .Method<&LayerMask::get_value>("get_value", t.int32Type, {}, kCoreSpecialMethod)
        .Method<static_cast<ToInt>(&LayerMask::op_Implicit)>("op_Implicit", t.int32Type, {{layerMask, "mask"}},
                                                             kCoreSpecialMethod)
        .Method<static_cast<FromInt>(&LayerMask::op_Implicit)>("op_Implicit", layerMask, {{t.int32Type, "intVal"}},
                                                               kCoreSpecialMethod)
        .Property("value", "get_value", nullptr);

    // Abstract together with sealed is how .NET metadata expresses a static class: it can be
    // neither instantiated nor derived from. With no instance fields to hold, its size is just the
    // object header.
    c.random = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "Random",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using RangeFloat = float (*)(float, float);
    using RangeInt32 = int32_t (*)(int32_t, int32_t);
    // The float and int versions of Range differ in parameter types as well as in result, so a
    // managed call with two ints resolves to the int version and one with two floats to the float
    // version. Each cast must agree with the types listed beside it.
    VelmirClassBuilder(c.random)
        .Method<static_cast<RangeFloat>(&Random::Range)>("Range", t.floatType, {{t.floatType, "min"}, {t.floatType, "max"}})
        .Method<static_cast<RangeInt32>(&Random::Range)>("Range", t.int32Type, {{t.int32Type, "min"}, {t.int32Type, "max"}})
        .Method<&Random::get_value>("get_value", t.floatType, {}, kCoreSpecialMethod)
        .Property("value", "get_value", nullptr);
}

// Attaches members to Bounds, using Vector3 for nearly the whole signature set. The class stores a
// center and extents, yet the constructor takes a center and a size, so size, min and max are
// served by accessors and not by fields of their own.
void RegisterBounds(const CommonTypes& t, CoreModuleClasses& c)
{
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* bounds = VelmirClassGetType(c.bounds);
    using TypedEquals = bool (Bounds::*)(Bounds) const;
    using ObjectEquals = bool (Bounds::*)(VelmirObject*) const;
    // Center and size can be assigned one at a time. Min and max are read-only as properties;
    // SetMinMax takes the pair in a single call. Private fields are still registered, under their
    // C++ names, so the runtime's metadata describes the whole stored state.
    VelmirClassBuilder(c.bounds)
        .Field("m_Center", v3, &Bounds::m_Center, kVelmirFieldAttributePrivate)
        .Field("m_Extents", v3, &Bounds::m_Extents, kVelmirFieldAttributePrivate)
        .Method<&Bounds::Construct>(".ctor", t.voidType, {{v3, "center"}, {v3, "size"}}, kCoreConstructor)
        .Method<&Bounds::get_center>("get_center", v3, {}, kCoreSpecialMethod)
        .Method<&Bounds::set_center>("set_center", t.voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Bounds::get_size>("get_size", v3, {}, kCoreSpecialMethod)
        .Method<&Bounds::set_size>("set_size", t.voidType, {{v3, "value"}}, kCoreSpecialMethod)
        .Method<&Bounds::get_min>("get_min", v3, {}, kCoreSpecialMethod)
        .Method<&Bounds::get_max>("get_max", v3, {}, kCoreSpecialMethod)
        .Method<&Bounds::SetMinMax>("SetMinMax", t.voidType, {{v3, "min"}, {v3, "max"}})
        .Method<&Bounds::Encapsulate>("Encapsulate", t.voidType, {{v3, "point"}})
        .Method<&Bounds::op_Equality>("op_Equality", t.boolType, {{bounds, "lhs"}, {bounds, "rhs"}}, kCoreSpecialMethod)
        .Method<&Bounds::op_Inequality>("op_Inequality", t.boolType, {{bounds, "lhs"}, {bounds, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Bounds::Equals)>("Equals", t.boolType, {{bounds, "other"}})
        .Method<static_cast<ObjectEquals>(&Bounds::Equals)>("Equals", t.boolType, {{t.objectType, "other"}}, kCoreOverride)
        .Method<&Bounds::GetHashCode>("GetHashCode", t.int32Type, {}, kCoreOverride)
        .Method<&Bounds::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("center", "get_center", "set_center")
        .Property("size", "get_size", "set_size")
        .Property("min", "get_min", nullptr)
        .Property("max", "get_max", nullptr);
}

// Color and Color32 are handled together because the conversions between them mention both. Color
// also converts to and from Vector4, so that handle must be set before this runs.
void RegisterColors(const CommonTypes& t, CoreModuleClasses& c)
{
    const VelmirType* color = VelmirClassGetType(c.color);
    const VelmirType* color32 = VelmirClassGetType(c.color32);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    using TypedEquals = bool (Color::*)(Color) const;
    using ObjectEquals = bool (Color::*)(VelmirObject*) const;
    using ToVector4 = Vector4 (*)(Color);
    using FromVector4 = Color (*)(Vector4);
    // The channels are plain float fields, not properties; white, black and clear are read-only
    // properties backed by getters. The op_Implicit pair covers Color to Vector4 and back.
    // Conversions to Color32 are not listed here, since Color32 owns them. op_Multiply is
    // registered with the color first and the float second, so that operand order is the one
    // managed code can use.
    VelmirClassBuilder(c.color)
        .Field("r", t.floatType, &Color::r)
        .Field("g", t.floatType, &Color::g)
        .Field("b", t.floatType, &Color::b)
        .Field("a", t.floatType, &Color::a)
        .Method<&Color::get_white>("get_white", color, {}, kCoreSpecialMethod)
        .Method<&Color::get_black>("get_black", color, {}, kCoreSpecialMethod)
        .Method<&Color::get_clear>("get_clear", color, {}, kCoreSpecialMethod)
        .Method<&Color::op_Multiply>("op_Multiply", color, {{color, "a"}, {t.floatType, "b"}}, kCoreSpecialMethod)
        .Method<&Color::Lerp>("Lerp", color, {{color, "a"}, {color, "b"}, {t.floatType, "t"}})
        .Method<static_cast<ToVector4>(&Color::op_Implicit)>("op_Implicit", v4, {{color, "c"}}, kCoreSpecialMethod)
        .Method<static_cast<FromVector4>(&Color::op_Implicit)>("op_Implicit", color, {{v4, "v"}}, kCoreSpecialMethod)
        .Method<&Color::op_Equality>("op_Equality", t.boolType, {{color, "lhs"}, {color, "rhs"}}, kCoreSpecialMethod)
        .Method<&Color::op_Inequality>("op_Inequality", t.boolType, {{color, "lhs"}, {color, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&Color::Equals)>("Equals", t.boolType, {{color, "other"}})
        .Method<static_cast<ObjectEquals>(&Color::Equals)>("Equals", t.boolType, {{t.objectType, "other"}}, kCoreOverride)
        .Method<&Color::GetHashCode>("GetHashCode", t.int32Type, {}, kCoreOverride)
        .Method<&Color::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("white", "get_white", nullptr)
        .Property("black", "get_black", nullptr)
        .Property("clear", "get_clear", nullptr);

    using FromColor = Color32 (*)(Color);
    using ToColor = Color (*)(Color32);
    // Channels here are bytes, against floats in Color, so the two types cannot share storage and
    // must be converted. Both directions are registered on Color32: FromColor takes a Color and
    // yields a Color32, and ToColor does the reverse.
    VelmirClassBuilder(c.color32)
        .Field("r", t.byteType, &Color32::r)
        .Field("g", t.byteType, &Color32::g)
        .Field("b", t.byteType, &Color32::b)
        .Field("a", t.byteType, &Color32::a)
        .Method<static_cast<FromColor>(&Color32::op_Implicit)>("op_Implicit", color32, {{color, "c"}}, kCoreSpecialMethod)
        .Method<static_cast<ToColor>(&Color32::op_Implicit)>("op_Implicit", color, {{color32, "c"}}, kCoreSpecialMethod)
        .Method<&Color32::ToString>("ToString", t.stringType, {}, kCoreOverride);
}
} // namespace

// Entry point for this group. The value type handles are created first because the Register
// functions turn them into types straight away: Plane needs Ray, Color32 needs Color, and Rect,
// LayerMask and Bounds need themselves. Running a Register function earlier would make it read a
// handle that this pass has not set.
void RegisterCoreGeometryClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const CommonTypes types;
    // These calls do not look at one another's handles, so a new value type can be added at any
    // point in the block. Its sizeof argument has to name the same struct as its string.
    c.rect = AddValueType(image, "Rect", sizeof(Rect));
    c.rangeInt = AddValueType(image, "RangeInt", sizeof(RangeInt));
    c.layerMask = AddValueType(image, "LayerMask", sizeof(LayerMask));
    c.ray = AddValueType(image, "Ray", sizeof(Ray));
    c.plane = AddValueType(image, "Plane", sizeof(Plane));
    c.bounds = AddValueType(image, "Bounds", sizeof(Bounds));
    c.color = AddValueType(image, "Color", sizeof(Color));
    c.color32 = AddValueType(image, "Color32", sizeof(Color32));
    // From here on the handles above are complete. Each helper reads those handles, the vector
    // handles, or one it creates itself, so no helper relies on another having run before it.
    RegisterRect(types, c);
    RegisterRectOffset(types, image, c);
    RegisterRayAndPlane(types, c);
    RegisterSmallTypes(types, image, c);
    RegisterBounds(types, c);
    RegisterColors(types, c);
}
} // namespace KorvaEngine
