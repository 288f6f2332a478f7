// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// The texts of the typed operations' own failures.
constexpr char kTypedCastOrThrowFormat[] = "The value of type '%s' is not a '%s'.";
// The text spells out the range that kMeshUVChannelCount sets (8 channels, so 0 to 7); change the
// two together.
constexpr char kTypedInvalidUVIndexMessage[] = "The texture coordinate index must lie between 0 and 7.";

std::string TypedClassName(VelmirClass* klass)
{
    return VelmirReflectionFullName(klass);
}

// `value` must not be null, because its class is read here; both conversions below test for null
// first.
bool TypedIsInstance(VelmirObject* value, VelmirClass* type)
{
    return VelmirClassIsSubclassOf(VelmirObjectGetClass(value), type, true);
}

// The typed array a lookup that found nothing answers with: an empty T[].
VelmirArray* TypedEmptyArray(VelmirClass* elementType)
{
    return VelmirArrayNew(elementType, 0);
}

// The component lookups' flags for GameObject::GetComponentsInternal.
struct TypedComponentSearch
{
    // The searches below fill these four flags by position in braces. All are bool, so reordering
    // the fields would still compile and would silently change what the searches ask for.
    bool typedArray;
    bool recursive;
    bool includeInactive;
    bool reverse;
};

// Results travel one of two ways: the list forms pass their List<T> as `results` and ignore the
// returned array, while the array form passes null and takes the return value.
VelmirArray* TypedSearch(GameObject* gameObject, VelmirClass* type, TypedComponentSearch search, VelmirObject* results)
{
    return NullCheck(gameObject)
        ->GetComponentsInternal(TypeObjectOf(type), search.typedArray, search.recursive, search.includeInactive, search.reverse,
                                results);
}

// The C++ signature of these bindings starts with the mesh object, which the text in quotes leaves
// out; the remaining parameters must agree in number and order with that text.
Binding<bool(Object*)> s_TypedMeshCanAccess("KorvaEngine.Mesh::get_canAccess()");
Binding<bool(Object*, int32_t)> s_TypedMeshHasChannel("KorvaEngine.Mesh::HasChannel(KorvaEngine.Mesh/InternalShaderChannel)");
Binding<void(Object*, int32_t)> s_TypedMeshPrintErrorCantAccessChannel(
    "KorvaEngine.Mesh::PrintErrorCantAccessChannel(KorvaEngine.Mesh/InternalShaderChannel)");
Binding<VelmirArray*(Object*, int32_t, int32_t, int32_t)> s_TypedMeshGetAllocArrayFromChannelImpl(
    "KorvaEngine.Mesh::GetAllocArrayFromChannelImpl(KorvaEngine.Mesh/InternalShaderChannel,"
    "KorvaEngine.Mesh/InternalVertexChannelType,System.Int32)");
Binding<void(Object*, int32_t, int32_t, int32_t, VelmirArray*, int32_t)>
    s_TypedMeshSetArrayForChannelImpl("KorvaEngine.Mesh::SetArrayForChannelImpl(KorvaEngine.Mesh/InternalShaderChannel,"
                                      "KorvaEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)");

// The backing array can be longer than the list's contents, so the element count goes along with
// it. A list of 5 elements in an array of 8 is stored with a count of 5, which leaves the 3 spare
// slots out.
void TypedStoreListForChannel(Object* mesh, int32_t channel, int32_t channelType, int32_t dimension, VelmirObject* list)
{
    s_TypedMeshSetArrayForChannelImpl(mesh, channel, channelType, dimension, NoAllocHelpers::ExtractArrayFromList(list),
                                      SafeLength(list));
}
} // namespace

VelmirObject* TypeObjectOf(VelmirClass* type)
{
    return type != nullptr ? VelmirTypeGetObject(VelmirClassGetType(type)) : nullptr;
}

VelmirObject* CastToType(VelmirObject* value, VelmirClass* type)
{
    // The null test comes first because TypedIsInstance reads the class of the object.
    if (value == nullptr || TypedIsInstance(value, type))
        return value;
    // The runtime's own wording for a failed reference cast.
    const std::string message =
        "Cannot cast " + TypedClassName(VelmirObjectGetClass(value)) + " to " + TypedClassName(type) + ".";
    // Control does not come back from the raise, which is why no return follows. A Transform that
    // should have been a RectTransform gives "Cannot cast KorvaEngine.Transform to
    // KorvaEngine.RectTransform."
    VelmirBaseRaise(VelmirGetBaseClasses().invalidCastException, message.c_str());
}

