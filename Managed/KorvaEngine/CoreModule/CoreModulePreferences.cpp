// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of PlayerPrefs, PlayerPrefsException, PropertyName and KorvaLogWriter.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/KorvaLogWriter.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Adds four managed types to the image and ties their members to C++ functions: a class of static
// preference methods, an exception without members of its own, a value type built from a string or
// an integer, and a text writer with its own Write overrides. The classes are stored in the shared
// CoreModuleClasses. Their parents come from the core library and the base library, so this
// function reads nothing from that record that it has not stored itself.
void RegisterCorePreferenceClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;

    // Uses the size of VelmirException itself, so an instance has no room for fields beyond those
    // of the base exception; adding one would take a C++ struct of its own and a larger size.
    c.playerPrefsException = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                         .name = "PlayerPrefsException",
                                                         .parent = VelmirGetCorlibClass(kVelmirCorlibException),
                                                         .size = sizeof(VelmirException),
                                                         .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    // The size is the bare object header because the class has no instance fields; the methods
    // registered for it carry the static flag.
    c.playerPrefs = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                .name = "PlayerPrefs",
                                                .size = kVelmirObjectHeaderSize,
                                                .flags = kVelmirTypeAttributePublic});
    using GetWithDefault = int32_t (*)(VelmirString*, int32_t);
    using GetPlain = int32_t (*)(VelmirString*);
    // The casts bind the two-argument C++ overload to GetInt(key, defaultValue) and the other to
    // GetInt(key). The pointer types name no class because static member functions have no this.
    VelmirClassBuilder(c.playerPrefs)
        .Method<&PlayerPrefs::SetInt>("SetInt", voidType, {{stringType, "key"}, {int32Type, "value"}}, kStatic)
        .Method<static_cast<GetWithDefault>(&PlayerPrefs::GetInt)>("GetInt", int32Type,
                                                                   {{stringType, "key"}, {int32Type, "defaultValue"}}, kStatic)
        .Method<static_cast<GetPlain>(&PlayerPrefs::GetInt)>("GetInt", int32Type, {{stringType, "key"}}, kStatic)
        .Method<&PlayerPrefs::KeepDamagedCopy>("KeepDamagedCopy", voidType, {}, kStatic);

    c.propertyName = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                 .name = "PropertyName",
                                                 .kind = kVelmirClassKindValueType,
                                                 .size = sizeof(PropertyName),
                                                 .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Obtained after the class is added, because the operators, conversions and typed Equals
    // mention PropertyName itself.
    const VelmirType* propertyName = VelmirClassGetType(c.propertyName);
    using FromString = PropertyName (*)(VelmirString*);
    using FromInt = PropertyName (*)(int32_t);
    using TypedEquals = bool (PropertyName::*)(PropertyName) const;
    using ObjectEquals = bool (PropertyName::*)(VelmirObject*) const;
    // Both constructors are registered as .ctor and differ by parameter type; their C++ names are
    // distinct, so they need no cast, unlike op_Implicit and Equals. An op_Implicit marked
    // SpecialName lets a C# compiler turn a string or an int into a PropertyName without a written
    // conversion. Equals(object), GetHashCode and ToString use the override flags so that they
    // replace the System.Object versions, for example when the value is boxed.
    VelmirClassBuilder(c.propertyName)
        .Field("id", int32Type, &PropertyName::id, kVelmirFieldAttributePrivate)
        .Method<&PropertyName::ConstructFromString>(".ctor", voidType, {{stringType, "name"}}, kCoreConstructor)
        .Method<&PropertyName::ConstructFromInt>(".ctor", voidType, {{int32Type, "id"}}, kCoreConstructor)
        .Method<static_cast<FromString>(&PropertyName::op_Implicit)>("op_Implicit", propertyName, {{stringType, "name"}},
                                                                     kStatic | kVelmirMethodAttributeSpecialName)
        .Method<static_cast<FromInt>(&PropertyName::op_Implicit)>("op_Implicit", propertyName, {{int32Type, "id"}},
                                                                  kStatic | kVelmirMethodAttributeSpecialName)
        .Method<&PropertyName::op_Equality>("op_Equality", boolType, {{propertyName, "lhs"}, {propertyName, "rhs"}},
                                            kStatic | kVelmirMethodAttributeSpecialName)
        .Method<&PropertyName::op_Inequality>("op_Inequality", boolType, {{propertyName, "lhs"}, {propertyName, "rhs"}},
                                              kStatic | kVelmirMethodAttributeSpecialName)
        .Method<static_cast<TypedEquals>(&PropertyName::Equals)>("Equals", boolType, {{propertyName, "other"}})
        .Method<static_cast<ObjectEquals>(&PropertyName::Equals)>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&PropertyName::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&PropertyName::ToString>("ToString", stringType, {}, kCoreOverride);

    const VelmirType* charType = VelmirCorlibType(kVelmirCorlibChar);
    const VelmirType* charArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibChar), 1));
    // NotPublic keeps the type visible within its own assembly. The parent has to be the text
    // writer class, since the Write methods are registered as overrides.
    c.korvaLogWriter = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "KorvaLogWriter",
                                                   .parent = VelmirGetBaseClasses().textWriter,
                                                   .size = sizeof(KorvaLogWriter),
                                                   .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    // Three C++ functions with different names share the managed name Write, and the parameter
    // types decide which inherited overload each one replaces: a char, a string, or a char array
    // with index and count. Install and WriteToLog are static, so they need no writer instance.
    VelmirClassBuilder(c.korvaLogWriter)
        .Method<&KorvaLogWriter::WriteChar>("Write", voidType, {{charType, "value"}}, kCoreOverride)
        .Method<&KorvaLogWriter::WriteString>("Write", voidType, {{stringType, "s"}}, kCoreOverride)
        .Method<&KorvaLogWriter::WriteChars>("Write", voidType,
                                             {{charArray, "buffer"}, {int32Type, "index"}, {int32Type, "count"}}, kCoreOverride)
        .Method<&KorvaLogWriter::Install>("Install", voidType, {}, kStatic)
        .Method<&KorvaLogWriter::WriteToLog>("WriteToLog", voidType, {{stringType, "s"}}, kStatic);
}
} // namespace KorvaEngine
