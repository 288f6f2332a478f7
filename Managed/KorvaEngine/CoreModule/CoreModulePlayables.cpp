// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of KorvaEngine.Playables: PlayableHandle, PlayableOutputHandle, Playable and PlayableOutput, then
// PlayableGraph, PlayableBinding, PlayableAsset and PlayableBehaviour.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/PlayableAssets.h"
#include "Managed/KorvaEngine/CoreModule/Playables.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
namespace
{
using namespace Playables;

// Describes the playable types to the managed runtime, so that script code sees ordinary managed
// types whose bodies are C++ members. A class or value type goes through two steps: it is added to
// the image and stored in the shared CoreModuleClasses, then a builder attaches its fields,
// methods and properties. RegisterCorePlayableClasses has to run first, because
// RegisterCorePlayableAssetClasses takes Playable and PlayableOutput from that record for its
// signatures. The second function also relies on the game object and scriptable object classes
// being there.
constexpr uint32_t kPlayableStatic = kCoreMethod | kVelmirMethodAttributeStatic;
// Serves the static operators and also get_Null, a property getter: CLI metadata marks both with
// SpecialName so that compilers can tell them from ordinary methods.
constexpr uint32_t kPlayableOperator = kPlayableStatic | kVelmirMethodAttributeSpecialName;
// Starts from Private, not from kCoreMethod, because CLI method access is one value in a masked
// field: adding Private to flags that already hold Public would give a different access, not a
// narrower one.
constexpr uint32_t kPlayableInternal = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
// The engine's entry points: internal statics it finds by name.
constexpr uint32_t kPlayableInternalStatic = kPlayableInternal | kVelmirMethodAttributeStatic;
constexpr uint32_t kPlayableValueFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;

// Returns a class without members; the caller stores it and attaches them afterwards. The size is
// the sizeof of the C++ struct, for instance sizeof(PlayableHandle), whose members are later bound
// as fields.
VelmirClass* AddPlayableValueType(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Playables",
                                       .name = name,
                                       .kind = kVelmirClassKindValueType,
                                       .size = size,
                                       .flags = kPlayableValueFlags});
}

// The members both handle kinds share: the native handle and version, the null value, equality and the hash.
template <class Handle> VelmirClassBuilder AddHandleMembers(VelmirClass* klass)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // The handle's own type appears in its signatures (the result of get_Null, the operands of the
    // operators), so the class has to exist before its members are described.
    const VelmirType* handleType = VelmirClassGetType(klass);
    using TypedEquals = bool (Handle::*)(Handle) const;
    using ObjectEquals = bool (Handle::*)(VelmirObject*) const;
    // Equals is overloaded in C++, so the casts pick the function for each managed signature. The
    // keyword template after the dot is needed because the builder expression depends on Handle.
    // The getter name given to Property has to match the one given to Method.
    VelmirClassBuilder builder(klass);
    builder.Field("m_Handle", VelmirCorlibType(kVelmirCorlibIntPtr), &Handle::m_Handle, kVelmirFieldAttributePrivate)
        .Field("m_Version", VelmirCorlibType(kVelmirCorlibUInt32), &Handle::m_Version, kVelmirFieldAttributePrivate)
        .template Method<&Handle::get_Null>("get_Null", handleType, {}, kPlayableOperator)
        .template Method<&Handle::op_Equality>("op_Equality", boolType, {{handleType, "x"}, {handleType, "y"}}, kPlayableOperator)
        .template Method<&Handle::op_Inequality>("op_Inequality", boolType, {{handleType, "x"}, {handleType, "y"}},
                                                 kPlayableOperator)
        .template Method<static_cast<TypedEquals>(&Handle::Equals)>("Equals", boolType, {{handleType, "other"}})
        .template Method<static_cast<ObjectEquals>(&Handle::Equals)>("Equals", boolType, {{objectType, "p"}}, kCoreOverride)
        .template Method<&Handle::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride)
        .Property("Null", "get_Null", nullptr);
    // Handing the builder back lets PlayableHandle chain two more methods; PlayableOutputHandle
    // ignores the result.
    return builder;
}