// Same test as CastToType; a mismatch differs in the exception's class and wording, so callers
// that catch one do not catch the other.
VelmirObject* CastOrThrow(VelmirObject* value, VelmirClass* type)
{
    if (value == nullptr || TypedIsInstance(value, type))
        return value;
    const std::string have = TypedClassName(VelmirObjectGetClass(value));
    const std::string want = TypedClassName(type);
    // The size is an upper bound: sizeof counts the format's terminator and the two "%s", which
    // the names replace. With names of 10 and 20 characters the buffer has 38 + 30 = 68, while the
    // text needs 63 and a terminator.
    std::string message(sizeof(kTypedCastOrThrowFormat) + have.size() + want.size(), '\0');
    // snprintf runs before the resize and returns the length without the terminator, so the string
    // shrinks to exactly the text, 63 in the example above.
    message.resize(
        static_cast<size_t>(std::snprintf(message.data(), message.size(), kTypedCastOrThrowFormat, have.c_str(), want.c_str())));
    RaiseArgumentException(message.c_str());
}

// --- Component and object lookups --------------------------------------------------------------------------

Component* GetComponentOfType(GameObject* gameObject, VelmirClass* type)
{
    // The engine writes the result one slot before the address it is given.
    Component* slots[2] = {nullptr, nullptr};
    // Passing &slots[1] makes the engine's write land in slots[0]; passing &slots[0] would put it
    // in front of the array. Both slots start as null, so a lookup that writes nothing answers
    // null.
    NullCheck(gameObject)->GetComponentFastPath(TypeObjectOf(type), &slots[1]);
    return slots[0];
}

Component* GetComponentOfType(Component* component, VelmirClass* type)
{
    Component* slots[2] = {nullptr, nullptr};
    // The component is asked directly, with the same slot arrangement, instead of going through
    // its game object as the children and parent forms do.
    NullCheck(component)->GetComponentFastPath(TypeObjectOf(type), &slots[1]);
    return slots[0];
}

Component* GetComponentInChildrenOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive)
{
    return reinterpret_cast<Component*>(CastToType(
        reinterpret_cast<VelmirObject*>(NullCheck(gameObject)->GetComponentInChildren(TypeObjectOf(type), includeInactive)),
        type));
}

Component* GetComponentInChildrenOfType(GameObject* gameObject, VelmirClass* type)
{
    return GetComponentInChildrenOfType(gameObject, type, false);
}

Component* GetComponentInChildrenOfType(Component* component, VelmirClass* type, bool includeInactive)
{
    // The game object is null-checked by the overload this forwards to, so only the component
    // needs the check here.
    return GetComponentInChildrenOfType(NullCheck(component)->get_gameObject(), type, includeInactive);
}

Component* GetComponentInParentOfType(Component* component, VelmirClass* type)
{
    GameObject* gameObject = NullCheck(NullCheck(component)->get_gameObject());
    return reinterpret_cast<Component*>(
        CastToType(reinterpret_cast<VelmirObject*>(gameObject->GetComponentInParent(TypeObjectOf(type))), type));
}

void GetComponentsOfType(Component* component, VelmirClass* type, VelmirObject* results)
{
    NullCheck(component)->GetComponents(TypeObjectOf(type), results);
}

void GetComponentsOfType(GameObject* gameObject, VelmirClass* type, VelmirObject* results)
{
    // Inactive components are included here without the caller having a say, unlike in the
    // children and parent forms.
    TypedSearch(gameObject, type, {false, false, true, false}, results);
}

void GetComponentsInChildrenOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive, VelmirObject* results)
{
    TypedSearch(gameObject, type, {true, true, includeInactive, false}, results);
}

void GetComponentsInChildrenOfType(GameObject* gameObject, VelmirClass* type, VelmirObject* results)
{
    GetComponentsInChildrenOfType(gameObject, type, false, results);
}

void GetComponentsInParentOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive, VelmirObject* results)
{
    // `reverse` is the one flag that differs from the children search: recursion then runs towards
    // the ancestors instead of the descendants.
    TypedSearch(gameObject, type, {true, true, includeInactive, true}, results);
}

void GetComponentsInChildrenOfType(Component* component, VelmirClass* type, bool includeInactive, VelmirObject* results)
{
    GetComponentsInChildrenOfType(NullCheck(component)->get_gameObject(), type, includeInactive, results);
}

