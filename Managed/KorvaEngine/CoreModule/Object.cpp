// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Object.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Gives engine objects their managed behaviour: a null comparison that also looks at the native
// pointer, identity hashing, and calls into the engine. Both operators, the boolean conversion and
// Equals end in CompareEngineObjects, so a change to that rule reaches all of them. The engine
// calls go through function-local static bindings, each keyed by a full managed signature and
// built when its method first runs. Instantiate wraps its engine call in checks on the input and
// on the result.
void KorvaException::Construct()
{
    Construct(VelmirStringNew(kKorvaExceptionDefaultMessage));
}

void KorvaException::Construct(VelmirString* message)
{
    m_Message = message;
    m_HResult = kKorvaExceptionResult;
}

bool Object::CompareEngineObjects(Object* lhs, Object* rhs)
{
    if (lhs == nullptr && rhs == nullptr)
        return true;
    // The case of two nulls is settled above, so the helper gets a non-null pointer here and
    // below. A wrapper with m_CachedPtr 0 against null gives !false, which is true.
    if (rhs == nullptr)
        return !HasLiveNativeObject(lhs);
    if (lhs == nullptr)
        return !HasLiveNativeObject(rhs);
    // Two different destroyed wrappers are unequal to each other although each of them equals
    // null, so this relation is not transitive.
    return lhs == rhs;
}

bool Object::HasLiveNativeObject(Object* object)
{
    return object->m_CachedPtr != nullptr;
}

bool Object::op_Equality(Object* lhs, Object* rhs)
{
    return CompareEngineObjects(lhs, rhs);
}

bool Object::op_Inequality(Object* lhs, Object* rhs)
{
    return !CompareEngineObjects(lhs, rhs);
}

bool Object::op_Implicit(Object* object)
{
    return !CompareEngineObjects(object, nullptr);
}

bool Object::Equals(VelmirObject* other)
{
    Object* view = nullptr;
    if (other != nullptr)
    {
        // The class test comes first because static_cast checks nothing at run time. A null
        // argument skips it and leaves view null, so Equals(null) is true once this wrapper has
        // lost its native object.
        if (!VelmirClassHasParent(VelmirObjectGetClass(other), GetCoreModuleClasses().object))
            return false;
        view = static_cast<Object*>(other);
    }
    return CompareEngineObjects(this, view);
}

int32_t Object::GetHashCode()
{
    // Objects are at least 8-byte aligned: drop the bits that are always zero, then fold the address.
    const uint64_t address = reinterpret_cast<uintptr_t>(this) >> 3;
    // Address 0x800000010 shifts to 0x100000002; its halves 1 and 2 fold to 3. Different wrappers
    // may share a hash.
    return static_cast<int32_t>(static_cast<uint32_t>(address ^ (address >> 32)));
}

VelmirString* Object::get_name()
{
    static Binding<VelmirString*(Object*)> s_GetName("KorvaEngine.Object::GetName(KorvaEngine.Object)");
    return s_GetName(this);
}

void Object::set_name(VelmirString* value)
{
    static Binding<void(Object*, VelmirString*)> s_SetName("KorvaEngine.Object::SetName(KorvaEngine.Object,System.String)");
    s_SetName(this, value);
}

void Object::set_hideFlags(HideFlags value)
{
    static Binding<void(Object*, HideFlags)> s_SetHideFlags("KorvaEngine.Object::set_hideFlags(KorvaEngine.HideFlags)");
    s_SetHideFlags(this, value);
}

VelmirString* Object::ToString()
{
    static Binding<VelmirString*(Object*)> s_ToString("KorvaEngine.Object::ToString(KorvaEngine.Object)");
    return s_ToString(this);
}

Object* Object::Instantiate(Object* original)
{
    static Binding<Object*(Object*)> s_CloneSingle("KorvaEngine.Object::Internal_CloneSingle(KorvaEngine.Object)");
    // The plain reference test: a destroyed wrapper goes on to the engine, which reports it.
    if (original == nullptr)
        RaiseArgumentException("The Object you want to instantiate is null.");
    Object* clone = s_CloneSingle(original);
    // The engine-null test catches a null result as well as a wrapper whose native object is
    // already gone; a pointer test would miss the second.
    if (op_Equality(clone, nullptr))
        RaiseKorvaException("Instantiate failed because the clone was destroyed during creation.");
    return clone;
}

void Object::Destroy(Object* object, float t)
{
    static Binding<void(Object*, float)> s_Destroy("KorvaEngine.Object::Destroy(KorvaEngine.Object,System.Single)");
    s_Destroy(object, t);
}

void Object::Destroy(Object* object)
{
    Destroy(object, 0.0f);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    static Binding<void(Object*, bool)> s_DestroyImmediate(
        "KorvaEngine.Object::DestroyImmediate(KorvaEngine.Object,System.Boolean)");
    s_DestroyImmediate(object, allowDestroyingAssets);
}

void Object::DestroyImmediate(Object* object)
{
    DestroyImmediate(object, false);
}

void Object::DontDestroyOnLoad(Object* target)
{
    static Binding<void(Object*)> s_DontDestroyOnLoad("KorvaEngine.Object::DontDestroyOnLoad(KorvaEngine.Object)");
    s_DontDestroyOnLoad(target);
}

Object* Object::FindObjectFromInstanceID(int32_t instanceID)
{
    static Binding<Object*(int32_t)> s_Find("KorvaEngine.Object::FindObjectFromInstanceID(System.Int32)");
    return s_Find(instanceID);
}
} // namespace KorvaEngine
