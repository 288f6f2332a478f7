// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The "KorvaEngine.CoreModule.dll" loader's piece for the binding metadata attributes and BindingsFormat.
#include "Managed/KorvaEngine/CoreModule/BindingAttributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
using namespace Bindings;

constexpr char kBindingsNamespace[] = "KorvaEngine.Bindings";

VelmirClass* AddBindingAttribute(VelmirImage* image, const char* name, uint32_t size, VelmirClass* parent = nullptr,
                                 bool sealed = true)
{
    return VelmirImageAddClass(image, {.nameSpace = kBindingsNamespace,
                                       .name = name,
                                       .parent = parent != nullptr ? parent : VelmirGetBaseClasses().attribute,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | (sealed ? kVelmirTypeAttributeSealed : 0u)});
}
} // namespace

void RegisterCoreBindingAttributeClasses(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* objects = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));

    VelmirClassBuilder(AddBindingAttribute(image, "BindingHeaderAttribute", sizeof(BindingHeaderAttribute)))
        .Field("header", stringType, &BindingHeaderAttribute::header)
        .Method<&BindingHeaderAttribute::Construct>(".ctor", voidType, {{stringType, "header"}}, kCoreConstructor);

    using M = BindingMethodAttribute;
    VelmirClass* method = AddBindingAttribute(image, "BindingMethodAttribute", sizeof(M), nullptr, false);
    VelmirClassBuilder(method)
        .Field("name", stringType, &M::name)
        .Field("threadSafe", boolType, &M::threadSafe)
        .Field("freeFunction", boolType, &M::freeFunction)
        .Field("throws", boolType, &M::throws)
        .Field("explicitThis", boolType, &M::explicitThis)
        .Method<static_cast<void (M::*)()>(&M::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<void (M::*)(VelmirString*)>(&M::Construct)>(".ctor", voidType, {{stringType, "name"}},
                                                                        kCoreConstructor)
        .Method<static_cast<void (M::*)(VelmirString*, bool)>(&M::Construct)>(
            ".ctor", voidType, {{stringType, "name"}, {boolType, "isFreeFunction"}}, kCoreConstructor)
        .Method<static_cast<void (M::*)(VelmirString*, bool, bool)>(&M::Construct)>(
            ".ctor", voidType, {{stringType, "name"}, {boolType, "isFreeFunction"}, {boolType, "isThreadSafe"}}, kCoreConstructor)
        .Method<&M::set_name>("set_name", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&M::set_threadSafe>("set_threadSafe", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&M::set_freeFunction>("set_freeFunction", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&M::set_throws>("set_throws", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&M::set_explicitThis>("set_explicitThis", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("name", nullptr, "set_name")
        .Property("threadSafe", nullptr, "set_threadSafe")
        .Property("freeFunction", nullptr, "set_freeFunction")
        .Property("throws", nullptr, "set_throws")
        .Property("explicitThis", nullptr, "set_explicitThis");

    using F = BindingFreeFunctionAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingFreeFunctionAttribute", sizeof(F), method))
        .Method<static_cast<void (F::*)()>(&F::ConstructFree)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<void (F::*)(VelmirString*)>(&F::ConstructFree)>(".ctor", voidType, {{stringType, "name"}},
                                                                            kCoreConstructor)
        .Method<static_cast<void (F::*)(VelmirString*, bool)>(&F::ConstructFree)>(
            ".ctor", voidType, {{stringType, "name"}, {boolType, "isThreadSafe"}}, kCoreConstructor);

    using P = BindingPropertyAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingPropertyAttribute", sizeof(P), method))
        .Field("targetKind", int32Type, &P::targetKind)
        .Method<static_cast<void (P::*)(VelmirString*)>(&P::ConstructProperty)>(".ctor", voidType, {{stringType, "name"}},
                                                                                kCoreConstructor)
        .Method<static_cast<void (P::*)(VelmirString*, bool, int32_t)>(&P::ConstructProperty)>(
            ".ctor", voidType, {{stringType, "name"}, {boolType, "isFreeFunction"}, {int32Type, "targetKind"}}, kCoreConstructor)
        .Method<&P::set_targetKind>("set_targetKind", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Property("targetKind", nullptr, "set_targetKind");

    VelmirClassBuilder(AddBindingAttribute(image, "BindingNameAttribute", sizeof(BindingNameAttribute)))
        .Field("name", stringType, &BindingNameAttribute::name)
        .Method<&BindingNameAttribute::Construct>(".ctor", voidType, {{stringType, "name"}}, kCoreConstructor);

    using C = BindingConditionalAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingConditionalAttribute", sizeof(C)))
        .Field("condition", stringType, &C::condition)
        .Field("enabled", boolType, &C::enabled)
        .Method<&C::Construct>(".ctor", voidType, {{stringType, "condition"}}, kCoreConstructor)
        .Method<&C::set_condition>("set_condition", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&C::set_enabled>("set_enabled", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("condition", nullptr, "set_condition")
        .Property("enabled", nullptr, "set_enabled");

    using T = BindingTypeAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingTypeAttribute", sizeof(T)))
        .Field("header", stringType, &T::header)
        .Field("kind", int32Type, &T::kind)
        .Method<static_cast<void (T::*)()>(&T::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<void (T::*)(int32_t)>(&T::Construct)>(".ctor", voidType, {{int32Type, "kind"}}, kCoreConstructor)
        .Method<static_cast<void (T::*)(VelmirString*)>(&T::Construct)>(".ctor", voidType, {{stringType, "header"}},
                                                                        kCoreConstructor)
        .Method<&T::set_header>("set_header", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&T::set_kind>("set_kind", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Property("header", nullptr, "set_header")
        .Property("kind", nullptr, "set_kind");

    VelmirClassBuilder(AddBindingAttribute(image, "BindingClassAttribute", sizeof(BindingClassAttribute)))
        .Field("name", stringType, &BindingClassAttribute::name)
        .Field("qualifiedName", stringType, &BindingClassAttribute::qualifiedName)
        .Method<&BindingClassAttribute::Construct>(".ctor", voidType, {{stringType, "name"}}, kCoreConstructor);

    using S = BindingStaticAccessorAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingStaticAccessorAttribute", sizeof(S)))
        .Field("name", stringType, &S::name)
        .Field("kind", int32Type, &S::kind)
        .Method<&S::Construct>(".ctor", voidType, {{stringType, "name"}, {int32Type, "kind"}}, kCoreConstructor)
        .Method<&S::set_name>("set_name", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&S::set_kind>("set_kind", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Property("name", nullptr, "set_name")
        .Property("kind", nullptr, "set_kind");

    VelmirClassBuilder(AddBindingAttribute(image, "BindingMarshalAttribute", sizeof(BindingMarshalAttribute)))
        .Field("name", stringType, &BindingMarshalAttribute::name)
        .Field("kind", int32Type, &BindingMarshalAttribute::kind)
        .Method<&BindingMarshalAttribute::Construct>(".ctor", voidType, {{int32Type, "kind"}, {stringType, "name"}},
                                                     kCoreConstructor);

    VelmirClassBuilder(AddBindingAttribute(image, "BindingAssetAttribute", sizeof(BindingAssetAttribute)))
        .Field("name", stringType, &BindingAssetAttribute::name)
        .Field("argument", objectType, &BindingAssetAttribute::argument)
        .Method<&BindingAssetAttribute::Construct>(".ctor", voidType, {{stringType, "name"}, {objectType, "argument"}},
                                                   kCoreConstructor);

    VelmirClassBuilder(AddBindingAttribute(image, "BindingPairAttribute", sizeof(BindingPairAttribute)))
        .Field("first", stringType, &BindingPairAttribute::first)
        .Field("second", stringType, &BindingPairAttribute::second)
        .Method<&BindingPairAttribute::Construct>(".ctor", voidType, {{stringType, "first"}, {stringType, "second"}},
                                                  kCoreConstructor);

    using U = BindingUsageAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingUsageAttribute", sizeof(U)))
        .Field("required", boolType, &U::required)
        .Field("exposed", boolType, &U::exposed)
        .Method<&U::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&U::set_required>("set_required", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&U::set_exposed>("set_exposed", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("required", nullptr, "set_required")
        .Property("exposed", nullptr, "set_exposed");

    using O = BindingOwnedResultAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingOwnedResultAttribute", sizeof(O)))
        .Field("owned", boolType, &O::owned)
        .Method<&O::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&O::set_owned>("set_owned", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("owned", nullptr, "set_owned");

    using L = BindingCallLevelAttribute;
    VelmirClassBuilder(AddBindingAttribute(image, "BindingCallLevelAttribute", sizeof(L)))
        .Field("level", int32Type, &L::level)
        .Method<&L::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&L::set_level>("set_level", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Property("level", nullptr, "set_level");

    VelmirClassBuilder(AddBindingAttribute(image, "BindingOmitAttribute", sizeof(BindingOmitAttribute)))
        .Method<&BindingOmitAttribute::Construct>(".ctor", voidType, {}, kCoreConstructor);

    VelmirClassBuilder(AddBindingAttribute(image, "BindingRemarkAttribute", sizeof(BindingRemarkAttribute)))
        .Method<&BindingRemarkAttribute::Construct>(".ctor", voidType, {{stringType, "remark"}}, kCoreConstructor);

    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kBindingsNamespace,
                                                   .name = "BindingsFormat",
                                                   .size = kVelmirObjectHeaderSize,
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract |
                                                            kVelmirTypeAttributeSealed}))
        .Method<&BindingsFormat::Format>("Format", stringType, {{stringType, "format"}, {objects, "args"}},
                                         kCoreMethod | kVelmirMethodAttributeStatic);
}
} // namespace KorvaEngine