void GetComponentsInParentOfType(Component* component, VelmirClass* type, bool includeInactive, VelmirObject* results)
{
    GetComponentsInParentOfType(NullCheck(component)->get_gameObject(), type, includeInactive, results);
}

VelmirArray* GetComponentsOfType(GameObject* gameObject, VelmirClass* type)
{
    VelmirArray* found = TypedSearch(gameObject, type, {true, false, true, false}, nullptr);
    // The cast is against the class of the one-dimensional T[], not against T, since it is the
    // array itself that is tested. A null result passes through as null.
    return reinterpret_cast<VelmirArray*>(CastToType(reinterpret_cast<VelmirObject*>(found), VelmirArrayClassGet(type, 1)));
}

VelmirArray* GetComponentsOfType(Component* component, VelmirClass* type)
{
    return GetComponentsOfType(NullCheck(component)->get_gameObject(), type);
}

Component* AddComponentOfType(GameObject* gameObject, VelmirClass* type)
{
    return reinterpret_cast<Component*>(
        CastToType(reinterpret_cast<VelmirObject*>(NullCheck(gameObject)->AddComponent(TypeObjectOf(type))), type));
}

Component* GetOrAddComponentOfType(GameObject* gameObject, VelmirClass* type)
{
    Component* component = GetComponentOfType(gameObject, type);
    // op_Implicit rather than a pointer test: a reference to a component that is no longer alive
    // need not be null, and it must be replaced by a new one as well.
    if (!Object::op_Implicit(component))
        component = AddComponentOfType(gameObject, type);
    return component;
}

Object* InstantiateOfType(Object* original, VelmirClass* type)
{
    // The cast follows the cloning, so a clone already exists when a mismatch raises.
    return reinterpret_cast<Object*>(CastToType(reinterpret_cast<VelmirObject*>(Object::Instantiate(original)), type));
}

Object* GetBuiltinResourceOfType(VelmirClass* type, VelmirString* path)
{
    return reinterpret_cast<Object*>(
        CastToType(reinterpret_cast<VelmirObject*>(Resources::GetBuiltinResource(TypeObjectOf(type), path)), type));
}

Object* CreateInstanceOfType(VelmirClass* type)
{
    return reinterpret_cast<Object*>(
        CastToType(reinterpret_cast<VelmirObject*>(ScriptableObject::CreateInstance(TypeObjectOf(type))), type));
}

VelmirObject* GetCustomAttributeOfType(VelmirClass* onType, VelmirClass* attributeType)
{
    VelmirArray* attributes = VelmirReflectionClassAttributes(NullCheck(onType), attributeType, true);
    // A null array and an empty one both mean that there is no attribute; the test also keeps the
    // read of element 0 within bounds.
    if (attributes == nullptr || VelmirArrayGetLength(attributes) == 0)
        return nullptr;
    // The array holds references, so the element's address points at an object pointer and is read
    // through once.
    return CastToType(*static_cast<VelmirObject**>(VelmirArrayAddressAt(attributes, sizeof(VelmirObject*), 0)), attributeType);
}

// --- Mesh channels -------------------------------------------------------------------------------------------

int32_t DefaultDimensionForChannel(int32_t channel)
{
    constexpr int32_t kVertex = 0, kNormal = 1, kTangent = 2, kColor = 3;
    if (channel == kVertex || channel == kNormal)
        return 3;
    // The upper bound is exclusive: 4 + 8 = 12, so channel 11 gives 2 and channel 12 falls through
    // to the exception, as a negative channel does.
    if (channel >= kMeshChannelTexCoord0 && channel < kMeshChannelTexCoord0 + kMeshUVChannelCount)
        return 2;
    if (channel == kTangent || channel == kColor)
        return 4;
    RaiseArgumentException("The channel has no default dimension.");
}

VelmirArray* GetAllocArrayFromChannel(Object* mesh, VelmirClass* elementType, int32_t channel)
{
    // The default dimension is worked out before the call, so an unknown channel raises
    // ArgumentException before the mesh is touched.
    return GetAllocArrayFromChannel(mesh, elementType, channel, 0, DefaultDimensionForChannel(channel));
}

