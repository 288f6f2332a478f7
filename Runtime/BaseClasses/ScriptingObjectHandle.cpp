// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Takes, resolves and frees handles on managed objects through a table of function pointers that
// the main thread installs. Acquire fills a record, GetTarget reads it and Release empties it; the
// wrapper functions instead access the native pointer stored inside a managed object and need no
// table. Only the table's address is kept, so the table must outlive its use here.
const ScriptingHandleRuntime* s_HandleRuntime = nullptr;
}

void SetScriptingHandleRuntime(const ScriptingHandleRuntime* runtime)
{
    KORVA_ASSERT_MAIN_THREAD();
    s_HandleRuntime = runtime;
}

void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    void* nativeObject;
    // Copying bytes reads the field at its fixed offset without treating the managed object as a
    // C++ type.
    std::memcpy(&nativeObject, reinterpret_cast<const char*>(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(nativeObject));
    return nativeObject;
}

void SetCachedPtrOfScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset, &nativeObject, sizeof(nativeObject));
}

uint64_t ScriptingObjectHandle::Acquire(ScriptingObjectHandle& record, ScriptingObjectPtr object, ScriptingHandleKind kind)
{
    // Overwrites the record without freeing a handle it already holds, so a record in use must go
    // through Release first. The kind stays set even if no handle is obtained.
    record.m_Kind = kind;
    record.m_Handle = kNoHandle;
    record.m_Object = nullptr;
    if (object == nullptr)
        return kNoHandle;
    KORVA_FAIL_COND_V(s_HandleRuntime == nullptr, kNoHandle, "No scripting runtime to take a handle on a managed object");
    const uint32_t handle =
        kind == kScriptingHandleWeak ? s_HandleRuntime->newWeakHandle(object) : s_HandleRuntime->newStrongHandle(object);
    // The runtime signals failure with 0, while a record marks "no handle" with all bits set, so
    // the value is translated here.
    if (handle == 0)
        return kNoHandle; // the runtime reported why
    record.m_Handle = handle;
    // A weak target may be collected at any time, so a cached pointer to it could dangle.
    if (kind != kScriptingHandleWeak)
        record.m_Object = object;
    return record.m_Handle;
}

uint64_t ScriptingObjectHandle::AcquireStrong(ScriptingObjectHandle& record, ScriptingObjectPtr object)
{
    return Acquire(record, object, kScriptingHandleStrong);
}

uint64_t ScriptingObjectHandle::AcquireWeak(ScriptingObjectHandle& record, ScriptingObjectPtr object)
{
    return Acquire(record, object, kScriptingHandleWeak);
}

uint64_t ScriptingObjectHandle::Release(ScriptingObjectHandle& record)
{
    const uint64_t old = record.m_Handle;
    // Must run before the fields are cleared, because it reads the handle number from the record.
    FreeHandle(record);
    record.m_Handle = kNoHandle;
    record.m_Kind = kScriptingHandleNone;
    record.m_Object = nullptr;
    return old;
}

void ScriptingObjectHandle::FreeHandle(ScriptingObjectHandle& record)
{
    if (record.HasHandle() && s_HandleRuntime != nullptr)
        s_HandleRuntime->freeHandle(static_cast<uint32_t>(record.m_Handle));
}

ScriptingObjectPtr ScriptingObjectHandle::GetTarget(const ScriptingObjectHandle& record)
{
    // Answers from the cached pointer without calling the runtime. After a failed strong Acquire
    // that pointer is null, so the result is null too.
    if (record.m_Kind == kScriptingHandleStrong)
        return record.m_Object;
    if (!record.HasHandle())
        return nullptr;
    return GetTargetOfHandle(record.m_Handle);
}

ScriptingObjectPtr ScriptingObjectHandle::GetTargetOfHandle(uint64_t handle)
{
    if (handle == kNoHandle || s_HandleRuntime == nullptr)
        return nullptr;
    return s_HandleRuntime->getHandleTarget(static_cast<uint32_t>(handle));
}
