// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of GameObject, SendMessageOptions, the members of Component and Behaviour,
// ScriptableObject.CreateInstance, and of KorvaEngine.SceneManagement (Scene, LoadSceneMode, SceneManager) and
// Resources.
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Describes game objects, scenes and resource loading to the runtime, and adds members to
// component classes that c already holds. It is one straight pass: a class is created, its type is
// taken, and later signatures use that type, so the order of steps matters. The C++ functions are
// bound as template arguments, while the names and types beside them form the signature that
// scripts see. The scene classes left in c are then used by RegisterCoreEventClasses, which has to
// run afterwards.
constexpr uint32_t kGameObjectValueTypeFlags =
    kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable;
// Has the same value as kCoreMethod and adds no bit of its own; it serves to show at the point of
// use which entries are static.
constexpr uint32_t kStaticMethod = kCoreMethod; // static methods take their flag from the C++ function
} // namespace

// Expects object, component, transform, behaviour, scriptableObject and asyncOperation to be set
// in c. It sets sendMessageOptions, gameObject, loadSceneMode, scene, sceneManager and resources.
void RegisterCoreGameObjectClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    VelmirClass* typeClass = VelmirGetCorlibClass(kVelmirCorlibType);
    const VelmirType* typeType = VelmirClassGetType(typeClass);
    // A one-dimensional array of Type, for the constructor that receives its components as types.
    const VelmirType* typeArrayType = VelmirClassGetType(VelmirArrayClassGet(typeClass, 1));
    const VelmirType* arrayType = VelmirCorlibType(kVelmirCorlibArray);
    const VelmirType* engineObjectType = VelmirClassGetType(c.object);
    const VelmirType* componentType = VelmirClassGetType(c.component);
    const VelmirType* transformType = VelmirClassGetType(c.transform);

    // Registered ahead of GameObject's members because SendMessage has it as a parameter type.
    c.sendMessageOptions =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SendMessageOptions", .kind = kVelmirClassKindEnum});
    c.gameObject = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                               .name = "GameObject",
                                               .parent = c.object,
                                               .size = sizeof(GameObject),
                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Can be taken only once the class exists; get_gameObject and Find need it as their return
    // type, and so does Component below.
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    using ConstructNamed = void (GameObject::*)(VelmirString*);
    using ConstructBare = void (GameObject::*)();
    using ConstructWithComponents = void (GameObject::*)(VelmirString*, VelmirArray*);
    // Construct has three overloads, so the bare name would be ambiguous as a template argument
    // and a cast picks one by signature. The parameter list beside it is written by hand and has
    // to match: VelmirString* and VelmirArray* go with a string name and a Type array.
    // GetComponentFastPath returns void and receives a native pointer, so its return value tells a
    // caller nothing. A Property names its accessors by the strings used above, and a null setter
    // leaves it read-only, as for tag.
    VelmirClassBuilder(c.gameObject)
        .Method<static_cast<ConstructNamed>(&GameObject::Construct)>(".ctor", voidType, {{stringType, "name"}}, kCoreConstructor)
        .Method<static_cast<ConstructBare>(&GameObject::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<ConstructWithComponents>(&GameObject::Construct)>(
            ".ctor", voidType, {{stringType, "name"}, {typeArrayType, "components"}}, kCoreConstructor)
        .Method<&GameObject::AddComponent>("AddComponent", componentType, {{typeType, "componentType"}})
        .Method<&GameObject::GetComponent>("GetComponent", componentType, {{typeType, "type"}})
        .Method<&GameObject::GetComponentInChildren>("GetComponentInChildren", componentType,
                                                     {{typeType, "type"}, {boolType, "includeInactive"}})
        .Method<&GameObject::GetComponentInParent>("GetComponentInParent", componentType, {{typeType, "type"}})
        .Method<&GameObject::GetComponentFastPath>("GetComponentFastPath", voidType,
                                                   {{typeType, "type"}, {intPtrType, "oneFurtherThanResultValue"}}, kCoreMethod)
        .Method<&GameObject::GetComponentsInternal>("GetComponentsInternal", arrayType,
                                                    {{typeType, "type"},
                                                     {boolType, "useSearchTypeAsArrayReturnType"},
                                                     {boolType, "recursive"},
                                                     {boolType, "includeInactive"},
                                                     {boolType, "reverse"},
                                                     {objectType, "resultList"}},
                                                    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&GameObject::get_transform>("get_transform", transformType, {}, kCoreSpecialMethod)
        .Method<&GameObject::get_layer>("get_layer", int32Type, {}, kCoreSpecialMethod)
        .Method<&GameObject::set_layer>("set_layer", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&GameObject::SetActive>("SetActive", voidType, {{boolType, "value"}})
        .Method<&GameObject::get_activeSelf>("get_activeSelf", boolType, {}, kCoreSpecialMethod)
        .Method<&GameObject::get_activeInHierarchy>("get_activeInHierarchy", boolType, {}, kCoreSpecialMethod)
        .Method<&GameObject::get_tag>("get_tag", stringType, {}, kCoreSpecialMethod)
        .Method<&GameObject::SendMessage>(
            "SendMessage", voidType,
            {{stringType, "methodName"}, {objectType, "value"}, {VelmirClassGetType(c.sendMessageOptions), "options"}})
        .Method<&GameObject::get_gameObject>("get_gameObject", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&GameObject::Find>("Find", gameObjectType, {{stringType, "name"}}, kStaticMethod)
        .Property("transform", "get_transform", nullptr)
        .Property("layer", "get_layer", "set_layer")
        .Property("activeSelf", "get_activeSelf", nullptr)
        .Property("activeInHierarchy", "get_activeInHierarchy", nullptr)
        .Property("tag", "get_tag", nullptr)
        .Property("gameObject", "get_gameObject", nullptr);

    // The Component class exists already, but its members wait until here because get_gameObject
    // returns GameObject, created above. GetComponent and its child and parent variants declare
    // Component as the result whatever type is asked for. GetComponents returns void and receives
    // a results object instead.
    VelmirClassBuilder(c.component)
        .Method<&Component::get_transform>("get_transform", transformType, {}, kCoreSpecialMethod)
        .Method<&Component::get_gameObject>("get_gameObject", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&Component::GetComponent>("GetComponent", componentType, {{typeType, "type"}})
        .Method<&Component::GetComponentInChildren>("GetComponentInChildren", componentType,
                                                    {{typeType, "t"}, {boolType, "includeInactive"}})
        .Method<&Component::GetComponentInParent>("GetComponentInParent", componentType, {{typeType, "t"}})
        .Method<&Component::GetComponentFastPath>("GetComponentFastPath", voidType,
                                                  {{typeType, "type"}, {intPtrType, "oneFurtherThanResultValue"}}, kCoreMethod)
        .Method<&Component::GetComponents>("GetComponents", voidType, {{typeType, "type"}, {objectType, "results"}})
        .Property("transform", "get_transform", nullptr)
        .Property("gameObject", "get_gameObject", nullptr);

    // Scripts can write enabled but only read isActiveAndEnabled, which has no setter.
    VelmirClassBuilder(c.behaviour)
        .Method<&Behaviour::get_enabled>("get_enabled", boolType, {}, kCoreSpecialMethod)
        .Method<&Behaviour::set_enabled>("set_enabled", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Behaviour::get_isActiveAndEnabled>("get_isActiveAndEnabled", boolType, {}, kCoreSpecialMethod)
        .Property("enabled", "get_enabled", "set_enabled")
        .Property("isActiveAndEnabled", "get_isActiveAndEnabled", nullptr);

    // The declared result is ScriptableObject whatever type is passed, so the requested class
    // appears only in the argument.
    VelmirClassBuilder(c.scriptableObject)
        .Method<&ScriptableObject::CreateInstance>("CreateInstance", VelmirClassGetType(c.scriptableObject), {{typeType, "type"}},
                                                   kStaticMethod);

    // KorvaEngine.SceneManagement.
    c.loadSceneMode = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.SceneManagement", .name = "LoadSceneMode", .kind = kVelmirClassKindEnum});
    // Needed by the LoadScene and Internal_SceneLoaded signatures below, which is why the enum is
    // registered before SceneManager.
    const VelmirType* loadSceneModeType = VelmirClassGetType(c.loadSceneMode);
    // Being a value type, Scene needs its generic instances registered ahead;
    // RegisterCoreEventClasses does so for the delegates of the scene events. The size comes from
    // the C++ struct, so the runtime and the native code agree on how many bytes a Scene takes.
    c.scene = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.SceneManagement",
                                          .name = "Scene",
                                          .kind = kVelmirClassKindValueType,
                                          .size = sizeof(Scene),
                                          .flags = kGameObjectValueTypeFlags});
    const VelmirType* sceneType = VelmirClassGetType(c.scene);
    // The handle is the one registered field and is private, so scripts read it through the
    // property. Equals takes a plain object and can therefore be called with something that is not
    // a Scene. It is overridden together with GetHashCode, and the two have to stay consistent:
    // scenes that compare equal must give the same hash.
    VelmirClassBuilder(c.scene)
        .Field("m_Handle", int32Type, &Scene::m_Handle, kVelmirFieldAttributePrivate)
        .Method<&Scene::get_handle>("get_handle", int32Type, {}, kCoreSpecialMethod)
        .Method<&Scene::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Method<&Scene::Equals>("Equals", boolType, {{objectType, "other"}}, kCoreOverride)
        .Property("handle", "get_handle", nullptr);

    // Abstract and sealed together are the metadata form of a static class: it can be neither
    // instantiated nor derived from, so no instance size is given. RegisterCoreEventClasses adds
    // the static fields later.
    c.sceneManager = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.SceneManagement",
                .name = "SceneManager",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using LoadWithMode = void (*)(int32_t, LoadSceneMode);
    using LoadSingle = void (*)(int32_t);
    // Private, so that the Internal_ methods stay out of the API that scripts are offered.
    constexpr uint32_t kEngineCalled = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    // The casts choose between LoadScene with a mode and LoadScene with the build index alone.
    // Internal_ActiveSceneChanged takes two parameters of the same type, the previous scene first;
    // exchanging their names would still compile, so the order has to be kept by hand. Its
    // parameter types are those of the activeSceneChanged delegate.
    VelmirClassBuilder(c.sceneManager)
        .Method<static_cast<LoadWithMode>(&SceneManager::LoadScene)>(
            "LoadScene", voidType, {{int32Type, "sceneBuildIndex"}, {loadSceneModeType, "mode"}}, kStaticMethod)
        .Method<static_cast<LoadSingle>(&SceneManager::LoadScene)>("LoadScene", voidType, {{int32Type, "sceneBuildIndex"}},
                                                                   kStaticMethod)
        .Method<&SceneManager::Internal_SceneLoaded>("Internal_SceneLoaded", voidType,
                                                     {{sceneType, "scene"}, {loadSceneModeType, "mode"}}, kEngineCalled)
        .Method<&SceneManager::Internal_SceneUnloaded>("Internal_SceneUnloaded", voidType, {{sceneType, "scene"}}, kEngineCalled)
        .Method<&SceneManager::Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged", voidType,
                                                            {{sceneType, "previousActiveScene"}, {sceneType, "newActiveScene"}},
                                                            kEngineCalled);

    // Sealed but not abstract, unlike SceneManager, although the methods registered on it are
    // static as well.
    c.resources = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "Resources", .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    using LoadByPath = Object* (*)(VelmirString*);
    using LoadByPathAndType = Object* (*)(VelmirString*, VelmirObject*);
    // The casts tell the two Load overloads apart. The second shows scripts a Type parameter while
    // the C++ function receives a general VelmirObject*, so the registered signature is the
    // narrower of the two. GetBuiltinResource takes the type first and the path second, the
    // reverse of Load. UnloadUnusedAssets takes its return type from c.asyncOperation, which must
    // therefore be set before this call.
    VelmirClassBuilder(c.resources)
        .Method<static_cast<LoadByPath>(&Resources::Load)>("Load", engineObjectType, {{stringType, "path"}}, kStaticMethod)
        .Method<static_cast<LoadByPathAndType>(&Resources::Load)>(
            "Load", engineObjectType, {{stringType, "path"}, {typeType, "systemTypeInstance"}}, kStaticMethod)
        .Method<&Resources::GetBuiltinResource>("GetBuiltinResource", engineObjectType,
                                                {{typeType, "type"}, {stringType, "path"}}, kStaticMethod)
        .Method<&Resources::UnloadUnusedAssets>("UnloadUnusedAssets", VelmirClassGetType(c.asyncOperation), {}, kStaticMethod);
}
} // namespace KorvaEngine