VelmirArray* GetAllocArrayFromChannel(Object* mesh, VelmirClass* elementType, int32_t channel, int32_t channelType,
                                      int32_t dimension)
{
    // Readability is tested before the channel's presence, so an unreadable mesh reports its error
    // even when the channel is absent too.
    if (!s_TypedMeshCanAccess(mesh))
    {
        s_TypedMeshPrintErrorCantAccessChannel(mesh, channel);
        return TypedEmptyArray(elementType);
    }
    if (!s_TypedMeshHasChannel(mesh, channel))
        return TypedEmptyArray(elementType);
    // The engine is not told `elementType`: channel type and dimension are what it gets to choose
    // the array by. The cast below catches a combination that does not yield elementType[]. A null
    // from the engine is returned as null, not as an empty array.
    VelmirArray* values = s_TypedMeshGetAllocArrayFromChannelImpl(mesh, channel, channelType, dimension);
    return reinterpret_cast<VelmirArray*>(
        CastToType(reinterpret_cast<VelmirObject*>(values), VelmirArrayClassGet(elementType, 1)));
}

void SetArrayForChannel(Object* mesh, int32_t channel, VelmirArray* values)
{
    // A null array still reaches the engine, with a count of 0.
    const int32_t count = values != nullptr ? static_cast<int32_t>(VelmirArrayGetLength(values)) : 0;
    s_TypedMeshSetArrayForChannelImpl(mesh, channel, 0, DefaultDimensionForChannel(channel), values, count);
}

void SetListForChannel(Object* mesh, int32_t channel, VelmirObject* list)
{
    TypedStoreListForChannel(mesh, channel, 0, DefaultDimensionForChannel(channel), list);
}

void SetListForChannel(Object* mesh, int32_t channel, int32_t channelType, int32_t dimension, VelmirObject* list)
{
    TypedStoreListForChannel(mesh, channel, channelType, dimension, list);
}

void SetUvsImpl(Object* mesh, int32_t uvIndex, int32_t dimension, VelmirObject* list)
{
    // Without this test a bad index would address some other channel: -1 would become channel 3
    // and overwrite the colours. The failure is logged, not raised, so the caller carries on with
    // the mesh unchanged.
    if (uvIndex < 0 || uvIndex >= kMeshUVChannelCount)
    {
        DebugLog::LogError(reinterpret_cast<VelmirObject*>(VelmirStringNew(kTypedInvalidUVIndexMessage)));
        return;
    }
    TypedStoreListForChannel(mesh, kMeshChannelTexCoord0 + uvIndex, 0, dimension, list);
}

int32_t SafeLength(VelmirObject* list)
{
    // The count is read straight from the list's layout with no type test, so the object must
    // really be a List<T>.
    return list != nullptr ? reinterpret_cast<VelmirList*>(list)->_size : 0;
}

// --- Playables -----------------------------------------------------------------------------------------------

bool IsPlayableOfType(const Playables::PlayableHandle& handle, VelmirClass* type)
{
    // Type objects are compared by reference, so the match is exact and a base type of the
    // playable's type does not count. A null `type` matches a handle whose playable type is null.
    return handle.GetPlayableType() == TypeObjectOf(type);
}

// --- Object equality -----------------------------------------------------------------------------------------

VelmirObject* InvokeObjectVirtual(VelmirObject* object, const char* name, int parameterCount, void** arguments)
{
    // The method is looked up on System.Object first, and the object's own override is then found
    // from that declaration. `name` and `parameterCount` must therefore describe a virtual method
    // that System.Object declares.
    VelmirClass* root = VelmirGetCorlibClass(kVelmirCorlibObject);
    const VelmirMethod* declared = nullptr;
    void* iterator = nullptr;
    // The parameter count tells overloads apart: System.Object has both the virtual Equals(object)
    // and the static Equals(object, object), and a count of 1 picks the virtual one. The loop runs
    // to the end, so the last match would win.
    while (const VelmirMethod* method = VelmirClassGetMethods(root, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            declared = method;
    VelmirException* exception = nullptr;
    // The invoke hands a managed exception back through `exception` instead of throwing it; it is
    // raised again below before the result is used.
    VelmirObject* result = VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(object, declared), object, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

bool ObjectEquals(VelmirObject* object, VelmirObject* other)
{
    // A reference argument is passed as the object pointer itself, and `other` may be null, which
    // leaves the answer to the Equals that runs.
    void* arguments[] = {other};
    VelmirObject* boxed = InvokeObjectVirtual(NullCheck(object), "Equals", 1, arguments);
    // The bool comes back boxed and has to be unboxed; a missing box counts as not equal.
    return boxed != nullptr && *static_cast<bool*>(VelmirObjectUnbox(boxed));
}
} // namespace KorvaEngine
