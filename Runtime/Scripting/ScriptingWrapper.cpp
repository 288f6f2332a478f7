// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingWrapper.h"

#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The object's current wrapper: the cached object of a strong handle, else a live handle target.
ScriptingObjectPtr GetLiveWrapper(const Object& object)
{
    return ScriptingObjectHandle::GetTarget(object.GetScriptWrapperHandle());
}

// The managed class of the object's native type or of the nearest base that has one, below the root Object.
ScriptingClassPtr FindWrapperClass(const Object& object)
{
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    const RuntimeTypeIndex index = object.GetRuntimeTypeIndex();
    if (index >= types.count)
        return nullptr;
    // Walks from the native type towards its bases, so a type without a managed class gets that of
    // its nearest mapped base. Reaching Object ends the search with null instead of a bare Object
    // wrapper.
    for (const Type* type = types.types[index]; type != nullptr && type != TypeOf<Object>(); type = type->base)
    {
        if (ScriptingClassPtr klass = ScriptingManagerGetClassForRuntimeTypeIndex(type->runtimeTypeIndex))
            return klass;
    }
    return nullptr;
}

// Unlocks the object registry when the attach is done, also when the runtime unwinds through it.
struct ObjectRegistryLock
{
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};
} // namespace

InstanceID GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    // A wrapper without a native object has a null cached pointer and answers kInstanceIDNone.
    const Object* object = static_cast<const Object*>(GetCachedPtrFromScriptingWrapper(wrapper));
    return object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
}

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Comes before the skip test below, so an object that opts out of automatic wrappers still
    // returns one it was given explicitly.
    if (ScriptingObjectPtr wrapper = GetLiveWrapper(*object))
        return wrapper;
    if (object->SkipsAutomaticScriptWrapper())
        return nullptr;
    ScriptingClassPtr klass = FindWrapperClass(*object);
    return klass != nullptr ? CreateScriptingWrapper(klass, object) : nullptr;
}

ScriptingObjectPtr AttachScriptingWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    // The lock spans the check and both writes. When two threads each make a wrapper for one
    // object, the second finds the first's and returns that, so callers must use the result and
    // not the wrapper they passed in.
    ObjectRegistryLock lock;
    if (ScriptingObjectPtr existing = GetLiveWrapper(*object))
        return existing;
    // The pointer goes in before the object publishes the wrapper, because
    // GetOrCreateScriptingWrapper looks for a live wrapper without taking the lock.
    SetCachedPtrOfScriptingWrapper(wrapper, object);
    object->SetScriptWrapper(wrapper);
    return wrapper;
}

ScriptingObjectPtr CreateScriptingWrapper(ScriptingClassPtr klass, Object* object)
{
    // The instance is made before AttachScriptingWrapper takes the registry lock, so the
    // allocation does not happen under it.
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(klass);
    return wrapper != nullptr ? AttachScriptingWrapper(wrapper, object) : nullptr;
}

ScriptingObjectPtr CreateScriptingWrapperWithConstructor(ScriptingClassPtr klass, Object* object,
                                                         ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr localException = nullptr;
    // A caller that passes null gives up the constructor's exception: it lands in the local and is
    // dropped.
    if (exception == nullptr)
        exception = &localException;
    *exception = nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapper(klass, object);
    // The constructor runs after the attach, so script code in it can already reach the native
    // object. If it raises, the wrapper is still returned and `exception` is the sign of failure.
    if (wrapper != nullptr)
        VelmirRuntimeObjectInit(wrapper, exception);
    return wrapper;
}

void ScriptingRunDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    VelmirRuntimeObjectInit(object, &exception);
    // The exception stops here as a log entry without context object or prefix; the caller is not
    // told.
    if (exception != nullptr)
        LogScriptingException(exception, kInstanceIDNone, nullptr, true);
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (instanceID == kInstanceIDNone)
        return nullptr;
    return GetOrCreateScriptingWrapper(InstanceIDToObject(instanceID));
}

ScriptingObjectPtr GetOrCreateHandleWrapper(ScriptingObjectHandle& handle, void* nativeRecord, ScriptingClassPtr klass)
{
    if (ScriptingObjectPtr wrapper = ScriptingObjectHandle::GetTarget(handle))
        return wrapper;
    // The handle may still be allocated although its target is gone, so it is freed before a new
    // one takes its place. If the instantiation then fails, the handle stays released.
    ScriptingObjectHandle::Release(handle);
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    // The strong handle keeps the wrapper alive while the record holds it, so later calls find the
    // same managed object.
    ScriptingObjectHandle::AcquireStrong(handle, wrapper);
    SetCachedPtrOfScriptingWrapper(wrapper, nativeRecord);
    return wrapper;
}