// Playable and PlayableOutput: one handle, the static null value, the handle getter and equality.
template <class Wrapper, class Handle>
void AddWrapperMembers(VelmirClass* klass, VelmirClass* handleClass, const char* nullFieldName, Wrapper* nullValue)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    // The matching handle must be registered before its wrapper: PlayableHandle for Playable,
    // PlayableOutputHandle for PlayableOutput.
    const VelmirType* handleType = VelmirClassGetType(handleClass);
    const VelmirType* wrapperType = VelmirClassGetType(klass);
    // A C++ constructor has no address that could be bound, so .ctor maps to the ordinary member
    // function Construct. Unlike the handles, the wrappers register the typed Equals alone, with
    // no operators and no hash.
    VelmirClassBuilder(klass)
        .Field("m_Handle", handleType, &Wrapper::m_Handle, kVelmirFieldAttributePrivate)
        .StaticField(nullFieldName, wrapperType, nullValue, kCoreStaticField)
        .template Method<&Wrapper::Construct>(".ctor", voidType, {{handleType, "handle"}}, kCoreConstructor)
        .template Method<&Wrapper::get_Null>("get_Null", wrapperType, {}, kPlayableOperator)
        .template Method<&Wrapper::GetHandle>("GetHandle", handleType, {})
        .template Method<&Wrapper::Equals>("Equals", boolType, {{wrapperType, "other"}})
        .Property("Null", "get_Null", nullptr);
}
} // namespace

// Handles come before wrappers, since AddWrapperMembers is given the handle class out of c.
void RegisterCorePlayableClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);

    c.playableHandle = AddPlayableValueType(image, "PlayableHandle", sizeof(PlayableHandle));
    AddHandleMembers<PlayableHandle>(c.playableHandle)
        .Method<&PlayableHandle::IsValid>("IsValid", boolType, {}, kPlayableInternal)
        .Method<&PlayableHandle::GetPlayableType>("GetPlayableType", typeType, {}, kPlayableInternal);
    c.playableOutputHandle = AddPlayableValueType(image, "PlayableOutputHandle", sizeof(PlayableOutputHandle));
    AddHandleMembers<PlayableOutputHandle>(c.playableOutputHandle);

    c.playable = AddPlayableValueType(image, "Playable", sizeof(Playable));
    AddWrapperMembers<Playable, PlayableHandle>(c.playable, c.playableHandle, "m_NullPlayable", &Playable::s_NullPlayable);
    c.playableOutput = AddPlayableValueType(image, "PlayableOutput", sizeof(PlayableOutput));
    AddWrapperMembers<PlayableOutput, PlayableOutputHandle>(c.playableOutput, c.playableOutputHandle, "m_NullPlayableOutput",
                                                            &PlayableOutput::s_NullPlayableOutput);
}

