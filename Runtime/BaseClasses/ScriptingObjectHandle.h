// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine-side reference to a managed object: a runtime handle plus, for strong handles, the object.
// Every Object embeds one for its managed wrapper. The handle operations themselves belong to the scripting
// runtime, which installs them at start-up; before that no managed object exists to take a handle on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h" // ScriptingObjectPtr

enum ScriptingHandleKind : int32_t
{
    kScriptingHandleNone = 0,
    kScriptingHandleWeak = 1,   // does not keep the object alive; its target is asked on every use
    kScriptingHandleStrong = 2, // pinned: keeps the object alive and in place, so the pointer is cached
};

// The scripting runtime's handle calls. A new handle is a non-zero number; 0 means none could be made.
struct ScriptingHandleRuntime
{
    uint32_t (*newStrongHandle)(ScriptingObjectPtr object);
    uint32_t (*newWeakHandle)(ScriptingObjectPtr object);
    void (*freeHandle)(uint32_t handle);
    ScriptingObjectPtr (*getHandleTarget)(uint32_t handle); // null once the object was collected
};

/// Installs the runtime's handle calls (null removes them); main thread, scripting start-up and shutdown.
void SetScriptingHandleRuntime(const ScriptingHandleRuntime* runtime);

// Managed wrappers of engine objects keep the native object's address in their first field.
inline constexpr size_t kScriptingWrapperCachedPtrOffset = 16;

/// The native object pointer a managed wrapper holds; null for a null wrapper; any thread.
void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper);
/// Writes the native object pointer of a managed wrapper (null unbinds it); any thread.
void SetCachedPtrOfScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject);

struct ScriptingObjectHandle
{
    static constexpr uint64_t kNoHandle = ~uint64_t(0);

    uint64_t m_Handle = kNoHandle; // the runtime's 32-bit handle number, zero-extended
    int32_t m_Kind = kScriptingHandleNone;
    ScriptingObjectPtr m_Object = nullptr; // kept for the strong kind only

    bool HasHandle() const { return m_Handle != kNoHandle; }

    /// Stores the kind, then takes a handle of that kind (a null object leaves no handle); returns the handle.
    static uint64_t Acquire(ScriptingObjectHandle& record, ScriptingObjectPtr object, ScriptingHandleKind kind);
    static uint64_t AcquireStrong(ScriptingObjectHandle& record, ScriptingObjectPtr object);
    static uint64_t AcquireWeak(ScriptingObjectHandle& record, ScriptingObjectPtr object);
    /// Frees the runtime handle if any and resets the record to {none, kind 0, null}; returns the old handle.
    static uint64_t Release(ScriptingObjectHandle& record);
    /// Frees the runtime handle if any and leaves the record unchanged.
    static void FreeHandle(ScriptingObjectHandle& record);
    /// The cached object for the strong kind, else the runtime's current target, else null.
    static ScriptingObjectPtr GetTarget(const ScriptingObjectHandle& record);
    /// The runtime's target of a bare handle number; null without a runtime.
    static ScriptingObjectPtr GetTargetOfHandle(uint64_t handle);
};
static_assert(sizeof(ScriptingObjectHandle) == 24);
