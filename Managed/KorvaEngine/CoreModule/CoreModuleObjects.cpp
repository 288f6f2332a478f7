// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the engine object classes: KorvaException, HideFlags, Object, Component, Behaviour,
// ScriptBehaviour and ScriptableObject.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
void RegisterCoreObjectClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);

    c.korvaException = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "KorvaException",
                                                   .parent = VelmirGetCorlibClass(kVelmirCorlibException),
                                                   .size = sizeof(KorvaException),
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using ConstructWithoutMessage = void (KorvaException::*)();
    using ConstructWithMessage = void (KorvaException::*)(VelmirString*);
    VelmirClassBuilder(c.korvaException)
        .Method<static_cast<ConstructWithoutMessage>(&KorvaException::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<ConstructWithMessage>(&KorvaException::Construct)>(".ctor", voidType, {{stringType, "message"}},
                                                                               kCoreConstructor);

    c.hideFlags = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "HideFlags", .kind = kVelmirClassKindEnum});
    const VelmirType* hideFlagsType = VelmirClassGetType(c.hideFlags);

    c.object = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                           .name = "Object",
                                           .size = sizeof(Object),
                                           .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    const VelmirType* engineObjectType = VelmirClassGetType(c.object);
    using DestroyDelayed = void (*)(Object*, float);
    using DestroyNow = void (*)(Object*);
    using DestroyImmediateFlag = void (*)(Object*, bool);
    VelmirClassBuilder(c.object)
        .Field("m_CachedPtr", intPtrType, &Object::m_CachedPtr, kVelmirFieldAttributePrivate)
        .Method<&Object::CompareEngineObjects>("CompareEngineObjects", boolType,
                                               {{engineObjectType, "lhs"}, {engineObjectType, "rhs"}})
        .Method<&Object::HasLiveNativeObject>("HasLiveNativeObject", boolType, {{engineObjectType, "o"}})
        .Method<&Object::op_Equality>("op_Equality", boolType, {{engineObjectType, "x"}, {engineObjectType, "y"}},
                                      kCoreSpecialMethod)
        .Method<&Object::op_Inequality>("op_Inequality", boolType, {{engineObjectType, "x"}, {engineObjectType, "y"}},
                                        kCoreSpecialMethod)
        .Method<&Object::op_Implicit>("op_Implicit", boolType, {{engineObjectType, "exists"}}, kCoreSpecialMethod)
        .Method<&Object::Equals>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Method<&Object::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Object::GetCachedPtr>("GetCachedPtr", intPtrType, {})
        .Method<&Object::get_name>("get_name", stringType, {}, kCoreSpecialMethod)
        .Method<&Object::set_name>("set_name", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&Object::set_hideFlags>("set_hideFlags", voidType, {{hideFlagsType, "value"}}, kCoreSpecialMethod)
        .Method<&Object::ToString>("ToString", stringType, {}, kCoreOverride)
        .Method<&Object::Instantiate>("Instantiate", engineObjectType, {{engineObjectType, "original"}})
        .Method<static_cast<DestroyDelayed>(&Object::Destroy)>("Destroy", voidType, {{engineObjectType, "obj"}, {floatType, "t"}})
        .Method<static_cast<DestroyNow>(&Object::Destroy)>("Destroy", voidType, {{engineObjectType, "obj"}})
        .Method<static_cast<DestroyImmediateFlag>(&Object::DestroyImmediate)>(
            "DestroyImmediate", voidType, {{engineObjectType, "obj"}, {boolType, "allowDestroyingAssets"}})
        .Method<static_cast<DestroyNow>(&Object::DestroyImmediate)>("DestroyImmediate", voidType, {{engineObjectType, "obj"}})
        .Method<&Object::DontDestroyOnLoad>("DontDestroyOnLoad", voidType, {{engineObjectType, "target"}})
        .Method<&Object::FindObjectFromInstanceID>("FindObjectFromInstanceID", engineObjectType, {{int32Type, "instanceID"}})
        .Property("name", "get_name", "set_name")
        .Property("hideFlags", nullptr, "set_hideFlags");

    c.component = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Component", .parent = c.object, .size = sizeof(Component)});
    c.behaviour = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Behaviour", .parent = c.component, .size = sizeof(Behaviour)});
    c.scriptBehaviour = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptBehaviour", .parent = c.behaviour, .size = sizeof(ScriptBehaviour)});
    // The coroutine operations take and return types of the coroutine machinery and are registered with it.
    using IsInvokingAll = bool (ScriptBehaviour::*)();
    using IsInvokingName = bool (ScriptBehaviour::*)(VelmirString*);
    using CancelAll = void (ScriptBehaviour::*)();
    using CancelName = void (ScriptBehaviour::*)(VelmirString*);
    using StopByName = void (ScriptBehaviour::*)(VelmirString*);
    VelmirClassBuilder(c.scriptBehaviour)
        .Method<static_cast<IsInvokingAll>(&ScriptBehaviour::IsInvoking)>("IsInvoking", boolType, {})
        .Method<static_cast<IsInvokingName>(&ScriptBehaviour::IsInvoking)>("IsInvoking", boolType, {{stringType, "methodName"}})
        .Method<static_cast<CancelAll>(&ScriptBehaviour::CancelInvoke)>("CancelInvoke", voidType, {})
        .Method<static_cast<CancelName>(&ScriptBehaviour::CancelInvoke)>("CancelInvoke", voidType, {{stringType, "methodName"}})
        .Method<&ScriptBehaviour::Invoke>("Invoke", voidType, {{stringType, "methodName"}, {floatType, "time"}})
        .Method<&ScriptBehaviour::InvokeRepeating>("InvokeRepeating", voidType,
                                                   {{stringType, "methodName"}, {floatType, "time"}, {floatType, "repeatRate"}})
        .Method<static_cast<StopByName>(&ScriptBehaviour::StopCoroutine)>("StopCoroutine", voidType, {{stringType, "methodName"}})
        .Method<&ScriptBehaviour::StopAllCoroutines>("StopAllCoroutines", voidType, {})
        .Method<&ScriptBehaviour::get_useGUILayout>("get_useGUILayout", boolType, {}, kCoreSpecialMethod)
        .Method<&ScriptBehaviour::set_useGUILayout>("set_useGUILayout", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&ScriptBehaviour::GetScriptClassName>("GetScriptClassName", stringType, {})
        .Method<&ScriptBehaviour::IsObjectScriptBehaviour>("IsObjectScriptBehaviour", boolType, {{engineObjectType, "obj"}})
        .Property("useGUILayout", "get_useGUILayout", "set_useGUILayout");

    c.scriptableObject = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "ScriptableObject",
                                                     .parent = c.object,
                                                     .size = sizeof(ScriptableObject),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(c.scriptableObject).Method<&ScriptableObject::Construct>(".ctor", voidType, {}, kCoreConstructor);
}
} // namespace KorvaEngine