// Needs c.playable, c.playableOutput, c.gameObject and c.scriptableObject filled in beforehand.
// Inside, the order follows the signatures: the delegate and the asset use the graph type, and the
// asset's outputs use the binding type.
void RegisterCorePlayableAssetClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);
    const VelmirType* playableType = VelmirClassGetType(c.playable);
    const VelmirType* outputType = VelmirClassGetType(c.playableOutput);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);

    c.playableGraph = AddPlayableValueType(image, "PlayableGraph", sizeof(PlayableGraph));
    const VelmirType* graphType = VelmirClassGetType(c.playableGraph);
    VelmirClassBuilder(c.playableGraph)
        .Field("m_Handle", intPtrType, &PlayableGraph::m_Handle, kVelmirFieldAttributePrivate)
        .Field("m_Version", VelmirCorlibType(kVelmirCorlibUInt32), &PlayableGraph::m_Version, kVelmirFieldAttributePrivate);

    // The binding and its delegate refer to each other: the delegate is nested in the binding, and
    // a binding field has the delegate's type. Adding the bare class first, then the delegate,
    // then the fields breaks the loop.
    c.playableBinding = AddPlayableValueType(image, "PlayableBinding", sizeof(PlayableBinding));
    const VelmirType* bindingType = VelmirClassGetType(c.playableBinding);
    // Corresponds to a managed delegate PlayableOutput CreateOutputMethod(PlayableGraph graph,
    // string name). NestedPublic is used because CLI metadata has separate visibility values for
    // nested types.
    c.playableBindingCreateOutputMethod =
        VelmirDelegateTypeRegister(image,
                                   {.name = "CreateOutputMethod",
                                    .declaringClass = c.playableBinding,
                                    .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed},
                                   outputType, {{graphType, "graph"}, {stringType, "name"}});
    constexpr uint32_t kPublicStaticReadOnly =
        kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic | kVelmirFieldAttributeInitOnly;
    // None is a one-dimensional array of PlayableBinding, not a single binding, so its type comes
    // from the array class.
    VelmirClassBuilder(c.playableBinding)
        .Field("m_SourceBindingType", typeType, &PlayableBinding::m_SourceBindingType, kVelmirFieldAttributePrivate)
        .Field("m_CreateOutputMethod", VelmirClassGetType(c.playableBindingCreateOutputMethod),
               &PlayableBinding::m_CreateOutputMethod, kVelmirFieldAttributePrivate)
        .StaticField("None", VelmirClassGetType(VelmirArrayClassGet(c.playableBinding, 1)), &PlayableBinding::None,
                     kPublicStaticReadOnly)
        .StaticField("DefaultDuration", doubleType, &PlayableBinding::DefaultDuration, kPublicStaticReadOnly);

    c.playableAsset = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Playables",
                .name = "PlayableAsset",
                .parent = c.scriptableObject,
                .size = sizeof(PlayableAsset),
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSerializable});
    const VelmirType* assetType = VelmirClassGetType(c.playableAsset);
    // Closes the generic IEnumerable over PlayableBinding to get the return type of get_outputs;
    // the binding class must exist by now.
    const VelmirType* outputsType =
        VelmirClassGetType(VelmirGenericInstanceRegister(VelmirGetBaseClasses().iEnumerableOfT, {bindingType}));
    // NewSlot is left out; under CLI rules such a method takes over an inherited slot with the
    // same name and signature if there is one, and otherwise gets its own.
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kVirtualGetter = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    // AbstractMethod takes no function pointer, so a concrete subclass must provide
    // CreatePlayable. The two Internal_ statics take the asset as an ordinary first argument,
    // return void and end in an IntPtr, so they cannot hand back a result as a return value.
    VelmirClassBuilder(c.playableAsset)
        .Method<&PlayableAsset::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .AbstractMethod("CreatePlayable", playableType, {{graphType, "graph"}, {gameObjectType, "owner"}}, kCoreMethod)
        .Method<&PlayableAsset::get_duration>("get_duration", doubleType, {}, kVirtualGetter)
        .Method<&PlayableAsset::get_outputs>("get_outputs", outputsType, {}, kVirtualGetter)
        .Method<&PlayableAsset::Internal_CreatePlayable>(
            "Internal_CreatePlayable", voidType,
            {{assetType, "asset"}, {graphType, "graph"}, {gameObjectType, "go"}, {intPtrType, "ptr"}}, kPlayableInternalStatic)
        .Method<&PlayableAsset::Internal_GetPlayableAssetDuration>("Internal_GetPlayableAssetDuration", voidType,
                                                                   {{assetType, "asset"}, {intPtrType, "ptrToDouble"}},
                                                                   kPlayableInternalStatic)
        .Property("duration", "get_duration", nullptr)
        .Property("outputs", "get_outputs", nullptr);

    c.playableBehaviour = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Playables",
                                                      .name = "PlayableBehaviour",
                                                      .size = sizeof(PlayableBehaviour),
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(c.playableBehaviour)
        .Method<&PlayableBehaviour::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&PlayableBehaviour::Clone>("Clone", objectType, {}, kVirtual);

    // Kept last: by now the binding class, its delegate, its array class and its two static fields
    // are registered.
    PlayableBinding::InitializeStatics();
}
} // namespace KorvaEngine
